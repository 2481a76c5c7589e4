// What the player sees and what the world hands it: field messages from the objects around
// the player become server messages for its client (and for a game master observing it), or
// change the player.
#include "frame/uUtil.h"
#include "gamedata/svGameIni.h"
#include "player/UUser.h"
#include "world/MapUnit.h"

namespace {

// Chat styles of the lines this file sends.
constexpr uint8_t kNoticeStyle = 1, kSystemStyle = 2;

bool IsOwn(const TUser& self, const TBasicData& s) { return s.Owner == &self || s.Id == self.BasicData.Id; }

}  // namespace

int32_t TUser::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    // A zone effect's reach is its own width, which the player's own layer measures.
    if (msg != FM_ZONEEFFECT && !IsMessageForMe(receiver, msg, s)) return -1;
    const int32_t result = TUserObject::FieldProc(receiver, msg, s, subData);
    if (result == 0) return 0;
    if (ObserverUser) ObserverUser->MirrorFieldProc(receiver, msg, s, subData);
    // A game master looking through a mirror hears his own surroundings and sees only the mirror's.
    if (boMirrorView && msg != FM_SAY) return result;

    switch (msg) {
    case FM_MOVE:
        if (!IsOwn(*this, s)) SendClass.SendMove(s);
        break;
    case FM_TURN:
        if (!IsOwn(*this, s)) SendClass.SendTurn(s);
        break;
    case FM_MOTION:
        if (!IsOwn(*this, s))
            SendClass.SendMotion(s.Id, uint16_t(subData.MotionNumber), subData.MotionParams[0], subData.MotionParams[1],
                                 subData.MotionParams[2]);
        break;
    case FM_NOTICE:
        SendClass.SendChatMessage(subData.Text, kNoticeStyle);
        break;
    case FM_SAYDEBUG:
        // Damage lines come at a display level the players' own level must pass.
        if (subData.SysopLevel < SysopLevel) SendClass.SendChatMessage(subData.Text, kSystemStyle);
        break;
    case FM_SOUND:
        SendClass.SendSoundEffect(subData.Text, s.X, s.Y);
        break;
    case FM_SYSMSG:
        if (!IsOwn(*this, s)) SendClass.SendChatMessage(subData.Text, kSystemStyle);
        break;
    case FM_SETPOSITION:
        SendClass.SendSetPosition(s);
        break;
    case FM_ADDITEM: {
        // A rope thrown to a dead player ties the body to the thrower; it is not an item to keep.
        const std::string_view rope = GameIni().ROPE;
        if (!rope.empty() && subData.ItemData.Name.View() == rope && BasicData.State == 3) {
            RopeCarrierId = s.Id;
            RopeTick = CurTick();
            return 0;
        }
        break;
    }
    case FM_MOVESPACE:
        if (receiver != BasicData.Id) break;
        MoveTargetX = s.NextX;
        MoveTargetY = s.NextY;
        if (subData.ServerId != ServerId) {
            ServerId = subData.ServerId;
            boMoveMap = 1;
        }
        break;
    case FM_SETTARGETXY:
        if (receiver == BasicData.Id && Maper && Maper->IsMoveable(subData.TargetX, subData.TargetY))
            SetMoveTarget(subData.TargetX, subData.TargetY);
        break;
    default:
        // FM_CHANGESTEP among them: its frames came with FM_STEPMOTION.
        break;
    }
    return result;
}

int32_t TUser::MirrorFieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    (void)receiver;
    switch (msg) {
    case FM_MOVE:
        SendClass.SendMove(s);
        break;
    case FM_TURN:
        SendClass.SendTurn(s);
        break;
    case FM_MOTION:
        SendClass.SendMotion(s.Id, uint16_t(subData.MotionNumber), subData.MotionParams[0], subData.MotionParams[1],
                             subData.MotionParams[2]);
        break;
    case FM_NOTICE:
        SendClass.SendChatMessage(subData.Text, kNoticeStyle);
        break;
    case FM_SOUND:
        SendClass.SendSoundEffect(subData.Text, s.X, s.Y);
        break;
    default:
        break;
    }
    return -1;
}

// What the player sees and what the world hands it: field messages from the objects around
// the player become server messages for its client (and for a game master observing it), or
// change the player.
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/MapUnit.h"

namespace {

// Chat styles of the lines this file sends.
constexpr uint8_t kNoticeStyle = 1, kSystemStyle = 2;

// The delayed action under which the player sees hidden objects.
constexpr int32_t kSeeHiddenAction = 23;

bool IsOwn(const TUser& self, const TBasicData& s) { return s.Owner == &self || s.Id == self.BasicData.Id; }

// A hidden object is shown to a player who sees hidden things as not hidden; the object
// itself keeps its flag.
template <class Send>
void ShowSeen(const TBasicData& s, bool seeHidden, Send send) {
    if (!seeHidden || s.Hidden == 0) {
        send(s);
        return;
    }
    TBasicData copy = s;
    copy.Hidden = 0;
    send(copy);
}

// The mark of the player's server class before its own name; only its own client shows it.
std::string ServerClassMark(uint8_t serverClass) {
    switch (serverClass) {
    case 1: return TranslateText(K("★ "));
    case 2: return TranslateText(K("◆ "));
    case 3: return TranslateText(K("♣ "));
    default: return {};
    }
}

void SendShoot(TSendClass& out, const TBasicData& s, const TSubData& sub) {
    out.SendShoot(s.Id, sub.TargetId, uint16_t(sub.TargetX), uint16_t(sub.TargetY), uint8_t(sub.MissileShape),
                  uint8_t(sub.MissileEffect), sub.MissileKind, uint16_t(sub.EffectNumber), sub.EffectKind);
}

// The messages an observer's client is shown as they are; the player's own client is shown
// the same once its filters let them through.
void SendAsShown(TSendClass& out, uint16_t msg, const TBasicData& s, const TSubData& sub) {
    switch (msg) {
    case FM_HIDE: out.SendHide(s); break;
    case FM_MOVE: out.SendMove(s); break;
    case FM_SAY: out.SendSay(s.Id, sub.Text); break;
    case FM_TURN: out.SendTurn(s); break;
    case FM_STRUCTED: out.SendStructed(s, sub.LifePercent); break;
    case FM_CHANGEFEATURE: out.SendChangeFeature(s); break;
    case FM_MOTION:
        out.SendMotion(s.Id, uint16_t(sub.MotionNumber), sub.MotionParams[0], sub.MotionParams[1], sub.MotionParams[2]);
        break;
    case FM_NOTICE: out.SendChatMessage(sub.Text, kNoticeStyle); break;
    case FM_BOW: SendShoot(out, s, sub); break;
    case FM_SOUND: out.SendSoundEffect(sub.Text, s); break;
    case FM_SAYUSEMAGIC: out.SendSayUseMagic(s.Id, sub.Text); break;
    case FM_CHANGEPROPERTY: out.SendChangeProperty(s); break;
    case FM_STEPMOTION: out.SendStepAnimation(s); break;
    default: break;
    }
}

}  // namespace

int32_t TUser::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    // A zone effect's reach is its own width, which the player's own layer measures.
    if (msg != FM_ZONEEFFECT && !IsMessageForMe(receiver, msg, s)) return -1;
    const int32_t result = TUserObject::FieldProc(receiver, msg, s, subData);
    if (result == 0) return 0;
    if (ObserverUser) ObserverUser->MirrorFieldProc(receiver, msg, s, subData);
    // A game master looking through a mirror hears his own surroundings and sees only the mirror's.
    if (boMirrorView && msg != FM_SAY) return result;

    const bool seeHidden = DelayedAction == kSeeHiddenAction;
    switch (msg) {
    case FM_SHOW:
        ShowSeen(s, seeHidden, [&](const TBasicData& d) {
            SendClass.SendShow(d, uint16_t(subData.EffectNumber), subData.EffectKind,
                               IsOwn(*this, s) ? ServerClassMark(ServerClass) : std::string());
        });
        break;
    case FM_CHANGEFEATURE:
    case FM_CHANGEPROPERTY:
        ShowSeen(s, seeHidden, [&](const TBasicData& d) { SendAsShown(SendClass, msg, d, subData); });
        break;
    case FM_MOVE:
    case FM_TURN:
    case FM_MOTION:
        // The own client drew its own step, turn and pose already.
        if (!IsOwn(*this, s)) SendAsShown(SendClass, msg, s, subData);
        break;
    case FM_STRUCTED:
        // A player keeping shop does not flinch.
        if (BasicData.State != 6) SendAsShown(SendClass, msg, s, subData);
        break;
    case FM_HIDE:
    case FM_SAY:
    case FM_NOTICE:
    case FM_BOW:
    case FM_SOUND:
    case FM_SAYUSEMAGIC:
    case FM_STEPMOTION:
        SendAsShown(SendClass, msg, s, subData);
        break;
    case FM_MAGICEFFECT:
        SendShoot(SendClass, s, subData);
        break;
    case FM_LIFEPERCENT:
        SendClass.SendLifePercent(s, subData.LifePercent);
        break;
    case FM_REPOSITION:
        SendClass.SendReposition(s);
        break;
    case FM_SAYDEBUG:
        // Damage lines come at a display level the player's own level must pass.
        if (subData.SysopLevel < SysopLevel) SendClass.SendChatMessage(subData.Text, kSystemStyle);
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
    if (msg == FM_SHOW) SendClass.SendShow(s, uint16_t(subData.EffectNumber), subData.EffectKind);
    else SendAsShown(SendClass, msg, s, subData);
    return -1;
}

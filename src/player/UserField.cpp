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
    case FM_HIDE:
        SendClass.SendHide(s);
        break;
    case FM_SAY:
        SendClass.SendSay(s.Id, subData.Text);
        break;
    case FM_STRUCTED:
        // A player keeping shop does not flinch.
        if (BasicData.State != 6) SendClass.SendStructed(s, subData.LifePercent);
        break;
    case FM_CHANGEFEATURE:
        ShowSeen(s, seeHidden, [&](const TBasicData& d) { SendClass.SendChangeFeature(d); });
        break;
    case FM_CHANGEPROPERTY:
        ShowSeen(s, seeHidden, [&](const TBasicData& d) { SendClass.SendChangeProperty(d); });
        break;
    case FM_LIFEPERCENT:
        SendClass.SendLifePercent(s, subData.LifePercent);
        break;
    case FM_BOW:
    case FM_MAGICEFFECT:
        SendShoot(SendClass, s, subData);
        break;
    case FM_SAYUSEMAGIC:
        SendClass.SendSayUseMagic(s.Id, subData.Text);
        break;
    case FM_STEPMOTION:
        SendClass.SendStepAnimation(s);
        break;
    case FM_REPOSITION:
        SendClass.SendReposition(s);
        break;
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
        SendClass.SendSoundEffect(subData.Text, s);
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
    case FM_SHOW:
        SendClass.SendShow(s, uint16_t(subData.EffectNumber), subData.EffectKind);
        break;
    case FM_HIDE:
        SendClass.SendHide(s);
        break;
    case FM_SAY:
        SendClass.SendSay(s.Id, subData.Text);
        break;
    case FM_STRUCTED:
        SendClass.SendStructed(s, subData.LifePercent);
        break;
    case FM_CHANGEFEATURE:
        SendClass.SendChangeFeature(s);
        break;
    case FM_CHANGEPROPERTY:
        SendClass.SendChangeProperty(s);
        break;
    case FM_BOW:
        SendShoot(SendClass, s, subData);
        break;
    case FM_SAYUSEMAGIC:
        SendClass.SendSayUseMagic(s.Id, subData.Text);
        break;
    case FM_STEPMOTION:
        SendClass.SendStepAnimation(s);
        break;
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
        SendClass.SendSoundEffect(subData.Text, s);
        break;
    default:
        break;
    }
    return -1;
}

// What the player sees and what the world hands it: field messages from the objects around
// the player become server messages for its client (and for a game master observing it), or
// change the player.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/HitRoll.h"
#include "world/ItemObj.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"

#include <fmt/format.h>

#include <vector>

namespace {

// Chat styles of the lines this file sends.
constexpr uint8_t kNoticeStyle = 1, kSystemStyle = 2;

// The delayed action under which the player sees hidden objects.
constexpr int32_t kSeeHiddenAction = 23;

constexpr uint8_t kOwnStyle = 0;
// A drink from a spring is refused this many ticks after the last one.
constexpr uint32_t kDrinkGap = 1500;
// A spring's drink of this kind also gives energy.
constexpr uint8_t kEnergyDrink = 3;
constexpr uint8_t kCanteenKind = 35;
// An item of this special kind takes no DelItem items in exchange.
constexpr int32_t kKeepsDelItems = 8;
constexpr uint16_t kLootEffect = 8;
constexpr int kLootRandomTries = 10;
// The sub-kind the alliance question is shown with.
constexpr uint8_t kAllianceQuestion = 1;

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
    if (!IsMessageForMe(receiver, msg, s)) return -1;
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
    case FM_STEPMOTION: SendAsShown(SendClass, msg, s, subData); break;
    case FM_MAGICEFFECT: SendShoot(SendClass, s, subData); break;
    case FM_LIFEPERCENT: SendClass.SendLifePercent(s, subData.LifePercent); break;
    case FM_REPOSITION: SendClass.SendReposition(s); break;
    case FM_SAYDEBUG:
        // Damage lines come at a display level the player's own level must pass.
        if (subData.SysopLevel < SysopLevel) SendClass.SendChatMessage(subData.Text, kSystemStyle);
        break;
    case FM_SYSMSG:
        if (!IsOwn(*this, s)) SendClass.SendChatMessage(subData.Text, kSystemStyle);
        break;
    case FM_SETPOSITION: SendClass.SendSetPosition(s); break;
    case FM_ADDITEM: {
        // A rope thrown to a dead player ties the body to the thrower; it is not an item to keep.
        const std::string_view rope = GameIni().ROPE;
        if (!rope.empty() && subData.ItemData.Name.View() == rope && BasicData.State == 3) {
            RopeCarrierId = s.Id;
            RopeTick = CurTick();
            return 0;
        }
        return ReceiveItem(s, subData.ItemData) ? 0 : -1;
    }
    case FM_DELSLOTITEM: {
        TItemData moved;
        if (!HaveItem->ViewItem(subData.TargetId, moved)) break;
        moved.Count = subData.Count;
        SetItemDropInfo(moved, ServerId, s, "");
        if (HaveItem->DeleteItem(subData.TargetId, subData.Count, moved)) return 0;
        break;
    }
    case FM_DELITEM:
        if (HaveItem->DeleteItemByData(subData.ItemData)) return 0;
        break;
    case FM_CANADDITEM:
        if (!HaveItem->IsLocked() && HaveItem->FreeSlotCount() > 0) return 0;
        break;
    case FM_ADDVIRTUEEXP: {
        const int32_t exp = subData.ExpData.Exp;
        Attrib->AddVirtueExp(exp);
        if (exp < 0)
            SendClass.SendChatMessage(
                TranslateFormat(K("호연지기 경험치가 %d만큼 떨어졌습니다"), {SaturateI32(-int64_t(exp))}),
                kSystemStyle);
        break;
    }
    case FM_ADDATTACKEXP:
    case FM_ADDPALMEXP:
        if (receiver == BasicData.Id) AddStrikeExp(msg == FM_ADDPALMEXP, s, subData);
        break;
    case FM_ADDPROTECTEXP:
        // The beneficiary named in the message is the attacker the protection trained against.
        HaveMagic->AddProtectingExp(subData.ExpData.Exp, IsMonsterId(subData.TargetId));
        break;
    case FM_REFILL:
        if (receiver != 0 && receiver != BasicData.Id) break;
        Refill();
        break;
    case FM_LOOTITEM:
        if (BasicData.State == 3) LoseItemToLooter(s);
        break;
    case FM_FILLWATER:
        if (receiver == BasicData.Id && FillCanteen()) return 0;
        break;
    case FM_DRINKWATER:
        if (receiver == BasicData.Id) DrinkWater(subData.AreaRange, subData.AreaKind);
        break;
    case FM_MOVESPACE:
        if (receiver != BasicData.Id) break;
        ShowWindowClass->CancelWorkWindow();
        MoveTargetX = s.NextX;
        MoveTargetY = s.NextY;
        if (subData.ServerId != ServerId) {
            ServerId = subData.ServerId;
            boMoveMap = 1;
        }
        break;
    case FM_CLOSEWINDOW: ShowWindowClass->CloseWindow(); return 0;
    case FM_SHOWEXCHANGE: ShowWindowClass->ShowExchangeFrom(s.Id); return 0;
    case FM_ALLYREQUEST: AllyRequest(subData); break;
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

bool TUser::ReceiveItem(const TBasicData& sender, const TItemData& item) {
    // A locked inventory takes nothing and gives nothing: its window will overwrite it.
    if (HaveItem->IsLocked()) return false;
    for (const TCheckItem& need : item.NeedItem) {
        if (need.Name.View().empty()) break;
        if (!HaveItem->ItemExists(need.Name.View())) {
            SendClass.SendChatMessage(TranslateText(K("퀘스트 아이템이 필요합니다")), kOwnStyle);
            return false;
        }
    }
    for (const TCheckItem& refused : item.NotHaveItem) {
        if (!refused.Name.View().empty() && HaveItem->ItemExists(refused.Name.View())) {
            SendClass.SendChatMessage(TranslateText(K("아이템을 가질 수 없습니다.")), kOwnStyle);
            return false;
        }
    }
    std::vector<TItemData> taken, added;
    if (item.SpecialKind != kKeepsDelItems) {
        for (const TCheckItem& del : item.DelItem) {
            TItemData record;
            if (!del.Name.View().empty() && ItemClass->GetItemData(del.Name.View(), record)) taken.push_back(record);
        }
    }
    for (const TCheckItem& add : item.AddItem) {
        if (add.Name.View().empty()) continue;
        TItemData record;
        // An entry the item table does not know could never be placed.
        if (!ItemClass->GetItemData(add.Name.View(), record)) return false;
        record.Count = add.Count;
        SetItemDropInfo(record, ServerId, sender, "");
        added.push_back(record);
    }
    if (added.empty()) added.push_back(item);

    // Room is judged before anything is taken; taking only makes more room, so every addition
    // that follows finds its place.
    if (!HaveItem->HasRoomForAll(added.data(), added.size())) return false;
    for (const TItemData& t : taken) HaveItem->DeleteItemByData(t);
    for (const TItemData& a : added) {
        if (!HaveItem->AddItem(a)) {
            // The room check placed it; a difference here is a fault of the inventory, not of the sender.
            WriteLogInfo(fmt::format("TUser.FieldProc (FM_ADDITEM) {} not placed for {}", a.Name.View(), Name));
            return false;
        }
    }
    SendClass.SendEventText(TranslateFormat(K("%s %d개 획득"), {item.ViewName.View(), item.Count}));
    return true;
}

void TUser::AddStrikeExp(bool palm, const TBasicData& sender, const TSubData& sub) {
    const TMagicData* art = palm ? HaveMagic->PalmHitMagic() : HaveMagic->AttackMagic();
    if (!art) return;
    if (sub.HitData.SkillCap != 0 && sub.HitData.SkillCap < art->SkillLevel) {
        SendClass.SendChatMessage(TranslateText(K("더이상 경험치를 얻을 수 없습니다")), kSystemStyle);
        return;
    }
    if (usercombat::PartPercent(Attrib->GetArmLife(), Attrib->GetMaxLife()) <= 50) {
        SendClass.SendChatMessage(TranslateText(K("공격력이 약해서 공격 경험치를 얻지 못했습니다.")), kSystemStyle);
        return;
    }
    const bool fromMonster = IsMonsterId(sender.Id);
    TrainResult = palm ? HaveMagic->AddPalmExp(sub.ExpData.Exp, fromMonster)
                       : HaveMagic->AddAttackExp(sub.ExpData.Exp, fromMonster);
}

void TUser::Refill() {
    Attrib->SetEnergy(Attrib->GetMaxEnergy());
    Attrib->SetInPower(Attrib->GetMaxInPower());
    Attrib->SetOutPower(Attrib->GetMaxOutPower());
    Attrib->SetMagicPower(Attrib->GetMaxMagicPower());
    Attrib->SetLife(Attrib->GetMaxLife());
    Attrib->SetHeadLife(Attrib->GetMaxHeadLife());
    Attrib->SetArmLife(Attrib->GetMaxArmLife());
    Attrib->SetLegLife(Attrib->GetMaxLegLife());
    HaveMagic->SetVitalEnergy(HaveMagic->GetMaxVitalEnergy());
    DieTick = 0;
    Attrib->SendValues();
    Attrib->SendBase();
}

void TUser::LoseItemToLooter(const TBasicData& looter) {
    // A locked inventory is a window's to settle; nothing may leave it meanwhile.
    if (HaveItem->IsLocked()) return;
    ShowEffect(kLootEffect, 1);
    BasicData.NextX = BasicData.X;
    BasicData.NextY = BasicData.Y;
    std::vector<int32_t> order;
    for (int i = 0; i < kLootRandomTries; ++i) order.push_back(RandomInt(THaveItemClass::kSlotCount));
    for (int32_t slot = 0; slot < THaveItemClass::kSlotCount; ++slot) order.push_back(slot);
    for (const int32_t slot : order) {
        TItemData item;
        if (!HaveItem->ViewItem(slot, item)) continue;
        SetItemDropInfo(item, ServerId, looter, "");
        TSubData drop;
        drop.ItemData = item;
        drop.ServerId = ServerId;
        if (!Phone || Phone->SendMessage(1, FM_ADDITEM, drop, BasicData) != 0) return;
        // The map holds the stack now; the slot gives it up whole.
        HaveItem->DeleteItem(slot, item.Count, item);
        return;
    }
}

void TUser::AllyRequest(TSubData& subData) {
    // The proposing guild reads the answer back from the sub data.
    if (ShowWindowClass->GetWindowKind() != WK_NONE) {
        subData.SetText(TranslateText(K("잠시후 다시 해 주시기 바랍니다")));
        return;
    }
    // The asked guild is the one whose stone handed the request on (the user-name field): its
    // master may be a plain member of another guild.
    const std::string own = GetFixedText(subData.UserName), proposer = GetFixedText(subData.GuildName);
    if (own.empty() || proposer == own || !boAllowAlly) return;
    AllyOwnGuild = own;
    AllyProposingGuild = proposer;
    SendClass.SendShowWindow(CK_ALLIANCE, kAllianceQuestion, TranslateText(K("동맹의확인")),
                             TranslateFormat(K("%s 문파에서 동맹을 제의해 왔습니다. 동의하시겠습니까?"), {proposer}));
    ShowWindowClass->SetWindowState(WK_ALLIANCE, WS_ALLIANCE);
    subData.SetText(TranslateText(K("잠시 기다려 주시기 바랍니다")));
}

bool TUser::FillCanteen() {
    if (HaveItem->IsLocked()) return false;
    // With every canteen full there is nothing to fill, but the player is still told so.
    if (HaveItem->FillWater() < 0 && HaveItem->FindKindSlot(kCanteenKind) < 0) return false;
    SendClass.SendSoundEffect("9367.wav", BasicData);
    SendClass.SendChatMessage(TranslateText(K("죽통에 물이 가득찼습니다")), kSystemStyle);
    return true;
}

void TUser::DrinkWater(int32_t amount, uint8_t kind) {
    const uint32_t now = CurTick();
    // 0 is the login's "never drunk", not a drink at tick 0.
    if (LastDrinkTick != 0 && TickElapsed(now, LastDrinkTick) < kDrinkGap) {
        SendClass.SendChatMessage(TranslateText(K("배가 불러 더 이상 약숫물을 마실 수 없습니다")), kSystemStyle);
        return;
    }
    LastDrinkTick = now;
    const auto raised = [amount](int32_t pool) { return SaturateI32(int64_t(pool) + amount); };
    if (kind == kEnergyDrink) Attrib->SetEnergy(raised(Attrib->GetEnergy()));
    Attrib->SetLife(raised(Attrib->GetLife()));
    Attrib->SetInPower(raised(Attrib->GetInPower()));
    Attrib->SetOutPower(raised(Attrib->GetOutPower()));
    Attrib->SetMagicPower(raised(Attrib->GetMagicPower()));
    SendClass.SendSoundEffect("9367.wav", BasicData);
    SendClass.SendChatMessage(TranslateText(K("약수를 마셔 활력을 조금 회복합니다")), kSystemStyle);
}

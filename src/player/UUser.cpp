/*
 * Runs the players of the server from login to leaving. TUserList picks a start map, makes each
 * TUser over the record held by its connection, indexes it by name and updates the players in
 * rotation. TUserObject holds the parts of a player (attributes, arts, items, job, market, worn
 * things) and drives states, targets, automatic attacks, death and revival; TUser adds the guild,
 * prison, observer and saved place. Loading reads the connection's record and ending writes it
 * back, so the connection must be set before a player is loaded and stay until EndProcess has run.
 */
#include "player/UUser.h"

#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "creatures/uGuild.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/ServerSettings.h"
#include "frame/uColor.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svLists.h"
#include "gamedata/svMagic.h"
#include "gamedata/svPrison.h"
#include "gamedata/svSysop.h"
#include "gamedata/svSystemAlert.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/MirrorObj.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

TUserList* UserList = nullptr;

// These start values are repeated in ResetPlayerProcessState; a change here belongs there too, or
// a reset process differs from a fresh one.
bool boSpeedWatch = true;
bool boShowDamage = false;
bool boShowGuildDamage = false;
int32_t ExpMultiplier = 1;
int32_t VirtueMultiplier = 1;

namespace {
// Where a login without a usable map goes.
constexpr int32_t kFallbackServerId = 1;
// Lines that reach a guild and its allies.
constexpr uint8_t kAllyStyle = 11;
constexpr uint16_t kFallbackX = 500, kFallbackY = 500;
// Where a prisoner arrives on the prison map.
constexpr uint16_t kPrisonX = 61, kPrisonY = 77;
// A record cell is searched for a free cell this far around, then the map centre.
constexpr uint16_t kStartSearch = 10;
constexpr int16_t kDefaultGroupKey = 109;
// A rope pulls a dead body for this many ticks.
constexpr uint32_t kRopeTicks = 500;
// Ticks between two gathering swings before GatherAttack adjusts them by the leg life; 140 ticks
// of 10 ms are 1.4 seconds.
constexpr int32_t kGatherInterval = 140;
// The worn weapon kind of gathering tools: no fighting with one.
constexpr uint8_t kGatherToolKind = 27;
// Running arts: above the first level running becomes fast running, above the second the
// runner shows the running posture.
constexpr int32_t kFastRunLevel = 8001, kRunPostureLevel = 5000;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// The start cell of a record cell (brought inside the grid first): the nearest free cell within
// 10 of it, else within 10 of the map centre, else the free cell nearest the centre anywhere on
// the map. False when the map has no free cell at all.
bool FindStartCell(const TMaper& grid, uint16_t& x, uint16_t& y) {
    // The max with 0 below keeps the clamp's upper bound from falling under its lower one when a
    // grid has no width or height.
    const int32_t w = grid.Width(), h = grid.Height();
    x = uint16_t(std::clamp<int32_t>(x, 0, std::max(w - 1, 0)));
    y = uint16_t(std::clamp<int32_t>(y, 0, std::max(h - 1, 0)));
    if (grid.GetNearXy(x, y, kStartSearch)) return true;
    x = uint16_t(w / 2);
    y = uint16_t(h / 2);
    if (grid.GetNearXy(x, y, kStartSearch)) return true;
    // The spiral's rings reach every cell of the grid from its centre.
    const int32_t rings = std::max(w, h) / 2 + 1;
    // A map of 200 by 100 gives 101 rings and a search width of 202; the cap keeps the value
    // inside 16 bits on very large maps.
    return grid.GetNearXy(x, y, uint16_t(std::min<int32_t>(2 * rings, UINT16_MAX)));
}

// The age a record gives before the attributes have loaded it: the level of the play times.
int32_t RecordAge(const TDBRecordAccess& r) {
    // Added in 64 bits because two large play times can pass the 32-bit range: 2,000,000,000 and
    // 500,000,000 are cut to 2,147,483,647 before GetLevel sees them.
    const int64_t sum = int64_t(r.Exp(REC_LIGHTEXP)) + int64_t(r.Exp(REC_DARKEXP));
    return GetLevel(int32_t(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max())));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// TUserObject

TUserObject::TUserObject() {
    // The parts are made in the order of their needs: Attrib before those that take it by
    // reference, HaveItem before the job, market, worn items and windows. Moving one up would
    // dereference a pointer that is still empty.
    Quest = std::make_unique<TUserQuestClass>();
    Attrib = std::make_unique<TAttribClass>(*this, SendClass);
    HaveMagic = std::make_unique<THaveMagicClass>(*this, *Attrib, SendClass);
    AttackedMagic = std::make_unique<TAttackedMagicClass>(
        this, [this](const TAttackedMagicSlot& slot) { CommandAttackedMagic(slot); });
    HaveItem = std::make_unique<THaveItemClass>(*this, *Attrib, SendClass);
    HaveJob = std::make_unique<THaveJobClass>(*this, *HaveItem, *Attrib, SendClass);
    HaveMarket = std::make_unique<THaveMarketClass>(*this, *HaveItem, *Attrib, SendClass);
    WearItem = std::make_unique<TWearItemClass>(*this, *HaveItem, *Attrib, SendClass);
    ShowWindowClass = std::make_unique<TShowWindowClass>(*this, *HaveItem, SendClass);
    // The inventory has no reference to the market and job slots, so it reaches them through this
    // callback.
    HaveItem->DeleteEverywhere = [this](std::string_view name) { DeleteItemEverywhere(name); };
}

TUserObject::~TUserObject() = default;

// Loads what the parts keep in the record; TUser::LoadUserData reads the player's own fields
// afterwards. Without a connection the name is still set, but no part is loaded.
void TUserObject::LoadUserData(std::string_view name) {
    Initial(name, name);
    Name = std::string(name);
    IpText = Connector ? Connector->IpText() : std::string();
    SendClass.SetName(Name);
    SendClass.SetConnector(Connector);
    if (!Connector) return;
    TDBRecord& record = Connector->Record();
    Attrib->LoadFromRecord(record, CurTick());
    HaveMagic->LoadFromRecord(record);
    HaveItem->LoadFromRecord(record);
    TDBRecordAccess access(record);
    WearItem->LoadFromRecord(access);
    HaveJob->LoadFromRecord(access);
    HaveMarket->LoadFromRecord(access);
}

// Fills the connection's record in memory and no more. The password, place, guild and quests are
// written by TUser::SaveUserData, and SaveRecordNow is what hands the finished bytes on for
// saving.
void TUserObject::SaveToRecord() {
    if (!Connector) return;
    TDBRecord& record = Connector->Record();
    TDBRecordAccess access(record);
    WearItem->SaveToRecord(access);
    HaveItem->SaveToRecord(record);
    Attrib->SaveToRecord(record, CurTick());
    HaveMagic->SaveToRecord(record);
    HaveJob->SaveToRecord(access);
    HaveMarket->SaveToRecord(access);
}

// TUser::StartProcess calls this before it registers the player on the map, so the new id, the
// look and the next cell are in place by then.
void TUserObject::StartProcess() {
    TBasicObject::StartProcess();
    RopeCarrierId = 0;
    RopeTick = 0;
    BodyPrevX = BodyPrevY = 0;
    boAttackIdle = 1;
    // As if the last shout, search, password clearing and group change came long ago: a player
    // who starts just after the server did is not refused a first use.
    LastShoutTick = CurTick() - kShoutInterval;
    // Soon after the server's start the subtraction passes below zero and wraps. TickElapsed works
    // modulo 2^32 as well, so the elapsed time still comes out as the full spacing.
    LastSearchTick = CurTick() - kSearchSpacing;
    LastPasswordTick = CurTick() - kPasswordClearSpacing;
    // A release needs more than the spacing.
    GroupReleaseTick = CurTick() - kGroupReleaseSpacing - 1;
    CanActTick = DieTick = LastAttackTick = PalmReadyTick = 0;
    TargetId = PrevTargetId = 0;
    ActionState = AS_IDLE;
    // A fresh id at every start; the id of the previous start is free again.
    if (BasicData.Id) ReleaseObjectId(BasicData.Id);
    BasicData.Id = AllocUserId();
    TakeFeature();
    HaveMagic->SelectWeaponMagic(WearItem->GetWeaponHitType(), true);
    BasicData.NextX = BasicData.X;
    BasicData.NextY = BasicData.Y;
    if (Manager) SendClass.SendMap(BasicData, *Manager);
    SendClass.SendQuickKeys(QuickKeys);
    if (TipList->Count() > 0) SendClass.SendChatMessage(TipList->Strings[size_t(RandomInt(TipList->Count()))], 2);
}

void TUserObject::EndProcess() {
    // A window's copy of the inventory is never what a leaving player keeps.
    ShowWindowClass->CancelWorkWindow();
    // TUser::EndProcess has put its own fields into the same record by now; this adds the parts,
    // and it has to come before the base class ends the object.
    SaveToRecord();
    CanActTick = DieTick = LastAttackTick = 0;
    TargetId = 0;
    ActionState = AS_NONE;
    // FinalLayer copies the name before it ends the player, since it still needs it for the name
    // index after this line has emptied it.
    Name.clear();
    IpText.clear();
    TBasicObject::EndProcess();
}

uint8_t TUserObject::GetOpenWindow() const { return ShowWindowClass->GetWindowKind(); }

int32_t TUserObject::GetAge() const { return Attrib->GetAge(); }

int32_t TUserObject::GetMaxLife() const { return Attrib->GetMaxLife(); }

int32_t TUserObject::GetVirtueLevel() const { return Attrib->GetVirtueLevel(); }

// Rebuilds the combat totals from nothing: base values, worn items, arts and code items are
// gathered in turn and then checked. Starting from an empty total matters, as a second gathering
// on top of the old one would count each source twice.
void TUserObject::SetLifeData() {
    LifeData = TLifeData{};
    // The energy step's interval follows the worn totals.
    boAttribPending = 1;
    AddAttribTotals.fill(0);
    TLifeData bareHand;
    Attrib->GetBaseLifeData(bareHand);
    GatherLifeData(LifeData, bareHand);
    GatherLifeData(LifeData, WearItem->GetWornTotals());
    GatherLifeData(LifeData, HaveMagic->GetMagicLifeData());
    GatherLifeData(LifeData, Attrib->GetCodeItemLifeData());
    CheckLifeData(LifeData);
    const TMagicData* art = GetAttackMagic();
    // The percentage is applied on maps that set boUseChemistDrug to 1, and not while the attack
    // art is of class 2; having no attack art does not prevent it. It comes after CheckLifeData,
    // so what it adds does not pass through that check, and the same goes for the item bonus
    // below.
    if ((!art || art->MagicClass != 2) && Manager && Manager->boUseChemistDrug == 1)
        Attrib->ApplyPercentBonus(LifeData);
    Attrib->AddItemBonusTo(LifeData);
    const TAddAttribTotals& worn = WearItem->GetAddAttribTotals();
    std::copy(std::begin(worn.Value), std::end(worn.Value), AddAttribTotals.begin());
}

const TMagicData* TUserObject::GetAttackMagic() const { return HaveMagic->AttackMagic(); }
int32_t TUserObject::GetShieldValue() const { return HaveMagic->GetVitalEnergy(); }
void TUserObject::SetShieldValue(int32_t value) { HaveMagic->SetVitalEnergy(value); }
int32_t TUserObject::GetEarnedPowerGrade() const { return HaveMagic->GetEarnedPowerGrade(); }

bool TUserObject::DeleteItemByData(const TItemData& item) { return HaveItem->DeleteItemByData(item); }
bool TUserObject::AddMagic(const TMagicData& magic) { return HaveMagic->AddMagic(magic); }
bool TUserObject::HasItem(const TItemData& item) const { return HaveItem->HasItem(item); }
bool TUserObject::ItemExists(std::string_view name) const { return HaveItem->ItemExists(name); }
const TItemData* TUserObject::FindCodeItem(int32_t code) const { return HaveItem->FindCodeItem(code); }
int32_t TUserObject::GetWeaponCode() const { return WearItem->GetWeaponCode(); }

// Removes the name from the inventory, the market and the job slots. Slot 0 is a real slot, so the
// searches count as failed on a negative number, not on zero.
void TUserObject::DeleteItemEverywhere(std::string_view name) {
    HaveItem->DeleteItemByName(name);
    if (const int32_t slot = HaveMarket->FindSlotByName(name); slot >= 0) HaveMarket->DeleteSlot(slot);
    if (const int32_t slot = HaveJob->FindSlotByName(name); slot >= 0) HaveJob->DeleteSlot(slot);
}

bool TUserObject::IsMarketOpen() const { return HaveMarket->IsOpen(); }

void TUserObject::TakeFeature() { WearItem->CopyFeatureToOwner(); }

// The one place that ties the target to the action state. Dropping a target remembers it in
// PrevTargetId, and the player's own id is refused. A target out of view ends an attack, a dead
// one is kept as the target without starting one, and a visible living one starts an attack or,
// with a gathering tool in hand, gathering.
void TUserObject::SetTargetId(int32_t id) {
    if (TargetId != 0 && id == 0) PrevTargetId = TargetId;
    if (id == BasicData.Id) return;
    TargetId = id;
    TBasicObject* target = id ? GetViewObjectById(id) : nullptr;
    if (!target) {
        // Just an attack falls back to idle here. A dying player also comes through with id 0, but
        // CommandChangeCharState has already set AS_DEAD, and that must stay.
        if (ActionState == AS_ATTACK) ActionState = AS_IDLE;
        PalmPhase = 0;
        return;
    }
    if (target->BasicData.State == 3) {
        PalmPhase = 0;
        return;
    }
    // A target whose Hidden is 1 is engaged just while DelayedAction is 23; in other cases a
    // running attack on it is ended below.
    if (target->BasicData.Hidden != 1 || DelayedAction == 23) {
        // The state change comes first because CommandChangeCharState sets ActionState to idle,
        // which would wipe the action chosen on the next line.
        if (BasicData.State != 1) CommandChangeCharState(1);
        ActionState = WearItem->GetWeaponKind() == kGatherToolKind ? AS_GATHER : AS_ATTACK;
        return;
    }
    if (ActionState == AS_ATTACK) {
        ActionState = AS_IDLE;
        PalmPhase = 0;
    }
}

// Turns the player and tells those around him; his own client hears of it when sendOwn is set, for
// turns it did not ask for itself. The dead are refused, which is why PullBody sets the direction
// of a dragged body by hand.
void TUserObject::CommandTurn(uint16_t direction, bool sendOwn) {
    if (!CanActAt(CurTick()) || BasicData.State == 3) return;
    BasicData.Dir = direction;
    TSubData sub;
    SendLocalMessage(0, FM_TURN, sub, BasicData);
    if (sendOwn) SendClass.SendTurn(BasicData);
}

// Moves the player into a new state and lets everything that depends on it follow: action,
// occupied cell, target, look, posture and attributes. State 3 is death and is handled first,
// while the old look is still in place.
void TUserObject::CommandChangeCharState(uint8_t state) {
    ActionState = state == 3 ? AS_DEAD : AS_IDLE;
    if (state == 3) {
        // The dead trade nothing: a storage, trade or shop window gives its copy up.
        ShowWindowClass->CancelWorkWindow();
        // Death gives the occupied cell back, so others can walk over the body. Revive has to take
        // a cell again before the player stands on the map.
        if (Maper)
            Maper->MapProc(BasicData.Id, TMaper::MP_CLEAR, BasicData.X, BasicData.Y, BasicData.X, BasicData.Y,
                           BasicData);
        AttackedMagic->Clear();
        SetTargetId(0);
        DieTick = CurTick();
        const int32_t age = GetAge();
        // The cry goes by age and sex: age 7000 gives 2005, and Sex 0 adds 200, so 2205.wav is
        // played around the body.
        int32_t sound = age < 6000 ? 2003 : age <= 11900 ? 2005 : 2001;
        if (BasicData.Sex == 0) sound += 200;
        TSubData sub;
        sub.SetText(std::to_string(sound) + ".wav");
        SendLocalMessage(0, FM_SOUND, sub, BasicData);
    }
    const TMagicData* running = HaveMagic->RunningMagic();
    // Running with an art at level 8002 turns state 4 into 5; at exactly 8001 it stays 4, because
    // the test is strict. This has to happen before the look takes the state over.
    if (state == 4 && running && running->SkillLevel > kFastRunLevel) state = 5;
    // The state goes into the worn look first, and TakeFeature then copies that look to the
    // player. Posture is worked out afterwards and the change is announced last, so those who
    // receive it see both.
    WearItem->SetFeatureState(state);
    TakeFeature();
    BasicData.Posture = 0;
    const TMagicData* breath = HaveMagic->BreathMagic();
    // One posture step for each 1000 levels of the breathing art: level 7250 gives 7, and the
    // clamp holds the result between 0 and 9.
    if (state == 2 && breath) BasicData.Posture = uint16_t(std::clamp(breath->SkillLevel, 0, 9999) / 1000);
    if ((state == 4 || state == 5) && running && running->SkillLevel > kRunPostureLevel) BasicData.Posture = 4;
    SendChangeFeature();
    Attrib->SetPosture(state);
}

void TUserObject::ShowEffect(uint16_t effectNumber, uint8_t effectKind) { SendEffectOnce(effectNumber, effectKind); }

// One gathering swing at the target. Returns true just when the swing went out, which is what lets
// GatherTarget tell the client that the player is busy; a target that is no dynamic object, a
// player who may not act or a swing too early gives false and leaves the last swing's tick alone.
bool TUserObject::GatherAttack(uint32_t curTick) {
    if (!IsDynamicObjectId(TargetId) || !CanActAt(curTick)) return false;
    // The state of the legs, as a percentage of the maximum life, sets the time between swings, so
    // it is worked out anew for each try.
    const int32_t legPercent = usercombat::PartPercent(Attrib->GetLegLife(), Attrib->GetMaxLife());
    const int32_t interval = usercombat::SwingInterval(kGatherInterval, legPercent);
    if (TickElapsed(curTick, LastAttackTick) < uint32_t(interval)) return false;
    LastAttackTick = curTick;
    TSubData hit;
    hit.HitData.AttackKind = 0;
    hit.HitData.AttackerRace = BasicData.Race;
    hit.HitData.GroupKey = uint16_t(GroupKey);
    SendLocalMessage(0, FM_GATHER, hit, BasicData);
    TSubData motion;
    motion.MotionNumber = BasicData.MotionKind;
    motion.MotionParams[0] = 2;
    motion.MotionParams[1] = 0;
    motion.MotionParams[2] = BasicData.Sex == 1 ? 1 : 2;
    SendLocalMessage(0, FM_MOTION, motion, BasicData);
    // Those around get the motion as a local message; the player's own client is sent the same
    // numbers directly.
    SendClass.SendMotion(BasicData.Id, BasicData.MotionKind, 2, 0, motion.MotionParams[2]);
    SendSound(HaveJob->GetToolSound());
    return true;
}

// Takes the guild off the player and shows the change to others. The old name is copied first
// because the farewell line needs it after the field has been emptied.
void TUserObject::LeaveGuild() {
    const std::string old = GuildName;
    GuildName.clear();
    GuildGradeName.clear();
    SetFixedText(BasicData.GuildName, "");
    SendChangeProperty();
    SendClass.SendChatMessage(old + T(K(" 문파에서 탈퇴되었습니다")), 0);
}

// Answers with the line to show the player, whether the password was set or not. A password is 4
// to 8 digits, and one that is already set must be cleared before another is taken.
std::string TUserObject::SetLockPassword(std::string_view text) {
    if (!LockPassword.empty()) return T(K("이미 비밀번호가 설정되어 있습니다"));
    if (text.size() < 4 || text.size() > 8) return T(K("비밀번호는 4자이상 8자 이하로 해주세요"));
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return T(K("비밀번호는 0-9의 숫자로만 입력해 주세요"));
    LockPassword = SavedPassword = std::string(text);
    return T(K("비밀번호를 설정하였습니다. 잊지 않도록 주의 해주세요"));
}

// Clears the working password but not SavedPassword. SaveUserData writes the saved one when the
// working one is empty, so the lock is back at the next login.
std::string TUserObject::ClearLockPassword(std::string_view text) {
    if (LockPassword.empty()) return T(K("비밀번호가 설정되어 있지 않습니다"));
    if (text != LockPassword) return T(K("비밀번호가 일치하지 않습니다"));
    LockPassword.clear();
    return T(K("비밀번호를 해제하였습니다"));
}

// Takes a message from the field. It answers -1 when the message is not for this player and 0 when
// the base class ends it there; feature changes and clicks are handled here, and the rest goes to
// CombatFieldProc together with the base class's result.
int32_t TUserObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    if (!IsMessageForMe(receiver, msg, s)) return -1;
    const int32_t result = TBasicObject::FieldProc(receiver, msg, s, subData);
    if (result == 0) return 0;
    switch (msg) {
    case FM_CHANGEFEATURE:
        if (s.Id == BasicData.Id) {
            // A frozen player's own changes are not its choice: they change nothing.
            if (BasicData.Frozen) break;
            // Target and arts belong to states: the target to 1, the breathing art to 2, the
            // running art to 4 and 5. Going to state 0 therefore drops all three, while going from
            // 4 to 5 keeps the running art.
            if (BasicData.State != 1) SetTargetId(0);
            if (BasicData.State != 2 && HaveMagic->BreathMagic()) HaveMagic->SetBreathMagic(TMagicRef::None());
            if (BasicData.State != 4 && BasicData.State != 5 && HaveMagic->RunningMagic())
                HaveMagic->SetRunningMagic(TMagicRef::None());
        }
        // Another body that falls dead is let go as a target, so the player does not go on
        // striking at it.
        if (s.State == 3 && s.Id == TargetId && TargetId != 0) SetTargetId(0);
        break;
    case FM_CLICK:
        // The answer to a click is written into the caller's own subData, so whoever sent the
        // message reads the description there when the call returns.
        if (receiver == BasicData.Id) {
            std::string text = T(K("이름:  ")) + Name + "\r";
            if (!GuildName.empty())
                text += T(K("문파이름:  ")) + GuildName + "  " + T(K("문파직위: ")) + GuildGradeName + "\r";
            if (HaveMagic->GetPowerGrade() > 0) text += T(K("원기등급:  ")) + HaveMagic->GetPowerGradeName() + "\r";
            text += T(K("사용무공: ")) + HaveMagic->GetUsingMagicNames() + "\r";
            text += HaveJob->GetClickText();
            subData.SetText(text);
            subData.ShopFlag = 0;
            SetFixedText(BasicData.ShopTitle, "");
        }
        break;
    default: return CombatFieldProc(receiver, msg, s, subData, result);
    }
    return result;
}

// One step of the player. The attributes and items run when flagged as pending or when their
// interval is over, the arts and worn items each time, and held hits just while there are some.
// Revival and the dragging of a body come next, and the automatic attack acts last on the state
// these have left.
void TUserObject::Update(uint32_t curTick) {
    TBasicObject::Update(curTick);
    if (boAttribPending || TickElapsed(curTick, AttribStepTick) >= AttribWait) Attrib->Update(curTick);
    // The arts cannot change the player's state themselves: they answer what has to stop, and the
    // state is changed here. For running and breathing the player stands up first and the art is
    // then taken away.
    switch (HaveMagic->Update(curTick)) {
    case MUR_STOP_RUNNING:
        CommandChangeCharState(0);
        HaveMagic->SetRunningMagic(TMagicRef::None());
        break;
    case MUR_STOP_BREATH:
        CommandChangeCharState(0);
        HaveMagic->SetBreathMagic(TMagicRef::None());
        break;
    case MUR_STOP_PROTECTING: HaveMagic->SetProtectingMagic(TMagicRef::None()); break;
    default: break;
    }
    if (boItemsPending || TickElapsed(curTick, ItemsStepTick) >= THaveItemClass::kTimedInterval)
        HaveItem->Update(curTick);
    WearItem->Update(curTick);
    // The flag spares players without waiting hits this call; it goes down once the last held hit
    // has been dealt.
    if (boHitsHeld) {
        AttackedMagic->Update(curTick);
        boHitsHeld = AttackedMagic->PendingCount() > 0;
    }
    // The revived player skips the rest of this step, so the automatic attack does not run on the
    // place he is about to leave.
    if (BasicData.State == 3 && TickElapsed(curTick, DieTick) > kReviveTicks) {
        Revive(curTick);
        return;
    }
    // PullBody is the last test and runs just when the others hold: dead, still waiting to rise,
    // and roped less than 500 ticks ago. Its false means that the carrier is out of view and ends
    // the step here.
    if (BasicData.State == 3 && TickElapsed(curTick, DieTick) < kReviveTicks && RopeCarrierId != 0 &&
        TickElapsed(curTick, RopeTick) < kRopeTicks && !PullBody())
        return;
    AutoAttack(curTick);
    if (boSoundQueued) PlayQueuedSounds();
}

// Sends the sounds left by the arts, the inventory and the worn items. Each is cleared right after
// it is sent, so one event is heard once and not again with the next queued sound.
void TUserObject::PlayQueuedSounds() {
    boSoundQueued = 0;
    SendSound(HaveMagic->GetPendingSound());
    HaveMagic->ClearPendingSound();
    SendSound(HaveItem->PickupSound());
    HaveItem->ClearPickupSound();
    SendSound(WearItem->GetEquipSound());
    WearItem->ClearEquipSound();
}

// Raises a dead player in one of three ways: at the place the map sets for its dead, on the cell
// where he lies, or on a free cell nearby. When no free cell is found he stays dead, and since his
// waiting time is already over the next update tries again.
void TUserObject::Revive(uint32_t curTick) {
    (void)curTick;
    if (Manager && Manager->boPosDie) {
        CommandChangeCharState(0);
        int32_t serverId = ServerId;
        uint16_t x = BasicData.X, y = BasicData.Y;
        // The result is not tested; server and cell start out as the place of death for that
        // reason.
        PosByDieClass->GetPosByDie(ServerId, serverId, x, y);
        SetMoveTargetFromRevival(serverId, x, y);
        return;
    }
    if (!Maper) return;
    // Someone may have stepped onto the body's cell in the meantime, as the dead hold none. When
    // it is still free it is taken again with MP_SET.
    if (Maper->IsMoveable(BasicData.X, BasicData.Y)) {
        CommandChangeCharState(0);
        Maper->MapProc(BasicData.Id, TMaper::MP_SET, BasicData.X, BasicData.Y, BasicData.X, BasicData.Y, BasicData);
        return;
    }
    uint16_t x = BasicData.X, y = BasicData.Y;
    if (Maper->GetMoveableXy(x, y)) {
        CommandChangeCharState(0);
        SetMoveTargetFromRevival(ServerId, x, y);
    }
}

// Drags a dead body one step towards the one who holds the rope. A turn counts as a step of its
// own, so a body facing the wrong way turns in one update and moves in a later one. False means
// just that the carrier is out of view; a blocked way still answers true.
bool TUserObject::PullBody() {
    TBasicObject* carrier = GetViewObjectById(RopeCarrierId);
    if (!carrier) return false;
    TStepResult step;
    const TPassable passable = &TMaper::Passable;
    GetNextStep(BasicData.Dir, BasicData.X, BasicData.Y, passable, Maper, uint16_t(BodyPrevX), uint16_t(BodyPrevY),
                carrier->BasicData.X, carrier->BasicData.Y, step);
    if (step.action == STEP_TURN) {
        BasicData.Dir = uint16_t(step.dir);
        TSubData sub;
        SendLocalMessage(0, FM_TURN, sub, BasicData);
        SendClass.SendTurn(BasicData);
        return true;
    }
    if (step.action != STEP_GO) {
        // Without a step to take, the remembered cell is forgotten, so the next search for a way
        // does not start from an old one.
        BodyPrevX = BodyPrevY = 0;
        return true;
    }
    uint16_t x = BasicData.X, y = BasicData.Y;
    GetNextPosition(step.dir, x, y);
    if (!Maper || !Maper->IsMoveable(x, y)) return true;
    BodyPrevX = int16_t(BasicData.X);
    BodyPrevY = int16_t(BasicData.Y);
    BasicData.Dir = uint16_t(step.dir);
    // The message goes out while X and Y still hold the old cell and NextX and NextY the new one,
    // so receivers can see both ends of the move. The position itself is changed after that.
    BasicData.NextX = x;
    BasicData.NextY = y;
    TSubData sub;
    if (Phone) Phone->SendMessage(0, FM_MOVE, sub, BasicData);
    SendClass.SendMove(BasicData);
    // A dead body holds no cell of the occupant grid (it left it when the player died), so the
    // pull does not write one: the cell it is dragged onto stays free for the living.
    BasicData.X = x;
    BasicData.Y = y;
    return true;
}

// Pairs with SwingNotice over boAttackIdle: the client hears when automatic attacking pauses or
// resumes, not at each update. AutoAttack may therefore call this again and again for an idle
// player.
void TUserObject::IdleNotice() {
    if (boAttackIdle) return;
    boAttackIdle = 1;
    SendClass.SendAutoAttack(1);
}

void TUserObject::SwingNotice() {
    if (!boAttackIdle) return;
    boAttackIdle = 0;
    SendClass.SendAutoAttack(0);
}

// Gives the target up and sends the player's client its position on the server.
void TUserObject::LoseTarget() {
    SetTargetId(0);
    SendClass.SendSetPosition(BasicData);
}

// Strikes at the present target in the way the attack art asks for: types 5 and 6 shoot with a
// bow, type 13 throws a palm, and others need the target within reach. A mine, or a gathering tool
// in hand, ends the attack, since those belong to GatherTarget.
void TUserObject::AttackTarget(uint32_t curTick) {
    TBasicObject* target = GetViewObjectById(TargetId);
    if (!target || target->BasicData.ClassKind == CLASS_MINE || WearItem->GetWeaponKind() == kGatherToolKind) {
        LoseTarget();
        return;
    }
    const TMagicData* art = GetAttackMagic();
    if (!art) {
        LoseTarget();
        return;
    }
    const uint16_t tx = target->BasicData.X, ty = target->BasicData.Y;
    if (art->MagicType == 5 || art->MagicType == 6) {
        IdleNotice();
        BowAttack(curTick, TargetId, true, tx, ty);
        return;
    }
    if (art->MagicType == 13) {
        if (target->BasicData.State == 3) LoseTarget();
        else PalmAttack(curTick, TargetId, tx, ty);
        return;
    }
    // A swing needs the target next to the player; a large object offers the nearest of its cells.
    TFootprintHit cell{GetLargeLength(BasicData.X, BasicData.Y, tx, ty) == 1, tx, ty};
    if (target->BasicData.Race == RACE_DYNAMICOBJECT)
        cell = GetNearFootprintCell(target->BasicData, BasicData.X, BasicData.Y, BasicData.Dir);
    // Out of reach is no reason to lose the target: it is kept, and swings go on by themselves
    // once the two stand next to each other.
    if (!cell.hit) {
        IdleNotice();
        return;
    }
    const int32_t dir = GetViewDirection(BasicData.X, BasicData.Y, cell.x, cell.y);
    // An 8 is taken as no direction to face, so there is neither a turn nor a swing.
    if (dir == 8) return;
    if (dir != BasicData.Dir) CommandTurn(uint16_t(dir), true);
    // The notice follows the swing's result, so an attack refused for its timing does not tell the
    // client that swinging has begun.
    if (HitAttack(curTick, true)) SwingNotice();
}

// The counterpart of AttackTarget for mines: it wants both a mine as the target and a gathering
// tool in hand, and drops the target when either is missing. Reach is measured to the nearest cell
// of the mine, as it may cover several.
void TUserObject::GatherTarget(uint32_t curTick) {
    TBasicObject* target = GetViewObjectById(TargetId);
    if (!target || target->BasicData.ClassKind != CLASS_MINE || WearItem->GetWeaponKind() != kGatherToolKind) {
        SetTargetId(0);
        return;
    }
    const TFootprintHit cell = GetNearFootprintCell(target->BasicData, BasicData.X, BasicData.Y, BasicData.Dir);
    if (!cell.hit) {
        IdleNotice();
        return;
    }
    const int32_t dir = GetViewDirection(BasicData.X, BasicData.Y, cell.x, cell.y);
    if (dir == 8) return;
    if (dir != BasicData.Dir) CommandTurn(uint16_t(dir), true);
    if (GatherAttack(curTick)) SwingNotice();
}

// Chooses the work of this update by the action state. The state AS_NONE, which EndProcess leaves
// behind, falls to the default and does nothing.
void TUserObject::AutoAttack(uint32_t curTick) {
    switch (ActionState) {
    case AS_IDLE:
    case AS_DEAD: IdleNotice(); break;
    case AS_ATTACK: AttackTarget(curTick); break;
    case AS_GATHER: GatherTarget(curTick); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------
// TUser

TUser::TUser() = default;

TUser::~TUser() = default;

bool TUser::InitialLayer(std::string_view name) {
    // The three stamps start at the present tick, so their first intervals are counted from the
    // login.
    PrisonCheckTick = SaveTick = MapEffectTick = CurTick();
    LastDrinkTick = 0;
    Name = std::string(name);
    Initial(name);
    return true;
}

// Two loads run here: the qualified call fills the parts from the record, and the plain one
// further down reads TUser's own fields. The switches are set between them to what a fresh login
// starts with.
void TUser::Initial(std::string_view name) {
    TUserObject::LoadUserData(name);
    InputKind = 0;
    boMirrorView = boUpdateFailed = 0;
    boAcceptNote = boAllowSearch = boAllowAlly = boAllowExchange = boMaySay = 1;
    DelayedAction = -1;
    DelayedActionTick = 0;
    DelayedActionDelay = 0;
    LoadUserData(name);
    // As if each kind last came long ago: the tick count starts near 0 with the process, and a
    // message just after the server started is not held to a gap it never had.
    LastArrivalTicks.fill(CurTick() - 256);
    SysopLevel = SysopClass->GetSysopScope(name);
    // Scopes from 100 up are all brought to 101, so later tests see one single level for them.
    if (SysopLevel >= 100) SysopLevel = 101;
    KeepAliveSequence = 0;
    LastKeepAliveTick = 0;
    IceStartTick = 0;
    IceDuration = 0;
    BasicData.ClassKind = CLASS_PLAYER;
}

// Reads the player's own fields from the record. The connection must already be set, as
// TUserList::InitialLayer does; the place it reads is the one ChooseStartMap has written there,
// not necessarily the one the player left.
void TUser::LoadUserData(std::string_view name) {
    TDBRecordAccess r(Connector->Record());
    SetFixedText(BasicData.Name, name);
    LockPassword = SavedPassword = r.Password();
    GroupKey = r.GroupKey();
    QuickKeys = r.QuickKeys();
    Quest->LoadFromRecord(r);
    ServerClass = 0;
    if (r.ServerTag() == T(K("고수서버"))) ServerClass = 1;
    else if (r.ServerTag() == T(K("하수서버"))) ServerClass = 2;
    // Tested last and without an else, so this group tag overrides the class that the server tag
    // gave.
    if (r.GroupTag() == T(K("기자단"))) ServerClass = 3;

    ServerId = r.ServerId();
    uint16_t x = r.X(), y = r.Y();
    // The user list refuses a start on a map without a free cell before the player is made.
    if (Maper) FindStartCell(*Maper, x, y);
    BasicData.X = x;
    BasicData.Y = y;
    BasicData.Dir = DR_4;
    GuildName = r.GuildName();
    GuildGradeName.clear();
    // A record with no last date does not count as dead, even with no life in it. The test has to
    // stand before SetLastDate, which fills that very date.
    boSavedDead = !r.LastDate().empty() && r.CurPool(apLife) <= 0;
    r.SetLastDate(ShortDateText(LocalNow()));
    boMoveMap = 0;
}

// Writes the player's own fields into the record; the parts are left to SaveToRecord.
void TUser::SaveUserData(std::string_view name) {
    (void)name;
    if (!Connector) return;
    TDBRecordAccess r(Connector->Record());
    // A password cleared in this session is saved from SavedPassword, so clearing lasts until the
    // player leaves.
    r.SetPassword(LockPassword.empty() ? SavedPassword : LockPassword);
    r.SetGroupKey(GroupKey);
    r.SetQuickKeys(QuickKeys);
    Quest->SaveToRecord(r);
    r.SetServerId(ServerId);
    r.SetGuildName(GuildName);
    // With a move under way, ServerId may already name the new map, so the target cell is saved
    // with it. The present cell belongs to the old map and could be a wall on the new one.
    if (boMoveMap || Connector->BattleState() != 0) {
        r.SetX(MoveTargetX);
        r.SetY(MoveTargetY);
    } else {
        r.SetX(BasicData.X);
        r.SetY(BasicData.Y);
    }
}

// Saves a player who stays online. Both halves of the record must be filled before its bytes are
// handed to the save list, or the parts would be saved as they were earlier.
void TUser::SaveRecordNow() {
    if (!Connector) return;
    SaveUserData(Name);
    SaveToRecord();
    ConnectorList->AddSaveData(Connector->Record().data(), Connector->Record().size());
}

// Brings a loaded player into the world. The guild is settled before he is registered on the map,
// so its name is already right by then, while messages and the start script wait until he is
// there.
void TUser::StartProcess() {
    MoveTargetX = MoveTargetY = -1;
    TUserObject::StartProcess();
    boMirrorView = 0;
    const std::string droppedGuild = JoinGuildAtLogin();
    RegisterOnMap();
    // A player saved while lying dead comes back dead, and rises after the wait of the dead.
    if (boSavedDead) CommandChangeCharState(3);
    if (!droppedGuild.empty()) SendClass.SendChatMessage(droppedGuild + T(K(" 문파에서 탈퇴되었습니다")), 0);
    ShowPrisonTerm();
    ShowKeptEntries();
    TakeLettersAtStart();
    SystemAlert->ShowTo(*this);
    SetScript(1);
    if (EventScript(EV_ONUSERSTART)) RunEvent(EV_ONUSERSTART, this, "");
    if (Manager && Manager->boNotAllowPK) {
        // On a map with boNotAllowPK a group key of 0 stays 0 and switches boPKOff on. On other
        // maps a key of 0 is replaced by 109 and boPKOff is off.
        boPKOff = GroupKey == 0 ? 1 : 0;
    } else {
        if (GroupKey == 0) GroupKey = kDefaultGroupKey;
        boPKOff = 0;
    }
}

// Checks the guild named in the record against the guild list. Returns the name of a guild that no
// longer has him, for the caller to report once he is on the map, and an empty text in the other
// cases.
std::string TUser::JoinGuildAtLogin() {
    if (GuildName.empty() || !GuildList) return {};
    // A guild or member file that could not be read does not say he left: the record keeps
    // its guild and grade as loaded.
    if (!GuildList->IsGuildUser(GuildName, Name) && !GuildList->Known(GuildName)) {
        SetFixedText(BasicData.GuildName, GuildName);
        return {};
    }
    if (!GuildList->IsGuildUser(GuildName, Name)) {
        const std::string dropped = GuildName;
        GuildName.clear();
        GuildGradeName.clear();
        SetFixedText(BasicData.GuildName, "");
        return dropped;
    }
    SetFixedText(BasicData.GuildName, GuildName);
    GuildGradeName = GuildList->GetGuildGradeName(GuildName, Name);
    // He is already in the user list with his guild set, so the greeting reaches him along with
    // the other members.
    if (UserList)
        UserList->SendGuildMessage(GuildName, TranslateFormat(K("%s (%s)님이 접속했습니다."), {Name, GuildGradeName}));
    GuildList->UserLogin(GuildName, Name);
    return {};
}

void TUser::ShowPrisonTerm() {
    if (!Manager || !Manager->boPrison) return;
    const std::string term = PrisonClass->GetPrisonInfo(Name);
    if (term.empty()) return;
    SendClass.SendChatMessage(T(K("유배지에 수감되었습니다")), 0);
    SendClass.SendChatMessage(T(K("@수감정보 명령으로 수감시간을 확인할 수 있습니다")), 0);
    SendClass.SendChatMessage(term, 0);
}

// Adds up the entries that the five parts hold back and tells the player, who would otherwise take
// them for lost.
void TUser::ShowKeptEntries() {
    const int32_t kept = HaveItem->KeptCount() + WearItem->KeptCount() + HaveJob->KeptCount() +
                         HaveMarket->KeptCount() + HaveMagic->KeptCount();
    if (kept == 0) return;
    SendClass.SendChatMessage(
        TranslateFormat(K("가진 물건과 무공 중 %d개는 운영자가 복구할 때까지 보관되어 쓸 수 없습니다"), {kept}), 0);
}

void TUser::DeleteItemByKind(uint8_t kind) {
    if (HaveItem) HaveItem->DeleteSlot(HaveItem->FindKindSlot(kind));
}

// Takes the player out of the world, and does nothing when boReg is not set. The farewell to the
// guild and the save of his own fields need the name, the guild and the place, so they come before
// the base class clears the name.
void TUser::EndProcess() {
    if (!boReg) return;
    LogMoveBurstDrops(MoveBurstDrops.TakeAll());
    // Asked whatever the flag says: no mirror may keep a player who is gone.
    if (MirrorList) MirrorList->RemoveViewer(*this);
    boMirrorView = 0;
    if (!GuildName.empty()) {
        if (UserList)
            UserList->SendGuildMessage(GuildName,
                                       TranslateFormat(K("%s (%s)님이 나가셨습니다."), {Name, GuildGradeName}));
        if (GuildList) GuildList->UserLogout(GuildName, Name);
    }
    UnregisterFromMap();
    SaveUserData(Name);
    TUserObject::EndProcess();
}

// Cuts observation both ways: the one he watches and the one who watches him. Each link is a pair
// of bare pointers, so both ends are emptied; FinalLayer relies on this before the player is
// freed.
void TUser::ClearObserver() {
    if (ObservedUser) {
        ObservedUser->ObserverUser = nullptr;
        ObservedUser = nullptr;
        ObservedName.clear();
    }
    if (ObserverUser) {
        ObserverUser->SendClass.SendChatMessage(T(K("접속해제")), 2);
        ObserverUser->ObservedUser = nullptr;
        ObserverUser->ObservedName.clear();
        ObserverUser = nullptr;
    }
}

// Prepares the hand-over to the battle server. From battle state 1 on, SaveUserData writes the
// target set here instead of the present cell. Without a link to that server nothing is changed
// and the player is told so.
bool TUser::MoveToBattleServer(int32_t x, int32_t y) {
    if (!Connector || !Connector->BattleLinkUp()) {
        SendClass.SendChatMessage(T(K("현재 비무서버가 닫혀있어서 들어갈 수 없습니다")), 2);
        return false;
    }
    SetMoveTarget(x, y);
    Connector->SetBattleState(1);
    return true;
}

void TUser::SetMoveTarget(int32_t x, int32_t y) {
    MoveTargetX = x;
    MoveTargetY = y;
}

// With boPosDie the revival leads to another map, so the map change is flagged and ServerId
// switched. Without it just the target cell is set and the map stays.
void TUser::SetMoveTargetFromRevival(int32_t serverId, int32_t x, int32_t y) {
    if (Manager && Manager->boPosDie) {
        boMoveMap = 1;
        ServerId = serverId;
    }
    SetMoveTarget(x, y);
}

// ---------------------------------------------------------------------------------------
// TUserList

TUserList::TUserList() = default;

TUserList::~TUserList() = default;

TUser* TUserList::GetUserById(int32_t id) const {
    for (const auto& u : users_)
        if (u->BasicData.Id == id) return u.get();
    return nullptr;
}

TUser* TUserList::GetUserByIndex(int32_t index) const {
    return index >= 0 && index < Count() ? users_[size_t(index)].get() : nullptr;
}

int32_t TUserList::CountOnServer(int32_t serverId) const {
    return int32_t(
        std::count_if(users_.begin(), users_.end(), [serverId](const auto& u) { return u->ServerId == serverId; }));
}

// Collects the players on the map and draws one of them; a null map or an empty one gives null.
TUser* TUserList::GetRandomUserOnMap(const TManager* map) const {
    std::vector<TUser*> on;
    for (const auto& u : users_)
        if (map && u->Manager == map) on.push_back(u.get());
    return on.empty() ? nullptr : on[size_t(RandomInt(int32_t(on.size())))];
}

// Counts the connections, not the players in this list, so the two numbers may differ.
void TUserList::GetConnectionCountText(std::string& out) const {
    const int32_t connections = int32_t(ConnectorList->Count());
    out = TranslateFormat(K("<현재사용자> %d명 입니다."), {connections}) + "\r";
}

TManager* TUserList::FirstPrisonMap() const {
    for (int32_t i = 0; ManagerList && i < ManagerList->Count(); ++i)
        if (TManager* m = ManagerList->GetManagerByIndex(i); m->boPrison) return m;
    return nullptr;
}

// Decides where a login begins and writes that place into the record, from which the player is
// then loaded. The first rule that fits wins: prison, missing map, game master, login point, timed
// map, place for the dead, event map. Null comes back just when not even the fallback map exists.
TManager* TUserList::ChooseStartMap(TUser& user, TDBRecordAccess& record) {
    TManager* map = ManagerList ? ManagerList->GetManagerByServerId(record.ServerId()) : nullptr;
    int32_t serverId = record.ServerId();
    int32_t x = record.X(), y = record.Y();
    int32_t dieServer = 0;
    uint16_t dieX = 0, dieY = 0;
    // A prisoner on a server without a prison map gives null here and is then treated like anyone
    // else.
    TManager* prison = PrisonClass->FindPrisoner(record.Name()) ? FirstPrisonMap() : nullptr;
    if (prison) {
        // A prisoner who left from the prison map keeps his cell there.
        if (prison != map) {
            serverId = prison->ServerId;
            x = kPrisonX;
            y = kPrisonY;
        }
    } else if (!map) {
        serverId = kFallbackServerId;
        x = kFallbackX;
        y = kFallbackY;
    } else if (user.SysopLevel >= 100) {
        // A game master starts where he left.
    } else if (map->LoginX != 0 && map->LoginY != 0) {
        serverId = map->LoginServerID;
        x = map->LoginX;
        y = map->LoginY;
    } else if (map->RegenInterval > 0) {
        serverId = map->TargetServerID;
        x = map->TargetX;
        y = map->TargetY;
    } else if (PosByDieClass->GetPosByDie(map->ServerId, dieServer, dieX, dieY)) {
        serverId = dieServer;
        x = dieX;
        y = dieY;
    } else if (map->boEvent && RecordAge(record) > map->EventAge) {
        // One draw picks both coordinates, so X and Y come from the same pair.
        const int32_t pair = RandomInt(2);
        serverId = map->EventID;
        x = map->EventX[pair];
        y = map->EventY[pair];
    }
    // The table targets may name no map, or one the record's map byte cannot hold.
    map = serverId >= 0 && serverId <= 255 && ManagerList ? ManagerList->GetManagerByServerId(serverId) : nullptr;
    // A table that names map 300, or a number without a map, sends the player to map 1 at 500,
    // 500.
    if (!map) {
        serverId = kFallbackServerId;
        x = kFallbackX;
        y = kFallbackY;
        map = ManagerList ? ManagerList->GetManagerByServerId(serverId) : nullptr;
    }
    if (!map) return nullptr;
    record.SetServerId(serverId);
    record.SetX(x);
    record.SetY(y);
    return map;
}

// Makes a player for a connection and puts him in the list; StartChar brings him into the world
// later. A name already in the list, a missing connection, no map or no free cell gives false, and
// the half-made player is freed on the way out.
bool TUserList::InitialLayer(std::string_view name, TConnector* connector) {
    if (nameIndex_.Select(name)) return false;
    if (!connector) {
        WriteLogInfo("TUserList.InitialLayer () without a connection");
        return false;
    }
    auto user = std::make_unique<TUser>();
    user->Connector = connector;
    // Needed before ChooseStartMap, which leaves levels from 100 up where they were.
    // TUser::Initial sets the level again.
    user->SysopLevel = SysopClass->GetSysopScope(name);
    TDBRecordAccess record(connector->Record());
    TManager* map = ChooseStartMap(*user, record);
    if (!map) {
        WriteLogInfo(fmt::format("TUserList.InitialLayer () no map for {}", std::string(name)));
        return false;
    }
    // Nobody starts on a taken or walled cell: without a free cell the start is refused before
    // the player touches the map, and the connection keeps the record to save it.
    if (const TMaper* grid = map->GetMaper()) {
        uint16_t x = record.X(), y = record.Y();
        if (!FindStartCell(*grid, x, y)) {
            WriteLogInfo(
                fmt::format("No free cell for {} on map {}; the start is refused", std::string(name), map->ServerId));
            return false;
        }
        // The free cell goes back into the record, so the search in TUser::LoadUserData starts
        // from it.
        record.SetX(x);
        record.SetY(y);
    }
    user->SetManagerClass(map);
    user->Attrib->SetExpSwitch(map->boGetExp != 0);
    user->HaveMagic->SetActive(map->boGetExp != 0);
    // Counted before the name is indexed, so the failure branch below has to take it back.
    ++map->UserCount;
    user->InitialLayer(name);
    if (!nameIndex_.Insert(name, user.get())) {
        // A blank name cannot be indexed; such a player could never be found or ended.
        --map->UserCount;
        WriteLogInfo("TUserList.InitialLayer () failed");
        return false;
    }
    // The index keeps the bare pointer and the list the ownership. Moving the unique_ptr does not
    // move the player, so the pointer stays valid while the list grows.
    users_.push_back(std::move(user));
    return true;
}

void TUserList::StartChar(std::string_view name) {
    TUser* user = GetUserByName(name);
    if (!user) {
        WriteLogInfo("TUserList.StartChar () failed");
        return;
    }
    user->StartProcess();
}

// Ends the player of a connection, found by the connection itself or by its name. Save, unlinking
// and removal from maps and index run while the object is whole; then it leaves the list and is
// handed to RetireObject instead of being freed on the spot.
void TUserList::FinalLayer(TConnector* connector) {
    for (size_t i = 0; i < users_.size(); ++i) {
        TUser* user = users_[i].get();
        if (!(user->Connector == connector || (connector && user->Name == connector->Name()))) continue;
        const std::string name = user->Name;
        // His record is written now, with what he paid for a hand-over that never went out.
        user->GiveBackBattleToll();
        if (user->Manager) --user->Manager->UserCount;
        user->ClearObserver();
        user->EndProcess();
        if (ManagerList)
            for (int32_t m = 0; m < ManagerList->Count(); ++m) ManagerList->GetManagerByIndex(m)->RemoveUser(user);
        // Freed after the pass, with his connection freed maybe before: what reaches him
        // meanwhile goes nowhere.
        user->Connector = nullptr;
        user->SendClass.SetConnector(nullptr);
        nameIndex_.Delete(name);
        // Ownership is taken out first, as erasing the entry would otherwise destroy the player at
        // once.
        std::unique_ptr<TUser> owned = std::move(users_[i]);
        users_.erase(users_.begin() + long(i));
        // Keeps the rotation on the same player: with the rotation at 5, removing entry 2 moves
        // him to 4. Removing entry 5 itself leaves the number, which then means the one after him.
        if (int32_t(i) < rotation_) --rotation_;
        RetireObject(std::move(owned));
        return;
    }
    WriteLogInfo("TUserList.FinalLayer () failed");
}

// Marks the players of one map for a move to another. Nobody is moved here, but a save from now on
// already writes the new map and cell.
void TUserList::MoveServerUsers(int32_t fromServerId, int32_t toServerId, int32_t x, int32_t y) {
    for (const auto& u : users_) {
        if (u->ServerId != fromServerId) continue;
        u->ServerId = toServerId;
        u->MoveTargetX = x;
        u->MoveTargetY = y;
        u->boMoveMap = 1;
    }
}

// Hands a message to the named player, addressed to his own id. The 1 says that he was found, not
// what he answered.
int32_t TUserList::FieldProcByName(std::string_view name, uint16_t msg, TSubData& subData, TBasicData& senderInfo) {
    for (const auto& u : users_) {
        if (u->Name != name) continue;
        u->FieldProc(u->BasicData.Id, msg, senderInfo, subData);
        return 1;
    }
    return 0;
}

// Logs a bad client line unless the limiter holds it back, in which case it is just counted. The
// count of a finished period is logged ahead of the new line.
void TUserList::LogMalformedMessage(std::string_view line) {
    uint32_t ended = 0;
    if (!malformedMessages_.Due(CurTick(), ended)) return;
    if (ended) WriteLogInfo(fmt::format("{} more malformed client messages dropped in the last minute", ended));
    WriteLogInfo(std::string(line));
}

// Updates up to ProcessListCount players and goes on next time where it stopped. With 10 players
// and a budget of 4 the calls cover 0 to 3, 4 to 7, then 8, 9, 0 and 1. A budget larger than the
// list ends after one round, so nobody is updated twice in a call.
void TUserList::Update(uint32_t curTick) {
    // A minute of counted drops has its line when it is over, not with the next drop.
    if (const uint32_t ended = malformedMessages_.TakeEnded(curTick))
        WriteLogInfo(fmt::format("{} more malformed client messages dropped in the last minute", ended));
    const int32_t budget = ProcessListCount;
    const int32_t count = Count();
    if (count == 0 || budget < 1) return;
    if (rotation_ < 0 || rotation_ >= count) rotation_ = 0;
    const int32_t start = rotation_;
    TMemberTimer timer;
    // The player k turns after this one, for the prefetches below (never past the list).
    const auto ahead = [&](int32_t k) -> const TUser* {
        const size_t n = users_.size();
        return n > size_t(k) ? users_[(size_t(rotation_) + size_t(k)) % n].get() : nullptr;
    };
    for (int32_t done = 0; done < budget; ++done) {
        TUser* user = users_[size_t(rotation_)].get();
        // The player two turns ahead has his own memory fetched, the one next in turn his parts;
        // finding the parts takes the object itself, which was fetched a turn earlier.
        if (done + 2 < budget)
            if (const TUser* next = ahead(2)) next->PrefetchSelf();
        if (done + 1 < budget)
            if (const TUser* next = ahead(1)) next->PrefetchParts();
        try {
            const int64_t took = timer.Run(DiagnosticMaxima.UserUpdate, [&] { user->Update(curTick); });
            if (took >= 0) {
                WriteLog(fmt::format("MDUT:{}({},{},{}) {}", user->Name, user->Manager ? user->Manager->MapName : "",
                                     user->BasicData.X, user->BasicData.Y, took));
                timer.Restart();
            }
        } catch (...) {
            // The pass stops here; the next one starts at this player, whose update then returns.
            user->boUpdateFailed = 1;
            // The rotation is not moved on before the return, and the player's connection is
            // closed by name.
            WriteLogInfo(fmt::format("TUser.Update ({}) exception", user->Name));
            ConnectorList->CloseByName(user->Name);
            return;
        }
        rotation_ = rotation_ + 1 < count ? rotation_ + 1 : 0;
        if (rotation_ == start) return;
    }
}

bool TUserList::ExportUserInfo(std::string_view fileName, std::string_view askedBy) {
    std::string text = "Name,MasterName,Guild,Map,X,Y,IpAddr\r\n";
    for (const auto& u : users_) {
        text +=
            fmt::format("{},{},{},{},{},{},{}\r\n", u->Name, u->Connector ? u->Connector->MasterName() : "",
                        u->GuildName, u->Manager ? u->Manager->MapName : "", u->BasicData.X, u->BasicData.Y, u->IpText);
    }
    // Account names and addresses: for the operators only.
    if (WriteFileReplacing(fileName, text, 0600)) return true;
    // Failed exports go through a limiter as well, so repeated requests do not flood the log.
    uint32_t ended = 0;
    if (exportFailures_.Due(CurTick(), ended)) {
        if (ended) WriteLogInfo(fmt::format("{} more user info exports failed", ended));
        WriteLogInfo(fmt::format("User info export to {} failed (asked by {})", fileName, askedBy));
    }
    return false;
}

void TUserList::SendMapMessage(int32_t serverId, std::string_view text, uint8_t style) {
    for (const auto& u : users_)
        if (u->Manager && u->Manager->ServerId == serverId) u->SendClass.SendChatCopy(text, style);
}

void TUserList::SendGuildMessage(std::string_view guildName, std::string_view text) {
    for (const auto& u : users_)
        if (u->GuildName == guildName) u->SendClass.SendChatMessage(text, 0);
}

// Sends to the guild itself first and then to each ally, up to the first empty ally name. A guild
// that is unknown or has no allies sends nothing, not even to its own members.
void TUserList::SendAllyMessage(std::string_view guildName, std::string_view text) {
    const TGuildObject* guild = GuildList->GetGuildObject(guildName);
    if (!guild || guild->AllyCount() == 0) return;
    std::vector<std::string> guilds{std::string(guildName)};
    for (int32_t i = 0; i < guild->AllyCount() && !guild->GetAllyGuildName(i).empty(); ++i)
        guilds.push_back(guild->GetAllyGuildName(i));
    for (const std::string& g : guilds)
        for (const auto& u : users_)
            if (u->GuildName == g) u->SendClass.SendChatMessage(text, kAllyStyle);
}

// A negative serverId means all maps. The sound is placed at each player's own cell, so distance
// does not weaken it.
void TUserList::SendSoundEffect(std::string_view fileName, int32_t serverId) {
    for (const auto& u : users_)
        if (serverId < 0 || (u->Manager && u->Manager->ServerId == serverId))
            u->SendClass.SendSoundEffect(fileName, u->BasicData.X, u->BasicData.Y);
}

// Packed once and sent to the players on maps with boWeather set.
void TUserList::SendWeather(const TWeatherData& weather) {
    const auto bytes = weather.ToBytes();
    for (const auto& u : users_)
        if (u->Manager && u->Manager->boWeather) u->SendClass.SendWeather(bytes.data(), bytes.size());
}

void TUserList::SendAllMessage(std::string_view text) {
    for (const auto& u : users_) u->SendClass.SendAllMessageCopy(text);
}

void TUserList::SendAllCongratulation(std::string_view text) {
    for (const auto& u : users_) u->SendClass.SendCongratulation(text);
}

// Builds the message once and gives it to the gates instead of going through the players. Styles
// outside a byte are clamped first: 300 becomes 255 instead of wrapping to 44.
void TUserList::SendNoticeMessage(std::string_view text, int32_t style) {
    uint16_t fore = 0, back = 0;
    ChatStyleColors(uint8_t(std::clamp(style, 0, 255)), fore, back);
    const std::vector<uint8_t> framed = BuildChatMessage(text, fore, back);
    GateConnectorList->SendToAllGates(framed.data(), framed.size());
}

// The same way through the gates, with the two colours given directly instead of looked up by
// style.
void TUserList::SendColorNoticeMessage(std::string_view text, uint8_t foreR, uint8_t foreG, uint8_t foreB,
                                       uint8_t backR, uint8_t backG, uint8_t backB) {
    const std::vector<uint8_t> framed =
        BuildChatMessage(text, WinRGB(foreR, foreG, foreB), WinRGB(backR, backG, backB));
    GateConnectorList->SendToAllGates(framed.data(), framed.size());
}

/*
 * Runs a guild as an object on the map: a stone with durability, allies, a member list, a notice
 * and guards. Initial builds the guards from the entries in info_ into waiting_; Update moves them
 * to active_ when a cell is found and back to waiting_ when they are marked for deletion.
 * FieldProc turns messages from the map into hits, pickups, new guards and changes of alliance.
 * SaveState goes the other way and writes the living state back into info_, so it has to run
 * before info_ is stored.
 */
#include "creatures/uGuild.h"

#include "creatures/uGuildNpc.h"
#include "frame/uKeptFiles.h"
#include "frame/uNameCheck.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svSysop.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "player/ServerSwitches.h"
#include "player/UUser.h"
#include "world/ItemObj.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>

namespace {

// Coordinates are clamped before narrowing: -5 becomes 0 and 70000 becomes 65535, where a bare
// cast would turn 70000 into 4464.
uint16_t Cell(int32_t v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// Retires an owned guard: it leaves its lists now and is freed after the main loop's pass.
void Retire(std::unique_ptr<TGuildNpc>& guard) {
    // The move leaves a null pointer in the caller's slot, so callers clear their list right
    // afterwards.
    if (guard) RetireObject(std::move(guard));
}

// The allies in a line of at most about 40 characters each: a carriage return follows each
// group of names once the group is longer than that.
std::string JoinNames(const std::vector<std::string>& names, std::string_view separator, bool lineBreaks) {
    constexpr size_t kLineWidth = 40;
    std::string out, line;
    for (size_t i = 0; i < names.size(); ++i) {
        line += names[i];
        if (i + 1 < names.size()) line += separator;
        // The separator counts towards the length. With names of 12 bytes and ", " the line grows
        // 14, 28, 42, so the break comes after the third name, provided a fourth follows; the last
        // name gets no break.
        if (lineBreaks && line.size() > kLineWidth && i + 1 < names.size()) {
            out += line + "\r";
            line.clear();
        }
    }
    return out + line;
}

}  // namespace

// The length is counted in bytes, so a character stored in two bytes uses up two of the 12.
bool IsValidGuildName(std::string_view name) { return name.size() >= 2 && name.size() <= 12 && IsValidNameChars(name); }

// ---------------------------------------------------------------------------------------
// TGuildObject

TGuildObject::TGuildObject() : members_(std::make_unique<TGuildUserList>()) {}

TGuildObject::~TGuildObject() { Clear(); }

void TGuildObject::Clear() {
    allies_.clear();
    EndGuards();
    members_->Clear();
}

// Active guards are ended before they are retired, since they were started on the map; waiting
// ones have not been started or were ended when they left active_.
void TGuildObject::EndGuards() {
    for (auto& guard : waiting_) Retire(guard);
    waiting_.clear();
    for (size_t i = active_.size(); i-- > 0;) {
        active_[i]->EndProcess();
        Retire(active_[i]);
    }
    active_.clear();
}

std::unique_ptr<TGuildNpc> TGuildObject::NewGuard(const TGuildNpcEntry& entry) {
    auto guard = std::make_unique<TGuildNpc>();
    // A stone not yet bound to a map makes its guards without one; PlaceWaitingGuards sets the
    // manager later.
    if (Manager) guard->SetManagerClass(Manager);
    guard->Initial(this, entry.Name, entry.Kind, entry.X, entry.Y);
    return guard;
}

// Gives the guard the guild's art at the given experience. The flag set at the end keeps the
// guards added later from becoming teachers too.
void TGuildObject::MakeTeacher(TGuildNpc& guard, int32_t exp, bool broadcast) {
    guard.boTeacher = 1;
    SetFixedText(guard.BasicData.GuildName, info_.GuildMagic);
    MagicClass->GetMagicData(info_.GuildMagic, guard.GuildMagic, exp);
    if (broadcast) guard.SendChangeProperty();
    teacherAssigned_ = 1;
}

// Prepares the stone from info_, so name, position and art must be filled in before the call.
// Guards are put in waiting_ without touching the map; they appear with the updates after
// StartProcess.
void TGuildObject::Initial(std::string_view allyText) {
    TBasicObject::Initial(info_.Name, info_.Name);
    const std::string memberFile = GuildUserFileName(info_.Name);
    if (!memberFile.empty() && FileExists(memberFile)) members_->LoadFromFile(memberFile);
    guildName_ = info_.Name;
    decayTick_ = CurTick();
    allyText_ = std::string(allyText);
    BasicData.Id = AllocStaticItemId();
    BasicData.X = BasicData.NextX = Cell(info_.X);
    BasicData.Y = BasicData.NextY = Cell(info_.Y);
    BasicData.ClassKind = CLASS_GUILDSTONE;
    BasicData.Race = RACE_STATICITEM;
    BasicData.Shape = 67;
    BasicData.Colour = 0;
    TMagicData magic;
    artKnown_ = true;
    if (!info_.GuildMagic.empty() && !MagicClass->GetMagicData(info_.GuildMagic, magic, info_.MagicExp)) {
        // A guild art table kept unread says nothing of the art: it is kept, with no teacher
        // to teach it (whose experience would be saved over the guild's).
        if (IsUnreadKept(TMagicClass::kGuildMagicFile)) {
            artKnown_ = false;
        } else {
            info_.GuildMagic.clear();
            info_.MagicExp = 0;
        }
    }
    teacherAssigned_ = 0;
    // Guards left waiting by an earlier call are dropped first, otherwise the entries below would
    // create them twice.
    for (auto& guard : waiting_) Retire(guard);
    waiting_.clear();
    for (const TGuildNpcEntry& entry : info_.Npc) {
        if (entry.Name.empty()) continue;
        auto guard = NewGuard(entry);
        // The first named entry becomes the teacher. SaveState stores the teacher in front, so the
        // same guard gets the role again after a reload.
        if (!info_.GuildMagic.empty() && artKnown_ && !teacherAssigned_) MakeTeacher(*guard, info_.MagicExp, false);
        waiting_.push_back(std::move(guard));
    }
}

void TGuildObject::StartProcess() {
    TBasicObject::StartProcess();
    RegisterOnMap(false);
}

void TGuildObject::EndProcess() {
    // A stone that is off the map has nothing to undo, so a repeated call does nothing.
    if (!boReg) return;
    EndGuards();
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

void TGuildObject::SayText(std::string_view text) { Say(text); }

void TGuildObject::TellMembers(std::string_view text) const { UserList->SendGuildMessage(guildName_, text); }

std::string TGuildObject::JoinAllies(std::string_view separator, bool lineBreaks) const {
    return JoinNames(allies_, separator, lineBreaks);
}

// The base class sees each message first and may end the handling with its own result. Most cases
// return that result unchanged; FM_ADDITEM returns its own, 0 for an item turned into a guard and
// -1 for a refusal.
int32_t TGuildObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    int32_t result = -1;
    if (!BaseFieldProc(receiver, msg, senderInfo, subData, result)) return result;
    switch (msg) {
    case FM_HIT: return OnHit(senderInfo, subData) == 0 ? 0 : result;
    case FM_SAY: HearSay(senderInfo, subData); return result;
    case FM_PICKUP:
        if (receiver == BasicData.Id) OnPickup(senderInfo, subData);
        return result;
    case FM_ADDITEM:
        if (receiver != BasicData.Id) return result;
        return OnAddItem(subData);
    case FM_ADDALLY:
    case FM_DELALLY: OnAlly(msg, subData); return result;
    case FM_ALLYREQUEST:
        // The request names the asked guild: the master may be a member of another one.
        SetFixedText(subData.UserName, guildName_);
        if (UserList->FieldProcByName(info_.Sysop, FM_ALLYREQUEST, subData, BasicData) == 0)
            SayText(T(K("문주님이 접속되어 있지 않습니다")));
        return result;
    default: return result;
    }
}

// Takes damage for a blow that reaches the stone, warns the members and calls a guard. An unnamed
// stone ignores blows.
int32_t TGuildObject::OnHit(TBasicData& senderInfo, TSubData& subData) {
    int32_t rate = 0;
    if (guildName_.empty() || !IsHitted(senderInfo.Dir, senderInfo.X, senderInfo.Y, subData.HitData.AttackKind, rate))
        return -1;
    TellMembers(guildName_ + ": " + TranslateFormat(K("%s을 누가 때립니다."), {GameIni().GUILD_STONE}));
    info_.Durability -= kHitDamage;
    // A durability above the maximum is spoken as the maximum: 1200 of 1000 is said as 1000.
    SayText(std::to_string(std::min(info_.Durability, info_.MaxDurability)));
    // The guards are asked in their order until one takes the attacker on.
    std::vector<TGuildNpc*> guards;
    // The loop runs over a copy because a guard's answer runs its own code, and a change to
    // active_ would break an iterator over it.
    for (const auto& guard : active_) guards.push_back(guard.get());
    for (TGuildNpc* guard : guards) {
        TSubData order;
        order.TargetId = senderInfo.Id;
        if (guard->FieldProc(guard->BasicData.Id, FM_GUARDATTACK, BasicData, order) == 0) break;
    }
    return -1;
}

int32_t TGuildObject::OnPickup(TBasicData& senderInfo, TSubData&) {
    // Only a stone without a guild name can be taken back into an item, and it needs a recorded
    // master and a Phone to send the item through.
    if (boAllowDelete || !guildName_.empty() || info_.Sysop.empty() || !Phone) return -1;
    const std::string picker = GetFixedText(senderInfo.Name);
    // Besides the master, a character with a sysop scope of 100 or more may take it.
    if (picker != info_.Sysop && SysopClass->GetSysopScope(picker) < 100) return -1;
    TSubData give;
    if (!ItemClass->GetItemData(GameIni().GUILD_STONE, give.ItemData)) return -1;
    SetItemDropInfo(give.ItemData, ServerId, senderInfo, "");
    give.ServerId = ServerId;
    // The stone is marked for deletion only after the receiver has answered 0. If the item is
    // refused, the stone stays where it is and nothing is lost.
    if (Phone->SendMessage(senderInfo.Id, FM_ADDITEM, give, BasicData) != 0) return -1;
    boAllowDelete = 1;
    return 0;
}

int32_t TGuildObject::OnAddItem(TSubData& subData) {
    // Items of kind 10 make a guard, and only for a named guild; the item's sex picks the base
    // name and the guard's kind.
    if (guildName_.empty() || subData.ItemData.Kind != 10) return -1;
    if (GuardCount() >= kMaxGuards) {
        SayText(T(K("더이상 만들수 없습니다.")));
        return -1;
    }
    const bool woman = subData.ItemData.Sex == 2;
    const std::string base = woman ? GameIni().GUILD_NPCWOMAN_NAME : GameIni().GUILD_NPCMAN_NAME;
    // A name no guard bears, waiting ones too, so that one spoken name means one guard.
    std::string name;
    // Counts up from 0 to the first free number: with base0 and base1 in use, the new guard is
    // base2.
    for (int i = 0;; ++i) {
        name = base + std::to_string(i);
        if (!IsGuildNpcName(name)) break;
    }
    return AddGuildNpc(name, BasicData.X, BasicData.Y, woman ? 2 : 1) ? 0 : -1;
}

// Keeps allies_ free of duplicates: adding a known ally or removing an unknown one ends silently,
// so the members are told only of real changes.
void TGuildObject::OnAlly(uint16_t msg, TSubData& subData) {
    const std::string name = GetFixedText(subData.GuildName);
    if (name.empty()) return;
    auto it = std::find(allies_.begin(), allies_.end(), name);
    if (msg == FM_ADDALLY) {
        if (it != allies_.end()) return;
        allies_.push_back(name);
        TellMembers("<" + guildName_ + "> : " + TranslateFormat(K("%s 문파와 동맹관계가 설정 되었습니다"), {name}));
        return;
    }
    if (it == allies_.end()) return;
    allies_.erase(it);
    TellMembers("<" + guildName_ + "> : " + TranslateFormat(K("%s 문파와 동맹관계가 해제 되었습니다"), {name}));
}

// Stores the guard in the first entry with an empty name and queues it in waiting_. It fails when
// an active guard has the name or no entry is free; a kind other than 2 is taken as 1.
bool TGuildObject::AddGuildNpc(std::string_view name, int32_t x, int32_t y, uint8_t kind) {
    if (GetGuildNpcIndex(name) >= 0) return false;
    if (kind != 2) kind = 1;
    for (TGuildNpcEntry& entry : info_.Npc) {
        if (!entry.Name.empty()) continue;
        entry = TGuildNpcEntry{std::string(name), x, y, kind};
        auto guard = NewGuard(entry);
        // A guild that has an art but no teacher so far makes this guard its teacher.
        if (!info_.GuildMagic.empty() && artKnown_ && !teacherAssigned_) MakeTeacher(*guard, info_.MagicExp, false);
        waiting_.push_back(std::move(guard));
        return true;
    }
    return false;
}

// Tries to put each waiting guard on a cell near its post and starts it there. The walk goes
// backwards because a placed guard is erased from the list on the way.
void TGuildObject::PlaceWaitingGuards() {
    TMaper* grid = Maper;
    if (!grid) return;
    for (size_t i = waiting_.size(); i-- > 0;) {
        TGuildNpc& guard = *waiting_[i];
        uint16_t x = Cell(guard.PostX + RandomInt(6) - 3), y = Cell(guard.PostY + RandomInt(6) - 3);
        grid->GetNearXy(x, y, 10);
        // The cell found is tested again; a guard without a free one stays in waiting_ and gets
        // another try at the next Update.
        if (!grid->IsMoveable(x, y)) continue;
        guard.BasicData.X = guard.BasicData.NextX = x;
        guard.BasicData.Y = guard.BasicData.NextY = y;
        // A guard that waited while the stone changed maps still has the former manager; it must
        // have the new one before it starts.
        if (guard.Manager != Manager) guard.SetManagerClass(Manager);
        guard.StartProcess();
        active_.push_back(std::move(waiting_[i]));
        waiting_.erase(waiting_.begin() + std::ptrdiff_t(i));
    }
}

void TGuildObject::Update(uint32_t curTick) {
    // A stone without a guild name lasts for a limited time, counted from CreateTick.
    if (guildName_.empty() && TickElapsed(curTick, CreateTick) > kUnnamedTicks) boAllowDelete = 1;
    for (size_t i = active_.size(); i-- > 0;) {
        // A guard marked for deletion is not freed here: it is ended and returns to waiting_, from
        // where PlaceWaitingGuards may place it again in this same update.
        if (!active_[i]->boAllowDelete) continue;
        active_[i]->EndProcess();
        waiting_.push_back(std::move(active_[i]));
        active_.erase(active_.begin() + std::ptrdiff_t(i));
    }
    if (boReg && Manager) PlaceWaitingGuards();
    // A guard's update may change the list: the guards of this moment are kept aside first.
    // The list may be updated many times a pass (a small list gets the whole budget), so no
    // allocation for it.
    TGuildNpc* guards[kMaxGuards];
    size_t count = 0;
    // The bound keeps the copy inside the fixed array.
    for (const auto& guard : active_)
        if (count < kMaxGuards) guards[count++] = guard.get();
    for (size_t i = 0; i < count; ++i) guards[i]->Update(curTick);
    // Restarting from curTick means a long gap between updates costs one point, not one for each
    // interval missed.
    if (TickElapsed(curTick, decayTick_) > kDecayTicks) {
        decayTick_ = curTick;
        // Decay stops at 0: a guild is archived at 0, and a count below it would only wrap.
        if (info_.Durability > 0) info_.Durability -= 1;
        if (boShowGuildDamage) SayText(std::to_string(info_.Durability) + "/" + std::to_string(info_.MaxDurability));
    }
    if (!notice_.empty() && TickElapsed(curTick, noticeLastTick_) > kNoticeTicks) {
        TellMembers(guildName_ + ": " + notice_);
        noticeLastTick_ = curTick;
        // The span is checked after a telling, so the notice is told one last time and then
        // cleared.
        if (TickElapsed(curTick, noticeStartTick_) > kNoticeSpanTicks) {
            noticeStartTick_ = noticeLastTick_ = 0;
            notice_.clear();
        }
    }
    updated_ = true;
    lastUpdateTick_ = curTick;
}

std::string TGuildObject::GetInfoText() const {
    std::string text;
    auto line = [&text](const std::string& s) { text += s + "\r"; };
    line(TranslateFormat(K("<%s 문파정보>"), {guildName_}));
    line(TranslateFormat(K("문주 : %s"), {info_.Sysop}));
    for (int i = 0; i < TGuildInfo::kSubSysops; ++i)
        line(TranslateFormat(K("부문주%d : %s"), {i + 1, info_.SubSysop[i]}));
    line(TranslateFormat(K("위치 : %d,%d"), {info_.X, info_.Y}));
    line(TranslateFormat(K("내구성 : %d"), {info_.Durability}));
    line(TranslateFormat(K("문파무공 : %s 수련치 : %d"), {info_.GuildMagic, info_.MagicExp}));
    line(T(K("동맹 : ")) + JoinAllies(", ", true));
    for (const TGuildNpcEntry& entry : info_.Npc) line(FormatText("%s : %d,%d", {entry.Name, entry.X, entry.Y}));
    return text;
}

void TGuildObject::SendGuildInfo(TUser& user) const {
    std::vector<std::string> seats;
    // Vacant seats are left out, so the list shows no empty names between commas.
    for (const std::string& seat : info_.SubSysop)
        if (!seat.empty()) seats.push_back(seat);
    user.SendClass.SendChatMessage(
        T(K("문파이름 : ")) + info_.Name + " (" + std::to_string(info_.X) + "," + std::to_string(info_.Y) + ")", 0);
    user.SendClass.SendChatMessage(T(K("문주 : ")) + info_.Sysop, 0);
    user.SendClass.SendChatMessage(T(K("부문주 : ")) + JoinNames(seats, ", ", false), 0);
    user.SendClass.SendChatMessage(T(K("동맹 : ")) + JoinAllies(", ", true), 0);
}

bool TGuildObject::IsGuildSubSysop(std::string_view name) const {
    // Vacant seats are stored as empty strings; without this test an empty name would match one
    // and count as an officer.
    if (name.empty()) return false;
    for (const std::string& seat : info_.SubSysop)
        if (seat == name) return true;
    return false;
}

// Returns false only when the member file exists by name but was kept unread; the list in memory
// then says nothing about who belongs to the guild.
bool TGuildObject::MembersKnown() const {
    const std::string memberFile = GuildUserFileName(info_.Name);
    return memberFile.empty() || !IsUnreadKept(memberFile);
}

// The durability stays as it is: a member's login is no repair of the stone.
std::string TGuildObject::GetUserGrade(std::string_view userName) { return members_->GetGradeName(userName); }

// The master is tracked by a flag and the other members by a count, so each login needs its
// matching UserLogout with the same master in office.
void TGuildObject::UserLogin(std::string_view name) {
    if (IsGuildSysop(name)) masterOnline_ = 1;
    else ++onlineCount_;
}

void TGuildObject::UserLogout(std::string_view name) {
    // The count stops at 0, so a logout without a counted login cannot make it negative.
    if (IsGuildSysop(name)) masterOnline_ = 0;
    else if (onlineCount_ > 0) --onlineCount_;
}

// Sets a new art at 100 experience and teaches it to the first active guard, or else the first
// waiting one. With no guard at all just info_ changes.
void TGuildObject::SetGuildMagic(std::string_view magicName) {
    info_.GuildMagic = std::string(magicName);
    info_.MagicExp = 100;
    TGuildNpc* guard = !active_.empty() ? active_.front().get() : !waiting_.empty() ? waiting_.front().get() : nullptr;
    if (guard) MakeTeacher(*guard, 100, true);
}

// Looks through both lists, unlike GetGuildNpcIndex, which finds active guards alone.
bool TGuildObject::IsGuildNpcName(std::string_view name) const {
    for (const auto* list : {&active_, &waiting_})
        for (const auto& guard : *list)
            if (guard->GuardName() == name) return true;
    return false;
}

// The index is a position in active_ and holds only until that list changes.
int32_t TGuildObject::GetGuildNpcIndex(std::string_view name) const {
    for (size_t i = 0; i < active_.size(); ++i)
        if (active_[i]->GuardName() == name) return int32_t(i);
    return -1;
}

// Changes the stored entry and not the guard itself. SaveState rewrites the entries from the
// guards' own names, so the guard must take the new name as well or the old one comes back.
void TGuildObject::ChangeGuildNpcName(std::string_view oldName, std::string_view newName) {
    for (TGuildNpcEntry& entry : info_.Npc) {
        if (entry.Name != oldName) continue;
        entry.Name = std::string(newName);
        return;
    }
}

void TGuildObject::SetGuildNotice(std::string_view speaker, std::string_view text) {
    if (!IsGuildOfficer(speaker)) return;
    notice_ = std::string(text);
    // Both ticks start now, so the first telling comes after one full interval and not at once.
    noticeStartTick_ = noticeLastTick_ = CurTick();
}

std::string TGuildObject::GetAllyGuildName(int32_t index) const {
    return index >= 0 && index < AllyCount() ? allies_[size_t(index)] : std::string();
}

bool TGuildObject::BindToMap(int32_t mapId) {
    TManager* map = ManagerList->GetManagerByServerId(mapId);
    if (!map) return false;
    SetManagerClass(map);
    return true;
}

// The guards go with the stone: the active ones to a cell near it at once, the waiting ones
// only take the new place.
void TGuildObject::CarryGuards() {
    // The target is read from info_, so callers must store the new position there first.
    for (const auto& guard : active_) MoveGuildNpc(*guard, info_.MapID, info_.X, info_.Y);
    for (const auto& guard : waiting_) SetGuildNpcPosition(*guard, info_.MapID, info_.X, info_.Y);
}

namespace {

// Returns the map only if it allows guilds, has a grid and the area at (x, y) permits one;
// otherwise null. The grid is tested before the area is read from it.
TManager* GuildMap(int32_t mapId, int32_t x, int32_t y) {
    TManager* map = ManagerList->GetManagerByServerId(mapId);
    if (!map || !map->boMakeGuild || !map->GetMaper() || !AreaClass->CanMakeGuild(map->GetMaper()->GetAreaIndex(x, y)))
        return nullptr;
    return map;
}

}  // namespace

bool TGuildObject::MoveTo(int32_t mapId, int32_t x, int32_t y) {
    // Everything is checked before the first change, so a refused move leaves the stone standing
    // as it was.
    if (!boReg || !GuildMap(mapId, x, y)) return false;
    // The stone must leave the old map while its data still holds the old cell, and is registered
    // again after the new position and manager are set.
    UnregisterFromMap();
    info_.MapID = mapId;
    info_.X = x;
    info_.Y = y;
    BasicData.X = BasicData.NextX = Cell(x);
    BasicData.Y = BasicData.NextY = Cell(y);
    BindToMap(mapId);
    RegisterOnMap(false);
    CarryGuards();
    return true;
}

// Puts a stone that is off the map at a new site. An empty master name skips the ownership test; a
// cell too near another static item is refused.
bool TGuildObject::Place(std::string_view masterName, int32_t mapId, int32_t x, int32_t y) {
    if (boReg || (!masterName.empty() && masterName != info_.Sysop)) return false;
    TManager* map = GuildMap(mapId, x, y);
    if (!map || map->GetMaper()->IsStaticItemNear(x, y)) return false;
    info_.MapID = mapId;
    info_.X = x;
    info_.Y = y;
    SetManagerClass(map);
    // Initial copies the position from info_, so it follows the assignments above. The guards it
    // builds still have the posts of their entries until CarryGuards gives them the new place.
    Initial("");
    StartProcess();
    CarryGuards();
    return true;
}

void TGuildObject::QueueMembers(TFileWriter& writer) { members_->QueueSave(GuildUserFileName(info_.Name), writer); }

void TGuildObject::MembersNotSaved() { members_->MarkChanged(); }

// Copies the guards, the teacher's experience and the allies back into info_ and allyText_. An
// unnamed stone has nothing to store.
void TGuildObject::SaveState(bool members) {
    if (guildName_.empty()) return;
    std::vector<const TGuildNpc*> order;
    // The teacher goes first and the rest follow in order: guards A, B and C with B teaching are
    // stored as B, A, C. Initial relies on this when it picks the first entry.
    for (const auto* list : {&active_, &waiting_})
        for (const auto& guard : *list)
            if (guard->boTeacher) {
                order.push_back(guard.get());
                info_.MagicExp = guard->GuildMagic.SkillExp;
            }
    for (const auto* list : {&active_, &waiting_})
        for (const auto& guard : *list)
            if (!guard->boTeacher) order.push_back(guard.get());
    for (int i = 0; i < TGuildInfo::kNpcs; ++i) {
        // Each entry is emptied before it is filled, so places beyond the last guard do not keep
        // guards that are gone.
        info_.Npc[i] = TGuildNpcEntry{};
        if (size_t(i) >= order.size()) continue;
        const TGuildNpc& guard = *order[size_t(i)];
        info_.Npc[i] = TGuildNpcEntry{guard.GuardName(), guard.PostX, guard.PostY, guard.Kind()};
    }
    // The allies are joined without line breaks here, as "Red:Blue", because a carriage return
    // would end up inside a name.
    allyText_ = JoinAllies(":", false);
    if (members) members_->SaveToFile(GuildUserFileName(info_.Name));
}

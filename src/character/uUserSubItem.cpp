/*
 * Keeps the items a character carries in a fixed row of slots, and keeps what follows from them in
 * step: the water and regain flags, the bonuses held by the attribute object, and the owner's life
 * data. Loading expands the record's entries through the item table, merges stacks and spreads
 * single pieces; later arrivals and removals pass through a pair of kind rules that adjust flags
 * and bonuses. Slots whose record entry the table does not know look empty but are reserved and
 * saved back unchanged. While the inventory is locked, adding, removing and most lookups refuse,
 * and timed items stand still.
 */
#include "character/uUserSubItem.h"

#include "character/uItemLog.h"
#include "character/uUserSubAttrib.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "player/uDBRecord.h"
#include "player/uSendCls.h"

#include <algorithm>
#include <climits>

namespace {

// These values are compared with the Kind that comes from the item table, so changing one here
// changes which items get the special rules below. Other kinds are only stored and moved.
enum : uint8_t {
    kKindDye = 1,
    kKindWeapon = 6,
    kKindMergeByUpgrade = 32,
    kKindQuestA = 34,
    kKindWater = 35,
    kKindLifeCharm = 36,
    kKindQuestB = 37,
    kKindCode = 38,
    kKindQuestC = 40,
    kKindRegain = 41,
    kKindBonus = 42,
    kKindTimed = 44,
    kKindTimedRegain = 45,
};
constexpr uint8_t kRefusalStyle = 2;
// A life charm with this SpecialKind gives its cLife to head, arms and legs as well as to life.
constexpr int32_t kSpecialKindWholeBody = 7;
// A timed item with this SpecialKind takes the item named in its first DelItem entry with it when
// it is used up.
constexpr int32_t kSpecialKindTakesOther = 8;
constexpr uint8_t kWeaponWearPos = 9;
// A player kept out of the timed step longer than this (a window left open for days) has
// the runs beyond it dropped, so one update stays bounded.
constexpr uint32_t kMaxCatchUpRuns = 20000;

template <class T>
bool Empty(const T& item) {
    return IsEmptyItem(item);
}

// The same stackable item: these pieces may share one stack.
template <class A, class B>
bool SameStack(const A& a, const B& b) {
    // Durability is not compared, so a piece that joins a stack takes on the durability of the
    // slot it joins.
    return KindOf(a).boDouble && KindOf(b).boDouble && KindOf(a).Name.View() == KindOf(b).Name.View() &&
           a.Color == b.Color && a.Upgrade == b.Upgrade && a.AddAttrib == b.AddAttrib;
}

template <class A, class B>
bool SameNameUpgradeAttrib(const A& a, const B& b) {
    // Colour is left out here, unlike in SameStack: the lookups and the removal built on this
    // accept a piece of another colour.
    return KindOf(a).Name.View() == KindOf(b).Name.View() && a.Upgrade == b.Upgrade && a.AddAttrib == b.AddAttrib;
}

// The count comes in 64 bits so that callers can test the sum of two i32 counts before storing it;
// 0 and negative counts fail too.
bool CountFits(int64_t count) { return count >= 1 && count <= THaveItemClass::kMaxStack; }

// "Name:Upgrade:AddAttrib", the item field of every report.
template <class T>
std::string ReportName(const T& item) {
    return KindOf(item).Name.Str() + ":" + std::to_string(item.Upgrade) + ":" + std::to_string(item.AddAttrib);
}

// A comma follows each field, the last one included: "a" and "b" give "a,b,". An empty field still
// keeps its place, so the positions of the others do not shift.
std::string JoinReport(std::initializer_list<std::string_view> fields) {
    std::string s;
    for (std::string_view f : fields) {
        s += f;
        s += ',';
    }
    return s;
}

// Thirty charms of a hostile table could pass the i32 range.
void AddSaturated(int32_t& total, int32_t amount) {
    total = int32_t(std::clamp<int64_t>(int64_t(total) + amount, INT32_MIN, INT32_MAX));
}

// The kinds whose durability runs down with time in TimedStep. Items of other kinds are passed
// over there even if their table data has a decay delay.
bool IsTimedKind(uint8_t kind) {
    return kind == kKindWater || kind == kKindLifeCharm || kind == kKindRegain || kind == kKindTimed ||
           kind == kKindTimedRegain;
}

}  // namespace

THaveItemClass::THaveItemClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender)
    : owner_(owner), attrib_(&attrib), sender_(sender) {}
// This form leaves attrib_ unset. The methods that use attrib_ test IsPlayer first, and a new one
// must do the same.
THaveItemClass::THaveItemClass(TUserObject& owner, TSendClass& sender) : owner_(owner), sender_(sender) {}
THaveItemClass::~THaveItemClass() = default;

// ---- load and save

void THaveItemClass::LoadFromRecord(const TDBRecord& record) {
    // The const record is copied to give the access object a mutable one; the caller's record
    // stays as it was.
    TDBRecord copy = record;
    LoadFromRecord(TDBRecordAccess(copy));
}

void THaveItemClass::SaveToRecord(TDBRecord& record) const {
    TDBRecordAccess access(record);
    SaveToRecord(access);
}

void THaveItemClass::LoadFromRecord(const TDBRecordAccess& record) {
    locked_ = false;
    pickupSound_ = 0;
    lifeBonusPending_ = false;
    // The timed clock starts at the load, so the first timed step comes one full interval later.
    // NoteDue has to follow, since it hands this tick to the owner.
    updateTick_ = CurTick();
    NoteDue();
    ownerName_ = record.Name();
    kept_.Clear();

    for (int32_t i = 0; i < kSlotCount; ++i) {
        const TDBItemData db = record.Item(TRecordItemArr::Have, i);
        slots_[size_t(i)].Clear();
        TItemData item;
        if (db.Name.empty()) continue;
        // The table logs a name it lacks; the entry stays in the record as it came.
        if (!ItemClass->GetItemData(db.Name, item)) {
            kept_.Keep(i, record, TDBRecordAccess::ItemEntry(TRecordItemArr::Have, i));
            continue;
        }
        // The record's colour overwrites the table's in the next line, but a stackable dye gets
        // the table's colour back further down.
        const uint8_t tableColor = item.Color;
        item.Color = db.Color;
        item.Count = db.Count;
        item.Durability = db.MaxDurability;
        item.CurDurability = db.CurDurability;
        item.Upgrade = db.Upgrade;
        item.AddAttrib = db.AddAttrib;
        if (item.Count < 1) {
            // Nothing to hold; the slot is saved back empty.
            WriteLogInfo("Item count " + std::to_string(item.Count) + " dropped: " + ownerName_ + ", " + db.Name);
            continue;
        }
        // Both calls read fields copied from the record just above, so they must come after
        // Upgrade and AddAttrib are set.
        JobClass->ApplyUpgradeBonus(item);
        ItemClass->GetAddAttribData(item);
        // Stackable dyes of one name all end up with the same colour here, so the merge below,
        // which compares colours, can join them whatever colour the record held.
        if (item.boDouble && item.Kind == kKindDye) item.Color = tableColor;
        slots_[size_t(i)].Set(item);
    }

    // Stacks merge before single items spread out, so that the spreading sees every slot the
    // merges freed and a second load finds nothing left to do.
    for (int32_t i = 0; i < kSlotCount; ++i) {
        THeldItem& item = slots_[size_t(i)];
        if (Empty(item) || !item->boDouble) continue;
        for (int32_t j = i + 1; j < kSlotCount; ++j) {
            THeldItem& other = slots_[size_t(j)];
            if (Empty(other) || other->Name.View() != item->Name.View()) continue;
            // Kind 32 merges on an equal upgrade whatever the colour; other stackable kinds merge
            // on an equal colour whatever the upgrade.
            const bool same =
                item->Kind == kKindMergeByUpgrade ? other.Upgrade == item.Upgrade : other.Color == item.Color;
            // A merge may not pass the stack limit; what does not fit stays where it is.
            if (!same || int64_t(item.Count) + other.Count > kMaxStack) continue;
            item.Count += other.Count;
            other.Clear();
        }
    }
    for (int32_t i = 0; i < kSlotCount; ++i) {
        THeldItem& item = slots_[size_t(i)];
        if (Empty(item) || item->boDouble) continue;
        // A single-piece item saved with a count of 3 puts one piece into each of the first two
        // free slots and keeps one itself. If the free slots run out, the rest of the count stays
        // where it is. The slot being spread is not free, so it cannot be chosen as its own
        // target.
        for (int32_t e = 0; e < kSlotCount && item.Count > 1; ++e) {
            if (!Free(e)) continue;
            slots_[size_t(e)] = item;
            slots_[size_t(e)].Count = 1;
            item.Count -= 1;
        }
    }

    // Empty slots are sent as well, so what was shown before the load is replaced everywhere.
    for (int32_t i = 0; i < kSlotCount; ++i) SendSlot(i);
    // Both flags are cleared before the player test, so an inventory that is not a player's ends
    // the load without them. The life data comes last of the refreshes because it draws on the
    // bonuses set before it.
    waterFlag_ = regainFlag_ = false;
    if (!IsPlayer()) return;
    RefreshLifeBonus();
    RefreshWaterFlag();
    RefreshRegainFlag();
    RefreshFlatBonus();
    RefreshLifeData();
}

void THaveItemClass::SaveToRecord(TDBRecordAccess& record) const {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        // A reserved slot gets its original entry back and is then skipped, so an item placed in
        // such a slot would not be saved. This is why Free and the placement searches leave these
        // slots out.
        if (kept_.WriteBack(i, record, TDBRecordAccess::ItemEntry(TRecordItemArr::Have, i))) continue;
        const THeldItem& item = slots_[size_t(i)];
        // An empty slot writes this blank entry over the old one; otherwise an item that has left
        // would come back at the next load.
        TDBItemData db;
        if (!Empty(item)) {
            db.Name = item->Name.Str();
            db.Count = item.Count;
            db.Color = item.Color;
            db.MaxDurability = DurabilityField(item.Durability);
            db.CurDurability = DurabilityField(item.CurDurability);
            db.Upgrade = uint8_t(item.Upgrade);
            db.AddAttrib = item.AddAttrib;
        }
        record.SetItem(TRecordItemArr::Have, i, db);
    }
}

// ---- update

void THaveItemClass::Update(uint32_t now) {
    // Charms that come and go between two updates are settled by one recomputation here. The lock
    // does not hold this back, only the timed steps.
    if (lifeBonusPending_) {
        RefreshLifeBonus();
        lifeBonusPending_ = false;
    }
    // While a window works on a copy the clock of the timed items stands still here; the
    // runs it missed are made up at the first update after the unlock.
    if (!locked_ && TickElapsed(now, updateTick_) >= kTimedInterval) TimedSteps(now);
    NoteDue();
}

void THaveItemClass::TimedSteps(uint32_t now) {
    uint32_t runs = TickElapsed(now, updateTick_) / kTimedInterval;
    if (runs > kMaxCatchUpRuns) {
        // The base moves forward so that the runs that are kept are the latest ones and lead up to
        // now.
        updateTick_ = now - kMaxCatchUpRuns * kTimedInterval;
        runs = kMaxCatchUpRuns;
    }
    for (uint32_t k = 1; k < runs; ++k) TimedStep(updateTick_ + k * kTimedInterval);
    updateTick_ = now;
    TimedStep(now);
}

// Copies to the owner what it needs to know when this inventory next has work. Only the inventory
// the owner holds as HaveItem may do so; a work copy built on the same owner would otherwise
// overwrite the real one's times. Call it after every change of lifeBonusPending_ or updateTick_.
void THaveItemClass::NoteDue() {
    if (owner_.HaveItem.get() != this) return;
    owner_.boItemsPending = lifeBonusPending_;
    owner_.ItemsStepTick = updateTick_;
}

void THaveItemClass::SetLifeBonusPending() {
    lifeBonusPending_ = true;
    NoteDue();
}

// There is room for one sound: of two arrivals before the owner plays it, the later one is heard.
void THaveItemClass::QueuePickupSound(int32_t sound) {
    pickupSound_ = sound;
    owner_.boSoundQueued = 1;
}

void THaveItemClass::TimedStep(uint32_t now) {
    if (!IsPlayer()) return;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        THeldItem& item = slots_[size_t(i)];
        // An item already at 0 is passed over, so an empty water item that stays in its slot does
        // not repeat its message at every step.
        if (Empty(item) || item->boDurability != 1 || item->DecDelay <= 0 || item.CurDurability <= 0 ||
            !IsTimedKind(item->Kind))
            continue;
        // DecTick keeps an unsigned tick in a signed field, so it is cast back before the
        // difference is taken.
        if (TickElapsed(now, uint32_t(item.DecTick)) < uint32_t(item->DecDelay)) continue;
        item.CurDurability -= item->DecSize;
        // The delay restarts at now and not at the moment it ran out. With a DecDelay of 1000 and
        // a step 1500 ticks after the last loss, the item loses DecSize once and the extra 500
        // ticks do not count.
        item.DecTick = int32_t(now);
        if (item.CurDurability > 0) continue;
        // The text is built before the switch because DeleteSlot clears the slot the name is read
        // from.
        const std::string usedUp = FormatText(TranslateText(K("%s의 내구성이 다되었습니다")), {item->ViewName.View()});
        switch (item->Kind) {
        case kKindWater:
            // Water stays in its slot at exactly 0, even if DecSize took it below, so that
            // FillWater can fill it again. The other kinds are removed when they run out.
            item.CurDurability = 0;
            waterFlag_ = false;
            sender_.SendChatMessage(TranslateText(K("물이 다 떨어졌습니다")), kRefusalStyle);
            SendSlot(i);
            break;
        case kKindLifeCharm:
            sender_.SendChatMessage(usedUp, kRefusalStyle);
            DeleteSlot(i);
            break;
        case kKindRegain:
            regainFlag_ = false;
            sender_.SendChatMessage(usedUp, kRefusalStyle);
            DeleteSlot(i);
            break;
        case kKindTimedRegain: regainFlag_ = false; [[fallthrough]];
        case kKindTimed: {
            sender_.SendChatMessage(usedUp, kRefusalStyle);
            // The name is copied because the deletions below may clear the data it comes from.
            // Should the named item sit in this very slot, the DeleteSlot that follows finds it
            // empty and does nothing.
            const std::string other = item->DelItem[0].Name.Str();
            if (item->SpecialKind == kSpecialKindTakesOther && !other.empty()) {
                // When the callback is set it decides where the other item is removed; without it
                // only the first slot of that name in this inventory goes.
                if (DeleteEverywhere) DeleteEverywhere(other);
                else DeleteItemByName(other);
            }
            DeleteSlot(i);
            break;
        }
        default: break;
        }
    }
}

// ---- slots

bool THaveItemClass::ViewItem(int32_t slot, TItemData& out) const {
    // The output is blanked first, so a refused call leaves an empty item and not the caller's old
    // contents.
    out = TItemData{};
    if (locked_ || !ValidSlot(slot) || Empty(slots_[size_t(slot)])) return false;
    slots_[size_t(slot)].View(out);
    return true;
}

bool THaveItemClass::Free(int32_t slot) const { return Empty(slots_[size_t(slot)]) && !kept_.Has(slot); }

int32_t THaveItemClass::FreeSlotCount() const {
    int32_t free = 0;
    for (int32_t i = 0; i < kSlotCount; ++i) free += Free(i) ? 1 : 0;
    return free;
}

int32_t THaveItemClass::FindStack(const TItemData& item) const {
    // Finds the stack but does not test whether it can take the count; AddItemAt checks the limit
    // itself.
    if (!item.boDouble || Empty(item)) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (SameStack(slots_[size_t(i)], item)) return i;
    return -1;
}

int32_t THaveItemClass::FindRoomFor(const TItemData& item) const { return FindRoomAfterTaking(item, -1, 0); }

// Answers where the item would go if count pieces first left the given slot, without changing
// anything. A slot holding 5 from which 5 would leave counts as free. A slot of -1 means nothing
// leaves.
int32_t THaveItemClass::FindRoomAfterTaking(const TItemData& item, int32_t slot, int32_t count) const {
    // A locked inventory takes nothing, so it has no room either.
    if (locked_ || Empty(item) || !CountFits(item.Count)) return -1;
    const auto left = [&](int32_t i) {
        const THeldItem& s = slots_[size_t(i)];
        return Empty(s) ? 0 : int64_t(s.Count) - (i == slot ? count : 0);
    };
    // Only the first matching stack is considered. If the whole count does not fit on it the
    // answer is -1, even with free slots left: an arriving item is not split and does not open a
    // second stack.
    if (item.boDouble)
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (left(i) > 0 && SameStack(slots_[size_t(i)], item)) return CountFits(left(i) + item.Count) ? i : -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (left(i) <= 0 && !kept_.Has(i)) return i;
    return -1;
}

// Places the items one after another on a scratch copy, so each sees the room the earlier ones
// used up. `taken` holds, by slot index, the counts that will have left by then; it may be null.
// The placement rules must stay those of FindRoomAfterTaking, or an exchange checked here could
// fail when the items arrive.
bool THaveItemClass::HasRoomForAll(const TItemData* items, size_t count, const TTakenCounts* taken) const {
    if (locked_) return false;
    // Only what decides placement is simulated: which item holds a slot, and its count.
    struct TCell {
        const THeldItem* held;  // a slot's own piece,
        const TItemData* item;  // or one placed before it in this simulation
        int64_t count;
        bool kept;  // holds an entry the tables lack
        bool Used() const { return held || item || kept; }
        bool Stacks(const TItemData& x) const { return held ? SameStack(*held, x) : item && SameStack(*item, x); }
    };
    std::array<TCell, kSlotCount> cells;
    for (size_t i = 0; i < cells.size(); ++i) {
        // A slot whose whole count is taken ends with nothing left and becomes a free cell for the
        // arriving items.
        const int64_t left = Empty(slots_[i]) ? 0 : int64_t(slots_[i].Count) - (taken ? (*taken)[i] : 0);
        cells[i] = {left > 0 ? &slots_[i] : nullptr, nullptr, std::max<int64_t>(left, 0), kept_.Has(int32_t(i))};
    }
    for (size_t n = 0; n < count; ++n) {
        const TItemData& item = items[n];
        if (Empty(item) || !CountFits(item.Count)) return false;
        // Cells filled earlier in this run count as stacks too: two lots of 3 of one stackable
        // item with no stack present use one free cell, which holds 3 and then 6.
        auto stack = std::find_if(cells.begin(), cells.end(), [&](const TCell& c) { return c.Stacks(item); });
        if (stack != cells.end()) {
            if (!CountFits(stack->count + item.Count)) return false;
            stack->count += item.Count;
            continue;
        }
        auto free = std::find_if(cells.begin(), cells.end(), [](const TCell& c) { return !c.Used(); });
        if (free == cells.end()) return false;
        *free = {nullptr, &item, item.Count, false};
    }
    return true;
}

bool THaveItemClass::AddItem(const TItemData& item) {
    // This search also refuses a locked inventory, an empty item and a count out of range, so no
    // further test is needed.
    const int32_t slot = FindRoomFor(item);
    if (slot < 0) return false;
    THeldItem& target = slots_[size_t(slot)];
    // Joining a stack runs no kind rules: the flags and bonuses depend on the slot being held, not
    // on its count, and were set when the first piece arrived.
    if (!Empty(target)) {
        target.Count += item.Count;
    } else {
        target.Set(item);
        ArrivingKindRules(slot);
    }
    SendSlot(slot);
    QueuePickupSound(item.SoundEvent.SoundNumber);
    ReportArrival(item);
    return true;
}

// Prefers an existing stack of the item over the requested slot, and refuses when the chosen slot
// holds something else. It writes no arrival report, unlike AddItem; the exchange uses it to put a
// taken piece back where it came from.
bool THaveItemClass::AddItemAt(int32_t slot, const TItemData& item) {
    if (!ValidSlot(slot) || FindRoomFor(item) < 0) return false;
    const int32_t stack = FindStack(item);
    const int32_t at = stack >= 0 ? stack : slot;
    if (kept_.Has(at)) return false;
    THeldItem& target = slots_[size_t(at)];
    if (!Empty(target)) {
        // Only the same stackable item joins an occupied slot, and only up to the limit.
        if (!SameStack(target, item) || !CountFits(int64_t(target.Count) + item.Count)) return false;
        target.Count += item.Count;
    } else {
        target.Set(item);
        ArrivingKindRules(at);
    }
    SendSlot(at);
    QueuePickupSound(item.SoundEvent.SoundNumber);
    return true;
}

// `moved` serves only the report: it carries the drop fields that name the receiver, and nothing
// is reported when its DropName is empty. What is removed depends on the slot and count alone.
bool THaveItemClass::DeleteItem(int32_t slot, int32_t count, const TItemData& moved) {
    if (locked_ || !ValidSlot(slot)) return false;
    THeldItem& item = slots_[size_t(slot)];
    if (Empty(item) || count < 1 || count > item.Count) return false;
    ReportLeaving(moved);
    item.Count -= count;
    if (item.Count <= 0) {
        // The rules must run before the slot is cleared, because they count the bonus items still
        // held, this one included.
        LeavingKindRules(KindOf(item), true);
        ClearSlot(slot);
    }
    SendSlot(slot);
    return true;
}

bool THaveItemClass::DeleteSlot(int32_t slot) {
    if (locked_ || !ValidSlot(slot) || Empty(slots_[size_t(slot)])) return false;
    // The report is made from the slot's own contents, so it has to come before the clearing.
    ReportLeaving(slots_[size_t(slot)].View());
    LeavingKindRules(KindOf(slots_[size_t(slot)]), true);
    ClearSlot(slot);
    SendSlot(slot);
    return true;
}

// One slot must hold the whole count; counts are not added up over slots. Two slots of 3 do not
// satisfy a request for 5.
bool THaveItemClass::DeleteItemByData(const TItemData& item) {
    if (locked_ || Empty(item) || item.Count < 1) return false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        THeldItem& s = slots_[size_t(i)];
        if (Empty(s) || !SameNameUpgradeAttrib(s, item) || s.Count < item.Count) continue;
        ReportLeaving(item);
        LeavingKindRules(KindOf(s), false);
        s.Count -= item.Count;
        if (s.Count <= 0) ClearSlot(i);
        SendSlot(i);
        return true;
    }
    return false;
}

bool THaveItemClass::TakeOneOfKind(uint8_t kind, TItemData& taken) {
    taken = TItemData{};
    // FindKindSlot does not test for empty slots, so kind 0 is refused before the search.
    const int32_t slot = kind == 0 ? -1 : FindKindSlot(kind);
    if (slot < 0) return false;
    // The piece is copied first, because taking the last one clears the slot. The blank item
    // passed to DeleteItem keeps the removal out of the reports.
    const TItemData piece = slots_[size_t(slot)].View();
    if (!DeleteItem(slot, 1, TItemData{})) return false;
    taken = piece;
    taken.Count = 1;
    return true;
}

// The whole stack in the first slot of that name goes, not a single piece.
bool THaveItemClass::DeleteItemByName(std::string_view name) {
    if (locked_ || name.empty()) return false;
    const int32_t slot = FindItemSlot(name);
    return slot >= 0 && DeleteSlot(slot);
}

bool THaveItemClass::DeleteKindItems() {
    if (locked_ || !IsPlayer()) return false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const uint8_t kind = slots_[size_t(i)]->Kind;
        if (Empty(slots_[size_t(i)]) ||
            (kind != kKindQuestA && kind != kKindLifeCharm && kind != kKindQuestB && kind != kKindQuestC))
            continue;
        // The slots are cleared directly here, without leaving rules or reports, so the charm's
        // bonus has to be marked for recomputation by hand.
        if (kind == kKindLifeCharm) SetLifeBonusPending();
        slots_[size_t(i)].Clear();
        SendSlot(i);
    }
    return true;
}

// Nothing is reported for these removals. Reserved slots look empty, so they are passed over and
// their entries survive.
bool THaveItemClass::DeleteAllItems() {
    if (locked_ || !IsPlayer()) return false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (Empty(slots_[size_t(i)])) continue;
        LeavingKindRules(KindOf(slots_[size_t(i)]), false);
        ClearSlot(i);
        SendSlot(i);
    }
    return true;
}

bool THaveItemClass::SwapSlots(int32_t a, int32_t b) {
    // A reserved entry belongs to its slot number and cannot move, so neither slot of a swap may
    // hold one.
    if (locked_ || !ValidSlot(a) || !ValidSlot(b) || kept_.Has(a) || kept_.Has(b)) return false;
    std::swap(slots_[size_t(a)], slots_[size_t(b)]);
    SendSlot(a);
    if (b != a) SendSlot(b);
    return true;
}

int32_t THaveItemClass::GetMoney() const {
    if (locked_) return 0;
    // The first gold slot alone is the answer; gold is not summed over slots.
    for (const THeldItem& s : slots_)
        if (!Empty(s) && s->Name == GameIni().GOLD) return s.Count;
    return 0;
}

bool THaveItemClass::PayMoney(int32_t amount) {
    // A negative amount would add money, so it is refused. An amount of 0 succeeds only when some
    // slot holds gold.
    if (locked_ || amount < 0) return false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        THeldItem& s = slots_[size_t(i)];
        if (Empty(s) || !(s->Name == GameIni().GOLD) || s.Count < amount) continue;
        s.Count -= amount;
        if (s.Count < 1) s.Clear();
        SendSlot(i);
        return true;
    }
    return false;
}

// Takes over the contents of another inventory, such as a work copy a window has finished with.
// The reports compare old and new slots, so they must be made before the copying. Both flags are
// left off here; RefreshCarriedValues works them out again from the new slots.
bool THaveItemClass::Settle(const THaveItemClass& other, std::string_view counterpart, std::string_view address) {
    if (&other == this || other.locked_) return false;
    if (IsPlayer()) SettleReports(other.slots_, counterpart, address);
    for (size_t i = 0; i < size_t(kSlotCount); ++i) slots_[i] = Empty(other.slots_[i]) ? THeldItem{} : other.slots_[i];
    // A work copy learns which slots are not free; the inventory gets them back as they were.
    kept_ = other.kept_;
    waterFlag_ = regainFlag_ = false;
    return true;
}

// Reports the net difference between the old and the new slots, not each step between. With 10
// pieces before and 4 after, in whatever slots, one report says that 6 went to the counterpart; an
// item that only changed its slot cancels out.
void THaveItemClass::SettleReports(const THeldSlots& fresh, std::string_view counterpart, std::string_view address) {
    if (ownerName_.empty()) return;
    auto matches = [](const THeldItem& a, const THeldItem& b) {
        return a->Name.View() == b->Name.View() && a.Color == b.Color && a.Upgrade == b.Upgrade;
    };
    std::array<int64_t, kSlotCount> left{}, arrived{};
    for (int32_t i = 0; i < kSlotCount; ++i) {
        // Empty slots count as 0, and the matching below skips counts of 0, so their names are not
        // compared.
        left[size_t(i)] = Empty(slots_[size_t(i)]) ? 0 : slots_[size_t(i)].Count;
        arrived[size_t(i)] = Empty(fresh[size_t(i)]) ? 0 : fresh[size_t(i)].Count;
    }
    // Each side's slots in order take their counts off the other side's matching slots.
    auto pass = [&](const THeldSlots& a, std::array<int64_t, kSlotCount>& ca, const THeldSlots& b,
                    std::array<int64_t, kSlotCount>& cb) {
        for (size_t i = 0; i < size_t(kSlotCount); ++i) {
            for (size_t j = 0; j < size_t(kSlotCount) && ca[i] > 0; ++j) {
                if (cb[j] <= 0 || !matches(a[i], b[j])) continue;
                const int64_t taken = std::min(ca[i], cb[j]);
                ca[i] -= taken;
                cb[j] -= taken;
            }
        }
    };
    pass(slots_, left, fresh, arrived);
    pass(fresh, arrived, slots_, left);
    const std::string& ip = owner_.IpText;
    for (size_t i = 0; i < size_t(kSlotCount); ++i) {
        if (left[i] <= 0) continue;
        sender_.SendItemMoveLog(
            JoinReport({ownerName_, counterpart, ReportName(slots_[i]), std::to_string(left[i]), "0", "0", "0", ip}),
            address);
    }
    for (size_t i = 0; i < size_t(kSlotCount); ++i) {
        if (arrived[i] <= 0) continue;
        sender_.SendItemMoveLog(JoinReport({counterpart, ownerName_, ReportName(fresh[i]), std::to_string(arrived[i]),
                                            "0", "0", "0", address}),
                                "");
    }
}

void THaveItemClass::CopySlots(TSlots& out) const {
    for (size_t i = 0; i < size_t(kSlotCount); ++i) slots_[i].View(out[i]);
}

// All calls share one buffer, which each call fills anew. A reference or pointer from an earlier
// call, FindCodeItem's included, then shows the newer contents.
const THaveItemClass::TSlots& THaveItemClass::Slots() const {
    if (!view_) view_ = std::make_unique<TSlots>();
    CopySlots(*view_);
    return *view_;
}

void THaveItemClass::ResendAll() {
    for (int32_t i = 0; i < kSlotCount; ++i) SendSlot(i);
    RefreshCarriedValues();
}

// Works out again everything that follows from the slots. The life data must come last, since it
// takes up the bonuses set before it.
void THaveItemClass::RefreshCarriedValues() {
    if (!IsPlayer()) return;
    RefreshWaterFlag();
    RefreshRegainFlag();
    RefreshFlatBonus();
    RefreshLifeBonus();
    ReloadCodeItemBonus();
    RefreshLifeData();
}

bool THaveItemClass::SetDurabilityByName(std::string_view name, int32_t value) {
    if (locked_ || name.empty()) return false;
    const int32_t slot = FindItemSlot(name);
    if (slot < 0) return false;
    slots_[size_t(slot)].CurDurability = value;
    return true;
}

// Fills the first water item that is not full and returns its slot, or -1 when there is none or
// the inventory is locked. The slot is not sent here.
int32_t THaveItemClass::FillWater() {
    if (locked_) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        THeldItem& s = slots_[size_t(i)];
        if (Empty(s) || s->Kind != kKindWater || s.CurDurability >= s.Durability) continue;
        s.CurDurability = s.Durability;
        if (IsPlayer()) waterFlag_ = true;
        return i;
    }
    return -1;
}

// ---- queries

bool THaveItemClass::HasItem(const TItemData& item) const {
    if (locked_ || Empty(item)) return false;
    // A single slot must hold the whole count, and the kind must match as well, which HasItemCount
    // does not ask.
    for (const THeldItem& s : slots_)
        if (!Empty(s) && SameNameUpgradeAttrib(s, item) && s->Kind == item.Kind && s.Count >= item.Count) return true;
    return false;
}

bool THaveItemClass::HasItemCount(const TItemData& item, int32_t count) const {
    if (locked_ || Empty(item)) return false;
    for (const THeldItem& s : slots_)
        if (!Empty(s) && SameNameUpgradeAttrib(s, item) && s.Count >= count) return true;
    return false;
}

// Durability must be exactly equal, so an item worn down since it was offered no longer matches.
// The count only has to suffice: an offer of 3 matches a stack of 5.
bool THaveItemClass::MatchesOffer(int32_t slot, const TItemData& offered) const {
    if (locked_ || !ValidSlot(slot)) return false;
    const THeldItem& s = slots_[size_t(slot)];
    return !Empty(s) && s->Name.View() == offered.Name.View() && s.Color == offered.Color &&
           s.Upgrade == offered.Upgrade && s.AddAttrib == offered.AddAttrib &&
           s.CurDurability == offered.CurDurability && s.Durability == offered.Durability && s.Count >= offered.Count;
}

int32_t THaveItemClass::CountKindItems(uint8_t kind) const {
    // Counts slots, not pieces: a stack of 5 counts as 1.
    return int32_t(std::count_if(slots_.begin(), slots_.end(), [kind](const THeldItem& s) { return s->Kind == kind; }));
}

int32_t THaveItemClass::FindKindSlot(uint8_t kind) const {
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (slots_[size_t(i)]->Kind == kind) return i;
    return -1;
}

int32_t THaveItemClass::FindItemSlot(std::string_view name) const {
    // An empty name is refused so that an empty slot cannot answer to it. The lock is not tested
    // here; the callers do that.
    if (name.empty()) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (slots_[size_t(i)]->Name == name) return i;
    return -1;
}

int32_t THaveItemClass::GetItemCount(std::string_view name) const {
    if (locked_) return 0;
    const int32_t slot = FindItemSlot(name);
    return slot < 0 ? 0 : slots_[size_t(slot)].Count;
}

bool THaveItemClass::ItemExists(std::string_view name) const { return !locked_ && FindItemSlot(name) >= 0; }

int32_t THaveItemClass::FindCodeSlot(int32_t code) const {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (!Empty(s) && s->Kind == kKindCode && s->Attribute == code) return i;
    }
    return -1;
}

const TItemData* THaveItemClass::FindCodeItem(int32_t code) const {
    const int32_t slot = FindCodeSlot(code);
    return slot < 0 ? nullptr : &Slots()[size_t(slot)];
}

// Points into the found slot's data directly and so avoids the copying of all slots that
// FindCodeItem causes.
const TLifeData* THaveItemClass::CodeItemLifeData(int32_t code) const {
    const int32_t slot = FindCodeSlot(code);
    return slot < 0 ? nullptr : &slots_[size_t(slot)]->LifeData;
}

int32_t THaveItemClass::FindWeapon(uint8_t hitType, bool plainOnly) const {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (Empty(s)) {
            // For hit type 0 an empty slot is as good as a weapon, so the answer may be a slot
            // with nothing in it; callers must expect that. Reserved slots do not count as empty.
            if (hitType == 0 && !kept_.Has(i)) return i;
            continue;
        }
        if (s->Kind == kKindWeapon && s->WearPos == kWeaponWearPos && s->HitType == hitType &&
            (!plainOnly || s->boPower == 0))
            return i;
    }
    return -1;
}

int32_t THaveItemClass::FindWeaponSlot(uint8_t hitType) const { return FindWeapon(hitType, false); }
int32_t THaveItemClass::FindPlainWeaponSlot(uint8_t hitType) const { return FindWeapon(hitType, true); }

// The count must be exactly equal; a larger stack does not pass.
bool THaveItemClass::SlotHasCount(int32_t slot, int32_t count) const {
    return ValidSlot(slot) && !Empty(slots_[size_t(slot)]) && slots_[size_t(slot)].Count == count;
}

// ---- carried values

void THaveItemClass::RefreshWaterFlag() {
    if (!IsPlayer()) return;
    const int32_t slot = FindKindSlot(kKindWater);
    waterFlag_ = slot >= 0 && slots_[size_t(slot)].CurDurability > 0;
}

void THaveItemClass::RefreshRegainFlag() {
    if (!IsPlayer()) return;
    const int32_t slot = FindKindSlot(kKindRegain);
    regainFlag_ = slot >= 0 && slots_[size_t(slot)].CurDurability > 0;
}

void THaveItemClass::RefreshFlatBonus() {
    if (!IsPlayer()) return;
    // Without a bonus item the bonus goes too: one put into storage or sold keeps nothing.
    const int32_t slot = FindKindSlot(kKindBonus);
    attrib_->SetFlatLifeDataBonus(slot >= 0 ? slots_[size_t(slot)]->LifeData : TLifeData{});
}

void THaveItemClass::RefreshLifeBonus() {
    if (!IsPlayer()) return;
    // The block is built from zero each time, so a charm that left needs no subtraction. Two
    // charms with a cLife of 500, one of them for the whole body, give 1000 to life and 500 each
    // to head, arms and legs. A slot adds its value once, whatever its count.
    TAttribBlock bonus{};
    for (const THeldItem& s : slots_) {
        if (Empty(s) || s->Kind != kKindLifeCharm) continue;
        AddSaturated(bonus[abLifeBase], s->cLife);
        if (s->SpecialKind == kSpecialKindWholeBody) {
            AddSaturated(bonus[abHeadBase], s->cLife);
            AddSaturated(bonus[abArmBase], s->cLife);
            AddSaturated(bonus[abLegBase], s->cLife);
        }
    }
    attrib_->SetFlatBonus(bonus);
}

void THaveItemClass::RefreshLifeData() {
    if (IsPlayer()) owner_.SetLifeData();
}

void THaveItemClass::ReloadCodeItemBonus() {
    if (IsPlayer()) attrib_->LoadCodeItemBonus();
}

void THaveItemClass::ClearFlatLifeBonus() {
    if (!IsPlayer()) return;
    attrib_->SetFlatLifeDataBonus(TLifeData{});
    RefreshLifeData();
}

// ---- kind rules and reports

void THaveItemClass::ArrivingKindRules(int32_t slot) {
    if (!IsPlayer()) return;
    THeldItem& item = slots_[size_t(slot)];
    switch (item->Kind) {
    case kKindWater:
        if (item.CurDurability > 0) waterFlag_ = true;
        break;
    case kKindLifeCharm:
        // The charm's time starts to run at its arrival, not at an earlier tick it may carry.
        if (item->boDurability) item.DecTick = int32_t(CurTick());
        SetLifeBonusPending();
        break;
    case kKindCode:
        // Only a code item that belongs to the weapon code now in effect can change the bonus;
        // others wait until such a weapon is worn.
        if (item->Attribute == attrib_->GetWeaponCode()) {
            ReloadCodeItemBonus();
            RefreshLifeData();
        }
        break;
    case kKindRegain:
        if (item.CurDurability > 0) regainFlag_ = true;
        break;
    case kKindBonus:
        // The new item is already counted, so 1 means there was none before. A second bonus item
        // gives nothing while the first is held.
        if (CountKindItems(kKindBonus) == 1) {
            attrib_->SetFlatLifeDataBonus(item->LifeData);
            RefreshLifeData();
        }
        break;
    default: break;
    }
}

// Must run while the item is still in its slot. With onlyOneTest the flat bonus goes only when
// this is the last bonus item, which shows as a count of 1; after clearing the count would be 0
// and the bonus would stay. Without the test the bonus is cleared at once.
void THaveItemClass::LeavingKindRules(const TItemData& item, bool onlyOneTest) {
    if (!IsPlayer()) return;
    switch (item.Kind) {
    case kKindWater: waterFlag_ = false; break;
    case kKindLifeCharm: SetLifeBonusPending(); break;
    case kKindRegain: regainFlag_ = false; break;
    case kKindBonus:
        if (!onlyOneTest || CountKindItems(kKindBonus) == 1) ClearFlatLifeBonus();
        break;
    default: break;
    }
}

void THaveItemClass::ClearSlot(int32_t slot) {
    // The kind is read before the clearing wipes it, and the reload comes after, so that the
    // search for the code item no longer finds this one.
    const bool code = slots_[size_t(slot)]->Kind == kKindCode;
    slots_[size_t(slot)].Clear();
    if (code) {
        ReloadCodeItemBonus();
        RefreshLifeData();
    }
}

// Tests neither the lock, nor the stack limit, nor whether the items are alike. The caller must
// name a slot that is empty or still holds the rest of the stack the piece came from.
void THaveItemClass::ReturnPiece(int32_t slot, const TItemData& piece) {
    THeldItem& s = slots_[size_t(slot)];
    if (Empty(s)) {
        s.Set(piece);
        ArrivingKindRules(slot);
    } else {
        s.Count += piece.Count;
    }
    SendSlot(slot);
}

void THaveItemClass::SendSlot(int32_t slot) { sender_.SendHaveItem(uint8_t(slot), slots_[size_t(slot)].View()); }

bool THaveItemClass::WorthReporting(const TItemData& item) const {
    if (!IsPlayer() || ownerName_.empty() || item.DropName.Empty()) return false;
    // The product is formed in 64 bits so a high price times a large count cannot overflow. With
    // colour 1, 5 pieces at 50 make 250 and are reported, 4 make 200 and are not; any other colour
    // is reported whatever the value.
    return int64_t(item.Price) * item.Count >= 250 || item.Color != 1;
}

void THaveItemClass::ReportArrival(const TItemData& item) {
    if (!WorthReporting(item)) return;
    // The giver comes first and the receiver second. Here the drop fields name where the item came
    // from; in ReportLeaving the same fields name where it goes, so the two names change places.
    sender_.SendItemMoveLog(JoinReport({item.DropName.View(), ownerName_, ReportName(item), std::to_string(item.Count),
                                        std::to_string(item.DropServerId), std::to_string(item.DropX),
                                        std::to_string(item.DropY), item.DropText.View()}),
                            "");
}

void THaveItemClass::ReportLeaving(const TItemData& item) {
    if (!WorthReporting(item)) return;
    sender_.SendItemMoveLog(JoinReport({ownerName_, item.DropName.View(), ReportName(item), std::to_string(item.Count),
                                        std::to_string(item.DropServerId), std::to_string(item.DropX),
                                        std::to_string(item.DropY), item.DropText.View()}),
                            "");
}

#pragma once
// The player's inventory: 30 slots, money in the first GOLD slot.
//
// Two forms share this class. The player's own inventory has an attribute object: it writes
// item reports, runs the kind rules and keeps the values carried items give. The work copy that
// a storage, trade or shop window edits has none: it only holds and moves items.
//
// While a window works on a work copy the real inventory is locked: every mutator refuses
// (its window's Settle excepted), the timed items wait, and the existence and count queries
// answer "not held" so that check-then-take callers fail closed. Saving still writes the real
// slots.
#include "character/uHeldItem.h"
#include "frame/uConnect.h"
#include "gamedata/svItem.h"
#include "platform/HugePageArena.h"
#include "player/uDBRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TAttribClass;
class TDBRecordAccess;
struct TDragData;
class TSendClass;
class TUserObject;
class TWearItemClass;

class THaveItemClass : public TWorldArenaObject {
public:
    static constexpr int32_t kSlotCount = 30;
    static constexpr int32_t kMaxStack = 100'000'000;
    // Ticks between two runs of the timed-item step.
    static constexpr uint32_t kTimedInterval = 500;
    using TSlots = std::array<TItemData, kSlotCount>;

    // The player's inventory.
    THaveItemClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender);
    // A work copy: no attribute object, so no reports and no kind rules.
    THaveItemClass(TUserObject& owner, TSendClass& sender);
    ~THaveItemClass();
    THaveItemClass(const THaveItemClass&) = delete;
    THaveItemClass& operator=(const THaveItemClass&) = delete;

    bool IsWorkCopy() const { return attrib_ == nullptr; }
    bool IsLocked() const { return locked_; }
    // Set by the window that opens a work copy, cleared when it commits or cancels.
    void SetLocked(bool locked) { locked_ = locked; }
    const std::string& OwnerName() const { return ownerName_; }

    // The record's HaveItemArr. Load unlocks, sends every slot and rebuilds the carried values.
    void LoadFromRecord(const TDBRecord& record);
    void SaveToRecord(TDBRecord& record) const;
    void LoadFromRecord(const TDBRecordAccess& record);
    void SaveToRecord(TDBRecordAccess& record) const;
    // Entries of the record kept because the tables lack their names.
    int32_t KeptCount() const { return kept_.HeldCount(); }
    // Pending life-bonus refresh; timed items every kTimedInterval ticks (held while locked).
    void Update(uint32_t now);

    // A copy of the slot; false with an empty copy when locked, out of 0..29 or empty.
    bool ViewItem(int32_t slot, TItemData& out) const;
    int32_t FreeSlotCount() const;
    // The slot an item would go to, or -1 (always while locked); a matching stack decides alone.
    int32_t FindRoomFor(const TItemData& item) const;
    // The same once `count` pieces have left `slot` (a slot they empty is free again).
    int32_t FindRoomAfterTaking(const TItemData& item, int32_t slot, int32_t count) const;
    // True when AddItem would place every one of the items, one after the other, once
    // `taken[i]` pieces have left slot i (none leave without it).
    using TTakenCounts = std::array<int32_t, kSlotCount>;
    bool HasRoomForAll(const TItemData* items, size_t count, const TTakenCounts* taken = nullptr) const;
    bool AddItem(const TItemData& item);
    // Onto the matching stack if there is one, else into the slot, which must be empty.
    bool AddItemAt(int32_t slot, const TItemData& item);
    // Takes count (1..the slot's count) pieces; `moved` carries the count and the other side's
    // drop stamp for the item report (an empty DropName writes none).
    bool DeleteItem(int32_t slot, int32_t count, const TItemData& moved);
    // Clears the slot whole, with the report of its own item.
    bool DeleteSlot(int32_t slot);
    bool DeleteItemByData(const TItemData& item);
    // One piece of the first slot of the kind (ammunition), without a report; `taken` gets it
    // with count 1. False when locked or there is none.
    bool TakeOneOfKind(uint8_t kind, TItemData& taken);
    // The inventory step of removing a name from everything the player holds: the first slot
    // with the name is cleared whole. False when locked or there is none.
    bool DeleteItemByName(std::string_view name);
    // Quest kinds 34, 36, 37, 40.
    bool DeleteKindItems();
    bool DeleteAllItems();
    bool SwapSlots(int32_t a, int32_t b);
    int32_t GetMoney() const;
    // The first money slot holding at least the amount pays it; a negative amount is refused.
    bool PayMoney(int32_t amount);
    // This inventory takes over the 30 slots of `other`; the player's inventory reports the
    // differences first. Refused when `other` is locked or is this inventory, so a window fills
    // its copy before it locks the real inventory. The flags wait for ResendAll.
    bool Settle(const THaveItemClass& other, std::string_view counterpart, std::string_view address);
    // The 30 slots as they are, lock or not.
    void CopySlots(TSlots& out) const;
    // The same for inspection (tests, tools): built anew at each call into one copy that the
    // inventory keeps from then on, so it costs a whole record per slot; the game never asks.
    const TSlots& Slots() const;
    void ResendAll();
    bool SetDurabilityByName(std::string_view name, int32_t value);
    // Fills the first water container that is not full and sets the water flag; its slot, or
    // -1 when locked or none needs it. Nothing is sent.
    int32_t FillWater();

    // Queries: first match in slot order.
    bool HasItem(const TItemData& item) const;
    bool HasItemCount(const TItemData& item, int32_t count) const;
    // The slot still holds the offered item (Count: the offered count).
    bool MatchesOffer(int32_t slot, const TItemData& offered) const;
    int32_t CountKindItems(uint8_t kind) const;
    int32_t FindKindSlot(uint8_t kind) const;
    int32_t FindItemSlot(std::string_view name) const;
    int32_t GetItemCount(std::string_view name) const;
    bool ItemExists(std::string_view name) const;
    // Through Slots(), for inspection; the game reads the bonus with CodeItemLifeData.
    const TItemData* FindCodeItem(int32_t code) const;
    const TLifeData* CodeItemLifeData(int32_t code) const;
    int32_t FindWeaponSlot(uint8_t hitType) const;
    int32_t FindPlainWeaponSlot(uint8_t hitType) const;
    bool SlotHasCount(int32_t slot, int32_t count) const;

    // Refreshes of the values carried items give (player's inventory only).
    void RefreshWaterFlag();
    void RefreshRegainFlag();
    void RefreshFlatBonus();
    void RefreshLifeBonus();
    void RefreshLifeData();
    // All of them, the code-item bonus too, after items left for somewhere outside the inventory.
    void RefreshCarriedValues();

    bool WaterFlag() const { return waterFlag_; }
    bool RegainFlag() const { return regainFlag_; }
    // The sound of the last item added; the player's update plays it and clears it.
    int32_t PickupSound() const { return pickupSound_; }
    void ClearPickupSound() { pickupSound_ = 0; }

    // What the player does with an item of the item window (uUserSubItemUse.cpp): drags onto
    // another window or the map view, a double click and the info box. Each changes the state
    // and sends what changed, or tells the player why not, or does nothing; a refusal leaves the
    // inventory as it was. The player's inventory only: a work copy does nothing.
    void DragItemToItem(const TDragData& drag);
    void DragItemToWear(const TDragData& drag);
    void DragItemToExchange(const TDragData& drag);
    void DragItemToJob(const TDragData& drag);
    void DragItemToMarket(const TDragData& drag);
    void DragItemToItemLog(const TDragData& drag);
    void DragItemToOther(const TDragData& drag);
    void UseItem(int32_t slot);
    // Puts one piece of the slot on and the piece it replaces into the inventory: into the
    // slot when that is left empty, anywhere otherwise. Refused with nothing moved when the
    // replaced piece would find no place. `moved` is the report of the piece that leaves.
    bool WearFromSlot(int32_t slot, TWearItemClass& wear, bool weaponCheck, const TItemData& moved);
    void SendItemInfo(int32_t slot);

    // Removes a name from everything the player holds; a used-up timed item of special kind 8
    // calls it. Without it only the inventory step runs.
    std::function<void(std::string_view name)> DeleteEverywhere;

private:
    bool IsPlayer() const { return attrib_ != nullptr; }
    static bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
    // Empty and keeping no entry the tables lack.
    bool Free(int32_t slot) const;
    using THeldSlots = std::array<THeldItem, kSlotCount>;
    int32_t FindStack(const TItemData& item) const;
    int32_t FindCodeSlot(int32_t code) const;
    int32_t FindWeapon(uint8_t hitType, bool plainOnly) const;
    void SendSlot(int32_t slot);
    bool WorthReporting(const TItemData& item) const;
    void ReportArrival(const TItemData& item);
    void ReportLeaving(const TItemData& item);
    void ArrivingKindRules(int32_t slot);
    void LeavingKindRules(const TItemData& item, bool onlyOneTest);
    void ClearSlot(int32_t slot);
    // Puts a piece just taken from the slot back, as it was.
    void ReturnPiece(int32_t slot, const TItemData& piece);
    void ReloadCodeItemBonus();
    void ClearFlatLifeBonus();
    void SettleReports(const THeldSlots& fresh, std::string_view counterpart, std::string_view address);
    void TimedStep(uint32_t now);
    // The timed steps due since the last, made up to kMaxCatchUpRuns of them.
    void TimedSteps(uint32_t now);
    // The player's copy of what makes the next update due (the player's inventory only).
    void NoteDue();
    void SetLifeBonusPending();
    void QueuePickupSound(int32_t sound);

    TUserObject& owner_;
    TAttribClass* attrib_ = nullptr;
    TSendClass& sender_;
    // What every pass reads comes first, ahead of the 30 slots, so it shares a cache line.
    bool locked_ = false;
    bool lifeBonusPending_ = false;
    bool waterFlag_ = false;
    bool regainFlag_ = false;
    int32_t pickupSound_ = 0;
    uint32_t updateTick_ = 0;
    std::string ownerName_;
    THeldSlots slots_{};
    TKeptEntries kept_;                     // entries of the record whose names the item table lacks
    mutable std::unique_ptr<TSlots> view_;  // what Slots() hands out
};

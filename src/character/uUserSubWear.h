#pragma once
// The player's worn equipment and the appearance it gives.
#include "character/uHeldItem.h"
#include "frame/uConnect.h"
#include "gamedata/svItem.h"
#include "gamedata/svLifeData.h"
#include "platform/HugePageArena.h"
#include "player/uDBRecord.h"

#include <array>
#include <cstdint>
#include <string>

class TAttribClass;
class TDBRecordAccess;
struct TDBItemData;
class THaveItemClass;
class TSendClass;
class TShowWindowClass;
class TUserObject;
struct TBasicData;

// The player's feature block as every client draws it, and the two effect values behind it.
struct TWearFeature {
    static constexpr size_t kBlockSize = 48;
    // Offsets within the block.
    static constexpr size_t kRace = 0, kState = 2, kSex = 3, kMotion = 4, kPairs = 5, kGroupKey = 40, kColourWord = 42,
                            kFlagA = 44, kFlagB = 45;

    std::array<uint8_t, kBlockSize> Block{};
    uint16_t EffectNumber = 0;
    uint8_t EffectKind = 0;

    // The 51 bytes into the basic data from the race byte on.
    void CopyTo(TBasicData& data) const;
};

// What Repair answers the repair script command.
enum TRepairResult : int32_t {
    REPAIR_REFUSED = -1,  // wrong repairer or too little money (the player is told the price)
    REPAIR_NOITEM = 0,    // slot outside 0..9 or empty
    REPAIR_NEVER = 1,     // the item cannot be repaired
    REPAIR_WHOLE = 2,     // nothing to repair
    REPAIR_WORNOUT = 3,   // the loss would take the maximum below 0
    REPAIR_DONE = 4,
};

class TWearItemClass : public TWorldArenaObject {
public:
    static constexpr int32_t kSlotCount = 10;
    static constexpr int32_t kWeaponSlot = 9;
    // The client's second view of slot 1; never saved, and a drag or dye naming it acts on 1.
    static constexpr int32_t kMirrorSlot = 5;
    // The wear slot of each WearItemArr entry, in record order.
    static constexpr std::array<int32_t, 8> kRecordOrder{7, 8, 2, 6, 4, 1, 3, 9};

    TWearItemClass(TUserObject& owner, THaveItemClass& items, TAttribClass& attrib, TSendClass& sender);
    ~TWearItemClass();
    TWearItemClass(const TWearItemClass&) = delete;
    TWearItemClass& operator=(const TWearItemClass&) = delete;

    // Loaded after the inventory: slots from the record, the shown ones sent, the totals made.
    void LoadFromRecord(const TDBRecordAccess& record);
    void SaveToRecord(TDBRecordAccess& record) const;
    void LoadFromRecord(const TDBRecord& record);
    void SaveToRecord(TDBRecord& record) const;
    // Entries of the record kept because the tables lack their names.
    int32_t KeptCount() const { return kept_.HeldCount(); }
    // Nothing of the worn equipment is timed.
    void Update(uint32_t) {}

    // Rebuilds the appearance from the slots and the weapon, and hands it out.
    void GetFeature(TWearFeature& out);
    // Rebuilds the appearance and copies it into the player's basic data (nothing is sent).
    void CopyFeatureToOwner();
    // The same, and FM_CHANGEFEATURE to the player's view.
    void ShowChange();
    // Worn totals, added-attribute totals and protection code from the slots; then the
    // player's life data.
    void RecalcTotals();

    // A copy of slot 0..9; false and an all-zero copy when empty or outside.
    bool ViewItem(int32_t slot, TItemData& out) const;
    // Empty for an empty slot or one outside 0..9.
    std::string GetWearItemName(int32_t slot) const;
    int32_t GetWeaponCode() const;
    int32_t GetWeaponKind() const;
    int32_t GetWeaponHitType() const;
    int32_t CountFlaggedItems() const;

    void SetFeatureState(uint8_t state);
    // These also set the same field of the player's basic data.
    void SetFeatureWord(uint16_t word);
    void SetFeatureFlagA(uint8_t flag);
    void SetFeatureFlagB(uint8_t flag);

    // One use of the item in the slot (the gathering tool): worn out at 0, it is gone.
    void DecDurability(int32_t slot);
    bool ApplyRepairLoss(int32_t slot);
    int32_t Repair(int32_t slot, int32_t repairerKind);
    bool DyeItem(int32_t slot, const TItemData& dye);
    bool PutOn(const TItemData& item, bool weaponCheck);
    // Puts on over an occupied slot; `takenOff` gets the old item with count 1, or all zero.
    bool PutOnSwap(const TItemData& item, TItemData& takenOff, bool weaponCheck);
    bool TakeOff(int32_t slot, bool weaponCheck);
    // A drag out of the worn-item window into the inventory, refused with the window's text
    // while another window is open; a target slot outside 0..29 or taken lets the inventory
    // choose. True when the item moved.
    bool DragWearToItem(int32_t sourceSlot, int32_t targetSlot, TShowWindowClass& window);

    // What the player object reads after a recalculation.
    int32_t GetProtectCode() const { return protectCode_; }
    const TLifeData& GetWornTotals() const { return wornTotals_; }
    const TAddAttribTotals& GetAddAttribTotals() const { return addAttribTotals_; }
    // The sound of the item last put on; the player's update plays it and clears it.
    int32_t GetEquipSound() const { return equipSound_; }
    void ClearEquipSound() { equipSound_ = 0; }
    // 1 when the record's sex is the configured male text.
    uint8_t GetSexByte() const { return feature_.Block[TWearFeature::kSex]; }

private:
    static bool IsEmpty(const TItemData& item) { return item.Name.Empty(); }
    static bool IsEmpty(const THeldItem& item) { return item.Empty(); }
    // A slot whose item shows nothing because a long coat or a hood lies over it.
    bool IsCovered(int32_t slot) const;
    // The slot as the client should see it: its item, or empty while covered.
    void SendShown(int32_t slot);
    // After an item went into the slot: the slots it now covers go empty first.
    void SendAfterPut(int32_t slot);
    // The slots an item covered show their own items again.
    void SendUncovered(int32_t slot, const TItemData& gone);
    // The put-on checks every way of putting on shares; false refuses.
    bool MayWear(const TItemData& item, bool weaponCheck) const;
    // The martial arts follow a weapon change; false when they cannot.
    bool WeaponArtsFollow(uint8_t hitType) const;
    void ReloadCodeItemBonus();
    void LoadEntry(int32_t slot, const TDBItemData& entry);
    TDBItemData SaveEntry(int32_t slot) const;
    void FinishLoad();
    void RebuildFeature();
    void Say(const std::string& text);
    // The sound the player's update plays next; the player learns one is queued.
    void QueueSound(int32_t sound);

    TUserObject& owner_;
    THaveItemClass& items_;
    TAttribClass& attrib_;
    TSendClass& sender_;

    // Read by every pass, so it sits ahead of the slots.
    int32_t equipSound_ = 0;
    std::array<THeldItem, kSlotCount> slots_{};
    TKeptEntries kept_;  // worn entries of the record whose names the item table lacks, by slot
    TWearFeature feature_;
    int32_t protectCode_ = 0;
    TLifeData wornTotals_{};
    TAddAttribTotals addAttribTotals_{};
};

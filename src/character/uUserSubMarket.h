#pragma once
// The player's ten personal-market slots. Trading through a personal market is switched off:
// the slots hold what the record brought, are shown at login and saved back unchanged, and
// every market operation returns at once.
#include "character/uHeldItem.h"
#include "platform/HugePageArena.h"
#include "player/uDBRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TAttribClass;
class THaveItemClass;
class TSendClass;
class TUserObject;
struct TDragData;

class THaveMarketClass : public TWorldArenaObject {
public:
    static constexpr int32_t kSlotCount = 10;

    THaveMarketClass(TUserObject& owner, THaveItemClass& items, TAttribClass& attrib, TSendClass& sender);
    THaveMarketClass(const THaveMarketClass&) = delete;
    THaveMarketClass& operator=(const THaveMarketClass&) = delete;

    // Slots from the record with their prices, then all ten shown, empty ones included.
    void LoadFromRecord(const TDBRecordAccess& record);
    void SaveToRecord(TDBRecordAccess& record) const;
    // Entries of the record kept because the tables lack their names.
    int32_t KeptCount() const { return kept_.HeldCount(); }

    // A copy of slot 0..9; false and an all-zero copy when empty or outside.
    bool ViewItem(int32_t slot, TItemData& out) const;
    // No stall ever opens.
    bool IsOpen() const { return boOpen_ != 0; }
    const std::string& GetTitle() const { return title_; }
    // The slots a stall may use; none while the market is switched off.
    int32_t GetUsableSlots() const { return usableSlots_; }

    // The switched-off operations: no state changes and nothing is sent.
    void OpenCloseMarket() {}
    void MoveToItemWindow(const TDragData&) {}
    void SendSlotInfo(int32_t) {}
    void GetSaleList(std::string&) const {}
    bool SellToBuyer(int32_t, int32_t) { return false; }
    bool DeleteSlot(int32_t) { return false; }
    int32_t FindSlotByName(std::string_view) const { return -1; }
    void UpdateMaxSlots() {}

private:
    // The piece of a record entry; empty for an empty name or one the table lacks.
    static THeldItem LoadSlot(const TDBMarketItemData& entry);
    const THeldItem& Slot(int32_t slot) const;

    TSendClass& sender_;
    // Made only when the record holds a piece: nothing else fills a slot.
    std::unique_ptr<std::array<THeldItem, kSlotCount>> slots_;
    TKeptEntries kept_;  // market entries of the record whose names the item table lacks
    uint8_t boOpen_ = 0;
    std::string title_;
    int32_t usableSlots_ = 0;
};

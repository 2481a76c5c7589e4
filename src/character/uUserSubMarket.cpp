/*
 * Turns the market entries of a player's record into held items, sends each slot out, and turns
 * the slots back into entries at save. A named entry that yields no item goes into kept_ instead,
 * and its slot shows as empty. LoadFromRecord must run before SaveToRecord, or the save works from
 * empty slots.
 */
#include "character/uUserSubMarket.h"

#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "player/uDBRecord.h"
#include "player/uSendCls.h"

// The owner, the inventory and the attributes are what a stall would trade with.
THaveMarketClass::THaveMarketClass(TUserObject&, THaveItemClass&, TAttribClass&, TSendClass& sender) : sender_(sender) {
    UpdateMaxSlots();
}

THeldItem THaveMarketClass::LoadSlot(const TDBMarketItemData& entry) {
    THeldItem held;
    // The table logs a lacking name.
    TItemData item;
    if (!ItemClass->GetItemDataByString2(MarketItemTextForm(entry), item)) return held;
    if (item.Upgrade > 0) JobClass->ApplyUpgradeBonus(item);
    if (item.AddAttrib != 0) ItemClass->GetAddAttribData(item);
    held.Set(item);
    return held;
}

const THeldItem& THaveMarketClass::Slot(int32_t slot) const {
    static const THeldItem kEmpty;
    // The index is not checked here, so callers pass 0 to 9; without an array every slot reads as
    // the one shared empty item.
    return slots_ ? (*slots_)[size_t(slot)] : kEmpty;
}

void THaveMarketClass::LoadFromRecord(const TDBRecordAccess& record) {
    // The loop skips empty entries without clearing their slots, so pieces of an earlier load
    // would otherwise stay.
    slots_.reset();
    kept_.Clear();
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const TDBMarketItemData entry = record.MarketItem(i);
        THeldItem held = LoadSlot(entry);
        // The table logs a name it lacks; the entry stays in the record as it came.
        if (held.Empty() && !entry.Item.Name.empty()) kept_.Keep(i, record, TDBRecordAccess::MarketEntry(i));
        if (held.Empty()) continue;
        if (!slots_) slots_ = std::make_unique<std::array<THeldItem, kSlotCount>>();
        (*slots_)[size_t(i)] = std::move(held);
    }
    for (int32_t i = 0; i < kSlotCount; ++i) sender_.SendMarketItem(uint8_t(i), Slot(i).View());
}

void THaveMarketClass::SaveToRecord(TDBRecordAccess& record) const {
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!kept_.WriteBack(i, record, TDBRecordAccess::MarketEntry(i)))
            record.SetMarketItem(i, ParseMarketItemTextForm(TItemClass::ItemDataToString2(Slot(i).View())));
}

bool THaveMarketClass::ViewItem(int32_t slot, TItemData& out) const {
    // The range test comes first because Slot indexes unchecked: -1 or 10 stops here.
    if (slot < 0 || slot >= kSlotCount || Slot(slot).Empty()) {
        out = TItemData{};
        return false;
    }
    Slot(slot).View(out);
    return true;
}

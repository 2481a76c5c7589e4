#include "character/uUserSubMarket.h"

#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "player/uDBRecord.h"
#include "player/uSendCls.h"

// The owner, the inventory and the attributes are what a stall would trade with.
THaveMarketClass::THaveMarketClass(TUserObject&, THaveItemClass&, TAttribClass&, TSendClass& sender)
    : sender_(sender) {
    UpdateMaxSlots();
}

void THaveMarketClass::LoadSlot(int32_t slot, const TDBMarketItemData& entry) {
    THeldItem& held = slots_[size_t(slot)];
    held.Clear();
    // An empty name or one the table lacks leaves the slot empty; the table logs a lacking name.
    TItemData item;
    if (!ItemClass || !ItemClass->GetItemDataByString2(MarketItemTextForm(entry), item)) return;
    if (item.Upgrade > 0 && JobClass) JobClass->ApplyUpgradeBonus(item);
    if (item.AddAttrib != 0) ItemClass->GetAddAttribData(item);
    held.Set(item);
}

void THaveMarketClass::LoadFromRecord(const TDBRecordAccess& record) {
    slots_.fill(THeldItem{});
    for (int32_t i = 0; i < kSlotCount; ++i) LoadSlot(i, record.MarketItem(i));
    for (int32_t i = 0; i < kSlotCount; ++i) sender_.SendMarketItem(uint8_t(i), slots_[size_t(i)].View());
}

void THaveMarketClass::SaveToRecord(TDBRecordAccess& record) const {
    for (int32_t i = 0; i < kSlotCount; ++i)
        record.SetMarketItem(i, ParseMarketItemTextForm(TItemClass::ItemDataToString2(slots_[size_t(i)].View())));
}

bool THaveMarketClass::ViewItem(int32_t slot, TItemData& out) const {
    if (slot < 0 || slot >= kSlotCount || slots_[size_t(slot)].Empty()) {
        out = TItemData{};
        return false;
    }
    slots_[size_t(slot)].View(out);
    return true;
}

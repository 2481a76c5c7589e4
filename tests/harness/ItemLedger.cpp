/*
 * Adds up item pieces and money from game structures, so that two totals can be subtracted and
 * compared. The adders all end in AddPieces, which alone decides between money and items and drops
 * entries that reach zero. They accumulate and return the ledger for chaining, so adding the same
 * place twice counts it twice.
 */
#include "harness/ItemLedger.h"

#include "character/uItemLog.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubWear.h"
#include "creatures/uNpcSkills.h"
#include "gamedata/svGameIni.h"
#include "player/uDBRecord.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <ostream>

namespace harness {

ItemLedger::ItemLedger(std::initializer_list<std::pair<ItemKey, int64_t>> items, int64_t money) : money_(money) {
    for (const auto& [key, count] : items) AddPieces(key, count);
}

void ItemLedger::AddPieces(const ItemKey& key, int64_t count) {
    // A nameless entry is skipped whatever its count, so callers can pass empty slots unchecked.
    if (key.Name.empty() || count == 0) return;
    if (key.Name == GameIni().GOLD) {
        money_ += count;
        return;
    }
    // The total may go below zero, which a flow needs. An entry that comes to zero is erased, so 5
    // pieces plus -5 leave no key and the ledger equals one that never held it.
    const int64_t total = (items_[key] += count);
    if (total == 0) items_.erase(key);
}

ItemLedger& ItemLedger::Add(const TItemData& item) {
    AddPieces({item.Name.Str(), item.Color, item.Upgrade, item.AddAttrib}, item.Count);
    return *this;
}

ItemLedger& ItemLedger::Add(const TDBItemData& item) {
    AddPieces({item.Name, item.Color, item.Upgrade, item.AddAttrib}, item.Count);
    return *this;
}

ItemLedger& ItemLedger::AddSlots(const TItemData* items, size_t count) {
    for (size_t i = 0; i < count; ++i) Add(items[i]);
    return *this;
}

ItemLedger& ItemLedger::AddInventory(const THaveItemClass& inventory) {
    return AddSlots(inventory.Slots().data(), inventory.Slots().size());
}

ItemLedger& ItemLedger::AddWorn(const TWearItemClass& worn) {
    TItemData item;
    // One item buffer serves all the slots; it is added only when ViewItem succeeds, so a slot
    // without an item cannot count the previous one again.
    for (int32_t slot = 0; slot < TWearItemClass::kSlotCount; ++slot)
        if (slot != TWearItemClass::kMirrorSlot && worn.ViewItem(slot, item)) Add(item);
    return *this;
}

ItemLedger& ItemLedger::AddRecord(const TDBRecord& record) {
    // The accessor is built on a local copy, since the record passed in is const.
    TDBRecord copy = record;
    TDBRecordAccess r(copy);
    for (int32_t i = 0; i < int32_t(DBRecordLayout::kWearCount); ++i) Add(r.Item(TRecordItemArr::Wear, i));
    for (int32_t i = 0; i < int32_t(DBRecordLayout::kHaveItemCount); ++i) Add(r.Item(TRecordItemArr::Have, i));
    for (int32_t i = 0; i < int32_t(DBRecordLayout::kJobItemCount); ++i) Add(r.Item(TRecordItemArr::Job, i));
    for (int32_t i = 0; i < int32_t(DBRecordLayout::kMarketCount); ++i) Add(r.MarketItem(i).Item);
    return *this;
}

ItemLedger& ItemLedger::AddStoragePages(const TItemLogData* pages, size_t count) {
    for (size_t i = 0; i < count; ++i)
        for (const TDBItemData& entry : pages[i].Items) Add(entry);
    return *this;
}

ItemLedger& ItemLedger::AddStorage(TItemLog& log, std::string_view owner) {
    const int32_t pages = log.GetStorageCount(owner);
    for (int32_t n = 0; n < pages; ++n) {
        TItemLogData page;
        // A page that cannot be read adds nothing, and the loop goes on to the next.
        if (log.ReadStorageRecord(owner, n, page)) AddStoragePages(&page, 1);
    }
    return *this;
}

ItemLedger& ItemLedger::AddGround(const TManager& map) {
    const TItemList* list = map.ItemList();
    if (!list) return *this;
    for (int32_t i = 0; i < list->Count(); ++i) {
        const auto* item = dynamic_cast<const TItemObject*>(list->At(i));
        if (item && !item->boAllowDelete) Add(item->Item());
    }
    return *this;
}

ItemLedger& ItemLedger::AddGround(const TManagerList& maps) {
    for (int32_t i = 0; i < maps.Count(); ++i)
        if (const TManager* m = maps.GetManagerByIndex(i)) AddGround(*m);
    return *this;
}

ItemLedger& ItemLedger::AddStock(std::string_view name, int64_t count) {
    AddPieces({std::string(name), 0, 0, 0}, count);
    return *this;
}

ItemLedger& ItemLedger::AddStock(const TSaleSkill& shop) {
    for (const TSaleEntry& e : shop.SaleList()) {
        // The list's item supplies the key only; its own count is replaced by the stock.
        TItemData pieces = e.Item;
        pieces.Count = e.Stock;
        Add(pieces);
    }
    return *this;
}

int64_t ItemLedger::Count(const ItemKey& key) const {
    if (key.Name == GameIni().GOLD) return money_;
    auto it = items_.find(key);
    return it == items_.end() ? 0 : it->second;
}

// Starts from this ledger and takes the other's entries away, so a key found only there comes out
// negated. Going from 5 pieces and 100 money to 3 pieces and 150 money gives -2 and +50. Money is
// subtracted on its own because AddPieces never stores it among the items.
ItemLedger ItemLedger::operator-(const ItemLedger& before) const {
    ItemLedger d = *this;
    for (const auto& [key, count] : before.items_) d.AddPieces(key, -count);
    d.money_ -= before.money_;
    return d;
}

std::string ItemLedger::Describe() const {
    std::string s = "{";
    for (const auto& [key, count] : items_)
        s += key.Name + ":" + std::to_string(key.Color) + ":" + std::to_string(key.Upgrade) + ":" +
             std::to_string(key.AddAttrib) + "=" + std::to_string(count) + " ";
    s += "money=" + std::to_string(money_) + "}";
    return s;
}

void PrintTo(const ItemLedger& ledger, std::ostream* os) { *os << ledger.Describe(); }

}  // namespace harness

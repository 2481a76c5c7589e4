#pragma once
// Totals of every item and of money over the places a test names (inventories, worn slots,
// whole character records, ...). A test takes one ledger before and one after a move and
// checks that the difference is exactly the flow it meant.
#include "frame/uConnect.h"
#include "gamedata/svItem.h"

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <utility>

class THaveItemClass;
class TItemLog;
class TManager;
class TManagerList;
class TSaleSkill;
class TWearItemClass;
struct TDBItemData;
struct TItemLogData;

namespace harness {

// Pieces of one item kind count together when these four agree.
struct ItemKey {
    std::string Name;
    uint8_t Color = 0;
    int32_t Upgrade = 0;
    uint8_t AddAttrib = 0;
    auto operator<=>(const ItemKey&) const = default;
    bool operator==(const ItemKey&) const = default;
};

class ItemLedger {
public:
    ItemLedger() = default;
    // A flow written out: item keys with their change, and the money change.
    ItemLedger(std::initializer_list<std::pair<ItemKey, int64_t>> items, int64_t money = 0);

    // Money is every piece named like the game's money item; it is kept apart from the items.
    ItemLedger& Add(const TItemData& item);
    ItemLedger& Add(const TDBItemData& item);
    ItemLedger& AddSlots(const TItemData* items, size_t count);
    // The real slots, whether the inventory is locked or not.
    ItemLedger& AddInventory(const THaveItemClass& inventory);
    // Every worn slot but the client's mirror of slot 1.
    ItemLedger& AddWorn(const TWearItemClass& worn);
    // Every item array of a record: worn, carried, crafting and market slots.
    ItemLedger& AddRecord(const TDBRecord& record);
    // The ten entries of storage pages as they are given (a window's copies, say).
    ItemLedger& AddStoragePages(const TItemLogData* pages, size_t count);
    // Every page the storage file holds for the owner, as the file holds it now (entries the
    // item table does not know included).
    ItemLedger& AddStorage(TItemLog& log, std::string_view owner);
    // The items lying on the ground of one map, or of every map; items already taken and
    // waiting for their removal do not count.
    ItemLedger& AddGround(const TManager& map);
    ItemLedger& AddGround(const TManagerList& maps);
    // Pieces an NPC keeps in stock, by item name.
    ItemLedger& AddStock(std::string_view name, int64_t count);
    // Every entry of a shop's stock, keyed as the item its list holds.
    ItemLedger& AddStock(const TSaleSkill& shop);

    int64_t Count(const ItemKey& key) const;
    int64_t Money() const { return money_; }
    const std::map<ItemKey, int64_t>& Items() const { return items_; }
    bool Empty() const { return items_.empty() && money_ == 0; }

    // The change from `before` to this; keys that did not change are left out.
    ItemLedger operator-(const ItemLedger& before) const;
    bool operator==(const ItemLedger& other) const = default;
    std::string Describe() const;

private:
    void AddPieces(const ItemKey& key, int64_t count);

    std::map<ItemKey, int64_t> items_;
    int64_t money_ = 0;
};

// gtest prints a ledger in a failed comparison.
void PrintTo(const ItemLedger& ledger, std::ostream* os);

}  // namespace harness

// Arbitrary bytes as an NPC's trade list file and as its book table, through the trade list,
// the shop, the speech lines and the dealer rows: reading, listing, stock changes and the
// timed speech must stay within bounds.
#include "creatures/uNpcSkills.h"
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {
// A small item table with the names the seeds use.
std::unique_ptr<TItemClass> MakeItems() {
    std::string table = "Name,";
    for (std::string_view column : TItemClass::ItemColumns()) table += std::string(column) + ",";
    table += "\r\n";
    for (const char* name : {"POTION", "ROPE", "SWORD", "HERBPOTION"}) table += std::string(name) + ",\r\n";
    auto items = std::make_unique<TItemClass>();
    items->Clear();
    items->LoadItemsFromBytes(table);
    return items;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    static std::unique_ptr<TItemClass> items = MakeItems();
    ItemClass = items.get();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const TNpcSettingLines lines = ParseNpcSettingText(bytes);
    TBuySellSkill trade(nullptr);
    trade.LoadFromLines(lines, "fuzz.txt");
    (void)trade.GetSellItemNames();
    (void)trade.GetBuyItemNames();
    (void)trade.ProcessMessage(bytes, nullptr);
    TSaleSkill sale(nullptr);
    sale.LoadFromLines(lines, "fuzz.txt");
    // Counts of every sign and size, made in unsigned arithmetic: a long list wraps it.
    uint32_t n = 0;
    for (const TSaleEntry& e : std::vector<TSaleEntry>(sale.SaleList())) {
        const std::string name = e.Item.Name.Str();
        n = n * 31 + uint32_t(name.size()) - 3;
        const int32_t count = int32_t(n);
        sale.AddStock(name, count);
        (void)sale.TakeStock(name, count / 2);
    }
    (void)sale.GetStockList();
    (void)sale.GetSaleItemNames();
    (void)NpcSettingPath(bytes);

    TUserStringDb book;
    book.LoadFromBytes(bytes, "fuzz.sdb");
    TSpeechSkill speech(nullptr);
    speech.LoadFromTable(book);
    for (uint32_t tick = 0; tick < 4000; tick += 97) speech.Update(tick);
    TDeallerSkill dealer(nullptr);
    dealer.LoadFromTable(book);
    TCheckItem places[TDeallerData::kItemPlaces];
    (void)ReadDeallerItems(bytes, places);
    ClearDataFaults();
    return 0;
}

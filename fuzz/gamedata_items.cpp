// Arbitrary bytes as an item table, and each of their lines as item text forms, recipe
// lists and chance texts: loading and every lookup must stay within bounds.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svRandom.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ScopedGlobal<TRandomClass> random(RandomClass, std::make_unique<TRandomClass>());
    ScopedGlobal<TItemMaterialClass> material(ItemMaterialClass, std::make_unique<TItemMaterialClass>());
    TItemClass items;
    items.LoadItemsFromBytes(bytes);
    // The input length picks one attribute table per run, and the remainder keeps the index below
    // kAddAttribTables.
    items.LoadAddAttribFromBytes(int(size % TItemClass::kAddAttribTables), bytes);
    ClearDataFaults();

    for (int32_t i = 0; i < items.ItemCount(); ++i) {
        // A copy, so setting AddAttrib below leaves the loaded row alone.
        TItemData d = items.ItemAt(i);
        TItemData back;
        items.GetItemDataByString(TItemClass::ItemDataToString(d), back);
        items.GetItemDataByString2(TItemClass::ItemDataToString2(d), back);
        // The cast wraps: row 0 asks for 1, row 254 for 255, row 255 for 0 and row 256 for 1
        // again.
        d.AddAttrib = uint8_t(i + 1);
        items.GetAddAttribData(d);
        for (const TCheckItem& c : d.NeedItem) {
            RandomClass->AddChance(c.Name.View(), d.Name.View(), c.Count);
            items.GetCheckItemData(d.Name.View(), c, back);
        }
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without a line end runs to the end of the input. For "ab\ncd" the second
        // line ends at 5, start becomes 6 and the loop stops.
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        TItemData d;
        items.GetItemDataByString(line, d);
        items.GetItemDataByString2(line, d);
        items.GetChanceItemData(line, "FUZZ", d);
        // Keeps the job within 0 to 5, so a line of 14 bytes gives job 2.
        const uint8_t job = uint8_t(line.size() % 6);
        ItemMaterialClass->Register(job, "P", line);
        // Asks with the job and text just registered, so the lookup runs against a list this very
        // line has been offered to.
        ItemMaterialClass->GetProductName(job, line);
        start = end + 1;
    }
    return 0;
}

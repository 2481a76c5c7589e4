// Arbitrary bytes as the storage file: opening, reading (against an item table of one item),
// writing, passwords and the export of whatever the file holds never crash, and an owner never
// has more pages than records.
#include "FuzzTemp.h"
#include "character/uItemLog.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const std::string& WorkDir() {
    static const std::string dir = FuzzTempFolder("fuzz_itemlog");
    return dir;
}

void InstallItemTable() {
    static TItemClass items;
    if (ItemClass) return;
    items.LoadItemsFromBytes("Name,ViewName,\r\nSword,Sword,\r\n");
    ItemClass = &items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the logged texts are translated
    SetLogFilesEnabled(false);
    InstallItemTable();
    const std::string file = WorkDir() + "/ItemLog.BIN", sdb = WorkDir() + "/Export.SDB";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // The owner of the first record, as the file names it (if there is one).
    std::string owner = "Sojin";
    if (size >= TItemLog::kHeaderSize + 22) owner = CharBufToStr(reinterpret_cast<const char*>(data) + 20, 20);
    {
        TItemLog log(file, 0);
        if (log.GetStorageCount(owner) > log.RecordCount()) __builtin_trap();
        TItemLogData page;
        uint16_t hidden = 0;
        for (int32_t n = -1; n <= TItemLog::kMaxPages; ++n)
            if (log.ReadStorage(owner, n, page, &hidden)) log.WriteStorage(owner, n, page);
        std::string answer;
        log.SetPassword(owner, "abcd1234", answer);
        log.FreePassword(owner, " abcd1234", answer);
        (void)log.IsLocked(owner);
        log.AllocStorage("Bora");
        log.SaveToSdb(sdb);
    }
    std::remove(sdb.c_str());
    ClearDataFaults();
    return 0;
}

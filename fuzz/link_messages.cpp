// Arbitrary payloads from the database server: storage updates and queries against a
// small storage file whose item the item table knows. Nothing may read past the payload, and
// every storage answer fits its 2048 bytes.
#include "character/uItemLog.h"
#include "frame/uDBLink.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
TItemLog* StorageFile() {
    static TItemLog* log = [] {
        static TItemClass items;
        items.LoadItemsFromBytes("Name,ViewName,\r\nSword,Sword,\r\n");
        ItemClass = &items;
        char dir[] = "/tmp/fuzz_link_XXXXXX";
        if (!::mkdtemp(dir)) std::abort();
        std::string path = std::string(dir) + "/ItemLog.BIN";
        std::string bytes(TItemLog::kHeaderSize, '\0');
        std::memcpy(bytes.data(), "ITEMLOG", 7);
        bytes[10] = 3;
        for (int i = 0; i < 3; ++i) {
            TItemLogData s;
            s.InUse = 1;
            s.OwnerName = i < 2 ? "a" : "b";
            s.Items[0] = TDBItemData{"Sword", 1, 2, 3, 4, 5, 6};
            uint8_t rec[TItemLogData::kSize];
            s.Write(rec);
            bytes.append(reinterpret_cast<const char*>(rec), sizeof rec);
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return new TItemLog(path, 0);
    }();
    return log;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the logged texts are translated
    const std::string text(reinterpret_cast<const char*>(data), size);
    TStorageAnswer u = ApplyStorageUpdate(StorageFile(), text);
    TStorageAnswer q = AnswerStorageQuery(StorageFile(), text.substr(0, text.find('\0')));
    for (const TStorageAnswer* a : {&u, &q})
        if (StorageAnswerPayload(a->Text).size() != kStorageAnswerSize) std::abort();
    if (q.RetCode == 0 && q.Text.size() >= kStorageAnswerSize) std::abort();
    return 0;
}

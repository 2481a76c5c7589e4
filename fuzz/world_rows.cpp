// Arbitrary bytes as the placement tables of the world's global objects, loaded onto two small
// maps. Each table has its own step below; the altar table: item lists, targets and counts
// must stay within bounds, and so must a player putting pieces in on every altar.
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "world/BasicObj.h"
#include "world/GroupMoveObj.h"
#include "world/MapUnit.h"
#include "world/uManager.h"
#include "../tests/world/WorldFixture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {
std::unique_ptr<TItemClass> MakeItems() {
    std::string table = "Name,";
    for (std::string_view column : TItemClass::ItemColumns()) table += std::string(column) + ",";
    table += "\r\n";
    for (const char* name : {"BUJEOK", "CHARM"}) table += std::string(name) + ",\r\n";
    auto items = std::make_unique<TItemClass>();
    items->Clear();
    items->LoadItemsFromBytes(table);
    return items;
}

// A player beside the altar who gives up whatever he is asked for.
class Putter : public PlacedObject {
public:
    Putter(TManager* map, uint16_t x, uint16_t y) : PlacedObject(map, 10002, x, y, RACE_USER, "P") {}
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        const int32_t result = PlacedObject::FieldProc(receiver, msg, s, sub);
        return receiver == BasicData.Id && msg == FM_DELITEM ? 0 : result;
    }
};

void FuzzAltars(std::string_view bytes) {
    TGroupMoveList altars(TGroupMoveList::Empty{});
    altars.LoadFromBytes(bytes);
    for (int32_t i = 0; i < altars.Count(); ++i) {
        TGroupMoveObject* altar = altars.AltarAt(i);
        if (!altar->Manager) continue;
        Putter p(altar->Manager, altar->BasicData.X, altar->BasicData.Y);
        p.StartProcess();
        for (int n = 0; n < 10; ++n) {
            TSubData gift;
            gift.ItemData.Name = altar->Data().AddItem.Name;
            gift.ItemData.Count = 1;
            altar->FieldProc(altar->BasicData.Id, FM_ADDITEM, p.BasicData, gift);
        }
        p.EndProcess();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    static std::unique_ptr<TItemClass> items = MakeItems();
    ItemClass = items.get();
    TManagerList maps;
    maps.Add(std::make_unique<TManager>(1, "One", MakeMaper(64, 64)));
    maps.Add(std::make_unique<TManager>(2, "Two", MakeMaper(64, 64)));
    ScopedManagerList scope(&maps);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FuzzAltars(bytes);
    maps.Clear();
    EmptyGraveyard();
    return 0;
}

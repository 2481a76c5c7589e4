// Arbitrary bytes as the world's server-wide object tables (gates, extended gates, group-move
// altars), loaded onto two small maps: the gates are driven for a few hundred ticks, and a
// player puts pieces in on every altar (item lists, targets and counts must stay within
// bounds). The first byte picks the table; the rest is the file.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/DateTime.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "world/GateObj.h"
#include "world/GateObjEx.h"
#include "world/GroupMoveObj.h"
#include "world/ObjectList.h"
#include "world/uManager.h"
#include "player/UUser.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace {

const char kItems[] =
    "Name,ViewName,Kind,boDouble,Price,\r\n"
    "KEY,key,0,TRUE,1,\r\n"
    "PASS,pass,0,TRUE,1,\r\n"
    "BUJEOK,bujeok,0,TRUE,1,\r\n"
    "CHARM,charm,0,TRUE,1,\r\n";

constexpr uint32_t kTicks = 300;

// One table: load it from the bytes and run it. Another table is one more line here.
struct Table {
    std::function<void(std::string_view bytes, uint32_t ticks)> run;
};

template <class List>
void RunList(std::string_view bytes, uint32_t ticks) {
    List list;
    list.LoadFromBytes(bytes);
    for (uint32_t t = 0; t < ticks; ++t) {
        TickClock::SetTicks(TickClock::Ticks() + 37);
        list.Update(TickClock::Ticks());
    }
    list.Clear();
    EmptyGraveyard();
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

void RunAltars(std::string_view bytes, uint32_t) {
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
    altars.Clear();
    EmptyGraveyard();
}

const Table kTables[] = {
    {RunList<TGateList>},
    {RunList<TGateListEx>},
    {RunAltars},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        SetLogFilesEnabled(false);
        TickClock::SetManual(true);
        SetManualNow(LocalDateTime{2026, 12, 16, 19, 55, 0, 0});
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    const Table& table = kTables[data[0] % (sizeof(kTables) / sizeof(kTables[0]))];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    SeedRandom(uint32_t(size));
    TickClock::SetTicks(1000);
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes(kItems);
    // The rest the gates and altars reach as the start-up made it; nobody is online.
    ScopedWorldTables tables;
    ScopedGlobal<TUserList> users(UserList, std::make_unique<TUserList>());
    // Odd sizes turn through the gate list a few at a time, even sizes update all.
    const int32_t savedBudget = ProcessListBudget();
    ProcessListBudget() = size % 2 ? 3 : 1000;
    TManagerList maps;
    ManagerList = &maps;
    maps.Add(MakeMap(1, 64, 64));
    maps.Add(MakeMap(2, 64, 64));
    {
        // A bystander on the map, so that gates moving and opening have someone to tell.
        PlacedObject watcher(maps.GetManagerByServerId(1), 1, 20, 20, RACE_MONSTER);
        watcher.StartProcess();
        table.run(bytes, kTicks);
        watcher.EndProcess();
    }
    maps.Clear();
    EmptyGraveyard();
    ManagerList = nullptr;
    ProcessListBudget() = savedBudget;
    ClearDataFaults();
    return 0;
}

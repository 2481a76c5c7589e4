// The cost of moving items between holders at once: one whole exchange between two players
// with full inventories, from the drop that opens it to the second OK that settles it and
// queues both records (eight client messages, the checks, the simulated placement, the moves
// and their reports); and an inventory of 30 reported stacks taking over a work copy whose
// every slot differs, as a window's OK does. Reports go to a sink; emptying the gate buffers
// and the save queue is not timed.
#include "PlayerBenchWorld.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/uUdpReport.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "platform/Cp949.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const char* const kItems =
    "Name,ViewName,Kind,boDouble,Color,Price,Durability,WearPos,\r\n"
    "GOLD,Gold,0,TRUE,1,1,0,0,\r\n"
    "HERB,Herb,13,TRUE,1,10,0,0,\r\n"
    "ROBE,Robe,6,FALSE,2,100,100,2,\r\n";

// Stones of 28 colours fill the rest: 30 stacks that never merge.
std::string ItemTable() {
    std::string t = kItems;
    for (int i = 0; i < 30; ++i) t += "STONE" + std::to_string(i) + ",Stone,0,TRUE,2,100,0,0,\r\n";
    return t;
}

std::vector<uint8_t> Record(const std::string& name, uint16_t x, int32_t shift) {
    harness::FullCharacter c;
    c.Login.Name = name;
    c.Login.X = x;
    c.Login.Y = 500;
    c.Sex = Cp949FromUtf8("남");
    c.Have[0] = {"GOLD", 50'000'000, 1};
    c.Have[1] = {"HERB", 50'000'000, 1};
    for (size_t s = 2; s < c.Have.size(); ++s) c.Have[s] = {"STONE" + std::to_string(int32_t(s) + shift), 1000, 2};
    return harness::BuildFullRecord(c);
}

struct ExchangeBench {
    InstalledTable<TItemClass> items{ItemClass};
    TUdpReporter reporter{[](const std::string&, uint16_t, const uint8_t*, size_t) {}};
    TUdpReporter* previous = UdpReporter;
    PlayerBenchWorld world{1000};

    ExchangeBench() {
        GameIni().GOLD = "GOLD";
        items.table.LoadItemsFromBytes(ItemTable());
        world.map->boItemDrop = 1;
        reporter.SetTarget(TUdpTarget::Item, "127.0.0.1", 6101);
        UdpReporter = &reporter;
    }
    ~ExchangeBench() {
        UdpReporter = previous;
        GameIni() = TGameIni();
    }
    static void Send(TUser* u, const harness::Body& body) {
        TickClock::Advance(51);
        u->MessageProcess(body.data(), body.size());
    }
};

// Sojin drops one gold on Bora and answers the count, Bora offers one herb, both press OK.
void BM_ExchangeSettlement(benchmark::State& state) {
    ExchangeBench bench;
    bench.world.Join(Record("Sojin", 500, 0));
    bench.world.Join(Record("Bora", 501, 0));
    TUser* sojin = bench.world.users.GetUserByName("Sojin");
    TUser* bora = bench.world.users.GetUserByName("Bora");
    if (!sojin || !bora) {
        state.SkipWithError("a player was refused");
        return;
    }
    for (TUser* u : {sojin, bora}) u->HaveItem->LoadFromRecord(u->Connector->Record());
    const harness::Body drop = harness::WriteDragDrop({1, 3, 0, uint32_t(bora->BasicData.Id), 501, 500, 0, 0});
    const harness::Body offer = harness::WriteDragDrop({1, 6, 0, 0, 0, 0, 1, 0});
    const harness::Body ok = harness::WriteClick({6, 0, 0, 0, 0, 0});
    int64_t n = 0;
    for (auto _ : state) {
        ExchangeBench::Send(sojin, drop);
        ExchangeBench::Send(sojin, harness::WriteSelectCount({1, 0, 0, CR_EXCHANGEADD, 1}));
        ExchangeBench::Send(bora, offer);
        ExchangeBench::Send(bora, harness::WriteSelectCount({1, 1, 0, CR_EXCHANGEADD, 1}));
        ExchangeBench::Send(sojin, ok);
        ExchangeBench::Send(bora, ok);
        if (sojin->ShowWindowClass->GetWindowKind() != WK_NONE) {
            state.SkipWithError("the exchange did not settle");
            return;
        }
        if (++n % 256 == 0) {
            state.PauseTiming();
            bench.world.Drain();
            bench.world.connectors.DropSaveQueue();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ExchangeSettlement)->Unit(benchmark::kMicrosecond);

// A full inventory of reported stacks takes over a copy whose every slot holds another stack,
// and back: 30 leaving and 30 arriving reports each time.
void BM_SettleFullInventory(benchmark::State& state) {
    ExchangeBench bench;
    bench.world.Join(Record("Hanul", 500, 0));
    TUser* u = bench.world.users.GetUserByName("Hanul");
    if (!u) {
        state.SkipWithError("the player was refused");
        return;
    }
    u->HaveItem->LoadFromRecord(u->Connector->Record());
    THaveItemClass a(*u, u->SendClass), b(*u, u->SendClass);
    a.Settle(*u->HaveItem, {}, {});
    for (int32_t s = 0; s < THaveItemClass::kSlotCount; ++s) {
        TItemData item;
        bench.items.table.GetItemData("STONE" + std::to_string((s + 1) % 30), item);
        item.Count = 500;
        b.AddItemAt(s, item);
    }
    int64_t n = 0;
    for (auto _ : state) {
        u->HaveItem->Settle((n & 1) ? a : b, "@bench", "");
        if (++n % 256 == 0) {
            state.PauseTiming();
            bench.world.Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SettleFullInventory)->Unit(benchmark::kMicrosecond);

}  // namespace

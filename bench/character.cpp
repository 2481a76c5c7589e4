// The character objects' costs: one player's update of its attributes, inventory and worn
// equipment with three potions and four timed items running; a full rotation of 2,000 such
// players through the user list at 40 a pass; the load and the save of the three record
// blocks of one player. The gate behind them is a sink; emptying its buffers is not timed.
#include "PlayerBenchWorld.h"
#include "character/uUserSub.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemDrug.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kItems =
    "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,WearPos,WearShape,HitType,"
    "HitMotion,Attribute,cLife,SpecialKind,ArmorBody,\r\n"
    "GOLD,Gold,0,TRUE,1,1,0,FALSE,0,0,0,0,0,0,0,0,0,0,\r\n"
    "HERB,Herb,13,TRUE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,0,\r\n"
    "CANTEEN,Canteen,35,FALSE,1,10,60000,TRUE,500,1,0,0,0,0,0,0,0,0,\r\n"
    "CHARM,Charm,36,FALSE,1,10,60000,TRUE,500,1,0,0,0,0,0,40,7,0,\r\n"
    "ELIXIR,Elixir,41,FALSE,1,10,60000,TRUE,500,1,0,0,0,0,0,0,0,0,\r\n"
    "TICKET,Ticket,44,FALSE,1,10,60000,TRUE,500,1,0,0,0,0,0,0,0,0,\r\n"
    "STONE,Stone,0,FALSE,1,1,0,FALSE,0,0,0,0,0,0,0,0,0,0,\r\n"
    "SWORD,Sword,6,FALSE,1,100,100,FALSE,0,0,9,3,1,1,0,0,0,0,\r\n"
    "ROBE,Robe,6,FALSE,1,100,100,FALSE,0,0,2,4,0,0,0,0,0,5,\r\n"
    "CAP,Cap,6,FALSE,1,100,100,FALSE,0,0,1,5,0,0,0,0,0,2,\r\n"
    "BOOTS,Boots,6,FALSE,1,100,100,FALSE,0,0,3,6,0,0,0,0,0,2,\r\n";

std::string Drugs() {
    // Potions that never run out: every pass of the bench applies them.
    return MakeTable(
        "Index", TItemDrugClass::Columns(),
        {{"FLAT", {{"Name", "FLAT"}, {"Type", "0"}, {"UseCount", "1000000000"}, {"eLife", "1"}, {"eInPower", "1"}}},
         {"SPREAD", {{"Name", "SPREAD"}, {"Type", "1"}, {"UseCount", "1000000000"}, {"eLife", "1"}}},
         {"TIMED",
          {{"Name", "TIMED"},
           {"Type", "2"},
           {"UseCount", "1000000000"},
           {"StillInterval", "1000000000"},
           {"eInPower", "5"},
           {"DamageBody", "5"}}}});
}

harness::RecordItem Item(const char* name, int32_t count = 1, uint16_t durability = 0) {
    harness::RecordItem r;
    r.Name = name;
    r.Count = count;
    r.Color = 1;
    r.MaxDurability = r.CurDurability = durability;
    return r;
}

std::vector<uint8_t> Record(const std::string& name) {
    harness::FullCharacter c;
    c.Login.Name = name;
    c.Login.X = 500;
    c.Login.Y = 500;
    c.Sex = Cp949FromUtf8("남");
    c.Exp = {360000, 0, 20000, 5000, 5000, 5000, 5000, 0, 0, 0, 1000, 1000, 0, 100};
    c.Pools = {10000, 500, 500, 500, 1000, 100, 100, 100, 800, 800, 800};
    const harness::RecordItem have[] = {Item("GOLD", 10000),     Item("HERB", 50),         Item("CANTEEN", 1, 60000),
                                        Item("CHARM", 1, 60000), Item("ELIXIR", 1, 60000), Item("TICKET", 1, 60000)};
    size_t slot = 0;
    for (const auto& h : have) c.Have[slot++] = h;
    while (slot < 24) c.Have[slot++] = Item("STONE");
    c.Wear[5] = Item("CAP", 1, 100);    // slot 1
    c.Wear[2] = Item("ROBE", 1, 100);   // slot 2
    c.Wear[6] = Item("BOOTS", 1, 100);  // slot 3
    c.Wear[7] = Item("SWORD", 1, 100);  // slot 9
    return harness::BuildFullRecord(c);
}

// Map 1 and the item and drug tables, installed as the globals for as long as it lives.
struct CharacterBench {
    InstalledTable<TItemClass> items{ItemClass};
    InstalledTable<TItemDrugClass> drugs{ItemDrugClass};
    PlayerBenchWorld world{1000};

    CharacterBench() {
        items.table.LoadItemsFromBytes(kItems);
        drugs.table.LoadFromBytes(Drugs());
        world.map->boUseChemistDrug = 1;
        world.map->boGetExp = 1;
    }
    // n players spread over the town, each with its three potions running.
    bool Populate(int n) {
        for (int i = 0; i < n; ++i) {
            world.Join(Record("C" + std::to_string(i)));
            world.Flush();
        }
        if (world.users.Count() != n) return false;
        for (int i = 0; i < n; ++i) {
            TUser* u = world.users.GetUserByIndex(i);
            for (const char* drug : {"FLAT", "SPREAD", "TIMED"})
                if (!u->Attrib->AddPotion(drug)) return false;
        }
        return true;
    }
};

// One player's three character objects, the clock a pass further each time: the potion step
// every 10th, the timed items every 50th, the slow regeneration every 90th.
void BM_CharacterUpdate(benchmark::State& state) {
    CharacterBench bench;
    if (!bench.Populate(1)) {
        state.SkipWithError("the player or a potion was refused");
        return;
    }
    TUser* u = bench.world.users.GetUserByIndex(0);
    int64_t n = 0;
    for (auto _ : state) {
        TickClock::Advance(10);
        const uint32_t now = CurTick();
        u->Attrib->Update(now);
        u->HaveItem->Update(now);
        u->WearItem->Update(now);
        if (++n % 1000 == 0) {
            state.PauseTiming();
            bench.world.Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CharacterUpdate);

// All 2,000 players updated once: 50 user-list passes at the default 40 a pass, the clock a
// pass further each time.
void BM_CharacterRotation(benchmark::State& state) {
    CharacterBench bench;
    if (!bench.Populate(2000)) {
        state.SkipWithError("a player or a potion was refused");
        return;
    }
    const int32_t budget = ProcessListCount;
    ProcessListCount = 40;
    for (auto _ : state) {
        for (int pass = 0; pass < 2000 / 40; ++pass) {
            TickClock::Advance(10);
            bench.world.users.Update(CurTick());
        }
        state.PauseTiming();
        bench.world.Drain();
        state.ResumeTiming();
    }
    ProcessListCount = budget;
    state.counters["players"] = double(bench.world.users.Count());
}
BENCHMARK(BM_CharacterRotation)->Unit(benchmark::kMillisecond);

// The three blocks of one player loaded from its record (each sends its slots) and saved.
void BM_CharacterLoadSave(benchmark::State& state) {
    CharacterBench bench;
    if (!bench.Populate(1)) {
        state.SkipWithError("the player was refused");
        return;
    }
    TUser* u = bench.world.users.GetUserByIndex(0);
    TDBRecord& record = u->Connector->Record();
    const TDBRecord original = record;
    int64_t n = 0;
    for (auto _ : state) {
        u->Attrib->LoadFromRecord(record, CurTick());
        u->HaveItem->LoadFromRecord(record);
        u->WearItem->LoadFromRecord(TDBRecordAccess(record));
        u->SaveToRecord();
        state.PauseTiming();
        record = original;
        if (++n % 100 == 0) bench.world.Drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CharacterLoadSave)->Unit(benchmark::kMicrosecond);

// One piece into a free inventory slot, looked at and taken out again (each change sends its
// slot), then a worn piece swapped for another and back: the cost of moving items.
void BM_ItemMoves(benchmark::State& state) {
    CharacterBench bench;
    if (!bench.Populate(1)) {
        state.SkipWithError("the player was refused");
        return;
    }
    TUser* u = bench.world.users.GetUserByIndex(0);
    TItemData sword, seen, off;
    ItemClass->GetItemData("SWORD", sword);
    sword.Upgrade = 2;
    int64_t n = 0;
    for (auto _ : state) {
        if (!u->HaveItem->AddItem(sword)) {
            state.SkipWithError("the inventory refused the piece");
            return;
        }
        const int32_t slot = u->HaveItem->FindItemSlot("SWORD");
        u->HaveItem->ViewItem(slot, seen);
        u->HaveItem->DeleteSlot(slot);
        u->WearItem->PutOnSwap(seen, off, false);
        u->WearItem->PutOnSwap(off, seen, false);
        benchmark::DoNotOptimize(seen);
        if (++n % 1000 == 0) {
            state.PauseTiming();
            bench.world.Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ItemMoves);

}  // namespace

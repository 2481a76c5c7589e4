// NPCs and the setting files of traders. One iteration of the list benchmark is one update of
// a map's NPC list (one tick) with 100, 1,000 or 10,000 idle NPCs that each speak a line now
// and then, at the default budget of 40. One iteration of the start benchmark is one start
// of a selling monster (its end before it is outside the timing), which reads its trade
// lists from ".\NpcSetting\<name>.txt" through the shared cache of parsed files or without
// it. Arguments: cache (1 on, 0 off), file (1: a 40-line list, 0: none, so the start only
// looks for it). The plain start of a monster that sells nothing is the baseline.
#include "common/TestSupport.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "creatures/uNpcSkills.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "world/ObjectList.h"
#include "world/uManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kListItems = 20;

std::string ItemName(int i) { return "ITEM" + std::to_string(i); }

struct SellerWorld {
    explicit SellerWorld(bool withFile, bool seller = true) : dir(true) {
        SetLogFilesEnabled(false);
        std::vector<FixtureRow> items;
        std::string list = "SELLTITLE:Goods\r\nBUYTITLE:Wanted\r\n";
        for (int i = 0; i < kListItems; ++i) {
            items.push_back({ItemName(i), {{"ViewName", ItemName(i)}}});
            list += "SELLITEM:" + ItemName(i) + "\r\nBUYITEM:" + ItemName(i) + "\r\n";
        }
        itemTable->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), items));
        monsterTable->LoadFromBytes(MakeTable(
            "Name", TMonsterClass::Columns(),
            {{"SELLER", {{"ViewName", "Seller"}, {"Life", "100"}, {"boSeller", seller ? "TRUE" : "FALSE"}}}}));
        dir.Write("NpcSetting/OTHER.txt", "SELLTITLE:Other\r\n");
        if (withFile) dir.Write("NpcSetting/SELLER.txt", list);
        // The cache keeps only what has not changed for a moment: files of a running server.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const char* rel : {"NpcSetting/OTHER.txt", "NpcSetting/SELLER.txt", "NpcSetting"})
            if (dir.Exists(rel)) std::filesystem::last_write_time(dir.File(rel), old);
        monster = std::make_unique<TMonster>();
        monster->SetManagerClass(world.map.get());
        monster->Initial("SELLER", 20, 20, 0);
    }
    ~SellerWorld() {
        monster->EndProcess();
        NpcSettingCache::SetEnabled(true);
    }

    testsupport::TempDir dir;
    ScopedGlobal<TItemClass> itemTable{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMonsterClass> monsterTable{MonsterClass, std::make_unique<TMonsterClass>()};
    CreatureWorld world;
    std::unique_ptr<TMonster> monster;
};

void BM_SellingMonsterStart(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    SellerWorld w(state.range(1) != 0);
    NpcSettingCache::SetEnabled(cached);
    for (auto _ : state) {
        state.PauseTiming();
        w.monster->EndProcess();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.monster->Start());
    }
    if (!w.monster->BuySellSkill() ||
        w.monster->BuySellSkill()->SellList().size() != size_t(state.range(1) != 0 ? kListItems : 0))
        state.SkipWithError("the trade lists were not loaded");
}
BENCHMARK(BM_SellingMonsterStart)->ArgNames({"cache", "file"})->ArgsProduct({{0, 1}, {0, 1}});

void BM_PlainMonsterStart(benchmark::State& state) {
    SellerWorld w(true, false);
    for (auto _ : state) {
        state.PauseTiming();
        w.monster->EndProcess();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.monster->Start());
    }
    if (w.monster->BuySellSkill()) state.SkipWithError("a monster that sells nothing has trade lists");
}
BENCHMARK(BM_PlainMonsterStart);

// A 1000 x 1000 map whose NPCs stand apart, one every fourth cell of a square, each with a
// book of two lines said every 300 ticks.
struct TalkingNpcWorld {
    explicit TalkingNpcWorld(int count) : dir(true), world(1000, 1000) {
        SetLogFilesEnabled(false);
        npcTable->LoadFromBytes(
            MakeTable("Name", TNpcClass::Columns(),
                      {{"TALKER", {{"ViewName", "Talker"}, {"Life", "100"}, {"ActionWidth", "4"}}}}));
        dir.Write("NpcSetting/TALKER.sdb",
                  "Index,boSelfSay,SayString,DelayTime,HearString,NeedItem,GiveItem,\r\n"
                  "1,TRUE,hello,300,,,,\r\n2,TRUE,goodbye,300,,,,\r\n");
        const int side = 240;
        for (int i = 0; i < count; ++i)
            world.map->NpcList()->AddNpc("TALKER", 10 + (i % side) * 4, 10 + (i / side) * 4, 0, 0, "TALKER.sdb");
        // Everyone placed and idle before the timing starts.
        for (int t = 0; t < 400 && Unplaced() > 0; ++t) Tick();
    }
    int Unplaced() const {
        int n = 0;
        const TNpcList& list = *world.map->NpcList();
        for (int32_t i = 0; i < list.Count(); ++i) n += list.At(i)->boReg == 0;
        return n;
    }
    void Tick() {
        world.Advance(1);
        world.map->NpcList()->Update(world.Now());
    }

    testsupport::TempDir dir;
    ScopedGlobal<TNpcClass> npcTable{NpcClass, std::make_unique<TNpcClass>()};
    CreatureWorld world;
};

void BM_NpcListUpdate(benchmark::State& state) {
    const int32_t savedBudget = ProcessListBudget();
    ProcessListBudget() = 40;
    {
        TalkingNpcWorld w(int(state.range(0)));
        if (w.Unplaced() > 0) state.SkipWithError("not every NPC was placed");
        for (auto _ : state) w.Tick();
        state.SetComplexityN(state.range(0));
    }
    EmptyGraveyard();
    ProcessListBudget() = savedBudget;
}
BENCHMARK(BM_NpcListUpdate)->ArgName("npcs")->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

}  // namespace

// NPCs and the setting files of traders. One iteration of the start benchmark is one start
// of a selling monster (its end before it is outside the timing), which reads its trade
// lists from ".\NpcSetting\<name>.txt" through the shared cache of parsed files or without
// it. Arguments: cache (1 on, 0 off), file (1: a 40-line list, 0: none, so the start only
// looks for it).
#include "common/TestSupport.h"
#include "creatures/CreatureFixture.h"
#include "creatures/uMonster.h"
#include "creatures/uNpcSkills.h"
#include "frame/SVLog.h"
#include "gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMonster.h"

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
    explicit SellerWorld(bool withFile) : dir(true) {
        SetLogFilesEnabled(false);
        std::vector<FixtureRow> items;
        std::string list = "SELLTITLE:Goods\r\nBUYTITLE:Wanted\r\n";
        for (int i = 0; i < kListItems; ++i) {
            items.push_back({ItemName(i), {{"ViewName", ItemName(i)}}});
            list += "SELLITEM:" + ItemName(i) + "\r\nBUYITEM:" + ItemName(i) + "\r\n";
        }
        itemTable->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), items));
        monsterTable->LoadFromBytes(MakeTable(
            "Name", TMonsterClass::Columns(), {{"SELLER", {{"ViewName", "Seller"}, {"Life", "100"}, {"boSeller", "TRUE"}}}}));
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
    ScopedGameData<TItemClass> itemTable{ItemClass, std::make_unique<TItemClass>()};
    ScopedGameData<TMonsterClass> monsterTable{MonsterClass, std::make_unique<TMonsterClass>()};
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

}  // namespace

// Game-data start-up on a generated world of 10,000 items of which 5,000 are recipes, and
// item lookups by name.
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svTableReader.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr int kItems = 10000;
constexpr int kRecipes = 5000;

std::string ItemName(int i) { return "ITEM" + std::to_string(i); }

// A working folder holding the generated tables; the process works in it while alive.
struct GeneratedWorld {
    std::string dir, previous;
    GeneratedWorld() {
        char tmpl[] = "/tmp/gamedata-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::filesystem::create_directories("Init");
        const auto& columns = TItemClass::ItemColumns();
        std::string table = TableHeader("Name", columns) + "\r\n";
        for (int i = 0; i < kItems; ++i) {
            table += ItemName(i);
            for (std::string_view c : columns) {
                table += ',';
                if (c == "ViewName") table += "View" + std::to_string(i);
                else if (c == "Price" || c == "Durability") table += std::to_string(100 + i % 900);
                else if (c == "AttackSpeed") table += std::to_string(i % 20);
                else if (c == "JobKind") table += i < kRecipes ? std::to_string(1 + i % 4) : "0";
                else if (c == "Material" && i < kRecipes)
                    table += ItemName(kRecipes + i % 97) + ":" + std::to_string(1 + i / 97) + ":" +
                             ItemName(kRecipes + 100 + i % 89) + ":" + std::to_string(1 + i % 7);
                else if (c.substr(0, 2) == "bo") table += "FALSE";
                else table += "0";
            }
            table += ",\r\n";
        }
        WriteFileReplacing("Init/Item.SDB", table);
        WriteFileReplacing("DontChar.TXT", "GM\r\n");
    }
    ~GeneratedWorld() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
};

void BM_GameDataStartup(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    for (auto _ : state) {
        if (!GameDataStartup()) state.SkipWithError("start-up failed");
        benchmark::DoNotOptimize(ItemClass->ItemCount());
        state.PauseTiming();
        if (ItemMaterialClass->Count() != kRecipes) state.SkipWithError("recipes missing");
        GameDataShutdown();
        state.ResumeTiming();
    }
    state.counters["items"] = kItems;
    state.counters["recipes"] = kRecipes;
}
BENCHMARK(BM_GameDataStartup)->Unit(benchmark::kMillisecond);

void BM_ItemLookupByName(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    GameDataStartup();
    std::vector<std::string> names;
    for (int i = 0; i < kItems; i += 7) names.push_back(ItemName(i));
    size_t k = 0;
    TItemData d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ItemClass->GetItemData(names[k], d));
        if (++k == names.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
    GameDataShutdown();
}
BENCHMARK(BM_ItemLookupByName);
}  // namespace

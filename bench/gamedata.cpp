// Game-data start-up on a generated world of 10,000 items of which 5,000 are recipes, and
// item lookups by name.
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svMagic.h"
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
constexpr int kArts = 5000;
constexpr int kGuildArts = 500;

std::string ArtName(int i) { return "ART" + std::to_string(i); }

// One table of generated rows: every cell of `columns` from cell(row, column).
template <class F>
std::string Generated(const std::vector<std::string_view>& columns, int rows, F cell) {
    std::string table = TableHeader("Name", columns) + "\r\n";
    for (int i = 0; i < rows; ++i) {
        table += std::to_string(i);
        for (std::string_view c : columns) {
            table += ',';
            table += cell(i, c);
        }
        table += ",\r\n";
    }
    return table;
}

// 5,000 arts of every class, 500 guild arts and every level table filled.
void WriteMagicTables() {
    auto art = [](int i, std::string_view c) -> std::string {
        if (c == "MagicType") return std::to_string((i % 3) * 100 + i % 10);
        if (c == "ViewName") return "View" + std::to_string(i);
        if (c == "GuildName") return "G" + std::to_string(i);
        if (c.substr(0, 5) == "Sound") return std::to_string(i % 50) + ":0";
        return std::to_string(1 + i % 60);
    };
    std::string arts = Generated(TMagicClass::MagicColumns(), kArts, art);
    std::string guild = Generated(TMagicClass::GuildMagicColumns(), kGuildArts, art);
    // Row names as arts are named: replace the generated numbers.
    auto rename = [](std::string& table, const char* prefix) {
        std::string out;
        size_t pos = 0;
        while (pos < table.size()) {
            size_t end = table.find("\r\n", pos);
            if (end == std::string::npos) end = table.size();
            std::string line = table.substr(pos, end - pos);
            if (pos > 0) line = prefix + line;
            out += line + "\r\n";
            pos = end + 2;
        }
        table = out;
    };
    rename(arts, "ART");
    rename(guild, "GUILDART");
    WriteFileReplacing("Init/Magic.SDB", arts);
    WriteFileReplacing("MagicForGuild.SDB", guild);
    for (int t = 0; t < kMagicLevelTableCount; ++t) {
        const auto which = TMagicLevelTable(t);
        const int rows = which == mltPowerLevel ? 99 : which == mltConsumeEnergy ? 11 : which == mltRelation ? 6 : 100;
        const std::string table = Generated(TMagicClass::LevelColumns(which), rows, [&](int i, std::string_view c) {
            if (c == "StartSkill") return std::to_string(i * 100);
            if (c == "EndSkill") return std::to_string(i * 100 + 99);
            if (c == "ViewName") return "P" + std::to_string(i);
            if (c == "PowerValue") return std::to_string(i * 1000);
            return std::to_string(1 + i % 9);
        });
        // Power levels and energy limits are keyed by number from 1 and 0.
        std::string file = std::string(TMagicClass::LevelFile(which));
        for (char& ch : file)
            if (ch == '\\') ch = '/';
        std::string body = table;
        if (which == mltPowerLevel) {
            body = TableHeader("Name", TMagicClass::LevelColumns(which)) + "\r\n";
            size_t pos = table.find("\r\n") + 2;
            int level = 1;
            while (pos < table.size()) {
                const size_t comma = table.find(',', pos);
                const size_t end = table.find("\r\n", pos);
                body += std::to_string(level++) + table.substr(comma, end - comma) + "\r\n";
                pos = end + 2;
            }
        }
        WriteFileReplacing(file.substr(2), body);
    }
}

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
        WriteMagicTables();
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
    state.counters["arts"] = kArts + kGuildArts;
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

// The stall of each guild-art creation: every martial art and level table read again.
void BM_MagicLoadAll(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    TMagicClass magic;
    if (magic.MagicCount() != kArts + kGuildArts) state.SkipWithError("arts missing");
    for (auto _ : state) {
        magic.LoadAll();
        benchmark::DoNotOptimize(magic.MagicCount());
    }
}
BENCHMARK(BM_MagicLoadAll)->Unit(benchmark::kMillisecond);

void BM_GetMagicDataCalculate(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    TMagicClass magic;
    std::vector<std::string> names;
    for (int i = 0; i < kArts; i += 7) names.push_back(ArtName(i));
    size_t k = 0;
    TMagicData d;
    for (auto _ : state) {
        if (!magic.GetMagicData(names[k], d, 123456)) state.SkipWithError("art missing");
        magic.Calculate(d);
        benchmark::DoNotOptimize(d.LifeData.DamageBody);
        if (++k == names.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetMagicDataCalculate);

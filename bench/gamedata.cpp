// Game-data start-up on a generated world of 10,000 items of which 5,000 are recipes, 10,000
// monsters carrying ten items each, 2,000 NPCs and 1,000 dynamic-object kinds; lookups by name,
// chance checks and the placement reads of a map reset.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svRandom.h"
#include "gamedata/svTableReader.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// Writes a whole set of game tables as text into a temporary folder, makes that folder the working
// directory, and times the real loaders and lookups on it. Each benchmark builds a GeneratedWorld
// first, since the loaders read by relative path; then GameDataStartup, or the constructor of a
// local TMagicClass, reads the tables, and the timed loop runs. Cell values are computed from the
// row number, so every run sees the same data, and the tables name each other's rows through the
// shared name functions. Benchmarks that call GameDataStartup use global tables such as ItemClass
// and must call GameDataShutdown before they return; the world goes last and removes the folder.
constexpr int kItems = 10000;
constexpr int kRecipes = 5000;
constexpr int kArts = 5000;
constexpr int kGuildArts = 500;
constexpr int kMonsters = 10000;
constexpr int kMonsterItems = 10;
constexpr int kNpcs = 2000;
constexpr int kDynamicKinds = 1000;

// Must give the same names as the "ART" prefix that WriteMagicTables puts before the row numbers,
// or the lookups in BM_GetMagicDataCalculate find nothing.
std::string ArtName(int i) { return "ART" + std::to_string(i); }

// One table of generated rows: every cell of `columns` from cell(row, column).
template <class F>
std::string Generated(const std::vector<std::string_view>& columns, int rows, F cell) {
    // The header and the rows walk the same column list in the same order, which is what keeps
    // each cell under its heading. The row number serves as the name, so rows count from 0.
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
        // Mixes three hundreds with ten units so that neighbouring rows differ in type: row 14
        // gives (14 % 3) * 100 + 14 % 10 = 204.
        if (c == "MagicType") return std::to_string((i % 3) * 100 + i % 10);
        if (c == "ViewName") return "View" + std::to_string(i);
        if (c == "GuildName") return "G" + std::to_string(i);
        if (c.substr(0, 5) == "Sound") return std::to_string(i % 50) + ":0";
        // Every remaining column gets a number from 1 to 60, so no cell is left at zero or empty.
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
            // Only the header starts at position 0 and stays as it is; each later line gets the
            // prefix, so "0,..." becomes "ART0,...".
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
        // Row counts differ by table: 99 power levels, 11 energy rows, 6 relation rows and 100 for
        // each other table.
        const int rows = which == mltPowerLevel ? 99 : which == mltConsumeEnergy ? 11 : which == mltRelation ? 6 : 100;
        const std::string table = Generated(TMagicClass::LevelColumns(which), rows, [&](int i, std::string_view c) {
            // Start and end make ranges that meet without gap or overlap: row 3 covers 300 to 399
            // and row 4 begins at 400.
            if (c == "StartSkill") return std::to_string(i * 100);
            if (c == "EndSkill") return std::to_string(i * 100 + 99);
            if (c == "ViewName") return "P" + std::to_string(i);
            if (c == "PowerValue") return std::to_string(i * 1000);
            return std::to_string(1 + i % 9);
        });
        // Power levels and energy limits are keyed by number from 1 and 0.
        std::string file = std::string(TMagicClass::LevelFile(which));
        // The table's file name comes with backslashes, which would be ordinary characters in a
        // file name here. They become slashes, and the substr(2) at the write drops the two
        // leading characters, leaving a path relative to the working folder.
        for (char& ch : file)
            if (ch == '\\') ch = '/';
        std::string body = table;
        if (which == mltPowerLevel) {
            // Builds the power table again with a fresh header and rows named 1 to 99 in place of
            // 0 to 98. Each row is copied from its first comma on, so only the name changes: row
            // 0, with PowerValue 0, becomes level 1.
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

// These names are the links between tables: recipes, carried items and placements refer to rows by
// them. A changed prefix must come from here, so that the rows and the references to them stay
// equal.
std::string ItemName(int i) { return "ITEM" + std::to_string(i); }
std::string MonsterName(int i) { return "MON" + std::to_string(i); }
std::string DynamicName(int i) { return "DYN" + std::to_string(i); }

// Rows named by `name(i)`, every other cell from cell(i, column).
template <class N, class F>
std::string NamedRows(const std::vector<std::string_view>& columns, int rows, N name, F cell) {
    std::string table = TableHeader("Name", columns) + "\r\n";
    for (int i = 0; i < rows; ++i) {
        table += name(i);
        for (std::string_view c : columns) {
            // The name has already opened the row, so a column list that holds Name itself must
            // not add a second cell for it.
            if (c == "Name") continue;
            table += ',';
            table += cell(i, c);
        }
        table += ",\r\n";
    }
    return table;
}

// Ten carried items per monster: 100,000 registered chances.
void WriteCreatureTables() {
    WriteFileReplacing(
        "Init/Monster.SDB",
        NamedRows(TMonsterClass::Columns(), kMonsters, MonsterName, [](int i, std::string_view c) -> std::string {
            if (c == "ViewName") return "View" + std::to_string(i);
            if (c == "HaveItem") {
                std::string list;
                // Builds name:number:number triples joined by colons. Monster 3 starts with
                // ITEM21:1:2, then ITEM152:1:3. The steps of 131 modulo 1000 give ten different
                // items per monster, so no monster repeats a pair. BM_CheckChance uses the same
                // formula to name pairs that exist; change both together.
                for (int k = 0; k < kMonsterItems; ++k)
                    list += (k ? ":" : "") + ItemName((i * 7 + k * 131) % 1000) + ":1:" + std::to_string(2 + k);
                return list;
            }
            if (c.substr(0, 5) == "Sound") return std::to_string(i % 50) + ":0";
            if (c.substr(0, 2) == "bo") return "FALSE";
            if (c == "AttackMagic" || c == "HaveMagic" || c == "FallItem") return "";
            return std::to_string(1 + i % 90);
        }));
    WriteFileReplacing("Init/Npc.SDB",
                       NamedRows(
                           TNpcClass::Columns(), kNpcs, [](int i) { return "NPC" + std::to_string(i); },
                           [](int i, std::string_view c) -> std::string {
                               // Two triples per NPC, for its own number and the next: NPC 5
                               // carries ITEM5:1:3 and ITEM6:2:5.
                               if (c == "HaveItem")
                                   return ItemName(i % kItems) + ":1:3:" + ItemName((i + 1) % kItems) + ":2:5";
                               if (c.substr(0, 5) == "Sound") return "1:0";
                               if (c.substr(0, 2) == "bo") return "FALSE";
                               if (c == "ViewName" || c == "NpcText" || c == "HaveMagic" || c == "AttackMagic")
                                   return "V" + std::to_string(i);
                               return std::to_string(1 + i % 90);
                           }));
    WriteFileReplacing("Init/DynamicObject.Sdb",
                       NamedRows(TDynamicObjectClass::Columns(), kDynamicKinds, DynamicName,
                                 [](int i, std::string_view c) -> std::string {
                                     if (c == "GuardPos") return "1:0:0:1:1:1";
                                     // The comparison is case-sensitive, so both spellings of the
                                     // prefix are tested. Without the second one, SOUND columns
                                     // would fall to the S test below and get "1:2".
                                     if (c.substr(0, 5) == "Sound" || c.substr(0, 5) == "SOUND") return "1:0";
                                     if (c.substr(0, 2) == "bo") return "FALSE";
                                     if (c == "ViewName" || c == "EventSay" || c == "EventAnswer")
                                         return "V" + std::to_string(i);
                                     if (c == "EventItem" || c == "EventDropItem") return "";
                                     // Catches the columns starting with S or E that are left
                                     // over. It has to stay behind the Sound, EventSay,
                                     // EventAnswer, EventItem and EventDropItem tests, which it
                                     // would otherwise swallow.
                                     if (c[0] == 'S' || c[0] == 'E') return "1:2";
                                     return std::to_string(1 + i % 90);
                                 }));
}

// A map's dynamic-object placement of `rows` rows, each naming five items, two creatures and
// five start cells.
std::string CreateDynamicRows(int rows) {
    const auto& columns = CreateDynamicObjectColumns();
    std::string table = TableHeader("Index", columns) + "\r\n";
    for (int i = 0; i < rows; ++i) {
        // Index counts from 1, while the values in the row are computed from i, which counts from
        // 0.
        table += std::to_string(i + 1);
        for (std::string_view c : columns) {
            table += ',';
            if (c == "Name") table += DynamicName(i % kDynamicKinds);
            else if (c == "NeedItem" || c == "GiveItem" || c == "DropItem") {
                // Five items 17 apart, so they differ within a row. NeedItem takes pairs and the
                // other two take triples: for i = 2 the cell begins ITEM2:1:ITEM19:1 for NeedItem
                // and ITEM2:1:4:ITEM19:1:4 for the others.
                for (int k = 0; k < 5; ++k)
                    table += (k ? ":" : "") + ItemName((i + k * 17) % kItems) + (c == "NeedItem" ? ":1" : ":1:4");
            } else if (c == "DropMop") table += MonsterName(i % kMonsters) + ":1";
            else if (c == "CallNpc") table += "NPC" + std::to_string(i % kNpcs) + ":1";
            else if (c == "NeedSkill") table += "";
            else if (c == "X" || c == "Y") table += "10:20:30:40:50";
            else if (c == "boDelay") table += "FALSE";
            else table += std::to_string(i % 90);
        }
        table += ",\r\n";
    }
    return table;
}

// A working folder holding the generated tables; the process works in it while alive.
struct GeneratedWorld {
    std::string dir, previous;
    GeneratedWorld() {
        char tmpl[] = "/tmp/gamedata-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        // The old folder is kept before the change, for the destructor to return to. The change
        // itself must come before the writes below, all of which use relative paths.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::filesystem::create_directories("Init");
        std::filesystem::create_directories("Setting");
        const auto& columns = TItemClass::ItemColumns();
        std::string table = TableHeader("Name", columns) + "\r\n";
        for (int i = 0; i < kItems; ++i) {
            table += ItemName(i);
            for (std::string_view c : columns) {
                table += ',';
                // The order of the tests matters: JobKind and Material are filled only for the
                // first kRecipes items, and every later item falls through to "0" for its
                // Material. The materials are items from 5000 up, so no recipe uses another
                // recipe's product. Item 100 gets ITEM5003:2:ITEM5111:3. The first material and
                // its count come from i % 97 and i / 97, which together fix i, so no two recipes
                // have the same list.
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
        WriteCreatureTables();
    }
    ~GeneratedWorld() {
        // Leaves the folder before deleting it, so the process does not stay in a directory that
        // is gone.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
};

void BM_GameDataStartup(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    for (auto _ : state) {
        // A new set for each iteration, so every start-up begins from nothing instead of reloading
        // filled tables.
        GlobalInstances tables;
        if (!GameDataStartup(tables)) state.SkipWithError("start-up failed");
        benchmark::DoNotOptimize(ItemClass->ItemCount());
        // The recipe check and the shutdown stay out of the measured time. The shutdown still has
        // to happen in each iteration, before the next start-up.
        state.PauseTiming();
        if (ItemMaterialClass->Count() != kRecipes) state.SkipWithError("recipes missing");
        GameDataShutdown(tables);
        state.ResumeTiming();
    }
    state.counters["items"] = kItems;
    state.counters["recipes"] = kRecipes;
    state.counters["arts"] = kArts + kGuildArts;
    state.counters["monsters"] = kMonsters;
    state.counters["npcs"] = kNpcs;
    state.counters["dynamic kinds"] = kDynamicKinds;
}
BENCHMARK(BM_GameDataStartup)->Unit(benchmark::kMillisecond);

void BM_ItemLookupByName(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    GlobalInstances tables;
    GameDataStartup(tables);
    std::vector<std::string> names;
    // Names are built ahead so that the loop times the lookup and not the making of strings. Every
    // seventh item gives 1,429 names, which the loop goes through in turn, so it does not ask for
    // one and the same row each time.
    for (int i = 0; i < kItems; i += 7) names.push_back(ItemName(i));
    size_t k = 0;
    TItemData d;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ItemClass->GetItemData(names[k], d));
        if (++k == names.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
    GameDataShutdown(tables);
}
BENCHMARK(BM_ItemLookupByName);

void BM_GetMonsterData(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    GlobalInstances tables;
    GameDataStartup(tables);
    std::vector<std::string> names;
    for (int i = 0; i < kMonsters; i += 7) names.push_back(MonsterName(i));
    size_t k = 0;
    for (auto _ : state) {
        // The names asked for are MON0, MON7 and so on, all present in the table, so this measures
        // successful lookups only.
        benchmark::DoNotOptimize(MonsterClass->GetMonsterData(names[k]));
        if (++k == names.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
    GameDataShutdown(tables);
}
BENCHMARK(BM_GetMonsterData);

// One drop check against a registry of 100,000 monster pairs and the NPCs' 4,000.
void BM_CheckChance(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    GlobalInstances tables;
    GameDataStartup(tables);
    // At least 100,000 is asked for, not exactly that, because the NPCs' pairs are counted in the
    // same registry.
    if (RandomClass->Count() < kMonsters * kMonsterItems) state.SkipWithError("chances missing");
    std::vector<std::pair<std::string, std::string>> pairs;
    // Repeats the HaveItem formula of the monster table with k = i % 10, so each pair is a
    // registered one: i = 13 gives k = 3 and 91 + 393 = 484, hence ITEM484 with MON13. Steps of 13
    // bring in all ten carried positions in turn.
    for (int i = 0; i < kMonsters; i += 13)
        pairs.emplace_back(ItemName((i * 7 + (i % kMonsterItems) * 131) % 1000), MonsterName(i));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RandomClass->CheckChance(pairs[k].first, pairs[k].second));
        if (++k == pairs.size()) k = 0;
    }
    state.counters["pairs"] = RandomClass->Count();
    state.SetItemsProcessed(state.iterations());
    GameDataShutdown(tables);
}
BENCHMARK(BM_CheckChance);

// The stall of a map reset: its dynamic-object placement read again.
void BM_LoadCreateDynamicObject(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    GlobalInstances tables;
    GameDataStartup(tables);
    const int rows = int(state.range(0));
    // Written after start-up and outside the loop; each iteration reads this one file again.
    WriteFileReplacing("Setting/CreateDynamicObject1.SDB", CreateDynamicRows(rows));
    std::vector<TCreateDynamicObjectData> list;
    for (auto _ : state) {
        LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject1.SDB", list);
        // The list is reused between iterations, so this also shows that each load replaces the
        // old rows: appending would give twice the count on the second pass.
        if (int(list.size()) != rows) state.SkipWithError("rows missing");
    }
    // Counts rows, not loads, so the rates for 100 and 1,000 rows can be compared directly.
    state.SetItemsProcessed(state.iterations() * rows);
    GameDataShutdown(tables);
}
BENCHMARK(BM_LoadCreateDynamicObject)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
}  // namespace

// The stall of each guild-art creation: every martial art and level table read again.
void BM_MagicLoadAll(benchmark::State& state) {
    SetLogFilesEnabled(false);
    GeneratedWorld world;
    TMagicClass magic;
    // Checked before any call to LoadAll here: the constructor has already read both art tables,
    // and the count covers ordinary and guild arts together.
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
        // GetMagicData fills d and Calculate then works on that same d, so the two must run in
        // this order. The time reported is for both together.
        if (!magic.GetMagicData(names[k], d, 123456)) state.SkipWithError("art missing");
        magic.Calculate(d);
        // Handing one resulting field to the library keeps the compiler from dropping the work as
        // unused.
        benchmark::DoNotOptimize(d.LifeData.DamageBody);
        if (++k == names.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetMagicDataCalculate);

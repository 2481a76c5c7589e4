// The load run among monsters: the real server on a copy of the demo world whose map 2 holds
// a generated placement table of 20,000 TOKKI and NEUKDAE and whose death-position table is
// empty (so a record on map 2 starts there), with its chest, the statue and the mine spots,
// and 2,000 bots of tools/fakegate logging in and walking all over map 2's field. Process
// Count 40 (a monster thinks every 500 passes) and 2,000 (as the players' load run; every 20
// passes). The main loop's pass times come from the status 60 s after the last login; the
// goal is a p99 of at most 5 ms. The second run spreads the same monsters and bots over an
// open field of 1,080 x 1,080 cells that replaces map 2's grid in the copy: the ordinary
// density of a large field (one monster in 58 cells).
// Run by hand (it takes minutes): bench_monsters_load; MONSTERS_LOAD_BOTS,
// MONSTERS_LOAD_MONSTERS and MONSTERS_LOAD_SECONDS change the 2,000, the 20,000 and the 60 s.
#include "LoadRun.h"
#include "MonsterPlacement.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "world/MapUnit.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The open part of a field (both axes, inclusive), and the part of it the bots keep to.
struct Field {
    int32_t low, high;
    std::string botArea;
};
const Field kSaekdal{10, 245, "20:20:235:235"};
constexpr int32_t kWideSide = 1080;
const Field kWide{10, kWideSide - 11, "20:20:1059:1059"};

// A square map file of `side` cells, open inside `field` and blocked around it.
std::string OpenFieldMap(int32_t side, const Field& field) {
    std::string b = std::string("YRQMAP2") + '\0';
    for (int32_t v : {side, side})
        for (int i = 0; i < 4; ++i) b.push_back(char(uint32_t(v) >> (8 * i)));
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            b.push_back(x >= field.low && x <= field.high && y >= field.low && y <= field.high ? '\0' : '\1');
    return b;
}

void RunOnField(benchmark::State& state, const Field& field, bool wide) {
    SetLogFilesEnabled(false);
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    if (wide) world.Write("Smp/saekdal.map", OpenFieldMap(kWideSide, field));
    TMaper grid(world.File("Smp/saekdal.map"));
    if (grid.Width() == 0) {
        state.SkipWithError("build the demo world's maps first (the demo_data target)");
        return;
    }
    const long monsters = bench::EnvOr("MONSTERS_LOAD_MONSTERS", 20000);
    world.Write("Setting/CreateMonster2.SDB",
                bench::MonsterPlacementTable(int32_t(monsters), field.low, field.high,
                                             [&grid](int32_t x, int32_t y) { return grid.IsMoveable(x, y); }));
    world.Write("Init/PosByDie.SDB", "Index,Server,DestServer,DestX,DestY,\r\n");
    // Map 2's chest and mine spots come with the copy; the town's statue, with its speech, joins
    // them on an open cell of the field.
    uint16_t statueX = 130, statueY = 130;
    grid.GetNearXy(statueX, statueY, 10);
    world.Write("Setting/CreateDynamicObject2.SDB", world.Read("Setting/CreateDynamicObject2.SDB") +
                                                        "2,SEOKSANG,0,,,,,,," + std::to_string(statueX) + "," +
                                                        std::to_string(statueY) + ",0,0,0,0,FALSE,\r\n");

    bench::LoadRun run;
    run.ProcessCount = state.range(0);
    run.Bots = bench::EnvOr("MONSTERS_LOAD_BOTS", 2000);
    run.SettleSeconds = bench::EnvOr("MONSTERS_LOAD_SECONDS", 60);
    run.ExtraStaySeconds = 80;
    run.WorldDir = world.Path();
    run.BotArgs = {"--map", "2", "--area", field.botArea, "--prefix", "Field"};
    state.counters["monsters_placed_by_table"] = double(monsters);
    bench::RunLoad(state, run);
}

void MonstersLoad(benchmark::State& state) { RunOnField(state, kSaekdal, false); }
void MonstersLoadWideField(benchmark::State& state) { RunOnField(state, kWide, true); }

BENCHMARK(MonstersLoad)->Arg(40)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(MonstersLoadWideField)->Arg(40)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

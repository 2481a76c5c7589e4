// The load run among monsters: the real server on a copy of the demo world whose map 2 holds
// a generated placement table of 20,000 TOKKI and NEUKDAE and whose death-position table is
// empty (so a record on map 2 starts there), and 2,000 bots of tools/fakegate logging in and
// walking all over map 2's field. Process Count 40 (a monster thinks every 500 passes) and
// 2,000 (as the players' load run; every 20 passes). The main loop's pass times come from
// the status 60 s after the last login; the goal is a p99 of at most 5 ms. Run by hand (it
// takes minutes): bench_monsters_load; MONSTERS_LOAD_BOTS, MONSTERS_LOAD_MONSTERS and
// MONSTERS_LOAD_SECONDS change the 2,000, the 20,000 and the 60 s.
#include "LoadRun.h"
#include "MonsterPlacement.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "world/MapUnit.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Map 2's open field, and the part of it the bots keep to.
constexpr int32_t kFieldLow = 10, kFieldHigh = 245;
const char kBotArea[] = "20:20:235:235";

void MonstersLoad(benchmark::State& state) {
    SetLogFilesEnabled(false);
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    TMaper grid(world.File("Smp/saekdal.map"));
    if (grid.Width() == 0) {
        state.SkipWithError("build the demo world's maps first (the demo_data target)");
        return;
    }
    const long monsters = bench::EnvOr("MONSTERS_LOAD_MONSTERS", 20000);
    world.Write("Setting/CreateMonster2.SDB",
                bench::MonsterPlacementTable(int32_t(monsters), kFieldLow, kFieldHigh,
                                             [&grid](int32_t x, int32_t y) { return grid.IsMoveable(x, y); }));
    world.Write("Init/PosByDie.SDB", "Index,Server,DestServer,DestX,DestY,\r\n");

    bench::LoadRun run;
    run.ProcessCount = state.range(0);
    run.Bots = bench::EnvOr("MONSTERS_LOAD_BOTS", 2000);
    run.SettleSeconds = bench::EnvOr("MONSTERS_LOAD_SECONDS", 60);
    run.ExtraStaySeconds = 80;
    run.WorldDir = world.Path();
    run.BotArgs = {"--map", "2", "--area", kBotArea, "--prefix", "Field"};
    state.counters["monsters_placed_by_table"] = double(monsters);
    bench::RunLoad(state, run);
}

BENCHMARK(MonstersLoad)->Arg(40)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

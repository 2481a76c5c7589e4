// The load run: the real server (from this build tree) on a CPU of its own, 2,000 bots of
// tools/fakegate through 10 gates walking and talking in map 1's town, and this process with
// the bots on the other CPUs. Process Count is set on the console (2,000: every player each
// pass; 40, the default: a player's turn every 50 passes). 60 s after the last login the
// main loop's pass times are read from the status, and the bots' latency per kind when they
// have logged out. Run by hand (it takes minutes): bench_player_load; PLAYER_LOAD_BOTS and
// PLAYER_LOAD_SECONDS change the bot count and the 60 s for a quicker look.
#include "LoadRun.h"

#include <benchmark/benchmark.h>

namespace {

void PlayerLoad(benchmark::State& state) {
    bench::LoadRun run;
    run.ProcessCount = state.range(0);
    run.Bots = bench::EnvOr("PLAYER_LOAD_BOTS", 2000);
    run.SettleSeconds = bench::EnvOr("PLAYER_LOAD_SECONDS", 60);
    bench::RunLoad(state, run);
}

BENCHMARK(PlayerLoad)->Arg(2000)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

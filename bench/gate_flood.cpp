// Logins without pacing: 2,000 bots of tools/fakegate through 10 gates log in at once on the
// demo world, whose user unit welcomes each player to the whole map (about two million
// welcomes), so the gates' send buffers fill. Counts the logins the gates heard answered, the
// server's user count, the players let in whose map never came and the bots the server
// closed after their login (a keep-alive that never reached its client closes so). Run by hand: bench_gate_flood; GATE_FLOOD_BOTS and
// GATE_FLOOD_SECONDS change the bot count and the 20 s the bots stay after the last login.
#include "LoadRun.h"

#include <benchmark/benchmark.h>

namespace {

void GateFlood(benchmark::State& state) {
    bench::LoadRun run;
    run.Bots = bench::EnvOr("GATE_FLOOD_BOTS", 2000);
    run.SettleSeconds = bench::EnvOr("GATE_FLOOD_SECONDS", 20);
    run.LoginGapMs = 0;
    // The bots stay past the reading even when fakegate waits its full minute for answers.
    run.ExtraStaySeconds = 75;
    bench::RunLoad(state, run);
}

BENCHMARK(GateFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

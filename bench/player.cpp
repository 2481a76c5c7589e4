// The player's costs as the number of players grows: one login, start and logout beside 0,
// 100 or 1,000 players in view; one user-list pass over 2,000 idle players at budget 40 and
// at budget 2,000 (all of them); one idle player's update; one map message to 2,000 players.
// The gate behind them is a sink; emptying its buffers, the save queue and the wait list is
// not timed.
#include "PlayerBenchWorld.h"
#include "harness/CharacterRecord.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Record(const std::string& name, uint16_t x, uint16_t y) {
    harness::CharacterSpec spec;
    spec.Name = name;
    spec.X = x;
    spec.Y = y;
    return harness::BuildCharacterRecord(spec);
}

// n players on random free cells of the square of the given side around (cx, cy).
void Populate(PlayerBenchWorld& world, int n, int32_t cx, int32_t cy, int32_t side) {
    Mt19937Source rng(1);
    for (int i = 0; i < n; ++i) {
        const auto x = uint16_t(cx - side / 2 + int32_t(BoundedDraw(rng, uint32_t(side))));
        const auto y = uint16_t(cy - side / 2 + int32_t(BoundedDraw(rng, uint32_t(side))));
        world.Join(Record("P" + std::to_string(i), x, y));
        world.Flush();
    }
}

void BM_LoginStartLogout(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    // The others stand in the cells the hub reaches around the login cell.
    Populate(world, int(state.range(0)), 500, 500, 40);
    const uint32_t id = 1000000;
    int64_t round = 0;
    for (auto _ : state) {
        // A new name each time: a name that just left waits before it may come back.
        state.PauseTiming();
        const std::vector<uint8_t> r = Record("B" + std::to_string(round++), 500, 500);
        state.ResumeTiming();
        world.connectors.CreateConnect(0, id, r.data(), r.size());
        world.connectors.DeleteConnect(0, id);
        EmptyGraveyard();
        state.PauseTiming();
        world.Flush();
        state.ResumeTiming();
    }
    if (world.users.Count() != state.range(0)) state.SkipWithError("a player was refused");
}
BENCHMARK(BM_LoginStartLogout)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_UserListPass(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    Populate(world, 2000, 500, 500, 1000);
    const int32_t budget = ProcessListCount;
    ProcessListCount = int32_t(state.range(0));
    for (auto _ : state) world.users.Update(CurTick());
    ProcessListCount = budget;
    if (world.users.Count() != 2000) state.SkipWithError("a player was refused");
}
BENCHMARK(BM_UserListPass)->Arg(40)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One idle player's update as the user list makes it, the clock a pass further each time (so
// a keep-alive goes out every 50th).
void BM_IdleUserUpdate(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    Populate(world, 1, 500, 500, 10);
    TUser* user = world.users.GetUserByIndex(0);
    if (!user) {
        state.SkipWithError("no player");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        TickClock::Advance(10);
        user->Update(CurTick());
        if (++n % 1000 == 0) {
            state.PauseTiming();
            world.Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_IdleUserUpdate);

void BM_SendMapMessage(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    Populate(world, 2000, 500, 500, 1000);
    for (auto _ : state) {
        world.users.SendMapMessage(1, "The gates close at dusk.", 2);
        state.PauseTiming();
        world.Drain();
        state.ResumeTiming();
    }
    if (world.users.Count() != 2000) state.SkipWithError("a player was refused");
}
BENCHMARK(BM_SendMapMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

// One client message through a player's dispatch, with 0, 30 and 180 other players in the
// 3 x 3 sectors around it: a step (told to the sectors) and a chat line (told to the view).
// The server messages the others' handling writes go to a gate that takes every byte.
#include "PlayerBenchWorld.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kCentre = 100;

// The mover in the middle of a map, the others on rows above and below its path. The gate
// keeps the server's own buffer size.
class Crowd {
public:
    explicit Crowd(int32_t others) : world_(200, TServerSettings{}.BufferSizeS2S) {
        Login("Mover", kCentre, kCentre);
        const uint16_t rows[] = {84, 88, 92, 108, 112, 116};
        for (int32_t i = 0; i < others; ++i) Login("P" + std::to_string(i), uint16_t(82 + i % 36), rows[i / 36]);
        mover = world_.users.GetUserByName("Mover");
        Pump();
    }
    // The gate pump that writes the replies out.
    void Pump() { world_.Drain(); }

    TUser* mover = nullptr;

private:
    void Login(const std::string& name, uint16_t x, uint16_t y) {
        const TDBRecord r = BareRecord(name, x, y);
        world_.Join(r.data(), r.size());
    }

    PlayerBenchWorld world_;
};

std::vector<uint8_t> MoveBody(uint16_t dir, uint16_t x, uint16_t y) {
    return {11, uint8_t(dir), uint8_t(dir >> 8), uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
}

void BM_DispatchMove(benchmark::State& state) {
    Crowd crowd(int32_t(state.range(0)));
    TUser* u = crowd.mover;
    uint16_t dir = 2;
    int64_t n = 0;
    for (auto _ : state) {
        // Back and forth along the free row, one step every 10 ticks (no burst).
        TickClock::Advance(10);
        const std::vector<uint8_t> body = MoveBody(dir, u->BasicData.X, u->BasicData.Y);
        u->MessageProcess(body.data(), body.size());
        dir = dir == 2 ? 6 : 2;
        if ((++n & 255) == 0) {
            state.PauseTiming();
            crowd.Pump();
            state.ResumeTiming();
        }
    }
    if (u->BasicData.Y != kCentre) state.SkipWithError("the mover left its row");
}
BENCHMARK(BM_DispatchMove)->Arg(0)->Arg(30)->Arg(180);

void BM_DispatchSay(benchmark::State& state) {
    Crowd crowd(int32_t(state.range(0)));
    TUser* u = crowd.mover;
    const std::string line = "Anyone selling a healing potion near the east gate?";
    std::vector<uint8_t> body = {12, uint8_t(line.size()), 0};
    body.insert(body.end(), line.begin(), line.end());
    int64_t n = 0;
    for (auto _ : state) {
        TickClock::Advance(50);
        u->MessageProcess(body.data(), body.size());
        if ((++n & 255) == 0) {
            state.PauseTiming();
            crowd.Pump();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DispatchSay)->Arg(0)->Arg(30)->Arg(180);

}  // namespace

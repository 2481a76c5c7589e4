// One client message through a player's dispatch, with 0, 30 and 180 other players in the
// 3 x 3 sectors around it: a step (told to the sectors) and a chat line (told to the view).
// The server messages the others' handling writes go to a gate that takes every byte.
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/uManager.h"

#include "../tests/world/WorldFixture.h"
#include "gate/SinkSocket.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kCentre = 100;

// The mover in the middle of a map, the others on rows above and below its path.
class Crowd {
public:
    explicit Crowd(int32_t others) {
        SetLogFilesEnabled(false);
        previousWaits_ = WaitPlayerList;
        WaitPlayerList = &waits_;
        maps_.Add(MakeMap(1, 200, 200));
        UserList = &users_;
        GateConnectorList = &gates_;
        ConnectorList = &connectors_;
        gates_.AddGate(&gate_);
        gates_.SetWriteAllow(&gate_);
        Login(1, "Mover", kCentre, kCentre);
        const uint16_t rows[] = {84, 88, 92, 108, 112, 116};
        for (int32_t i = 0; i < others; ++i)
            Login(uint32_t(i + 2), "P" + std::to_string(i), uint16_t(82 + i % 36), rows[i / 36]);
        mover = users_.GetUserByName("Mover");
        Pump();
    }
    ~Crowd() {
        const uint32_t logins = uint32_t(users_.Count());
        for (uint32_t id = 1; id <= logins; ++id) connectors_.DeleteConnect(0, id);
        EmptyGraveyard();
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
        WaitPlayerList = previousWaits_;
    }
    // The gate pump that writes the replies out.
    void Pump() { gates_.Update(CurTick()); }

    TUser* mover = nullptr;

private:
    void Login(uint32_t id, const std::string& name, uint16_t x, uint16_t y) {
        TDBRecord r{};
        std::memcpy(r.data(), name.data(), name.size());
        TDBRecordAccess a(r);
        a.SetServerId(1);
        a.SetX(x);
        a.SetY(y);
        r[kPayDataOffset + 60] = 1;
        connectors_.CreateConnect(0, id, r.data(), r.size());
    }

    ScopedManualClock clock_{1000};
    TWaitPlayerList waits_;
    TWaitPlayerList* previousWaits_ = nullptr;
    TManagerList maps_;
    ScopedManagerList mapScope_{&maps_};
    TUserList users_;
    SinkSocket gate_;
    TGateConnectorList gates_;
    TConnectorList connectors_;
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

#pragma once
// The smallest world the link tests need: a manual clock, the connector list installed as
// the global, the gate window (database and battle links) and the fake peers on loopback.
#include "harness/FakeBattleServer.h"
#include "harness/FakeDbServer.h"
#include "harness/FakeGate.h"
#include "frame/FGate.h"
#include "frame/uConnect.h"
#include "frame/uGlobal.h"
#include "common/PlayerFixture.h"
#include "player/UUser.h"
#include "frame/uUtil.h"
#include "platform/TickClock.h"

#include <memory>

namespace linktest {

// The connector list, the player list it logs players into and the waiting list of names
// that just left.
class ScopedConnectorList {
public:
    TConnectorList& operator*() { return list_; }
    TConnectorList* operator->() { return &list_; }

private:
    ScopedArtsTable arts_;
    ScopedLoginMap loginMap_;
    ScopedGlobal<TWaitPlayerList> waits_{WaitPlayerList, std::make_unique<TWaitPlayerList>()};
    ScopedGlobal<TUserList> users_{UserList, std::make_unique<TUserList>()};
    TConnectorList list_;
    ScopedGlobal<TConnectorList> installed_{ConnectorList, list_};
};

// A byte of the record's reserved word, which the server passes on unchanged.
constexpr size_t kMarkerAt = 4431;

// A character record with a name, an account and a pay kind that never runs out.
inline std::vector<uint8_t> Record(const std::string& name, uint8_t marker = 0) {
    harness::CharacterSpec spec;
    spec.Name = name;
    std::vector<uint8_t> r = harness::BuildCharacterRecord(spec);
    r[kMarkerAt] = marker;
    return r;
}

struct GateWorld {
    ScopedLoginTables loginTables;
    explicit GateWorld(uint16_t dbPort, uint16_t battlePort) {
        TGateWindowSettings s;
        s.DbPort = dbPort;
        s.BattlePort = battlePort;
        gate = std::make_unique<TfrmGate>(s);
        gate->SetBattleGateOpen = [this](bool open) { battleGateCalls.push_back(open); };
        gate->FormCreate();
    }
    ~GateWorld() { gate->FormDestroy(); }

    // One main-loop pass of the connector list at the present tick.
    void Pass() { connectors->Update(CurTick()); }

    ScopedManualClock clock{1000};
    ScopedConnectorList connectors;
    std::unique_ptr<TfrmGate> gate;
    std::vector<bool> battleGateCalls;
};

}  // namespace linktest

#include "../transport/FakeSocket.h"
#include "frame/uGConnect.h"

namespace linktest {

// One gate on an in-memory socket, installed as the gate list; what the server writes to
// the gate is cut into gate packets.
class MemoryGate {
public:
    MemoryGate() {
        list_.AddGate(&socket_);
        list_.SetWriteAllow(&socket_);
    }
    std::vector<harness::GatePacket> Packets() {
        list_.Update(CurTick());
        std::vector<uint8_t> bytes(socket_.sent.begin(), socket_.sent.end());
        socket_.sent.clear();
        for (auto& p : harness::CutGatePackets(bytes)) got_.push_back(p);
        return got_;
    }

private:
    FakeSocket socket_;
    TGateConnectorList list_;
    ScopedGlobal<TGateConnectorList> installed_{GateConnectorList, list_};
    std::vector<harness::GatePacket> got_;
};

}  // namespace linktest

#pragma once
// The world the in-process player benches stand in: a manual clock, one map, the wait, user,
// gate and connection lists and a UDP reporter that sends nothing installed as the globals, a
// gate that takes every byte and a save link that accepts every save. Players join through the connection list as from the database.
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUdpReport.h"
#include "frame/uUtil.h"
#include "common/gamedata/ArtsTable.h"
#include "common/LoginTables.h"
#include "gate/SinkSocket.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/BasicObj.h"
#include "common/world/WorldFixture.h"
#include "world/uManager.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A table installed as its global for as long as it lives. Declared before the world it
// outlives it, so the players leave while they can still look their items and arts up.
template <class T>
class InstalledTable {
public:
    explicit InstalledTable(T*& global) : global_(global) { global_ = &table; }
    ~InstalledTable() { global_ = nullptr; }
    InstalledTable(const InstalledTable&) = delete;
    InstalledTable& operator=(const InstalledTable&) = delete;

    T table;

private:
    T*& global_;
};

class PlayerBenchWorld {
public:
    // Map 1 of side x side cells; gateBuffer sizes the gate link's buffers.
    explicit PlayerBenchWorld(int32_t side, int32_t gateBuffer = 1 << 22) {
        SetLogFilesEnabled(false);
        ServerSettings.BufferSizeS2S = gateBuffer;
        ManagerList = &maps;
        WaitPlayerList = &waits;
        UserList = &users;
        GateConnectorList = &gates;
        ConnectorList = &connectors;
        UdpReporter = &reporter;
        map = maps.Add(MakeMap(1, side, side));
        gates.AddGate(&gate);
        gates.SetWriteAllow(&gate);
        connectors.Links().SendSaveUserData = [](const uint8_t*, size_t) { return true; };
    }
    ~PlayerBenchWorld() {
        // Everyone leaves while the lists are still installed.
        for (uint32_t id = 1; id < nextId_; ++id) connectors.DeleteConnect(0, id);
        EmptyGraveyard();
        maps.Clear();
        ManagerList = nullptr;
        WaitPlayerList = nullptr;
        UserList = nullptr;
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UdpReporter = nullptr;
    }
    PlayerBenchWorld(const PlayerBenchWorld&) = delete;
    PlayerBenchWorld& operator=(const PlayerBenchWorld&) = delete;

    // A player logs in from its record under the next connection id; the id is returned.
    uint32_t Join(const uint8_t* record, size_t size) {
        const uint32_t id = nextId_++;
        connectors.CreateConnect(0, id, record, size);
        return id;
    }
    uint32_t Join(const std::vector<uint8_t>& record) { return Join(record.data(), record.size()); }

    // One main-loop pass of the gate and connection lists: buffers out, one save sent.
    void Flush() {
        TickClock::Advance(10);
        gates.Update(CurTick());
        connectors.Update(CurTick());
        waits.Update(CurTick());
    }
    // The sink empties the gate's buffers; the clock stays.
    void Drain() { gates.Update(CurTick()); }

    ScopedManualClock clock{1000};
    ScopedArtsTable arts;
    ScopedLoginTables loginTables;
    TManagerList maps;
    TWaitPlayerList waits;
    TUserList users;
    TGateConnectorList gates;
    TConnectorList connectors;
    TUdpReporter reporter{nullptr};
    SinkSocket gate;
    TManager* map = nullptr;

private:
    uint32_t nextId_ = 1;
};

// A record with only a name and a place on map 1, the rest zero.
inline TDBRecord BareRecord(const std::string& name, uint16_t x, uint16_t y) {
    TDBRecord r{};
    std::memcpy(r.data(), name.data(), name.size());
    TDBRecordAccess a(r);
    a.SetServerId(1);
    a.SetX(x);
    a.SetY(y);
    r[kPayDataOffset + 60] = 1;
    return r;
}

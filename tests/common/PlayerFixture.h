#pragma once
// The smallest world a player needs: the connection, gate, user and map lists and a UDP
// reporter that sends nothing installed as the globals for one test (and removed after it), test maps built from bytes, one gate in
// memory whose packets the test reads back as server messages, and the tick driven by hand.
#include "character/uUserSub.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uGlobal.h"
#include "frame/uUtil.h"
#include "common/gamedata/ArtsTable.h"
#include "common/gate/MemorySocket.h"
#include "harness/CharacterRecord.h"
#include "harness/ServerMessages.h"
#include "common/LoginTables.h"
#include "platform/TickClock.h"
#include "common/PlayerTables.h"
#include "player/UUser.h"
#include "common/world/WorldFixture.h"
#include "world/uManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One server message as the client gets it: the body, code first.
struct ServerMessage {
    uint32_t Id = 0;  // connection id
    std::vector<uint8_t> Body;
    uint8_t Code() const { return Body.empty() ? 0 : Body[0]; }
    uint16_t U16(size_t at) const { return at + 2 <= Body.size() ? uint16_t(Body[at] | (Body[at + 1] << 8)) : 0; }
    uint32_t U32(size_t at) const {
        return at + 4 <= Body.size() ? uint32_t(U16(at)) | (uint32_t(U16(at + 2)) << 16) : 0;
    }
    std::string Text(size_t at, size_t width) const {
        std::string t;
        for (size_t i = at; i < at + width && i < Body.size() && Body[i]; ++i) t += char(Body[i]);
        return t;
    }
    std::string WordString(size_t at) const {
        const size_t n = U16(at);
        if (at + 2 + n > Body.size()) return {};
        return std::string(Body.begin() + long(at + 2), Body.begin() + long(at + 2 + n));
    }
    // The body as the bot client reads it: a typed record, failed when not its code's layout.
    harness::ServerRecord Read() const { return harness::ReadServerMessage(Body); }
};

struct PlayerWorld {
    // Destroyed last: retired objects are freed once every list is gone.
    struct GraveyardSweep {
        ~GraveyardSweep() { EmptyGraveyard(); }
    } sweep;
    ScopedManualClock clock{1000};
    ScopedLogCapture log;
    ScopedLoginTables loginTables;
    ScopedArtsTable arts;
    ScopedGlobal<TManagerList> managerList{ManagerList, std::make_unique<TManagerList>()};
    ScopedGlobal<TWaitPlayerList> waitList{WaitPlayerList, std::make_unique<TWaitPlayerList>()};
    ScopedGlobal<TUserList> userList{UserList, std::make_unique<TUserList>()};
    ScopedGlobal<TGateConnectorList> gateList{GateConnectorList, std::make_unique<TGateConnectorList>()};
    ScopedGlobal<TConnectorList> connectorList{ConnectorList, std::make_unique<TConnectorList>()};
    // Every item a player moves is reported; a test's own reporter stays.
    ScopedDefaultGlobal<TUdpReporter> reporter{UdpReporter, [] { return std::make_unique<TUdpReporter>(nullptr); }};
    TManagerList* maps = managerList.get();
    TUserList* users = userList.get();
    TConnectorList* connectors = connectorList.get();
    TGateConnectorList* gates = gateList.get();
    std::vector<std::unique_ptr<MemorySocket>> sockets;
    std::vector<harness::GatePacket> pending;  // read from the gates, not yet asked for

    PlayerWorld() { AddGate(); }

    // A gate in memory; the first one holds slot 0.
    MemorySocket* AddGate() {
        sockets.push_back(std::make_unique<MemorySocket>());
        MemorySocket* s = sockets.back().get();
        if (gates->AddGate(s)) gates->SetWriteAllow(s);
        return s;
    }

    // An open map of the given size; its columns are the test's to set.
    TManager* AddMap(int32_t serverId, int32_t w = 1000, int32_t h = 1000,
                     const std::function<uint8_t(int, int)>& flags = nullptr) {
        TManager* m = maps->Add(MakeMap(serverId, w, h, flags));
        m->MapName = "map" + std::to_string(serverId);
        return m;
    }

    // Logs a record in through the connection list, as gate message 0 does.
    TUser* Login(uint32_t id, const std::vector<uint8_t>& record, int32_t slot = 0) {
        connectors->CreateConnect(slot, id, record.data(), record.size());
        TConnector* c = connectors->GetConnectorById(id);
        return c ? users->GetUserByName(c->Name()) : nullptr;
    }
    // Logs the character in and loads its sub-objects from the record the login left.
    TUser* LoginLoaded(uint32_t id, const std::vector<uint8_t>& record) {
        TUser* u = Login(id, record);
        if (!u) return nullptr;
        TDBRecord& r = u->Connector->Record();
        u->Attrib->LoadFromRecord(r, CurTick());
        u->HaveMagic->LoadFromRecord(r);
        u->HaveItem->LoadFromRecord(r);
        u->WearItem->LoadFromRecord(r);
        return u;
    }
    TUser* Login(uint32_t id, const std::string& name) {
        harness::CharacterSpec spec;
        spec.Name = name;
        return Login(id, harness::BuildCharacterRecord(spec));
    }
    TUser* LoginAt(uint32_t id, const std::string& name, uint8_t serverId, uint16_t x, uint16_t y) {
        harness::CharacterSpec spec;
        spec.Name = name;
        spec.ServerId = serverId;
        spec.X = x;
        spec.Y = y;
        return Login(id, harness::BuildCharacterRecord(spec));
    }
    // Gate message 1: the client left.
    void Logout(uint32_t id, int32_t slot = 0) {
        connectors->DeleteConnect(slot, id);
        EmptyGraveyard();
    }

    // Every server message the gates sent since the last call, in order (gate message 3).
    // Packets of other connections stay for their own call.
    std::vector<ServerMessage> Messages(uint32_t id) {
        std::vector<ServerMessage> out;
        std::vector<harness::GatePacket> rest;
        for (auto& m : AllGatePackets()) {
            if (m.Msg == 3 && m.Id == id && m.Data.size() >= 2)
                out.push_back({m.Id, {m.Data.begin() + 2, m.Data.end()}});
            else if (m.Id != id) rest.push_back(std::move(m));
        }
        pending = std::move(rest);
        return out;
    }
    // The same messages read into typed records, as the bot client reads them.
    std::vector<harness::ServerRecord> Records(uint32_t id) {
        std::vector<harness::ServerRecord> out;
        for (const auto& m : Messages(id)) out.push_back(m.Read());
        return out;
    }
    // The packets of every gate since the last call (any kind).
    std::vector<harness::GatePacket> AllGatePackets() {
        gates->Update(CurTick());
        std::vector<harness::GatePacket> all = std::move(pending);
        pending.clear();
        for (auto& s : sockets)
            for (auto& p : s->Take()) all.push_back(std::move(p));
        return all;
    }
    // The codes of a message list, for order checks.
    static std::vector<int> Codes(const std::vector<ServerMessage>& ms) {
        std::vector<int> codes;
        for (const auto& m : ms) codes.push_back(m.Code());
        return codes;
    }

    // Map objects a test places beside its players; ended while the maps still stand.
    struct PlacedObjects {
        std::vector<std::unique_ptr<TestObject>> list;
        ~PlacedObjects() {
            for (auto& o : list) RetireObject(std::move(o));
        }
    } placed;
    TestObject* AddObject(TManager* map, int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER) {
        placed.list.push_back(std::make_unique<TestObject>(map, id, x, y, race));
        placed.list.back()->StartProcess();
        return placed.list.back().get();
    }
    // The object leaves its map (its cell is free again) and is freed after the pass.
    void RemoveObject(TestObject* object) {
        for (auto& o : placed.list)
            if (o.get() == object) RetireObject(std::move(o));
    }
};

// Map 1, where every login without a map of its own starts, for tests of the layers below the
// player that log players in; installed as the map list for as long as it lives.
struct ScopedLoginMap {
    std::unique_ptr<TManagerList> list = std::make_unique<TManagerList>();
    ScopedManagerList scope{list.get()};
    ScopedLoginMap() { list->Add(MakeMap(1, 600, 600)); }
};

// A hostile client: arbitrary bodies dispatched to a logged-in player standing next to
// another, the tick advancing between them. Besides the sanitizers, the target checks after
// every body that the player is still listed, indexed and on the grid once, that nothing
// was created, that the other player is untouched and that neither record changed.
//
// Input: records of [u8 ticks to advance][u16 size][size body bytes]; a size past the end
// takes what is left.
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include "../tests/world/WorldFixture.h"
#include "../tests/gate/SinkSocket.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kMapSize = 64;

TDBRecord Record(const char* name, uint16_t x, uint16_t y) {
    TDBRecord r{};
    std::memcpy(r.data(), name, std::strlen(name));
    TDBRecordAccess a(r);
    a.SetServerId(1);
    a.SetX(x);
    a.SetY(y);
    r[kPayDataOffset + 60] = 1;  // a pay kind that never runs out
    return r;
}

std::vector<uint8_t> BasicBytes(const TUser& u) {
    std::vector<uint8_t> b(BasicDataLayout::kSize);
    WriteBasicData(u.BasicData, b.data(), b.size());
    return b;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    ScopedManualClock clock(1000);
    TWaitPlayerList waits;
    TWaitPlayerList* previousWaits = WaitPlayerList;
    WaitPlayerList = &waits;
    // A small gate ring keeps each run fast.
    ServerSettings.BufferSizeS2S = 65536;
    // A blocked cell beside the player; built once, every run leaves the map empty again.
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, kMapSize, kMapSize, [](int x, int y) { return uint8_t(x == 30 && y == 29 ? 1 : 0); }));
        return list;
    }();
    ScopedManagerList mapScope(maps);
    TManager* map = maps->GetManagerByServerId(1);
    {
        TUserList users;
        UserList = &users;
        SinkSocket gate;
        TGateConnectorList gates;
        TConnectorList connectors;
        GateConnectorList = &gates;
        ConnectorList = &connectors;
        gates.AddGate(&gate);
        gates.SetWriteAllow(&gate);

        for (const auto& [id, name, x] : {std::tuple{1u, "Hanul", uint16_t(30)}, std::tuple{2u, "Doyun", uint16_t(33)}}) {
            const TDBRecord r = Record(name, x, 30);
            connectors.CreateConnect(0, id, r.data(), r.size());
        }
        TUser* hanul = users.GetUserByName("Hanul");
        TUser* doyun = users.GetUserByName("Doyun");
        Check(hanul && doyun);
        TConnector* hanulLink = connectors.GetConnectorById(1);
        TConnector* doyunLink = connectors.GetConnectorById(2);
        const TDBRecord hanulRecord = hanulLink->Record(), doyunRecord = doyunLink->Record();
        const std::vector<uint8_t> doyunBasic = BasicBytes(*doyun);
        const int32_t liveIds = LiveObjectIdCount();
        const int32_t id = hanul->BasicData.Id;

        for (size_t pos = 0; pos + 3 <= size;) {
            TickClock::Advance(data[pos]);
            size_t n = size_t(data[pos + 1]) | (size_t(data[pos + 2]) << 8);
            pos += 3;
            n = std::min(n, size - pos);
            // A body of exactly its size: a read past it is the sanitizer's to see.
            const std::vector<uint8_t> body(data + pos, data + pos + n);
            pos += n;
            hanul->MessageProcess(body.data(), body.size());

            Check(users.Count() == 2 && users.GetUserByName("Hanul") == hanul && users.GetUserById(id) == hanul);
            Check(hanul->BasicData.Id == id && hanul->Manager == map);
            Check(map->GetMaper()->GetUser(hanul->BasicData.X, hanul->BasicData.Y) == id);
            Check(hanul->Phone && hanul->Phone->RegisteredCount() == 2);
            Check(LiveObjectIdCount() == liveIds);
            Check(BasicBytes(*doyun) == doyunBasic);
            Check(hanulLink->Record() == hanulRecord && doyunLink->Record() == doyunRecord);
        }
        int32_t cells = 0;
        for (int32_t y = 0; y < kMapSize; ++y)
            for (int32_t x = 0; x < kMapSize; ++x) cells += map->GetMaper()->GetUser(x, y) == id;
        Check(cells == 1);

        connectors.DeleteConnect(0, 1);
        connectors.DeleteConnect(0, 2);
        EmptyGraveyard();
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
    }
    WaitPlayerList = previousWaits;
    return 0;
}

// Two hostile clients in an open exchange: arbitrary bodies dispatched to either player while
// both exchange windows are open with an offer on each side, the tick advancing between them.
// After every body the target checks that the inventory is locked exactly while a window's
// work copy exists, and that exactly while a storage, trade or shop window is open; that a
// record naming a partner names the other player; and that no piece was made or lost over
// both inventories, their worn items and the ground (only drugs may be used up).
//
// Input: records of [u8 ticks to advance, the top bit choosing the second player][u16 size]
// [size body bytes]; a size past the end takes what is left.
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/ItemObj.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include "FuzzTables.h"

#include "common/gamedata/ArtsTable.h"
#include "common/world/WorldFixture.h"
#include "../tests/gate/SinkSocket.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMapSize = 64;
constexpr uint8_t kDrugKind = 13;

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

void Check(bool ok) {
    if (!ok) std::abort();
}

TItemData Piece(const char* name, uint8_t kind, int32_t count, uint8_t wearPos = 0) {
    TItemData item;
    item.Name.Set(name);
    item.ViewName.Set(name);
    item.Kind = kind;
    item.WearPos = wearPos;
    item.Count = count;
    item.boDouble = count > 1;
    return item;
}

void Equip(TUser& user) {
    const TItemData pieces[] = {Piece("STONE", 0, 5), Piece("HERB", kDrugKind, 3), Piece("SHIRT", 6, 1, 2),
                                Piece("GOLD", 0, 99'999'999)};
    int32_t slot = 0;
    for (const TItemData& p : pieces) user.HaveItem->AddItemAt(slot++, p);
}

using TPieces = std::map<std::string, int64_t>;

void Count(TPieces& kept, TPieces& drugs, const TItemData& item) {
    if (item.Name.View().empty() || item.Count <= 0) return;
    (item.Kind == kDrugKind ? drugs : kept)[std::string(item.Name.View())] += item.Count;
}

void CountPieces(const std::vector<TUser*>& users, TManager& map, TPieces& kept, TPieces& drugs) {
    kept.clear();
    drugs.clear();
    for (TUser* u : users) {
        for (const TItemData& item : u->HaveItem->Slots()) Count(kept, drugs, item);
        TItemData worn;
        for (int32_t s = 0; s < TWearItemClass::kSlotCount; ++s)
            if (s != TWearItemClass::kMirrorSlot && u->WearItem->ViewItem(s, worn)) Count(kept, drugs, worn);
    }
    for (int32_t i = 0; i < map.ItemList()->Count(); ++i)
        if (auto* ground = dynamic_cast<TItemObject*>(map.ItemList()->At(i))) Count(kept, drugs, ground->Item());
}

void Deliver(TUser& u, std::vector<uint8_t> body) {
    TickClock::Advance(51);
    u.MessageProcess(body.data(), body.size());
}

std::vector<uint8_t> Drag(uint8_t to, int32_t targetId, uint16_t x, uint16_t y, uint16_t slot) {
    std::vector<uint8_t> b(23, 0);
    b[0] = 22;
    b[1] = 1;
    b[2] = to;
    std::memcpy(&b[7], &targetId, 4);
    std::memcpy(&b[15], &x, 2);
    std::memcpy(&b[17], &y, 2);
    std::memcpy(&b[19], &slot, 2);
    return b;
}

std::vector<uint8_t> CountAnswer(uint16_t slot, int32_t count) {
    std::vector<uint8_t> b(14, 0);
    b[0] = 27;
    b[1] = 1;
    std::memcpy(&b[2], &slot, 2);
    const uint32_t kind = CR_EXCHANGEADD;
    std::memcpy(&b[6], &kind, 4);
    std::memcpy(&b[10], &count, 4);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    if (LiveObjectIdCount() == 0) ResetObjectIdsForTest();
    ScopedManualClock clock(1000);
    const FuzzTables tables;
    ScopedArtsTable arts;
    TWaitPlayerList waits;
    TWaitPlayerList* previousWaits = WaitPlayerList;
    WaitPlayerList = &waits;
    ServerSettings.BufferSizeS2S = 65536;
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, kMapSize, kMapSize));
        return list;
    }();
    ScopedManagerList mapScope(maps);
    TManager* map = maps->GetManagerByServerId(1);
    map->boItemDrop = 1;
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

        for (const auto& [id, name, x] :
             {std::tuple{1u, "Hanul", uint16_t(30)}, std::tuple{2u, "Doyun", uint16_t(32)}}) {
            const TDBRecord r = Record(name, x, 30);
            connectors.CreateConnect(0, id, r.data(), r.size());
        }
        TUser* hanul = users.GetUserByName("Hanul");
        TUser* doyun = users.GetUserByName("Doyun");
        Check(hanul && doyun);
        Equip(*hanul);
        Equip(*doyun);
        // Hanul drops two stones on Doyun, and Doyun offers a herb: both windows open.
        Deliver(*hanul, Drag(3, doyun->BasicData.Id, 32, 30, 0));
        Deliver(*hanul, CountAnswer(0, 2));
        Deliver(*doyun, Drag(6, 0, 0, 0, 1));
        Deliver(*doyun, CountAnswer(1, 1));
        Check(hanul->ShowWindowClass->GetWindowKind() == WK_EXCHANGE);
        Check(doyun->ShowWindowClass->GetWindowKind() == WK_EXCHANGE);

        TPieces start, startDrugs, now, nowDrugs;
        CountPieces({hanul, doyun}, *map, start, startDrugs);
        for (size_t pos = 0; pos + 3 <= size;) {
            TickClock::Advance(data[pos] & 0x7F);
            TUser& who = (data[pos] & 0x80) ? *doyun : *hanul;
            size_t n = size_t(data[pos + 1]) | (size_t(data[pos + 2]) << 8);
            pos += 3;
            n = std::min(n, size - pos);
            const std::vector<uint8_t> body(data + pos, data + pos + n);
            pos += n;
            who.MessageProcess(body.data(), body.size());

            Check(users.Count() == 2);
            for (TUser* u : {hanul, doyun}) {
                Check(u->ShowWindowClass->WorkCopyRuleHolds());
                const int32_t partner = u->ShowWindowClass->GetExchangeData().PartnerId;
                const TUser* other = u == hanul ? doyun : hanul;
                Check(partner == 0 || partner == other->BasicData.Id);
            }
            CountPieces({hanul, doyun}, *map, now, nowDrugs);
            Check(now == start);
            for (const auto& [name, count] : nowDrugs) Check(count <= startDrugs[name]);
        }

        connectors.DeleteConnect(0, 1);
        connectors.DeleteConnect(0, 2);
        map->ItemList()->Clear();
        EmptyGraveyard();
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
    }
    WaitPlayerList = previousWaits;
    return 0;
}

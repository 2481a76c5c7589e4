#pragma once
// Logged-in players for one fuzz run: the wait, user, gate and connection lists installed as
// the globals for the run, the empty game-data tables and lists their commands reach (a table
// the target installed itself stays), one gate that swallows everything, the tick driven by
// hand and the run's map (shared by every run, emptied again at the end).
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "platform/TickClock.h"
#include "character/uUserSub.h"
#include "player/UUser.h"
#include "world/ItemObj.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include "FuzzTables.h"

#include "common/gamedata/ArtsTable.h"
#include "../tests/gate/SinkSocket.h"
#include "common/world/WorldFixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// The failed check's line is printed first: the stack of an inlined check does not show it.
inline void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed at line %d\n", line);
    std::abort();
}

// A character record on map 1 that never runs out of play time.
inline TDBRecord FuzzRecord(const char* name, uint16_t x, uint16_t y) {
    TDBRecord r{};
    std::memcpy(r.data(), name, std::strlen(name));
    TDBRecordAccess a(r);
    a.SetServerId(1);
    a.SetX(x);
    a.SetY(y);
    r[kPayDataOffset + 60] = 1;
    return r;
}

inline TItemData FuzzPiece(const char* name, uint8_t kind, int32_t count, uint8_t wearPos = 0) {
    TItemData item;
    item.Name.Set(name);
    item.ViewName.Set(name);
    item.Kind = kind;
    item.WearPos = wearPos;
    item.Count = count;
    item.boDouble = count > 1;
    return item;
}

// Every piece the players carry, wear or have laid in the crafting window, and every piece
// lying on the map's ground. A ground item already picked up waits in the list for its
// removal: the picker holds it.
inline void ForEachPiece(const std::vector<TUser*>& users, TManager& map,
                         const std::function<void(const TItemData&)>& f) {
    auto visit = [&](const TItemData& item) {
        if (!item.Name.View().empty() && item.Count > 0) f(item);
    };
    for (TUser* u : users) {
        for (const TItemData& item : u->HaveItem->Slots()) visit(item);
        TItemData piece;
        for (int32_t s = 0; s < TWearItemClass::kSlotCount; ++s)
            if (s != TWearItemClass::kMirrorSlot && u->WearItem->ViewItem(s, piece)) visit(piece);
        for (int32_t s = 0; s < THaveJobClass::kSlotCount; ++s)
            if (u->HaveJob->ViewSlot(s, piece)) visit(piece);
    }
    for (int32_t i = 0; i < map.ItemList()->Count(); ++i) {
        auto* ground = dynamic_cast<TItemObject*>(map.ItemList()->At(i));
        if (ground && !ground->boAllowDelete) visit(ground->Item());
    }
}

class FuzzPlayers {
public:
    explicit FuzzPlayers(TManagerList* maps) : mapScope_(maps) {
        SetLogFilesEnabled(false);
        // The same ids in every run (the first player 10000, the second 10010, ground items
        // from 10002), so that a stored input can name them.
        if (LiveObjectIdCount() == 0) ResetObjectIdsForTest();
        previousWaits_ = WaitPlayerList;
        WaitPlayerList = &waits_;
        // A small gate ring keeps each run fast.
        ServerSettings.BufferSizeS2S = 65536;
        UserList = &users_;
        GateConnectorList = &gates_;
        ConnectorList = &connectors_;
        gates_.AddGate(&gate_);
        gates_.SetWriteAllow(&gate_);
    }
    ~FuzzPlayers() {
        for (uint32_t id : ids_) connectors_.DeleteConnect(0, id);
        for (int32_t i = 0; i < ManagerList->Count(); ++i) ManagerList->GetManagerByIndex(i)->ItemList()->Clear();
        EmptyGraveyard();
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
        WaitPlayerList = previousWaits_;
    }
    FuzzPlayers(const FuzzPlayers&) = delete;
    FuzzPlayers& operator=(const FuzzPlayers&) = delete;

    TUser* Login(uint32_t id, const char* name, uint16_t x, uint16_t y) {
        const TDBRecord r = FuzzRecord(name, x, y);
        connectors_.CreateConnect(0, id, r.data(), r.size());
        ids_.push_back(id);
        return users_.GetUserByName(name);
    }
    TUserList& Users() { return users_; }
    TConnectorList& Connectors() { return connectors_; }

private:
    FuzzTables tables_;
    ScopedManualClock clock_{1000};
    ScopedArtsTable arts_;
    ScopedManagerList mapScope_;
    TWaitPlayerList waits_;
    TWaitPlayerList* previousWaits_ = nullptr;
    TUserList users_;
    SinkSocket gate_;
    TGateConnectorList gates_;
    TConnectorList connectors_;
    std::vector<uint32_t> ids_;
};

// Arbitrary bytes as the character record of a login: the player is created, started, updated
// for a few passes beside another player and logged out. Besides the sanitizers, the target
// checks that the saved record keeps every byte the player never writes, that the pay block
// and the bytes behind it come back as zeros, and that the saved record logged in and out once
// more comes back with the same attribute, worn and inventory blocks: a load and save of what
// the character objects wrote changes nothing.
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "player/uDBRecord.h"
#include "world/uManager.h"

#include "../tests/world/WorldFixture.h"
#include "../tests/gate/SinkSocket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The byte ranges no player step writes: name, account, sex, the two tags, the reserved word.
struct Range {
    size_t at, width;
};
constexpr Range kKept[] = {
    {DBRecordLayout::kName, DBRecordLayout::kNameWidth},
    {DBRecordLayout::kMasterName, DBRecordLayout::kNameWidth},
    {DBRecordLayout::kSex, DBRecordLayout::kSexWidth},
    {DBRecordLayout::kServerTag, DBRecordLayout::kTagWidth},
    {DBRecordLayout::kGroupTag, DBRecordLayout::kTagWidth},
    {DBRecordLayout::kReserved1, DBRecordLayout::kCompleteQuest - DBRecordLayout::kReserved1},
};

// The saved blocks of the character objects: attributes (experiences and pools), worn items,
// inventory.
constexpr Range kCharacterBlocks[] = {
    {DBRecordLayout::kLightExp, DBRecordLayout::kBasicMagicExp - DBRecordLayout::kLightExp},
    {DBRecordLayout::kWearItemArr, DBRecordLayout::kHaveMagicArr - DBRecordLayout::kWearItemArr},
};

// Items of every kind the character objects have rules for, under the demo records' names
// and a few short ones.
TItemClass* Items() {
    static TItemClass* const items = [] {
        auto* t = new TItemClass();
        t->LoadItemsFromBytes(
            "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,WearPos,WearShape,"
            "HitType,HitMotion,Attribute,cLife,SpecialKind,boColoring,\r\n"
            "GOLD,G,0,TRUE,1,1,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "HERBPOTION,H,13,TRUE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "IRONORE,I,0,TRUE,1,5,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "MOKGEOM,M,6,FALSE,1,100,100,FALSE,0,0,9,3,1,1,0,0,0,TRUE,\r\n"
            "MUMYEONOT,R,6,FALSE,1,100,100,FALSE,0,0,2,4,0,0,3,0,0,TRUE,\r\n"
            "GOKGAENGI,P,27,FALSE,1,100,100,FALSE,0,0,9,6,0,0,0,0,0,FALSE,\r\n"
            "MULTONG,W,35,FALSE,1,10,100,TRUE,500,10,0,0,0,0,0,0,0,FALSE,\r\n"
            "D,D,1,TRUE,5,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "E,E,32,TRUE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "C,C,36,FALSE,1,10,100,TRUE,500,100,0,0,0,0,0,40,7,FALSE,\r\n"
            "K,K,38,FALSE,1,10,0,FALSE,0,0,0,0,0,0,199,0,0,FALSE,\r\n"
            "L,L,41,FALSE,1,10,100,TRUE,500,100,0,0,0,0,0,0,0,FALSE,\r\n"
            "B,B,42,FALSE,1,10,0,FALSE,0,0,0,0,0,0,0,0,0,FALSE,\r\n"
            "T,T,44,FALSE,1,10,100,TRUE,500,100,0,0,0,0,0,0,8,FALSE,\r\n"
            "V,V,24,FALSE,1,10,100,FALSE,0,0,6,7,0,0,0,0,0,TRUE,\r\n"
            "U,U,29,FALSE,1,10,100,FALSE,0,0,8,8,0,0,0,0,0,FALSE,\r\n"
            "A,A,6,FALSE,1,10,100,FALSE,0,0,1,9,0,0,1,0,0,TRUE,\r\n"
            "F,F,6,FALSE,1,10,100,FALSE,0,0,5,9,0,0,0,0,0,FALSE,\r\n"
            "Z,Z,6,FALSE,1,10,100,FALSE,0,0,12,9,0,0,0,0,0,FALSE,\r\n");
        return t;
    }();
    return items;
}

// The maps a record's map byte may name: the fallback map and one of each start rule.
TManagerList* Maps() {
    static TManagerList* const maps = [] {
        auto* list = new TManagerList();
        list->Add(MakeMap(1, 64, 64));
        TManager* login = list->Add(MakeMap(2, 32, 32, [](int x, int y) -> uint8_t { return (x + y) % 3 == 0; }));
        login->LoginServerID = 1;
        login->LoginX = 20;
        login->LoginY = 21;
        TManager* timed = list->Add(MakeMap(3, 32, 32));
        timed->RegenInterval = 100;
        timed->TargetServerID = 300;  // above what the map byte holds
        timed->TargetX = timed->TargetY = 5;
        TManager* event = list->Add(MakeMap(4, 16, 16, [](int x, int) -> uint8_t { return x < 8; }));
        event->boEvent = 1;
        event->EventAge = 100;
        event->EventID = 2;
        event->EventX[1] = 31;
        event->EventY[1] = 31;
        event->boNotAllowPK = 1;
        return list;
    }();
    return maps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    ScopedManualClock clock(1);
    ServerSettings.BufferSizeS2S = 65536;
    ScopedManagerList mapScope(Maps());
    TItemClass* const previousItems = ItemClass;
    ItemClass = Items();
    TDBRecord input{};
    std::memcpy(input.data(), data, std::min(size, input.size()));
    {
        TWaitPlayerList waits;
        TUserList users;
        TGateConnectorList gates;
        TConnectorList connectors;
        WaitPlayerList = &waits;
        UserList = &users;
        GateConnectorList = &gates;
        ConnectorList = &connectors;
        std::vector<TDBRecord> saved;
        connectors.Links().SendSaveUserData = [&](const uint8_t* r, size_t n) {
            if (n != kDBRecordSize) std::abort();
            std::memcpy(saved.emplace_back().data(), r, n);
            return true;
        };
        SinkSocket gate;
        gates.AddGate(&gate);
        gates.SetWriteAllow(&gate);

        // Someone already on map 1 near the fallback cell, whom the fuzzed player may see.
        TDBRecord other{};
        std::memcpy(other.data(), "Watcher", 7);
        other[DBRecordLayout::kServerId] = 1;
        other[DBRecordLayout::kX] = other[DBRecordLayout::kY] = 60;
        other[kPayDataOffset + TPayData::kPayKindOffset] = 1;
        connectors.CreateConnect(0, 1, other.data(), other.size());

        connectors.CreateConnect(0, 2, input.data(), input.size());
        const bool in = connectors.GetConnectorById(2) != nullptr;
        for (int pass = 0; pass < 4; ++pass) {
            users.Update(CurTick());
            connectors.Update(CurTick());
            gates.Update(CurTick());
            TickClock::Advance(10);
        }
        const auto logout = [&](uint32_t id) {
            connectors.DeleteConnect(0, id);
            EmptyGraveyard();
            for (int pass = 0; pass < 4 && connectors.SaveListCount() > 0; ++pass) {
                TickClock::Advance(kSaveSendTicks);
                connectors.Update(CurTick());
            }
        };
        logout(2);
        if (in) {
            // The one save so far is the fuzzed player's: the other is still online.
            if (saved.size() != 1) std::abort();
            const TDBRecord& out = saved[0];
            for (const Range& r : kKept)
                if (std::memcmp(out.data() + r.at, input.data() + r.at, r.width) != 0) std::abort();
            for (size_t i = kPayDataOffset; i < kDBRecordSize; ++i)
                if (out[i] != 0) std::abort();

            // What the character objects saved loads and saves to the same bytes; the short
            // stay adds no whole second of play time.
            const TDBRecord first = out;
            // The pay block is the login's, not the player's: the second login brings it again.
            TDBRecord again = first;
            std::memcpy(again.data() + kPayDataOffset, input.data() + kPayDataOffset, kDBRecordSize - kPayDataOffset);
            // A name that just left may come back only after its wait.
            TickClock::Advance(kWaitPlayerTicks);
            waits.Update(CurTick());
            connectors.CreateConnect(0, 3, again.data(), again.size());
            if (!connectors.GetConnectorById(3)) std::abort();
            users.Update(CurTick());
            logout(3);
            if (saved.size() != 2) std::abort();
            for (const Range& r : kCharacterBlocks)
                if (std::memcmp(saved[1].data() + r.at, first.data() + r.at, r.width) != 0) std::abort();
        }
        connectors.DeleteConnect(0, 1);
        EmptyGraveyard();
        GateConnectorList = nullptr;
        ConnectorList = nullptr;
        UserList = nullptr;
        WaitPlayerList = nullptr;
    }
    ItemClass = previousItems;
    return 0;
}

#pragma once
// Two maps with real players, an item table, the quest tests and both gate lists, on a
// manual clock and a manual local time. The tests write their gate rows in code.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svQuest.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "player/uDBRecord.h"
#include "world/GateObj.h"
#include "world/GateObjEx.h"
#include "common/world/WorldTables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

struct GateWorld : PlayerWorld {
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TQuestClass> quests{QuestClass, std::make_unique<TQuestClass>()};
    ScopedWorldTables tables;
    TManager* town = AddMap(1, 200, 200);
    TManager* field = AddMap(2, 200, 200);
    ScopedGlobal<TGateList> gateList{GateList, std::make_unique<TGateList>()};
    ScopedGlobal<TGateListEx> gateListEx{GateListEx, std::make_unique<TGateListEx>()};
    uint32_t nextId = 0;

    GateWorld() {
        auto row = [](std::string name) {
            return FixtureRow{std::move(name),
                              {{"ViewName", "v"}, {"Kind", "0"}, {"boDouble", "TRUE"}, {"Price", "1"}}};
        };
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), {row("KEY"), row("HERB"), row("PASS")}));
    }
    ~GateWorld() {
        SetManualNow(std::nullopt);
        gateList->Clear();
        gateListEx->Clear();
        EmptyGraveyard();
    }

    // A warp gate on the town at (100, 100), Width 3, to (50, 60) on the field, eject (96, 100).
    static FixtureRow Gate(std::map<std::string, std::string> cells = {}, std::string name = "GATE") {
        std::map<std::string, std::string> row{{"ViewName", "gate"}, {"MapID", "1"}, {"X", "100"},  {"Y", "100"},
                                               {"TX", "50"},         {"TY", "60"},   {"EX", "96"},  {"EY", "100"},
                                               {"ServerId", "2"},    {"Kind", "0"},  {"Width", "3"}};
        for (auto& [k, v] : cells) row[k] = v;
        return {std::move(name), std::move(row)};
    }
    TGateObject* LoadGates(const std::vector<FixtureRow>& rows) {
        gateList->LoadFromBytes(MakeTable("GateName", TGateList::Columns(), rows));
        return gateList->Count() > 0 ? gateList->GateAt(0) : nullptr;
    }
    TGateObjectEx* LoadGatesEx(const std::vector<FixtureRow>& rows) {
        gateListEx->LoadFromBytes(MakeTable("GateName", TGateListEx::Columns(), rows));
        return gateListEx->Count() > 0 ? gateListEx->GateAt(0) : nullptr;
    }

    // A player of that age (hundredths of a year) on the town, or on the map of `serverId`.
    TUser* Player(std::string name, uint16_t x, uint16_t y, int32_t age = 1000,
                  const std::vector<harness::RecordItem>& have = {}, int32_t serverId = 1) {
        harness::FullCharacter c;
        c.Login.Name = std::move(name);
        c.Login.ServerId = serverId;
        c.Login.X = x;
        c.Login.Y = y;
        c.Sex = K("남");
        c.Exp[REC_LIGHTEXP] = GetLevelExpAt(age / 100, age % 100);
        for (size_t i = 0; i < have.size(); ++i) c.Have[i] = have[i];
        TUser* u = LoginLoaded(++nextId, harness::BuildFullRecord(c));
        EXPECT_NE(u, nullptr);
        EXPECT_EQ(u->GetAge(), age);
        Messages(u->Connector->ConnectionId());
        return u;
    }
    // One step of the player as its walk announces it; the cell stays the player's to take.
    void Step(TUser* u, uint16_t x, uint16_t y) {
        u->BasicData.NextX = x;
        u->BasicData.NextY = y;
        TSubData sub;
        u->Phone->SendMessage(0, FM_MOVE, sub, u->BasicData);
    }
    // The chat lines the player got since the last call.
    std::vector<std::string> Lines(TUser* u) {
        std::vector<std::string> lines;
        for (const auto& r : Records(u->Connector->ConnectionId()))
            if (const auto* chat = harness::As<harness::SmChatMessage>(r)) lines.push_back(chat->Text);
        return lines;
    }
    // The texts of the notices that went to every client since the last call.
    std::vector<std::string> Notices() {
        std::vector<std::string> out;
        for (const auto& p : AllGatePackets()) {
            const harness::ServerRecord record = harness::ReadFramedServerMessage(p.Data);
            if (const auto* chat = harness::As<harness::SmChatMessage>(record); chat && p.Msg == 5)
                out.push_back(chat->Text);
        }
        return out;
    }
    static std::pair<int32_t, int32_t> Target(const TUser* u) { return {u->MoveTargetX, u->MoveTargetY}; }
    static void ClearTarget(TUser* u) { u->MoveTargetX = u->MoveTargetY = -1; }
    int32_t Held(const TUser* u, std::string_view name) const {
        int32_t n = 0;
        for (const auto& s : u->HaveItem->Slots())
            if (s.Count > 0 && s.Name.View() == name) n += s.Count;
        return n;
    }
    void Tick(uint32_t ticks) { TickClock::SetTicks(TickClock::Ticks() + ticks); }
};

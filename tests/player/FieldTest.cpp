// What a player's client is shown of the world around it, what an observing game master is
// shown of it, and the field messages that change the player.
#include "common/PlayerFixture.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

namespace {

struct FieldFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600, [](int x, int y) { return uint8_t(x == 505 && y == 505 ? 1 : 0); });

    TUser* LoginAt(uint32_t id, const std::string& name, uint16_t x, uint16_t y) {
        harness::CharacterSpec spec;
        spec.Name = name;
        spec.X = x;
        spec.Y = y;
        TUser* u = Login(id, harness::BuildCharacterRecord(spec));
        EXPECT_NE(u, nullptr) << name;
        return u;
    }
    // A step as the client's move makes it: told to the sectors, then taken on the grid.
    static void Step(TUser* u, uint16_t x, uint16_t y) {
        u->BasicData.NextX = x;
        u->BasicData.NextY = y;
        TSubData sub;
        u->Phone->SendMessage(0, FM_MOVE, sub, u->BasicData);
        u->Maper->MapProc(u->BasicData.Id, TMaper::MP_MOVE, u->BasicData.X, u->BasicData.Y, x, y, u->BasicData);
        u->BasicData.X = x;
        u->BasicData.Y = y;
    }
    static void Motion(TUser* u) {
        TSubData sub;
        sub.MotionNumber = 7;
        sub.MotionParams[0] = 1;
        sub.MotionParams[1] = 2;
        sub.MotionParams[2] = 3;
        u->SendLocalMessage(0, FM_MOTION, sub, u->BasicData);
    }
    // The messages of one connection with the given code about the given object.
    std::vector<ServerMessage> About(uint32_t conn, uint8_t code, int32_t objectId) {
        std::vector<ServerMessage> out;
        for (auto& m : Messages(conn))
            if (m.Code() == code && int32_t(m.U32(1)) == objectId) out.push_back(std::move(m));
        return out;
    }
    static void Observe(TUser* gm, TUser* watched) {
        gm->ObservedUser = watched;
        watched->ObserverUser = gm;
    }
    // A started object of the given race next to or away from the players.
    TestObject* AddObject(int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER) {
        objects.push_back(std::make_unique<TestObject>(map1, id, x, y, race));
        objects.back()->StartProcess();
        return objects.back().get();
    }
    std::vector<std::unique_ptr<TestObject>> objects;
};

TEST_F(FieldFixture, OwnMoveTurnAndMotionAreNotEchoedButAnObservingGameMasterSeesThem) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    TUser* doyun = LoginAt(2, "Doyun", 502, 500);
    TUser* gm = LoginAt(3, "Master", 100, 100);
    ASSERT_TRUE(hanul && doyun && gm);
    gm->SysopLevel = 101;
    Observe(gm, hanul);
    AllGatePackets();
    const int32_t id = hanul->BasicData.Id;

    Step(hanul, 501, 501);
    hanul->CommandTurn(DR_2, false);
    Motion(hanul);
    const std::vector<ServerMessage> own = Messages(1);
    for (const auto& m : own) {
        const bool aboutSelf = m.U32(1) == uint32_t(id);
        EXPECT_FALSE(aboutSelf && (m.Code() == SM_MOVE || m.Code() == SM_TURN || m.Code() == SM_MOTION)) << int(m.Code());
    }
    for (uint32_t viewer : {2u, 3u}) {
        SCOPED_TRACE(viewer);
        const std::vector<ServerMessage> seen = Messages(viewer);
        std::vector<int> codes;
        for (const auto& m : seen)
            if (m.U32(1) == uint32_t(id)) codes.push_back(m.Code());
        EXPECT_EQ(codes, (std::vector<int>{SM_MOVE, SM_TURN, SM_MOTION}));
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].U16(7), 500);  // the step is told from the cell it leaves
        EXPECT_EQ(seen[1].U16(5), DR_2);
        EXPECT_EQ(seen[2].U16(5), 7);
        EXPECT_EQ(std::vector<uint8_t>(seen[2].Body.begin() + 7, seen[2].Body.end()), (std::vector<uint8_t>{2, 3, 3}));
    }
}

TEST_F(FieldFixture, WhatTheClientIsShownByMessageSenderAndState) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    ASSERT_NE(hanul, nullptr);
    TestObject* near = AddObject(10011, 503, 500);
    TestObject* far = AddObject(10021, 520, 500);  // beyond the 10 columns a player hears
    TestObject* dynamic = AddObject(10015, 498, 500, RACE_DYNAMICOBJECT);
    enum Sender { OWN, NEAR, FAR, DYNAMIC };
    struct Row {
        const char* what;
        uint16_t msg;
        Sender sender;
        std::function<void(TUser&, TSubData&)> setup;
        std::vector<int> codes;
    };
    const auto none = [](TUser&, TSubData&) {};
    const auto gm = [](TUser& u, TSubData&) { u.SysopLevel = 101; };
    const auto level = [](int32_t player, int32_t line) {
        return [=](TUser& u, TSubData& sub) {
            u.SysopLevel = player;
            sub.SysopLevel = line;
        };
    };
    const auto mirror = [](TUser& u, TSubData&) { u.boMirrorView = 1; };
    const std::vector<Row> rows = {
        {"own move", FM_MOVE, OWN, none, {}},
        {"other's move", FM_MOVE, NEAR, none, {SM_MOVE}},
        {"own turn", FM_TURN, OWN, none, {}},
        {"other's turn", FM_TURN, NEAR, none, {SM_TURN}},
        {"own motion", FM_MOTION, OWN, none, {}},
        {"other's motion", FM_MOTION, NEAR, none, {SM_MOTION}},
        {"own system line", FM_SYSMSG, OWN, none, {}},
        {"other's system line", FM_SYSMSG, NEAR, none, {SM_CHATMESSAGE}},
        {"system line from beyond hearing", FM_SYSMSG, FAR, none, {}},
        {"notice from beyond hearing", FM_NOTICE, FAR, none, {SM_CHATMESSAGE}},
        {"damage line to a player", FM_SAYDEBUG, NEAR, level(0, 10), {}},
        {"damage line at the player's own level", FM_SAYDEBUG, NEAR, level(10, 10), {}},
        {"damage line to a game master", FM_SAYDEBUG, NEAR, gm, {SM_CHATMESSAGE}},
        {"sound", FM_SOUND, NEAR, none, {SM_SOUNDEFFECT}},
        {"set position", FM_SETPOSITION, NEAR, none, {SM_SETPOSITION}},
        {"step frames change", FM_CHANGESTEP, DYNAMIC, none, {}},
        {"mirror view: notice", FM_NOTICE, NEAR, mirror, {}},
        {"mirror view: other's move", FM_MOVE, NEAR, mirror, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        hanul->SysopLevel = 0;
        hanul->boMirrorView = 0;
        TSubData sub;
        sub.SetText("line");
        row.setup(*hanul, sub);
        TBasicData& s = row.sender == OWN      ? hanul->BasicData
                        : row.sender == NEAR   ? near->BasicData
                        : row.sender == FAR    ? far->BasicData
                                               : dynamic->BasicData;
        AllGatePackets();
        hanul->FieldProc(0, row.msg, s, sub);
        const std::vector<ServerMessage> sent = Messages(1);
        EXPECT_EQ(Codes(sent), row.codes);
        if (row.msg == FM_SOUND && sent.size() == 1) {
            EXPECT_EQ(sent[0].U16(16), 503);
        }
        if (row.codes == std::vector<int>{SM_CHATMESSAGE} && sent.size() == 1) {
            EXPECT_EQ(sent[0].WordString(5), "line");
        }
    }
}

TEST_F(FieldFixture, MapMovesTargetCellsAndTheRope) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    ASSERT_NE(hanul, nullptr);
    TestObject* gate = AddObject(10031, 502, 500);
    gate->BasicData.NextX = 40;
    gate->BasicData.NextY = 41;
    const int32_t id = hanul->BasicData.Id;
    {
        SCOPED_TRACE("a space move not addressed to the player");
        TSubData sub;
        sub.ServerId = 2;
        hanul->FieldProc(0, FM_MOVESPACE, gate->BasicData, sub);
        EXPECT_FALSE(hanul->IsMovePending());
        EXPECT_EQ(hanul->ServerId, 1);
    }
    {
        SCOPED_TRACE("on the same map");
        TSubData sub;
        sub.ServerId = 1;
        hanul->FieldProc(id, FM_MOVESPACE, gate->BasicData, sub);
        EXPECT_EQ(hanul->MoveTargetX, 40);
        EXPECT_EQ(hanul->MoveTargetY, 41);
        EXPECT_EQ(hanul->boMoveMap, 0);
    }
    {
        SCOPED_TRACE("to another map");
        TSubData sub;
        sub.ServerId = 2;
        hanul->FieldProc(id, FM_MOVESPACE, gate->BasicData, sub);
        EXPECT_EQ(hanul->ServerId, 2);
        EXPECT_EQ(hanul->boMoveMap, 1);
    }
    hanul->ServerId = 1;
    hanul->boMoveMap = 0;
    struct Target {
        const char* what;
        int32_t receiver;  // 0: everybody; 1: the player
        int32_t x, y;
        bool taken;
    };
    const Target targets[] = {
        {"free cell", 1, 510, 511, true},     {"not addressed", 0, 512, 512, false},
        {"blocked cell", 1, 505, 505, false}, {"occupied cell", 1, 502, 500, false},
        {"off the grid", 1, -1, 700, false},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        hanul->SetMoveTarget(-1, -1);
        TSubData sub;
        sub.TargetX = t.x;
        sub.TargetY = t.y;
        hanul->FieldProc(t.receiver ? id : 0, FM_SETTARGETXY, gate->BasicData, sub);
        EXPECT_EQ(hanul->IsMovePending(), t.taken);
        if (t.taken) {
            EXPECT_EQ(hanul->MoveTargetX, t.x);
            EXPECT_EQ(hanul->MoveTargetY, t.y);
        }
    }

    const std::string savedRope = GameIni().ROPE;
    GameIni().ROPE = "Rope";
    TSubData rope;
    rope.ItemData.Name.Set("Rope");
    EXPECT_EQ(hanul->FieldProc(id, FM_ADDITEM, gate->BasicData, rope), -1) << "to the living an ordinary item";
    EXPECT_EQ(hanul->RopeCarrierId, 0);
    hanul->BasicData.State = 3;
    TickClock::Advance(7);
    EXPECT_EQ(hanul->FieldProc(id, FM_ADDITEM, gate->BasicData, rope), 0);
    EXPECT_EQ(hanul->RopeCarrierId, gate->BasicData.Id);
    EXPECT_EQ(hanul->RopeTick, CurTick());
    GameIni().ROPE = savedRope;
}

}  // namespace

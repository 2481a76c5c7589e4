#include "LinkTestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

using harness::FakeBattleServer;
using harness::RunLoopUntil;
using linktest::GateWorld;
using linktest::MemoryGate;
using linktest::Record;

namespace {

struct BattleFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(battle.Start());
        world = std::make_unique<GateWorld>(0, battle.Port());
        ASSERT_TRUE(RunLoopUntil([&] { return world->gate->BattleLink().Up(); }));
        std::vector<uint8_t> r = Record("fighter", 9);
        world->connectors->CreateConnect(0, 77, r.data(), r.size());
        c = world->connectors->GetConnectorById(77);
        ASSERT_NE(c, nullptr);
    }
    void HandOver() {
        c->SetBattleState(1);
        const uint8_t live[] = {20, 1, 2};
        world->connectors->ReceiveData(0, 77, live, sizeof live);
        world->Pass();
        ASSERT_EQ(c->BattleState(), 2);
        ASSERT_TRUE(RunLoopUntil([&] { return battle.Of(FakeBattleServer::kEnter, 77).size() == 1; }));
    }

    MemoryGate gate;
    FakeBattleServer battle;
    std::unique_ptr<GateWorld> world;
    TConnector* c = nullptr;
};

TEST_F(BattleFixture, HandOverRelayAndReturn) {
    HandOver();
    // The live message went as a bare body before the record.
    ASSERT_GE(battle.Received().size(), 2u);
    EXPECT_EQ(battle.Received()[0].Msg, FakeBattleServer::kData);
    EXPECT_EQ(battle.Received()[0].Data, (std::vector<uint8_t>{20, 1, 2}));
    const std::vector<uint8_t> record = battle.Of(FakeBattleServer::kEnter, 77)[0].Data;
    ASSERT_EQ(record.size(), kDBRecordSize);
    EXPECT_EQ(record[linktest::kMarkerAt], 9);
    // Traffic both ways while the player is away.
    const uint8_t later[] = {21, 5};
    world->connectors->ReceiveData(0, 77, later, sizeof later);
    battle.SendData(77, {60, 7, 8});
    ASSERT_TRUE(RunLoopUntil([&] {
        for (const auto& p : gate.Packets())
            if (p.Msg == GATE_DATA && p.Id == 77 && p.Data.size() > 2 && p.Data[2] == 60) return true;
        return false;
    }));
    std::vector<uint8_t> toClient;
    for (const auto& p : gate.Packets())
        if (p.Msg == GATE_DATA && p.Id == 77 && p.Data.size() > 2 && p.Data[2] == 60) toClient = p.Data;
    EXPECT_EQ(toClient, (std::vector<uint8_t>{3, 0, 60, 7, 8}));
    ASSERT_TRUE(RunLoopUntil([&] { return battle.Of(FakeBattleServer::kData, 77).size() == 2; }));
    EXPECT_EQ(battle.Of(FakeBattleServer::kData, 77)[1].Data, (std::vector<uint8_t>{21, 5}));
    battle.Return(77);
    ASSERT_TRUE(RunLoopUntil([&] { return c->BattleState() == 0; }));
    EXPECT_EQ(world->gate->BattleLink().InBattleCount(), 0u);
}

TEST_F(BattleFixture, GatesFollowTheLink) {
    ScopedLogCapture log;
    battle.Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return !world->gate->BattleLink().Up(); }));
    ASSERT_TRUE(battle.Start());
    ASSERT_TRUE(RunLoopUntil([&] { return world->gate->BattleLink().Up() && battle.Accepted() == 2; }, 10000, 100));
    EXPECT_EQ(world->battleGateCalls, (std::vector<bool>{false, true, false, true}));
    // Loss and return told once each, the refused connects between them not at all.
    EXPECT_EQ(log.Count("Battle link lost"), 1u);
    EXPECT_EQ(log.Count("Battle link up again after "), 1u);
    EXPECT_EQ(log.Count("Battle link"), 2u);
}

// A link that drops brings its players back into this world.
TEST_F(BattleFixture, DropReturnsPlayers) {
    HandOver();
    ScopedLogCapture log;
    battle.Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return c->BattleState() == 0; }));
    EXPECT_TRUE(log.Contains("Battle link lost: 1 players come back"));
    // A hand-over while the link is down does not leave the player relayed to nowhere.
    c->SetBattleState(1);
    world->Pass();
    ASSERT_TRUE(RunLoopUntil([&] { return c->BattleState() == 0; }));
    EXPECT_EQ(battle.Of(FakeBattleServer::kEnter, 77).size(), 1u);
}

// A return the world refuses leaves the player relayed and listed: the loss of the link
// brings it back once the world can take it.
TEST_F(BattleFixture, FailedReturnStaysListedForTheDrop) {
    HandOver();
    ScopedLogCapture log;
    ASSERT_TRUE(UserList->InitialLayer("fighter", c));  // the name is taken: the return fails
    battle.Return(77);
    ASSERT_TRUE(RunLoopUntil([&] { return log.Contains("Battle return of fighter failed"); }));
    EXPECT_EQ(c->BattleState(), 2);
    EXPECT_EQ(world->gate->BattleLink().InBattleCount(), 1u);
    UserList->FinalLayer(c);
    battle.Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return c->BattleState() == 0; }));
    EXPECT_EQ(world->gate->BattleLink().InBattleCount(), 0u);
    EXPECT_NE(UserList->GetUserByName("fighter"), nullptr);
}

// Messages for a player who is not with the battle server are not relayed.
TEST_F(BattleFixture, DataForPlayersAtHomeIsDropped) {
    battle.SendData(77, {60, 1});
    battle.Return(77);
    battle.SendData(78, {60, 2});
    ASSERT_TRUE(RunLoopUntil([&] {
        world->Pass();
        return world->gate->BattleLink().Link().Receiver() &&
               world->gate->BattleLink().Link().Receiver()->Stored() == 0;
    }));
    for (int i = 0; i < 10; ++i) RunLoopUntil([] { return false; }, 5);
    // Only the returned player's own start messages reach the gate, none of the relayed ones.
    for (const auto& p : gate.Packets())
        if (p.Msg == GATE_DATA) {
            EXPECT_NE(p.Data.size() > 2 ? p.Data[2] : 0, 60);
        }
    EXPECT_EQ(c->BattleState(), 0);
}

}  // namespace

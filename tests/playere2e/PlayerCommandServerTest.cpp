// Players' commands on the real server: a person search answers where the other player
// stands, and a player whose pools are full joins the battle server, which gets his record.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeBattleServer.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kDirections = {"NORTH", "NORTHEAST", "EAST", "EASTSOUTH",
                                              "SOUTH", "SOUTHWEST", "WEST", "WESTNORTH"};

// The search answer the bot heard (one of the eight directions), or empty. The town's NPCs
// chatter lines ending the same way, so the whole line is compared.
std::string HeardDirection(const harness::Bot& bot) {
    const std::string near = Cp949FromUtf8("에 있습니다.");
    for (const auto& line : bot.Heard())
        for (const std::string& d : kDirections)
            if (line.Text == d + near) return d;
    return {};
}

TEST(PlayerCommandServer, SearchAnswersADirectionAndFullPoolsJoinTheBattleServer) {
    harness::FakeBattleServer battle;
    ASSERT_TRUE(battle.Start());
    harness::LaunchOptions options;
    options.Settings = {{"BATTLE_SERVER", "PORT", std::to_string(battle.Port())}};
    harness::ServerLauncher server(options);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.Until([&] { return battle.Accepted() == 1; }, 60s));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;

    harness::Bot& bora = net.AddBot(gate, 1);
    bora.LoginDemo("Bora");
    ASSERT_TRUE(bora.WaitInGame(30s));
    harness::Bot& doyun = net.AddBot(gate, 2);
    harness::FullCharacter full = harness::DemoCharacter("Doyun");
    // Far above any maximum: every pool counts as full.
    full.Pools.fill(1000000);
    doyun.Login(full);
    ASSERT_TRUE(doyun.WaitInGame(30s));

    // Both asked for the same cell: Doyun stands next to Bora, in one of the eight directions.
    doyun.Say("@SERCHSKILL Bora");
    ASSERT_TRUE(net.WaitUntil([&] { return !HeardDirection(doyun).empty(); }, 30s));

    // A chat line sooner than the say gap after the last one is dropped unseen: the bot says
    // it again until the hand-over comes. Once handed over, a repeat only goes as traffic.
    auto entered = [&] { return !battle.Of(harness::FakeBattleServer::kEnter, 2).empty(); };
    for (int i = 0; i < 10 && !entered(); ++i) {
        doyun.Say(Cp949FromUtf8("@대전참여"));
        net.WaitUntil(entered, 3s);
    }
    ASSERT_TRUE(net.WaitUntil(entered, 30s));
    const auto records = battle.Of(harness::FakeBattleServer::kEnter, 2);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].Data.size(), harness::kRecordSize);
    const size_t name = harness::RecordOffset("Name");
    EXPECT_EQ(harness::ZeroText(records[0].Data, name, 20), "Doyun");
    // Bora stays in the game: only the player who asked was handed over.
    EXPECT_TRUE(battle.Of(harness::FakeBattleServer::kEnter, 1).empty());
}

}  // namespace

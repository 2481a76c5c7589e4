// The demo world's scripts on the real server: the player unit welcomes each login to the
// players of its map, and the field's timer places its herbs.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// The player unit's welcome of a login, as the players of the map hear it.
std::string Welcome(const std::string& name) { return name + Cp949FromUtf8("님 환영합니다"); }

TEST(ScriptServer, EachLoginIsWelcomedOnItsOwnMap) {
    // Without the death-position row a record on map 2 starts there.
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    world.Write("Init/PosByDie.SDB", "Index,Server,DestServer,DestX,DestY,\r\n");
    harness::LaunchOptions options;
    options.WorldDir = world.Path();
    harness::ServerLauncher server(options);
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& doyun = net.AddBot(gate, 1);
    doyun.LoginDemo("Doyun");
    ASSERT_TRUE(doyun.WaitInGame(10s));
    harness::Bot& garam = net.AddBot(gate, 2);
    harness::FullCharacter field = harness::GeneratedCharacter("Garam", 50, 50);
    field.Login.ServerId = 2;
    garam.Login(field);
    ASSERT_TRUE(garam.WaitInGame(10s));
    EXPECT_TRUE(net.WaitUntil([&] { return doyun.HeardText(Welcome("Doyun")); }, 10s));
    EXPECT_TRUE(net.WaitUntil([&] { return garam.HeardText(Welcome("Garam")); }, 10s));

    harness::Bot& hanul = net.AddBot(gate, 3);
    hanul.LoginDemo("Hanul");
    ASSERT_TRUE(hanul.WaitInGame(10s));
    EXPECT_TRUE(
        net.WaitUntil([&] { return hanul.HeardText(Welcome("Hanul")) && doyun.HeardText(Welcome("Hanul")); }, 10s));
    // A second of traffic more: the player on the field hears nothing of it.
    net.WaitUntil([] { return false; }, 1s);
    EXPECT_FALSE(garam.HeardText(Welcome("Hanul")));
    EXPECT_FALSE(doyun.HeardText(Welcome("Garam")));
}

TEST(ScriptServer, TheFieldsTimerPlacesItsHerbs) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    // The second map of the list is the field, whose timer runs once a minute.
    server.Command("map 1");
    EXPECT_TRUE(server.StatusShows("MapID 1: MONSTER 0 NPC 0 ITEM 0 ", 10s));
    EXPECT_TRUE(server.StatusShows(" ITEM 4 ", 80s));
}

}  // namespace

// A battle gate in the real server binary: a bot stepping in is handed to the battle server
// with its record at the eject cell, its traffic goes there and the battle server's comes
// back, and its return lands it on the eject cell in view of the others. While the battle
// server is gone the gate refuses and pushes back; once it is back the gate opens again.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeBattleServer.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using Battle = harness::FakeBattleServer;

namespace {

constexpr uint8_t kEast = 2;
// The battle gate stands on one cell of the town's open east side; its eject cell is two
// cells west of where the bot starts, so the record's cell is the gate's and no other.
constexpr uint16_t kGateX = 560, kGateY = 520, kEjectX = 557, kStartX = 559;

uint16_t U16At(const std::vector<uint8_t>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }

// SM_CHATMESSAGE with default colours.
harness::Body ChatMessage(const std::string& text) {
    harness::Body b{sm::ChatMessage, 0, 0, 0, 0, uint8_t(text.size()), uint8_t(text.size() >> 8)};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

size_t NewMaps(const harness::Bot& bot) { return harness::RecordsOf<harness::SmNewMap>(bot, sm::NewMap).size(); }

// Steps east one cell at a time until the bot stands on `x` (each step waits for the
// server's pace; a refused step puts the bot back and is tried again).
bool WalkEastTo(harness::Bot& bot, uint16_t x) {
    for (int i = 0; i < 40 && bot.X() != x; ++i) {
        if (!bot.Step(kEast)) return false;
        bot.WaitUntil([] { return false; }, 400ms);
    }
    return bot.X() == x;
}

}  // namespace

TEST(BattleGateServer, HandsOverRelaysAndReturnsAndClosesWhileTheBattleServerIsGone) {
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    {
        std::ofstream gates(dir.Path() + "/Setting/CreateGate.SDB", std::ios::binary | std::ios::app);
        gates << "TOBATTLE,BATTLE,TRUE,1," << kGateX << "," << kGateY << ",0,0," << kEjectX << "," << kGateY
              << ",1,1,1,1,0,0,0,0,0,,,FALSE,0,,0,0,,,,FALSE,,\r\n";
    }
    Battle battle;
    ASSERT_TRUE(battle.Start());
    harness::LaunchOptions options;
    options.WorldDir = dir.Path();
    options.Settings = {{"BATTLE_SERVER", "PORT", std::to_string(battle.Port())}};
    harness::ServerLauncher server{options};
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.Until([&] { return battle.Connected(); }, 60s));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& d = net.AddBot(gate, 1);
    harness::Bot& e = net.AddBot(gate, 2);
    d.Login(harness::GeneratedCharacter("Battled", kStartX, kGateY));
    e.Login(harness::GeneratedCharacter("Battlee", kEjectX - 2, kGateY + 2));
    ASSERT_TRUE(d.WaitInGame(30s));
    ASSERT_TRUE(e.WaitInGame(30s));
    ASSERT_EQ(d.X(), kStartX);
    const uint32_t id = d.ConnectionId();

    // In: the record goes with the eject cell as its place.
    ASSERT_TRUE(d.Step(kEast));
    ASSERT_TRUE(net.WaitUntil([&] { return !battle.Of(Battle::kEnter, id).empty(); }, 30s));
    const std::vector<uint8_t> record = battle.Of(Battle::kEnter, id)[0].Data;
    ASSERT_EQ(record.size(), harness::kRecordSize);
    EXPECT_EQ(U16At(record, 103), kEjectX);
    EXPECT_EQ(U16At(record, 105), kGateY);
    EXPECT_TRUE(battle.Of(Battle::kEnter, e.ConnectionId()).empty());

    // D's traffic goes to the battle server as it came (the bare body), and the battle
    // server's reaches D.
    const harness::Body said = harness::WriteSay("hello");
    d.Say("hello");
    auto relayed = [&] {
        for (const harness::LinkPacket& p : battle.Of(Battle::kData, id))
            if (p.Data == said) return true;
        return false;
    };
    ASSERT_TRUE(net.WaitUntil(relayed, 30s));
    battle.SendData(id, ChatMessage("from the arena"));
    ASSERT_TRUE(net.WaitUntil([&] { return d.HeardText("from the arena"); }, 30s));
    EXPECT_FALSE(e.HeardText("hello"));

    // Back: a new map at the eject cell, and E sees D walk from there.
    const size_t maps = NewMaps(d);
    battle.Return(id);
    ASSERT_TRUE(net.WaitUntil([&] { return NewMaps(d) > maps; }, 30s));
    const harness::SmNewMap back = harness::RecordsOf<harness::SmNewMap>(d, sm::NewMap).back();
    EXPECT_EQ(back.MapName, "hanbit");
    EXPECT_EQ(back.X, kEjectX);
    EXPECT_EQ(back.Y, kGateY);
    ASSERT_TRUE(d.WaitInGame(30s));
    ASSERT_TRUE(WalkEastTo(d, kEjectX + 1));
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            const harness::Bot::SeenObject* seen = e.Sees(d.ObjectId());
            return seen && seen->X == kEjectX + 1 && seen->Y == kGateY;
        },
        30s));

    // The battle server goes away: the gate refuses with its line and pushes back.
    battle.Stop();
    ASSERT_TRUE(server.StatusShows("Battle link down", 30s));
    ASSERT_TRUE(WalkEastTo(d, kStartX));
    const std::string closed = Cp949FromUtf8("지금은 들어갈 수 없습니다.");
    ASSERT_TRUE(d.Step(kEast));
    EXPECT_TRUE(net.WaitUntil([&] { return d.HeardText(closed) && d.X() == kEjectX && d.Y() == kGateY; }, 30s))
        << d.X() << "," << d.Y();
    EXPECT_EQ(battle.Of(Battle::kEnter, id).size(), 1u);

    // It comes back: the link reconnects and the gate hands D over again.
    ASSERT_TRUE(battle.Start());
    ASSERT_TRUE(net.WaitUntil([&] { return battle.Connected() && battle.Accepted() == 2; }, 60s));
    ASSERT_TRUE(server.StatusShows("Battle link up", 30s));
    ASSERT_TRUE(WalkEastTo(d, kStartX));
    ASSERT_TRUE(d.Step(kEast));
    EXPECT_TRUE(net.WaitUntil([&] { return battle.Of(Battle::kEnter, id).size() == 2; }, 30s));
    EXPECT_EQ(d.MalformedTotal() + e.MalformedTotal(), 0u);
}

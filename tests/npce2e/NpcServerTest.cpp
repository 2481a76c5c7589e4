// NPCs in the real server binary, seen by a bot in the demo town: the merchant stands in the
// market, says the lines of its book one after the other, and answers a click through its
// script.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

constexpr uint8_t kNpcRace = 3;  // as the client is shown NPCs
constexpr uint8_t kScreenWindow = 3;

struct NpcServer : ::testing::Test {
    testsupport::TempDir dir;
    harness::ServerLauncher server{[this] {
        dir.CopyFrom(testsupport::DemoDir());
        harness::LaunchOptions o;
        o.WorldDir = dir.Path();
        return o;
    }()};
    harness::FakeGate gate;
    harness::BotNet net;

    void SetUp() override {
        ASSERT_TRUE(server.Started());
        gate.Idle = server.Idle();
        ASSERT_TRUE(gate.Connect(server.GatePort()));
    }
};

// The lines the bot heard from one speaker, in order.
std::vector<std::string> LinesFrom(const harness::Bot& bot, uint32_t speaker) {
    std::vector<std::string> out;
    for (const auto& l : bot.Heard())
        if (l.Code == sm::Say && l.SpeakerId == speaker) out.push_back(l.Text);
    return out;
}

TEST_F(NpcServer, TheMerchantStandsSpeaksItsBookAndAnswersAClick) {
    harness::Bot& bot = net.AddBot(gate, 1);
    bot.Login(harness::GeneratedCharacter("Nara", 500, 500));
    ASSERT_TRUE(bot.WaitInGame(10s));
    const std::string merchant = Cp949FromUtf8("장사꾼");
    uint32_t id = 0;
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            for (const auto& [oid, o] : bot.Seen())
                if (o.Name == merchant && o.Race == kNpcRace && o.Code == sm::Show) id = oid;
            return id != 0;
        },
        10s));
    EXPECT_EQ(bot.Sees(id)->X, 492);
    EXPECT_EQ(bot.Sees(id)->Y, 494);

    harness::ClickData click;
    click.Window = kScreenWindow;
    click.ObjectId = id;
    bot.Send(harness::WriteClick(click));
    const std::string answer = merchant + ": " + Cp949FromUtf8("물건을 둘러보고 가게");
    EXPECT_TRUE(net.WaitUntil([&] { return bot.HeardText(answer); }, 10s));

    // The book's two lines, each said once its 3000 ticks have passed since the one before.
    const std::string first = merchant + ": " + Cp949FromUtf8("좋은 물건 많이 있습니다");
    const std::string second = merchant + ": " + Cp949FromUtf8("약초환 사 가세요");
    ASSERT_TRUE(net.WaitUntil([&] { return LinesFrom(bot, id).size() >= 2; }, 40s));
    const auto said = std::chrono::steady_clock::now();
    ASSERT_TRUE(net.WaitUntil([&] { return LinesFrom(bot, id).size() >= 3; }, 40s));
    EXPECT_GT(std::chrono::steady_clock::now() - said, 29s);
    const std::vector<std::string> lines = LinesFrom(bot, id);
    EXPECT_EQ(lines[0], answer);
    EXPECT_EQ(lines[1], first);
    EXPECT_EQ(lines[2], second);
    EXPECT_EQ(bot.MalformedTotal(), 0u);
}

}  // namespace

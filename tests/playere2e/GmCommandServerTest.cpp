// The game master's words on the real server: Sojin summons Doyun from across the meadow and
// then has the gate close him.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The cell of the last new map the bot was sent (of those it keeps).
std::pair<int, int> LastNewMapCell(const harness::Bot& bot) {
    std::pair<int, int> cell{-1, -1};
    for (const auto& r : bot.Records())
        if (const auto* m = harness::As<harness::SmNewMap>(r)) cell = {m->X, m->Y};
    return cell;
}

TEST(GmCommandServer, SojinSummonsDoyunBesideHerAndHasTheGateCloseHim) {
    harness::LaunchOptions options;
    harness::ServerLauncher server(options);
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& sojin = net.AddBot(gate, 1);
    sojin.LoginDemo("Sojin");
    ASSERT_TRUE(sojin.WaitInGame(20s));
    // Doyun starts thirty cells away, out of her sight.
    harness::Bot& doyun = net.AddBot(gate, 2);
    doyun.Login(harness::GeneratedCharacter("Doyun", uint16_t(sojin.X() + 30), sojin.Y()));
    ASSERT_TRUE(doyun.WaitInGame(20s));
    ASSERT_TRUE(net.WaitUntil([&] { return doyun.CountOf(harness::sm::NewMap) == 1; }, 20s));
    ASSERT_GE(std::abs(LastNewMapCell(doyun).first - int(sojin.X())), 20);

    sojin.Say(Cp949FromUtf8("@소환 Doyun"));
    ASSERT_TRUE(net.WaitUntil([&] { return doyun.CountOf(harness::sm::NewMap) == 2; }, 30s));
    const auto [x, y] = LastNewMapCell(doyun);
    // The nearest free cell around hers: within the move's search of ten cells.
    EXPECT_LE(std::abs(x - int(sojin.X())), 10);
    EXPECT_LE(std::abs(y - int(sojin.Y())), 10);

    // A line within the chat's spacing of the last one is dropped: said again until answered.
    const std::string answer = Cp949FromUtf8("Doyun님은 10초후 접속해제됩니다");
    for (int i = 0; i < 30 && !sojin.HeardText(answer); ++i) {
        sojin.Say("@BAN Doyun");
        net.WaitUntil([&] { return sojin.HeardText(answer); }, 2s);
    }
    EXPECT_TRUE(sojin.HeardText(answer));
    EXPECT_TRUE(net.WaitUntil([&] { return doyun.CurrentState() == harness::Bot::State::Closed; }, 30s));
    EXPECT_TRUE(doyun.HeardText(Cp949FromUtf8("운영자의 요청에 의해 접속이 해제됩니다")));
}

}  // namespace

// Letters and notes on the real server: the demo's letter reaches its receiver as a note at
// login, a note goes from one player to another at once, and the orderly stop leaves no
// letter file once every letter was taken.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// True when the bot got a note whose text is `text`, with the stamp `stamp` unless it is empty.
bool GotNote(const harness::Bot& bot, const std::string& text, const std::string& stamp = "") {
    for (const auto& r : bot.Records())
        if (const auto* note = harness::As<harness::SmNote>(r))
            if (note->Text == text && (stamp.empty() || note->Stamp == stamp)) return true;
    return false;
}

TEST(LetterServer, TheDemoLetterIsShownAtLoginANoteGoesAtOnceAndTheStopLeavesNoLetterFile) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.Dir().Exists("UserLetter.TXT"));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& hanul = net.AddBot(gate, 1);
    harness::Bot& bora = net.AddBot(gate, 2);
    hanul.LoginDemo("Hanul");
    bora.LoginDemo("Bora");
    ASSERT_TRUE(hanul.WaitInGame(20s));
    ASSERT_TRUE(bora.WaitInGame(20s));
    EXPECT_TRUE(net.WaitUntil(
        [&] { return GotNote(hanul, "Sojin> " + Cp949FromUtf8("환영합니다"), "24/01/01 09:00:00"); }, 20s));

    hanul.Say(Cp949FromUtf8("@쪽지 Bora 안녕"));
    EXPECT_TRUE(net.WaitUntil([&] { return GotNote(bora, "Hanul> " + Cp949FromUtf8("안녕")); }, 20s));
    EXPECT_TRUE(net.WaitUntil([&] { return GotNote(hanul, "Bora\" " + Cp949FromUtf8("안녕")); }, 20s));
    EXPECT_FALSE(GotNote(bora, "Sojin> " + Cp949FromUtf8("환영합니다")));

    server.Process().Signal(SIGTERM);
    EXPECT_TRUE(net.WaitUntil([&] { return server.Turn(), !server.Process().Running(); }, 60s));
    EXPECT_EQ(server.Process().Wait(1s), 0);
    EXPECT_FALSE(server.Dir().Exists("UserLetter.TXT"));
}

}  // namespace

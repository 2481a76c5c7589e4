// The login notice and a help text in the real server binary: Hanul enters the demo town, is
// shown the information notice of Information.TXT, answers it like a player, and his guide
// (ANNAESEO) opens the help window with the text of help/ANNAESEO0.txt.
#include "gamedata/svHelpFiles.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

constexpr uint8_t kWindowItems = 1;
constexpr uint8_t kAlertKind = 8, kInformationSubKind = 2;

// The first record of the code and shape from index `from` on, pumping until one comes.
template <class T>
std::optional<T> WaitFor(harness::BotNet& net, const harness::Bot& bot, size_t from, uint8_t code) {
    std::optional<T> found;
    net.WaitUntil(
        [&] {
            const auto& records = bot.Records();
            for (size_t i = from; i < records.size() && !found; ++i)
                if (harness::CodeOf(records[i]) == code)
                    if (const T* t = harness::As<T>(records[i])) found = *t;
            return found.has_value();
        },
        10s);
    return found;
}

TEST(NoticeHelpServer, HanulIsShownTheNoticeAndHisGuideOpensItsHelpText) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    struct LogOnFailure {
        harness::ServerLauncher& Server;
        ~LogOnFailure() {
            if (!::testing::Test::HasFailure()) return;
            Server.Stop();
            if (Server.Dir().Exists("QVDZelk.LOG")) std::cerr << Server.Dir().Read("QVDZelk.LOG");
        }
    } logOnFailure{server};
    ASSERT_TRUE(server.Until([&] { return server.Db()->Hellos() == 1; }));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& hanul = net.AddBot(gate, 1);
    hanul.RecordLimit = size_t(1) << 16;

    // His record carries the guide in a slot of its own.
    harness::FullCharacter record = harness::DemoCharacter("Hanul");
    constexpr uint16_t kGuideSlot = 20;
    record.Have[kGuideSlot] = {"ANNAESEO", 1};
    const auto started = std::chrono::steady_clock::now();
    hanul.Login(record);
    ASSERT_TRUE(hanul.WaitInGame(10s));

    const auto notice = WaitFor<harness::SmShowWindow>(net, hanul, 0, sm::ShowWindow);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->ConfirmKind, kAlertKind);
    EXPECT_EQ(notice->SubKind, kInformationSubKind);
    EXPECT_EQ(notice->Caption, Cp949FromUtf8("한빛 골짜기"));
    const std::string file = server.Dir().Read("Information.TXT");
    const std::string body = file.substr(file.find("\r\n") + 2);
    std::string expectedText;
    for (size_t at = 0, end; (end = body.find("\r\n", at)) != std::string::npos; at = end + 2)
        expectedText += body.substr(at, end - at) + "\r";
    EXPECT_EQ(notice->Text, expectedText);

    // The bot has answered the notice with OK; the double-click comes after the message gap
    // of its kind, which counts from the server's start.
    net.WaitUntil([&] { return std::chrono::steady_clock::now() >= started + 1s; }, 2s);
    const size_t from = hanul.Records().size();
    harness::ClickData click;
    click.Window = kWindowItems;
    click.Slot = kGuideSlot;
    hanul.Send(harness::WriteDblClick(click));
    const auto help = WaitFor<harness::SmHelpWindow>(net, hanul, from, sm::HelpWindow);
    ASSERT_TRUE(help) << "no help window";
    EXPECT_EQ(help->Text, THelpFiles::BuildHelpText(server.Dir().Read("help/ANNAESEO0.txt")));
    EXPECT_NE(help->Text.find(Cp949FromUtf8("통행증")), std::string::npos);
}

}  // namespace

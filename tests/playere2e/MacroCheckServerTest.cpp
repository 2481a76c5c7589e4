// The anti-bot checker in the real server binary: a client whose input reports count only a
// few mouse moves is closed after its sixth, the day's report file names it, and every report
// reached the input-statistics collector.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/UdpCollector.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;

namespace {

// The text of every report file in the world's MacroData folder.
std::string ReportFiles(const testsupport::TempDir& world) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(world.File("MacroData"), ec))
        if (entry.path().extension() == ".SDB") all += world.Read("MacroData/" + entry.path().filename().string());
    return all;
}

TEST(MacroCheckServer, AMouseOnlyClientIsClosedAndReported) {
    harness::UdpCollector collector;
    ASSERT_TRUE(collector.Start());
    harness::LaunchOptions options;
    options.Settings = {{"UDP_MOUSEEVENT", "PORT", std::to_string(collector.Port())}};
    harness::ServerLauncher server(options);
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& bora = net.AddBot(gate, 1);
    bora.LoginDemo("Bora");
    ASSERT_TRUE(bora.WaitInGame(30s));

    for (int i = 0; i < 6; ++i) bora.Send(harness::WriteMouseEvent({5}));
    EXPECT_TRUE(net.WaitUntil([&] { return bora.CurrentState() == harness::Bot::State::Closed; }, 60s));
    const std::string line = ",Bora," + Cp949FromUtf8("MouseMove의 수치만 0 < x < 20인 사람") + ",\r\n";
    EXPECT_TRUE(net.WaitUntil([&] { return ReportFiles(server.Dir()).find(line) != std::string::npos; }, 30s))
        << ReportFiles(server.Dir());
    EXPECT_EQ(ReportFiles(server.Dir()).rfind("DateTime, Name, Case\r\n", 0), 0u);
    EXPECT_TRUE(net.WaitUntil([&] { return collector.Datagrams().size() >= 6; }, 30s));
    EXPECT_EQ(collector.Datagrams().size(), 6u);
    for (const auto& d : collector.Datagrams())
        EXPECT_EQ(harness::UdpCollector::ReportText(d), "Bora,5,0,0,0,0,0,0,0,0,0,");
}

}  // namespace

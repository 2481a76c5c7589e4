// A prisoner of the prison file on the real server: his login lands on the prison island with
// the prison lines, the stop keeps his term in the file, and after a restart he lands there again.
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

const char* const kPrisonHeader = "UserName,PrisonTime,ElaspedTime,PrisonType,Reason,\r\n";

// Doyun logs in; true when his client was sent to the prison island's arrival cell.
bool LandsInPrison(harness::ServerLauncher& server, harness::BotNet& net, harness::FakeGate& gate) {
    gate.Idle = server.Idle();
    if (!gate.Connect(server.GatePort())) return false;
    harness::Bot& doyun = net.AddBot(gate, 1);
    doyun.LoginDemo("Doyun");
    if (!doyun.WaitInGame(10s)) return false;
    for (const auto& r : doyun.Records())
        if (const auto* map = harness::As<harness::SmNewMap>(r))
            return map->MapName == "yubae" && map->X == 61 && map->Y == 77;
    return false;
}

TEST(PrisonServer, APrisonerLandsInPrisonKeepsHisTermOverTheStopAndLandsThereAgain) {
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    // Written by hand: the server's save has its own line ends and trailing commas.
    world.Write("Prison.SDB", "UserName,PrisonTime,ElaspedTime,PrisonType,Reason\nDoyun,90,0,C,spam\n");
    harness::LaunchOptions options;
    options.WorldDir = world.Path();
    std::string kept;
    {
        harness::ServerLauncher server(options);
        ASSERT_TRUE(server.Started());
        harness::FakeGate gate;
        harness::BotNet net;
        ASSERT_TRUE(LandsInPrison(server, net, gate));
        harness::Bot& doyun = *net.Find(gate, 1);
        const std::string term = Cp949FromUtf8("수감시간(0일1시간30분) 남은시간(0일1시간30분)");
        EXPECT_TRUE(net.WaitUntil(
            [&] {
                return doyun.HeardText(Cp949FromUtf8("유배지에 수감되었습니다")) &&
                       doyun.HeardText(Cp949FromUtf8("@수감정보 명령으로 수감시간을 확인할 수 있습니다")) &&
                       doyun.HeardText(term);
            },
            10s));
        server.Process().Signal(SIGTERM);
        EXPECT_TRUE(net.WaitUntil([&] { return server.Turn(), !server.Process().Running(); }, 60s));
        EXPECT_EQ(server.Process().Wait(1s), 0);
        kept = server.Dir().Read("Prison.SDB");
    }
    EXPECT_EQ(kept, std::string(kPrisonHeader) + "Doyun,90,0,C,spam,\r\n");

    world.Write("Prison.SDB", kept);
    harness::ServerLauncher again(options);
    ASSERT_TRUE(again.Started());
    harness::FakeGate gate;
    harness::BotNet net;
    EXPECT_TRUE(LandsInPrison(again, net, gate));
}

}  // namespace

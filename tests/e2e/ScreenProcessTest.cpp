// The real server binary with its terminal screen, in a pseudo-terminal the test owns:
// Korean texts drawn, the exit asks for a confirming key, a hang-up leaves the server
// running and a later SIGTERM still ends it in order.
#include "common/PtyProcess.h"
#include "common/TestSupport.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PtyProcess;
using testsupport::TempDir;

namespace {

std::vector<std::string> LogLines(const TempDir& dir) {
    std::vector<std::string> lines;
    std::istringstream in(dir.Read("QVDZelk.LOG"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool LogHas(const TempDir& dir, const std::string& part) {
    for (const auto& line : LogLines(dir))
        if (line.find(part) != std::string::npos) return true;
    return false;
}

struct ScreenProcess : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        dir.CopyFrom(testsupport::DemoDir());
        harness::MoveEveryPort(dir);
    }
};

TEST_F(ScreenProcess, DrawsKoreanAndEndsInOrderAfterAHangUpAndSigterm) {
    PtyProcess server(testsupport::GameServerBinary(), {"--workdir", dir.Path()});
    // Every log line carries the morning or afternoon marker of its time.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            const std::string& out = server.Output();
            return out.find("오전") != std::string::npos || out.find("오후") != std::string::npos;
        },
        60s))
        << server.Output();
    EXPECT_EQ(server.Output().find("M-"), std::string::npos) << "no meta escapes of a narrow library";
    // At 80 columns the view keys still show.
    EXPECT_TRUE(server.WaitForOutput("4 log", 10s));
    EXPECT_TRUE(server.WaitForOutput("Main loop pass (last minute, us): last ", 10s));

    server.HangUp();
    ASSERT_TRUE(testsupport::WaitFor([&] { return LogHas(dir, "terminal input ended or hung up"); }, 30s));
    EXPECT_TRUE(server.Running());
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60s), 0);
    const auto lines = LogLines(dir);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("GameServer Exit"), std::string::npos) << lines.back();
    EXPECT_TRUE(LogHas(dir, "signal 15: Exit"));
}

TEST_F(ScreenProcess, ExitWaitsForAConfirmingKey) {
    PtyProcess server(testsupport::GameServerBinary(), {"--workdir", dir.Path()});
    ASSERT_TRUE(server.WaitForOutput("State running", 60s)) << server.Output();
    size_t from = server.Output().size();
    server.Keys("X");
    ASSERT_TRUE(server.WaitForOutput("y starts the exit", 10s, from));
    from = server.Output().size();
    server.Keys("n");
    ASSERT_TRUE(server.WaitForOutput("exit called off", 10s, from));
    server.Keys("X");
    ASSERT_TRUE(server.WaitForOutput("y starts the exit", 10s, from));
    server.Keys("y");
    EXPECT_EQ(server.Wait(60s), 0);
    const auto lines = LogLines(dir);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("GameServer Exit"), std::string::npos) << lines.back();
}

// Keys and commands that do nothing say why, and a long answer wraps onto the next rows.
TEST_F(ScreenProcess, AnswersSayWhatWasDoneAndWrap) {
    PtyProcess server(testsupport::GameServerBinary(), {"--workdir", dir.Path()});
    ASSERT_TRUE(server.WaitForOutput("State running", 60s)) << server.Output();
    size_t from = server.Output().size();
    server.Keys("h");
    EXPECT_TRUE(server.WaitForOutput("help files reloaded: ", 10s, from));
    from = server.Output().size();
    server.Keys(":help\n");
    // 80 columns hold the help up to "processcount N,"; the rest is on the next row.
    EXPECT_TRUE(server.WaitForOutput("saveuserdata on|off, weather on|off, map N, status, help", 10s, from))
        << server.Output().substr(from);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60s), 0);
}

// A view key only changes the view: coming back to the main view reloads nothing (a reload
// makes the notice link again, and a refused notice link logs one line each time it is
// made), while "r" reloads.
TEST_F(ScreenProcess, AViewKeyOnlyChangesTheView) {
    // The notice port, moved with every other, is one nobody listens on.
    auto downLines = [&] {
        size_t n = 0;
        for (const auto& line : LogLines(dir)) n += line.find("Notice link down: no connection") != std::string::npos;
        return n;
    };
    PtyProcess server(testsupport::GameServerBinary(), {"--workdir", dir.Path()});
    ASSERT_TRUE(server.WaitForOutput("State running", 60s)) << server.Output();
    ASSERT_TRUE(testsupport::WaitFor([&] { return downLines() == 1; }, 30s));
    size_t from = server.Output().size();
    server.Keys("2121c");
    ASSERT_TRUE(server.WaitForOutput("maxima reset", 10s, from));
    from = server.Output().size();
    server.Keys("r");
    ASSERT_TRUE(server.WaitForOutput("Notice.txt ", 10s, from));
    ASSERT_TRUE(testsupport::WaitFor([&] { return downLines() >= 2; }, 30s));
    from = server.Output().size();
    server.Keys("h");
    ASSERT_TRUE(server.WaitForOutput("help files reloaded", 10s, from));
    EXPECT_EQ(downLines(), 2u);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60s), 0);
}

}  // namespace

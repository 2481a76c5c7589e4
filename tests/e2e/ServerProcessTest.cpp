// The real server binary, headless, on a temporary copy of the demo world.
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {
std::vector<std::string> LogLines(const TempDir& dir) {
    std::vector<std::string> lines;
    std::istringstream in(dir.Read("QVDZelk.LOG"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string WithCount(std::string ini, int count) {
    const size_t at = ini.find("COUNT=0");
    if (at != std::string::npos) ini.replace(at, 7, "COUNT=" + std::to_string(count));
    return ini;
}
}  // namespace

TEST(ServerProcess, StartsHeadlessAndStopsInOrderByCommandAndBySignal) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    const std::string ini = dir.Read("svZelk.Ini");
    ASSERT_NE(ini.find("COUNT=0"), std::string::npos);
    {
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 30s));
        server.WriteLine("status");
        EXPECT_TRUE(server.WaitForLine("State running", 30s));
        server.WriteLine("status");
        EXPECT_TRUE(server.WaitForLine("Main loop pass (last minute, us): last ", 30s));
        server.WriteLine("processcount 7");
        EXPECT_TRUE(server.WaitForLine("Process Count 7", 30s));
        server.WriteLine("exit");
        EXPECT_EQ(server.Wait(60s), 0);
    }
    auto lines = LogLines(dir);
    ASSERT_GE(lines.size(), 2u);
    // Only the module start-up (the game data's seed line) may come before the start line.
    size_t started = 0;
    while (started < lines.size() && lines[started].find("GameServer Started (CHINA)") == std::string::npos) ++started;
    ASSERT_LT(started, lines.size());
    for (size_t i = 0; i < started; ++i) EXPECT_NE(lines[i].find("Random seed"), std::string::npos) << lines[i];
    EXPECT_NE(lines.back().find("GameServer Exit"), std::string::npos);
    EXPECT_EQ(dir.Read("svZelk.Ini"), WithCount(ini, 1)) << "only the start count changes";

    {
        // End of input keeps the server running; SIGTERM starts the same exit.
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 30s));
        // SIGHUP runs the reload of the notice and tip texts.
        server.WriteLine("status");
        ASSERT_TRUE(server.WaitForLine("notice lines 2", 30s));
        dir.Write("Notice.txt", "one\r\ntwo\r\nthree\r\n");
        server.Signal(SIGHUP);
        EXPECT_TRUE(testsupport::WaitFor(
            [&] {
                server.WriteLine("status");
                return server.WaitForLine("notice lines 3", 200ms);
            },
            30s));
        server.CloseInput();
        ASSERT_TRUE(server.WaitForLine("standard input closed", 30s));
        EXPECT_TRUE(server.Running());
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(60s), 0);
    }
    lines = LogLines(dir);
    EXPECT_NE(lines.back().find("GameServer Exit"), std::string::npos);
    EXPECT_EQ(dir.Read("svZelk.Ini"), WithCount(ini, 2));
}

TEST(ServerProcess, CheckDataPrintsFaultsAndWritesNothing) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    const std::string ini = dir.Read("svZelk.Ini");
    // A file any save would rewrite (line ends, and the term of the blank cell).
    const std::string prisoners = "UserName,PrisonTime,ElaspedTime,PrisonType,Reason\nDoyun,,0,B2,\n";
    dir.Write("Prison.SDB", prisoners);
    {
        ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 0);
        EXPECT_TRUE(check.Lines().empty());
    }
    EXPECT_EQ(dir.Read("svZelk.Ini"), ini);
    EXPECT_EQ(dir.Read("Prison.SDB"), prisoners);
    EXPECT_FALSE(dir.Exists("QVDZelk.LOG"));

    std::string bad = ini;
    bad.replace(bad.find("GAMESTARTDATE=2024-01-01"), 24, "GAMESTARTDATE=someday");
    dir.Write("svZelk.Ini", bad);
    ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 1);
    ASSERT_EQ(check.Lines().size(), 1u);
    EXPECT_NE(check.Lines()[0].find("GAMESTARTDATE someday"), std::string::npos);
    EXPECT_FALSE(dir.Exists("QVDZelk.LOG"));
}

// A start that cannot go on says why on standard error (a folder that is no world); a start
// without its item table logs a line that names it; SIGHUP logs what it reloaded.
TEST(ServerProcess, AStartNamesWhatItLacks) {
    {
        TempDir dir;
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        EXPECT_EQ(server.Wait(30s), 1);
        bool said = false;
        for (const std::string& line : server.Lines())
            said = said || line == "cannot start: .\\DontChar.TXT not found: the server does not start";
        EXPECT_TRUE(said);
        EXPECT_NE(dir.Read("QVDZelk.LOG").find("DontChar.TXT not found"), std::string::npos);
    }
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    ASSERT_EQ(std::remove(dir.File("Init/Item.SDB").c_str()), 0);
    ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
    ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 30s));
    server.WriteLine("status");
    ASSERT_TRUE(server.WaitForLine("State running", 30s));
    EXPECT_NE(dir.Read("QVDZelk.LOG").find(".\\Init\\Item.SDB not found: no items"), std::string::npos);
    // A reload by signal logs what it read.
    server.Signal(SIGHUP);
    EXPECT_TRUE(server.WaitForLine("SIGHUP: reloaded Notice.txt ", 30s));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60s), 0);
}

// The real server binary, headless, on a temporary copy of the demo world.
#include "common/TestSupport.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A server a test starts never meets a real or demo one on the machine: every port its
// settings name is moved, the gate's and the database's to those given.
TEST(ServerProcess, EveryPortOfTheSettingsIsMoved) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    struct Port {
        std::string section, line;
    };
    auto ports = [](const std::string& ini) {
        std::vector<Port> out;
        std::istringstream in(ini);
        std::string section;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("[", 0) == 0) section = line;
            else if (line.rfind("PORT=", 0) == 0 || line.rfind("GATEPORT=", 0) == 0) out.push_back({section, line});
        }
        return out;
    };
    const std::vector<Port> before = ports(dir.Read("svZelk.Ini"));
    ASSERT_EQ(before.size(), 10u) << "the gate, three links and six reports";
    EXPECT_EQ(harness::MoveEveryPort(dir, 40001, 40002), 10);
    const std::vector<Port> after = ports(dir.Read("svZelk.Ini"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].section, before[i].section);
        EXPECT_NE(after[i].line, before[i].line) << before[i].section;
    }
    EXPECT_EQ(after[0].line, "GATEPORT=40001");
    for (const Port& p : after) {
        if (p.section == "[DB_SERVER]") {
            EXPECT_EQ(p.line, "PORT=40002");
        }
    }
}

TEST(ServerProcess, StartsHeadlessAndStopsInOrderByCommandAndBySignal) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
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

namespace {
bool Said(ChildProcess& server, const std::string& line) {
    for (const std::string& l : server.Lines())
        if (l == line) return true;
    return false;
}

// The text of a log line, without its "[date time] ".
std::string LogText(const std::string& line) {
    const size_t end = line.find("] ");
    std::string text = end == std::string::npos ? line : line.substr(end + 2);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}
}  // namespace

// A stop signal during the first load is answered once the server runs: it starts and stops
// in order. One after the exit line, while the last files are written, is ignored.
TEST(ServerProcess, AStopSignalDuringTheLoadOrAfterTheExitLineEndsInOrder) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
    {
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        // The game data's first line: the tables and the maps are still to come.
        ASSERT_TRUE(server.WaitForLine("Random seed ", 30s));
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(60s), 0);
        EXPECT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 1s));
        EXPECT_TRUE(server.WaitForLine("signal 15: Exit", 1s));
        EXPECT_TRUE(server.WaitForLine("GameServer Exit", 1s));
    }
    for (const int sig : {SIGTERM, SIGHUP}) {
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 30s));
        server.WriteLine("exit");
        ASSERT_TRUE(server.WaitForLine("GameServer Exit", 60s));
        server.Signal(sig);
        EXPECT_EQ(server.Wait(60s), 0) << sig;
    }
}

// A start that cannot go on says why on standard error and in the log (a folder that is no
// world; a world without its item table, which would save every character back without his
// items) and saves nothing; a missing settings file is said there too. A start that goes on
// has every line it logged before "GameServer Started" on its standard output as well, in
// order; SIGHUP logs what it reloaded.
TEST(ServerProcess, AStartNamesWhatItLacks) {
    {
        TempDir dir;
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        EXPECT_EQ(server.Wait(30s), 1);
        EXPECT_TRUE(Said(server, "cannot start: .\\DontChar.TXT not found: the server does not start"));
        EXPECT_TRUE(Said(server,
                         "warning: .\\svZelk.Ini not found: the default ports, database address and codec "
                         "settings are used"));
        EXPECT_NE(dir.Read("QVDZelk.LOG").find("DontChar.TXT not found"), std::string::npos);
        EXPECT_NE(dir.Read("QVDZelk.LOG").find(".\\svZelk.Ini not found"), std::string::npos);
    }
    {
        TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        ASSERT_EQ(std::remove(dir.File("Init/Item.SDB").c_str()), 0);
        const std::string ini = dir.Read("svZelk.Ini"), storage = dir.Read("ItemLog/ItemLog.BIN");
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        EXPECT_EQ(server.Wait(30s), 1);
        EXPECT_TRUE(Said(server, "cannot start: .\\Init\\Item.SDB not found: the server does not start"));
        EXPECT_NE(dir.Read("QVDZelk.LOG").find(".\\Init\\Item.SDB not found: the server does not start"),
                  std::string::npos);
        EXPECT_FALSE(Said(server, "GameServer Started (CHINA)"));
        // Not even the start count: nothing was written but the log.
        EXPECT_EQ(dir.Read("svZelk.Ini"), ini);
        EXPECT_EQ(dir.Read("ItemLog/ItemLog.BIN"), storage);
    }
    // A world without maps has nowhere to put a player.
    const struct {
        bool keepHeader;
        const char* said;
    } noMaps[] = {{false, "cannot start: .\\Init\\MAP.SDB not found: the server does not start"},
                  {true, "cannot start: .\\Init\\MAP.SDB has no map: the server does not start"}};
    for (const auto& c : noMaps) {
        TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        harness::MoveEveryPort(dir);
        const std::string table = dir.Read("Init/MAP.SDB");
        ASSERT_EQ(std::remove(dir.File("Init/MAP.SDB").c_str()), 0);
        if (c.keepHeader) dir.Write("Init/MAP.SDB", table.substr(0, table.find('\n') + 1));
        const std::string ini = dir.Read("svZelk.Ini");
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        EXPECT_EQ(server.Wait(30s), 1) << c.said;
        EXPECT_TRUE(Said(server, c.said)) << c.said;
        EXPECT_FALSE(Said(server, "GameServer Started (CHINA)"));
        EXPECT_EQ(dir.Read("svZelk.Ini"), ini);
    }
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
    ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
    ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 30s));
    server.WriteLine("status");
    ASSERT_TRUE(server.WaitForLine("State running", 30s));
    std::vector<std::string> logged, shown;
    for (const std::string& line : LogLines(dir)) {
        if (LogText(line) == "GameServer Started (CHINA)") break;
        logged.push_back(LogText(line));
    }
    for (const std::string& line : server.Lines()) {
        if (LogText(line) == "GameServer Started (CHINA)") break;
        shown.push_back(LogText(line));
    }
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [](const std::string& l) { return l.rfind("Random seed ", 0) == 0; }));
    EXPECT_EQ(shown, logged);
    // A reload by signal logs what it read.
    server.Signal(SIGHUP);
    EXPECT_TRUE(server.WaitForLine("SIGHUP: reloaded Notice.txt ", 30s));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60s), 0);
}

// scripts/run-demo in a pseudo-terminal, on the binaries of this build tree: however it
// ends (the terminal closed, its fake database gone), the server is stopped in order and no
// process it started is left behind; a working copy from an earlier run gets the demo's read
// files anew and keeps what the server wrote; the server's exit code is the script's.
#include "common/PtyProcess.h"
#include "common/TestSupport.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::PtyProcess;
using testsupport::TempDir;

namespace {
// Replaces the value of `key` in `[section]` of a settings text.
// The pids of the processes whose command line names `part`.
std::vector<int> ProcessesNaming(const std::string& part) {
    std::vector<int> pids;
    DIR* proc = ::opendir("/proc");
    if (!proc) return pids;
    while (dirent* e = ::readdir(proc)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(part) != std::string::npos) pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
}

std::string LastLogLine(const TempDir& run) {
    std::istringstream in(run.Read("demo/QVDZelk.LOG"));
    std::string line, last;
    while (std::getline(in, line)) last = line;
    return last;
}

int FakeDbPid(const TempDir& run) {
    for (int pid : ProcessesNaming(run.Path() + "/db")) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find("fakedb") != std::string::npos && cmdline.find("bash") == std::string::npos) return pid;
    }
    return -1;
}
}  // namespace

TEST(RunDemo, EndsTheServerAndLeavesNoProcessBehind) {
    const std::string build = testsupport::GameServerBinary().substr(0, testsupport::GameServerBinary().rfind('/'));
    enum class End { HangUp, DatabaseGone };
    for (End end : {End::HangUp, End::DatabaseGone}) {
        TempDir run;
        // The working copy keeps its own settings: the demo's, on free ports.
        std::ifstream demoIni(testsupport::DemoDir() + "/svZelk.Ini", std::ios::binary);
        std::string ini((std::istreambuf_iterator<char>(demoIni)), std::istreambuf_iterator<char>());
        harness::MoveEveryPort(ini);
        run.Write("demo/svZelk.Ini", ini);
        ::setenv("SV_DEMO_BUILD", build.c_str(), 1);
        ::setenv("SV_DEMO_RUN", run.Path().c_str(), 1);
        PtyProcess script("/bin/bash", {testsupport::SourceDir() + "/scripts/run-demo"});
        ::unsetenv("SV_DEMO_BUILD");
        ::unsetenv("SV_DEMO_RUN");
        ASSERT_TRUE(script.WaitForOutput("State running", 60s)) << script.Output();
        EXPECT_NE(script.Output().find("To move them, edit"), std::string::npos);
        ASSERT_FALSE(ProcessesNaming(run.Path()).empty());
        if (end == End::HangUp) {
            script.HangUp();
        } else {
            const int db = FakeDbPid(run);
            ASSERT_GT(db, 0);
            ::kill(db, SIGKILL);
        }
        EXPECT_NE(script.Wait(120s), -1);
        EXPECT_TRUE(testsupport::WaitFor([&] { return ProcessesNaming(run.Path()).empty(); }, 10s))
            << ProcessesNaming(run.Path()).size() << " left";
        EXPECT_NE(LastLogLine(run).find("GameServer Exit"), std::string::npos) << LastLogLine(run);
    }
}

// A working copy left by an earlier run: its tables older than the demo's, a prisoner jailed,
// ports moved and starts counted, a record in its recovery folder, and a character the fake
// database saved under the earlier world's names. The fake database here never answers, so the
// stop, ended at once when the terminal closes, writes the record back: exit code 3.
TEST(RunDemo, RefreshesWhatTheServerReadsKeepsWhatItWritesAndPassesItsExitCodeOn) {
    namespace fs = std::filesystem;
    TempDir run;
    const std::string build = testsupport::GameServerBinary().substr(0, testsupport::GameServerBinary().rfind('/'));
    // The tree's server and notice fake; a database fake that takes no link.
    run.Write("bin/tools/fakedb", "#!/bin/sh\nexec sleep 600\n");
    ::chmod(run.File("bin/tools/fakedb").c_str(), 0755);
    fs::create_symlink(testsupport::GameServerBinary(), run.File("bin/gameserver"));
    fs::create_symlink(build + "/tools/fakenotice", run.File("bin/tools/fakenotice"));

    std::ifstream demoIni(testsupport::DemoDir() + "/svZelk.Ini", std::ios::binary);
    std::string ini((std::istreambuf_iterator<char>(demoIni)), std::istreambuf_iterator<char>());
    const uint16_t gatePort = testsupport::FreeTcpPort();
    harness::MoveEveryPort(ini, gatePort);
    harness::SetIniKey(ini, "DATABASE", "COUNT", "41");
    run.Write("demo/svZelk.Ini", ini);
    run.Write("demo/Init/Item.SDB", "Name,\r\nOldSword,\r\n");
    std::ifstream prisonIn(testsupport::DemoDir() + "/Prison.SDB", std::ios::binary);
    const std::string prison =
        std::string((std::istreambuf_iterator<char>(prisonIn)), std::istreambuf_iterator<char>()) +
        "Sojin,4320,0,A1,test,\r\n";
    run.Write("demo/Prison.SDB", prison);
    std::string record(4532, '\x01');
    std::fill(record.begin(), record.begin() + 20, '\0');
    record.replace(0, 4, "Hong");
    run.Write("demo/Recovery/000001-Hong.rec", record);
    run.Write("db/Old.rec", std::string(4532, 'o'));
    ::chmod(run.File("db").c_str(), 0755);

    auto runDemo = [&] {
        ::setenv("SV_DEMO_BUILD", run.File("bin").c_str(), 1);
        ::setenv("SV_DEMO_RUN", run.Path().c_str(), 1);
        auto script = std::make_unique<PtyProcess>(
            "/bin/bash", std::vector<std::string>{testsupport::SourceDir() + "/scripts/run-demo"});
        ::unsetenv("SV_DEMO_BUILD");
        ::unsetenv("SV_DEMO_RUN");
        return script;
    };
    const std::string oldWorld = "holds characters saved by an earlier demo world";
    {
        auto script = runDemo();
        ASSERT_TRUE(script->WaitForOutput("State running", 60s)) << script->Output();
        EXPECT_NE(script->Output().find(oldWorld), std::string::npos) << script->Output();
        EXPECT_NE(script->Output().find("scripts/run-demo --fresh"), std::string::npos);
        EXPECT_NE(script->Output().find("gate port " + std::to_string(gatePort)), std::string::npos);
        int server = -1;
        for (int pid : ProcessesNaming(run.File("bin/gameserver"))) server = pid;
        ASSERT_GT(server, 0);
        ::kill(server, SIGTERM);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return run.Read("demo/QVDZelk.LOG").find("signal 15: Exit") != std::string::npos; }, 30s));
        // The terminal closes during the stop: the script's second SIGTERM ends it at once.
        script->HangUp();
        EXPECT_EQ(script->Wait(120s), 3) << script->Output();
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return ProcessesNaming(run.Path()).empty(); }, 10s));
    std::ifstream demoItems(testsupport::DemoDir() + "/Init/Item.SDB", std::ios::binary);
    EXPECT_EQ(run.Read("demo/Init/Item.SDB"),
              std::string((std::istreambuf_iterator<char>(demoItems)), std::istreambuf_iterator<char>()));
    EXPECT_NE(run.Read("demo/Prison.SDB").find("Sojin,4320,"), std::string::npos);
    const std::string after = run.Read("demo/svZelk.Ini");
    EXPECT_NE(after.find("GATEPORT=" + std::to_string(gatePort) + "\r\n"), std::string::npos);
    EXPECT_NE(after.find("COUNT=42\r\n"), std::string::npos);
    EXPECT_NE(run.Read("demo/Recovery/000002-Hong.rec").size(), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(run.File("db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The next run says nothing more of the earlier world.
    fs::remove(run.File("demo/Recovery/000002-Hong.rec"));
    auto again = runDemo();
    ASSERT_TRUE(again->WaitForOutput("State running", 60s)) << again->Output();
    EXPECT_EQ(again->Output().find(oldWorld), std::string::npos);
    again->HangUp();
    EXPECT_NE(again->Wait(120s), -1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return ProcessesNaming(run.Path()).empty(); }, 10s));
}

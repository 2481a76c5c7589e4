// scripts/run-demo in a pseudo-terminal, on the binaries of this build tree: however it
// ends (the terminal closed, its fake database gone), the server is stopped in order and no
// process it started is left behind.
#include "common/PtyProcess.h"
#include "common/TestSupport.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <csignal>
#include <cstdlib>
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

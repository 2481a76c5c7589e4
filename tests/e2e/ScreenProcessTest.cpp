// The real server binary with its terminal screen, in a pseudo-terminal the test owns:
// Korean texts drawn, the exit asks for a confirming key, a hang-up leaves the server
// running and a later SIGTERM still ends it in order.
#include "common/TestSupport.h"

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
using testsupport::TempDir;

namespace {

// A child on the slave side of a new pty (its controlling terminal, 80 x 24).
class PtyProcess {
public:
    PtyProcess(const std::string& program, const std::vector<std::string>& args) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
        const std::string slave = ::ptsname(master_);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        ::ioctl(master_, TIOCSWINSZ, &size);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::setsid();
            int fd = ::open(slave.c_str(), O_RDWR);
            if (fd < 0) ::_exit(126);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(master_);
            // No UTF-8 locale in the environment: the screen must find one itself.
            ::setenv("TERM", "xterm", 1);
            ::setenv("LANG", "C", 1);
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_CTYPE");
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyProcess() {
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            Wait(5s);
        }
        HangUp();
    }

    // Everything drawn so far, as the raw bytes the terminal got.
    const std::string& Output() {
        char buf[4096];
        ssize_t n;
        while (master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0) output_.append(buf, size_t(n));
        return output_;
    }
    bool WaitForOutput(const std::string& part, std::chrono::milliseconds timeout, size_t from = 0) {
        return testsupport::WaitFor([&] { return Output().find(part, from) != std::string::npos; }, timeout);
    }
    void Keys(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    // Closing the master side is what a dropped remote login does to the terminal.
    void HangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    bool Running() {
        if (exited_) return false;
        int st;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
        exited_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    int Wait(std::chrono::milliseconds timeout) {
        // The output is read meanwhile, so that a drawing child never blocks on a full pty.
        return testsupport::WaitFor(
                   [&] {
                       Output();
                       return !Running();
                   },
                   timeout)
                   ? status_
                   : -1;
    }

private:
    int master_ = -1;
    int pid_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string output_;
};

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

std::string WithFreeGatePort(std::string ini) {
    const size_t at = ini.find("GATEPORT=3052");
    if (at != std::string::npos) ini.replace(at, 13, "GATEPORT=" + std::to_string(testsupport::FreeTcpPort()));
    return ini;
}

struct ScreenProcess : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        dir.CopyFrom(testsupport::DemoDir());
        dir.Write("svZelk.Ini", WithFreeGatePort(dir.Read("svZelk.Ini")));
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

}  // namespace

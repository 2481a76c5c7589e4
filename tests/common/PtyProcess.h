#pragma once
// A child process on the slave side of a new pseudo-terminal the test owns (its controlling
// terminal, 80 x 24): what it draws, keys typed to it, and the hang-up of a closed terminal.
#include "common/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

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
            // A terminal's session starts with the default signal actions, however this test
            // was started (nohup and a shell's background jobs ignore hang-ups and interrupts,
            // which a shell script then cannot trap).
            for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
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
            Wait(std::chrono::seconds(5));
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

}  // namespace testsupport

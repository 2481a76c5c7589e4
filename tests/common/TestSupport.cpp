#include "common/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(bool enter) {
    std::string tmpl = (fs::temp_directory_path() / "svtest-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
    if (enter) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) previousCwd_ = cwd;
        if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
}

TempDir::~TempDir() {
    if (!previousCwd_.empty()) (void)::chdir(previousCwd_.c_str());
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::Write(std::string_view rel, std::string_view bytes) const {
    fs::path p = fs::path(path_) / std::string(rel);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TempDir::Read(std::string_view rel) const {
    std::ifstream in(fs::path(path_) / std::string(rel), std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempDir::Exists(std::string_view rel) const { return fs::exists(fs::path(path_) / std::string(rel)); }

void TempDir::CopyFrom(const std::string& sourceDir) const {
    fs::copy(sourceDir, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {
uint16_t FreePort(int type) {
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}
}  // namespace

uint16_t FreeTcpPort() { return FreePort(SOCK_STREAM); }
uint16_t FreeUdpPort() { return FreePort(SOCK_DGRAM); }

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    int inPipe[2], outPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(outPipe[1], 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        ::kill(pid_, SIGKILL);
        Wait(std::chrono::milliseconds(5000));
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
}

bool ChildProcess::Running() {
    if (exited_ || pid_ <= 0) return false;
    int st;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        exited_ = true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        Pump();
        return false;
    }
    return true;
}

void ChildProcess::WriteLine(std::string_view line) {
    if (in_ < 0) return;
    std::string s(line);
    s += "\n";
    ::signal(SIGPIPE, SIG_IGN);
    (void)!::write(in_, s.data(), s.size());
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void ChildProcess::Pump() {
    if (out_ < 0) return;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) break;
        partial_.append(buf, size_t(n));
    }
    size_t p;
    while ((p = partial_.find('\n')) != std::string::npos) {
        std::string line = partial_.substr(0, p);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
        partial_.erase(0, p + 1);
    }
}

const std::vector<std::string>& ChildProcess::Lines() {
    Pump();
    return lines_;
}

bool ChildProcess::WaitForLine(std::string_view part, std::chrono::milliseconds timeout) {
    size_t checked = 0;
    return WaitFor(
        [&] {
            Pump();
            for (; checked < lines_.size(); ++checked)
                if (lines_[checked].find(part) != std::string::npos) return true;
            return !Running() && (Pump(), false);
        },
        timeout);
}

void ChildProcess::Signal(int sig) {
    if (Running()) ::kill(pid_, sig);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (WaitFor([&] { return !Running(); }, timeout)) return status_;
    return -1;
}

std::string GameServerBinary() {
#ifdef SV_GAMESERVER_BIN
    return SV_GAMESERVER_BIN;
#else
    return std::string(SV_BINARY_DIR) + "/gameserver";
#endif
}

std::string DemoDir() { return SV_DEMO_DIR; }
std::string SourceDir() { return SV_SOURCE_DIR; }

}  // namespace testsupport

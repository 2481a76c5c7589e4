/*
 * Gives tests throwaway folders, loopback ports that parallel test processes do not share, and a
 * piped child process to drive a real program. Port requests for TCP and UDP go through one
 * process-wide allocator, which claims a block of ports by keeping a socket bound and then gives
 * out the rest. ListenerIsOwn ties a listening port back to a process by matching socket inodes
 * from /proc against the open descriptors of this process and its descendants. ChildProcess has no
 * reader thread: its output is collected and its exit noticed only when a caller polls, mostly
 * through WaitFor.
 */
#include "common/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(bool enter) {
    std::string tmpl = (fs::temp_directory_path() / "svtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable copy that
    // ends in a zero byte.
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
    // Leaves the folder before deleting it. The working directory belongs to the whole process, so
    // nested entered folders must end in reverse order.
    if (!previousCwd_.empty()) (void)::chdir(previousCwd_.c_str());
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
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
    // An empty file gives the same result as a missing one; Exists tells them apart.
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempDir::Exists(std::string_view rel) const { return fs::exists(fs::path(path_) / std::string(rel)); }

void TempDir::CopyFrom(const std::string& sourceDir) const {
    // The contents of sourceDir land directly in this folder. Files of the same name are replaced,
    // and others already here stay.
    fs::copy(sourceDir, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

// Binds a socket of that type to 127.0.0.1:port without SO_REUSEADDR; -1 when the port is taken.
int BindLoopback(int type, uint16_t port) {
    // Close-on-exec keeps a started program from inheriting the socket; otherwise it could hold a
    // block's port after this process has ended.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

// Ports are handed out from blocks outside the system's ephemeral range (where a bind to
// port 0 and every outgoing connection take theirs). A process takes a block by binding its
// first port and holds that socket for its whole life, so that no other test process can take
// the same block while it runs; the block's other ports go out one by one, each checked free,
// and never twice. A used-up block is followed by another.
class PortBlocks {
public:
    static constexpr uint32_t kFirst = 10000, kSize = 64;

    uint16_t Take(int type) {
        std::lock_guard lock(mutex_);
        // owner_ starts at 0, so the first call also passes through here. After a fork the child
        // has a copy of next_ and end_ and would otherwise give out the same ports as its parent.
        if (owner_ != ::getpid()) {
            // A forked child takes blocks of its own.
            owner_ = ::getpid();
            next_ = end_ = 0;
            handedOut_.clear();
        }
        for (;;) {
            while (next_ < end_) {
                const uint16_t port = uint16_t(next_++);
                const int fd = BindLoopback(type, port);
                // next_ has already moved on, so a busy port is skipped for good.
                if (fd < 0) continue;
                ::close(fd);
                handedOut_.push_back(port);
                return port;
            }
            if (!TakeBlock()) return 0;
        }
    }
    bool HandedOut(uint16_t port) {
        std::lock_guard lock(mutex_);
        return std::find(handedOut_.begin(), handedOut_.end(), port) != handedOut_.end();
    }

private:
    bool TakeBlock() {
        uint32_t low = 32768, high = 60999;
        // A failed extraction can overwrite low or high, so the defaults are set again.
        if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); !(range >> low >> high))
            low = 32768, high = 60999;
        // (65536 - 10000) / 64 gives 867 whole blocks; the 48 ports left at the top are not used.
        const uint32_t blocks = (65536 - kFirst) / kSize;
        // Processes side by side start their search at different blocks.
        const uint32_t start = uint32_t(::getpid()) % blocks;
        for (uint32_t i = 0; i < blocks; ++i) {
            // The remainder is taken before the multiplication, so the search wraps around.
            // Process 1000 starts at block 1000 % 867 = 133, which covers ports 18512 to 18575.
            const uint32_t first = kFirst + (start + i) % blocks * kSize, last = first + kSize - 1;
            // One shared port is enough to skip a block: with the range 32768 to 60999, block
            // 32720 to 32783 is passed over.
            if (last >= low && first <= high) continue;
            // The claim is a TCP socket even when a UDP port was asked for, so both kinds compete
            // for the same blocks.
            const int fd = BindLoopback(SOCK_STREAM, uint16_t(first));
            if (fd < 0) continue;
            heldSockets_.push_back(fd);  // kept open until the process ends
            // The first port is the claim itself, which leaves 63 to give out.
            next_ = first + 1;
            end_ = first + kSize;
            return true;
        }
        return false;
    }

    std::mutex mutex_;
    pid_t owner_ = 0;
    // Ports from next_ up to but not including end_ are still to be tried; equal values mean a new
    // block is needed.
    uint32_t next_ = 0, end_ = 0;
    std::vector<int> heldSockets_;
    std::vector<uint16_t> handedOut_;
};

PortBlocks& Blocks() {
    static PortBlocks* blocks = new PortBlocks;  // never freed: its sockets hold the blocks to the end
    return *blocks;
}

}  // namespace

uint16_t FreeTcpPort() { return Blocks().Take(SOCK_STREAM); }
uint16_t FreeUdpPort() { return Blocks().Take(SOCK_DGRAM); }
bool PortHandedOut(uint16_t port) { return Blocks().HandedOut(port); }

namespace {

// The inodes of the TCP sockets listening on the port, from the kernel's socket tables.
std::vector<std::string> ListenerInodes(uint16_t port) {
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
            // The port follows the colon in hexadecimal: 10000 appears as 2710. The address is not
            // compared, so a listener on another local address counts too.
            if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) inodes.push_back(inode);
        }
    }
    return inodes;
}

// The entries of a folder of /proc, whose processes may end while it is read.
template <typename F>
void ForEachEntry(const std::string& folder, F&& f) {
    std::error_code ec;
    // A folder that has vanished or cannot be read sets ec, which ends the loop without an
    // exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) f(it->path());
}

// This process and every process below it.
std::vector<int> OwnProcesses() {
    std::vector<std::pair<int, int>> parents;  // (pid, parent)
    ForEachEntry("/proc", [&](const fs::path& path) {
        const std::string name = path.filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return;
        std::ifstream stat(path / "stat");
        std::string text;
        std::getline(stat, text);
        // pid (name) state parent ...: the name may hold blanks and parentheses.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) return;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        int parent = 0;
        if (rest >> state >> parent) parents.emplace_back(std::atoi(name.c_str()), parent);
    });
    std::vector<int> own{::getpid()};
    // own grows while it is walked, so children, grandchildren and so on are reached in turn. The
    // index stays valid when push_back moves the vector's storage.
    for (size_t i = 0; i < own.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == own[i]) own.push_back(pid);
    return own;
}

}  // namespace

bool ListenerIsOwn(uint16_t port) {
    const std::vector<std::string> inodes = ListenerInodes(port);
    if (inodes.empty()) return false;
    bool own = false;
    for (int pid : OwnProcesses()) {
        ForEachEntry("/proc/" + std::to_string(pid) + "/fd", [&](const fs::path& fd) {
            std::error_code ec;
            // A descriptor closed in the meantime gives an empty target, which matches no inode.
            const std::string target = fs::read_symlink(fd, ec).string();
            for (const std::string& inode : inodes) own = own || target == "socket:[" + inode + "]";
        });
        if (own) return true;
    }
    return false;
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout, std::chrono::milliseconds step) {
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The condition is tested before the clock, so a zero timeout still gets one check, and a
        // last check follows the final sleep.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps these descriptors out of other started programs. A stray copy of the
    // input's write end would keep the child from seeing end of input after CloseInput. The copies
    // dup2 makes on 0, 1 and 2 lack the flag and survive execv.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(outPipe[1], 2);
        // A relative program path is resolved after this change of folder. Failures here or in
        // execv show up as exit codes 126 and 127, not as exceptions from the constructor.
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
    // The read end is made non-blocking so that Pump returns when the pipe is empty.
    out_ = outPipe[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        ::kill(pid_, SIGKILL);
        // Waiting after the kill also reaps the child, so it does not linger as a zombie.
        Wait(std::chrono::milliseconds(5000));
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
}

// More than a query: the first call after the child's end reaps it and stores its status. From
// then on exited_ prevents another waitpid or a signal to a pid the system may have reused.
bool ChildProcess::Running() {
    if (exited_ || pid_ <= 0) return false;
    int st;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        exited_ = true;
        // Exit code 3 stays 3, while a child ended by SIGKILL (9) gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        Pump();
        return false;
    }
    return true;
}

void ChildProcess::WriteLine(std::string_view line) {
    if (in_ < 0) return;
    // SIGPIPE is ignored below for the whole process, so writing to a child that has ended fails
    // quietly and does not end the test.
    std::string s(line);
    s += "\n";
    ::signal(SIGPIPE, SIG_IGN);
    (void)!::write(in_, s.data(), s.size());
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) ::close(in_);
    // Marks the input closed, so WriteLine does nothing and the destructor does not close the
    // number again.
    in_ = -1;
}

void ChildProcess::Pump() {
    if (out_ < 0) return;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(out_, buf, sizeof buf);
        // Covers both the end of the output and a pipe that is empty for now.
        if (n <= 0) break;
        partial_.append(buf, size_t(n));
    }
    size_t p;
    // Only finished lines move to lines_: "ab\r\ncd" yields "ab" and keeps "cd" in partial_ until
    // its newline arrives.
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
    // Starts at 0, so lines received before the call match too; between polls it saves searching
    // the same lines again.
    size_t checked = 0;
    return WaitFor(
        [&] {
            Pump();
            for (; checked < lines_.size(); ++checked)
                if (lines_[checked].find(part) != std::string::npos) return true;
            // This is false either way. Once the child has ended, its last output is gathered here
            // for the next poll to search, so a missing line still uses up the whole timeout.
            return !Running() && (Pump(), false);
        },
        timeout);
}

void ChildProcess::Signal(int sig) {
    // Running comes first so that a child already reaped gets no signal.
    if (Running()) ::kill(pid_, sig);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    // status_ is kept, so repeated calls after the exit return the same code.
    if (WaitFor([&] { return !Running(); }, timeout)) return status_;
    return -1;
}

std::string GameServerBinary() {
#ifdef SV_GAMESERVER_BIN
    // A binary path set at build time takes precedence over the default place in the build folder.
    return SV_GAMESERVER_BIN;
#else
    return std::string(SV_BINARY_DIR) + "/gameserver";
#endif
}

std::string DemoDir() { return SV_DEMO_DIR; }
std::string SourceDir() { return SV_SOURCE_DIR; }

}  // namespace testsupport

// A load run over loopback: the real server on a copy of the demo world, one fake gate that
// logs 1,000 characters in and out per iteration. Reports logins per second and the
// server's peak resident memory.
//   SV_GAMESERVER (server binary) and SV_DEMO_DIR (demo world) override the paths found
//   beside this program (build/<tree>/bench/ -> build/<tree>/gameserver, data/demo).
#include "harness/FakeGate.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

long PeakKilobytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

class ServerRun {
public:
    ServerRun() {
        const fs::path self = fs::read_symlink("/proc/self/exe");
        const fs::path binary = EnvOr("SV_GAMESERVER", (self.parent_path().parent_path() / "gameserver").string());
        const fs::path demo =
            EnvOr("SV_DEMO_DIR", (self.parent_path().parent_path().parent_path().parent_path() / "data/demo").string());
        dir_ = fs::temp_directory_path() / ("gatebench." + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::copy(demo, dir_, fs::copy_options::recursive);
        port_ = FreePort();
        std::ifstream in(dir_ / "svZelk.Ini", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string ini = ss.str();
        const std::string key = "GATEPORT=3052";
        if (size_t at = ini.find(key); at != std::string::npos)
            ini.replace(at, key.size(), "GATEPORT=" + std::to_string(port_));
        std::ofstream(dir_ / "svZelk.Ini", std::ios::binary | std::ios::trunc) << ini;

        std::string b = binary.string(), d = dir_.string();
        char* argv[] = {b.data(), const_cast<char*>("--headless"), const_cast<char*>("--workdir"), d.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, b.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);  // queued saves keep an orderly exit waiting for the database
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    pid_t Pid() const { return pid_; }
    uint16_t Port() const { return port_; }

private:
    fs::path dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

void BM_GateLoginLogout1000(benchmark::State& state) {
    using namespace std::chrono;
    ServerRun server;
    harness::FakeGate gate;
    if (server.Pid() <= 0 || !gate.Connect(server.Port(), seconds(30))) {
        state.SkipWithError("the server did not start");
        return;
    }
    // A gate passes its players' logins on as they come: at most kInFlight wait for their
    // answer at once. Each start shows the newcomer everyone already standing on the start
    // square, so a burst of a thousand in one read finds no room in the server's buffer for the
    // gate for most of the starts, and those logins are refused (the gate is told).
    constexpr uint32_t kCount = 1000, kInFlight = 10;
    constexpr uint8_t kConnectOk = 0, kConnectFail = 4;
    const auto answered = [&] { return gate.CountOf(kConnectOk) + gate.CountOf(kConnectFail); };
    uint32_t nextId = 1;
    int round = 0;
    double loginSeconds = 0;
    for (auto _ : state) {
        gate.ClearReceived();
        const uint32_t first = nextId;
        const auto start = steady_clock::now();
        bool all = true;
        for (uint32_t i = 0; i < kCount; ++i) {
            all = gate.WaitUntil([&] { return answered() + kInFlight > i; }, seconds(60));
            if (!all) break;
            harness::CharacterSpec spec;
            // Each round uses new names: a name that just left waits 10 s before it may return.
            spec.Name = "B" + std::to_string(round) + "_" + std::to_string(i);
            gate.Login(nextId++, spec);
        }
        all = all && gate.WaitUntil([&] { return answered() == kCount; }, seconds(120));
        const size_t refused = gate.CountOf(kConnectFail);
        loginSeconds += duration<double>(steady_clock::now() - start).count();
        for (uint32_t id = first; id < nextId; ++id) gate.Logout(id);
        // A keep-alive behind the logouts comes back once the server has taken them all.
        gate.KeepAlive(0);
        gate.WaitUntil([&] { return gate.CountOf(6) == 1; }, seconds(120));
        if (!all || refused > 0) {
            state.SkipWithError(all ? "a login was refused" : "not every login was answered");
            break;
        }
        ++round;
    }
    state.counters["logins_per_s"] = loginSeconds > 0 ? double(kCount) * round / loginSeconds : 0;
    state.counters["server_peak_MB"] = double(PeakKilobytes(server.Pid())) / 1024.0;
}
BENCHMARK(BM_GateLoginLogout1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// The load run: the real server (from this build tree) on a CPU of its own, 2,000 bots of
// tools/fakegate through 10 gates walking and talking in map 1's town, and this process with
// the bots on the other CPUs. Process Count is set on the console (2,000: every player each
// pass; 40, the default: a player's turn every 50 passes). 60 s after the last login the
// main loop's pass times are read from the status, and the bots' latency per kind when they
// have logged out. Run by hand (it takes minutes): bench_player_load; PLAYER_LOAD_BOTS and
// PLAYER_LOAD_SECONDS change the bot count and the 60 s for a quicker look.
#include "harness/ServerLauncher.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

long EnvOr(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atol(v) : fallback;
}

// The CPUs this process may use, and a scope that keeps this thread (and what it starts)
// off the last of them, which the server gets.
struct CpuSplit {
    cpu_set_t saved{};
    int serverCpu = -1;
    CpuSplit() {
        CPU_ZERO(&saved);
        if (::sched_getaffinity(0, sizeof saved, &saved) != 0 || CPU_COUNT(&saved) < 2) return;
        cpu_set_t rest = saved;
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &saved)) {
                serverCpu = c;
                CPU_CLR(c, &rest);
                break;
            }
        ::sched_setaffinity(0, sizeof rest, &rest);
    }
    ~CpuSplit() {
        if (serverCpu >= 0) ::sched_setaffinity(0, sizeof saved, &saved);
    }
};

// The numbers behind "p50", "p99" and "max" in a line; nullopt when the line has none.
std::optional<std::array<double, 3>> Figures(const std::string& line) {
    static const std::regex re(R"(p50 ([0-9.]+)(?: us)?, p99 ([0-9.]+)(?: us)?, max ([0-9.]+))");
    std::smatch m;
    if (!std::regex_search(line, m, re)) return std::nullopt;
    return std::array<double, 3>{std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
}

void PlayerLoad(benchmark::State& state) {
    const long processCount = state.range(0);
    const long bots = EnvOr("PLAYER_LOAD_BOTS", 2000);
    const long settle = EnvOr("PLAYER_LOAD_SECONDS", 60);
    const std::string fakegate = std::string(SV_BINARY_DIR) + "/tools/fakegate";
    if (::access(fakegate.c_str(), X_OK) != 0 || ::access(testsupport::GameServerBinary().c_str(), X_OK) != 0) {
        state.SkipWithError("build gameserver and fakegate in this tree first");
        return;
    }
    for (auto _ : state) {
        CpuSplit cpus;
        harness::LaunchOptions options;
        options.Cpu = cpus.serverCpu;
        harness::ServerLauncher server(options);
        if (!server.Started() || !server.Until([&] { return server.Db()->Hellos() > 0; })) {
            state.SkipWithError("the server did not start");
            return;
        }
        // What the system lets the server run on, to show the pinning took.
        std::ifstream procStatus("/proc/" + std::to_string(server.Process().Pid()) + "/status");
        for (std::string line; std::getline(procStatus, line);)
            if (line.rfind("Cpus_allowed_list:", 0) == 0) std::printf("server %s\n", line.c_str());
        const std::string count = "Process Count " + std::to_string(processCount);
        server.Command("processcount " + std::to_string(processCount));
        if (!server.StatusShows(count)) {
            state.SkipWithError("the console did not take the process count");
            return;
        }
        // Each bot stays past the reading, so every one is still in when it is taken. Players
        // arrive 10 ms apart: the demo world welcomes each one to the whole map, and 2,000 at
        // once would be two million welcomes in a moment, more than the gates' buffers hold.
        testsupport::ChildProcess gate(fakegate, {"--port", std::to_string(server.GatePort()), "--bots",
                                                  std::to_string(bots), "--gates", "10", "--stay",
                                                  std::to_string(settle + 20), "--seed", "7", "--login-ms", "10"});
        size_t checked = 0;
        std::string loginLine;
        const bool loggedIn = server.Until(
            [&] {
                const auto& lines = gate.Lines();
                for (; checked < lines.size(); ++checked)
                    if (lines[checked].rfind("logins answered", 0) == 0) loginLine = lines[checked];
                return !loginLine.empty() || !gate.Running();
            },
            120s);
        std::printf("%s\n", loginLine.c_str());
        if (!loggedIn || loginLine.empty()) {
            state.SkipWithError("the bots did not log in");
            return;
        }
        server.Until([] { return false; }, std::chrono::seconds(settle));
        const std::optional<std::string> pass = server.StatusLine("Main loop pass", 5s);
        const std::optional<std::string> users = server.StatusLine("Connection Count", 5s);
        std::printf("Process Count %ld, %ld bots: %s\n  %s\n", processCount, bots,
                    pass ? pass->c_str() : "no pass-time line in the status", users ? users->c_str() : "");
        static const std::regex perSec(R"(Process Count Per Sec ([0-9]+))");
        std::smatch m;
        if (users && std::regex_search(*users, m, perSec)) state.counters["passes_per_s"] = std::stod(m[1]);
        if (pass) {
            if (auto f = Figures(*pass)) {
                state.counters["pass_p50_us"] = (*f)[0];
                state.counters["pass_p99_us"] = (*f)[1];
                state.counters["pass_max_us"] = (*f)[2];
            }
        }
        server.Until([&] { return !gate.Running(); }, std::chrono::seconds(settle + 120));
        for (const std::string& line : gate.Lines()) {
            std::printf("  %s\n", line.c_str());
            const auto f = Figures(line);
            for (const char* kind : {"say", "step", "server time"}) {
                if (!f || line.rfind(std::string("latency ") + kind + ":", 0) != 0) continue;
                std::string key = kind;
                for (char& c : key)
                    if (c == ' ') c = '_';
                state.counters[key + "_p50_us"] = (*f)[0];
                state.counters[key + "_p99_us"] = (*f)[1];
                state.counters[key + "_max_us"] = (*f)[2];
            }
        }
        std::fflush(stdout);
    }
}

BENCHMARK(PlayerLoad)->Arg(2000)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

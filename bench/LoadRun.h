#pragma once
// One load run of the real server: the server from this build tree on a CPU of its own, bots
// of tools/fakegate from this process on the other CPUs, Process Count set on the console,
// the main loop's pass times read from the status a while after the last login, and the
// bots' latency per kind once they have logged out. Shared by the load benchmarks.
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
#include <sstream>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

inline long EnvOr(const char* name, long fallback) {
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
inline std::optional<std::array<double, 3>> Figures(const std::string& line) {
    static const std::regex re(R"(p50 ([0-9.]+)(?: us)?, p99 ([0-9.]+)(?: us)?, max ([0-9.]+))");
    std::smatch m;
    if (!std::regex_search(line, m, re)) return std::nullopt;
    return std::array<double, 3>{std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
}

// The resident memory of a process in KiB (VmRSS of its /proc status), or -1.
inline long ResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The user and system CPU time of a process so far, in seconds, or -1.
inline double CpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    // Fields 3 to 13, then utime and stime in clock ticks.
    for (int i = 3; i <= 13 && rest >> field; ++i) {
    }
    double user = 0, system = 0;
    if (!(rest >> user >> system)) return -1;
    return (user + system) / double(::sysconf(_SC_CLK_TCK));
}

struct LoadRun {
    long ProcessCount = 40;
    long Bots = 2000;
    long SettleSeconds = 60;  // from the last login to the reading
    // How long a bot stays past the settling time: past the reading even when the logins of a
    // busy server drag on (fakegate waits up to 60 s for their answers).
    long ExtraStaySeconds = 20;
    std::string WorldDir = testsupport::DemoDir();
    // Bot mode options besides the port, the count, the gates, the stay, the seed and the pace.
    std::vector<std::string> BotArgs;
    // Between two logins; 0 sends every login at once.
    long LoginGapMs = 10;
};

// Each "name N" of a line (a regular expression with one number group) as a counter.
inline void CountFigure(benchmark::State& state, const std::string& line, const char* pattern, const char* counter) {
    const std::regex re(pattern);
    std::smatch m;
    if (std::regex_search(line, m, re)) state.counters[counter] = std::stod(m[1]);
}

inline void RunLoad(benchmark::State& state, const LoadRun& run) {
    const std::string fakegate = std::string(SV_BINARY_DIR) + "/tools/fakegate";
    if (::access(fakegate.c_str(), X_OK) != 0 || ::access(testsupport::GameServerBinary().c_str(), X_OK) != 0) {
        state.SkipWithError("build gameserver and fakegate in this tree first");
        return;
    }
    for (auto _ : state) {
        CpuSplit cpus;
        harness::LaunchOptions options;
        options.Cpu = cpus.serverCpu;
        options.WorldDir = run.WorldDir;
        harness::ServerLauncher server(options);
        if (!server.Started() || !server.Until([&] { return server.Db()->Hellos() > 0; })) {
            state.SkipWithError("the server did not start");
            return;
        }
        // What the system lets the server run on, to show the pinning took.
        std::ifstream procStatus("/proc/" + std::to_string(server.Process().Pid()) + "/status");
        for (std::string line; std::getline(procStatus, line);)
            if (line.rfind("Cpus_allowed_list:", 0) == 0) std::printf("server %s\n", line.c_str());
        const std::string count = "Process Count " + std::to_string(run.ProcessCount);
        server.Command("processcount " + std::to_string(run.ProcessCount));
        if (!server.StatusShows(count)) {
            state.SkipWithError("the console did not take the process count");
            return;
        }
        // Each bot stays past the reading, so every one is still in when it is taken: a bot's
        // stay counts from its own login, so the first ones stay the logins' span longer. Players
        // arrive 10 ms apart unless told otherwise: the demo world welcomes each one to the
        // whole map, and 2,000 at once are two million welcomes in a moment.
        const long loginSpan = (run.Bots * run.LoginGapMs + 999) / 1000;
        std::vector<std::string> args = {
            "--port",     std::to_string(server.GatePort()),
            "--bots",     std::to_string(run.Bots),
            "--gates",    "10",
            "--stay",     std::to_string(run.SettleSeconds + run.ExtraStaySeconds + loginSpan),
            "--seed",     "7",
            "--login-ms", std::to_string(run.LoginGapMs)};
        args.insert(args.end(), run.BotArgs.begin(), run.BotArgs.end());
        const long rssIdle = ResidentKiB(server.Process().Pid());
        testsupport::ChildProcess gate(fakegate, args);
        size_t checked = 0;
        std::string loginLine;
        const bool loggedIn = server.Until(
            [&] {
                const auto& lines = gate.Lines();
                for (; checked < lines.size(); ++checked)
                    if (lines[checked].rfind("logins answered", 0) == 0) loginLine = lines[checked];
                return !loginLine.empty() || !gate.Running();
            },
            std::chrono::seconds(120));
        std::printf("%s\n", loginLine.c_str());
        if (!loggedIn || loginLine.empty()) {
            state.SkipWithError("the bots did not log in");
            return;
        }
        // Memory once the logins are answered, every bot in, against the server before the first.
        const long rssFull = ResidentKiB(server.Process().Pid());
        const double cpuStart = CpuSeconds(server.Process().Pid());
        const auto wallStart = std::chrono::steady_clock::now();
        server.Until([] { return false; }, std::chrono::seconds(run.SettleSeconds));
        const double cpuEnd = CpuSeconds(server.Process().Pid());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const std::optional<std::string> pass = server.StatusLine("Main loop pass", std::chrono::seconds(5));
        const std::optional<std::string> users = server.StatusLine("Connection Count", std::chrono::seconds(5));
        std::printf("Process Count %ld, %ld bots: %s\n  %s\n", run.ProcessCount, run.Bots,
                    pass ? pass->c_str() : "no pass-time line in the status", users ? users->c_str() : "");
        if (rssIdle > 0 && rssFull > 0 && run.Bots > 0) {
            const double perPlayer = double(rssFull - rssIdle) * 1024.0 / double(run.Bots);
            std::printf("  RSS %ld KiB with no player, %ld KiB with %ld bots: %.0f bytes a player\n", rssIdle, rssFull,
                        run.Bots, perPlayer);
            state.counters["rss_idle_kib"] = double(rssIdle);
            state.counters["rss_full_kib"] = double(rssFull);
            state.counters["rss_per_player_b"] = perPlayer;
        }
        static const std::regex perSec(R"(Process Count Per Sec ([0-9]+))");
        std::smatch m;
        if (users && std::regex_search(*users, m, perSec)) {
            const double passes = std::stod(m[1]);
            state.counters["passes_per_s"] = passes;
            // The server's CPU time over the settling time, shared out over its passes: a busy
            // machine slows the passes, not what each costs.
            if (cpuStart >= 0 && cpuEnd >= cpuStart && passes > 0 && wall > 0) {
                const double perPass = (cpuEnd - cpuStart) * 1e6 / (passes * wall);
                std::printf("  CPU %.2f s over %.1f s at %.0f passes a second: %.0f us a pass\n", cpuEnd - cpuStart,
                            wall, passes, perPass);
                state.counters["cpu_per_pass_us"] = perPass;
            }
        }
        if (users) CountFigure(state, *users, R"(User Count ([0-9]+))", "server_users");
        if (pass) {
            if (auto f = Figures(*pass)) {
                state.counters["pass_p50_us"] = (*f)[0];
                state.counters["pass_p99_us"] = (*f)[1];
                state.counters["pass_max_us"] = (*f)[2];
            }
        }
        server.Until([&] { return !gate.Running(); }, std::chrono::seconds(run.SettleSeconds + 120));
        for (const std::string& line : gate.Lines()) {
            std::printf("  %s\n", line.c_str());
            CountFigure(state, line, R"(^login answers at the gates: accepted ([0-9]+))", "logins_accepted");
            CountFigure(state, line, R"(^login answers at the gates: .*none ([0-9]+))", "logins_unanswered");
            CountFigure(state, line, R"(^closed by the server after login: ([0-9]+))", "closed_after_login");
            CountFigure(state, line, R"(^let in without their map: ([0-9]+))", "without_map");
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

}  // namespace bench

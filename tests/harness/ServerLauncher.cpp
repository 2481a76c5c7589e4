/*
 * Prepares a private world folder, starts the server binary on it and drives it through its
 * console until it exits. The constructor's order matters: the fake database has to listen before
 * the settings are written, because they name its port, and the process starts only after that.
 * Waits for output go through Until, which calls Turn between checks, so the in-process peers and
 * the server's output keep moving on the calling thread. Stop uses the same loop while the server
 * shuts down.
 */
#include "harness/ServerLauncher.h"

#include "platform/EventLoop.h"

#include <sched.h>

#include <csignal>

#include <cstdio>
#include <thread>

namespace harness {

using namespace std::chrono_literals;

bool SetIniKey(std::string& ini, std::string_view section, std::string_view key, std::string_view value) {
    const size_t s = ini.find("[" + std::string(section) + "]");
    if (s == std::string::npos) return false;
    const size_t next = ini.find("\n[", s + 1);
    // The leading line break ties the match to the start of a line, so looking for PORT does not
    // stop at GATEPORT=.
    const std::string line = "\n" + std::string(key) + "=";
    const size_t k = ini.find(line, s);
    if (k == std::string::npos || (next != std::string::npos && k > next)) return false;
    const size_t v = k + line.size();
    // The value ends before the CR, so the line ending survives; a last line without one runs to
    // the end of the text.
    size_t end = ini.find_first_of("\r\n", v);
    if (end == std::string::npos) end = ini.size();
    ini.replace(v, end - v, value);
    return true;
}

int MoveEveryPort(std::string& ini, uint16_t gatePort, uint16_t dbPort) {
    int moved = 0;
    std::string section;
    for (size_t at = 0; at < ini.size();) {
        size_t end = ini.find_first_of("\r\n", at);
        if (end == std::string::npos) end = ini.size();
        const std::string_view line(ini.data() + at, end - at);
        if (!line.empty() && line.front() == '[') {
            // For [DB_SERVER] the closing bracket is at 10 and substr(1, 9) gives DB_SERVER; a
            // header without a closing bracket gives an empty name.
            section = std::string(line.substr(1, line.find(']') == std::string_view::npos ? 0 : line.find(']') - 1));
        } else if (line.rfind("GATEPORT=", 0) == 0 || line.rfind("PORT=", 0) == 0) {
            const size_t value = at + line.find('=') + 1;
            uint16_t port = 0;
            if (line.rfind("GATEPORT=", 0) == 0) port = gatePort ? gatePort : testsupport::FreeTcpPort();
            else if (section.rfind("UDP_", 0) == 0) port = testsupport::FreeUdpPort();
            else if (section == "DB_SERVER" && dbPort) port = dbPort;
            else port = testsupport::FreeTcpPort();
            const std::string text = std::to_string(port);
            ini.replace(value, end - value, text);
            // The new number can differ in length from the old, so the scan has to resume from its
            // end: PORT=80 at offset 100 becoming PORT=40123 moves the end from 107 to 110.
            end = value + text.size();
            ++moved;
        }
        at = ini.find_first_not_of("\r\n", end);
        if (at == std::string::npos) break;
    }
    return moved;
}

int MoveEveryPort(const testsupport::TempDir& dir, uint16_t gatePort, uint16_t dbPort) {
    std::string ini = dir.Read("svZelk.Ini");
    const int moved = MoveEveryPort(ini, gatePort, dbPort);
    dir.Write("svZelk.Ini", ini);
    return moved;
}

namespace {

// Runs `spawn` with the calling thread bound to one CPU, so the child starts (and creates
// all its threads) there; the caller's own CPU set is restored afterwards.
template <typename F>
void OnCpu(int cpu, F&& spawn) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    // Pinning is skipped when the current set cannot be read, as there would be nothing to
    // restore; spawn runs in any case.
    const bool pin = cpu >= 0 && cpu < CPU_SETSIZE && ::sched_getaffinity(0, sizeof saved, &saved) == 0;
    if (pin) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) std::fprintf(stderr, "cannot pin to CPU %d\n", cpu);
    }
    spawn();
    if (pin) ::sched_setaffinity(0, sizeof saved, &saved);
}

}  // namespace

ServerLauncher::ServerLauncher(LaunchOptions options) {
    dir_.CopyFrom(options.WorldDir);
    if (options.FakeDatabase) {
        db_ = std::make_unique<FakeDbServer>();
        if (!db_->Start()) return;
    }
    gatePort_ = testsupport::FreeTcpPort();
    std::string ini = dir_.Read("svZelk.Ini");
    // Reports go to ports nobody here listens on rather than to the fixed ones another run may hold.
    bool ok = MoveEveryPort(ini, gatePort_, db_ ? db_->Port() : 0) > 0;
    // Applied after the ports, so a setting can override one of them. The first missing key stops
    // the rest, and the server is not started.
    for (const auto& s : options.Settings) ok = ok && SetIniKey(ini, s.Section, s.Key, s.Value);
    if (!ok) {
        std::fprintf(stderr, "svZelk.Ini of %s lacks a key the launcher sets\n", options.WorldDir.c_str());
        return;
    }
    dir_.Write("svZelk.Ini", ini);
    OnCpu(options.Cpu, [&] {
        process_ = std::make_unique<testsupport::ChildProcess>(
            options.Binary, std::vector<std::string>{"--headless", "--workdir", dir_.Path()});
    });
    // The line may come from a process that has ended since, so it must also still be running.
    started_ = WaitForLine("GameServer Started", options.StartTimeout) && process_->Running();
}

ServerLauncher::~ServerLauncher() {
    // Without the fake database the exit may wait for saves nobody answers: a short bound.
    if (process_ && !stopped_) Stop(db_ ? 60s : 5s);
}

void ServerLauncher::Turn() {
    // Any peer of this process runs on its event loop, the fake database or a test's own.
    auto& ctx = EventLoop::Context();
    // A context that ran out of work stays stopped, and run_for would return at once without the
    // restart. When no handler ran, the short sleep keeps waiting loops from spinning.
    ctx.restart();
    if (ctx.run_for(2ms) == 0) std::this_thread::sleep_for(1ms);
    if (process_) process_->Lines();
}

bool ServerLauncher::Until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Turn();
    }
    return true;
}

bool ServerLauncher::WaitForLine(std::string_view part, std::chrono::milliseconds timeout) {
    // Kept across turns so that each line is searched once. It starts at 0, so a line written
    // before the call also counts.
    size_t checked = 0;
    bool found = false;
    Until(
        [&] {
            const auto& lines = process_->Lines();
            for (; checked < lines.size() && !found; ++checked) found = lines[checked].find(part) != std::string::npos;
            return found || !process_->Running();
        },
        timeout);
    return found;
}

std::vector<std::string> ServerLauncher::Command(std::string_view line, size_t minLines,
                                                 std::chrono::milliseconds timeout) {
    // Taken before the write, so only later lines are returned. With 12 lines so far and minLines
    // 2, the wait ends at 14 or at the timeout. Lines the server writes for other reasons
    // meanwhile are included.
    const size_t from = process_->Lines().size();
    process_->WriteLine(line);
    Until([&] { return process_->Lines().size() >= from + minLines; }, timeout);
    const auto& lines = process_->Lines();
    return std::vector<std::string>(lines.begin() + std::ptrdiff_t(from), lines.end());
}

std::vector<std::string> ServerLauncher::Status() {
    const size_t from = process_->Lines().size();
    process_->WriteLine("status");
    // The answer is written at once; its third line closes the fixed part.
    auto done = [&] {
        const auto& lines = process_->Lines();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind("Save User Data", 0) == 0) return true;
        return false;
    };
    // A predicate that never holds makes Until a pause that still turns the loop; here it lets
    // lines after the third arrive.
    if (Until(done, 5s)) Until([] { return false; }, 20ms);
    const auto& lines = process_->Lines();
    return std::vector<std::string>(lines.begin() + std::ptrdiff_t(from), lines.end());
}

std::optional<std::string> ServerLauncher::StatusLine(std::string_view part, std::chrono::milliseconds timeout) {
    std::optional<std::string> found;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Asks at least once, even with a zero timeout, and gives up early when the server has exited.
    do {
        for (const std::string& l : Status())
            if (l.find(part) != std::string::npos) found = l;
        if (found || !process_->Running()) break;
        Until([] { return false; }, 200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return found;
}

int ServerLauncher::Stop(std::chrono::milliseconds timeout) {
    if (!process_ || stopped_) return exitCode_;
    // Set before waiting: a second call returns the stored code, and the destructor does not stop
    // the server again.
    stopped_ = true;
    if (process_->Running()) {
        process_->WriteLine("exit");
        Until([&] { return !process_->Running(); }, timeout);
    }
    exitCode_ = process_->Running() ? -1 : process_->Wait(1s);
    if (exitCode_ == -1) {
        process_->Signal(SIGKILL);
        // The result of this wait is dropped, so the caller still gets -1 after a kill.
        process_->Wait(5s);
    }
    return exitCode_;
}

}  // namespace harness

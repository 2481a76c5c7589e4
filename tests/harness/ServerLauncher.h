#pragma once
// The real server binary for end-to-end tests, benchmarks and tools: a temporary copy of the
// demo world whose settings name free loopback ports for every link (so that runs side by
// side never reach each other's peers), an optional fake database server in this process,
// the headless server started and waited for, console commands and status queries, and an
// orderly stop when the launcher goes.
#include "common/TestSupport.h"
#include "harness/FakeDbServer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct LaunchOptions {
    // An in-process fake database on a free port; without it the database port is a free
    // port nobody listens on, and the server keeps trying it.
    bool FakeDatabase = true;
    // Runs the server on this one CPU (Linux); -1 leaves it where the system puts it.
    int Cpu = -1;
    // Settings changed on top of the launcher's ports: section, key, value.
    struct Setting {
        std::string Section, Key, Value;
    };
    std::vector<Setting> Settings;
    std::string Binary = testsupport::GameServerBinary();
    std::string WorldDir = testsupport::DemoDir();
    std::chrono::milliseconds StartTimeout = std::chrono::seconds(60);
};

// Sets KEY=value inside one [section] of a settings text (CRLF lines); false when the
// section or the key is not there.
bool SetIniKey(std::string& ini, std::string_view section, std::string_view key, std::string_view value);

// Every port a settings text names (each GATEPORT= and PORT= line of every section) moved to a
// free loopback one: TCP for the gate and the links, UDP for the reports of the UDP_ sections,
// so that a server a test starts never meets a real or demo one on the machine. A given gate or
// database port is taken for those two. The number of ports moved.
int MoveEveryPort(std::string& ini, uint16_t gatePort = 0, uint16_t dbPort = 0);
// The same on the settings file of a world folder.
int MoveEveryPort(const testsupport::TempDir& dir, uint16_t gatePort = 0, uint16_t dbPort = 0);

class ServerLauncher {
public:
    explicit ServerLauncher(LaunchOptions options = {});
    // Stops the server in order (turning the fake database so saves are answered) and,
    // when it does not exit within the bound, kills it.
    ~ServerLauncher();
    ServerLauncher(const ServerLauncher&) = delete;
    ServerLauncher& operator=(const ServerLauncher&) = delete;

    // False when the settings could not be written or the start line did not come in time.
    bool Started() const { return started_; }
    uint16_t GatePort() const { return gatePort_; }
    const testsupport::TempDir& Dir() const { return dir_; }
    testsupport::ChildProcess& Process() { return *process_; }
    // Null without the fake database.
    FakeDbServer* Db() { return db_.get(); }

    // Gives the in-process peers a turn (a few milliseconds of the process event loop) and
    // reads the server's output, so that a chatty server never blocks on a full pipe. Fake
    // gates take it as their Idle.
    void Turn();
    std::function<void()> Idle() {
        return [this] { Turn(); };
    }
    // Turns until pred() holds or the timeout passes.
    bool Until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20));

    bool WaitForLine(std::string_view part, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // One console command; the lines the server wrote after it, once more than `minLines`
    // came or the timeout passed.
    std::vector<std::string> Command(std::string_view line, size_t minLines = 1,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The status lines (the counters are refreshed once a second).
    std::vector<std::string> Status();
    // The first status line holding `part`, asking again until one does or the timeout passes.
    std::optional<std::string> StatusLine(std::string_view part,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool StatusShows(std::string_view part, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return StatusLine(part, timeout).has_value();
    }

    // Asks the server to exit and waits (turning) for it; its exit code, -1 when it did not.
    int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    testsupport::TempDir dir_;
    std::unique_ptr<FakeDbServer> db_;
    std::unique_ptr<testsupport::ChildProcess> process_;
    uint16_t gatePort_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    int exitCode_ = -1;
};

}  // namespace harness

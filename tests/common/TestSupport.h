#pragma once
// Shared test support: temporary working folders, copies of the demo world, free loopback
// ports and a child-process runner for end-to-end tests of the real server binary.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh temporary folder, removed at the end. With enter = true the process works in it
// while the object lives (and returns to the previous folder afterwards).
class TempDir {
public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(std::string_view rel) const { return path_ + "/" + std::string(rel); }
    void Write(std::string_view rel, std::string_view bytes) const;  // creates parent folders
    std::string Read(std::string_view rel) const;                    // "" when missing
    bool Exists(std::string_view rel) const;
    // Copies a whole folder (the demo world, a fixture) into this one.
    void CopyFrom(const std::string& sourceDir) const;

private:
    std::string path_;
    std::string previousCwd_;
};

// A TCP or UDP port on 127.0.0.1 that was free a moment ago and is this process's alone: no
// other test process running at the same time is ever given it, and this one never again.
// 0 when none is left.
uint16_t FreeTcpPort();
uint16_t FreeUdpPort();
// True for a port FreeTcpPort or FreeUdpPort gave this process.
bool PortHandedOut(uint16_t port);
// True when the socket listening on the TCP port is this process's or one of a process it
// started (directly or further down).
bool ListenerIsOwn(uint16_t port);

// Polls until pred() is true or the timeout passes; true when pred() became true.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step = std::chrono::milliseconds(10));

// A child process with piped standard input and output (stderr goes to the output too).
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "");
    ~ChildProcess();  // kills the child when still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running();
    void WriteLine(std::string_view line);
    void CloseInput();
    // Reads what the child wrote so far (non-blocking) and returns all output lines.
    const std::vector<std::string>& Lines();
    // Waits until a line containing `part` appears; true when it did within the timeout.
    bool WaitForLine(std::string_view part, std::chrono::milliseconds timeout);
    // Sends a signal; Wait returns the exit code (or 128 + signal), -1 on timeout.
    void Signal(int sig);
    int Wait(std::chrono::milliseconds timeout);
    int Pid() const { return pid_; }

private:
    void Pump();
    int pid_ = -1;
    int in_ = -1, out_ = -1;
    int status_ = -1;
    bool exited_ = false;
    std::string partial_;
    std::vector<std::string> lines_;
};

// Path of the built server binary and of the demo world.
std::string GameServerBinary();
std::string DemoDir();
std::string SourceDir();

}  // namespace testsupport

#pragma once
// The log writers every part of the server uses. None of them ever fails outward.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Appends "[<short date> <long time>] <text>" CR LF to "QVDZelk.LOG" in the working
// directory (created owner-only); failures are swallowed. In every log and window line the
// text's bytes below 0x20 are written as %XX (LogLineText): a name from a record that holds
// a line end cannot split the line.
void WriteLogInfo(std::string_view text);
// The same line to "BadUser.LOG".
void WriteBadUserInfo(std::string_view text);
// Writes the bytes to a new "DUMP<n>.BIN" (owner-only), n the smallest free number from the
// one after the last dump written. `source` names the code that dumps (its function name).
// A failure that repeats must not fill the disk: a source writes one set a minute (up to
// kDumpsPerSet dumps within kDumpSetSpan ticks of its first), the dumps refused after it are
// counted and the count logged with its next set, and the process writes at most
// kMaxDumpFiles dumps in all.
void WriteDumpInfo(std::string_view source, const void* data, size_t size);
constexpr int kDumpsPerSet = 4;
constexpr uint32_t kDumpSetSpan = 10;        // ticks
constexpr uint32_t kDumpSetInterval = 6000;  // ticks: one minute
constexpr int kMaxDumpFiles = 1000;
// Tests: forgets every source and the remembered number, with a chosen cap.
void ResetDumpWriter(int maxFiles = kMaxDumpFiles);
// "[<long time>] <text>" into the log or trace window, once window output is enabled.
void WriteLog(std::string_view text);
void WriteTrace(std::string_view text);
// An operator alert: a server log line and an entry in the console's alert list. It never
// blocks, so an alert raised in the middle of a pass cannot stall the server.
void ShowAlert(std::string_view text);

// A fault in the data the server loads (a missing required file or column, a row that
// names something unknown, a script that does not compile): a server log line, and an
// entry in the fault list that --check-data prints. Informational lines use WriteLogInfo.
void ReportDataFault(std::string_view text);
const std::vector<std::string>& DataFaults();
// A file start-up reads that is not there where the server can run without it (the table
// starts empty): a server log line and an entry in the warning list, apart from the faults.
void ReportDataWarning(std::string_view text);
const std::vector<std::string>& DataWarnings();
// Empties both lists.
void ClearDataFaults();

// While off (--check-data), the log writers write no files; lines still reach the hooks.
void SetLogFilesEnabled(bool enabled);
bool LogFilesEnabled();

// The server log line for a text, as written to the file (without the line end).
std::string FormatLogLine(std::string_view text);

// Window output is off until the main window is first activated.
void SetWindowOutputEnabled(bool enabled);
bool WindowOutputEnabled();

// Where window lines and alerts go (the console model installs itself here).
struct LogWindows {
    std::function<void(const std::string&)> log, trace, alert;
    // Sees every server log line (headless echo, --check-data collection, tests).
    std::function<void(const std::string&)> serverLog;
};
LogWindows& CurrentLogWindows();

// Tests: collects the texts passed to WriteLogInfo and ShowAlert while alive, and restores
// the previous hooks at the end.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<std::string>& Alerts() const { return alerts_; }
    bool Contains(std::string_view part) const;
    size_t Count(std::string_view part) const;
    void Clear() {
        lines_.clear();
        alerts_.clear();
    }

private:
    LogWindows previous_;
    std::vector<std::string> lines_, alerts_;
};

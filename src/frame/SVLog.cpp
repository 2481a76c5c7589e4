/*
 * Turns texts into log lines and passes them to hooks, log files and the two data-report lists,
 * and writes binary dumps under a rate limit. Server lines, bad-user lines, faults, warnings and
 * alerts all end in AppendLine, where one switch gates the file write but not the hook. Window
 * lines take a separate path behind their own switch. The state is process-wide: two flags, plus
 * function-local statics built at first use, so a call during another file's static initialization
 * finds them ready.
 */
#include "frame/SVLog.h"

#include "frame/uStartupFiles.h"
#include "frame/uUtil.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {
bool gWindowOutput = false;
bool gLogFiles = true;
std::vector<std::string>& Faults() {
    static std::vector<std::string> f;
    return f;
}
std::vector<std::string>& Warnings() {
    static std::vector<std::string> w;
    return w;
}
}  // namespace

void ReportDataFault(std::string_view text) {
    try {
        // Printed to standard output (--check-data) or standard error (a refused start) as a line.
        Faults().push_back(LogLineText(text));
    } catch (...) {
    }
    // Outside the try, so the log line is written even when the list entry could not be stored.
    WriteLogInfo(text);
}

const std::vector<std::string>& DataFaults() { return Faults(); }

void ReportDataWarning(std::string_view text) {
    try {
        // A table read again (a map reset, a reload) names its missing file once.
        auto& w = Warnings();
        std::string line = LogLineText(text);
        // This return skips the log line as well; ReportDataFault, by contrast, keeps duplicates.
        if (std::find(w.begin(), w.end(), line) != w.end()) return;
        w.push_back(std::move(line));
    } catch (...) {
    }
    WriteLogInfo(text);
}

const std::vector<std::string>& DataWarnings() { return Warnings(); }

void WithdrawMissingFileWarning(std::string_view name) {
    // The whole line must match, so only a warning reported with exactly this text is removed.
    // Lines already in the log stay.
    const std::string text = MissingStartupFileText(name);
    auto& w = Warnings();
    w.erase(std::remove(w.begin(), w.end(), text), w.end());
}

void ClearDataFaults() {
    Faults().clear();
    Warnings().clear();
}

void SetLogFilesEnabled(bool enabled) { gLogFiles = enabled; }
bool LogFilesEnabled() { return gLogFiles; }

LogWindows& CurrentLogWindows() {
    static LogWindows w;
    return w;
}

std::string FormatLogLine(std::string_view text) {
    LocalDateTime now = LocalNow();
    std::string line = "[" + ShortDateText(now) + " " + LongTimeText(now) + "] ";
    line.append(text);
    return line;
}

namespace {
enum class LogFile { Server, BadUser };

const char* LogFileName(LogFile file) { return file == LogFile::Server ? "QVDZelk.LOG" : "BadUser.LOG"; }

void AppendLine(LogFile file, std::string_view raw) {
    try {
        const std::string text = LogLineText(raw);
        std::string line = FormatLogLine(text);
        auto& w = CurrentLogWindows();
        // The hook gets the text without the date, and before the file switch is tested, so
        // --check-data still collects lines. Bad-user lines do not reach it.
        if (w.serverLog && file == LogFile::Server) w.serverLog(text);
        if (!gLogFiles) return;
        line += "\r\n";
        AppendToFile(LogFileName(file), line, 0600);
    } catch (...) {
    }
}

void WindowLine(const std::function<void(const std::string&)>& sink, std::string_view text) {
    if (!gWindowOutput || !sink) return;
    try {
        sink("[" + LongTimeText(LocalNow()) + "] " + LogLineText(text));
    } catch (...) {
    }
}
}  // namespace

void WriteLogInfo(std::string_view text) { AppendLine(LogFile::Server, text); }

void WriteBadUserInfo(std::string_view text) { AppendLine(LogFile::BadUser, text); }

namespace {
constexpr int kDumpNumberLimit = 100000;

struct DumpSource {
    uint32_t setStart = 0;  // tick of the first dump of the source's last set
    int inSet = 0;          // dumps written in that set
    int64_t skipped = 0;    // dumps refused since then
};

struct DumpWriter {
    int next = 0;  // the number after the last one written: no probing from 0 every time
    int written = 0;
    int maxFiles = kMaxDumpFiles;
    bool capLogged = false;
    std::map<std::string, DumpSource, std::less<>> sources;
};

DumpWriter& Dumps() {
    static DumpWriter d;
    return d;
}

// True when this dump of `source` may be written now; logs what the limits refused.
bool DumpAllowed(DumpWriter& d, std::string_view source, uint32_t now) {
    if (d.written >= d.maxFiles) {
        if (!d.capLogged) {
            d.capLogged = true;
            WriteLogInfo("dump files: " + std::to_string(d.written) + " written, no more until the server restarts");
        }
        return false;
    }
    auto it = d.sources.find(source);
    if (it == d.sources.end()) {
        // A source first seen at tick 1000 may dump up to four times through tick 1009. A fifth at
        // 1005, or any at 1010, is refused and counted. From tick 7000 a dump opens a new set and
        // logs that count first, because the reset clears it.
        it = d.sources.emplace(std::string(source), DumpSource{now, 0, 0}).first;
    } else if (TickElapsed(now, it->second.setStart) >= kDumpSetInterval) {
        DumpSource& s = it->second;
        if (s.skipped > 0)
            WriteLogInfo("dump files of " + std::string(source) + ": " + std::to_string(s.skipped) +
                         " not written in the last minute");
        s = DumpSource{now, 0, 0};
    }
    DumpSource& s = it->second;
    if (s.inSet < kDumpsPerSet && TickElapsed(now, s.setStart) < kDumpSetSpan) {
        // Counted before the file is created, so a failed write still uses up a place in the set,
        // while `written` grows only on success.
        ++s.inSet;
        return true;
    }
    ++s.skipped;
    return false;
}
}  // namespace

void WriteDumpInfo(std::string_view source, const void* data, size_t size) {
    // Tested before the limits, so dumps made while files are off use up no allowance.
    if (!gLogFiles) return;
    try {
        DumpWriter& d = Dumps();
        if (!DumpAllowed(d, source, TickClock::Ticks())) return;
        std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
        // With DUMP0.BIN to DUMP4.BIN left on disk, the first dump becomes DUMP5.BIN and the next
        // search starts at 6. Once the number limit is reached the loop does not run and nothing
        // is written.
        for (int n = d.next; n < kDumpNumberLimit; ++n) {
            std::string name = "DUMP" + std::to_string(n) + ".BIN";
            if (FileExists(name)) continue;
            if (CreateNewFile(name, bytes, 0600)) {
                d.next = n + 1;
                ++d.written;
                return;
            }
            if (FileExists(name)) continue;  // lost a race with another writer
            // No file of that name appeared, so another number would not help; `next` stays and a
            // later dump tries again from there.
            return;
        }
    } catch (...) {
    }
}

void ResetDumpWriter(int maxFiles) {
    Dumps() = DumpWriter{};
    Dumps().maxFiles = maxFiles;
}

void WriteLog(std::string_view text) { WindowLine(CurrentLogWindows().log, text); }

void WriteTrace(std::string_view text) { WindowLine(CurrentLogWindows().trace, text); }

void ShowAlert(std::string_view text) {
    // Logged first, so the alert is recorded even with no console installed. The alert hook does
    // not depend on window output being enabled.
    WriteLogInfo(text);
    try {
        auto& w = CurrentLogWindows();
        if (w.alert) w.alert(LogLineText(text));
    } catch (...) {
    }
}

void SetWindowOutputEnabled(bool enabled) { gWindowOutput = enabled; }
bool WindowOutputEnabled() { return gWindowOutput; }

// The new hooks hold `this` and pass each text on to the previous ones. Nested captures must end
// in reverse order, or a restore would bring back a hook pointing to a destroyed capture.
ScopedLogCapture::ScopedLogCapture() : previous_(CurrentLogWindows()) {
    auto& w = CurrentLogWindows();
    auto prevLog = previous_.serverLog;
    auto prevAlert = previous_.alert;
    w.serverLog = [this, prevLog](const std::string& s) {
        lines_.push_back(s);
        if (prevLog) prevLog(s);
    };
    w.alert = [this, prevAlert](const std::string& s) {
        alerts_.push_back(s);
        if (prevAlert) prevAlert(s);
    };
}

ScopedLogCapture::~ScopedLogCapture() { CurrentLogWindows() = previous_; }

bool ScopedLogCapture::Contains(std::string_view part) const { return Count(part) > 0; }

// Counts matching lines, not occurrences within a line. Alert texts count too, since ShowAlert
// also logs them.
size_t ScopedLogCapture::Count(std::string_view part) const {
    size_t n = 0;
    for (const auto& l : lines_)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

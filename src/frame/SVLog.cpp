#include "frame/SVLog.h"

#include "platform/DateTime.h"
#include "platform/Paths.h"

namespace {
bool g_windowOutput = false;
bool g_logFiles = true;
std::vector<std::string>& Faults() {
    static std::vector<std::string> f;
    return f;
}
}  // namespace

void ReportDataFault(std::string_view text) {
    try {
        Faults().emplace_back(text);
    } catch (...) {
    }
    WriteLogInfo(text);
}

const std::vector<std::string>& DataFaults() { return Faults(); }
void ClearDataFaults() { Faults().clear(); }

void SetLogFilesEnabled(bool enabled) { g_logFiles = enabled; }
bool LogFilesEnabled() { return g_logFiles; }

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
void AppendLine(const char* file, std::string_view text) {
    try {
        std::string line = FormatLogLine(text);
        auto& w = CurrentLogWindows();
        if (w.serverLog && file[0] == 'Q') w.serverLog(std::string(text));
        if (!g_logFiles) return;
        line += "\r\n";
        AppendToFile(file, line, 0600);
    } catch (...) {
    }
}

void WindowLine(const std::function<void(const std::string&)>& sink, std::string_view text) {
    if (!g_windowOutput || !sink) return;
    try {
        sink("[" + LongTimeText(LocalNow()) + "] " + std::string(text));
    } catch (...) {
    }
}
}  // namespace

void WriteLogInfo(std::string_view text) { AppendLine("QVDZelk.LOG", text); }

void WriteBadUserInfo(std::string_view text) { AppendLine("BadUser.LOG", text); }

void WriteDumpInfo(const void* data, size_t size) {
    if (!g_logFiles) return;
    try {
        std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
        for (int n = 0; n < 100000; ++n) {
            std::string name = "DUMP" + std::to_string(n) + ".BIN";
            if (FileExists(name)) continue;
            if (CreateNewFile(name, bytes, 0600)) return;
            if (FileExists(name)) continue;  // lost a race with another writer
            return;
        }
    } catch (...) {
    }
}

void WriteLog(std::string_view text) { WindowLine(CurrentLogWindows().log, text); }

void WriteTrace(std::string_view text) { WindowLine(CurrentLogWindows().trace, text); }

void ShowAlert(std::string_view text) {
    WriteLogInfo(text);
    try {
        auto& w = CurrentLogWindows();
        if (w.alert) w.alert(std::string(text));
    } catch (...) {
    }
}

void SetWindowOutputEnabled(bool enabled) { g_windowOutput = enabled; }
bool WindowOutputEnabled() { return g_windowOutput; }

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

size_t ScopedLogCapture::Count(std::string_view part) const {
    size_t n = 0;
    for (const auto& l : lines_)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

/*
 * Judges a sliding window of a player's input reports and records those that match a rule.
 * AddReport fills the window newest first, Rule tests it in a fixed order once it is full, and
 * Check writes a line to the day's file when a rule holds. Clearing resets just the count, so old
 * slot values stay but are not judged until new reports have replaced them.
 */
#include "player/uMacroChecker.h"

#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "platform/TickClock.h"
#include "player/ServerSwitches.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

// Counter 1 (mouse moves) of a mouse-move-only client lies strictly between these.
constexpr int64_t kMouseMoveOnlyAbove = 0, kMouseMoveOnlyBelow = 20;
// A real client reports at most about once a minute.
constexpr uint64_t kMinReportInterval = 6000;

}  // namespace

// At least one slot is made, since AddReport writes to the front slot and Rule divides by the slot
// count.
TMacroChecker::TMacroChecker(int32_t slots) : slots_(size_t(std::max(slots, 1))) {}

void TMacroChecker::AddReport(const TMacroCounters& counters, uint32_t tick) {
    // Slots a b c become c a b, and c, the oldest, is then overwritten.
    std::rotate(slots_.rbegin(), slots_.rbegin() + 1, slots_.rend());
    slots_.front().Tick = tick;
    slots_.front().Counters = counters;
    if (size_t(count_) < slots_.size()) ++count_;
}

TMacroCase TMacroChecker::Rule() const {
    if (size_t(count_) < slots_.size()) return mcNone;
    const bool anyCounter = std::any_of(slots_.begin(), slots_.end(), [](const TMacroReport& r) {
        return std::any_of(r.Counters.begin(), r.Counters.end(), [](int32_t c) { return c != 0; });
    });
    // An idle window must leave here: all zeros would pass the steady test below, as 0 lies within
    // 0 of its mean.
    if (!anyCounter) return mcNone;

    const bool mouseMoveOnly = std::all_of(slots_.begin(), slots_.end(), [](const TMacroReport& r) {
        return r.Counters[0] > kMouseMoveOnlyAbove && r.Counters[0] < kMouseMoveOnlyBelow &&
               std::all_of(r.Counters.begin() + 1, r.Counters.end(), [](int32_t c) { return c == 0; });
    });
    if (mouseMoveOnly) return mcMouseMoveOnly;

    // Client numbers are hostile: sums and bounds in 64 bits cannot overflow.
    const int64_t n = int64_t(slots_.size());
    bool steady = true;
    for (size_t i = 0; i < kMacroCounters && steady; ++i) {
        int64_t sum = 0;
        for (const TMacroReport& r : slots_) sum += r.Counters[i];
        // Whole-number division: a sum of 630 over 6 slots gives mean 105 and tolerance 10, so 95
        // to 115 passes. A mean of 9 has tolerance 0.
        const int64_t mean = sum / n, tolerance = mean / 10;
        for (const TMacroReport& r : slots_)
            if (r.Counters[i] < mean - tolerance || r.Counters[i] > mean + tolerance) steady = false;
    }
    if (steady) return mcSteadyAverage;

    if (n > 1) {
        uint64_t gaps = 0;
        // Five gaps adding up to 25000 ticks average 5000, below 6000, so the case holds. A single
        // slot has no gap to divide by.
        for (size_t i = 0; i + 1 < slots_.size(); ++i) gaps += TickElapsed(slots_[i].Tick, slots_[i + 1].Tick);
        if (gaps / uint64_t(n - 1) < kMinReportInterval) return mcFastReports;
    }
    return mcNone;
}

// The window is left as it is, so a second call on the same reports writes a second line.
bool TMacroChecker::Check(std::string_view name) const {
    const TMacroCase c = Rule();
    if (c == mcNone) return false;
    WriteLog(name, c);
    return true;
}

std::string MacroReportFileName(const LocalDateTime& day) {
    return fmt::format(".\\MacroData\\MC{:04d}{:02d}{:02d}.SDB", day.year, day.month, day.day);
}

std::string MacroCaseText(int32_t caseNo) {
    switch (caseNo) {
    case mcMouseMoveOnly: return TranslateText(K("MouseMove의 수치만 0 < x < 20인 사람"));
    case mcSteadyAverage: return TranslateText(K("30분의 평균수치가 오차 10% 이내 범위인 사람"));
    // The text speaks of five minutes; the rule is one minute, and the text stays as players know it.
    case mcFastReports: return TranslateText(K("5분간격보다 더 빠른 시간에 보내는 사람"));
    case mcSpeedHack: return TranslateText(K("SpeedHack 사용자"));
    default: return {};
    }
}

void TMacroChecker::WriteLog(std::string_view name, int32_t caseNo) {
    // One reading of the clock serves both the file name and the stamp, so a line at midnight
    // cannot land in another day's file.
    const LocalDateTime now = LocalNow();
    const std::string file = MacroReportFileName(now);
    const std::string line =
        ShortDateText(now) + " " + LongTimeText(now) + "," + std::string(name) + "," + MacroCaseText(caseNo) + ",\r\n";
    // The folder is the operator's to make: without it nothing is written.
    if (!CreateNewFile(file, "DateTime, Name, Case\r\n" + line, 0600)) (void)AppendToFile(file, line, 0600);
}

bool SwitchSpeedWatch() {
    boSpeedWatch = !boSpeedWatch;
    return boSpeedWatch;
}

#pragma once
// The anti-bot checker: each player's last input reports, the three rules that tell an
// automated player from a person, and the daily file that names every player closed for it.
#include "platform/DateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The cases of the report file; 0 is "none".
enum TMacroCase : int32_t {
    mcNone = 0,
    mcMouseMoveOnly = 1,  // counters 2 to 10 all 0, counter 1 small
    mcSteadyAverage = 2,  // every counter within a tenth of its mean
    mcFastReports = 3,    // reports closer together than a real client sends them
    mcSpeedHack = 4,      // the client's clock runs too fast (the speed watch)
};

constexpr int32_t kMacroCounters = 10;
constexpr int32_t kMacroReportSlots = 6;

using TMacroCounters = std::array<int32_t, kMacroCounters>;

struct TMacroReport {
    uint32_t Tick = 0;  // the server tick of its arrival
    TMacroCounters Counters{};
};

class TMacroChecker {
public:
    explicit TMacroChecker(int32_t slots = kMacroReportSlots);

    // Forgets the reports held (the slots keep their values).
    void Clear() { count_ = 0; }
    // Stores a report in the oldest slot, which becomes the newest.
    void AddReport(const TMacroCounters& counters, uint32_t tick);
    // The first rule that holds over a full window of reports; mcNone when none does.
    TMacroCase Rule() const;
    // True when a rule holds; its report line is then written for the player.
    bool Check(std::string_view name) const;
    // Appends one line to the day's report file; a missing folder or any error is swallowed.
    static void WriteLog(std::string_view name, int32_t caseNo);

    int32_t Count() const { return count_; }
    // Slot i, newest first.
    const TMacroReport& Slot(int32_t i) const { return slots_[size_t(i)]; }

private:
    std::vector<TMacroReport> slots_;  // newest first
    int32_t count_ = 0;
};

// The day's report file: ".\MacroData\MC" and the date as yyyymmdd, then ".SDB".
std::string MacroReportFileName(const LocalDateTime& day);
// The case text of a report line (translated); empty for an unknown case.
std::string MacroCaseText(int32_t caseNo);

// Turns the speed watch off when on and on when off; answers the new state.
bool SwitchSpeedWatch();

/*
 * Limits the log lines for failed lookups: Count runs at a miss and writes or tallies it, and
 * LogCounts, given the current tick, writes the tallies whose time is over. Both drive one
 * TDropCount per name, plus a shared one for names that arrive once the map is full.
 */
#include "gamedata/svMissLog.h"

#include "frame/SVLog.h"

#include <fmt/format.h>

void TMissLog::LogNameCount(std::string_view name, uint32_t count) const {
    WriteLogInfo(fmt::format("{}{}: {} more in the last minute", prefix_, name, count));
}

void TMissLog::LogOtherCount(uint32_t count) const {
    std::string_view head = prefix_;
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    WriteLogInfo(fmt::format("{}: {} more lookups of other names in the last minute", head, count));
}

void TMissLog::Count(std::string_view name, uint32_t tick) {
    uint32_t ended = 0;
    auto it = misses_.find(name);
    if (it == misses_.end()) {
        // Only new names reach this cap; a stored one keeps its own count.
        if (misses_.size() >= kNameCap) {
            if (otherMisses_.Due(tick, ended)) {
                // The earlier tally goes out before the new line.
                if (ended) LogOtherCount(ended);
                WriteLogInfo(prefix_ + std::string(name));
            }
            return;
        }
        it = misses_.emplace(std::string(name), TDropCount{}).first;
    }
    if (it->second.Due(tick, ended)) {
        if (ended) LogNameCount(name, ended);
        WriteLogInfo(prefix_ + std::string(name));
    }
}

void TMissLog::LogCounts(uint32_t tick) {
    for (auto& [name, count] : misses_)
        if (const uint32_t ended = count.TakeEnded(tick)) LogNameCount(name, ended);
    if (const uint32_t ended = otherMisses_.TakeEnded(tick)) LogOtherCount(ended);
}

/*
 * Thins out log lines that repeat by name. Each name has a TDropCount, which says whether a line
 * is due and hands back through `ended` the count of a minute that is over. Such a count is logged
 * when its name turns up again, or by LogCounts for names that do not.
 */
#include "frame/uMissLog.h"

#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"

#include <fmt/format.h>

void TMissLog::LogNameCount(std::string_view name, uint32_t count) const {
    WriteLogInfo(fmt::format("{}{}{}: {} more in the last minute", prefix_, name, suffix_, count));
}

void TMissLog::LogOtherCount(uint32_t count) const {
    // The prefix is made to stand before a name, so its tail is trimmed: "Item Not Found " gives
    // "Item Not Found: 5 more ...".
    std::string_view head = prefix_;
    while (!head.empty() && (head.back() == ' ' || head.back() == ':')) head.remove_suffix(1);
    WriteLogInfo(fmt::format("{}: {} more {} in the last minute", head, count, others_));
}

bool TMissLog::Due(std::string_view name, uint32_t tick) {
    uint32_t ended = 0;
    auto it = misses_.find(name);
    if (it == misses_.end()) {
        // The data check names every name it meets: it ends, so the map cannot grow for ever.
        if (misses_.size() >= kNameCap && !CheckDataMode) {
            // Only a name without an entry gets here; known names keep their own counts at the
            // cap.
            const bool due = otherMisses_.Due(tick, ended);
            if (ended) LogOtherCount(ended);
            return due;
        }
        it = misses_.emplace(std::string(name), TDropCount{}).first;
    }
    const bool due = it->second.Due(tick, ended);
    if (ended) LogNameCount(name, ended);
    return due;
}

void TMissLog::Count(std::string_view name, uint32_t tick) {
    if (Due(name, tick)) WriteLogInfo(prefix_ + std::string(name) + suffix_);
}

void TMissLog::LogCounts(uint32_t tick) {
    for (auto& [name, count] : misses_)
        if (const uint32_t ended = count.TakeEnded(tick)) LogNameCount(name, ended);
    if (const uint32_t ended = otherMisses_.TakeEnded(tick)) LogOtherCount(ended);
}

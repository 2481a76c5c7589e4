#pragma once
// The log lines of lookups of names a table lacks. A character's items and arts are looked up
// at every login, so a name the table lost would write a line per login: each name's first
// miss gets its line, its later misses are counted, and the count is logged once its minute
// is over (as drops are, uDropCount.h).
#include "frame/uDropCount.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class TMissLog {
public:
    // `prefix` begins every line and stands before the name ("Item Not Found ").
    explicit TMissLog(std::string prefix) : prefix_(std::move(prefix)) {}

    void Count(std::string_view name, uint32_t tick);
    // The counts whose minute is over.
    void LogCounts(uint32_t tick);
    void Clear() {
        misses_.clear();
        otherMisses_ = TDropCount{};
    }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    void LogNameCount(std::string_view name, uint32_t count) const;
    void LogOtherCount(uint32_t count) const;

    // Names past this many share one count, so a flood of made-up names cannot grow the map.
    static constexpr size_t kNameCap = 256;

    std::string prefix_;
    std::unordered_map<std::string, TDropCount, NameHash, std::equal_to<>> misses_;
    TDropCount otherMisses_;
};

#pragma once
// Log lines that repeat by name, such as lookups of names a table lacks: a character's items
// and arts are looked up at every login, so a name the table lost would write a line per
// login. Each name's first line is written, its later ones are counted, and the count is
// logged once its minute is over (as drops are, uDropCount.h).
#include "frame/uDropCount.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class TMissLog {
public:
    // `prefix` begins every line and stands before the name ("Item Not Found "), `suffix` after
    // it; `others` names what the shared count past the cap counts.
    explicit TMissLog(std::string prefix, std::string suffix = {}, std::string others = "lookups of other names")
        : prefix_(std::move(prefix)), suffix_(std::move(suffix)), others_(std::move(others)) {}

    // Writes the name's line now or counts it.
    void Count(std::string_view name, uint32_t tick);
    // True when the name's line is due now (the caller writes a line of its own); otherwise it
    // is counted. A minute's count that was over is logged first.
    bool Due(std::string_view name, uint32_t tick);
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

    // Names past this many share one count, so a flood of made-up names cannot grow the map
    // (not while the data is checked: every name is then named).
    static constexpr size_t kNameCap = 256;

    std::string prefix_, suffix_, others_;
    std::unordered_map<std::string, TDropCount, NameHash, std::equal_to<>> misses_;
    TDropCount otherMisses_;
};

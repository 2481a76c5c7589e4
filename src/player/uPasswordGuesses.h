#pragma once
// Wrong password answers counted by character name rather than by login, so that logging in
// again does not start the count afresh. A name's count is forgotten an hour after its last
// wrong answer.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

enum class TGuessKind : uint8_t { Lock, Storage };

class TPasswordGuesses {
public:
    static constexpr uint32_t kKeepTicks = 360000;  // an hour of 10 ms ticks
    static constexpr int32_t kLockLimit = 3;
    static constexpr int32_t kStorageLimit = 5;
    static constexpr int32_t Limit(TGuessKind kind) { return kind == TGuessKind::Lock ? kLockLimit : kStorageLimit; }

    // True while the name's wrong answers of the kind have reached its limit.
    bool Exhausted(std::string_view name, TGuessKind kind, uint32_t now);
    // Counts a wrong answer; true for the one that reaches the limit.
    bool NoteWrong(std::string_view name, TGuessKind kind, uint32_t now);
    size_t Count() const { return entries_.size(); }

private:
    void ForgetOld(uint32_t now);

    struct TEntry {
        std::array<int32_t, 2> Wrong{};
        uint32_t LastTick = 0;
    };
    std::map<std::string, TEntry, std::less<>> entries_;
};

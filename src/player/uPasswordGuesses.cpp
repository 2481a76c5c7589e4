/*
 * Counts wrong answers per name, one counter for each kind but a shared last tick, so a wrong
 * answer of either kind keeps both counts alive. Both queries first drop expired names.
 */
#include "player/uPasswordGuesses.h"

#include "platform/TickClock.h"

void TPasswordGuesses::ForgetOld(uint32_t now) {
    for (auto it = entries_.begin(); it != entries_.end();)
        it = TickElapsed(now, it->second.LastTick) >= kKeepTicks ? entries_.erase(it) : std::next(it);
}

bool TPasswordGuesses::Exhausted(std::string_view name, TGuessKind kind, uint32_t now) {
    ForgetOld(now);
    const auto it = entries_.find(name);
    return it != entries_.end() && it->second.Wrong[size_t(kind)] >= Limit(kind);
}

bool TPasswordGuesses::NoteWrong(std::string_view name, TGuessKind kind, uint32_t now) {
    ForgetOld(now);
    auto it = entries_.find(name);
    if (it == entries_.end()) it = entries_.emplace(std::string(name), TEntry{}).first;
    it->second.LastTick = now;
    // Equality makes the third Lock answer return true and a fourth false.
    return ++it->second.Wrong[size_t(kind)] == Limit(kind);
}

#pragma once
// Small value types shared by the game-data records.
#include "platform/Cp949.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A zero-terminated text in a field of N bytes (at most N - 1 bytes of text). Longer texts
// are cut before a whole character, so a record never spills into its next field and never
// ends in half a double-byte character; the record stays trivially copyable.
template <size_t N>
struct FixedText {
    static_assert(N >= 1);
    static constexpr size_t kMaxLength = N - 1;
    char Data[N] = {};

    // False when the text had to be cut (loaders report that as a data fault).
    bool Set(std::string_view text) {
        const std::string_view cut = CutCp949(text, kMaxLength);
        if (!cut.empty()) std::memcpy(Data, cut.data(), cut.size());
        std::memset(Data + cut.size(), 0, N - cut.size());
        return cut.size() == text.size();
    }
    std::string_view View() const {
        const void* end = std::memchr(Data, 0, N);
        return std::string_view(Data, end ? size_t(static_cast<const char*>(end) - Data) : kMaxLength);
    }
    std::string Str() const { return std::string(View()); }
    bool Empty() const { return Data[0] == 0; }
    bool operator==(std::string_view text) const { return View() == text; }
    bool operator==(const FixedText&) const = default;
};

// True when a name is empty after trimming blanks and control characters: keyed indexes
// refuse such names.
inline bool IsBlankName(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// The pair of numbers of an "a:b" sound cell.
struct TSoundData {
    int32_t SoundNumber = 0;
    int32_t SoundParam = 0;  // stored, never read by the server
    bool operator==(const TSoundData&) const = default;
};

// Cuts at the first ":" into SoundNumber, the rest at its first ":" into SoundParam;
// anything after a second ":" is ignored; blank or malformed parts give 0.
void ReadSoundData(TSoundData& sound, std::string_view text);

// A name-and-count slot of every item list in the game tables; an empty Name is an empty slot.
struct TCheckItem {
    FixedText<19> Name;
    int32_t Count = 0;
};

// Parses "name:count:name:count:..." into up to `slots` slots, stopping at the first pair
// whose name is empty, whose count text is empty or whose count is not positive.
// Returns the number of slots filled; the others are left empty. `cut` (when given) is set
// when a name was longer than its slot.
int ReadCheckItemList(TCheckItem* items, int slots, std::string_view text, bool* cut = nullptr);

/*
 * Splits colon-separated cells into sound pairs and item slots, converting each number with
 * StrToIntTrim.
 */
#include "gamedata/svTypes.h"

#include "frame/uUtil.h"

void ReadSoundData(TSoundData& sound, std::string_view text) {
    auto [number, rest] = SplitAtChar(text, ':');
    auto [param, ignored] = SplitAtChar(rest, ':');
    (void)ignored;
    sound.SoundNumber = StrToIntTrim(number);
    sound.SoundParam = StrToIntTrim(param);
}

int ReadCheckItemList(TCheckItem* items, int slots, std::string_view text, bool* cut) {
    for (int i = 0; i < slots; ++i) items[i] = TCheckItem{};
    int filled = 0;
    std::string_view rest = text;
    while (filled < slots) {
        auto [name, afterName] = SplitAtChar(rest, ':');
        auto [count, afterCount] = SplitAtChar(afterName, ':');
        if (name.empty() || count.empty()) break;
        int32_t n = StrToIntTrim(count);
        // Potion:2:Ring:0:Gem:5 fills one slot: the zero count ends the list, and Gem is not
        // reached.
        if (n <= 0) break;
        // cut is raised here but not cleared, so the caller must start it at false.
        if (!items[filled].Name.Set(name) && cut) *cut = true;
        items[filled].Count = n;
        ++filled;
        rest = afterCount;
    }
    return filled;
}

#pragma once
// Text lists of the game data that the main loop and the players touch.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GlobalInstances;

// A list of text lines, loaded one entry per line (CR LF, LF or CR; a final line end adds
// no empty entry).
class TStringList {
public:
    // False, with the list unchanged, when the file cannot be read.
    bool LoadFromFile(std::string_view name);
    void SetText(std::string_view bytes);
    void Add(std::string line) { Strings.push_back(std::move(line)); }
    void Clear() { Strings.clear(); }
    int32_t Count() const { return int32_t(Strings.size()); }
    int32_t IndexOf(std::string_view line) const;

    std::vector<std::string> Strings;
};

// Tips shown at login, one random line each (filled by the console reload from "Tip.txt").
extern TStringList* TipList;
// Characters who deleted a martial art today (emptied at each change of the day).
extern TStringList* MagicDeletedTodayList;

// Made by the game-data start-up in its `owner`, and freed with it.
void CreateGameDataLists(GlobalInstances& owner);

/*
 * Splits text into lists of lines and holds two global lists, whose pointers stay null until
 * CreateGameDataLists runs. Loading reads the whole file before the old lines are cleared, so a
 * failed read loses nothing.
 */
#include "gamedata/svLists.h"

#include "frame/uGlobal.h"
#include "platform/Paths.h"

TStringList* TipList = nullptr;
TStringList* MagicDeletedTodayList = nullptr;

bool TStringList::LoadFromFile(std::string_view name) {
    std::string bytes;
    if (!ReadWholeFile(name, bytes)) return false;
    SetText(bytes);
    return true;
}

void TStringList::SetText(std::string_view bytes) {
    Strings.clear();
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        Strings.emplace_back(bytes.substr(start, i - start));
        // CR LF counts as one line end; otherwise "a\r\nb" would give an empty line between a and
        // b.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) Strings.emplace_back(bytes.substr(start));
}

int32_t TStringList::IndexOf(std::string_view line) const {
    for (size_t i = 0; i < Strings.size(); ++i)
        if (Strings[i] == line) return int32_t(i);
    return -1;
}

void CreateGameDataLists(GlobalInstances& owner) {
    owner.Make(TipList);
    owner.Make(MagicDeletedTodayList);
}

#pragma once
// Blanks around a settings value, a console command or a list entry: spaces, tabs and
// line ends. Bytes of CP949 characters are never blanks.
#include <string_view>

inline bool IsTrimBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsTrimBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimBlank(s.back())) s.remove_suffix(1);
    return s;
}

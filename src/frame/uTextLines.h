#pragma once
// The lines of a text file read whole.
#include <cstddef>
#include <string_view>

// The next line of a text file's bytes from `pos` (which moves past it): lines end at LF, one
// CR before it is dropped, and the bytes' end ends the last line. False at the end.
inline bool NextTextLine(std::string_view bytes, size_t& pos, std::string_view& line) {
    if (pos >= bytes.size()) return false;
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    line = bytes.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

/*
 * Turns UTF-8 text into terminal rows measured in display columns rather than bytes. One decoder
 * walks the text and hands each character to a callback as the bytes to draw and their width;
 * measuring, cutting and wrapping are callbacks on it. The item layout sits on top of these: it
 * measures whole items, joins them into rows and cuts the finished rows. Nothing is kept between
 * calls.
 */
#include "console/ScreenText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {
// One character of the text as it will be drawn: its bytes and its columns.
struct Glyph {
    std::string bytes;
    int columns = 1;
};

int CharColumns(UChar32 c) {
    const int8_t category = int8_t(u_charType(c));
    // Tested before the width property, because some marks (U+302A, for one) are also classed as
    // wide and would count two columns.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
    // Medial and final jamo join the syllable before them.
    if (c >= 0x1160 && c <= 0x11FF) return 0;
    const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Calls fn(glyph) for each character until it returns false.
template <class Fn>
void ForEachGlyph(std::string_view utf8, bool asciiOnly, Fn fn) {
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = int32_t(utf8.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past the whole character and leaves c negative for ill-formed bytes, so start
        // must be saved first to copy the original bytes.
        U8_NEXT(s, i, length, c);
        Glyph g;
        // The tab has to be caught before the control range below, which would make it "?".
        if (c == '\t') g.bytes = " ";
        else if (c < 0) g.bytes = asciiOnly ? "?" : "\xEF\xBF\xBD";
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) g.bytes = "?";
        else if (c >= 0x80 && asciiOnly) g.bytes = "?";
        else {
            g.bytes.assign(utf8.substr(size_t(start), size_t(i - start)));
            g.columns = c < 0x80 ? 1 : CharColumns(c);
        }
        if (!fn(g)) return;
    }
}
}  // namespace

int TextColumns(std::string_view utf8) {
    int columns = 0;
    ForEachGlyph(utf8, false, [&](const Glyph& g) {
        columns += g.columns;
        return true;
    });
    return columns;
}

std::string FitColumns(std::string_view utf8, int columns, bool asciiOnly) {
    std::string out;
    int used = 0;
    ForEachGlyph(utf8, asciiOnly, [&](const Glyph& g) {
        // Zero-width marks still join a full row, as they add nothing to used. With 3 columns, two
        // wide characters give one: 2 fits, 2 + 2 = 4 does not.
        if (used + g.columns > columns) return false;
        used += g.columns;
        out += g.bytes;
        return true;
    });
    return out;
}

std::vector<std::string> WrapColumns(std::string_view utf8, int columns, bool asciiOnly) {
    std::vector<std::string> rows;
    // No rows at all here, whereas an empty text with a valid width gives one empty row.
    if (columns < 1) return rows;
    size_t start = 0;
    for (;;) {
        const size_t end = utf8.find('\n', start);
        const std::string_view line =
            utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::string row, word;
        int rowColumns = 0, wordColumns = 0, blanks = 0;  // blanks wait between row and word
        auto endRow = [&] {
            rows.push_back(row);
            row.clear();
            rowColumns = 0;
        };
        auto placeWord = [&] {
            if (word.empty()) return;
            // With 10 columns, "hello world" needs 5 + 1 + 5 = 11, so the row ends after "hello".
            // The waiting blank is then dropped, since blanks are written only behind text already
            // in the row.
            if (rowColumns > 0 && rowColumns + blanks + wordColumns > columns) endRow();
            if (rowColumns > 0) {
                row.append(size_t(blanks), ' ');
                rowColumns += blanks;
            }
            row += word;
            rowColumns += wordColumns;
            word.clear();
            wordColumns = 0;
            blanks = 0;
        };
        ForEachGlyph(line, asciiOnly, [&](const Glyph& g) {
            if (g.bytes == " ") {
                placeWord();
                ++blanks;
                return true;
            }
            // With 4 columns, "abcdef" overflows at "e": "abcd" is placed and its row ended, and
            // "ef" goes on as the rest of the word.
            if (wordColumns + g.columns > columns) {  // a word wider than a row is cut
                placeWord();
                endRow();
            }
            word += g.bytes;
            wordColumns += g.columns;
            return true;
        });
        placeWord();
        rows.push_back(row);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return rows;
}

std::vector<std::string> LayOutItems(const std::vector<std::string>& items, int columns) {
    std::vector<std::string> rows;
    std::string row;
    int used = 0;
    for (const std::string& item : items) {
        const int width = TextColumns(item);
        // The 2 is the gap. In 20 columns, items of 8 and 9 share a row (19), and a further item
        // of 4 would need 25 and starts the next.
        if (!row.empty() && used + 2 + width > columns) {
            rows.push_back(row);
            row.clear();
            used = 0;
        }
        if (!row.empty()) {
            row += "  ";
            used += 2;
        }
        row += item;
        used += width;
    }
    if (!row.empty()) rows.push_back(row);
    // Only a row holding a single over-wide item can be too long here, since nothing can join a
    // row that is already full.
    for (std::string& r : rows) r = FitColumns(r, columns);
    return rows;
}

std::vector<std::string> LayOutStatusLine(std::string_view line, int columns) {
    if (TextColumns(line) <= columns) return {std::string(line)};
    std::vector<std::string> items;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '(') ++depth;
        else if (line[i] == ')' && depth > 0) --depth;
        else if (depth == 0 && line.compare(i, 2, ", ") == 0) {
            // "a (x, y), b" splits into "a (x, y)" and "b": the inner comma is at depth 1. A stray
            // ")" leaves the depth at 0, so later commas still split.
            items.emplace_back(line.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    }
    items.emplace_back(line.substr(start));
    return LayOutItems(items, columns);
}

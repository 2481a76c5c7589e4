// Builds the grid files of the demo maps from their text descriptions.
//   mkmap --out <data folder> <description>...   writes Smp/<name>.map and Smp/<name>.SMA
//   mkmap --list <description>...                prints the named markers
// Description lines: "map <name> <width> <height>", "fill <c>", "rect <x1> <y1> <x2> <y2> <c>",
// "grid <x> <y>" followed by rows of cells up to "end", "mark <x> <y> <label>"; ";" starts a
// comment. Cells: '#' blocked, '+' near-block, '.' open, '1'..'9' open with that area number.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns each description into cells in memory, then either prints its markers or writes two files
// of equal size, one byte per cell after the same header. Parse applies the commands in order, so
// later ones draw over earlier ones, and checks the bounds before it sets a cell. Write runs only
// after the whole description has parsed, so a faulty one leaves its own files untouched; main
// stops at the first failure, and maps written before it stay.
struct MapSource {
    std::string name;
    int32_t width = 0, height = 0;
    std::vector<char> cells;
    std::vector<std::string> marks;
};

// '0' is refused; zero is what a cell without an area number gets in the area file.
bool ValidCell(char c) { return c == '#' || c == '+' || c == '.' || (c >= '1' && c <= '9'); }

bool Fail(const std::string& file, int line, const std::string& what) {
    std::cerr << file << ":" << line << ": " << what << "\n";
    return false;
}

// Without a ';' find gives npos and substr keeps the whole line. Trailing blanks must go, or a
// grid row would end in bad cells and "end " would not close it; leading blanks stay, because a
// cell's column is its position in the line.
std::string StripComment(const std::string& line) {
    std::string s = line.substr(0, line.find(';'));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

bool Parse(const std::string& file, MapSource& m) {
    std::ifstream in(file);
    if (!in) return Fail(file, 0, "cannot be read");
    std::string raw;
    int lineNo = 0;
    // Cells lie row by row: with width 10, cell (3, 2) is at 3 + 2 * 10 = 23. Widening before the
    // multiplication keeps a large map from overflowing int32_t.
    auto set = [&](int32_t x, int32_t y, char c) { m.cells[size_t(x) + size_t(y) * size_t(m.width)] = c; };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::istringstream words(StripComment(raw));
        std::string cmd;
        if (!(words >> cmd)) continue;
        // A width of zero means no map command has been read, so cells is still empty and no other
        // command may draw.
        if (cmd != "map" && m.width == 0) return Fail(file, lineNo, "the first command must be map");
        if (cmd == "map") {
            if (!(words >> m.name >> m.width >> m.height) || m.width <= 0 || m.height <= 0 || m.width > 65535 ||
                m.height > 65535)
                return Fail(file, lineNo, "map needs a name, a width and a height");
            m.cells.assign(size_t(m.width) * size_t(m.height), '.');
        } else if (cmd == "fill") {
            char c = 0;
            if (!(words >> c) || !ValidCell(c)) return Fail(file, lineNo, "fill needs a cell character");
            for (int32_t y = 0; y < m.height; ++y)
                for (int32_t x = 0; x < m.width; ++x) set(x, y, c);
        } else if (cmd == "rect") {
            int32_t x1, y1, x2, y2;
            char c = 0;
            if (!(words >> x1 >> y1 >> x2 >> y2 >> c) || !ValidCell(c)) return Fail(file, lineNo, "bad rect");
            // Both corners are part of the rectangle: on a map 100 wide x2 may be 99 at most, and
            // x1 equal to x2 gives one column.
            if (x1 < 0 || y1 < 0 || x2 >= m.width || y2 >= m.height || x1 > x2 || y1 > y2)
                return Fail(file, lineNo, "rect leaves the map");
            for (int32_t y = y1; y <= y2; ++y)
                for (int32_t x = x1; x <= x2; ++x) set(x, y, c);
        } else if (cmd == "grid") {
            int32_t gx, gy;
            if (!(words >> gx >> gy)) return Fail(file, lineNo, "grid needs an origin");
            // The rows are taken from the same stream as the commands, so lineNo moves on here
            // too. A row that is blank or only a comment still counts: it leaves its cells as they
            // were and the next row lands one lower.
            for (int32_t row = 0;; ++row) {
                if (!std::getline(in, raw)) return Fail(file, lineNo, "grid without end");
                ++lineNo;
                std::string cells = StripComment(raw);
                if (cells == "end") break;
                for (size_t i = 0; i < cells.size(); ++i) {
                    int32_t x = gx + int32_t(i), y = gy + row;
                    if (!ValidCell(cells[i])) return Fail(file, lineNo, "bad cell character");
                    if (x < 0 || y < 0 || x >= m.width || y >= m.height)
                        return Fail(file, lineNo, "grid leaves the map");
                    set(x, y, cells[i]);
                }
            }
        } else if (cmd == "mark") {
            int32_t x, y;
            std::string label;
            if (!(words >> x >> y >> label)) return Fail(file, lineNo, "mark needs x, y and a label");
            if (x < 0 || y < 0 || x >= m.width || y >= m.height) return Fail(file, lineNo, "mark leaves the map");
            m.marks.push_back(m.name + " " + std::to_string(x) + " " + std::to_string(y) + " " + label);
        } else {
            return Fail(file, lineNo, "unknown command " + cmd);
        }
    }
    if (m.width == 0) return Fail(file, lineNo, "no map command");
    return true;
}

std::string Header(int32_t w, int32_t h) {
    std::string b = std::string("YRQMAP2", 7) + std::string(1, '\0');
    // Width and height follow the eight bytes of the tag as four bytes each, lowest first: 300
    // gives 2C 01 00 00. The header is 16 bytes in all.
    for (int32_t v : {w, h})
        for (int i = 0; i < 4; ++i) b.push_back(char(uint32_t(v) >> (8 * i)));
    return b;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) {
        std::cerr << path << ": cannot be written\n";
        return false;
    }
    return true;
}

bool Write(const std::string& outDir, const MapSource& m) {
    std::string grid = Header(m.width, m.height), area = Header(m.width, m.height);
    grid.reserve(grid.size() + m.cells.size());
    for (char c : m.cells) {
        // A digit cell is open in the grid and numbered in the area: '5' puts 0 here and 5 there,
        // '#' puts 1 and 0.
        grid.push_back(char(c == '#' ? 0x01 : c == '+' ? 0x02 : 0x00));
        area.push_back(char(c >= '1' && c <= '9' ? c - '0' : 0));
    }
    // The Smp folder must already exist, since opening a file for output does not create it.
    std::string base = outDir + "/Smp/" + m.name;
    // Every map gets its area file, all zero when no area digit is used, so that a missing
    // one is a fault of the data and not of the description.
    return WriteBytes(base + ".map", grid) && WriteBytes(base + ".SMA", area);
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir;
    bool list = false;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) outDir = argv[++i];
        else if (a == "--list") list = true;
        else sources.push_back(a);
    }
    if (sources.empty() || (outDir.empty() && !list)) {
        std::cerr << "usage: mkmap --out <data folder> <description>... | mkmap --list <description>...\n";
        return 2;
    }
    for (const std::string& file : sources) {
        MapSource m;
        if (!Parse(file, m)) return 1;
        if (list) {
            for (const std::string& mark : m.marks) std::cout << mark << "\n";
            continue;
        }
        if (!Write(outDir, m)) return 1;
    }
    return 0;
}

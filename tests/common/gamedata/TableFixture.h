#pragma once
// Builds small table files from a loader's own column list.
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svTableReader.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct FixtureRow {
    std::string name;
    std::map<std::string, std::string> cells;  // column -> cell; absent columns stay empty
};

inline std::string MakeTable(std::string_view rowNameColumn, const std::vector<std::string_view>& columns,
                             const std::vector<FixtureRow>& rows) {
    std::string out = TableHeader(rowNameColumn, columns) + "\r\n";
    for (const FixtureRow& r : rows) {
        out += r.name;
        out += ',';
        for (std::string_view c : columns) {
            if (c == rowNameColumn) continue;
            auto it = r.cells.find(std::string(c));
            if (it != r.cells.end()) out += it->second;
            out += ',';
        }
        out += "\r\n";
    }
    return out;
}

// The least world a start accepts: one item and one martial art.
template <class Dir>
void WriteOneItemAndOneArt(Dir& dir) {
    dir.Write("Init/Item.SDB", MakeTable("Name", TItemClass::ItemColumns(), {{"SWORD", {}}}));
    dir.Write("Init/Magic.SDB", MakeTable("Name", TMagicClass::MagicColumns(), {{"FENCING", {{"MagicType", "1"}}}}));
}

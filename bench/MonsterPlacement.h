#pragma once
// A generated monster placement table for the field of map 2 (or any square field): spots on
// a regular grid, TOKKI and NEUKDAE in a checkerboard, each spot's square of cells its own,
// and the monsters shared out evenly so that a count of them is exact up to the cells the
// spots hold.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Spots every `spacing` cells from `low` to `high` (both axes); a spot whose centre is not
// open (`open`) is left out. Each spot scatters its monsters over spacing x spacing cells.
inline std::string MonsterPlacementTable(int32_t monsters, int32_t low, int32_t high,
                                         const std::function<bool(int32_t, int32_t)>& open, int32_t spacing = 8) {
    struct Spot {
        int32_t x, y;
        bool wolves;
    };
    std::vector<Spot> spots;
    const int32_t half = spacing / 2;
    for (int32_t y = low + half, row = 0; y + half <= high + 1; y += spacing, ++row)
        for (int32_t x = low + half, col = 0; x + half <= high + 1; x += spacing, ++col)
            if (open(x, y)) spots.push_back({x, y, (row + col) % 2 == 1});
    std::string out = "Index,MonsterName,X,Y,Width,Count,Member,Script,\r\n";
    const int32_t n = int32_t(spots.size());
    for (int32_t i = 0; i < n && monsters > 0; ++i) {
        const int32_t count = monsters / n + (i < monsters % n ? 1 : 0);
        if (count == 0) continue;
        const Spot& s = spots[size_t(i)];
        out += std::to_string(i + 1) + "," + (s.wolves ? "NEUKDAE" : "TOKKI") + "," + std::to_string(s.x) + "," +
               std::to_string(s.y) + "," + std::to_string(half) + "," + std::to_string(count) + ",,0,\r\n";
    }
    return out;
}

}  // namespace bench

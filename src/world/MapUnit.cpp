/*
 * Holds one map's grid in arrays that share a row-by-row layout, where a cell's index is x + y *
 * width. Loading checks the bytes of the map and its area file before copying terrain flags and
 * area numbers, which stay fixed until the next load. MapProc changes the occupant array as
 * objects are set, cleared and moved. The queries test the bounds first, then terrain and
 * occupant. A map that failed to load has width 0, so every position counts as outside and no
 * query reads an empty array.
 */
#include "world/MapUnit.h"

#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "frame/uUtil.h"
#include "platform/Paths.h"
#include "world/ObjectIds.h"

#include <cctype>
#include <cstring>

namespace {

// Builds the value from the lowest byte up, whatever the host's byte order: hex bytes 10 27 00 00
// give 10000. The uint8_t cast stops a byte above 127 from sign-extending over the others. The
// caller must know that four bytes exist from at.
int32_t ReadI32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return int32_t(v);
}

bool MagicMatches(std::string_view b) {
    static const char kMagic[4] = {'Y', 'R', 'Q', 'M'};
    for (int i = 0; i < 4; ++i)
        if (std::toupper(uint8_t(b[i])) != kMagic[i]) return false;
    return true;
}

}  // namespace

std::string AreaFileName(std::string_view mapFileName) {
    size_t slash = mapFileName.find_last_of("\\/");
    size_t dot = mapFileName.rfind('.');
    // A dot before the last slash belongs to a directory name, so "maps.v1/town" becomes
    // "maps.v1/town.SMA", while "maps/town.map" becomes "maps/town.SMA".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(mapFileName) + ".SMA";
    return std::string(mapFileName.substr(0, dot)) + ".SMA";
}

TMaper::TMaper(std::string_view fileName) { LoadFromFile(fileName); }

void TMaper::Reset() {
    width_ = height_ = 0;
    cells_.clear();
    occupants_.clear();
    areas_.clear();
}

void TMaper::LoadFromFile(std::string_view fileName) {
    fileName_ = std::string(fileName);
    std::string mapBytes, areaBytes;
    bool haveMap = ReadWholeFile(ResolvePath(fileName), mapBytes);
    const std::string areaName = AreaFileName(fileName);
    bool haveArea = CheckStartupFile(areaName) && ReadWholeFile(ResolvePath(areaName), areaBytes);
    if (!haveMap) ReportDataFault("Map file not found: " + fileName_);
    // Called without map bytes too: empty bytes still clear the old grid, and they raise no second
    // fault report.
    LoadFromBytes(mapBytes, areaBytes, haveArea);
}

void TMaper::LoadFromBytes(std::string_view mapBytes, std::string_view areaBytes, bool haveArea) {
    Reset();
    if (mapBytes.size() >= kHeaderSize && MagicMatches(mapBytes)) {
        // The size test above makes these header reads valid. The bound below multiplies in 64
        // bits because 65535 x 65535 is 4294836225, more than an int32_t holds.
        int32_t w = ReadI32(mapBytes, 8), h = ReadI32(mapBytes, 12);
        // Sizes come from the file: refuse what cannot be a map, or more cells than bytes.
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
            mapBytes.size() - kHeaderSize < uint64_t(w) * uint64_t(h)) {
            ReportDataFault("Map file " + fileName_ + " is damaged (size " + std::to_string(w) + " x " +
                            std::to_string(h) + ", " + std::to_string(mapBytes.size()) + " bytes)");
        } else {
            width_ = w;
            height_ = h;
            size_t n = size_t(w) * size_t(h);
            cells_.assign(mapBytes.begin() + kHeaderSize, mapBytes.begin() + kHeaderSize + n);
            // 0 means a free cell. A reload therefore forgets all occupants, and objects must be
            // written again through MapProc.
            occupants_.assign(n, 0);
        }
    } else if (!mapBytes.empty()) {
        ReportDataFault("Map file " + fileName_ + " has no map header");
    }
    if (!haveArea) return;
    if (areaBytes.size() < kHeaderSize) {
        ReportDataFault("Area file of " + fileName_ + " is damaged");
        return;
    }
    int32_t w = ReadI32(areaBytes, 8), h = ReadI32(areaBytes, 12);
    // Keeps areas_ either empty or exactly as large as cells_, so GetAreaIndex needs no check
    // beyond empty().
    if (w != width_ || h != height_ || width_ == 0) return;  // another map's areas: ignored
    size_t n = size_t(w) * size_t(h);
    if (areaBytes.size() - kHeaderSize < n) {
        ReportDataFault("Area file of " + fileName_ + " is damaged");
        return;
    }
    areas_.assign(areaBytes.begin() + kHeaderSize, areaBytes.begin() + kHeaderSize + n);
}

uint8_t TMaper::GetCellFlags(int32_t x, int32_t y) const { return IsInside(x, y) ? cells_[Index(x, y)] : 0; }

bool TMaper::IsTerrainMoveable(int32_t x, int32_t y) const {
    // Either of the two low bits blocks a cell; a cell whose flags are 0x04 is still walkable.
    return IsInside(x, y) && (cells_[Index(x, y)] & 0x03) == 0;
}

bool TMaper::IsMoveable(int32_t x, int32_t y) const { return IsTerrainMoveable(x, y) && occupants_[Index(x, y)] == 0; }

bool TMaper::IsMoveableEx(int32_t x, int32_t y, int32_t& occupant) const {
    if (!IsTerrainMoveable(x, y)) {
        // -1 tells the caller that terrain or the map's edge blocks, as opposed to the id of an
        // object standing there.
        occupant = -1;
        return false;
    }
    occupant = occupants_[Index(x, y)];
    return occupant == 0;
}

int32_t TMaper::GetUser(int32_t x, int32_t y) const { return IsInside(x, y) ? occupants_[Index(x, y)] : 0; }

uint8_t TMaper::GetAreaIndex(int32_t x, int32_t y) const {
    return (IsInside(x, y) && !areas_.empty()) ? areas_[Index(x, y)] : 0;
}

bool TMaper::IsStaticItemNear(int32_t x, int32_t y) const {
    // A centre off the map answers true, while neighbours off the map are merely skipped. Free
    // cells are sorted out before the kind test, which looks at the remainder alone and would take
    // 0 for an id of kind 0.
    if (!IsInside(x, y)) return true;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int32_t cx = x + dx, cy = y + dy;
            if (IsInside(cx, cy) && occupants_[Index(cx, cy)] != 0 && IsStaticItemId(occupants_[Index(cx, cy)]))
                return true;
        }
    return false;
}

bool TMaper::IsNearBlockBit(int32_t x, int32_t y) const {
    // The cell itself fails on either low bit, but its 5 x 5 surroundings count only for bit 0x02.
    if (!IsInside(x, y) || (cells_[Index(x, y)] & 0x03) != 0) return true;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int32_t cx = x + dx, cy = y + dy;
            if (IsInside(cx, cy) && (cells_[Index(cx, cy)] & 0x02) != 0) return true;
        }
    return false;
}

bool TMaper::GetNearXy(uint16_t& x, uint16_t& y, uint16_t distance) const {
    if (IsMoveable(x, y)) return true;
    int32_t cx = x, cy = y;
    static const int kLegDx[4] = {-1, 0, 1, 0}, kLegDy[4] = {0, -1, 0, 1};  // west, north, east, south
    // Walks a square spiral outward, with legs of 1, 1, 2, 2, then 3, 3, 4, 4 cells. From (10, 10)
    // the first turn visits (9, 10), (9, 9), (10, 9), (11, 9), (11, 10), (11, 11). A distance of 3
    // gives two turns and 0 gives none. x and y are written only on success.
    for (int32_t k = 1; k <= (int32_t(distance) + 1) / 2; ++k) {
        for (int leg = 0; leg < 4; ++leg) {
            int32_t len = leg < 2 ? 2 * k - 1 : 2 * k;
            for (int32_t s = 0; s < len; ++s) {
                cx += kLegDx[leg];
                cy += kLegDy[leg];
                if (IsMoveable(cx, cy)) {
                    x = uint16_t(cx);
                    y = uint16_t(cy);
                    return true;
                }
            }
        }
    }
    return false;
}

bool TMaper::GetMoveableXy(uint16_t& x, uint16_t& y) const {
    if (IsMoveable(x, y)) return true;
    int dx = 0, dy = 0;
    for (int i = 0; i < 33; ++i) {
        // Each offset follows from the one before, so dx and dy must survive between turns. The
        // sum is tested as a signed value: x = 0 with dx = -1 is off the map instead of wrapping
        // to 65535.
        NextRingPos(dx, dy);
        if (IsMoveable(int32_t(x) + dx, int32_t(y) + dy)) {
            x = uint16_t(x + dx);
            y = uint16_t(y + dy);
            return true;
        }
    }
    return false;
}

void TMaper::WriteFootprint(int32_t id, int32_t x, int32_t y, const TBasicData& data, bool clearOwnOnly) {
    // The footprint runs up to and including the first (0, 0) pair, at most 20 pairs.
    size_t n = FootprintCount(data);
    // The extra pair is the closing (0, 0), the object's own cell. An object without a listed
    // footprint thus still holds one cell.
    if (n < kFootprintMax) ++n;
    for (size_t i = 0; i < n; ++i) {
        int32_t cx = x + data.FootDx[i], cy = y + data.FootDy[i];
        if (!IsInside(cx, cy)) continue;
        int32_t& cell = occupants_[Index(cx, cy)];
        if (clearOwnOnly) {
            if (cell == id) cell = 0;
        } else {
            cell = id;
        }
    }
}

int32_t TMaper::MapProc(int32_t id, int32_t mode, int32_t x, int32_t y, int32_t newX, int32_t newY,
                        const TBasicData& data) {
    if (IsItemId(id)) return 0;
    // Both positions must be inside for every mode, so MP_SET and MP_CLEAR also need a valid newX
    // and newY although they don't use them.
    if (x < 0 || y < 0 || newX < 0 || newY < 0 || x >= width_ || newX >= width_ || y >= height_ || newY >= height_)
        return -1;
    switch (mode) {
    case MP_SET: WriteFootprint(id, x, y, data, false); return 0;
    case MP_CLEAR: WriteFootprint(id, x, y, data, true); return 0;
    case MP_MOVE:
        // Only cells this object holds are freed, so an overlapping neighbour keeps its cells.
        if (occupants_[Index(x, y)] == id) WriteFootprint(id, x, y, data, true);
        // Writing comes after clearing because the old and new footprints may overlap; the other
        // order would wipe cells just taken.
        WriteFootprint(id, newX, newY, data, false);
        return 0;
    default: return -1;
    }
}

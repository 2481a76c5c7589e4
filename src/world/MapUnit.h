#pragma once
// The cell grid of one map: terrain flags from the map file, the occupant of every cell, and
// the area number of every cell from the companion area file.
#include "world/BasicData.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TMaper {
public:
    TMaper() = default;
    // Stores the name and loads the grid and its area file. A file that is missing, has a
    // wrong magic, impossible sizes or too few bytes leaves a map without cells.
    explicit TMaper(std::string_view fileName);

    void LoadFromFile(std::string_view fileName);
    // Loads from bytes in memory; an empty area text means no area file.
    void LoadFromBytes(std::string_view mapBytes, std::string_view areaBytes, bool haveArea);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const std::string& FileName() const { return fileName_; }
    bool HasAreas() const { return !areas_.empty(); }

    bool IsInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    bool IsMoveable(int32_t x, int32_t y) const;
    bool IsMoveableEx(int32_t x, int32_t y, int32_t& occupant) const;
    bool IsTerrainMoveable(int32_t x, int32_t y) const;
    int32_t GetUser(int32_t x, int32_t y) const;
    uint8_t GetAreaIndex(int32_t x, int32_t y) const;
    uint8_t GetCellFlags(int32_t x, int32_t y) const;
    bool IsStaticItemNear(int32_t x, int32_t y) const;
    bool IsNearBlockBit(int32_t x, int32_t y) const;
    bool GetNearXy(uint16_t& x, uint16_t& y, uint16_t distance) const;
    bool GetMoveableXy(uint16_t& x, uint16_t& y) const;

    enum : int32_t { MP_SET = 1, MP_CLEAR = 2, MP_MOVE = 3 };
    int32_t MapProc(int32_t id, int32_t mode, int32_t x, int32_t y, int32_t newX, int32_t newY, const TBasicData& data);

    // The passability test walkers hand to GetNextStep.
    static bool Passable(const TMaper* map, int32_t x, int32_t y) { return map && map->IsMoveable(x, y); }

    // Largest side a map file may give.
    static constexpr int32_t kMaxSide = 65535;
    static constexpr size_t kHeaderSize = 16;

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(width_); }
    void Reset();
    void WriteFootprint(int32_t id, int32_t x, int32_t y, const TBasicData& data, bool clearOwnOnly);

    std::string fileName_;
    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> cells_;
    std::vector<int32_t> occupants_;
    std::vector<uint8_t> areas_;
};

// The area file of a map file: the extension replaced by ".SMA" (appended when there is none).
std::string AreaFileName(std::string_view mapFileName);

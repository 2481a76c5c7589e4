#pragma once
// Areas that the map grids mark cell by cell, and where a character goes instead of a map's
// own start point.
#include "gamedata/svTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TMaper;

struct TPosByDieData {
    int32_t Server = 0;  // the map the row applies to
    int32_t DestServer = 0;
    uint16_t DestX = 0;
    uint16_t DestY = 0;
};

class TPosByDieClass {
public:
    TPosByDieClass();  // loads ".\Init\PosByDie.SDB" when it exists
    TPosByDieClass(const TPosByDieClass&) = delete;
    TPosByDieClass& operator=(const TPosByDieClass&) = delete;

    void LoadFromBytes(std::string_view bytes);
    // The first row for the map; false and the outputs untouched when there is none.
    bool GetPosByDie(int32_t serverId, int32_t& destServer, uint16_t& x, uint16_t& y) const;
    int32_t Count() const { return int32_t(rows_.size()); }

    static const std::vector<std::string_view>& Columns();

private:
    void Load(class TTableReader& t);
    std::vector<TPosByDieData> rows_;
};

struct TAreaData {
    FixedText<33> Name;
    uint8_t Index = 0;   // the area number of the map cells
    FixedText<65> Func;  // ":"-separated function numbers; 1 allows founding a guild
    FixedText<129> Desc;
};

class TAreaClass {
public:
    TAreaClass();  // loads ".\Init\AreaData.SDB" when it exists
    TAreaClass(const TAreaClass&) = delete;
    TAreaClass& operator=(const TAreaClass&) = delete;

    void LoadFromBytes(std::string_view bytes);
    bool CanMakeGuild(uint8_t areaIndex) const;
    std::string GetAreaName(uint8_t areaIndex) const;
    // The same for the area a map cell is marked with (area 0 outside the grid).
    bool CanMakeGuildAt(const TMaper& map, int32_t x, int32_t y) const;
    std::string GetAreaNameAt(const TMaper& map, int32_t x, int32_t y) const;
    int32_t Count() const { return int32_t(areas_.size()); }

    static const std::vector<std::string_view>& Columns();

private:
    void Load(class TTableReader& t);
    const TAreaData* Find(uint8_t areaIndex) const;
    std::vector<TAreaData> areas_;
};

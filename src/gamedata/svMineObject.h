#pragma once
// Gathering spots: the mine kinds with their deposits, yields and regrowth times, the shapes
// the spots take, the placement groups that decide which of a map's spots are active and
// which kind each active spot becomes, and the tool rates that pick the item of a stroke.
// Read once at start-up; only the groups' position lists change afterwards.
#include "gamedata/svTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTableReader;

struct TMineObjectData {
    FixedText<19> Name;
    FixedText<19> ViewName;
    int32_t PickConst = 0;
    int16_t Deposits[5] = {};  // a spot draws one of the five
    TCheckItem Items[10];      // slot by column; an unknown item leaves its slot empty
    TSoundData Sound;
    int32_t RegenIntervals[3] = {};  // ticks; an exhausted spot draws one of the three
    TCheckItem DropMop[5];           // monster names, not checked
};

struct TMineShapeData {
    int16_t Shape = 0;
    uint8_t SStep = 0;
    uint8_t EStep = 0;
    // Footprint offsets; the first (0, 0) pair ends the list.
    int8_t GuardX[10] = {};
    int8_t GuardY[10] = {};
};

struct TMineGroupData {
    FixedText<19> Name;
    FixedText<19> GroupName;  // the key spots name their group by
    int16_t MapID = 0;
    int16_t PositionCount = 0;  // spots active at once
    int16_t SettingCount = 0;   // stored only
    FixedText<19> MineName[5];
    uint16_t MineStart[5] = {};
    uint16_t MineEnd[5] = {};  // exclusive
    // Unsorted, duplicates allowed: the map's spot rows decide what goes in.
    std::vector<std::string> UsedPositions;
    std::vector<std::string> FreePositions;
};

struct TToolRateData {
    // Mine cell followed directly by the Tool cell, kept whole.
    std::string Name;
    uint16_t SFreq[10] = {};
    uint16_t EFreq[10] = {};  // exclusive
};

class TMineObjectClass {
public:
    // Mine + tool keys longer than this are kept and compared whole; the load reports each
    // one as a data fault, since tables written for a 32-byte key expect it to be cut.
    static constexpr size_t kClassicToolKeyWidth = 32;

    enum Table { kMineObject, kMineShape, kMineAvail, kToolRate };

    // Loads ".\Init\MineObject.SDB", "MineObjectShape.SDB", "MineObjectAvail.SDB" and
    // "ToolRate.SDB", each only when it exists.
    TMineObjectClass();
    TMineObjectClass(const TMineObjectClass&) = delete;
    TMineObjectClass& operator=(const TMineObjectClass&) = delete;

    // Replaces one table's list with the rows of these bytes (tests, fuzzing).
    void LoadFromBytes(Table table, std::string_view bytes);
    void Clear();
    int32_t Count(Table table) const;
    // Rows in file order (the data check, fuzzing).
    const TMineObjectData& MineAt(int32_t i) const { return mines_[size_t(i)]; }
    const TMineGroupData& GroupAt(int32_t i) const { return groups_[size_t(i)]; }

    // Lookups are linear scans in file order; the first match wins.
    const TMineObjectData* GetMineObjectData(std::string_view name) const;
    const TMineShapeData* GetShapeData(int32_t shape) const;
    const TMineGroupData* FindGroup(std::string_view groupName) const;

    // The position lists, driven by a map loading its spots and by exhausted spots.
    void ClearMapGroups(int32_t mapId);
    void AddFreePosition(std::string_view groupName, std::string_view spotName);
    void AssignRandomPositions(std::string_view groupName);
    bool IsPositionUsed(std::string_view groupName, std::string_view spotName) const;
    // Frees a used spot and makes a random free one (possibly the same) used.
    void MovePosition(std::string_view groupName, std::string_view spotName);

    // A drawn mine kind of the group, or empty when the draw falls in no range.
    std::string GetRandomMineName(std::string_view groupName) const;
    // A drawn Items slot 0..9 of the mine kind for "mine name + tool name", or -1.
    int32_t GetToolRate(std::string_view mineAndTool) const;

    // Every column the loader reads, in header order; the header starts with RowNameColumn,
    // which doubles as the Name column where a table has one.
    static const std::vector<std::string_view>& Columns(Table table);
    static std::string_view RowNameColumn(Table table);

private:
    void Load(Table table, TTableReader& t);
    void LoadMineObjects(TTableReader& t);
    void LoadShapes(TTableReader& t);
    void LoadGroups(TTableReader& t);
    void LoadToolRates(TTableReader& t);
    TMineGroupData* Group(std::string_view groupName);

    std::vector<TMineObjectData> mines_;
    std::vector<TMineShapeData> shapes_;
    std::vector<TMineGroupData> groups_;
    std::vector<TToolRateData> toolRates_;
};

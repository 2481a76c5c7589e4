#pragma once
// The placement tables of a map: which monsters, NPCs and dynamic objects stand on it, how
// many and where. The map's lists read the rows, create their objects and drop the rows.
#include "gamedata/svDynamicObject.h"
#include "gamedata/svTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct TCreateMonsterData {
    FixedText<65> MonsterName;  // not checked here
    int32_t X = 0, Y = 0, Width = 0, Count = 0;
    FixedText<65> Member;  // "name:count:..." followers, read by the monster list
    int32_t Script = 0;
};

struct TCreateNpcData {
    FixedText<65> NpcName;  // not checked here
    int32_t X = 0, Y = 0, Width = 0, Count = 0, Notice = 0;
    FixedText<65> BookName;
};

struct TCreateDynamicObjectData {
    TDynamicObjectData ObjectData;  // a copy of the definition the row names
    int32_t NeedAge = 0;
    // Only names the lookup tables know are kept; a slot stays empty for any other entry.
    // NeedSkill counts are levels. Gift and drop chances live in the chance registry.
    TCheckItem NeedSkill[5], NeedItem[5], GiveItem[5], DropItem[5], DropMop[5], CallNpc[5];
    int32_t X[5] = {}, Y[5] = {};  // candidate start positions, unused ones 0
    int16_t DropX = 0, DropY = 0;
    int32_t Script = 0, Width = 0;
    int32_t EventType = 0;  // the definition's
    uint8_t boDelay = 0;    // the map does not start the object when it loads it
};

// The caller's list owns the rows. A missing file leaves the list as it was (returns false);
// otherwise the list is cleared and refilled in table order.
bool LoadCreateMonster(std::string_view fileName, std::vector<TCreateMonsterData>& list);
bool LoadCreateNpc(std::string_view fileName, std::vector<TCreateNpcData>& list);
bool LoadCreateDynamicObject(std::string_view fileName, std::vector<TCreateDynamicObjectData>& list);

// The same over bytes (tests, fuzzing, benchmarks); `fileName` names the table in reports.
void LoadCreateMonsterFromBytes(std::string_view bytes, std::string_view fileName,
                                std::vector<TCreateMonsterData>& list);
void LoadCreateNpcFromBytes(std::string_view bytes, std::string_view fileName, std::vector<TCreateNpcData>& list);
void LoadCreateDynamicObjectFromBytes(std::string_view bytes, std::string_view fileName,
                                      std::vector<TCreateDynamicObjectData>& list);

// Columns besides the row name column "Index", in file order.
const std::vector<std::string_view>& CreateMonsterColumns();
const std::vector<std::string_view>& CreateNpcColumns();
const std::vector<std::string_view>& CreateDynamicObjectColumns();

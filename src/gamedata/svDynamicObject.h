#pragma once
// Dynamic object kinds: doors, chests, switches and the other map objects that change state
// when players act on them. Read once at start-up; maps copy a definition into each object.
#include "gamedata/svTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TDynamicObjectData {
    FixedText<65> Name;
    FixedText<21> ViewName;
    uint8_t Kind = 0;
    int16_t Shape = 0;
    int32_t Life = 0, Armor = 0;
    TSoundData SOUNDEVENT, SOUNDSPECIAL, SoundStart, SoundDie;
    FixedText<21> SStep[3];  // each "a:b", split by the object itself
    FixedText<21> EStep[3];
    // Cells the object covers relative to its position; the list ends at the first (0, 0).
    int8_t GuardX[20] = {}, GuardY[20] = {};
    TCheckItem EventItem, EventDropItem;  // names are not looked up here
    FixedText<65> EventSay, EventAnswer;
    uint8_t boRemove = 0;
    int32_t OpennedInterval = 0, RegenInterval = 0, KeepInterval = 0;  // ticks
    uint8_t boRandom = 0;  // placed objects scatter within their row's Width
    int32_t Damage = 0, EffectColor = 0, EventType = 0, ShowInterval = 0, HideInterval = 0;
    uint8_t boBlock = 0, boMinimapShow = 0;
};

class TDynamicObjectClass {
public:
    TDynamicObjectClass();  // loads ".\Init\DynamicObject.Sdb"
    TDynamicObjectClass(const TDynamicObjectClass&) = delete;
    TDynamicObjectClass& operator=(const TDynamicObjectClass&) = delete;

    // Clears, then reads the file; a missing file leaves no definitions and no message.
    void LoadFromFile(std::string_view fileName);
    void LoadFromBytes(std::string_view bytes);  // tests, fuzzing, benchmarks
    void Clear();

    // Copies the record of that row name (exact bytes); a miss zero-fills `out` and logs.
    bool GetDynamicObjectData(std::string_view name, TDynamicObjectData& out) const;
    // The record in the table itself (valid until the next load or Clear), or null; no log line.
    const TDynamicObjectData* FindDynamicObject(std::string_view name) const;
    int32_t Count() const { return int32_t(objects_.size()); }
    const TDynamicObjectData& ObjectAt(int32_t i) const { return objects_[size_t(i)]; }  // row order

    static const std::vector<std::string_view>& Columns();  // Name first, file order

private:
    void Load(class TTableReader& t);

    std::vector<TDynamicObjectData> objects_;
    std::unordered_map<std::string, size_t> index_;
};

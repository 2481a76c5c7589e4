#pragma once
// The monsters of one map.
#include "world/ObjectList.h"

#include <cstdint>
#include <string_view>

class TManager;

class TMonsterList : public TObjectList {
public:
    explicit TMonsterList(TManager* manager) : TObjectList("TMonsterList"), manager_(manager) {}

    // Builds the map's monsters from its placement file; also serves as the map reset.
    void LoadFromFile();
    void Update(uint32_t curTick) { UpdateRotating(curTick, ProcessListBudget()); }
    int32_t GetLiveCount() const { return CountLive({}, true); }
    int32_t GetLiveCountByName(std::string_view name) const { return CountLive(name, false); }
    TBasicObject* GetMonsterByName(std::string_view name, bool withDead) const { return FirstByName(name, withDead); }
    void RegenMonster(std::string_view name) { RestartByName(name); }
    void DeleteMonster(std::string_view name);
    TManager* Manager() const { return manager_; }

private:
    TManager* manager_;
};

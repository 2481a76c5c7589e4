#pragma once
// The NPCs of one map.
#include "world/ObjectList.h"

#include <cstdint>
#include <string_view>

class TManager;

class TNpcList : public TObjectList {
public:
    explicit TNpcList(TManager* manager) : TObjectList("TNpcList"), manager_(manager) {}

    // Builds the map's NPCs from its placement file; also serves as the map reset.
    void LoadFromFile();
    void Update(uint32_t curTick) { UpdateRotating(curTick, ProcessListBudget()); }
    int32_t GetLiveCount() const { return CountLive({}, true); }
    TBasicObject* GetNpcByName(std::string_view name, bool withDead) const { return FirstByName(name, withDead); }
    void RegenNpc(std::string_view name) { RestartByName(name); }
    TManager* Manager() const { return manager_; }

private:
    TManager* manager_;
};

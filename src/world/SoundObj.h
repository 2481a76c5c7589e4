#pragma once
// Ambient sounds: invisible objects on a fixed cell that play a sound file to the players
// around them at a fixed interval (running water, birds, a bell).
#include "world/HiddenObj.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSoundObj : public THiddenObject {
public:
    // Each object looks at its interval at most this often.
    static constexpr uint32_t kCheckInterval = 100;

    void Initialize(std::string_view name, std::string_view soundName, uint16_t x, uint16_t y, int32_t playInterval);
    void Update(uint32_t curTick) override;

    std::string SoundName;
    uint32_t LastUpdateTick = 0;
    uint32_t LastPlayTick = 0;
    int32_t PlayInterval = 0;
};

class TSoundObjList : public THiddenObjectList {
public:
    static constexpr const char* kFileName = ".\\Setting\\CreateSoundObject.SDB";

    TSoundObjList() : THiddenObjectList("TSoundObjList", "CreateSoundObject.SDB", Columns()) {}
    // The columns read besides the row name.
    static const std::vector<std::string_view>& Columns();

private:
    void LoadRows(TTableReader& table) override;
};

extern TSoundObjList* SoundObjList;

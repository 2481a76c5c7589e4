#pragma once
// A guild guard: a fighting creature owned by its guild's stone, which creates, places, updates
// and ends it. It walks about its rest point, attacks on the stone's or an officer's order,
// obeys the officers' spoken commands and, as the guild's teacher, holds the guild's art.
#include "creatures/uLifeObj.h"
#include "gamedata/svMagic.h"

#include <cstdint>
#include <string>
#include <string_view>

class TGuildObject;
struct TNpcData;

class TGuildNpc : public TLifeObject {
public:
    static constexpr uint32_t kThinkInterval = 20;
    // A dead guard asks its stone to recycle it after this many ticks.
    static constexpr uint32_t kRecycleTicks = 1600;

    TGuildNpc();
    ~TGuildNpc() override;

    void Initial(TGuildObject* stone, std::string_view name, uint8_t kind, int32_t x, int32_t y);
    void SetAttribute();
    void SetTarget(int32_t id);
    bool IsOfficer(std::string_view name) const;

    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    TGuildObject* Stone() const { return stone_; }
    const std::string& GuardName() const { return guardName_; }
    uint8_t Kind() const { return kind_; }
    const TNpcData* Data() const { return data_; }
    int32_t Target() const { return target_; }

    // The stone's guard table reads and writes these.
    int32_t PostX = 0, PostY = 0;
    int32_t RestX = 0, RestY = 0;
    int32_t WanderX = 0, WanderY = 0;
    uint32_t LastWanderTick = 0;
    uint8_t boTeacher = 0;
    TMagicData GuildMagic{};

private:
    // The spoken commands of the guild's officers (FM_SAY).
    int32_t HearSay(TBasicData& senderInfo, TSubData& subData);

    const TNpcData* data_ = nullptr;
    int32_t target_ = 0;
    TGuildObject* stone_ = nullptr;
    std::string guardName_;
    uint8_t kind_ = 1;
};

// The NPC table row of a guard kind (1 man, 2 woman, 3 white, 4 black; others as 1).
std::string GuildNpcRowName(uint8_t kind);

// An active guard moves with its stone: to a moveable cell near (x, y) on that map, which
// becomes its post and rest point.
void MoveGuildNpc(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y);
// A waiting guard only takes the map and the cell, to be placed there later.
void SetGuildNpcPosition(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y);

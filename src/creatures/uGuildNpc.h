#pragma once
// The guild guard: a fighting NPC owned by a guild stone. It walks about its rest point,
// attacks on the stone's order, obeys the spoken commands of the guild's officers and, as
// the teacher, trains the guild's martial art and teaches it to members. It is in no map
// list: its stone starts, updates and ends it.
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
    // Dead this long, the guard asks its stone to take it back and place it again.
    static constexpr uint32_t kRecycleTicks = 1600;
    static constexpr uint32_t kNewWanderPointTicks = 3000, kWanderStepTicks = 200;
    static constexpr uint32_t kChaseStepTicks = 35, kFollowStepTicks = 60;
    // The guild art is taught only from this level on.
    static constexpr int32_t kTeachLevel = 5000;

    TGuildNpc();
    ~TGuildNpc() override;

    void Initial(TGuildObject* stone, std::string_view name, uint8_t kind, int32_t x, int32_t y);
    void SetAttribute();
    void SetTarget(int32_t id);
    // The guild's master or one of its sub-masters.
    bool IsOfficer(std::string_view name) const;

    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    TGuildObject* Stone() const { return stone_; }
    const TNpcData* Data() const { return data_; }
    const std::string& GuardName() const { return guardName_; }
    int32_t Target() const { return target_; }
    // The guild of the owning stone; empty without one.
    std::string GuildNameOfStone() const;

    uint8_t Kind() const { return kind_; }

    // The stone's guard table reads and writes these.
    uint8_t boTeacher = 0;
    int32_t PostX = 0, PostY = 0;
    int32_t RestX = 0, RestY = 0;
    int32_t WanderX = 0, WanderY = 0;
    uint32_t LastWanderTick = 0;
    TMagicData GuildMagic{};

private:
    friend void MoveGuildNpc(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y);

    void Think(uint32_t curTick);
    void Wander(uint32_t curTick);
    void Chase(uint32_t curTick, uint32_t stepTicks, int32_t nearest);
    int32_t GuardAttack(TSubData& subData, int32_t result);
    void TrainGuildMagic(int32_t exp);
    // The spoken commands of the guild's officers (FM_SAY).
    void HearSay(TBasicData& sender, std::string_view line);
    void Teach(std::string_view userName);
    void Rename(std::string_view newName);
    bool IsOwnGuildGuard(const TBasicObject* object) const;
    void SetGuardName(std::string_view name);

    const TNpcData* data_ = nullptr;
    TGuildObject* stone_ = nullptr;
    std::string guardName_;
    int32_t target_ = 0;
    uint8_t kind_ = 1;
};

// The NPC table row of a guard kind (1 man, 2 woman, 3 white, 4 black; others as 1).
std::string GuildNpcRowName(uint8_t kind);

// An active guard goes to a moveable cell near (x, y) of that map, with its post and rest
// point, and keeps its life, state and time of death; a waiting one is only given the place.
void MoveGuildNpc(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y);
void SetGuildNpcPosition(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y);

// The speaker of a said line that may order a guild about: the sending player's own name,
// when the line's first field names him; empty for any other sender (creatures, scripts and
// lines that put another name in front).
std::string GuildLineSpeaker(const TBasicData& sender, std::string_view firstField);
// The game-master level of the sending player; 0 for any other sender.
int32_t GuildLineSysopLevel(const TBasicData& sender);
// The first object of the view list, of any kind, with that name.
TBasicObject* GuildViewObjectByName(const TBasicObject& self, std::string_view name);
// A said line against one of the guild's sentence patterns (translated first).
bool MatchesGuildLine(std::string_view line, std::string_view pattern, int count, std::string& f1, std::string& f2,
                      std::string& f3);

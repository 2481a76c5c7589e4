#pragma once
// The monster of a map (a life object built from one monster table row) and the per-map list
// that creates, updates and finds monsters.
#include "creatures/uLifeObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <string>
#include <string_view>

class TManager;
struct TMonsterData;

class TMonster : public TLifeObject {
public:
    // Ticks between two thinks, and the corpse times of the death rules.
    static constexpr uint32_t kThinkInterval = 20;
    static constexpr uint32_t kChangeCorpseTicks = 400;
    static constexpr uint32_t kMapResetCorpseTicks = 800;
    static constexpr uint32_t kCorpseTicks = 1600;
    static constexpr int kPlaceTries = 10;

    TMonster() = default;
    ~TMonster() override;

    // False when the monster table lacks the name (the lookup logs it): such a monster must
    // not be kept.
    bool Initial(std::string_view name, int32_t x, int32_t y, int32_t width);
    // Turns the monster into another kind in place; false (unchanged) for an unknown name.
    bool ChangeMonster(std::string_view name);
    void SetBattleValues();
    void SetAttackSkillData();

    bool Start();
    bool Regen();
    void MoveTo(int32_t x, int32_t y);
    void KillObjectAt(int32_t x, int32_t y) override;
    // The AI, made on first use with its point at the current cell.
    TAttackSkill* EnsureAttackSkill();

    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t GetMoveSpeed() const override;

    const TMonsterData* Data() const { return data_; }
    const std::string& KindName() const { return kindName_; }

private:
    bool Place(bool currentFirst);
    void Think(uint32_t curTick);
    void CorpseRules(uint32_t curTick);
    void ApplyPlayerLook();

    const TMonsterData* data_ = nullptr;
    std::string kindName_;
};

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
    // The monster of that object id on this map, or none.
    TMonster* GetMonsterById(int32_t id) const;
    TManager* Manager() const { return manager_; }

private:
    TManager* manager_;
};

#pragma once
// The monster of a map (a life object built from one monster table row) and the per-map list
// that creates, updates and finds monsters.
#include "creatures/uCreatureList.h"
#include "creatures/uLifeObj.h"
#include "gamedata/svCreateRows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBuySellSkill;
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
    // Ticks a monster waits at a point before it picks up or loots there.
    static constexpr uint32_t kPointActTicks = 100;

    TMonster();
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
    void KillObjectAt(int32_t x, int32_t y) override;
    // The AI, made on first use with its point at the current cell.
    TAttackSkill* EnsureAttackSkill();

    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    int32_t GetMoveSpeed() const override;

    const TMonsterData* Data() const { return data_; }
    const std::string& KindName() const { return kindName_; }
    // The trade lists of a selling monster, made at its first start; none for the others.
    TBuySellSkill* BuySellSkill() const { return buySellSkill_.get(); }

private:
    bool Place(bool currentFirst);
    void Think(uint32_t curTick);
    void CorpseRules(uint32_t curTick);
    void ApplyPlayerLook();
    // The first stage of a field message: true when the message ends there.
    bool Notice(uint16_t msg, const TBasicData& sender);
    int32_t React(uint16_t msg, TBasicData& sender, TSubData& subData);
    void Struck(int32_t attackerId);
    // Life += amount, within 0 and the max life, shown to the view.
    void HealBy(int32_t amount);
    // Hide: hidden now when the check passes at the current life percent.
    void HideWhenDue();
    // The drop at death and the monster event of its Name.
    void DieWithDrop(int32_t ownerId, bool drop);
    // Split: the clones of this monster's member list, made anew.
    void MakeClones(int32_t count);
    // Call monsters: the named kinds missing from the view are called to its side.
    void CallHelpers();
    // A PK monster with nothing to do walks to a random user of its map and attacks it.
    void HuntRandomUser();
    // Heal an ally: the sender, when it passes the check, is healed.
    void HealAlly(TBasicData& sender);

    const TMonsterData* data_ = nullptr;
    std::string kindName_;
    std::unique_ptr<TBuySellSkill> buySellSkill_;
};

class TMonsterList : public TCreatureList {
public:
    // A bound on one map's monsters, so that a placement row's count cannot exhaust memory.
    static constexpr size_t kMaxMonsters = 100000;

    explicit TMonsterList(TManager* manager);

    // Builds the map's monsters from its placement file; also serves as the map reset.
    void LoadFromFile();
    // The rows of a placement table already read (the file, tests, fuzzing).
    void LoadFromRows(const std::vector<TCreateMonsterData>& rows);
    // Takes a monster set up by its caller (not placed); the list finds it by id from now on.
    TMonster* Append(std::unique_ptr<TMonster> monster);
    // Any other map object the list should update (a test's own objects); never found by id.
    using TObjectList::Append;

    // The budgeted rotation: with more monsters than the budget, budget-many turns from the
    // cursor (a removal takes its turn and the cursor stays); otherwise every monster, last to
    // first.
    void Update(uint32_t curTick) { UpdateBudgeted(curTick, false); }

    // A leader and the followers its member text names ("name:count:..."); none for an
    // unknown name. Nothing is placed: each monster's first think places it.
    TMonster* AddMonster(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                         std::string_view members);
    // One monster with its own regeneration flag, not placed.
    TMonster* AddMonsterEx(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script, uint8_t regen);
    // A monster placed at once, following the named user when one is given; none (and
    // nothing kept) when it finds no free cell.
    TMonster* CallMonster(std::string_view name, int32_t x, int32_t y, int32_t width, std::string_view followName);
    // A clone of the source with an AI of its own, placed at once near it; none when it finds
    // no cell.
    TMonster* AddClone(TMonster& source);

    int32_t GetLiveCount() const { return CountLive({}, true); }
    int32_t GetLiveCountByName(std::string_view name) const { return CountLive(name, false); }
    // By kind name: the first whose basic-data state is 0, or with withDead the first at all.
    TBasicObject* GetMonsterByName(std::string_view kindName, bool withDead) const;
    // By Name: every monster off the map is placed again.
    void RegenMonster(std::string_view name);
    // By kind name; true when there was any.
    bool DeleteMonster(std::string_view kindName);
    void SetIceByName(std::string_view kindName, uint8_t value);
    void SetHitByName(std::string_view kindName, uint8_t value);
    // By Name: every monster with an AI that is not marked for deletion heads for (x, y).
    void SendMonsterTo(std::string_view name, int32_t x, int32_t y);
    // The monster of that object id on this map, or none.
    TMonster* GetMonsterById(int32_t id) const { return static_cast<TMonster*>(FindById(id)); }

private:
    // The member as a monster; none for another kind of object.
    TMonster* MonsterAt(size_t i) const { return dynamic_cast<TMonster*>(members_[i].get()); }
    // A monster's kind name; another object's Name.
    std::string KindNameAt(size_t i) const;
    TMonster* NewMonster(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script);
    std::string MemberName(const TBasicObject& member) const override;
};

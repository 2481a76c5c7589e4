#pragma once
// The life object: the base of every living map object that is not a player (monsters, NPCs,
// guild guards). It holds a creature's battle values, life and behaviour state, remembers who
// hurt it, walks one cell at a time, runs its scripted work and carries out delayed magic hits.
// Its fighting half (hits given and taken, rewards) lives in uLifeCombat.cpp.
#include "creatures/uAttackSkill.h"
#include "creatures/uMopHave.h"
#include "gamedata/svLifeData.h"
#include "world/AttackedMagic.h"
#include "platform/TickClock.h"
#include "world/BasicObj.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TAttackSkill;
struct TMagicData;

// Behaviour states of a creature (the life state), switched on by the kinds and the AI.
enum : uint8_t {
    LS_INIT = 0,        // not yet placed
    LS_END = 1,         // off the map, waiting for regeneration
    LS_NONE = 2,        // idle, wandering
    LS_DIE = 3,         // a corpse
    LS_ESCAPE = 4,      // fleeing from an attacker
    LS_ATTACK = 5,      // attacking the current target
    LS_MOVEATTACK = 6,  // walking to a group target
    LS_FOLLOW = 7,      // following a named user
    LS_GUARD_FOLLOW = 8,
    LS_GUARD_STOP = 9,
    LS_GUARD_REST = 10,
    LS_MOVEPOINT = 11,  // to a point, then back to a saved state
    LS_PICKUP = 12,     // pick up the item at the point
    LS_MOVETO = 13,     // sent somewhere by the monster list
    LS_LOOT = 14,       // loot the dead user at the point
    LS_LINEMOVE = 15,   // line move of a controlled monster
    LS_HOLD = 17,       // held by a world event: no behaviour runs
    LS_NPCWAIT = 18,    // an NPC waiting off the map
};

struct TDamageEntry {
    int32_t AttackerId = 0;
    int32_t Damage = 0;
};

// Results of one walking decision.
enum : int32_t { WALK_ARRIVED = 0, WALK_TURNED = 1, WALK_DONE = 2 };

// The life percent of the basic data, computed in 64 bits; 0 for a max life of 0 or less (such
// a creature is marked for deletion by whoever finds it).
uint8_t LifePercentOf(int32_t life, int32_t maxLife);

// Training exp of a full hit by art class (0 basic, 1 rise; others none), from the max life and
// the exp damage of the hit; 0 when there is none.
int32_t CreatureAttackExp(int32_t artClass, int32_t maxLife, int32_t expDamage);
// Palm exp of a delayed magic hit from the max life and its exp damage.
int32_t CreaturePalmExp(int32_t maxLife, int32_t expDamage);
// The kill reward from the creature's Virtue and the level gap to the user of the last blow.
int32_t CreatureVirtueExp(int32_t virtue, int32_t gap);

class TLifeObject : public TBasicObject, public TWorldArenaObject {
public:
    static constexpr int kDamageSlots = 10;
    // A creature of this Virtue or more walks its idle, attack and follow walks by path search.
    static constexpr int32_t kPathWalkVirtue = 10000;

    TLifeObject();
    ~TLifeObject() override;

    // Lifecycle.
    void Initial(std::string_view name, std::string_view viewName);
    void ResetBattleAttribs();
    // The home cell and spawn width, and what the kind's row says of the walk, the kill reward
    // and being hit.
    template <class Row>
    void SetSpawn(int32_t x, int32_t y, int32_t width, const Row& row) {
        BaseX = uint16_t(std::clamp(x, 0, 0xFFFF));
        BaseY = uint16_t(std::clamp(y, 0, 0xFFFF));
        SpawnWidth = uint16_t(std::clamp(width, 0, 0xFFFF));
        ActionWidth = int16_t(std::clamp(row.ActionWidth, -32768, 32767));
        Virtue = row.Virtue;
        VirtueLevel = row.VirtueLevel;
        boHit = row.boHit;
    }
    // The sounds and effects of the kind's row.
    template <class Row>
    void SetSoundsAndEffects(const Row& row) {
        SoundStart = row.SoundStart.SoundNumber;
        SoundNormal = row.SoundNormal.SoundNumber;
        SoundAttack = row.SoundAttack.SoundNumber;
        SoundDie = row.SoundDie.SoundNumber;
        SoundStructed = row.SoundStructed.SoundNumber;
        EffectStart = row.EffectStart;
        EffectStructed = row.EffectStructed;
        EffectEnd = row.EffectEnd;
    }
    // One try of a placement: the current cell when `current`, else a cell scattered around the
    // home within the spawn width (x, y: the cell tried). True when the map lets the creature
    // stand there; then it does.
    bool TrySpawnCell(bool current, int32_t& x, int32_t& y);
    // Off the map and back at the cell (each coordinate within 0..65535).
    void MoveTo(int32_t x, int32_t y);
    // The kind's start effect (none for 0) and start sound, as it comes onto the map.
    void ShowArrival();
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    uint8_t GetLifeState() const { return LifeState; }
    void SetLifeState(uint8_t state) { LifeState = state; }
    bool CanAct(uint32_t tick) const;
    // Freeze of CommandIce: true while it runs at `tick`.
    bool IsFrozen(uint32_t tick) const;

    // Damage table.
    void AddDamage(int32_t attackerId, int32_t amount);
    int32_t GetMaxDamager() const;
    void ClearDamageTable();
    const TDamageEntry& DamageAt(int i) const { return DamageTable[i]; }

    // True when the message's sender is this creature itself.
    bool IsFromSelf(const TBasicData& sender) const { return sender.Owner == this || &sender == &BasicData; }
    // The life percent into the basic data, and `msg` (FM_STRUCTED, FM_LIFEPERCENT) with it to
    // the view.
    void SendLifePercent(uint16_t msg, int32_t attackerId = 0, int32_t ranged = 0);

    void CommandTurn(int32_t dir);
    void CommandChangeCharState(uint8_t state, TBasicData& sender);
    void ShowEffect(uint16_t effectNumber, uint8_t effectKind) override;  // 79
    void SetHideState(uint8_t value);
    void SayText(std::string_view text);
    void SayUseMagic(std::string_view text);
    // FM_SOUND with the number followed by ".wav" to the view; 0 plays nothing.
    void PlaySound(int32_t number);
    void SetFreeze(int32_t ticks);

    // Walking: results WALK_ARRIVED, WALK_TURNED, WALK_DONE.
    int32_t GotoXyStep(int32_t x, int32_t y);
    int32_t GotoXyPathStep(int32_t x, int32_t y);
    // The idle, attack and follow walks: the path step for a creature of high Virtue, else the
    // greedy step.
    int32_t StepToward(int32_t x, int32_t y);

    // Clones (members) and their leader. Members are not owned: each belongs to its map list.
    void AddMember(TLifeObject* member);
    void RemoveMember(TLifeObject* member);
    void ReleaseMember(TLifeObject* member);
    const std::vector<TLifeObject*>* Members() const { return memberList_.get(); }
    TLifeObject* GetLeader() const { return leader_; }

    // The AI: each creature owns its own, clones too; none until the kind makes it. The AI
    // dropped here takes its group links along.
    TAttackSkill* GetAttackSkill() const { return attackSkill_.get(); }
    void SetAttackSkill(std::unique_ptr<TAttackSkill> skill) { attackSkill_ = std::move(skill); }
    // A new AI whose point is the cell, when the creature has none; true when it made one.
    bool AddAttackSkillAt(int32_t x, int32_t y);

    TAttackedMagicClass& AttackedMagics() { return *attackedMagic_; }

    // What the creature carries and drops, and the special abilities its magics switch on.
    TMopHaveItemClass& ItemTable() { return *itemTable_; }
    TMopHaveMagicClass& MagicTable() { return *magicTable_; }
    const TMopHaveMagicClass& MagicTable() const { return *magicTable_; }

    // Special abilities as the magic table has them switched on.
    bool HasSpecialKind(int32_t kind) const { return magicTable_->HasSpecial(kind); }
    // Kind hooks of the AI: a line-moving monster kills what stands on a cell; a battle NPC
    // changes its attack magic and names it. Other kinds have nothing to kill or change.
    virtual void KillObjectAt(int32_t /*x*/, int32_t /*y*/) {}
    virtual bool PickBattleMagic(std::string& /*viewName*/) { return false; }

    // Script slots.
    void CommandSay(std::string_view text) override;    // 54
    void CommandGotoXY(int32_t x, int32_t y) override;  // 55
    void CommandAttack(int32_t targetId) override;      // 56
    void CommandSelfKill() override;                    // 58
    void SetAutoMode() override;                        // 63
    void SetAllowHit(std::string_view text) override;   // 77
    void CommandIce(int32_t ticks) override;            // 80

    // Runs one work set of the work box (the box is marked running by the caller).
    void ExecuteWork(const TWorkSet& work);

    // Combat (uLifeCombat.cpp).
    virtual void CommandHit(uint32_t tick);
    virtual bool CommandBow(const TMagicData& magic, TBasicObject* target);
    bool CommandHitted(int32_t attackerId, THitData& hit, int32_t percent);
    bool CommandBowHitted(int32_t attackerId, THitData& hit, int32_t percent);
    void CommandAttackedMagic(const TAttackedMagicSlot& entry);
    void TakeAreaDamage(int32_t attackerId, uint8_t kind, int32_t amount);
    // The virtue reward of a kill struck by `attackerId`, sent to the largest damager; paid once
    // a life, however often a carried item brings the creature back from 0.
    void KillReward(int32_t attackerId);

    // Data model, in order.
    int32_t PrevX = 0, PrevY = 0;  // the cell last stepped from; (0, 0) none
    TDamageEntry DamageTable[kDamageSlots];
    uint16_t BaseX = 0, BaseY = 0;
    int16_t ActionWidth = 0;  // 0: never walks
    uint16_t SpawnWidth = 0;
    uint8_t boRegen = 1;
    int32_t SoundStart = 0, SoundNormal = 0, SoundAttack = 0, SoundDie = 0, SoundStructed = 0;
    int32_t EffectStart = 0, EffectStructed = 0, EffectEnd = 0;
    uint32_t StunEndTick = 0;
    uint32_t DieTick = 0;
    uint32_t EndTick = 0;
    uint32_t LastAttackTick = 0;
    uint32_t LastStepTick = 0;
    uint32_t LastThinkTick = 0;
    int32_t WalkSpeed = 0;
    // Percent is the resistance to area damage of kind 1; LongAvoid stays 0.
    TLifeData LifeData;

protected:
    uint8_t LifeState = LS_INIT;
    // A think that threw: the creature is marked for deletion, the line "<where> failed.
    // Name=%s los=%d boReg=%d" goes to the log and its basic data to a dump file.
    void ThinkFailed(std::string_view where, std::string_view name);

public:
    int32_t Life = 0, MaxLife = 0;
    int32_t HeadLife = 0, ArmLife = 0, LegLife = 0;  // only a battle NPC uses them
    int32_t Virtue = 0, VirtueLevel = 0;
    uint8_t boClone = 0;
    uint8_t boHit = 1;
    uint8_t boNotBowHit = 0;
    // Fixed training exp per hit; 0 uses the formula.
    int32_t ShortExp = 0, RiseShortExp = 0, LongExp = 0, RiseLongExp = 0, HandExp = 0;
    int32_t LimitSkill = 0;
    uint8_t boBattle = 0;
    int32_t ArmorWHPercent = 0;
    uint32_t FreezeStartTick = 0;
    int32_t FreezeLength = 0;  // 0: not frozen
    uint8_t boIce = 0;

private:
    void SetBattleDefaults();
    void StepOnto(uint16_t x, uint16_t y);
    bool CheckWalkBlocked();

    bool killRewardPaid_ = false;                            // since the last start
    std::unique_ptr<std::vector<TLifeObject*>> memberList_;  // created on first use
    TLifeObject* leader_ = nullptr;
    std::unique_ptr<TAttackedMagicClass> attackedMagic_;
    std::unique_ptr<TMopHaveItemClass> itemTable_;
    std::unique_ptr<TMopHaveMagicClass> magicTable_;
    std::unique_ptr<TAttackSkill> attackSkill_;
};

// Ticks are compared wrap-safe: `end` counts as reached when it lies at most 2^31 ticks back.
inline bool TickReached(uint32_t now, uint32_t end) { return int32_t(TickElapsed(now, end)) >= 0; }

#pragma once
// The brain of one creature (TAttackSkill): its target, target point, pending targets, group
// links, attack magic and volley counters, with one handler per behaviour state that the
// creature's think calls; and a boss's member list (TGroupSkill) that shares one target.
#include "gamedata/svMagic.h"
#include "platform/HugePageArena.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBasicObject;
class TLifeObject;
class TAttackSkill;

// A boss's members; they are not owned and each is reached through its creature.
class TGroupSkill {
public:
    explicit TGroupSkill(TLifeObject* boss) : Boss(boss) {}

    void AddMember(TLifeObject* member);
    void RemoveMember(TLifeObject* member);
    // Every member forgets its boss; the list is emptied.
    void ReleaseMembers();
    // Every member takes the target as a help target.
    void SetTarget(int32_t id);
    // Every member whose target is id drops it.
    void CancelTarget(int32_t id);

    TLifeObject* Boss = nullptr;
    std::vector<TLifeObject*> Members;
};

class TAttackSkill : public TWorldArenaObject {
public:
    explicit TAttackSkill(TLifeObject* owner);
    ~TAttackSkill();
    TAttackSkill(const TAttackSkill&) = delete;
    TAttackSkill& operator=(const TAttackSkill&) = delete;

    void SetTarget(int32_t id);
    void SetHelpTarget(int32_t id);
    void SetGroupTarget(int32_t id);
    void CancelGroupTarget(int32_t id);
    void SetEscapeTarget(int32_t id);
    void SetFollowName(std::string_view name);
    // The caller sets LifeState 11 afterwards.
    void SetMovePoint(int32_t objectId, int32_t x, int32_t y, uint8_t state);
    void SetAttackMagic(const TMagicData& magic);
    void SetBoss(TLifeObject* boss);
    void LeaveBoss();
    void CreateGroup();
    void AddGroupMember(TLifeObject* member);
    void RemoveGroupMember(TLifeObject* member);
    void SetDynamicObject(TBasicObject* object) { DynamicObject = object; }
    TBasicObject* GetDynamicObject() const { return DynamicObject; }

    // State handlers, called by the creature's think with the current tick.
    int32_t AttackProcessNone(uint32_t curTick);                     // 2: the step's result, -1 when none was made
    void ProcessEscape(uint32_t curTick);                            // 4
    bool ProcessAttack(uint32_t curTick);                            // 5: false when the target is lost for good
    void ProcessMoveAttack(uint32_t curTick);                        // 6
    void ProcessFollow(uint32_t curTick);                            // 7
    void ProcessMovePoint(uint32_t curTick);                         // 11
    bool ProcessMoveTo(uint32_t curTick);                            // 13: true on arrival
    bool ProcessLineMove(uint32_t curTick, int32_t dx, int32_t dy);  // 15: true on arrival

    TLifeObject* Owner = nullptr;
    TLifeObject* Boss = nullptr;
    TBasicObject* DynamicObject = nullptr;
    std::string FollowName;
    int32_t PointObject = 0;
    int32_t Target = 0;
    uint32_t TargetSlot = 0;  // where the owner's view list held the target last
    uint8_t SavedState = 0;
    uint32_t TargetTick = 0;
    uint32_t WanderTick = 0;
    uint32_t MagicPickTick = 0;
    TMagicData AttackMagic{};
    std::unique_ptr<TGroupSkill> Group;
    int32_t ShotsLeft = 5;
    uint32_t VolleyEndTick = 0;
    int32_t VolleyPause = 500;
    uint8_t Ready = 1;
    uint32_t PointTick = 0;
    uint32_t ArrivalTick = 0;
    uint32_t ApproachTick = 0;
    int32_t PointX = 0, PointY = 0;
    int32_t PendingAttacker = 0;
    int32_t PendingSighted = 0;
    uint32_t PendingSightedSlot = 0;  // where the owner's view list held PendingSighted last
    int32_t EscapeLife = 0;
    int32_t ViewWidth = 0;
    uint8_t boBoss = 0, boVassal = 0, boAutoAttack = 0, boGoodHeart = 0, boAttack = 0, boChangeTarget = 0,
            boViewHuman = 0;
    uint8_t boKeepAfterFollow = 0;
    int32_t VassalCount = 0;
    uint8_t AttackType = 0;
    uint8_t boOwnTarget = 1;

private:
    // Walks of the idle, attack and follow states (the path step for a creature of high
    // Virtue) and the greedy walks of the others; both stamp the owner's last step tick.
    int32_t Walk(uint32_t curTick, int32_t x, int32_t y);
    int32_t WalkGreedy(uint32_t curTick, int32_t x, int32_t y);
    void TurnAndSwing(uint32_t curTick, TBasicObject* target);
    void WalkToApproachPoint(uint32_t curTick, const TBasicObject* target);
    // The fighting of a monster toward its target or followed user: melee between volleys,
    // and the volley machine of a shooter.
    void ShootOrClose(uint32_t curTick, TBasicObject* target, bool following);
    void WalkToPoint(uint32_t curTick);
};

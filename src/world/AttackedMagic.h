#pragma once
// Magic hits that land after a delay: up to five pending hits per object, each applied to its
// owner once its delay has passed.
#include "platform/HugePageArena.h"
#include "world/BasicData.h"

#include <cstdint>
#include <functional>

class TBasicObject;

struct TAttackedMagicSlot {
    bool Used = false;
    uint32_t StartTick = 0;
    int32_t Delay = 0;
    // What the owner's delayed-hit handler reads.
    int32_t ArtClass = 0, RelationNumber = 0, PalmBonus = 0, GroupKey = 0, Attacker = 0, AttackerRace = 0, Ranged = 0;
    char SoundName[kNameField] = {};
    int32_t EffectNumber = 0, DamageBody = 0, DamageArm = 0, DamageLeg = 0, DamageHead = 0, DamageExp = 0;
};

class TAttackedMagicClass : public TWorldArenaObject {
public:
    static constexpr int kSlots = 5;
    // The owner's handler of a due hit. A dynamic object also tells its own state: while it is
    // not 0 its hits wait.
    using Apply = std::function<void(const TAttackedMagicSlot&)>;
    using OwnState = std::function<int32_t()>;

    TAttackedMagicClass(TBasicObject* owner, Apply apply, OwnState ownState = nullptr);

    void Clear();
    // The first empty slot takes the hit; with all five in use it is dropped.
    void AddAttackedMagic(const TSubData& subData);
    void Update(uint32_t curTick);
    const TAttackedMagicSlot& Slot(int i) const { return slots_[i]; }
    int PendingCount() const { return used_; }

private:
    int CountUsed() const;

    TBasicObject* owner_;
    Apply apply_;
    OwnState ownState_;
    TAttackedMagicSlot slots_[kSlots];
    // Used slots: the update of an object with nothing pending (nearly every one) reads no slot.
    int used_ = 0;
};

/*
 * Keeps hits waiting on their target until their delay has run out. AddAttackedMagic copies a hit
 * into the first free slot, or drops it when none is free, and Update hands the due ones to the
 * apply callback and empties their slots. The owner's race decides how that is done. The count of
 * used slots lets Update return at once when nothing waits.
 */
#include "world/AttackedMagic.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "world/BasicObj.h"

TAttackedMagicClass::TAttackedMagicClass(TBasicObject* owner, Apply apply, OwnState ownState)
    : owner_(owner), apply_(std::move(apply)), ownState_(std::move(ownState)) {}

int TAttackedMagicClass::CountUsed() const {
    int n = 0;
    for (const auto& s : slots_) n += s.Used;
    return n;
}

void TAttackedMagicClass::Clear() {
    for (auto& s : slots_) s = TAttackedMagicSlot{};
    used_ = 0;
}

void TAttackedMagicClass::AddAttackedMagic(const TSubData& sub) {
    if (owner_) owner_->boHitsHeld = 1;
    for (auto& s : slots_) {
        if (s.Used) continue;
        const THitData& h = sub.HitData;
        s = TAttackedMagicSlot{};
        s.Used = true;
        s.StartTick = CurTick();
        s.Delay = sub.Delay;
        s.ArtClass = h.ArtClass;
        s.RelationNumber = h.RelationNumber;
        s.PalmBonus = h.PalmBonus;
        s.GroupKey = h.GroupKey;
        s.Attacker = sub.AttackerId;
        s.AttackerRace = h.AttackerRace;
        s.Ranged = h.Ranged;
        SetFixedText(s.SoundName, sub.Text);
        s.EffectNumber = sub.EffectNumber;
        s.DamageBody = h.DamageBody;
        s.DamageArm = h.DamageArm;
        s.DamageLeg = h.DamageLeg;
        s.DamageHead = h.DamageHead;
        s.DamageExp = h.DamageExp;
        ++used_;
        return;
    }
}

void TAttackedMagicClass::Update(uint32_t curTick) {
    if (used_ == 0) return;
    for (auto& s : slots_) {
        // Tested again for every slot, because applying one hit can change the owner's state.
        if (!owner_ || !owner_->boReg || owner_->boAllowDelete || owner_->BasicData.State == 3) break;
        if (!s.Used) continue;
        // A delay of 300 started at tick 1000 still waits at 1200 and lands at 1300; zero or less
        // is due at once.
        if (s.Delay > 0 && TickElapsed(curTick, s.StartTick) < uint32_t(s.Delay)) continue;
        switch (owner_->BasicData.Race) {
        case RACE_USER:
            if (apply_) apply_(s);
            break;
        case RACE_MONSTER:
        case RACE_NPC:
            try {
                if (apply_) apply_(s);
            } catch (...) {
                // The slot is still emptied below, and this mark stops the loop before the next
                // hit.
                owner_->boAllowDelete = 1;
                WriteLogInfo("CommandAttackedMagic Except Error(" + GetFixedText(owner_->BasicData.Name) + ")");
            }
            break;
        case RACE_DYNAMICOBJECT:
            // Returning here keeps the hit in its slot for a later Update.
            if (ownState_ && ownState_() != 0) {
                used_ = CountUsed();
                return;
            }
            if (apply_) apply_(s);
            break;
        default: break;
        }
        s = TAttackedMagicSlot{};
    }
    // A handler may clear or add hits of its own owner: the count is taken again.
    used_ = CountUsed();
}

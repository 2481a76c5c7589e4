// How a player fights: the melee swing, the ranged shot and the palm attack it fires at its
// target, and everything that hurts it (hits, delayed palm hits, area damage, zone effects,
// kill orders), with the training the struck player sends back.
#include "character/uUserSub.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/HitRoll.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint8_t kSystemStyle = 2;
constexpr int32_t kHitBase = 75;
// The direct target of a hit takes this percent. ApplyHit leaves the damage unscaled at exactly
// this value, and only such a hit can send attack training back to the attacker.
constexpr int32_t kFullHit = 100;
constexpr int32_t kDamageDisplayLevel = 10;
// Item kinds of the arrows and the throwing knives that two ranged art types use up.
constexpr uint8_t kArrowKind = 7, kKnifeKind = 8;
// Art types as the attack forms read them.
constexpr int32_t kFirstRangedType = 5, kSecondRangedType = 6, kPalmType = 13;
constexpr int32_t kPalmClass = 2, kRiseClass = 1;
constexpr uint16_t kPalmChargeMotion = 51, kPalmReleaseMotion = 50;
// The relation of two arts at which a protecting art takes in the palm power.
constexpr int32_t kAbsorbRelation = 60;
// Also the divisor that turns a skill level into a share in AbsorbedPalmPower. The swing and the
// shot fill in their motion parameters only at exactly this level.
constexpr int32_t kMaxSkill = 9999;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// The result may be negative when armour exceeds damage; Absorb later raises such a part to 1.
int32_t Sub(int32_t a, int32_t b) { return SaturateI32(int64_t(a) - b); }

// A pool lowered by an amount, never below 0.
int32_t Lowered(int32_t pool, int32_t amount) { return SaturateI32(std::max<int64_t>(int64_t(pool) - amount, 0)); }

// The life percent of the basic data.
uint8_t LifePercentByte(const TAttribClass& a) {
    // Life above the maximum would give more than 100, so the clamp keeps the percent within the
    // byte instead of letting it wrap.
    return uint8_t(std::clamp(usercombat::LifePercent(a.GetLife(), a.GetMaxLife()), 0, 255));
}

// The player behind a sender's basic data, when it is one.
TUserObject* SenderUser(const TBasicData& s) {
    // The owner pointer is tried first; the lookup by id is made only for a sender of the user
    // race. Callers must expect null, for instance when the sender is a monster.
    if (auto* u = dynamic_cast<TUserObject*>(s.Owner)) return u;
    return s.Race == RACE_USER ? UserList->GetUserById(s.Id) : nullptr;
}

int32_t ArtClassOf(const TMagicData* art) { return art ? art->MagicClass : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// The rules that depend only on their inputs.

namespace usercombat {

// Truncates, so a living object with 1 of 300 life shows 0. An empty maximum counts as 0 here,
// whereas PartPercent answers 100 for it, so that a missing maximum never weakens or slows anyone.
int32_t LifePercent(int32_t life, int32_t maxLife) {
    if (maxLife <= 0) return 0;
    return SaturateI32(int64_t(life) * 100 / maxLife);
}

int32_t PartPercent(int32_t partLife, int32_t maxLife) {
    if (maxLife <= 0) return 100;
    return SaturateI32(int64_t(partLife) * 100 / maxLife);
}

// Full value down to 50 percent, then a straight fall to nothing at 0. A value of 200 with the
// part at 25 loses 200 * 25 / 50 = 100 and leaves 100.
int32_t WeakenedByPart(int32_t value, int32_t partPercent) {
    if (partPercent > 50) return value;
    return SaturateI32(int64_t(value) - int64_t(value) * (50 - partPercent) / 50);
}

// The mirror of WeakenedByPart: the wait grows from 50 percent downwards and has doubled at 0. An
// interval of 100 with the legs at 30 becomes 100 + 100 * 20 / 50 = 140.
int32_t SwingInterval(int32_t interval, int32_t legPercent) {
    if (legPercent > 50) return interval;
    return SaturateI32(int64_t(interval) + int64_t(interval) * (50 - legPercent) / 50);
}

// Returns whether the hit stuns and, through length, for how long. A palm art is all or nothing:
// damage below keep does nothing, anything else costs the whole recovery. The other arts are
// stunned for a shorter time the further the damage stays below keep, and not at all once it is
// half of keep or less.
bool StunLength(int32_t total, int32_t keep, int32_t recovery, bool palmArt, int32_t& length) {
    length = 0;
    if (palmArt) {
        if (total < keep) return false;
        length = recovery;
        return true;
    }
    // With recovery 100 and keep 200, stun is 80. Damage 250 gives the full 80; damage 150 gives q
    // = 25 and 80 * 25 / 50 = 40; damage 100 gives q = 50 and no stun. With keep at 0 the recovery
    // is not shortened.
    const int32_t stun = keep > 0 ? SaturateI32(int64_t(recovery) * 8 / 10) : recovery;
    if (keep < total) {
        length = stun;
        return true;
    }
    // keep >= total >= 1 here, so keep is above 0.
    const int64_t q = (int64_t(keep) - total) * 100 / keep;
    if (q >= 50) return false;
    length = SaturateI32(int64_t(stun) * (50 - q) / 50);
    return true;
}

// The ratio is the number of such hits the struck player's maximum life would bear, so a small
// ratio means a heavy hit. Class 0 earns more as hits get lighter: ratio 6 gives 36 * 10000 / 225
// = 1600, and from 15 on it is 10000.
int32_t AttackTrainValue(int32_t ratio, int32_t attackerArtClass) {
    int64_t v;
    if (attackerArtClass == 0) {
        v = ratio > 15 ? 10000 : int64_t(ratio) * ratio * 10000 / 225;
    } else {
        // Other classes peak at ratio 15 with 255 * 8000 / 225 = 9066 and fall off on both sides;
        // ratio 5 gives 1955. The cap at 29 keeps near at 1 for light hits. Without it near would
        // turn negative and its square would make the value climb again.
        const int64_t r = std::min(ratio, 29);
        const int64_t near = 15 - std::abs(15 - r);
        v = (near * near + 30) * 8000 / 225;
    }
    return int32_t(std::clamp<int64_t>(v, 0, 10000));
}

// With basic arts the defender earns what the attacker's training left of 10000, so 1600 for the
// attack leaves 8400 for the protection. Against a player this needs both arts to be basic,
// otherwise the value is 0.
int32_t ProtectTrainValue(bool playerAttacker, bool attackArtBasic, bool protectArtBasic, int32_t attackValue,
                          int32_t expDamage, int32_t maxLife) {
    int64_t v = 0;
    if (playerAttacker) {
        if (attackArtBasic && protectArtBasic) v = 10000 - int64_t(attackValue);
    } else if (protectArtBasic) {
        v = 10000 - int64_t(attackValue);
    } else {
        // A protecting art that is not basic learns from the damage itself, in full only when that
        // reaches a tenth of the maximum life. Damage 300 of 6000 is 5 percent, so q is 50 and the
        // value 3000 * 50 / 100 = 1500; damage 600 gives 6000.
        int64_t q = maxLife > 0 ? int64_t(expDamage) * 100 / maxLife : 0;
        q = q >= 10 ? 100 : q * 10;
        v = int64_t(expDamage) * 10 * q / 100;
    }
    return int32_t(std::clamp<int64_t>(v, 0, 10000));
}

// Two shots at skill 0, three from 2000 and six at 9999. BowAttack drops its target once this many
// have been counted.
int32_t BurstShots(int32_t skillLevel) { return skillLevel / 2000 + 2; }

// Sound 0 means silence and must stay 0, since a raise would turn it into a real file number.
// Swings and shots step up at exactly 5000 and 9000, palm sounds only above them, and swings move
// by two numbers per step where the others move by one.
int32_t RaisedSound(int32_t sound, int32_t skillLevel, TSoundRaise kind) {
    if (sound == 0) return 0;
    switch (kind) {
    case TSoundRaise::Swing: return sound + (skillLevel >= 9000 ? 4 : skillLevel >= 5000 ? 2 : 0);
    case TSoundRaise::Shot: return sound + (skillLevel >= 9000 ? 2 : skillLevel >= 5000 ? 1 : 0);
    case TSoundRaise::Palm: return sound + (skillLevel > 9000 ? 2 : skillLevel > 5000 ? 1 : 0);
    }
    return sound;
}

// The limit applies only when the player fights at a grade below the one earned; a negative limit
// caps nothing. Energy 3000 with bonus 500 and limit 2500 gives 2500 at grade 2 of 3, but 3500 at
// grade 3 of 3.
int32_t PalmPower(int32_t energy, int32_t palmBonus, int32_t chosenGrade, int32_t earnedGrade, int32_t limit) {
    int32_t power = SaturateI32(int64_t(energy) + palmBonus);
    if (chosenGrade < earnedGrade && limit >= 0) power = std::min(power, limit);
    return power;
}

// Power counts in whole hundreds, so anything below 100 adds nothing. Power 20000 with body damage
// 400 adds 200 * 400 / 2000 = 40, giving 440 before the item bonus.
int32_t PalmBodyDamage(int32_t power, int32_t damageBody, int32_t addBodyDamage) {
    return SaturateI32(int64_t(power / 100) * damageBody / 2000 + damageBody + addBodyDamage);
}

// Only a relation of exactly 60 absorbs anything. A bonus of 300 at skill 9999 yields 210 for a
// rise art and 140 for the others; lower skill takes its proportion, and the result never exceeds
// the maximum energy.
int32_t AbsorbedPalmPower(int32_t relation, int32_t palmBonus, int32_t protectClass, int32_t protectSkill,
                          int32_t maxEnergy) {
    if (relation != kAbsorbRelation) return 0;
    const int64_t share = protectClass == kRiseClass ? int64_t(palmBonus) * 7 / 10 : int64_t(palmBonus) * 7 / 15;
    return SaturateI32(std::min<int64_t>(share * protectSkill / kMaxSkill, maxEnergy));
}

}  // namespace usercombat

using namespace usercombat;

// ---------------------------------------------------------------------------------------
// Small steps shared by the attack forms and the hits.

bool TUserObject::CanActAt(uint32_t tick) const {
    // 0 means never stunned: as a tick stamp it would lie in the future once the clock has
    // passed half its range, and nobody could act.
    return BasicData.State != 3 && (CanActTick == 0 || int32_t(tick - CanActTick) >= 0);
}

// The keep value that StunLength weighs damage against, with the item bonus matching the attack
// art's type. Without an art the plain value counts, but a type outside the known ones yields 0,
// and then every hit stuns for the full recovery.
int32_t TUserObject::GetKeepRecovery() const {
    const TMagicData* art = HaveMagic->AttackMagic();
    if (!art) return LifeData.KeepRecovery;
    int32_t added;
    if (art->MagicType < kFirstRangedType) added = AddAttribTotals[aaApproachKeepRecovery];
    else if (art->MagicType == kFirstRangedType || art->MagicType == kSecondRangedType)
        added = AddAttribTotals[aaBowKeepRecovery];
    else if (art->MagicType == kPalmType) added = AddAttribTotals[aaHandKeepRecovery];
    else return 0;
    return SaturateI32(int64_t(LifeData.KeepRecovery) + added);
}

void TUserObject::SendSound(int32_t number) {
    if (number == 0) return;
    TSubData sub;
    sub.SetText(std::to_string(number) + ".wav");
    SendLocalMessage(0, FM_SOUND, sub, BasicData);
}

// With sendOwn set, the player's own client is told as well, before or after the local message as
// ownFirst says. The swing and the palm attack tell it afterwards, the shot beforehand.
void TUserObject::SendMotion(uint16_t motion, const uint8_t params[3], bool sendOwn, bool ownFirst) {
    TSubData sub;
    sub.MotionNumber = motion;
    std::copy(params, params + 3, sub.MotionParams);
    if (sendOwn && ownFirst) SendClass.SendMotion(BasicData.Id, motion, params[0], params[1], params[2]);
    SendLocalMessage(0, FM_MOTION, sub, BasicData);
    if (sendOwn && !ownFirst) SendClass.SendMotion(BasicData.Id, motion, params[0], params[1], params[2]);
}

// State 3 is death. The test makes a second call harmless, so each damage path can call this
// without knowing whether the player has already died.
void TUserObject::Die() {
    if (BasicData.State != 3) CommandChangeCharState(3);
}

// A target of the same non-zero group cannot be struck: the target is dropped.
static bool SameGroupTarget(TUserObject& self, int32_t targetId) {
    // Key 0 means no group, so two ungrouped players can strike each other. A target out of view,
    // or one that is not a player, never counts as a group member.
    if (self.GroupKey == 0 || targetId == 0) return false;
    auto* target = dynamic_cast<TUserObject*>(self.GetViewObjectById(targetId));
    return target && target->GroupKey == self.GroupKey;
}

// The hit record every attack form starts from.
static THitData BaseHitData(const TUserObject& self, const TMagicData& art) {
    // The group key is narrowed to 16 bits here, and TakeHit and TakeBowHit narrow their own key
    // in the same way before comparing. The attack forms overwrite or add to these fields
    // afterwards.
    THitData h;
    h.HitBase = kHitBase;
    h.Power = art.SkillLevel;
    h.DamageExp = self.LifeData.DamageExp;
    h.PowerGrade = self.HaveMagic->GetPowerGrade();
    h.AttackerRace = self.BasicData.Race;
    h.GroupKey = uint16_t(self.GroupKey);
    return h;
}

// ---------------------------------------------------------------------------------------
// The attack forms.

bool TUserObject::HitAttack(uint32_t curTick, bool sendOwn) {
    // One melee swing. It returns false when no swing took place, and true once one was sent out,
    // whether or not it struck anybody.
    if (SameGroupTarget(*this, TargetId)) {
        SetTargetId(0);
        return false;
    }
    if ((Manager && Manager->boNotDeal) || !CanActAt(curTick)) return false;
    const TMagicData* art = HaveMagic->AttackMagic();
    if (!art) return false;
    const int32_t maxLife = Attrib->GetMaxLife();
    // Hurt legs slow the swing and hurt arms weaken it. Both are measured against the maximum
    // life, as the body is.
    const int32_t legPercent = PartPercent(Attrib->GetLegLife(), maxLife);
    const int32_t armPercent = PartPercent(Attrib->GetArmLife(), maxLife);
    const int32_t interval =
        SwingInterval(SaturateI32(int64_t(LifeData.AttackSpeed) + AddAttribTotals[aaApproachSpeed]), legPercent);
    if (interval > 0 && TickElapsed(curTick, LastAttackTick) < uint32_t(interval)) return false;
    // Stamped before the cost is paid, so a swing refused for lack of means also uses up the
    // interval and the refusal text is not repeated on every call.
    LastAttackTick = curTick;
    if (HaveMagic->PayMagicCost(*art) != 1) {
        SendClass.SendEventText(T(K("공격하지 못했습니다")));
        return false;
    }

    TSubData sub;
    THitData& h = sub.HitData;
    h = BaseHitData(*this, *art);
    h.DamageBody =
        WeakenedByPart(SaturateI32(int64_t(LifeData.DamageBody) + AddAttribTotals[aaAddBodyDamage]), armPercent);
    h.DamageHead =
        WeakenedByPart(SaturateI32(int64_t(LifeData.DamageHead) + AddAttribTotals[aaAddHeadDamage]), armPercent);
    h.DamageArm =
        WeakenedByPart(SaturateI32(int64_t(LifeData.DamageArm) + AddAttribTotals[aaAddArmDamage]), armPercent);
    h.DamageLeg =
        WeakenedByPart(SaturateI32(int64_t(LifeData.DamageLeg) + AddAttribTotals[aaAddLegDamage]), armPercent);
    // Replaces the unweakened value from BaseHitData. The training of both sides is worked out
    // from this damage, so hurt arms change what is learned as well.
    h.DamageExp = WeakenedByPart(LifeData.DamageExp, armPercent);
    h.Ranged = 0;
    const TMagicData* assist = HaveMagic->AssistMagic();
    // An assist art of function 2 or 3 widens the attack. The receivers test their cell against
    // AttackKind, and AreaFactor, the assist's skill, sets how much of the damage those outside
    // the direct hit take.
    if (assist && (assist->Function == 2 || assist->Function == 3)) {
        h.AttackKind = assist->Function;
        h.AreaFactor = assist->SkillLevel;
    }
    h.Accuracy = SaturateI32(int64_t(LifeData.Accuracy) + AddAttribTotals[aaApproachAccuracy]);
    h.ArtClass = art->MagicClass == kRiseClass ? 1 : 0;

    // h refers into sub, and the objects struck write HitFlag and HitCount there while the message
    // is being delivered, so both are read only afterwards. The reset keeps the training of an
    // earlier swing from being credited to the assist art again.
    TrainResult = 0;
    SendLocalMessage(0, FM_HIT, sub, BasicData);
    // The assist art learns from what the last attack training gave, not from the hit itself.
    if (assist && h.HitCount > 1) HaveMagic->AddAssistExp(TrainResult);

    const int32_t sound = h.HitFlag ? art->SoundStrike.SoundNumber : art->SoundSwing.SoundNumber;
    SendSound(RaisedSound(sound, art->SkillLevel, TSoundRaise::Swing));

    uint16_t motion = BasicData.MotionKind;
    // Above skill 5000 type 0 always swaps the usual motion for one of two others, types 1 and 2
    // only when the draw is 0. The remaining types keep the motion of the basic data.
    if (art->SkillLevel > 5000) {
        if (art->MagicType == 0) motion = uint16_t(30 + RandomInt(2));
        else if (art->MagicType == 1 && RandomInt(2) == 0) motion = 38;
        else if (art->MagicType == 2 && RandomInt(2) == 0) motion = 37;
    }
    uint8_t params[3] = {};
    if (art->SkillLevel == kMaxSkill) {
        params[0] = uint8_t(art->MagicClass);
        params[1] = uint8_t(art->MagicType);
        params[2] = art->EffectColor;
    }
    SendMotion(motion, params, sendOwn, false);
    return true;
}

// One call fires at most one shot. The checks run from cheap to costly: group, state, interval,
// burst count, ammunition and finally payment. Unlike the swing, neither hurt arms nor hurt legs
// play a part.
void TUserObject::BowAttack(uint32_t curTick, int32_t targetId, bool sendOwn, int32_t targetX, int32_t targetY) {
    if (SameGroupTarget(*this, targetId)) {
        SetTargetId(0);
        return;
    }
    if ((Manager && Manager->boNotDeal) || !CanActAt(curTick)) return;
    const TMagicData* art = HaveMagic->AttackMagic();
    if (!art) return;
    const int32_t interval = SaturateI32(int64_t(LifeData.AttackSpeed) + AddAttribTotals[aaBowAttackSpeed]);
    if (interval > 0 && TickElapsed(curTick, LastAttackTick) < uint32_t(interval)) return;
    // The call that finds the burst complete fires nothing, drops the target and starts the count
    // afresh. At skill 4000 four shots are counted and the fifth call ends the burst.
    if (ShotCount >= BurstShots(art->SkillLevel)) {
        SetTargetId(0);
        ShotCount = 0;
        return;
    }
    // Counted before ammunition and cost are checked, so attempts that fail there also use up the
    // burst. A player out of arrows therefore loses the target after a few calls instead of trying
    // on without end.
    ++ShotCount;
    const bool armed = art->MagicType == kFirstRangedType || art->MagicType == kSecondRangedType;
    const uint8_t kind = art->MagicType == kFirstRangedType ? kArrowKind : kKnifeKind;
    // The ammunition is there before the cost is paid, and is taken only by a shot that leaves.
    if (armed && (HaveItem->IsLocked() || HaveItem->FindKindSlot(kind) < 0)) return;
    LastAttackTick = curTick;
    if (HaveMagic->PayMagicCost(*art) != 1) {
        SendClass.SendEventText(T(K("공격하지 못했습니다")));
        return;
    }
    TItemData ammunition;
    if (armed && !HaveItem->TakeOneOfKind(kind, ammunition)) return;
    // The turn must come before the shot is sent: the message carries the basic data, and
    // bystanders use its direction to decide whether the area reaches them. Only 0 to 7 are
    // directions; any other result leaves the player facing as before.
    const int32_t dir = GetDirectionByAngle(BasicData.X, BasicData.Y, targetX, targetY);
    if (dir < 8 && dir != BasicData.Dir) CommandTurn(uint16_t(dir), true);

    TSubData sub;
    THitData& h = sub.HitData;
    h = BaseHitData(*this, *art);
    h.DamageBody = SaturateI32(int64_t(LifeData.DamageBody) + AddAttribTotals[aaAddBodyDamage]);
    h.DamageHead = SaturateI32(int64_t(LifeData.DamageHead) + AddAttribTotals[aaAddHeadDamage]);
    h.DamageArm = SaturateI32(int64_t(LifeData.DamageArm) + AddAttribTotals[aaAddArmDamage]);
    h.DamageLeg = SaturateI32(int64_t(LifeData.DamageLeg) + AddAttribTotals[aaAddLegDamage]);
    h.Ranged = 1;
    const TMagicData* assist = HaveMagic->AssistMagic();
    if (assist && (assist->Function == 2 || assist->Function == 3)) {
        h.AttackKind = assist->Function;
        h.AreaFactor = assist->SkillLevel;
    }
    h.Accuracy = SaturateI32(int64_t(LifeData.Accuracy) + AddAttribTotals[aaBowAccuracy]);
    h.ArtClass = art->MagicClass == kRiseClass ? 1 : 0;
    Attrib->SetLife(Lowered(Attrib->GetLife(), art->EventCost[mcLife]));
    sub.TargetId = targetId;
    sub.TargetX = targetX;
    sub.TargetY = targetY;
    sub.ItemData = ammunition;
    sub.SetText(ammunition.Name.View());
    sub.MissileShape = int16_t(art->BowImage);
    sub.MissileEffect = int16_t(art->BowSpeed);
    sub.MissileKind = art->BowType;
    sub.EffectNumber = int16_t(art->EEffectNumber);

    TrainResult = 0;
    SendLocalMessage(0, FM_BOW, sub, BasicData);
    // The assist art learns from what the last attack training gave, not from the hit itself.
    if (assist && h.HitCount > 1) HaveMagic->AddAssistExp(TrainResult);
    const int32_t sound = h.HitFlag ? art->SoundStrike.SoundNumber : art->SoundSwing.SoundNumber;
    SendSound(RaisedSound(sound, art->SkillLevel, TSoundRaise::Shot));
    uint8_t params[3] = {};
    if (art->SkillLevel == kMaxSkill) {
        params[0] = uint8_t(art->MagicClass);
        params[1] = uint8_t(art->MagicType);
        params[2] = 1;
    }
    SendMotion(BasicData.MotionKind, params, sendOwn, true);
}

// A cycle driven by repeated calls. Phase 0 pays and charges, phase 1 releases after a further
// full interval, and phase 2 lets one call pass before returning to 0. The damage is not dealt
// here: the target queues it and CommandAttackedMagic applies it later.
void TUserObject::PalmAttack(uint32_t curTick, int32_t targetId, int32_t targetX, int32_t targetY) {
    if ((Manager && Manager->boNotDeal) || !CanActAt(curTick)) return;
    const TMagicData* art = HaveMagic->AttackMagic();
    if (!art) return;
    // Held at 0 because a negative sum of speed and bonus would become a huge unsigned wait and
    // the palm would never be ready.
    const uint32_t ready = uint32_t(std::max<int64_t>(int64_t(LifeData.AttackSpeed) + AddAttribTotals[aaHandSpeed], 0));
    const bool isReady = TickElapsed(curTick, PalmReadyTick) >= ready;
    const auto turnToTarget = [&] {
        const int32_t dir = GetDirectionByAngle(BasicData.X, BasicData.Y, targetX, targetY);
        if (dir < 8 && dir != BasicData.Dir) CommandTurn(uint16_t(dir), true);
    };
    const uint8_t noParams[3] = {};
    switch (PalmPhase) {
    case 0: {
        if (targetId == 0) return;
        if (targetId == BasicData.Id) {
            SendClass.SendChatMessage(T(K("자신을 공격할 수 없습니다")), kSystemStyle);
            return;
        }
        // Turning comes before the readiness test, so the player already faces the target while
        // still waiting to charge.
        turnToTarget();
        if (!isReady) return;
        if (HaveMagic->PayMagicCost(*art) != 1) {
            SendClass.SendEventText(T(K("공격하지 못했습니다")));
            SetTargetId(0);
            return;
        }
        // PalmReadyTick starts the charge time: phase 1 compares against the same stamp, so the
        // release follows one interval after this point. The stored TargetId decides who is hit
        // then, while the coordinates come from the later call.
        LastAttackTick = PalmReadyTick = curTick;
        TargetId = targetId;
        PalmPhase = 1;
        SendMotion(kPalmChargeMotion, noParams, true, false);
        ShowEffect(uint16_t(art->EEffectNumber + 1), 3);
        SendSound(RaisedSound(art->SoundStart.SoundNumber, art->SkillLevel, TSoundRaise::Palm));
        return;
    }
    case 1: {
        // The target was lost during the charge, for instance through a stun, so the cycle starts
        // over without a release.
        if (TargetId == 0) {
            PalmPhase = 0;
            return;
        }
        if (!isReady) return;
        turnToTarget();
        SendMotion(kPalmReleaseMotion, noParams, true, false);
        const int32_t grade = HaveMagic->GetPowerGrade();
        const int32_t palmBonus = HaveMagic->GetPalmEnergyPaid();
        const int32_t limit = MagicClass->GetLimitEnergy(grade);
        const int32_t power = PalmPower(Attrib->GetEnergy(), palmBonus, grade, HaveMagic->GetEarnedPowerGrade(), limit);
        TSubData sub;
        THitData& h = sub.HitData;
        h = BaseHitData(*this, *art);
        // Only the body damage carries the palm power. Head, arm and leg get the item bonuses
        // alone, and the target raises each of them to at least 1.
        h.DamageBody = PalmBodyDamage(power, LifeData.DamageBody, AddAttribTotals[aaAddBodyDamage]);
        h.DamageHead = AddAttribTotals[aaAddHeadDamage];
        h.DamageArm = AddAttribTotals[aaAddArmDamage];
        h.DamageLeg = AddAttribTotals[aaAddLegDamage];
        h.Accuracy = SaturateI32(int64_t(LifeData.Accuracy) + AddAttribTotals[aaHandAccuracy]);
        // CommandAttackedMagic ignores queued hits of any other class, so without this value the
        // palm would do nothing on arrival.
        h.ArtClass = kPalmClass;
        h.RelationNumber = art->MagicRelation;
        h.PalmBonus = palmBonus;
        sub.AttackerId = BasicData.Id;
        sub.TargetId = TargetId;
        sub.TargetX = targetX;
        sub.TargetY = targetY;
        sub.MissileShape = int16_t(art->BowImage);
        sub.MissileEffect = int16_t(art->BowSpeed);
        sub.MissileKind = art->BowType;
        sub.EffectNumber = int16_t(art->EEffectNumber + 1);
        // Item bonuses widen the range at both ends, but the near end stays at 1 or more. The
        // target checks these limits against its own distance when the message arrives.
        sub.MinRange = std::max<int32_t>(Sub(art->MinRange, AddAttribTotals[aaHandMinValue]), 1);
        sub.MaxRange = SaturateI32(int64_t(art->MaxRange) + AddAttribTotals[aaHandMaxValue]);
        HaveMagic->SetPalmMagic(HaveMagic->AttackRef());
        const int32_t hitSound = RaisedSound(art->SoundStrike.SoundNumber, art->SkillLevel, TSoundRaise::Palm);
        if (hitSound != 0) sub.SetText(std::to_string(hitSound) + ".wav");
        // Copied before the attack goes out, so nothing the target writes into sub reaches the
        // spectators. The attack is addressed to the target, the effect to everyone around, with
        // its effect number cleared.
        TSubData effect = sub;
        SendLocalMessage(TargetId, FM_MAGICATTACK, sub, BasicData);
        effect.EffectNumber = 0;
        SendLocalMessage(0, FM_MAGICEFFECT, effect, BasicData);
        SendSound(RaisedSound(art->SoundSwing.SoundNumber, art->SkillLevel, TSoundRaise::Palm));
        // Clearing the target resets the cycle; the release keeps phase 2 for one more call.
        SetTargetId(0);
        PalmPhase = 2;
        return;
    }
    default: PalmPhase = 0; return;
    }
}

// ---------------------------------------------------------------------------------------
// Hits taken.

bool TUserObject::TakeHit(int32_t attackerId, TSubData& subData, int32_t percent) {
    // Returns false when the blow does not count, in which case no pool has been touched and the
    // attacker's hit count stays as it was.
    const THitData& h = subData.HitData;
    if (Manager && Manager->boNotDeal) return false;
    if (GroupKey != 0 && uint16_t(GroupKey) == h.GroupKey) return false;
    const int32_t avoid = SaturateI32(int64_t(LifeData.Avoid) + AddAttribTotals[aaApproachAvoid]);
    if (!HitRollLands(avoid, h)) return false;
    const int32_t armor[4] = {
        SaturateI32(int64_t(LifeData.ArmorBody) + AddAttribTotals[aaApproachBodyArmor]),
        SaturateI32(int64_t(LifeData.ArmorHead) + AddAttribTotals[aaApproachHeadArmor]),
        SaturateI32(int64_t(LifeData.ArmorArm) + AddAttribTotals[aaApproachArmArmor]),
        SaturateI32(int64_t(LifeData.ArmorLeg) + AddAttribTotals[aaApproachLegArmor]),
    };
    return ApplyHit(attackerId, subData, percent, armor);
}

bool TUserObject::TakeBowHit(int32_t attackerId, TSubData& subData, int32_t percent) {
    const THitData& h = subData.HitData;
    if (GroupKey != 0 && uint16_t(GroupKey) == h.GroupKey) return false;
    // A monster's shot is avoided with the plain and bow values, a player's with the long-range
    // value on top. Shooters of any other kind meet an avoidance of 0.
    int32_t avoid = 0;
    if (IsMonsterId(attackerId)) avoid = SaturateI32(int64_t(LifeData.Avoid) + AddAttribTotals[aaBowAvoid]);
    else if (IsUserId(attackerId))
        avoid = SaturateI32(int64_t(LifeData.Avoid) + LifeData.LongAvoid + AddAttribTotals[aaBowAvoid]);
    if (!HitRollLands(avoid, h)) return false;
    const int32_t armor[4] = {
        SaturateI32(int64_t(LifeData.ArmorBody) + AddAttribTotals[aaBowBodyArmor]),
        SaturateI32(int64_t(LifeData.ArmorHead) + AddAttribTotals[aaBowHeadArmor]),
        SaturateI32(int64_t(LifeData.ArmorArm) + AddAttribTotals[aaBowArmArmor]),
        SaturateI32(int64_t(LifeData.ArmorLeg) + AddAttribTotals[aaBowLegArmor]),
    };
    return ApplyHit(attackerId, subData, percent, armor);
}

// Body, head, arm, leg and experience damage after the shield and the minimums.
struct TTakenDamage {
    // Total is the body damage before the shield and decides the stun. Body is what is left for
    // the life pool, so a blow the shield swallows whole can still stun.
    int32_t Total = 0, Body = 0, Head = 0, Arm = 0, Leg = 0, Exp = 0;
    bool ShieldHit = false;
};

// The shield takes the body damage first; every part loses at least 1.
static TTakenDamage Absorb(THaveMagicClass& magic, const TAttribClass& attrib, int32_t body, int32_t head, int32_t arm,
                           int32_t leg, int32_t exp) {
    TTakenDamage d;
    d.Body = std::max(body, 1);
    d.Total = d.Body;
    // The shield is spent point for point. Damage 50 against a shield of 30 leaves Body 20, an
    // empty shield and Total 50. ShieldHit is set even when some damage gets through.
    const int32_t shield = magic.GetVitalEnergy();
    if (shield > 0) {
        d.ShieldHit = true;
        if (d.Body < shield) {
            magic.SetVitalEnergy(shield - d.Body);
            d.Body = 0;
        } else {
            d.Body -= shield;
            magic.SetVitalEnergy(0);
        }
    }
    d.Head = std::max(head, 1);
    d.Arm = std::max(arm, 1);
    d.Leg = std::max(leg, 1);
    // The minimum of 1 must come before the division below, and ApplyHit divides by this value
    // too.
    d.Exp = std::max(exp, 1);
    // Resistance helps only against heavy hits, where the maximum life would bear no more than
    // four. With life 1000 and damage 250, a resist level of 10000 takes off half and leaves 125;
    // damage 200 gives 5 and stays as it is.
    if (attrib.GetMaxLife() / d.Exp <= 4)
        d.Exp = std::max(SaturateI32(int64_t(d.Exp) - int64_t(attrib.GetResistLevel()) * d.Exp / 20000), 1);
    return d;
}

// Head, arms and legs lose their full damage even when the shield covered the body. The experience
// damage is taken from no pool and serves the training alone.
static void LowerPools(TAttribClass& a, const TTakenDamage& d) {
    a.SetHeadLife(Lowered(a.GetHeadLife(), d.Head));
    a.SetArmLife(Lowered(a.GetArmLife(), d.Arm));
    a.SetLegLife(Lowered(a.GetLegLife(), d.Leg));
    a.SetLife(Lowered(a.GetLife(), d.Body));
}

// Turns a landed swing or shot into damage, in this order: scale, armour, shield, pools, stun,
// messages, training. It does not kill; AfterHit looks at the life left once this has returned.
bool TUserObject::ApplyHit(int32_t attackerId, TSubData& subData, int32_t percent, const int32_t armor[4]) {
    const THitData& h = subData.HitData;
    // Area hits are cut twice, by the percent of the cell and by the assist art's skill. Damage
    // 500 at 60 percent with factor 5000 is 300, then 150. Armour is subtracted only after that.
    const auto scaled = [&](int32_t v) {
        return percent == kFullHit ? v : SaturateI32(int64_t(v) * percent / 100 * h.AreaFactor / 10000);
    };
    const TTakenDamage d = Absorb(*HaveMagic, *Attrib, Sub(scaled(h.DamageBody), armor[0]),
                                  Sub(scaled(h.DamageHead), armor[1]), Sub(scaled(h.DamageArm), armor[2]),
                                  Sub(scaled(h.DamageLeg), armor[3]), Sub(scaled(h.DamageExp), LifeData.ArmorExp));
    LowerPools(*Attrib, d);
    const bool stunned = Stun(d.Total, false);
    const bool playerAttacker = h.AttackerRace == RACE_USER;
    // Must follow LowerPools, and is copied into the message so that the struck and life displays
    // show the new value.
    BasicData.LifePercent = LifePercentByte(*Attrib);
    subData.LifePercent = BasicData.LifePercent;
    subData.AttackerId = attackerId;
    ShowStruck(stunned, d.ShieldHit, d.Body > 0, playerAttacker, true, subData);
    SayDebug(fmt::format("TotalDamage : {},ShieldDamage: {}, BodyDamage : {}", d.Total, d.Total - d.Body, d.Body),
             kDamageDisplayLevel);

    int32_t attackValue = 0, protectValue = 0;
    // Only arts outside classes 1 and 2 train anyone, and a player brought to 0 life gives no
    // training either.
    if (h.ArtClass != 1 && h.ArtClass != 2) {
        if (Attrib->GetLife() == 0) {
            SendClass.SendChatMessage(T(K("잠시만 기다리세요")), kSystemStyle);
        } else {
            const int32_t maxLife = Attrib->GetMaxLife();
            // Uses the damage after resistance. Life 1000 and damage 250 give 4 and train the
            // resistance; once that has cut the damage to 125 the ratio is 8 and it no longer
            // grows from such hits.
            const int32_t ratio = maxLife / d.Exp;
            if (ratio <= 4) Attrib->AddResistExp(10000);
            attackValue = AttackTrainValue(ratio, h.ArtClass);
            const TMagicData* attackArt = HaveMagic->AttackMagic();
            const TMagicData* protectArt = HaveMagic->ProtectingMagic();
            // Having no attack art or no protecting art counts as basic, so a player without a
            // protecting art can still train an attacker.
            const bool attackBasic = ArtClassOf(attackArt) == 0;
            const bool protectBasic = !protectArt || protectArt->MagicClass == 0;
            // The attacker learns only from a direct hit. Players need a basic art in use on both
            // sides, other than which only attackers of the NPC race are answered.
            if (attackValue > 0 && percent == kFullHit &&
                ((playerAttacker && attackBasic && protectBasic) || h.AttackerRace == RACE_NPC)) {
                TSubData exp;
                exp.TargetId = attackerId;
                exp.ExpData.Exp = attackValue;
                SendLocalMessage(attackerId, FM_ADDATTACKEXP, exp, BasicData);
            }
            if (protectArt) {
                protectValue = ProtectTrainValue(playerAttacker, attackBasic, protectArt->MagicClass == 0, attackValue,
                                                 d.Exp, maxLife);
                if (protectValue > 0 && (!playerAttacker || (h.ArtClass == 0 && protectArt->MagicClass == 0))) {
                    TSubData exp;
                    exp.TargetId = attackerId;
                    exp.ExpData.Exp = protectValue;
                    // The player's own training goes straight through its own message handler, not
                    // around the neighbourhood like the attacker's.
                    FieldProc(BasicData.Id, FM_ADDPROTECTEXP, BasicData, exp);
                }
            }
        }
    }
    // A cry on about 40 of 100 hits, chosen by age: below 6000, up to 11900 and above. A woman of
    // age 6000 gets 2004 + 200 = 2204.
    if (RandomInt(100) < 40) {
        const int32_t age = GetAge();
        const int32_t sound = (age < 6000 ? 2002 : age <= 11900 ? 2004 : 2000) + (IsFemale() ? 200 : 0);
        SendSound(sound);
    }
    SayDebug(fmt::format("{} : {} : {}", d.Body, attackValue, protectValue), kDamageDisplayLevel);
    return true;
}

// Judged on the damage before the shield. A stunned player using a palm art always loses its
// target; for the other arts the caller decides, and only delayed palm hits ask for it.
bool TUserObject::Stun(int32_t total, bool alwaysClearTarget) {
    const TMagicData* art = HaveMagic->AttackMagic();
    const bool palm = ArtClassOf(art) == kPalmClass;
    int32_t length = 0;
    if (!StunLength(total, GetKeepRecovery(), LifeData.Recovery, palm, length)) return false;
    CanActTick = CurTick() + uint32_t(length);
    if (palm) {
        // Set back by one palm interval, so that the palm is ready at the moment the stun ends.
        // With CanActTick at 1050 and an interval of 30 the stamp is 1020, and the wait is over at
        // 1050.
        PalmReadyTick = uint32_t(int64_t(CanActTick) - LifeData.AttackSpeed - AddAttribTotals[aaHandSpeed]);
        SetTargetId(0);
    } else if (alwaysClearTarget) {
        SetTargetId(0);
    }
    return true;
}

void TUserObject::ShowStruck(bool stunned, bool shieldHit, bool bodyHit, bool attackerIsPlayer, bool showShield,
                             TSubData& subData) {
    if (shieldHit && showShield) ShowEffect(uint16_t(2999 + HaveMagic->GetPowerGrade()), 1);
    // A copy, because subData is the attacker's own record, which later receivers and the attacker
    // still read.
    TSubData out = subData;
    if (stunned) {
        // Where players may not strike freely, everyone around sees a player's blow land.
        if (Manager && !Manager->boHit && attackerIsPlayer && Phone) Phone->SendMessage(0, FM_STRUCTED, out, BasicData);
        else SendLocalMessage(0, FM_STRUCTED, out, BasicData);
    } else if (bodyHit) {
        SendLocalMessage(0, FM_LIFEPERCENT, out, BasicData);
    }
}

// Applies a queued palm hit when it is due. The hit roll was made on arrival, so nothing is rolled
// here, and no training follows.
void TUserObject::CommandAttackedMagic(const TAttackedMagicSlot& due) {
    // A copy: dying clears the queue the slot lives in.
    const TAttackedMagicSlot slot = due;
    if (slot.ArtClass != kPalmClass) return;
    const TMagicData* protect = HaveMagic->ProtectingMagic();
    const int32_t relation = protect ? MagicClass->GetWindOfHand(protect->MagicRelation, slot.RelationNumber) : 0;
    if (protect) {
        // Absorption comes before the group test, so a group member's palm also feeds energy
        // although it does no damage. Energy may rise above the maximum, up to twice of it: 900 of
        // 1000 plus 300 becomes 1200, and passing the maximum restarts the decay.
        const int32_t maxEnergy = Attrib->GetMaxEnergy();
        const int32_t absorbed =
            AbsorbedPalmPower(relation, slot.PalmBonus, protect->MagicClass, protect->SkillLevel, maxEnergy);
        if (absorbed > 0) {
            const int64_t energy = int64_t(Attrib->GetEnergy()) + absorbed;
            if (energy > maxEnergy) Attrib->RestartEnergyDecay(CurTick());
            Attrib->SetEnergy(SaturateI32(std::min<int64_t>(energy, int64_t(maxEnergy) * 2)));
        }
    }
    if (GroupKey != 0 && GroupKey == slot.GroupKey) return;

    int64_t body = slot.DamageBody;
    if (protect) {
        // The relation is the percent taken off the body damage, reduced by skill for the lower
        // classes. Relation 60 at skill 9999 takes 23 percent for class 0 and 29 for class 1; any
        // other class takes the full 60.
        int64_t r = relation;
        if (protect->MagicClass == 0) r = int64_t(relation) * protect->SkillLevel / 25000;
        else if (protect->MagicClass == 1) r = int64_t(relation) * protect->SkillLevel / 20000;
        body -= body * r / 100;
    }
    const TMagicData* attackArt = HaveMagic->AttackMagic();
    // Body armour against a palm comes from the attack art, the worn items and the hand bonus, not
    // from the player's combined value, which serves head, arms and legs below.
    body -= int64_t(attackArt ? attackArt->LifeData.ArmorBody : 0) + WearItem->GetWornTotals().ArmorBody +
            AddAttribTotals[aaHandBodyArmor];
    const TTakenDamage d =
        Absorb(*HaveMagic, *Attrib, SaturateI32(body), Sub(slot.DamageHead, LifeData.ArmorHead),
               Sub(slot.DamageArm, LifeData.ArmorArm), Sub(slot.DamageLeg, LifeData.ArmorLeg), slot.DamageExp);
    LowerPools(*Attrib, d);
    const bool stunned = Stun(d.Total, true);
    BasicData.LifePercent = LifePercentByte(*Attrib);
    TSubData sub;
    sub.LifePercent = BasicData.LifePercent;
    sub.AttackerId = slot.Attacker;
    sub.HitData.Ranged = slot.Ranged;
    ShowStruck(stunned, d.ShieldHit, d.Body > 0, slot.AttackerRace == RACE_USER, PalmPhase != 1, sub);
    if (slot.SoundName[0] != 0) {
        TSubData sound;
        sound.SetText(GetFixedText(slot.SoundName));
        SendLocalMessage(0, FM_SOUND, sound, BasicData);
    }
    if (Attrib->GetLife() <= 0) Die();
    if (slot.EffectNumber != 0) ShowEffect(uint16_t(slot.EffectNumber), 1);
    SayDebug(fmt::format("TotalDamage : {},ShieldDamage: {}, BodyDamage : {}", d.Total, d.Total - d.Body, d.Body),
             kDamageDisplayLevel);
}

// Lowers the life directly, past shield and armour; the caller handles death. Kind 0 ignores
// resistance, kind 1 is reduced by it: amount 500 at 30 percent costs 350. The cap at 100 keeps
// strong resistance from turning damage into healing.
int32_t TUserObject::TakeAreaDamage(TSubData& subData) {
    if (subData.AreaKind > 1) return 0;
    const int32_t resist = subData.AreaKind == 1 ? std::min<int32_t>(LifeData.Percent, 100) : 0;
    Attrib->SetLife(Lowered(Attrib->GetLife(), SaturateI32(int64_t(subData.AreaAmount) * (100 - resist) / 100)));
    BasicData.LifePercent = LifePercentByte(*Attrib);
    subData.LifePercent = BasicData.LifePercent;
    if (subData.MotionNumber != 0) ShowEffect(uint16_t(subData.MotionNumber + 1), 1);
    TSubData out;
    out.LifePercent = BasicData.LifePercent;
    SendLocalMessage(0, FM_LIFEPERCENT, out, BasicData);
    return 0;
}

// The hundredth is truncated before multiplying: 10 percent of 1250 is 12 * 10 = 120, and a
// maximum below 100 loses nothing. Negative percents count as 0.
void TUserObject::DecLifeByPercent(int32_t percent) {
    Attrib->SetLife(
        Lowered(Attrib->GetLife(), SaturateI32(int64_t(Attrib->GetMaxLife() / 100) * std::max(percent, 0))));
    BasicData.LifePercent = LifePercentByte(*Attrib);
    TSubData out;
    out.LifePercent = BasicData.LifePercent;
    SendLocalMessage(0, FM_LIFEPERCENT, out, BasicData);
    SendLocalMessage(0, FM_STRUCTED, out, BasicData);
}

// ---------------------------------------------------------------------------------------
// The combat messages.

bool TUserObject::GroupProtected(const TBasicData& sender, bool attackerIsPlayer) {
    // Blocks a player's attack when either side has boPKOff set. It also tells both players and
    // clears the attacker's target, so it should be asked only once the blow is known to reach
    // this player.
    if (!attackerIsPlayer) return false;
    TUserObject* attacker = SenderUser(sender);
    if (boPKOff) {
        if (attacker) {
            attacker->SendClass.SendChatMessage(T(K("상대방이 단체해제중이라 공격할 수 없습니다")), kSystemStyle);
            attacker->SetTargetId(0);
        }
        SendClass.SendChatMessage(T(K("단체해제중이라 공격을 받지 않습니다")), kSystemStyle);
        return true;
    }
    if (attacker && attacker->boPKOff) {
        attacker->SendClass.SendChatMessage(T(K("단체해제중이라 공격할 수 없습니다")), kSystemStyle);
        attacker->SetTargetId(0);
        SendClass.SendChatMessage(T(K("상대방이 단체해제중이라 공격을 받지 않습니다")), kSystemStyle);
        return true;
    }
    return false;
}

// Runs only after a landed hit. The flag and count go into the attacker's record: the flag selects
// the strike sound, and a count above 1 lets the assist art learn.
void TUserObject::AfterHit(const TBasicData& sender, TSubData& subData) {
    if (Attrib->GetLife() == 0) {
        if (sender.Race != RACE_USER && subData.HitData.ExpValue > 0) Attrib->DecVirtueExp(subData.HitData.ExpValue);
        Die();
    }
    subData.HitData.HitFlag = 1;
    ++subData.HitData.HitCount;
}

// The struck player's side of each combat message. A dead player answers 0; the other cases pass
// the given result through unchanged. What a hit did is reported in subData, not in the return
// value.
int32_t TUserObject::CombatFieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData, int32_t result) {
    // A player's own swings and shots reach it first as the sender; they never hit it.
    const bool own = s.Owner == this || s.Id == BasicData.Id;
    const bool dead = BasicData.State == 3, shop = BasicData.State == 6;
    switch (msg) {
    case FM_HIT: {
        if (shop || own) return result;
        if (dead) return 0;
        int32_t percent = 0;
        if (!IsHitted(s.Dir, s.X, s.Y, subData.HitData.AttackKind, percent)) return result;
        if (IsGameMaster() || GroupProtected(s, subData.HitData.AttackerRace == RACE_USER)) return result;
        if (TakeHit(s.Id, subData, percent)) AfterHit(s, subData);
        return result;
    }
    case FM_BOW: {
        if (shop || own) return result;
        if (dead) return 0;
        // The player aimed at takes the full hit without an area test. Others are tested around
        // the target's cell, not the shooter's, and get their own percent.
        int32_t percent = kFullHit;
        if (subData.TargetId != BasicData.Id &&
            !IsAreaHitted(s.Dir, subData.TargetX, subData.TargetY, subData.HitData.AttackKind, percent))
            return result;
        if (IsGameMaster() || GroupProtected(s, subData.HitData.AttackerRace == RACE_USER)) return result;
        if (TakeBowHit(s.Id, subData, percent)) AfterHit(s, subData);
        return result;
    }
    case FM_MAGICATTACK: {
        if (shop || own) return result;
        if (dead) return 0;
        if (subData.TargetId != BasicData.Id) return result;
        int32_t delay = 0;
        if (!GetShootDelay(s.X, s.Y, subData.MinRange, subData.MaxRange, delay)) {
            if (TUserObject* attacker = SenderUser(s))
                attacker->SendClass.SendChatMessage(T(K("유효거리가 맞지 않아 빗나갔습니다")), kSystemStyle);
            SetTargetId(0);
            return result;
        }
        if (IsGameMaster() || GroupProtected(s, s.Race == RACE_USER)) return result;
        // The roll is made now with the long-range avoidance, while damage, armour and stun wait
        // until the delay, taken from the distance, has passed.
        const int32_t avoid = SaturateI32(int64_t(LifeData.Avoid) + LifeData.LongAvoid + AddAttribTotals[aaBowAvoid]);
        if (!HitRollLands(avoid, subData.HitData)) return result;
        TSubData queued = subData;
        queued.Delay = delay;
        AttackedMagic->AddAttackedMagic(queued);
        return result;
    }
    case FM_KILL: {
        if (shop || own) return result;
        if (dead) return 0;
        // A kill order with a first value spares players.
        if (subData.TargetId != 0) return 0;
        // Sets the life to 0 outright, so shield, armour and avoidance have no say.
        Attrib->SetLife(0);
        Die();
        return result;
    }
    case FM_AREADAMAGE: {
        if (shop || own) return result;
        if (dead) return 0;
        if (IsGameMaster() || !IsInRange(s.X, s.Y, subData.AreaRange)) return result;
        TakeAreaDamage(subData);
        if (Attrib->GetLife() == 0) Die();
        return result;
    }
    case FM_ZONEEFFECT: {
        // State 6, which keeps a player out of the other attacks, does not help here; only kind 1
        // has an effect.
        if (own) return result;
        if (dead) return 0;
        if (IsGameMaster() || subData.AreaKind != 1 || !IsInRange(s.X, s.Y, subData.AreaRange)) return result;
        DecLifeByPercent(subData.AreaAmount);
        if (Attrib->GetLife() == 0) Die();
        return result;
    }
    case FM_GATHEROK:
        // The spot answers the gatherer alone.
        if (receiver != BasicData.Id) return result;
        WearItem->DecDurability(TWearItemClass::kWeaponSlot);
        HaveJob->Gather(s.Id, subData);
        return result;
    default: return result;
    }
}

/*
 * Builds combat totals by adding one set of figures to another. GatherLifeData and
 * AddLifeDataByGrade both add into a total the caller owns, so the caller starts from a fresh one
 * and calls once per source. CheckLifeData is a separate step that raises negative results to
 * zero. The sums wrap at 32 bits, except for the percentage, which is capped.
 */
#include "gamedata/svLifeData.h"

using A = TAdditionalAttribData;

// The position in this table is also the index into TAddAttribTotals::Value, so moving an entry
// moves its total for every reader of that array.
const TAddAttribField AddAttribFields[kAddAttribCount] = {
    {"BowAttackSpeed", &A::BowAttackSpeed, true},
    {"BowAccuracy", &A::BowAccuracy, false},
    {"BowKeepRecovery", &A::BowKeepRecovery, false},
    {"BowAvoid", &A::BowAvoid, false},
    {"BowBodyArmor", &A::BowBodyArmor, false},
    {"BowHeadArmor", &A::BowHeadArmor, false},
    {"BowArmArmor", &A::BowArmArmor, false},
    {"BowLegArmor", &A::BowLegArmor, false},
    {"HandSpeed", &A::HandSpeed, true},
    {"HandAccuracy", &A::HandAccuracy, false},
    {"HandKeepRecovery", &A::HandKeepRecovery, false},
    {"HandMinValue", &A::HandMinValue, false},
    {"HandMaxValue", &A::HandMaxValue, false},
    {"HandBodyArmor", &A::HandBodyArmor, false},
    {"ApproachSpeed", &A::ApproachSpeed, true},
    {"ApproachAccuracy", &A::ApproachAccuracy, false},
    {"ApproachAvoid", &A::ApproachAvoid, false},
    {"ApproachKeepRecovery", &A::ApproachKeepRecovery, false},
    {"ApproachBodyArmor", &A::ApproachBodyArmor, false},
    {"ApproachHeadArmor", &A::ApproachHeadArmor, false},
    {"ApproachLegArmor", &A::ApproachLegArmor, false},
    {"ApproachArmArmor", &A::ApproachArmArmor, false},
    {"AddBodyDamage", &A::AddBodyDamage, false},
    {"AddHeadDamage", &A::AddHeadDamage, false},
    {"AddArmDamage", &A::AddArmDamage, false},
    {"AddLegDamage", &A::AddLegDamage, false},
    {"EnergyRegenDec", &A::EnergyRegenDec, false},
    {"BasicValueDec", &A::BasicValueDec, false},
};

namespace {
// Wrapping addition: the figures are plain 32-bit sums, and overflow must not be undefined.
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
void ClampUp(int32_t& v) {
    if (v < 0) v = 0;
}
}  // namespace

void GatherLifeData(TLifeData& t, const TLifeData& a) {
    t.DamageBody = Add(t.DamageBody, a.DamageBody);
    t.DamageHead = Add(t.DamageHead, a.DamageHead);
    t.DamageArm = Add(t.DamageArm, a.DamageArm);
    t.DamageLeg = Add(t.DamageLeg, a.DamageLeg);
    t.ArmorBody = Add(t.ArmorBody, a.ArmorBody);
    t.ArmorHead = Add(t.ArmorHead, a.ArmorHead);
    t.ArmorArm = Add(t.ArmorArm, a.ArmorArm);
    t.ArmorLeg = Add(t.ArmorLeg, a.ArmorLeg);
    t.AttackSpeed = Add(t.AttackSpeed, a.AttackSpeed);
    t.Accuracy = Add(t.Accuracy, a.Accuracy);
    t.Avoid = Add(t.Avoid, a.Avoid);
    t.KeepRecovery = Add(t.KeepRecovery, a.KeepRecovery);
    t.Recovery = Add(t.Recovery, a.Recovery);
    t.DamageExp = Add(t.DamageExp, a.DamageExp);
    t.ArmorExp = Add(t.ArmorExp, a.ArmorExp);
    t.LongAvoid = Add(t.LongAvoid, a.LongAvoid);
    // The sum is taken as int because a uint8_t could wrap: 80 and 50 give 130, stored as 100. A
    // zero leaves the total as it was.
    if (a.Percent > 0) {
        int sum = int(t.Percent) + int(a.Percent);
        t.Percent = uint8_t(sum > 100 ? 100 : sum);
    }
}

// Call this after the last GatherLifeData, as contributions may be negative. With -30 and then +50
// the total is 20, but a clamp between the two would make it 50.
void CheckLifeData(TLifeData& t) {
    ClampUp(t.DamageBody);
    ClampUp(t.DamageHead);
    ClampUp(t.DamageArm);
    ClampUp(t.DamageLeg);
    ClampUp(t.ArmorBody);
    ClampUp(t.ArmorHead);
    ClampUp(t.ArmorArm);
    ClampUp(t.ArmorLeg);
    ClampUp(t.AttackSpeed);
    ClampUp(t.Accuracy);
    ClampUp(t.Avoid);
    ClampUp(t.KeepRecovery);
    ClampUp(t.Recovery);
}

// A pair counts once `grade` reaches its own Grade, so a pair of grade 0 counts for every grade
// from 0 up. Totals accumulate over calls, one call per item.
void AddLifeDataByGrade(TAddAttribTotals& totals, const TAdditionalAttribData& attrib, int32_t grade) {
    for (int k = 0; k < kAddAttribCount; ++k) {
        const TAddAttribPair& p = attrib.*(AddAttribFields[k].Pair);
        if (int32_t(p.Grade) <= grade) totals.Value[k] = Add(totals.Value[k], p.Value);
    }
}

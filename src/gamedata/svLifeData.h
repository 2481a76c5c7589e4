#pragma once
// Combat figures shared by items, martial arts and players, an item's added attributes, and
// the routines that build totals from them.
#include <cstdint>

struct TLifeData {
    int32_t DamageBody = 0;
    int32_t DamageHead = 0;
    int32_t DamageArm = 0;
    int32_t DamageLeg = 0;
    int32_t ArmorBody = 0;
    int32_t ArmorHead = 0;
    int32_t ArmorArm = 0;
    int32_t ArmorLeg = 0;
    int32_t AttackSpeed = 0;  // items contribute negated values
    int32_t Accuracy = 0;
    int32_t Avoid = 0;
    int32_t KeepRecovery = 0;
    int32_t Recovery = 0;  // items contribute negated values
    int32_t HitArmor = 0;
    int32_t DamageExp = 0;
    int32_t ArmorExp = 0;
    int32_t LongAvoid = 0;
    uint8_t Percent = 0;  // sums are capped at 100
    bool operator==(const TLifeData&) const = default;
};

// One added attribute: the amount and the grade the wearer must have reached.
struct TAddAttribPair {
    int32_t Value = 0;
    uint8_t Grade = 0;
    bool operator==(const TAddAttribPair&) const = default;
};

// The 28 added attributes of an item. The three speed pairs hold negated amounts.
struct TAdditionalAttribData {
    TAddAttribPair BowAttackSpeed, BowAccuracy, BowKeepRecovery, BowAvoid, BowBodyArmor, BowHeadArmor, BowArmArmor,
        BowLegArmor;
    TAddAttribPair HandSpeed, HandAccuracy, HandKeepRecovery, HandMinValue, HandMaxValue, HandBodyArmor;
    TAddAttribPair ApproachSpeed, ApproachAccuracy, ApproachAvoid, ApproachKeepRecovery, ApproachBodyArmor,
        ApproachHeadArmor, ApproachLegArmor, ApproachArmArmor;
    TAddAttribPair AddBodyDamage, AddHeadDamage, AddArmDamage, AddLegDamage;
    TAddAttribPair EnergyRegenDec, BasicValueDec;
    bool operator==(const TAdditionalAttribData&) const = default;
};

constexpr int kAddAttribCount = 28;

// The pairs in record order, with the column name each is read from.
struct TAddAttribField {
    const char* Column;
    TAddAttribPair TAdditionalAttribData::*Pair;
    bool Negated;  // speed columns load as minus the cell value
};
extern const TAddAttribField AddAttribFields[kAddAttribCount];

// Added-attribute totals, one per pair in record order.
struct TAddAttribTotals {
    int32_t Value[kAddAttribCount] = {};
};

void GatherLifeData(TLifeData& total, const TLifeData& add);
void CheckLifeData(TLifeData& total);
void AddLifeDataByGrade(TAddAttribTotals& totals, const TAdditionalAttribData& attrib, int32_t grade);

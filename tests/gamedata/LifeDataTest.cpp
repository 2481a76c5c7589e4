/*
 * Checks how combat figures are summed and clamped, and how added attributes are totalled once
 * their grade is reached.
 */
#include "gamedata/svLifeData.h"

#include <gtest/gtest.h>

TEST(LifeData, GatherAddsFiguresCapsPercentAndKeepsHitArmor) {
    struct Case {
        // The cap stops an addition at 100, as 60 + 50 shows, but does not lower a total that is
        // already above it: 150 plus 0 stays 150.
        uint8_t total, add, expected;
    } cases[] = {{60, 50, 100}, {60, 30, 90}, {150, 0, 150}, {0, 100, 100}};
    for (const Case& c : cases) {
        TLifeData t, a;
        t.Percent = c.total;
        t.HitArmor = 7;
        a.Percent = c.add;
        a.HitArmor = 50;
        a.DamageBody = 3;
        a.AttackSpeed = -12;
        a.LongAvoid = 4;
        a.ArmorExp = 2;
        GatherLifeData(t, a);
        EXPECT_EQ(t.Percent, c.expected);
        EXPECT_EQ(t.HitArmor, 7);
        EXPECT_EQ(t.DamageBody, 3);
        EXPECT_EQ(t.AttackSpeed, -12);
        EXPECT_EQ(t.LongAvoid, 4);
        EXPECT_EQ(t.ArmorExp, 2);
    }
}

// Negative attack speed, recovery and damage rise to 0, while LongAvoid, HitArmor and DamageExp
// keep their negative values.
TEST(LifeData, CheckClampsOnlyTheCombatFigures) {
    TLifeData t;
    t.AttackSpeed = -40;
    t.Recovery = -1;
    t.DamageLeg = -3;
    t.LongAvoid = -5;
    t.HitArmor = -2;
    t.DamageExp = -9;
    CheckLifeData(t);
    EXPECT_EQ(t.AttackSpeed, 0);
    EXPECT_EQ(t.Recovery, 0);
    EXPECT_EQ(t.DamageLeg, 0);
    EXPECT_EQ(t.LongAvoid, -5);
    EXPECT_EQ(t.HitArmor, -2);
    EXPECT_EQ(t.DamageExp, -9);
}

TEST(LifeData, EveryAddedAttributeReachesItsOwnTotalByGrade) {
    // Pair k gets value k + 1 and grade k % 6: each total must hold exactly its own pair's
    // value when that grade is reached, which catches any shift in the order.
    TAdditionalAttribData a;
    for (int k = 0; k < kAddAttribCount; ++k) {
        (a.*(AddAttribFields[k].Pair)).Value = k + 1;
        (a.*(AddAttribFields[k].Pair)).Grade = uint8_t(k % 6);
    }
    // Grade -1 reaches no pair, while 5 and 255 reach them all. At 3, pair 3 counts with value 4
    // and pair 4 stays 0.
    for (int32_t grade : {-1, 0, 3, 5, 255}) {
        TAddAttribTotals totals;
        AddLifeDataByGrade(totals, a, grade);
        for (int k = 0; k < kAddAttribCount; ++k)
            EXPECT_EQ(totals.Value[k], (k % 6) <= grade ? k + 1 : 0) << "pair " << k << " grade " << grade;
    }
    // The loop above writes and reads through the same table, so it cannot notice a column name
    // tied to the wrong member; this entry is pinned by hand.
    EXPECT_STREQ(AddAttribFields[16].Column, "ApproachAvoid");
    EXPECT_EQ(AddAttribFields[16].Pair, &TAdditionalAttribData::ApproachAvoid);
    TAddAttribTotals zero;
    AddLifeDataByGrade(zero, TAdditionalAttribData{}, 99);
    for (int32_t v : zero.Value) EXPECT_EQ(v, 0);
}

/*
 * Checks the conversion between experience and level. A level is one number, the table row times
 * 100 plus hundredths of progress, so 1234 is row 12 at 34 hundredths and prints as "12.34".
 */
#include "gamedata/uLevelExp.h"

#include <gtest/gtest.h>

// Zero and negative experience give the lowest level, 100, and anything past the last row stays at
// 9999.
TEST(LevelExp, GetLevelAtListedPoints) {
    struct Case {
        int32_t exp, level;
    } cases[] = {
        {0, 100},           {-5, 100},          {INT32_MIN, 100},   {1, 101},
        {106, 200},         {107, 200},         {9999999, 5158},    {10576744, 5200},
        {1085138133, 9999}, {1085138171, 9999}, {1085138172, 9999}, {INT32_MAX, 9999},
    };
    for (const Case& c : cases) EXPECT_EQ(GetLevel(c.exp), c.level) << "exp " << c.exp;
}

TEST(LevelExp, SweepStaysInRangeAndRises) {
    // Every row starts exactly at its level, the table is typed consistently, and a sweep
    // over the whole experience range never leaves 100..9999 or goes down.
    for (int32_t l = 2; l <= 99; ++l) EXPECT_EQ(GetLevel(LevelExpTable[l - 1].StartExp), l * 100) << l;
    // At l = 99 this reads index 99, so the table needs an entry after level 99 to close the last
    // gap. Span may differ from the gap by one.
    for (int32_t l = 1; l <= 99; ++l) {
        int32_t gap = LevelExpTable[l].StartExp - LevelExpTable[l - 1].StartExp;
        EXPECT_LE(std::abs(LevelExpTable[l - 1].Span - gap), 1) << "row " << l;
        EXPECT_EQ(LevelExpTable[l - 1].Level, l);
    }
    int32_t previous = 100;
    for (int64_t exp = -10; exp <= 1085138200; exp += 9973) {
        int32_t v = GetLevel(int32_t(exp));
        ASSERT_GE(v, 100);
        ASSERT_LE(v, 9999);
        ASSERT_GE(v, previous) << "exp " << exp;
        previous = v;
    }
}

TEST(LevelExp, BoundedLookups) {
    // Levels outside the range give 0 instead of reading past the table. 9900 and 9999 lie in the
    // same row and share one next start.
    EXPECT_EQ(GetLevelMaxExpGain(9998), 99691);
    EXPECT_EQ(GetLevelMaxExpGain(9999), 0);
    EXPECT_EQ(GetLevelMaxExpGain(99), 0);
    EXPECT_EQ(GetLevelMaxExpGain(100), 21);
    EXPECT_EQ(GetLevelStartExp(100), -1);
    EXPECT_EQ(GetLevelStartExp(9999), 1025323333);
    EXPECT_EQ(GetLevelStartExp(10000), 0);
    EXPECT_EQ(GetNextLevelStartExp(9900), 1085138172);
    EXPECT_EQ(GetNextLevelStartExp(9999), 1085138172);
    EXPECT_EQ(GetNextLevelStartExp(99), 0);
    EXPECT_EQ(GetLevelExpAt(100, 0), 0);
    EXPECT_EQ(GetLevelExpAt(0, 5), 0);
    EXPECT_EQ(GetLevelExpAt(1, 0), -1);
    // The division is done in integers first: 140 / 99 is 1, so the result is 107 + 99 = 206.
    EXPECT_EQ(GetLevelExpAt(2, 99), 107 + 99 * (140 / 99));
}

TEST(LevelExp, LevelString) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{100, "1.00"}, {1205, "12.05"}, {1234, "12.34"}, {9999, "99.99"}};
    for (const Case& c : cases) EXPECT_EQ(GetLevelString(c.value), c.text);
}

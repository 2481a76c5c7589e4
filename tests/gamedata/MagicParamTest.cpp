/*
 * Checks the table of magic parameters, which is looked up by object name and magic name joined
 * into one key. Rows come from bytes or from a file the constructor reads, cells that are too long
 * are cut with a data fault, and a miss resets the caller's record and logs the key.
 */
#include "gamedata/svMagicParam.h"

#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

namespace {
// The row number is also written as the first name parameter, so a lookup's result tells which row
// answered.
FixtureRow Param(const char* row, const char* object, const char* magic, const char* number) {
    return {row, {{"ObjectName", object}, {"MagicName", magic}, {"NameParam1", row}, {"NumberParam1", number}}};
}
}  // namespace

// "AB" + "C" and "A" + "BC" share one key: the first row answers for both pairs, the second
// is a data fault and never found.
TEST(MagicParam, KeyWithoutSeparatorFirstRowWins) {
    TMagicParamClass params;
    ClearDataFaults();
    params.LoadFromBytes(MakeTable("Index", TMagicParamClass::Columns(),
                                   {Param("1", "AB", "C", "7"), Param("2", "A", "BC", "9"), Param("3", "", "", "4"),
                                    Param("4", "WOLF", "BITE", "x5")}));
    // The count covers every row, including the second one that lookups cannot reach and the third
    // with an empty key.
    EXPECT_EQ(params.Count(), 4);
    // One fault for the repeated key and one for the bad number; the empty key of row 3 raises
    // none.
    ASSERT_EQ(DataFaults().size(), 2u);
    EXPECT_NE(DataFaults()[0].find("key ABC"), std::string::npos) << DataFaults()[0];
    EXPECT_NE(DataFaults()[1].find(" : 4 : NumberParam1 : \"x5\" is not a number"), std::string::npos)
        << DataFaults()[1];
    ClearDataFaults();
    // All three splits join to "ABC", even the one with an empty magic name, and so return row 1
    // with its own object name "AB".
    for (auto names : {std::pair{"AB", "C"}, std::pair{"A", "BC"}, std::pair{"ABC", ""}}) {
        TMagicParamData p;
        ASSERT_TRUE(params.GetMagicParam(names.first, names.second, p)) << names.first;
        EXPECT_EQ(p.NameParam[0], "1");
        EXPECT_EQ(p.NumberParam[0], 7);
        EXPECT_EQ(p.ObjectName, "AB");
    }
    TMagicParamData wolf;
    ASSERT_TRUE(params.GetMagicParam("WOLF", "BITE", wolf));
    EXPECT_EQ(wolf.NumberParam[0], 0);  // not a number
}

TEST(MagicParam, LongCellsAreCutAndMissesLogTheirKey) {
    testsupport::TempDir dir(true);
    // Constructed before the file is written, unlike the second instance below, which finds it.
    TMagicParamClass none;  // no file: empty, every lookup misses
    EXPECT_EQ(none.Count(), 0);
    EXPECT_FALSE(none.LoadFromFile(".\\Init\\MagicParam.SDB"));

    const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 26 bytes
    const std::string longParam = "0123456789012345678901234";
    dir.Write("Init/MagicParam.SDB", MakeTable("Index", TMagicParamClass::Columns(),
                                               {{"1",
                                                 {{"ObjectName", longName},
                                                  {"MagicName", "BITE"},
                                                  {"NameParam5", longParam},
                                                  {"NumberParam5", "-999999999"}}}}));
    ClearDataFaults();
    TMagicParamClass params;
    EXPECT_EQ(params.Count(), 1);
    EXPECT_EQ(DataFaults().size(), 2u);  // both cut cells
    ClearDataFaults();

    ScopedLogCapture log;
    TMagicParamData p;
    p.NumberParam[0] = 5;
    // The stored name was cut to 20 bytes but the name asked for is not, so the full 26 bytes miss
    // and only the first 20 match.
    EXPECT_FALSE(params.GetMagicParam(longName, "BITE", p));
    EXPECT_EQ(p.NumberParam[0], 0);
    EXPECT_EQ(log.Count("Magic Param Not Found  " + longName + "BITE"), 1u);
    ASSERT_TRUE(params.GetMagicParam(longName.substr(0, 20), "BITE", p));
    EXPECT_EQ(p.NameParam[4], longParam.substr(0, 20));
    EXPECT_EQ(p.NumberParam[4], -999999999);
    // Fails like any other miss, but the log count stays at the one line from before.
    EXPECT_FALSE(params.GetMagicParam("", "", p));
    EXPECT_EQ(log.Count("Magic Param Not Found"), 1u);  // an empty key logs nothing
}

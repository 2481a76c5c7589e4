/*
 * Checks the drug table and the job tables: grades, tools, talents, upgrade rates and the bonus an
 * upgrade adds to an item. The tables are built in memory and loaded from bytes, then each lookup
 * is compared with the cells that went in. The job fixture also installs an item table as the
 * global ItemClass, because the upgrade bonus starts from the item's definition there. Grade names
 * come from the game settings at load time, so a test that changes them must do so before Load.
 */
#include "gamedata/svItemDrug.h"

#include "gamedata/svJob.h"

#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"

#include <gtest/gtest.h>

// Type 0 multiplies the four life figures by one and a half and drops the fraction towards zero:
// 100 gives 150, 1 stays 1 and -25 gives -37. Energy is not scaled, and neither is the life of the
// other two types.
TEST(ItemDrug, FixedAmountDrugsScaleLifeByHalfAgain) {
    testsupport::TempDir dir(true);
    TItemDrugClass drugs;
    const auto& cols = TItemDrugClass::Columns();
    // Rows are found by their index and not by the Name cell, which is why P1 carries a different
    // name. Type is kept as its low byte, so 258 reads as 2.
    drugs.LoadFromBytes(MakeTable("Index", cols,
                                  {{"P0",
                                    {{"Name", "P0"},
                                     {"Type", "0"},
                                     {"eLife", "100"},
                                     {"eEnergy", "100"},
                                     {"eHeadLife", "1"},
                                     {"eArmLife", "-25"},
                                     {"eLegLife", "25"},
                                     {"AttackSpeed", "12"},
                                     {"Recovery", "3"}}},
                                   {"P1", {{"Name", "OTHERNAME"}, {"Type", "1"}, {"eLife", "100"}, {"eEnergy", "100"}}},
                                   {"P2", {{"Name", "P2"}, {"Type", "258"}, {"eLife", "10"}}}}));
    struct Case {
        const char* row;
        const char* name;
        int type, eLife, eEnergy;
    } cases[] = {{"P0", "P0", 0, 150, 100}, {"P1", "OTHERNAME", 1, 100, 100}, {"P2", "P2", 2, 10, 0}};
    for (const Case& c : cases) {
        // A new record for each case keeps figures of the previous drug from hiding a field that
        // was not filled.
        TItemDrugData d;
        ASSERT_TRUE(drugs.GetItemDrugData(c.row, d)) << c.row;
        EXPECT_EQ(d.Name, c.name);
        EXPECT_EQ(d.Type, c.type);
        EXPECT_EQ(d.eLife, c.eLife);
        EXPECT_EQ(d.eEnergy, c.eEnergy);
    }
    TItemDrugData d;
    ASSERT_TRUE(drugs.GetItemDrugData("P0", d));
    EXPECT_EQ(d.eHeadLife, 1);
    EXPECT_EQ(d.eArmLife, -37);
    EXPECT_EQ(d.eLegLife, 37);
    EXPECT_EQ(d.AttackSpeed, 12);  // drug figures are not negated
    EXPECT_EQ(d.Recovery, 3);
    ScopedLogCapture log;
    // The record still holds P0 from above, so the zero life and empty name below show that a miss
    // clears the output.
    EXPECT_FALSE(drugs.GetItemDrugData("OTHERNAME", d));
    EXPECT_EQ(d.eLife, 0);
    EXPECT_TRUE(d.Name.Empty());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ItemDrugData Not Found  OTHERNAME"});
}

namespace {
// Members are built in the order written, so the test folder exists before the item and job tables
// are constructed.
struct JobFixture : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    TJobClass jobs;
    // Tests change names in the shared settings, and resetting them here keeps the change out of
    // the next test.
    void TearDown() override { GameIni() = TGameIni(); }

    // Builds rows for grades 0 to 7, one beyond the valid 1 to 6 at each end, so a refused grade
    // is refused by range and not for lack of a row. Cells are derived from the grade: grade 3 has
    // MaxItemGrade 30, a tenth rate of 93 and the tool TOOL3.
    void Load() {
        std::vector<FixtureRow> grades;
        for (int g = 0; g <= 7; ++g)
            grades.push_back({std::to_string(g + 1),
                              {{"Grade", std::to_string(g)},
                               {"MaxItemGrade", std::to_string(g * 10)},
                               {"1Grade", "5"},
                               {"10Grade", std::to_string(90 + g)},
                               {"Chemist", "TOOL" + std::to_string(g)}}});
        // Item grade 11 and upgrade 5 have rows here, yet the tests expect their lookups to answer
        // 0, as for a value with no row.
        jobs.LoadFromBytes(MakeTable("Index", TJobClass::GradeColumns(), grades),
                           MakeTable("Index", TJobClass::TalentColumns(),
                                     {{"1", {{"ItemGrade", "10"}, {"MaxTalent", "7000"}}},
                                      {"2", {{"ItemGrade", "11"}, {"MaxTalent", "1"}}}}),
                           MakeTable("Index", TJobClass::UpgradeColumns(),
                                     {{"1",
                                       {{"Upgrade", "2"},
                                        {"SuccessRate", "60"},
                                        {"DungeonRate", "30"},
                                        {"DamageBody", "10"},
                                        {"Avoid", "50"},
                                        {"AttackSpeed", "50"},
                                        {"KeepRecovery", "-100"}}},
                                      {"2", {{"Upgrade", "5"}, {"SuccessRate", "1"}}}}));
    }
};
}  // namespace

// Names are cut to 20 bytes, so the 26 letters set for grade 2 end at T.
TEST_F(JobFixture, GradesTalentsAndUpgradeRows) {
    GameIni().DEF_TECHNICIAN = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Load();
    GameIni().DEF_TECHNICIAN = "CHANGED";  // names were copied at load
    TJobGradeData g;
    ASSERT_TRUE(jobs.GetGradeData(2, g));
    EXPECT_EQ(g.JobGradeName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(g.MaxItemGrade, 20);
    EXPECT_EQ(g.GradeRate[0], 5);
    EXPECT_EQ(g.GradeRate[9], 92);
    ASSERT_TRUE(jobs.GetGradeData(6, g));
    EXPECT_EQ(g.JobGradeName, "VIRTUEMAN");
    // A non-zero value is planted so that the zero after the refused lookup shows the record was
    // cleared.
    g.MaxItemGrade = 5;
    EXPECT_FALSE(jobs.GetGradeData(7, g));
    EXPECT_EQ(g.MaxItemGrade, 0);
    EXPECT_FALSE(jobs.GetGradeData(0, g));
    // Tool kind 2 reads the Chemist column. Kind 1 is valid as well, but its column was left blank
    // by Load.
    EXPECT_EQ(jobs.GetToolName(2, 3), "TOOL3");
    EXPECT_EQ(jobs.GetToolName(1, 3), "");
    for (auto [kind, grade] : {std::pair{0, 1}, {5, 1}, {1, 7}, {2, 0}})
        EXPECT_EQ(jobs.GetToolName(uint8_t(kind), uint8_t(grade)), "");
    EXPECT_EQ(jobs.GetMaxTalent(10), 7000);
    EXPECT_EQ(jobs.GetMaxTalent(11), 0);
    EXPECT_EQ(jobs.GetMaxTalent(1), 0);
    EXPECT_EQ(jobs.GetUpgradeSuccessRate(2), 60);
    EXPECT_EQ(jobs.GetUpgradeDungeonRate(2), 30);
    EXPECT_EQ(jobs.GetUpgradeSuccessRate(5), 0);
    EXPECT_EQ(jobs.GetUpgradeSuccessRate(0), 0);
}

// The values on both sides of an edge pin the bands: 1999 is still grade 1 and 2000 is grade 2.
// The tested values below 100 and above 9998, negative ones included, give grade 6.
TEST_F(JobFixture, GradeBands) {
    struct Case {
        int32_t v;
        int grade;
    } cases[] = {{99, 6},   {100, 1},  {1999, 1}, {2000, 2}, {3999, 2}, {4000, 3}, {6000, 4},
                 {7999, 4}, {8000, 5}, {9998, 5}, {9999, 6}, {-1, 6},   {20000, 6}};
    for (const Case& c : cases) EXPECT_EQ(TJobClass::GetGradeBySkill(c.v), c.grade) << c.v;
}

// The bonus is a percentage of the defined value, added to it with the fraction dropped: 45 at 10
// percent gives 45 + 4 = 49, and KeepRecovery 3 at -100 percent gives 0. The planted 1000 is
// discarded, which is why a second call changes nothing.
TEST_F(JobFixture, UpgradeBonusIsRecomputedFromTheDefinition) {
    Load();
    items->LoadItemsFromBytes(
        MakeTable("Name", TItemClass::ItemColumns(),
                  {{"BLADE", {{"DamageBody", "45"}, {"Avoid", "-7"}, {"AttackSpeed", "10"}, {"KeepRecovery", "3"}}}}));
    TItemData item;
    ASSERT_TRUE(ItemClass->GetItemData("BLADE", item));
    item.Upgrade = 2;
    item.LifeData.DamageBody = 1000;
    ASSERT_TRUE(jobs.ApplyUpgradeBonus(item));
    ASSERT_TRUE(jobs.ApplyUpgradeBonus(item));  // twice is the same as once
    EXPECT_EQ(item.LifeData.DamageBody, 49);
    EXPECT_EQ(item.LifeData.Avoid, -10);        // -7 + (-350 / 100)
    EXPECT_EQ(item.LifeData.AttackSpeed, -10);  // speeds are left alone
    EXPECT_EQ(item.LifeData.KeepRecovery, 0);
    // Without an upgrade, or at level 5, the call answers false and leaves the item's own figures
    // alone, so the planted 1 survives.
    for (int32_t u : {0, 5}) {
        TItemData other = item;
        other.Upgrade = u;
        other.LifeData.DamageBody = 1;
        EXPECT_FALSE(jobs.ApplyUpgradeBonus(other));
        EXPECT_EQ(other.LifeData.DamageBody, 1);
    }
    ScopedLogCapture log;
    TItemData unknown;
    unknown.Name.Set("NOPE");
    unknown.Upgrade = 1;
    EXPECT_FALSE(jobs.ApplyUpgradeBonus(unknown));
    EXPECT_TRUE(log.Contains("Item Not Found NOPE"));
}

/*
 * Checks the weighted grade roll and the grade lookups of TAddAttribClass against small tables
 * built in memory. Each load replaces the tables of the one before, and a scoped random source
 * fixes the draws, so every expected row follows from the weights.
 */
#include "gamedata/svAddAttrib.h"

#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace {
std::string Probabilities(const std::vector<int>& lowest) {
    std::vector<FixtureRow> rows;
    for (size_t i = 0; i < lowest.size(); ++i)
        rows.push_back({std::to_string(i + 1), {{"Lowest", std::to_string(lowest[i])}, {"Highest", "1"}}});
    return MakeTable("Index", TAddAttribClass::ProbabilityColumns(), rows);
}
std::string Grades(int lines) {
    std::vector<FixtureRow> rows;
    // Row i holds 2 * i and i, so a looked-up value shows which row and column it came from.
    for (int i = 1; i <= lines; ++i)
        rows.push_back(
            {std::to_string(i), {{"MaxRange", std::to_string(i * 2)}, {"AttribItemCount", std::to_string(i)}}});
    return MakeTable("Index", TAddAttribClass::GradeColumns(), rows);
}
}  // namespace

TEST(AddAttrib, RollFollowsTheCumulativeWeights) {
    testsupport::TempDir dir(true);
    TAddAttribClass a;
    a.LoadFromBytes(Probabilities({10, 30, 60}), Grades(12));
    struct Case {
        int32_t n;
        uint32_t draw;  // r - 1
        int32_t row;
    } cases[] = {{3, 0, 1}, {3, 9, 1}, {3, 10, 2}, {3, 39, 2}, {3, 40, 3}, {3, 99, 3}, {2, 39, 2}, {1, 9, 1}};
    for (const Case& c : cases) {
        ScopedRandomSource rng(Scripted({c.draw}));
        EXPECT_EQ(a.RollGrade(c.n, TAddAttribClass::kLowest), c.row) << c.n << " " << c.draw;
    }
    // The draw range is row n's cumulative weight: 40 for n = 2.
    ScopedRandomSource rng(Seeded(3));
    for (int i = 0; i < 200; ++i) EXPECT_LE(a.RollGrade(2, TAddAttribClass::kLowest), 2);
    // Rows 0 and 4 lie outside the three loaded, and codes 200 and 206 are refused even for row 1.
    for (auto [n, code] : {std::pair{0, 201}, {4, 201}, {1, 206}, {1, 200}})
        EXPECT_EQ(a.RollGrade(n, code), -1) << n << " " << code;
    EXPECT_EQ(a.GetMaxRange(10), 20);
    EXPECT_EQ(a.GetAttribItemCount(10), 10);
    EXPECT_EQ(a.GetMaxRange(0), -1);
    // Twelve rows are loaded, yet 11 gives -1: the lookups stop at grade 10 whatever the table
    // holds.
    EXPECT_EQ(a.GetMaxRange(11), -1);
    EXPECT_EQ(a.GetAttribItemCount(11), -1);
}

TEST(AddAttrib, ZeroWeightsSingleRowsAndMissingFiles) {
    testsupport::TempDir dir(true);
    TAddAttribClass a;
    a.LoadFromBytes(Probabilities({0, 5, 5}), Grades(5));
    ScopedRandomSource rng(Seeded(11));
    // Row 1 has a sum of 0 and r is at least 1, so it can't be drawn.
    for (int i = 0; i < 100; ++i) EXPECT_NE(a.RollGrade(3, TAddAttribClass::kLowest), 1);
    // Grade 10 is within the limit but has no row among the five, which reads as 0 and not as -1.
    EXPECT_EQ(a.GetMaxRange(10), 0);
    EXPECT_EQ(a.GetMaxRange(5), 10);
    a.LoadFromBytes(Probabilities({50}), Grades(0));
    // A table with a single row never rolls, even with a weight of 50.
    EXPECT_EQ(a.RollGrade(1, TAddAttribClass::kLowest), -1);
    a.LoadFromBytes(Probabilities({0, 0}), "");
    EXPECT_EQ(a.RollGrade(2, TAddAttribClass::kLower), -1);  // no row reaches r
    TAddAttribClass none;                                    // no files in this folder
    EXPECT_EQ(none.RowCount(), 0);
    EXPECT_EQ(none.RollGrade(1, 201), -1);
    EXPECT_EQ(none.GetMaxRange(1), 0);
}

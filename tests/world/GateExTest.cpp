/*
 * Walks players onto extended warp gates and checks where each one is sent, what it pays and which
 * faults a bad row reports. A test builds a row from cells, loads it as table bytes and gets the
 * gate back; a player then logs in beside the square and steps onto it, and its target, server,
 * items and lines show the outcome. Loading again puts new gates in place, so a gate pointer
 * should be used only until the next load. Tests that count faults empty the shared fault list
 * first.
 */
#include "world/GateFixture.h"

#include "frame/SVLog.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace {

using Cells = std::map<std::string, std::string>;

struct GateExTest : ::testing::Test {
    GateWorld w;

    // An extended warp gate on the town at (100, 100), Width 3, eject (96, 100); target set n
    // goes to map 2 at (10 + n, 20 + n).
    static FixtureRow Gate(Cells cells = {}, std::string name = "GATEEX", int sets = 5) {
        // The defaults carry neither the random nor the condition flag, so a plain row moves
        // nobody; a test turns on what it needs.
        Cells row{{"ViewName", "gx"}, {"MapID", "1"}, {"X", "100"},  {"Y", "100"},
                  {"EX", "96"},       {"EY", "100"},  {"Kind", "0"}, {"Width", "3"}};
        for (int n = 0; n < sets; ++n) {
            row["TargetServerID" + std::to_string(n)] = "2";
            row["TargetX" + std::to_string(n)] = std::to_string(10 + n);
            row["TargetY" + std::to_string(n)] = std::to_string(20 + n);
        }
        // Applied last, so a test's cells replace the defaults and the generated targets, for
        // instance to put set 0 on another map.
        for (auto& [k, v] : cells) row[k] = v;
        return {std::move(name), std::move(row)};
    }
    // The table with the target columns of `sets` sets.
    TGateObjectEx* Load(const std::vector<FixtureRow>& rows, int sets = 5) {
        // The columns below are views into these strings. All names must be in place before the
        // first view is taken, because a growing vector would move the strings and leave the views
        // dangling.
        std::vector<std::string> names;
        for (int n = 0; n < sets; ++n)
            for (const char* p : {"TargetServerID", "TargetX", "TargetY"}) names.push_back(p + std::to_string(n));
        std::vector<std::string_view> columns(TGateListEx::Columns());
        for (const auto& n : names) columns.push_back(n);
        w.gateListEx->LoadFromBytes(MakeTable("GateName", columns, rows));
        // Answers null when no row was kept, so a caller that reads the gate must check it first.
        return w.gateListEx->Count() > 0 ? w.gateListEx->GateAt(0) : nullptr;
    }
};

TEST_F(GateExTest, TheRandomTableSharesTheSlotsAmongTheSets) {
    TGateObjectEx* g =
        Load({Gate({{"boRandom", "TRUE"}, {"RandomCount", "10"}, {"RandomTotal", "3"}}, "GATEEX", 3)}, 3);
    ASSERT_NE(g, nullptr);
    std::vector<int32_t> sets;
    for (int slot = 0; slot < 10; ++slot) sets.push_back(g->CreateData().Targets[slot].TargetX - 10);
    // The first three slots take sets 0, 1 and 2, and the other seven go round sets 1 and 2 only.
    // Set 0 thus has 1 slot of 10, set 1 has 5 and set 2 has 4, which gives the 10, 50 and 40
    // percent expected below.
    EXPECT_EQ(sets, (std::vector<int32_t>{0, 1, 2, 1, 2, 1, 2, 1, 2, 1}));

    // The fixed seed makes each run draw the same numbers, so the tolerances below cannot fail by
    // chance.
    ScopedRandomSource seeded(std::make_unique<Mt19937Source>(7));
    TUser* u = w.Player("RANDOM", 100, 98);
    int counts[3] = {};
    const int tries = 3000;
    for (int i = 0; i < tries; ++i) {
        GateWorld::ClearTarget(u);
        w.Step(u, 100, 99);
        // Set n has its X at 10 + n, so taking 10 away gives the set's number.
        ++counts[GateWorld::Target(u).first - 10];
    }
    EXPECT_NEAR(counts[0] * 100.0 / tries, 10, 2.5);
    EXPECT_NEAR(counts[1] * 100.0 / tries, 50, 3.5);
    EXPECT_NEAR(counts[2] * 100.0 / tries, 40, 3.5);
}

TEST_F(GateExTest, TheConditionSplitsByAgeAndBothFlagsSendTwoMovesRandomFirst) {
    // Ages below the number go to set 0, and from the number on to set 1: 2999 leads to (10, 20)
    // and 3000 to (11, 21). The word before the colon has no effect; other rows here use x or a.
    Load({Gate({{"boCondition", "TRUE"}, {"Condition", "age:3000"}})});
    struct Case {
        int32_t age;
        std::pair<int32_t, int32_t> target;
    };
    for (const Case& c : {Case{2999, {10, 20}}, Case{3000, {11, 21}}}) {
        TUser* u = w.Player("AGE" + std::to_string(c.age), 100, 98, c.age);
        w.Step(u, 100, 99);
        EXPECT_EQ(GateWorld::Target(u), c.target) << c.age;
        EXPECT_EQ(u->ServerId, 2);
        w.Logout(u->Connector->ConnectionId());
    }
    // Both flags: the random move first, then the age move, whose target stays. Set 0 is on
    // map 1, set 1 on map 2: only a random move to map 2 before the age move back to map 1
    // leaves the map change set.
    TGateObjectEx* g = Load({Gate({{"boRandom", "TRUE"},
                                   {"RandomCount", "2"},
                                   {"RandomTotal", "2"},
                                   {"boCondition", "TRUE"},
                                   {"Condition", "x:3000"},
                                   {"TargetServerID0", "1"}})});
    ScopedRandomSource seeded(std::make_unique<Mt19937Source>(3));
    TUser* u = w.Player("BOTH", 100, 98, 2500);
    int changed = 0;
    for (int i = 0; i < 20; ++i) {
        GateWorld::ClearTarget(u);
        // Cleared before each step, so the flag shows this step's moves alone.
        u->boMoveMap = 0;
        w.Step(u, 100, 99);
        EXPECT_EQ(GateWorld::Target(u), std::make_pair(10, 20));
        EXPECT_EQ(u->ServerId, 1);
        changed += u->boMoveMap;
        // The gate's own data also ends with the target of the age move, which is the last one
        // made.
        EXPECT_EQ(std::make_pair(int(g->BasicData.NextX), int(g->BasicData.NextY)), std::make_pair(10, 20));
    }
    // Both random sets must have come up in the 20 steps: set 1 leaves the flag at 1 and set 0
    // leaves it at 0.
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 20);
    // Neither flag: admitted, sent nowhere.
    Load({Gate()});
    TUser* idle = w.Player("IDLE", 100, 98);
    w.Step(idle, 100, 99);
    EXPECT_FALSE(idle->IsMovePending());
    EXPECT_TRUE(w.Lines(idle).empty());
}

TEST_F(GateExTest, OnlyAStepInCountsAndTheAgeExceptionPaysAsStored) {
    // From age 3000 entry is free. From 1500 up to 2999 it costs two keys, and below 1500 no item
    // helps. HERB with count 0 asks for nothing, since the admitted players hold none.
    Load({Gate({{"boCondition", "TRUE"},
                {"Condition", "a:1"},
                {"NeedAge", "3000"},
                {"AgeNeedItem", "1500"},
                {"NeedItem", "KEY:2:HERB:0"}})});
    // A login on the square is not moved.
    TUser* onIt = w.Player("ONIT", 100, 100, 3500);
    EXPECT_FALSE(onIt->IsMovePending());
    struct Case {
        int32_t age, keys;
        bool admitted;
        int32_t keysLeft;
    };
    int n = 0;
    for (const Case& c :
         {Case{1600, 2, true, 0}, Case{1600, 1, false, 1}, Case{1000, 5, false, 5}, Case{3000, 1, true, 1}}) {
        TUser* u = w.Player("EX" + std::to_string(++n), 100, 98, c.age, {{"KEY", c.keys}});
        w.Step(u, 100, 99);
        // Each of these ages is above the condition's 1, so an admitted player goes to set 1 on
        // map 2 and a refused one stays on map 1.
        EXPECT_EQ(u->ServerId, c.admitted ? 2 : 1) << n;
        // A refusal takes nothing: the player with one key of the two needed keeps it.
        EXPECT_EQ(w.Held(u, "KEY"), c.keysLeft) << n;
        if (!c.admitted) {
            EXPECT_EQ(w.Lines(u), std::vector<std::string>{K("들어갈 수 없습니다. 출입이 제한된 곳입니다")});
        }
        w.Logout(u->Connector->ConnectionId());
    }
}

TEST_F(GateExTest, BadRowsAreClampedOrReadAsZeroAndTold) {
    ClearDataFaults();
    TGateObjectEx* g = Load({Gate({{"boRandom", "TRUE"},
                                   {"RandomCount", "13"},
                                   {"RandomTotal", "1"},
                                   {"boCondition", "TRUE"},
                                   {"Condition", "x:abc"}},
                                  "GATEEX", 12)},
                            12);
    ASSERT_NE(g, nullptr);
    // A gate has room for 12 sets, so 13 is cut to 12 and the last one, index 11, has X 10 + 11 =
    // 21.
    EXPECT_EQ(g->CreateData().RandomCount, 12);
    EXPECT_EQ(g->CreateData().Targets[11].TargetX, 21);
    EXPECT_EQ(g->CreateData().ConditionAge, 0);
    int told = 0;
    for (const auto& f : DataFaults())
        told += f.find("RandomCount 13") != std::string::npos || f.find("Condition x:abc") != std::string::npos;
    EXPECT_EQ(told, 2);
    // A set the table lacks reads 0 and is told once.
    ClearDataFaults();
    // Three slots want sets 0, 1 and 2, but the table has columns for the first two only.
    Load({Gate({{"boRandom", "TRUE"}, {"RandomCount", "3"}, {"RandomTotal", "4"}}, "GATEEX", 2)}, 2);
    int missing = 0;
    for (const auto& f : DataFaults()) missing += f.find("TargetX2") != std::string::npos;
    EXPECT_EQ(missing, 1);
    ScopedRandomSource seeded(std::make_unique<Mt19937Source>(1));
    TUser* u = w.Player("CLAMP", 100, 98);
    for (int i = 0; i < 50; ++i) {
        GateWorld::ClearTarget(u);
        w.Step(u, 100, 99);
        // The set the table lacks names map 0, which is no map: that target stays shut.
        const std::pair<int32_t, int32_t> target = GateWorld::Target(u);
        // Sets 0 and 1 give X 10 or 11; a draw of set 2 ends at the eject cell (96, 100).
        EXPECT_TRUE((target.first >= 10 && target.first <= 21) || target == std::make_pair(96, 100));
    }
}

TEST_F(GateExTest, AClosedExtendedGateRefusesAndOnlyTheTimeOpensIt) {
    TGateObjectEx* g = Load({Gate({{"boCondition", "TRUE"},
                                   {"Condition", "a:1"},
                                   {"Kind", "1"},
                                   {"RegenInterval", "20000"},
                                   {"ActiveInterval", "1000"}})});
    ASSERT_TRUE(g->boGateOpen);
    w.gateList->SetBattleGateOpen(0);
    EXPECT_TRUE(g->boGateOpen);  // the battle link does not reach extended gates
    // 11000 is past the ActiveInterval of 1000 and short of the RegenInterval of 20000. Moving the
    // clock is not enough: the gate changes only when its list is updated.
    w.Tick(11000);
    w.gateListEx->Update(CurTick());
    EXPECT_FALSE(g->boGateOpen);
    TUser* u = w.Player("SHUT", 100, 98);
    w.Step(u, 100, 99);
    EXPECT_EQ(w.Lines(u), std::vector<std::string>{K("지금은 들어갈 수 없습니다.")});
    // A shut gate pushes the player back to the eject cell besides telling the reason.
    EXPECT_EQ(GateWorld::Target(u), std::make_pair(96, 100));
    // 11000 + 9000 makes 20000, the full RegenInterval, so the gate opens again.
    w.Tick(9000);
    w.gateListEx->Update(CurTick());
    EXPECT_TRUE(g->boGateOpen);
}

// The extended gate's needed items are read as the gate's: a count that is no number above 0
// is a fault of the row.
TEST_F(GateExTest, ANeededItemCountThatIsNoNumberAboveZeroIsAFault) {
    // The last count is a number but does not fit in 32 bits, and it is reported like the others.
    for (const char* count : {"x", "-5", "0", "99999999999"}) {
        SCOPED_TRACE(count);
        ClearDataFaults();
        Load({Gate({{"boRandom", "TRUE"},
                    {"RandomCount", "1"},
                    {"NeedAge", "3000"},
                    {"AgeNeedItem", "500"},
                    {"NeedItem", std::string("KEY:") + count}})});
        ASSERT_EQ(DataFaults().size(), 1u);
        EXPECT_NE(DataFaults()[0].find(std::string("count ") + count), std::string::npos) << DataFaults()[0];
    }
    ClearDataFaults();
}

// A target on a map that is not there is a fault of the row; a player whose move would go
// there is pushed back and pays nothing.
TEST_F(GateExTest, ATargetOnAMissingMapIsAFaultAndTakesNothing) {
    ClearDataFaults();
    // Ages below 2000 choose set 0, which is put on the missing map 9; older ones choose set 1 on
    // map 2. Both players below are in the age range that pays one key.
    Load({Gate({{"boCondition", "TRUE"},
                {"Condition", "age:2000"},
                {"TargetServerID0", "9"},
                {"NeedAge", "3000"},
                {"AgeNeedItem", "500"},
                {"NeedItem", "KEY:1"}})});
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("TargetServerID 9"), std::string::npos) << DataFaults()[0];
    TUser* young = w.Player("YOUNG", 100, 98, 1000, {{"KEY", 1}});
    w.Step(young, 100, 99);
    EXPECT_EQ(GateWorld::Target(young), std::make_pair(96, 100));
    EXPECT_EQ(young->ServerId, 1);
    // The young player had the key and the age to pay with, so the missing target is found out
    // before anything is taken.
    EXPECT_EQ(w.Held(young, "KEY"), 1);
    // The other target is there: the older player goes.
    TUser* older = w.Player("OLDER", 100, 97, 2500, {{"KEY", 1}});
    w.Step(older, 100, 99);
    EXPECT_EQ(GateWorld::Target(older), std::make_pair(11, 21));
    EXPECT_EQ(older->ServerId, 2);
    EXPECT_EQ(w.Held(older, "KEY"), 0);
    ClearDataFaults();
}

}  // namespace

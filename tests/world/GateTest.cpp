/*
 * Runs warp, battle, timed, roaming and clock gates through a whole game world, from table row to
 * the player's fate. A typical test loads gate rows written as cells, logs a player in beside the
 * square, announces one step, then reads what that step left behind: the chat lines, the move
 * target, the map id and the items held. A step is judged at once, while openings, moves and
 * battle hand-overs wait for an Update after the manual clock has been moved. Rows go in before
 * the player, because a login on a square is itself a case under test. Data faults collect in a
 * list outside the fixture, so tests that compare them clear it first.
 */
#include "world/GateFixture.h"

#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "harness/ItemLedger.h"
#include "world/ItemObj.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Cells = std::map<std::string, std::string>;

// Googletest builds a new one for each test, so gates, players and connectors start fresh every
// time. The world's destructor drops the manual local time and clears both gate lists, which also
// covers a test that stops early at an ASSERT.
struct GateTest : ::testing::Test {
    GateWorld w;
};

TEST_F(GateTest, EachRefusalAloneGivesItsLineAndAPushBackAndSeveralOnlyTheFirst) {
    // The energy bounds are written relative to a real player's power, so the cases hold whatever
    // the formula gives. The upper bound refuses at equality (BelowEnergy = power), the lower one
    // refuses one point short (OverEnergy = power + 1). The probe stays logged in at (20, 20), far
    // from the gate's square.
    const int32_t power = [&] {
        TUser* probe = w.Player("PROBE", 20, 20);
        return probe->GetPower();
    }();
    ASSERT_GT(power, 0);
    struct Case {
        const char* what;
        Cells cells;
        int32_t age;
        std::vector<harness::RecordItem> have;
        std::string line;  // the only line; empty: admitted
    };
    // NeedItem is a list of name:count pairs; with KEY held and PASS missing, the line names PASS.
    // The last row asks for KEY:5 and admits a player with one KEY: without an age exception the
    // piece must be there, but its count is not enforced. The rows that break several conditions
    // fix the order of the checks: energy, then age limit, then items.
    const Case cases[] = {
        {"energy at the upper bound",
         {{"BelowEnergy", std::to_string(power)}},
         1000,
         {},
         K("원기가 높아서 들어갈 수 없습니다")},
        {"energy below the lower bound",
         {{"OverEnergy", std::to_string(power + 1)}},
         1000,
         {},
         K("원기가 낮아서 들어갈 수 없습니다")},
        {"older than the limit", {{"LimitAge", "999"}}, 1000, {}, K("들어갈 수 없습니다")},
        {"an item missing", {{"NeedItem", "KEY:1:PASS:1"}}, 1000, {{"KEY", 1}}, "PASS" + K(" 이 필요합니다")},
        {"the quest fails", {{"Quest", "3"}, {"QuestNotice", "quest line"}}, 2500, {}, "quest line"},
        {"too young without the items", {{"NeedAge", "3000"}, {"EjectNotice", "too young"}}, 1000, {}, "too young"},
        {"too young, the fixed line", {{"NeedAge", "3000"}}, 1000, {}, K("들어갈 수 없습니다. 출입이 제한된 곳입니다")},
        {"energy and age and item: energy first",
         {{"BelowEnergy", std::to_string(power)}, {"LimitAge", "999"}, {"NeedItem", "PASS:1"}},
         1000,
         {},
         K("원기가 높아서 들어갈 수 없습니다")},
        {"age limit before the item", {{"LimitAge", "999"}, {"NeedItem", "PASS:1"}}, 1000, {}, K("들어갈 수 없습니다")},
        {"all met", {{"NeedItem", "KEY:5"}, {"LimitAge", "2000"}}, 1000, {{"KEY", 1}}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.LoadGates({GateWorld::Gate(c.cells)});
        TUser* u = w.Player("P" + std::to_string(++n), 100, 98, c.age, c.have);
        // Width 3 reaches one cell each way from (100, 100), so the square is 99 to 101. The login
        // at y = 98 is just outside, and this step to y = 99 is the first cell inside.
        w.Step(u, 100, 99);
        const auto lines = w.Lines(u);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(GateWorld::Target(u), std::make_pair(50, 60));
            // The map id changes with the step itself, while the move to the target cell is still
            // pending. That makes ServerId a direct sign of admission in the later tests too.
            EXPECT_EQ(u->ServerId, 2);
            EXPECT_EQ(w.Held(u, "KEY"), 1);  // a plain requirement takes nothing
        } else {
            // The whole list is compared, so a second refusal line after the first would fail the
            // case.
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
            EXPECT_EQ(GateWorld::Target(u), std::make_pair(96, 100));
            EXPECT_EQ(u->ServerId, 1);
        }
        w.Logout(u->Connector->ConnectionId());
    }
}

// The reach is Width / 2 in whole numbers, to each side: 0 and 1 give the centre cell alone, 3
// gives one cell, 4 gives two. Width 4 therefore covers 5 x 5 cells, not 4 x 4.
TEST_F(GateTest, TheSquareFollowsTheWidthAndAGateWithoutTargetIgnoresPlayers) {
    struct Case {
        Cells cells;
        int dx, dy;
        bool inside;
    };
    const Case cases[] = {
        {{{"Width", "0"}}, 0, 0, true},
        {{{"Width", "0"}}, 1, 0, false},
        {{{"Width", "1"}}, 0, 1, false},
        {{{"Width", "3"}}, 1, 1, true},
        {{{"Width", "3"}}, 2, 0, false},
        {{{"Width", "4"}}, -2, 2, true},
        {{{"Width", "4"}}, 3, 0, false},
        {{{"TX", "0"}, {"TY", "0"}}, 0, 0, false},
        {{{"TX", "0"}, {"TY", "0"}, {"Kind", "2"}}, 0, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        w.LoadGates({GateWorld::Gate(c.cells)});
        // Six cells above the centre is outside the widest square used here (Width 4, y from 98),
        // so the login itself causes no push.
        TUser* u = w.Player("W" + std::to_string(++n), 100, 94);
        w.Step(u, uint16_t(100 + c.dx), uint16_t(100 + c.dy));
        // Kind 2 admits and does nothing: the only sign of the square is the closed line.
        if (c.cells.count("Kind")) {
            // The flag is set by hand and no Update runs before the step, so nothing can open the
            // gate again in between.
            w.gateList->GateAt(0)->boGateOpen = 0;
            w.Step(u, uint16_t(100 + c.dx), uint16_t(100 + c.dy));
            EXPECT_EQ(GateWorld::Target(u), std::make_pair(96, 100));
        } else {
            // A step inside the square leaves the warp pending, a step outside leaves nothing, so
            // the pending move alone tells where the square ends.
            EXPECT_EQ(u->IsMovePending(), c.inside);
        }
        w.Logout(u->Connector->ConnectionId());
    }
    // A warp gate without target does not push a player who logs in on it either.
    w.LoadGates({GateWorld::Gate({{"TX", "0"}, {"TY", "0"}})});
    EXPECT_FALSE(w.Player("ONIT", 100, 100)->IsMovePending());
}

// At (101, 101) he is in the corner of the square. The row asks for a PASS he lacks, yet the login
// takes him off the square without naming it; the requirement's line belongs to a step.
TEST_F(GateTest, ALoginOnTheSquareGoesToTheEjectCellWithoutALine) {
    w.LoadGates({GateWorld::Gate({{"NeedItem", "PASS:1"}})});
    TUser* u = w.Player("LOGIN", 101, 101);
    EXPECT_EQ(GateWorld::Target(u), std::make_pair(96, 100));
    EXPECT_TRUE(w.Lines(u).empty());
    // A pending move makes a step on the square do nothing.
    w.Step(u, 100, 100);
    EXPECT_TRUE(w.Lines(u).empty());
}

// A player younger than NeedAge but at least AgeNeedItem old may pay NeedItem to get in; DelItem
// is a toll taken from whoever is admitted. At age 16.00 with three of both, KEY:2 leaves 1 key
// and HERB:1 leaves 2 herbs. Taking must come after the last check: a quest that refuses later
// would otherwise cost him his items.
TEST_F(GateTest, TheAgeExceptionTakesTheItemsOnlyWhenAdmissionIsCertain) {
    struct Case {
        const char* what;
        Cells cells;
        int32_t age;
        bool admitted;
        int32_t keysLeft, herbsLeft;
        // Compared for refused players only. An admitted one has a move pending as well, his warp,
        // so the value in those rows is not read.
        bool pushed;
    };
    const Cells exception{{"NeedAge", "3000"}, {"AgeNeedItem", "1500"}, {"NeedItem", "KEY:2"}, {"DelItem", "HERB:1"}};
    // Copies the shared row and lets the extra cells win, so a case shows just what differs from
    // the exception.
    auto with = [&](Cells extra) {
        Cells c = exception;
        for (auto& [k, v] : extra) c[k] = v;
        return c;
    };
    const Case cases[] = {
        {"pays and enters", exception, 1600, true, 1, 2, false},
        {"keeps the items", with({{"boRemainItem", "TRUE"}}), 1600, true, 3, 2, false},
        {"old enough: no check, nothing taken but the toll", exception, 3000, true, 3, 2, false},
        {"below the exception, pushed", exception, 1000, false, 3, 3, true},
        {"below the exception without eject cell", with({{"EX", "0"}}), 1000, false, 3, 3, false},
        {"the quest refuses after the exception: nothing taken", with({{"Quest", "3"}, {"QuestNotice", "q"}}), 2500,
         false, 3, 3, true},
        {"the quest refuses a plain gate's toll too", {{"DelItem", "HERB:0"}, {"Quest", "3"}}, 2500, false, 3, 3, true},
        {"a toll of 0 takes every piece", {{"DelItem", "HERB:0"}}, 1000, true, 3, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.LoadGates({GateWorld::Gate(c.cells)});
        TUser* u = w.Player("A" + std::to_string(++n), 100, 98, c.age, {{"KEY", 3}, {"HERB", 3}});
        w.Step(u, 100, 99);
        EXPECT_EQ(u->ServerId, c.admitted ? 2 : 1);
        EXPECT_EQ(w.Held(u, "KEY"), c.keysLeft);
        EXPECT_EQ(w.Held(u, "HERB"), c.herbsLeft);
        if (!c.admitted) {
            EXPECT_EQ(u->IsMovePending(), c.pushed);
        }
        w.Logout(u->Connector->ConnectionId());
    }
}

// Two different faults of a row: an unknown target map keeps the gate on its own map but admits
// nobody, while an unknown home map gives the gate no place to stand and it is not loaded.
TEST_F(GateTest, AGateWhoseTargetMapIsMissingStaysShutWithoutALine) {
    ClearDataFaults();
    w.LoadGates({GateWorld::Gate({{"ServerId", "9"}}), GateWorld::Gate({{"MapID", "9"}}, "NOWHERE")});
    EXPECT_EQ(w.gateList->Count(), 1);  // the row on no map is skipped
    bool told = false;
    for (const auto& f : DataFaults()) told |= f.find("ServerId 9") != std::string::npos;
    EXPECT_TRUE(told);
    TUser* u = w.Player("LOST", 100, 98);
    w.Step(u, 100, 99);
    EXPECT_EQ(GateWorld::Target(u), std::make_pair(96, 100));
    EXPECT_EQ(u->ServerId, 1);
    EXPECT_TRUE(w.Lines(u).empty());
}

// The line read here fixes the length of a tick. At 11000 ticks after opening, 9000 of the 20000
// remain, and the gate announces 1 minute 30 seconds, so 100 ticks make a second.
TEST_F(GateTest, ATimedGateCountsDownClosesAndOpensAgain) {
    TGateObject* g = w.LoadGates({GateWorld::Gate({{"RegenInterval", "20000"}, {"ActiveInterval", "1000"}})});
    ASSERT_NE(g, nullptr);
    // Times are set relative to the tick the gate noted when it opened, not to the clock's start.
    const uint32_t opened = g->OpenTick;
    TickClock::SetTicks(opened + 11000);
    g->Update(CurTick());
    EXPECT_FALSE(g->boGateOpen);
    TUser* u = w.Player("LATE", 100, 98);
    w.Step(u, 100, 99);
    EXPECT_EQ(w.Lines(u), std::vector<std::string>{K("지금은 들어갈 수 없습니다. 1분30초후에 열립니다")});
    EXPECT_EQ(GateWorld::Target(u), std::make_pair(96, 100));
    TickClock::SetTicks(opened + 20000);
    g->Update(CurTick());
    EXPECT_TRUE(g->boGateOpen);
    // The reopening becomes the new base, so the next cycle is counted from here.
    EXPECT_EQ(g->OpenTick, opened + 20000);
}

// RandomPos holds x:y pairs, here (100, 100) and (110, 110), and ActiveInterval is the stay at one
// of them. The second gate has a RandomPos but no ActiveInterval, so it takes its one cell and
// remains there.
TEST_F(GateTest, ARoamingGateMovesUnderANewIdAndOneWithoutStayNeverMoves) {
    TGateObject* g = w.LoadGates(
        {GateWorld::Gate({{"X", "0"}, {"Y", "0"}, {"RandomPos", "100:100:110:110"}, {"ActiveInterval", "6000"}}),
         GateWorld::Gate({{"X", "0"}, {"Y", "0"}, {"RandomPos", "120:120"}}, "STAY")});
    ASSERT_EQ(w.gateList->Count(), 2);
    TGateObject* stay = w.gateList->GateAt(1);
    const int32_t stayId = stay->BasicData.Id;
    EXPECT_EQ(stay->BasicData.X, 120);
    for (int minute = 1; minute <= 3; ++minute) {
        const int32_t id = g->BasicData.Id;
        // One tick short of the 6000 must change nothing and the next tick must move the gate,
        // which pins the limit exactly on each of three rounds.
        w.Tick(5999);
        w.gateList->Update(CurTick());
        EXPECT_EQ(g->BasicData.Id, id);
        w.Tick(1);
        w.gateList->Update(CurTick());
        // The new id is the proof of a move. The position cannot be, since either cell is accepted
        // after each round.
        EXPECT_NE(g->BasicData.Id, id);
        EXPECT_TRUE(g->BasicData.X == 100 || g->BasicData.X == 110);
        EXPECT_TRUE(g->boReg);
    }
    EXPECT_EQ(stay->BasicData.Id, stayId);
}

// The opening lasts from the clock time through ten minutes after it: open at 20:00 and 20:10,
// shut at 20:11. The alarm carries the minutes left, 1 at 19:59.
TEST_F(GateTest, AClockGateAlarmsOpensAndClosesByTheLocalTime) {
    w.LoadGates({GateWorld::Gate({{"Kind", "3"},
                                  {"OpenClock", DateTimeText({2026, 12, 16, 20, 0, 0, 0})},
                                  {"boAlarmRemainTime", "TRUE"},
                                  {"AlarmNotice", "opens in %d"}})});
    TGateObject* g = w.gateList->GateAt(0);
    EXPECT_FALSE(g->boGateOpen);
    auto check = [&](int hour, int minute) {
        SetManualNow(LocalDateTime{2026, 12, 16, hour, minute, 0, 0});
        // The gate's update depends on both clocks: the local time says whether to open, the ticks
        // say when to look again. Each check therefore moves the ticks on by a full interval.
        w.Tick(TGateObject::kClockCheckInterval);
        g->Update(CurTick());
        return bool(g->boGateOpen);
    };
    EXPECT_FALSE(check(19, 59));
    EXPECT_EQ(w.Notices(), std::vector<std::string>{"<Event>: opens in 1"});
    EXPECT_TRUE(check(20, 0));
    EXPECT_TRUE(check(20, 10));
    EXPECT_FALSE(check(20, 11));
    EXPECT_FALSE(check(19, 49));  // 11 minutes before: no alarm
    // Covers all the checks since 19:59 was read, so opening, staying open and closing send no
    // notice either.
    EXPECT_TRUE(w.Notices().empty());
    // Stepping on while every entry is past: the clock list and "0초".
    SetManualNow(LocalDateTime{2026, 12, 17, 0, 0, 0, 0});
    TUser* late = w.Player("LATER", 100, 98);
    w.Step(late, 100, 99);
    const auto lines = w.Lines(late);
    ASSERT_EQ(lines.size(), 1u);
    // The refusal text is one chat line cut by carriage returns: a heading, the clock entries,
    // then the time left, which stops at 0 seconds once the entries are past.
    EXPECT_EQ(lines[0], K("오픈시각은") + "\r" + DateTimeText({2026, 12, 16, 20, 0, 0, 0}) + "\r" + K("0초") +
                            K(" 남았습니다") + "\r");
}

// An open clock gate resets its target map only while nobody is on it; the player stepping in
// counts on his own map.
TEST_F(GateTest, AnOpenClockGateResetsItsTargetOnlyWithoutPlayersOnIt) {
    struct Case {
        const char* what;
        int32_t target;
        bool someoneThere;
        bool reset;
    } cases[] = {{"a player on the target", 2, true, false},
                 {"nobody on the target", 2, false, true},
                 {"the gate's own map", 1, false, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TManager* target = c.target == 2 ? w.field : w.town;
        w.LoadGates({GateWorld::Gate({{"Kind", "3"},
                                      {"ServerId", std::to_string(c.target)},
                                      {"OpenClock", DateTimeText({2026, 12, 16, 20, 0, 0, 0})}})});
        // Opened by the flag instead of the local time. No Update follows before the step, so the
        // clock cannot shut it again.
        w.gateList->GateAt(0)->boGateOpen = 1;
        target->ItemList()->Clear();
        // One item on the ground is the marker: a reset of the map sweeps it away and the count
        // drops from 1 to 0. Clearing first removes what an earlier case without a reset left
        // lying.
        target->ItemList()->AddItemObject(TSubData{}, 0, 0, 30, 30);
        TUser* there = c.someoneThere ? w.Player("THERE" + std::to_string(n), 40, 40, 1000, {}, c.target) : nullptr;
        TUser* u = w.Player("CLOCK" + std::to_string(++n), 100, 98);
        w.Step(u, 100, 99);
        EXPECT_EQ(GateWorld::Target(u), std::make_pair(50, 60));
        EXPECT_EQ(target->ItemList()->Count(), c.reset ? 0 : 1);
        w.Logout(u->Connector->ConnectionId());
        if (there) w.Logout(there->Connector->ConnectionId());
    }
}

// An eject cell inside the gate's own square is a fault of the row, and a player who is on it
// already is not sent there again: every arrival would be one more push.
TEST_F(GateTest, AnEjectCellInsideTheSquareIsAFaultAndDoesNotPushAgain) {
    ClearDataFaults();
    w.LoadGates({GateWorld::Gate({{"EX", "100"}, {"EY", "101"}, {"NeedItem", "PASS:1"}})});
    // Stops the test here if there is no fault, as the next line reads the first entry.
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("eject cell 100,101"), std::string::npos) << DataFaults()[0];
    TUser* onEject = w.Player("ONEJECT", 100, 101);
    // He stands in the square and lacks the PASS, but is already where a push would send him.
    EXPECT_FALSE(onEject->IsMovePending());
    TUser* beside = w.Player("BESIDE", 101, 101);
    // (101, 101) is in the square without being the eject cell, so the push still happens, once,
    // to the faulty cell.
    EXPECT_EQ(GateWorld::Target(beside), std::make_pair(100, 101));
    // A refused step onto the eject cell leaves him there without a second move.
    TUser* walker = w.Player("WALKER", 100, 98);
    w.Step(walker, 100, 101);
    EXPECT_FALSE(walker->IsMovePending());
    EXPECT_EQ(w.Lines(walker), std::vector<std::string>{"PASS" + K(" 이 필요합니다")});
    ClearDataFaults();
}

// An eject cell in another gate's square of the map, or off the grid, is a fault of its row,
// and a push never sends a player into a square that would push him again: two gates ejecting
// into each other's squares would re-place him on every update, for ever.
TEST_F(GateTest, EjectCellsInAnotherGatesSquareOrOffTheGridAreFaultsAndPushNobodyOn) {
    struct Case {
        const char* what;
        std::vector<FixtureRow> gates, gatesEx;
        // In the order they are reported, and compared as a whole, so a fault told twice or in
        // another order fails.
        std::vector<std::string> faults;
        std::pair<uint16_t, uint16_t> login;
    };
    const std::string into = " lies inside the square of the gate ";
    const Case cases[] = {
        {"two gates ejecting into each other's squares",
         {GateWorld::Gate({{"EX", "110"}, {"EY", "100"}}, "A"),
          GateWorld::Gate({{"X", "110"}, {"EX", "100"}, {"EY", "100"}}, "B")},
         {},
         {"CreateGate.SDB : A : the eject cell 110,100" + into + "B",
          "CreateGate.SDB : B : the eject cell 100,100" + into + "A"},
         {100, 100}},
        {"a gate ejecting into an extended gate's square",
         {GateWorld::Gate({{"EX", "110"}, {"EY", "101"}}, "A")},
         {{"EXGATE",
           {{"MapID", "1"},
            {"X", "110"},
            {"Y", "100"},
            {"Width", "3"},
            {"EX", "100"},
            {"EY", "100"},
            {"boRandom", "TRUE"},
            {"RandomCount", "1"},
            {"TargetServerID0", "2"},
            {"TargetX0", "5"},
            {"TargetY0", "5"}}}},
         {"CreateGateEx.SDB : EXGATE : the eject cell 100,100" + into + "A",
          "CreateGate.SDB : A : the eject cell 110,101" + into + "EXGATE"},
         {99, 101}},
        {"an eject cell off the grid",
         {GateWorld::Gate({{"EX", "5000"}, {"EY", "5000"}}, "A")},
         {},
         {"CreateGate.SDB : A : the eject cell 5000,5000 lies off the map's grid of 200 x 200"},
         {0, 0}},
    };
    // The fixed columns do not include the numbered ones for each target. With RandomCount 1 the
    // extended row needs just the set for index 0.
    std::vector<std::string_view> columnsEx(TGateListEx::Columns());
    for (const char* column : {"TargetServerID0", "TargetX0", "TargetY0"}) columnsEx.push_back(column);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearDataFaults();
        w.LoadGates(c.gates);
        // The extended list is loaded second, and its load has to look back at the plain gates:
        // A's eject cell at (110, 101) only becomes a fault once EXGATE's square, 109 to 111,
        // exists. That is why EXGATE's fault comes before A's in the expected list.
        w.gateListEx->LoadFromBytes(MakeTable("GateName", columnsEx, c.gatesEx));
        EXPECT_EQ(DataFaults(), c.faults);
        // A login x of 0 marks a row that checks faults alone. It also skips the clearing at the
        // end of the loop; as the last row it leaves that to the fixture.
        if (c.login.first == 0) continue;
        // The letter comes from the row's place in the array, 0 for A and 1 for B. This needs `c`
        // to be a reference into `cases`; the address of a copy would give nonsense.
        TUser* u = w.Player(std::string("STANDER") + char('A' + (&c - cases)), c.login.first, c.login.second);
        ASSERT_NE(u, nullptr);
        const uint32_t connection = u->Connector->ConnectionId();
        int32_t placed = 0;
        for (int i = 0; i < 20; ++i) {
            u->Update(CurTick());
            // Each placing sends the client a new-map record, so counting these over 20 updates
            // shows a repeated push even if he ends up on the cell where he began.
            for (const auto& r : w.Records(connection)) placed += harness::As<harness::SmNewMap>(r) != nullptr;
        }
        EXPECT_EQ(placed, 0) << "re-placed on " << placed << " of 20 updates";
        EXPECT_EQ(std::make_pair(u->BasicData.X, u->BasicData.Y), c.login);
        w.Logout(connection);
        // Both lists go, since EXGATE would otherwise still be loaded while the next case's plain
        // rows are read and checked.
        w.gateList->Clear();
        w.gateListEx->Clear();
    }
    ClearDataFaults();
}

// A needed item's count that is no number above 0 may ask for nothing: a fault of the row.
TEST_F(GateTest, ANeededItemCountThatIsNoNumberAboveZeroIsAFault) {
    // No number, negative, zero, and a value beyond the 32-bit range: the last one must not be cut
    // down to some count that looks valid.
    for (const char* count : {"x", "-5", "0", "99999999999"}) {
        SCOPED_TRACE(count);
        ClearDataFaults();
        TGateObject* g = w.LoadGates({GateWorld::Gate({{"NeedItem", std::string("KEY:") + count}})});
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(DataFaults().size(), 1u);
        EXPECT_NE(DataFaults()[0].find(std::string("count ") + count), std::string::npos) << DataFaults()[0];
        // The fault does not drop the requirement: the gate loads and KEY stays in its slot.
        EXPECT_EQ(g->CreateData().NeedItem[0].Name.View(), "KEY");
    }
    ClearDataFaults();
    // The toll's count 0 takes every piece, and is no fault.
    w.LoadGates({GateWorld::Gate({{"DelItem", "KEY:0"}})});
    EXPECT_TRUE(DataFaults().empty());
}

// The larger unit hides the smaller: from 19:29:20 there are 30 minutes 40 seconds left and the
// text says 30 minutes. Hours come with minutes (18:20 gives 1 and 40), and seconds appear only in
// the last minute (19:59:15 gives 45).
TEST_F(GateTest, TheClockTextCountsTheTimeLeftInWholeParts) {
    w.LoadGates({GateWorld::Gate({{"Kind", "3"}, {"OpenClock", DateTimeText({2026, 12, 16, 20, 0, 0, 0})}})});
    const TGateObject* g = w.gateList->GateAt(0);
    struct Case {
        LocalDateTime now;
        std::string left;
    };
    const Case cases[] = {{{2026, 12, 16, 18, 20, 0, 0}, K("1시 40분")},
                          {{2026, 12, 16, 19, 29, 20, 0}, K("30분")},
                          {{2026, 12, 16, 19, 59, 15, 0}, K("45초")}};
    for (const Case& c : cases) {
        SetManualNow(c.now);
        const std::string text = g->GetOpenClockText();
        // The text ends in a carriage return, so the search starts one character before it and
        // finds the return that closes the line above. What follows is the last line, the time
        // left.
        EXPECT_EQ(text.substr(text.rfind('\r', text.size() - 2) + 1), c.left + K(" 남았습니다") + "\r");
    }
}

TEST_F(GateTest, BattleGatesOpenByTheLinkAndTheMiniMapListsShownGates) {
    w.LoadGates({GateWorld::Gate({{"Kind", "1"}, {"boShow", "TRUE"}}, "BATTLE"),
                 GateWorld::Gate({{"X", "30"}, {"Y", "40"}, {"boShow", "TRUE"}, {"ViewName", "warp"}}, "WARP"),
                 GateWorld::Gate({{"X", "50"}, {"Kind", "3"}}, "CLOCK"),
                 GateWorld::Gate({{"MapID", "2"}, {"boShow", "TRUE"}}, "FIELD")});
    ASSERT_EQ(w.gateList->Count(), 4);
    w.gateList->SetBattleGateOpen(0);
    // Gates 0, 1 and 2 are of the battle, warp and clock kind. The link's state must move the
    // first alone: the warp gate stays open and the clock gate stays shut in both directions.
    EXPECT_EQ((std::vector<int>{w.gateList->GateAt(0)->boGateOpen, w.gateList->GateAt(1)->boGateOpen,
                                w.gateList->GateAt(2)->boGateOpen}),
              (std::vector<int>{0, 1, 0}));
    w.gateList->SetBattleGateOpen(1);
    EXPECT_EQ((std::vector<int>{w.gateList->GateAt(0)->boGateOpen, w.gateList->GateAt(1)->boGateOpen,
                                w.gateList->GateAt(2)->boGateOpen}),
              (std::vector<int>{1, 1, 0}));
    // Entries are ViewName:X:Y joined by commas, for the shown gates of the asked map. CLOCK is on
    // the town too but lacks boShow, so it is left out.
    EXPECT_EQ(w.gateList->GetGateListText(w.town), "gate:100:100,warp:30:40");
    EXPECT_EQ(w.gateList->GetGateListText(w.field), "gate:100:100");
    // The link down: the battle gate refuses with its own line, the player keeps his place.
    TUser* u = w.Player("FIGHTER", 100, 98);
    w.gateList->SetBattleGateOpen(0);
    w.Step(u, 100, 99);
    EXPECT_EQ(w.Lines(u), std::vector<std::string>{K("지금은 들어갈 수 없습니다.")});
}

// The age exception's items paid at a battle gate go with the hand-over. A hand-over whose entry
// could not be sent brings the player back at once with what he paid, whether he plays on or
// his connection ends at once, and the battle server, which never got him, hears no leave.
TEST_F(GateTest, AHandOverThatNeverWentOutGivesThePaidItemsBack) {
    struct Case {
        const char* what;
        bool sent;
        bool closedAtOnce;  // the connection ends right after the hand-over, else he plays on
        // He starts with two keys and pays one at the gate, so 1 means the payment stood and 2
        // means it was returned.
        int32_t keysBack;
        std::vector<int> battle;  // what the battle server was sent, the close included
    } cases[] = {
        {"the hand-over went out, he came back", true, false, 1, {BATTLE_ENTER}},
        {"the entry never went, he plays on", false, false, 2, {BATTLE_ENTER}},
        {"the entry never went, his connection ends at once", false, true, 2, {BATTLE_ENTER}},
    };
    // At age 10.00 he is under NeedAge 30.00 and over AgeNeedItem 5.00, so the exception applies
    // and costs him one KEY.
    w.LoadGates({GateWorld::Gate({{"Kind", "1"}, {"NeedAge", "3000"}, {"AgeNeedItem", "500"}, {"NeedItem", "KEY:1"}})});
    w.connectors->Links().BattleLinkUp = [] { return true; };
    std::vector<int> battle;
    // The send callback holds a reference to `battle`, while the connectors live on in the
    // fixture. Being declared after the vector, this guard is destroyed first and empties the
    // links before the vector goes, also when an ASSERT leaves the test early.
    struct Unlink {
        TConnectorLinks& links;
        ~Unlink() { links.SendToBattle = nullptr, links.BattleLinkUp = nullptr; }
    } unlink{w.connectors->Links()};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        battle.clear();
        w.connectors->Links().SendToBattle = [&](uint32_t, uint8_t msg, const uint8_t*, size_t) {
            battle.push_back(msg);
            return c.sent;
        };
        const std::string name = "FIGHTER" + std::to_string(++n);
        TUser* u = w.Player(name, 100, 98, 1000, {{"KEY", 2}});
        const uint32_t id = u->Connector->ConnectionId();
        // Kept apart from the player, because after a hand-over that went out he is gone from this
        // world and `u` must not be used to reach the connection.
        TConnector* link = u->Connector;
        w.Step(u, 100, 99);
        // State 1 means the step was accepted and the key taken, but nothing is sent yet. The
        // connector's Update sends the entry: 2 if it went out, back to 0 if it did not.
        ASSERT_EQ(link->BattleState(), 1);
        EXPECT_EQ(w.Held(u, "KEY"), 1);
        link->Update(CurTick());
        EXPECT_EQ(link->BattleState(), c.sent ? 2 : 0);
        EXPECT_EQ(w.users->GetUserByName(name) == nullptr, c.sent) << "gone from this world only when handed over";
        if (c.sent) w.connectors->BattleReturn(id);
        if (!c.closedAtOnce) {
            // Looked up again by name, since the player in the world now need not be the object
            // that stepped into the gate.
            TUser* back = w.users->GetUserByName(name);
            ASSERT_NE(back, nullptr);
            back->Update(CurTick());
            EXPECT_EQ(w.Held(back, "KEY"), c.keysBack);
        }
        const size_t queued = w.connectors->QueuedSaveCount();
        w.Logout(id);
        // The logout must queue exactly one record, so the last one in the queue is his. Counting
        // the keys there proves the refund was saved, also in the case where no update ran in
        // between.
        ASSERT_EQ(w.connectors->QueuedSaveCount(), queued + 1);
        harness::ItemLedger items;
        items.AddRecord(w.connectors->SaveQueue().back());
        EXPECT_EQ(items.Count({"KEY"}), c.keysBack);
        EXPECT_EQ(battle, c.battle);
    }
}

// A connection that ends after the step into a battle gate but before the hand-over goes out
// ends a player still in this world: he leaves it with what he paid given back, his record
// holds what he did last, and the battle server, which never had him, hears nothing. What is
// sent to him afterwards in the same pass goes nowhere.
TEST_F(GateTest, AConnectionEndedBeforeTheHandOverEndsThePlayerHereWithWhatHePaid) {
    struct Case {
        const char* what;
        // Three ways a connection can end. Just the first aims at one connection; the others end
        // all those of a gate, or all there are.
        std::function<void(uint32_t id)> end;
    } cases[] = {
        {"the client closes", [&](uint32_t id) { w.connectors->DeleteConnect(0, id); }},
        {"the gate's link drops", [&](uint32_t) { w.connectors->DeleteGateConnects(0); }},
        {"the server ends him", [&](uint32_t) { w.connectors->EndAllConnectors(); }},
    };
    w.LoadGates({GateWorld::Gate({{"Kind", "1"}, {"NeedAge", "3000"}, {"AgeNeedItem", "500"}, {"NeedItem", "KEY:1"}})});
    std::vector<int> battle;
    w.connectors->Links().BattleLinkUp = [] { return true; };
    w.connectors->Links().SendToBattle = [&](uint32_t, uint8_t msg, const uint8_t*, size_t) {
        battle.push_back(msg);
        // Answers that the send worked, so a hand-over attempted by mistake would show up in
        // `battle` instead of failing quietly.
        return true;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "FIGHTER" + std::to_string(++n);
        TUser* u = w.Player(name, 100, 98, 1000, {{"KEY", 2}});
        const uint32_t id = u->Connector->ConnectionId();
        // What he did since his login: the record the gate brought has no herbs.
        TItemData herb;
        ASSERT_TRUE(ItemClass->GetItemData("HERB", herb));
        herb.Count = 3;
        ASSERT_TRUE(u->HaveItem->AddItem(herb));
        // The connector's Update is deliberately not run after this step, which holds him in state
        // 1: paid, but still a player of this world.
        w.Step(u, 100, 99);
        ASSERT_EQ(u->Connector->BattleState(), 1);
        ASSERT_EQ(w.Held(u, "KEY"), 1);
        const size_t queued = w.connectors->QueuedSaveCount();

        c.end(id);
        EXPECT_EQ(w.users->GetUserByName(name), nullptr) << "gone from this world";
        // He has left the world but is still read through `u`, here and for the late chat line.
        // That works because the dead are freed by EmptyGraveyard, which must stay at the end of
        // the case.
        EXPECT_EQ(u->Connector, nullptr);
        u->SendClass.SendChatMessage("too late", 0);
        w.users->Update(CurTick());
        // Still one record after a pass over the users: the ending and the pass must not both save
        // him.
        ASSERT_EQ(w.connectors->QueuedSaveCount(), queued + 1);
        const TDBRecord& saved = w.connectors->SaveQueue().back();
        // The record starts with the name, closed by a zero byte, where the string ends.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data())), name);
        harness::ItemLedger items;
        items.AddRecord(saved);
        // One key held plus the one paid. The three herbs show that the save was made from the
        // living player and not from the record he logged in with.
        EXPECT_EQ(items.Count({"KEY"}), 2);
        EXPECT_EQ(items.Count({"HERB"}), 3);
        EXPECT_TRUE(battle.empty()) << "no hand-over went out, so nothing to leave";
        EmptyGraveyard();
    }
    // So does one ended at home: his connection is freed before he is.
    TUser* walker = w.Player("WALKER", 100, 90);
    w.connectors->DeleteConnect(0, walker->Connector->ConnectionId());
    walker->SendClass.SendChatMessage("too late", 0);
    EmptyGraveyard();
    w.connectors->Links().SendToBattle = nullptr;
    w.connectors->Links().BattleLinkUp = nullptr;
}

TEST_F(GateTest, TheBudgetedPassRotatesAndMovesOnAfterARemoval) {
    // The budget is a global reached by reference, so the old value is put back on leaving the
    // test, also after a failed ASSERT.
    struct Budget {
        int32_t old = ProcessListBudget();
        ~Budget() { ProcessListBudget() = old; }
    } keep;
    ProcessListBudget() = 40;
    std::vector<FixtureRow> rows;
    // One gate more than the budget of 40, so a single pass cannot reach them all.
    for (int i = 0; i < 41; ++i)
        rows.push_back(GateWorld::Gate({{"X", std::to_string(10 + i)}}, "G" + std::to_string(i)));
    w.LoadGates(rows);
    ASSERT_EQ(w.gateList->Count(), 41);
    w.gateList->Update(CurTick());
    // The first pass visited 0 to 39 and remembers where to go on.
    EXPECT_EQ(w.gateList->RotatingIndex(), 40);
    w.gateList->GateAt(40)->boAllowDelete = 1;
    w.gateList->GateAt(0)->boAllowDelete = 1;
    // Visits 40 (removed), wraps to 0 (removed; the next gate moves in and waits), then 1 ...
    w.gateList->Update(CurTick());
    EXPECT_EQ(w.gateList->Count(), 39);
    // The 40 visits were 40, 0 and then 1 to 38 of the shortened list, which leaves the index at
    // 39. The gate that slid into place 0 used none of them.
    EXPECT_EQ(w.gateList->RotatingIndex(), 39);
    // Within the budget every gate is visited, last to first.
    w.gateList->GateAt(5)->boAllowDelete = 1;
    w.gateList->Update(CurTick());
    EXPECT_EQ(w.gateList->Count(), 38);
}

TEST_F(GateTest, AnUnknownItemIsADataFaultAndEndsTheUsableList) {
    ClearDataFaults();
    w.LoadGates({GateWorld::Gate({{"NeedItem", "NOSUCH:1:PASS:1"}})});
    bool told = false;
    for (const auto& f : DataFaults()) told |= f.find("unknown item NOSUCH") != std::string::npos;
    EXPECT_TRUE(told);
    // The empty first slot ends the list: PASS is not asked for.
    TUser* u = w.Player("FREE", 100, 98);
    w.Step(u, 100, 99);
    // He carries nothing and still changes map, so the PASS behind the empty slot was not checked.
    EXPECT_EQ(u->ServerId, 2);
}

}  // namespace

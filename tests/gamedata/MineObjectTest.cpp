/*
 * Tests the mine tables: mine kinds, guard shapes, groups with their spots, and tool rates. Table
 * text is loaded with LoadFromBytes, or from files when the class is constructed, and then read
 * back through the lookups. Random results are made exact by a scripted source that supplies the
 * draws in order, while longer runs use a fixed seed. Groups also carry state after loading: spots
 * are added to a free list, drawn into a used list and moved between the two. Problems in the data
 * go to a global fault list and failed lookups may write log lines, so tests clear or count both.
 */
#include "gamedata/svMineObject.h"

#include "frame/uGlobal.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {
using Mines = TMineObjectClass;

// The name of the row-name column differs between the four tables, so it is asked for together
// with the columns.
std::string Table(Mines::Table table, const std::vector<FixtureRow>& rows) {
    return MakeTable(Mines::RowNameColumn(table), Mines::Columns(table), rows);
}

// n double-byte characters after a one-byte head (2n + 1 bytes).
std::string Hangul(size_t n) {
    // The single leading byte puts every character on an odd offset, so an 18-byte limit falls
    // inside one. Hangul(9) is 19 bytes: eight characters end at byte 17 and the ninth would need
    // bytes 18 and 19, so a correct cut gives Hangul(8). Without the head, nine whole characters
    // would fit exactly and the cut would prove nothing.
    std::string s = "a";
    for (size_t i = 0; i < n; ++i) s += K("가");
    return s;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The order of the members matters: the folder and the log capture must exist before mines, whose
// constructor reads the folder and logs what it lacks. SetUp runs after all of them are built, so
// it can wipe the faults and lines of that start and let each test count from zero.
struct MineFixture : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedLogCapture log;
    ScopedDefaultGlobal<TItemClass> itemTable{ItemClass};  // before the mines, whose spots name items
    Mines mines;
    void SetUp() override {
        ClearDataFaults();
        log.Clear();  // the tables the empty folder lacks were named as the class started
    }
    void TearDown() override { ClearDataFaults(); }

    // Groups: G1 on map 2 with ranges 0..50 / 50..100, G2 on map 2 with a gap 50..60,
    // G3 on map 3; a second G1 row that lookups must never reach.
    void LoadGroups() {
        // G1B carries the group name G1 with its own kind and count. If a lookup reached it,
        // SILVER or a count of 9 would show up in the results.
        mines.LoadFromBytes(
            Mines::kMineAvail,
            Table(Mines::kMineAvail,
                  {{"G1",
                    {{"GroupName", "G1"},
                     {"MapID", "2"},
                     {"PositionCount", "3"},
                     {"SettingCount", "7"},
                     {"Mine1", "IRON:0:50"},
                     {"Mine2", "GOLD:50:100"}}},
                   {"G2",
                    {{"GroupName", "G2"},
                     {"MapID", "2"},
                     {"PositionCount", "1"},
                     {"Mine1", "IRON:0:50"},
                     {"Mine2", "GOLD:60:100"}}},
                   {"G3", {{"GroupName", "G3"}, {"MapID", "3"}, {"PositionCount", "1"}, {"Mine1", "IRON:0:100"}}},
                   {"G1B", {{"GroupName", "G1"}, {"MapID", "2"}, {"PositionCount", "9"}, {"Mine1", "SILVER:0:100"}}}}));
    }
};
}  // namespace

// A range includes its start and excludes its end: with 0..50 and 50..100, draw 49 is IRON and
// draw 50 is GOLD. A draw that falls in a gap, such as 55 in G2, yields an empty name and is not
// drawn again.
TEST_F(MineFixture, MineKindRangesFirstMatchAndGaps) {
    LoadGroups();
    struct Case {
        const char* group;
        uint32_t draw;
        const char* kind;
    } cases[] = {{"G1", 0, "IRON"}, {"G1", 49, "IRON"}, {"G1", 50, "GOLD"}, {"G1", 99, "GOLD"}, {"G2", 49, "IRON"},
                 {"G2", 50, ""},    {"G2", 55, ""},     {"G2", 59, ""},     {"G2", 60, "GOLD"}, {"G3", 99, "IRON"}};
    for (const Case& c : cases) {
        // The script holds one value, since a call makes one draw.
        ScopedRandomSource rng(Scripted({c.draw}));
        EXPECT_EQ(mines.GetRandomMineName(c.group), c.kind) << c.group << " " << c.draw;
    }
    // An empty script has nothing to hand out, so an unknown group has to be answered before any
    // draw is made.
    ScopedRandomSource noDraw(Scripted({}));
    EXPECT_EQ(mines.GetRandomMineName("NOGROUP"), "");
    EXPECT_EQ(mines.GetRandomMineName("g1"), "") << "group names match exactly";

    const TMineGroupData* g = mines.FindGroup("G1");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Name, "G1");
    EXPECT_EQ(g->MapID, 2);
    EXPECT_EQ(g->PositionCount, 3);
    EXPECT_EQ(g->SettingCount, 7);
    // G1 fills two of the mine cells; the unused slots stay empty with a range of 0.
    EXPECT_TRUE(g->MineName[2].Empty());
    EXPECT_EQ(g->MineEnd[2], 0);
}

// Each cell has the form name:start:end. The numbers are kept in 16 unsigned bits, so -1 becomes
// 65535 and 70000 becomes 70000 - 65536 = 4464. A fourth part is ignored, and missing numbers read
// as 0.
TEST_F(MineFixture, MineCellsAndNameCuts) {
    mines.LoadFromBytes(
        Mines::kMineAvail,
        Table(Mines::kMineAvail, {{"G",
                                   {{"GroupName", Hangul(10)},
                                    {"Mine1", "A:-1:70000"},
                                    {"Mine2", "B: 5:7:9"},
                                    {"Mine3", "C"},
                                    {"Mine4", ""},
                                    {"Mine5", "E:0:100"}}},
                                  {"H", {{"GroupName", "H"}, {"Mine1", Hangul(9) + ":1:2"}, {"Mine2", ":3:4"}}}}));
    // The group is stored under its shortened name, so it is looked up by the 17 bytes that remain
    // of the 21.
    const TMineGroupData* g = mines.FindGroup(Hangul(8));
    ASSERT_NE(g, nullptr) << "the group name is cut before a whole character";
    struct Case {
        const char* name;
        // An empty cell ends the list, so the blank Mine4 keeps E in Mine5 from being read, and
        // the last two slots stay empty.
        uint16_t start, end;
    } cases[] = {{"A", 65535, 4464}, {"B", 5, 7}, {"C", 0, 0}, {"", 0, 0}, {"", 0, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g->MineName[i], cases[i].name) << i;
        EXPECT_EQ(g->MineStart[i], cases[i].start) << i;
        EXPECT_EQ(g->MineEnd[i], cases[i].end) << i;
    }
    const TMineGroupData* h = mines.FindGroup("H");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->MineName[0], Hangul(8));
    EXPECT_TRUE(h->MineName[1].Empty());
    // The cell ":3:4" is not empty itself, only its name is, so its numbers are still stored.
    EXPECT_EQ(h->MineEnd[1], 4) << "an empty kind name does not end the list";
    // One fault per shortened name, in row order; the wrapped and missing numbers of row G raise
    // none.
    const std::vector<std::string> cut = {"G : GroupName", "H : Mine1"};
    ASSERT_EQ(DataFaults().size(), cut.size());
    for (size_t i = 0; i < cut.size(); ++i) {
        EXPECT_NE(DataFaults()[i].find(cut[i]), std::string::npos) << DataFaults()[i];
        EXPECT_NE(DataFaults()[i].find("MineObjectAvail.SDB"), std::string::npos) << DataFaults()[i];
    }
}

// Each draw is an index into the free list as it stands at that moment. The chosen spot leaves
// that list and goes to the end of the used one, so the scripted values have to be worked out
// against a shrinking list.
TEST_F(MineFixture, PositionDraws) {
    LoadGroups();
    {
        // Three draws wanted, two spots there: the third never happens.
        ScopedRandomSource rng(Scripted({1, 0}));
        // Free is S1, S2. Draw 1 takes S2, leaving only S1 for draw 0, hence the used order S2,
        // S1.
        mines.AddFreePosition("G1", "S1");
        mines.AddFreePosition("G1", "S2");
        mines.AssignRandomPositions("G1");
    }
    const TMineGroupData* g1 = mines.FindGroup("G1");
    EXPECT_EQ(g1->UsedPositions, (std::vector<std::string>{"S2", "S1"}));
    EXPECT_TRUE(g1->FreePositions.empty());
    EXPECT_TRUE(mines.IsPositionUsed("G1", "S1"));
    EXPECT_FALSE(mines.IsPositionUsed("G1", "S3"));
    EXPECT_FALSE(mines.IsPositionUsed("NOGROUP", "S1"));

    // One spot: moving its activity hands it straight back.
    mines.AddFreePosition("G3", "ONLY");
    {
        // The first value serves the assignment and the second the move. The freed spot is back in
        // the list before the draw, so it is the only candidate and is chosen again.
        ScopedRandomSource rng(Scripted({0, 0}));
        mines.AssignRandomPositions("G3");
        mines.MovePosition("G3", "ONLY");
    }
    EXPECT_TRUE(mines.IsPositionUsed("G3", "ONLY"));
    EXPECT_TRUE(mines.FindGroup("G3")->FreePositions.empty());

    // The freed spot joins the end of the free list before the draw.
    for (const char* s : {"A", "B", "C"}) mines.AddFreePosition("G2", s);
    {
        // Draw 1 of A, B, C takes B and leaves A, C. The move puts B back at the end, making A, C,
        // B, and draw 0 takes A, so C, B remain free.
        ScopedRandomSource rng(Scripted({1, 0}));
        mines.AssignRandomPositions("G2");  // B
        mines.MovePosition("G2", "B");      // free A, C, B: A
    }
    const TMineGroupData* g2 = mines.FindGroup("G2");
    EXPECT_EQ(g2->UsedPositions, std::vector<std::string>{"A"});
    EXPECT_EQ(g2->FreePositions, (std::vector<std::string>{"C", "B"}));
    {
        // None of these calls may draw: a spot that is free rather than used is not moved, and
        // unknown groups are ignored.
        ScopedRandomSource noDraw(Scripted({}));
        mines.MovePosition("G2", "C");  // not in use
        mines.MovePosition("NOGROUP", "A");
        mines.AddFreePosition("NOGROUP", "A");
        mines.AssignRandomPositions("NOGROUP");
    }
    // The pointer obtained earlier still shows the group's live lists, so it reveals whether the
    // calls above changed anything.
    EXPECT_EQ(g2->UsedPositions, std::vector<std::string>{"A"});

    // Clearing map 2 leaves map 3 alone and the shadowed G1 row untouched.
    mines.ClearMapGroups(2);
    for (const char* group : {"G1", "G2"}) {
        EXPECT_TRUE(mines.FindGroup(group)->UsedPositions.empty()) << group;
        EXPECT_TRUE(mines.FindGroup(group)->FreePositions.empty()) << group;
    }
    EXPECT_TRUE(mines.IsPositionUsed("G3", "ONLY"));
}

// Z leaves PositionCount blank and N has -2. In both cases the free spot must stay where it is and
// the random source must not be touched.
TEST_F(MineFixture, PositionCountsOfZeroOrBelowDrawNothing) {
    mines.LoadFromBytes(
        Mines::kMineAvail,
        Table(Mines::kMineAvail, {{"Z", {{"GroupName", "Z"}}}, {"N", {{"GroupName", "N"}, {"PositionCount", "-2"}}}}));
    ScopedRandomSource noDraw(Scripted({}));
    for (const char* group : {"Z", "N"}) {
        mines.AddFreePosition(group, "S");
        mines.AssignRandomPositions(group);
        EXPECT_EQ(mines.FindGroup(group)->FreePositions, std::vector<std::string>{"S"}) << group;
    }
}

// Checks the invariant behind the spot lists: together, used and free hold every spot exactly
// once, and the number of used spots stays at the group's count of 3. It is checked after each of
// 2000 moves, with a fixed seed so that a failure can be repeated.
TEST_F(MineFixture, MovesKeepEverySpotExactlyOnce) {
    LoadGroups();
    // These must stay in ascending order, because the sorted union of both lists is compared with
    // this vector directly.
    const std::vector<std::string> spots = {"P1", "P2", "P3", "P4", "P5"};
    for (const std::string& s : spots) mines.AddFreePosition("G1", s);
    ScopedRandomSource rng(Seeded(20261215));
    mines.AssignRandomPositions("G1");
    const TMineGroupData* g = mines.FindGroup("G1");
    std::set<std::string> seenUsed;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(g->UsedPositions.size(), 3u);
        // The index cycles through 0, 1 and 2, so each place in the used list is moved in turn.
        mines.MovePosition("G1", g->UsedPositions[size_t(i) % 3]);
        std::vector<std::string> all = g->UsedPositions;
        all.insert(all.end(), g->FreePositions.begin(), g->FreePositions.end());
        ASSERT_EQ(Sorted(all), spots) << "after move " << i;
        seenUsed.insert(g->UsedPositions.begin(), g->UsedPositions.end());
    }
    EXPECT_EQ(seenUsed.size(), spots.size()) << "every spot became active at some point";
}

// The key is the mine name directly followed by the tool name, and the answer is the index of the
// first slot whose range holds the draw, or -1 for none. Slots count from 0, so SFreq3 and EFreq3
// belong to slot 2.
TEST_F(MineFixture, ToolRates) {
    const std::string longMine = Hangul(10);       // 21 bytes
    const std::string longTool = "LONGPICKAXE12";  // 13 more: 34 in all
    // Row 4 repeats IRON and PICK with a range covering every draw. The first row wins, which is
    // why draw 9000 still gives -1 and not 0. In row 2 the ranges overlap, and draw 5500 goes to
    // the earlier slot 0. The end 75536 is 65536 + 10000, so draw 9999 lies in the tenth slot
    // whether the end is held whole or in 16 bits.
    mines.LoadFromBytes(
        Mines::kToolRate,
        Table(Mines::kToolRate, {{"1",
                                  {{"Mine", "IRON"},
                                   {"Tool", "PICK"},
                                   {"SFreq1", "0"},
                                   {"EFreq1", "5000"},
                                   {"SFreq2", "5000"},
                                   {"EFreq2", "9000"}}},
                                 {"2",
                                  {{"Mine", "IRON"},
                                   {"Tool", "AXE"},
                                   {"SFreq1", "0"},
                                   {"EFreq1", "6000"},
                                   {"SFreq2", "5000"},
                                   {"EFreq2", "9000"},
                                   {"SFreq10", "9999"},
                                   {"EFreq10", "75536"}}},
                                 {"3", {{"Mine", longMine}, {"Tool", longTool}, {"SFreq3", "0"}, {"EFreq3", "10000"}}},
                                 {"4", {{"Mine", "IRON"}, {"Tool", "PICK"}, {"SFreq1", "0"}, {"EFreq1", "10000"}}}}));
    struct Case {
        std::string key;
        uint32_t draw;
        int32_t slot;
    } cases[] = {{"IRONPICK", 0, 0},     {"IRONPICK", 4999, 0},       {"IRONPICK", 5000, 1}, {"IRONPICK", 8999, 1},
                 {"IRONPICK", 9000, -1}, {"IRONPICK", 9999, -1},      {"IRONAXE", 5500, 0},  {"IRONAXE", 6000, 1},
                 {"IRONAXE", 9999, 9},   {longMine + longTool, 42, 2}};
    for (const Case& c : cases) {
        ScopedRandomSource rng(Scripted({c.draw}));
        EXPECT_EQ(mines.GetToolRate(c.key), c.slot) << c.key << " " << c.draw;
    }
    ScopedRandomSource noDraw(Scripted({}));
    // The first 32 bytes of the long key match nothing, so the key is kept whole and not
    // shortened. A mine name alone or a different letter case does not match either.
    for (const std::string& key : {std::string("IRON"), std::string("ironpick"), (longMine + longTool).substr(0, 32)})
        EXPECT_EQ(mines.GetToolRate(key), -1) << key;
    // The 34-byte key is reported as a fault, yet its row stays usable, as the draw of 42 above
    // shows.
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("ToolRate.SDB : 3 : "), std::string::npos) << DataFaults()[0];
    EXPECT_NE(DataFaults()[0].find(longMine + longTool), std::string::npos) << DataFaults()[0];
}

TEST_F(MineFixture, MineKindRows) {
    // Puts a fresh item table in the global for this test. It has to be filled before the mine
    // rows are loaded, because item names are looked up during that load.
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    items->LoadItemsFromBytes(
        MakeTable("Name", TItemClass::ItemColumns(), {{"IRONORE", {}}, {"GOLD", {}}, {"SILVER", {}}}));
    // The lists end in different ways. Deposits stops at an empty part, so "1::3" keeps only the
    // 1. DropMop is read as name and count pairs and stops at an empty name, so BEAR after "::3"
    // is never reached. Parts beyond the slots are dropped: five deposits, three intervals and
    // five drops are kept.
    mines.LoadFromBytes(
        Mines::kMineObject,
        Table(Mines::kMineObject,
              {{"IRON",
                {{"ViewName", Hangul(9)},
                 {"PickConst", "20"},
                 {"Deposits", "3:5:8"},
                 {"Item1", "IRONORE"},
                 {"Item2", "NOPE"},
                 {"Item3", "GOLD"},
                 {"Item5", "NOTREAD"},
                 {"Sound", "12:3"},
                 {"RegenIntervals", "1000:2000"},
                 {"DropMop", "TOKKI:1:WOLF:2::3:BEAR:1"}}},
               {"GOLD", {{"Deposits", "1::3"}, {"RegenIntervals", "1:2:3:4"}, {"DropMop", "A:1:B:1:C:1:D:1:E:1:F:1"}}},
               {"WIDE", {{"Deposits", "1:2:3:4:5:6"}, {"Item1", "SILVER"}, {"DropMop", "TOKKI"}}}}));
    EXPECT_EQ(mines.Count(Mines::kMineObject), 3);
    struct Case {
        const char* name;
        std::vector<int16_t> deposits;
        std::vector<int32_t> regen;
        std::vector<std::string> items, drops;
    } cases[] = {
        {"IRON",
         {3, 5, 8, 0, 0},
         {1000, 2000, 0},
         {"IRONORE", "", "GOLD", "", "", "", "", "", "", ""},
         {"TOKKI", "WOLF", "", "", ""}},
        {"GOLD", {1, 0, 0, 0, 0}, {1, 2, 3}, {"", "", "", "", "", "", "", "", "", ""}, {"A", "B", "C", "D", "E"}},
        {"WIDE", {1, 2, 3, 4, 5}, {0, 0, 0}, {"SILVER", "", "", "", "", "", "", "", "", ""}, {"TOKKI", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        const TMineObjectData* d = mines.GetMineObjectData(c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(std::vector<int16_t>(d->Deposits, d->Deposits + 5), c.deposits) << c.name;
        EXPECT_EQ(std::vector<int32_t>(d->RegenIntervals, d->RegenIntervals + 3), c.regen) << c.name;
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(d->Items[i].Name, c.items[size_t(i)]) << c.name << " item " << i;
            // A found item gets a count of 1. NOPE is unknown, so its slot stays empty, but
            // reading goes on and GOLD still lands in the third slot.
            EXPECT_EQ(d->Items[i].Count, c.items[size_t(i)].empty() ? 0 : 1) << c.name << " item " << i;
        }
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d->DropMop[i].Name, c.drops[size_t(i)]) << c.name << " drop " << i;
    }
    const TMineObjectData* iron = mines.GetMineObjectData("IRON");
    EXPECT_EQ(iron->PickConst, 20);
    EXPECT_EQ(iron->ViewName, Hangul(8));
    EXPECT_EQ(iron->Sound.SoundNumber, 12);
    EXPECT_EQ(iron->DropMop[1].Count, 2);
    // A drop without a number keeps its name and gets a count of 0.
    EXPECT_EQ(mines.GetMineObjectData("WIDE")->DropMop[0].Count, 0);
    EXPECT_EQ(log.Count("Item Not Found NOPE"), 1u);
    EXPECT_EQ(log.Count("NOTREAD"), 0u) << "the empty Item4 ends the list";
    // The single fault is the shortened view name; the unknown item is written to the log and is
    // not a data fault.
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("IRON : ViewName"), std::string::npos) << DataFaults()[0];

    // The load has already logged the unknown item, so the log is emptied to let the failed lookup
    // be compared as the only line.
    log.Clear();
    EXPECT_EQ(mines.GetMineObjectData("iron"), nullptr);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"MineObject Data Not Found  iron"});
}

// Shapes are kept in signed 16 bits and steps in unsigned 8 bits: 70000 is stored as 4464, -3
// stays -3, and SStep 257 becomes 1. When two rows share a shape the first one answers, so the 9
// of row 2 never shows.
TEST_F(MineFixture, ShapeRows) {
    mines.LoadFromBytes(
        Mines::kMineShape,
        Table(Mines::kMineShape,
              {{"1", {{"Shape", "40"}, {"SStep", "257"}, {"EStep", "2"}, {"GuardPos", "1:0:0:1:0:0:2:2"}}},
               {"2", {{"Shape", "40"}, {"SStep", "9"}}},
               {"3", {{"Shape", "70000"}, {"GuardPos", "1:1:2:2:3:3:4:4:5:5:6:6:7:7:8:8:9:9:10:10:11:11"}}},
               {"4", {{"Shape", "-3"}, {"GuardPos", "-1:300:0:5:7"}}}}));
    struct Case {
        int32_t shape;
        uint8_t sstep, estep;
        // GuardPos is read as x:y pairs. The pair 0:0 ends the list, which is why 2:2 in row 1 is
        // lost, while 0:5 in row 4 counts because only one half is zero. In signed 8 bits 300
        // becomes 300 - 256 = 44, a last x without its y gets 0, and the eleventh pair of row 3 is
        // dropped.
        std::vector<int8_t> x, y;
    } cases[] = {{40, 1, 2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
                 {4464, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                 {-3, 0, 0, {-1, 0, 7, 0, 0, 0, 0, 0, 0, 0}, {44, 5, 0, 0, 0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        const TMineShapeData* d = mines.GetShapeData(c.shape);
        ASSERT_NE(d, nullptr) << c.shape;
        EXPECT_EQ(d->SStep, c.sstep) << c.shape;
        EXPECT_EQ(d->EStep, c.estep) << c.shape;
        EXPECT_EQ(std::vector<int8_t>(d->GuardX, d->GuardX + 10), c.x) << c.shape;
        EXPECT_EQ(std::vector<int8_t>(d->GuardY, d->GuardY + 10), c.y) << c.shape;
    }
    EXPECT_EQ(mines.GetShapeData(41), nullptr);
    EXPECT_EQ(mines.GetShapeData(70000), nullptr) << "the key is the stored 16-bit shape";
    // A missing shape gives a plain null without a log line, unlike a missing mine kind.
    EXPECT_TRUE(log.Lines().empty());
}

// The constructor does the reading, so the files must be written before the second object is
// created. The fixture's own mines was built while the folder was still empty.
TEST_F(MineFixture, StartUpReadsTheFourFilesAndReportsAMissingColumnOnce) {
    std::vector<std::string_view> lacking = Mines::Columns(Mines::kMineObject);
    // Leaving a name out of the header makes the column itself absent, which is a different case
    // from a blank cell.
    lacking.erase(std::find(lacking.begin(), lacking.end(), "Item7"));
    dir.Write("Init/MineObject.SDB", MakeTable("Name", lacking, {{"IRON", {{"Item1", "X"}}}, {"COPPER", {}}}));
    dir.Write("Init/MineObjectShape.SDB", Table(Mines::kMineShape, {{"1", {{"Shape", "40"}}}}));
    dir.Write("Init/MineObjectAvail.SDB", Table(Mines::kMineAvail, {{"G", {{"GroupName", "G"}}}}));
    dir.Write("Init/ToolRate.SDB", Table(Mines::kToolRate, {{"1", {{"Mine", "IRON"}}}, {"2", {}}}));
    Mines loaded;
    // Both mine kinds load despite the missing column, and the tool row with no cells filled is
    // counted as well.
    for (auto [table, rows] :
         {std::pair{Mines::kMineObject, 2}, {Mines::kMineShape, 1}, {Mines::kMineAvail, 1}, {Mines::kToolRate, 2}})
        EXPECT_EQ(loaded.Count(table), rows) << table;
    // Two rows lack Item7 but there is one fault, so the report belongs to the header and not to
    // each row.
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("Item7"), std::string::npos) << DataFaults()[0];

    loaded.Clear();
    for (Mines::Table table : {Mines::kMineObject, Mines::kMineShape, Mines::kMineAvail, Mines::kToolRate})
        EXPECT_EQ(loaded.Count(table), 0) << table;
    EXPECT_EQ(mines.Count(Mines::kMineObject), 0) << "missing files leave the lists empty";
}

TEST_F(MineFixture, HostileBytesLoadAndEveryOperationStaysSafe) {
    const std::string big(300, ':');
    // The length is given because the text starts with a zero byte; built from the bare literal,
    // the string would end there and be empty.
    const std::string junk = std::string("\0\xff\x81,\r\n\r\n,,", 10);
    const std::vector<std::string> inputs = {
        "",
        junk,
        "Name\r\n" + big + "\r\n",
        Table(Mines::kMineObject, {{"M",
                                    {{"Deposits", big},
                                     {"RegenIntervals", "-99999999999:x:"},
                                     {"DropMop", big},
                                     {"Sound", "::::"},
                                     {"Item1", big}}}}),
        Table(Mines::kMineShape, {{"1", {{"Shape", "x"}, {"GuardPos", big + "1"}}}}),
        Table(Mines::kMineAvail,
              {{"G", {{"GroupName", "G"}, {"PositionCount", "32767"}, {"Mine1", big}, {"Mine2", "::"}}}}),
        Table(Mines::kToolRate, {{"1", {{"Mine", big}, {"Tool", big}, {"EFreq1", "-1"}}}}),
    };
    // A seeded source is used because the number of draws differs from input to input, so a script
    // could not be written for them.
    ScopedRandomSource rng(Seeded(7));
    for (const std::string& bytes : inputs) {
        // Each text goes to all four loaders, so a table also meets headers meant for another one.
        for (Mines::Table table : {Mines::kMineObject, Mines::kMineShape, Mines::kMineAvail, Mines::kToolRate})
            mines.LoadFromBytes(table, bytes);
        mines.ClearMapGroups(0);
        mines.AddFreePosition("G", "S");
        // With PositionCount 32767 and one free spot, the draws must end when the list runs out,
        // not when the count is reached.
        mines.AssignRandomPositions("G");
        mines.MovePosition("G", "S");
        // What matters is the bound: whatever was loaded, a kind name stays within the 18 bytes a
        // stored name may have.
        EXPECT_TRUE(mines.GetRandomMineName("G").size() <= 18);
        // -1 is the answer for no match, so this accepts a slot or a miss and rules out any other
        // negative value.
        EXPECT_GE(mines.GetToolRate(std::string(128, ':') + std::string(128, ':')), -1);
        (void)mines.GetMineObjectData("M");
        (void)mines.GetShapeData(0);
    }
}

/*
 * Exercises gathering spots from table rows to released monsters. Mine kinds, groups and tool
 * rates are loaded from small in-memory tables, spots are placed on a 64 x 64 map, and players
 * strike them by message. The fixture swaps the global item, monster and mine tables for its own,
 * so its tests start from the same rows. A typical test loads spots, finds the active ones, takes
 * units until the deposit is empty, and then moves the clock together with the list's updates to
 * see the activity pass on. What the spots show is compared with the positions the group records
 * as used.
 */
#include "world/MineObj.h"

#include "common/TestSupport.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/uMonster.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svMonster.h"
#include "platform/Cp949.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {
using Mines = TMineObjectClass;

std::string MineTable(Mines::Table table, const std::vector<FixtureRow>& rows) {
    return MakeTable(Mines::RowNameColumn(table), Mines::Columns(table), rows);
}

struct Spot {
    std::string name, group;
    int x, y, shape = 40;
};

// Fields are joined without quoting, so a name or group must hold no comma. A row ends with a
// comma and CRLF, as the header does: "A,G1,10,20,41,\r\n".
std::string SpotTable(const std::vector<Spot>& spots) {
    std::string out = "Name,GroupName,X,Y,Shape,\r\n";
    for (const Spot& s : spots)
        out += s.name + "," + s.group + "," + std::to_string(s.x) + "," + std::to_string(s.y) + "," +
               std::to_string(s.shape) + ",\r\n";
    return out;
}

// Map 1 with gathering allowed. Mine kinds: IRON (deposit 3, ORE by the PICK, two rats when
// exhausted, regrowth 10, 20 or 30 s), EMPTY (deposit 0, regrowth 0), QUICK (deposit 1,
// regrowth 0). Groups: G5 (2 of its spots active), G1 (1), G3 (3), G0 of EMPTY, GQ of QUICK.
struct MineWorld : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedRandomSource random{std::make_unique<Mt19937Source>(7)};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    ScopedGlobal<Mines> mines{MineObjectClass, std::make_unique<Mines>()};
    // Declared after the scoped tables and therefore destroyed before them, so the tables are
    // still in place while the world ends.
    CreatureWorld world{64, 64};

    void SetUp() override {
        world.map->boPick = 1;
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), {{"ORE", {{"ViewName", "Ore"}}}}));
        monsters->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), {{"Rat", {{"Life", "100"}}}}));
        // RegenIntervals counts clock ticks of 10 ms, so 1000 is 10 s. EMPTY names no item because
        // a deposit of 0 has nothing to give.
        mines->LoadFromBytes(
            Mines::kMineObject,
            MineTable(
                Mines::kMineObject,
                {{"IRON",
                  {{"ViewName", "IronVein"},
                   {"PickConst", "20"},
                   {"Deposits", "3:3:3:3:3"},
                   {"Item1", "ORE"},
                   {"RegenIntervals", "1000:2000:3000"},
                   {"DropMop", "Rat:2"}}},
                 {"EMPTY", {{"ViewName", "Dry"}, {"Deposits", "0"}, {"RegenIntervals", "0"}}},
                 {"QUICK",
                  {{"ViewName", "Quick"}, {"Deposits", "1:1:1:1:1"}, {"Item1", "ORE"}, {"RegenIntervals", "0"}}}}));
        // GuardPos is read as x:y pairs. Shape 41 gives (1, 0) and (0, 1); then the pair (0, 0)
        // ends the list, so (5, 5) must not show up in a footprint.
        mines->LoadFromBytes(
            Mines::kMineShape,
            MineTable(Mines::kMineShape,
                      {{"1", {{"Shape", "40"}, {"SStep", "1"}, {"EStep", "1"}, {"GuardPos", "0:0"}}},
                       {"2", {{"Shape", "41"}, {"SStep", "1"}, {"EStep", "3"}, {"GuardPos", "1:0:0:1:0:0:5:5"}}}}));
        auto group = [](const char* name, const char* count, const char* mine) {
            return FixtureRow{name, {{"GroupName", name}, {"MapID", "1"}, {"PositionCount", count}, {"Mine1", mine}}};
        };
        mines->LoadFromBytes(
            Mines::kMineAvail,
            MineTable(Mines::kMineAvail,
                      {group("G5", "2", "IRON:0:100"), group("G1", "1", "IRON:0:100"), group("G3", "3", "IRON:0:100"),
                       group("G0", "1", "EMPTY:0:100"), group("GQ", "1", "QUICK:0:100")}));
        // The range 0 to 10000 makes each unit taken with the PICK an ORE, so tests can count
        // units without allowing for misses. No other tool has a row, which the AXE test relies
        // on.
        mines->LoadFromBytes(
            Mines::kToolRate,
            MakeTable("Index", Mines::Columns(Mines::kToolRate),
                      {{"1", {{"Mine", "IRON"}, {"Tool", "PICK"}, {"SFreq1", "0"}, {"EFreq1", "10000"}}},
                       {"2", {{"Mine", "QUICK"}, {"Tool", "PICK"}, {"SFreq1", "0"}, {"EFreq1", "10000"}}}}));
    }

    TMineObjectList& List() { return *world.map->MineObjectList(); }
    void Load(const std::vector<Spot>& spots) { List().LoadFromBytes(SpotTable(spots)); }
    TMineObject* Named(const std::string& spot) {
        for (int32_t i = 0; i < List().Count(); ++i)
            if (List().SpotAt(i)->SpotName() == spot) return List().SpotAt(i);
        return nullptr;
    }
    // Sorted, as is Used, so that the two can be compared directly whatever the order in which the
    // group handed out its positions.
    std::vector<std::string> Active() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < List().Count(); ++i)
            if (List().SpotAt(i)->IsMineActive()) out.push_back(List().SpotAt(i)->SpotName());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> Used(const std::string& group) {
        std::vector<std::string> used = mines->FindGroup(group)->UsedPositions;
        std::sort(used.begin(), used.end());
        return used;
    }
    // The clock moves first and the spots are then updated with the new time, in small steps so
    // that a change is seen soon after it is due. Ticks are rounded up to whole steps: Run(15)
    // advances 20.
    void Run(uint32_t ticks, uint32_t step = 10) {
        for (uint32_t t = 0; t < ticks; t += step) {
            world.Advance(step);
            List().Update(world.Now());
        }
    }
    // A stroke's unit: the item the spot put into the sub data ("" for none).
    std::string Take(TestObject* gatherer, TMineObject* spot, const std::string& tool = "PICK") {
        TSubData sub;
        sub.SetText(tool);
        gatherer->SendLocalMessage(spot->BasicData.Id, FM_GATHERITEM, sub, gatherer->BasicData);
        return sub.ItemData.Name.Str();
    }
    TestObject* NextTo(TMineObject* spot, uint8_t race = RACE_USER) {
        return world.AddObserver(uint16_t(spot->GetPosX()), uint16_t(spot->GetPosY() + 1), race);
    }
};

TEST_F(MineWorld, SpotsTakeTheirRowsShapeAndNoLookUntilActive) {
    Load({{"A", "G1", 10, 20, 41}, {"B", "G1", 30, 20, 99}});
    TMineObject* a = Named("A");
    TMineObject* b = Named("B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetPosX(), 10);
    EXPECT_EQ(a->GetPosY(), 20);
    EXPECT_EQ(a->BasicData.Race, RACE_DYNAMICOBJECT);
    EXPECT_EQ(a->BasicData.ClassKind, CLASS_MINE);
    EXPECT_TRUE(IsDynamicObjectId(a->BasicData.Id));
    EXPECT_TRUE(a->boReg);
    // Shape 41: frames 1 to 3, footprint up to the first (0, 0) pair.
    EXPECT_EQ(a->BasicData.NextX, 1);
    EXPECT_EQ(a->BasicData.NextY, 3);
    EXPECT_EQ(a->BasicData.MotionKind, 1);
    EXPECT_EQ(FootprintCount(a->BasicData), 2u);
    EXPECT_EQ(a->BasicData.FootDx[0], 1);
    EXPECT_EQ(a->BasicData.FootDy[1], 1);
    // An unknown shape: no frames, no footprint.
    EXPECT_EQ(b->BasicData.NextX, 0);
    EXPECT_EQ(b->BasicData.MotionKind, 1);
    EXPECT_EQ(FootprintCount(b->BasicData), 0u);
    // One of the two holds the kind, shown by its names; the other shows nothing.
    ASSERT_EQ(Active().size(), 1u);
    TMineObject* on = a->IsMineActive() ? a : b;
    TMineObject* off = on == a ? b : a;
    EXPECT_EQ(GetFixedText(on->BasicData.Name), "IRON");
    EXPECT_EQ(GetFixedText(on->BasicData.ViewName), "IronVein");
    EXPECT_EQ(on->Deposit(), 3);
    EXPECT_EQ(GetFixedText(off->BasicData.Name), "");
    EXPECT_EQ(GetFixedText(off->BasicData.ViewName), "");
}

TEST_F(MineWorld, AGroupKeepsItsCountOfActiveSpotsOverManyHandovers) {
    Load(
        {{"S1", "G5", 10, 10}, {"S2", "G5", 20, 10}, {"S3", "G5", 30, 10}, {"S4", "G5", 40, 10}, {"S5", "G5", 50, 10}});
    ASSERT_EQ(Active().size(), 2u);
    EXPECT_EQ(Active(), Used("G5"));
    std::vector<TestObject*> gatherers;
    // gatherers[i] stands beside SpotAt(i); the rounds below rely on the two indexes matching.
    for (int32_t i = 0; i < List().Count(); ++i) gatherers.push_back(NextTo(List().SpotAt(i)));
    std::set<std::string> everActive;
    for (int round = 0; round < 12; ++round) {
        // Exhaust the first active spot, then give it its longest regrowth and the check.
        int32_t i = 0;
        while (!List().SpotAt(i)->IsMineActive()) ++i;
        while (List().SpotAt(i)->Deposit() > 0) Take(gatherers[size_t(i)], List().SpotAt(i));
        // 3000 ticks cover the longest regrowth, kCheckInterval the wait until the newly chosen
        // spot notices that it is active, and the last 10 one more update step. With less time the
        // group could already name a spot that does not show itself yet, and the comparison below
        // would fail.
        Run(3000 + TMineObject::kCheckInterval + 10);
        ASSERT_EQ(Used("G5").size(), 2u) << "round " << round;
        ASSERT_EQ(Active(), Used("G5")) << "round " << round;
        for (const auto& s : Active()) everActive.insert(s);
    }
    EXPECT_GT(everActive.size(), 2u);
}

TEST_F(MineWorld, ADepositOfThreeYieldsThreeUnitsThenReleasesItsMonstersOnTheDiagonal) {
    Load({{"A", "G1", 20, 20}});
    TMineObject* spot = Named("A");
    ASSERT_TRUE(spot && spot->IsMineActive());
    TestObject* gatherer = NextTo(spot);
    TestObject* watcher = world.AddObserver(24, 24);
    for (int unit = 0; unit < 3; ++unit) EXPECT_EQ(Take(gatherer, spot), "ORE") << unit;
    EXPECT_EQ(spot->Deposit(), 0);
    // Exhausted is not yet inactive: the spot keeps its place in the group until the regrowth time
    // has passed, but it shows no names meanwhile.
    EXPECT_TRUE(spot->IsMineActive());
    EXPECT_EQ(GetFixedText(spot->BasicData.Name), "");
    EXPECT_EQ(GetFixedText(spot->BasicData.ViewName), "");
    EXPECT_EQ(watcher->CountOf(FM_CHANGEPROPERTY), 1u);
    TMonsterList& mobs = *world.map->MonsterList();
    ASSERT_EQ(mobs.Count(), 2);
    for (int32_t i = 0; i < mobs.Count(); ++i) {
        const TBasicData& m = mobs.At(i)->BasicData;
        EXPECT_EQ(GetFixedText(m.Name), "Rat");
        // The offset from the spot must be the same on both axes and at most 2, so (21, 21) is
        // fine and (21, 20) is not.
        const int r = m.X - 20;
        EXPECT_TRUE(r >= 0 && r <= 2 && m.Y - 20 == r) << m.X << "," << m.Y;
    }
    // Nothing more to take: the unit is refused and a stroke is told so.
    EXPECT_EQ(Take(gatherer, spot), "");
    EXPECT_EQ(mobs.Count(), 2);
    TSubData stroke;
    gatherer->SendLocalMessage(0, FM_GATHER, stroke, gatherer->BasicData);
    EXPECT_EQ(gatherer->CountOf(FM_SYSMSG), 1u);
    EXPECT_EQ(gatherer->CountOf(FM_GATHEROK), 0u);
}

TEST_F(MineWorld, AnExhaustedSpotHandsOverAfterOneOfItsRegrowthTimes) {
    Load({{"A", "G1", 10, 10}, {"B", "G1", 20, 10}});
    TestObject* nearA = NextTo(Named("A"));
    TestObject* nearB = NextTo(Named("B"));
    std::set<uint32_t> delays;
    for (int round = 0; round < 15; ++round) {
        TMineObject* spot = Named("A")->IsMineActive() ? Named("A") : Named("B");
        ASSERT_TRUE(spot->IsMineActive());
        while (spot->Deposit() > 0) Take(spot == Named("A") ? nearA : nearB, spot);
        const uint32_t exhausted = world.Now();
        while (spot->IsMineActive() && world.Now() - exhausted < 4000) Run(10);
        ASSERT_FALSE(spot->IsMineActive());
        // Update steps and regrowth times are both multiples of 10 and taking units does not move
        // the clock, so the delay comes out exactly. Fifteen rounds with the fixed seed are enough
        // to meet all three times.
        delays.insert(world.Now() - exhausted);
        // The spot that took the activity shows its kind within the next 5 seconds.
        const uint32_t handedOver = world.Now();
        // The group names the next holder at once, while that spot turns active a little later, at
        // its own check.
        TMineObject* next = Named(Used("G1").at(0));
        while (!next->IsMineActive() && world.Now() - handedOver < 1000) Run(10);
        EXPECT_TRUE(next->IsMineActive());
        EXPECT_LE(world.Now() - handedOver, TMineObject::kCheckInterval);
        EXPECT_EQ(GetFixedText(next->BasicData.ViewName), "IronVein");
    }
    EXPECT_EQ(delays, (std::set<uint32_t>{1000, 2000, 3000}));
}

TEST_F(MineWorld, NothingToTakeOrNoRegrowthTimeHandsOverAtTheNextUpdate) {
    struct Case {
        const char* group;
        int units;  // taken before the handover
    } cases[] = {{"G0", 0}, {"GQ", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Load({{"A", c.group, 10, 10}, {"B", c.group, 20, 10}});
        TMineObject* spot = Named(Used(c.group).at(0));
        TestObject* gatherer = NextTo(spot);
        ASSERT_TRUE(spot->IsMineActive());
        for (int i = 0; i < c.units; ++i) EXPECT_EQ(Take(gatherer, spot), "ORE");
        EXPECT_EQ(spot->Deposit(), 0);
        EXPECT_EQ(GetFixedText(spot->BasicData.ViewName), "");
        Run(10);
        EXPECT_FALSE(spot->IsMineActive());
        EXPECT_EQ(Used(c.group).size(), 1u);
    }
}

TEST_F(MineWorld, OnlyAPlayerInViewWhoseStrokeReachesTheSpotIsAnswered) {
    Load({{"A", "G1", 20, 20}});
    TMineObject* spot = Named("A");
    struct Case {
        const char* what;
        int dx, dy;
        uint8_t race;
        uint8_t pick;
        bool answered;
    } cases[] = {
        {"player next to it", 1, 1, RACE_USER, 1, true},
        {"player three cells away", 3, 0, RACE_USER, 1, false},
        {"monster next to it", 0, 1, RACE_MONSTER, 1, false},
        {"map without gathering", 0, 1, RACE_USER, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.map->boPick = c.pick;
        TestObject* sender = world.AddObserver(uint16_t(20 + c.dx), uint16_t(20 + c.dy), c.race);
        // The first case takes a unit, 3 to 2, so the deposit is compared with its value before
        // the case and not with 3.
        const int32_t before = spot->Deposit();
        TSubData stroke;
        sender->SendLocalMessage(0, FM_GATHER, stroke, sender->BasicData);
        EXPECT_EQ(sender->CountOf(FM_GATHEROK), c.answered ? 1u : 0u);
        // The unit is asked for even when the stroke got no answer: the spot must refuse the two
        // messages independently.
        EXPECT_EQ(Take(sender, spot), c.answered ? "ORE" : "");
        EXPECT_EQ(spot->Deposit(), before - (c.answered ? 1 : 0));
    }
    // A stranger on another map is not in the spot's view at all.
    PlacedObject stranger(nullptr, AllocUserId(), 20, 21, RACE_USER, "X");
    TSubData sub;
    sub.SetText("PICK");
    spot->FieldProc(spot->BasicData.Id, FM_GATHERITEM, stranger.BasicData, sub);
    EXPECT_EQ(sub.ItemData.Name.Str(), "");
}

TEST_F(MineWorld, AStrokeIsAnsweredWithTheRateAndTheGathererTakesItsUnitsInTheAnswer) {
    Load({{"A", "G1", 20, 20}});
    TMineObject* spot = Named("A");
    TestObject* gatherer = NextTo(spot);
    // As a player's gathering does: each answer's rate ends in a unit asked for at once.
    std::vector<int32_t> rates;
    std::vector<std::string> taken;
    // The answer arrives inside the send of the stroke, so the unit is taken while that send is
    // still running. The message test has to come first: Owner is a mine object when the sender is
    // the spot, as it is for FM_GATHEROK, and the handler stays installed longer than the two
    // vectors it fills.
    gatherer->onMessage = [&](int32_t, uint16_t msg, TBasicData& s, TSubData& sub) {
        if (msg != FM_GATHEROK) return;
        rates.push_back(sub.HitData.GatherRate);
        taken.push_back(Take(gatherer, static_cast<TMineObject*>(s.Owner)));
    };
    for (int stroke = 0; stroke < 4; ++stroke) {
        TSubData hit;
        gatherer->SendLocalMessage(0, FM_GATHER, hit, gatherer->BasicData);
    }
    // 20 is IRON's PickConst. Three strokes use up the deposit of 3, and the fourth gets the
    // system message instead of a rate.
    EXPECT_EQ(rates, (std::vector<int32_t>{20, 20, 20}));
    EXPECT_EQ(taken, (std::vector<std::string>{"ORE", "ORE", "ORE"}));
    EXPECT_EQ(gatherer->CountOf(FM_SYSMSG), 1u);
    EXPECT_EQ(world.map->MonsterList()->Count(), 2);
}

TEST_F(MineWorld, AToolWithoutARateRowTakesAUnitForNothing) {
    Load({{"A", "G1", 20, 20}});
    TMineObject* spot = Named("A");
    TestObject* gatherer = NextTo(spot);
    // Without a rate row there is no item to draw, yet the unit is used up all the same: 3 becomes
    // 2.
    EXPECT_EQ(Take(gatherer, spot, "AXE"), "");
    EXPECT_EQ(spot->Deposit(), 2);
}

TEST_F(MineWorld, TheInfoTextListsActiveSpotsFromTheLast) {
    EXPECT_EQ(List().GetInfoText(), "");
    Load({{"A", "G3", 10, 11}, {"B", "G3", 20, 21}, {"C", "G3", 30, 31}});
    // G3 activates three spots, so all of them are listed whatever the draw. A space follows an
    // entry, but the second of a pair ends its line with \r; the entry left over therefore ends
    // with a space.
    EXPECT_EQ(List().GetInfoText(),
              "[MineObjectList]\r"
              "IRON (30,31) Deposit(3) "
              "IRON (20,21) Deposit(3)\r"
              "IRON (10,11) Deposit(3) ");
}

TEST_F(MineWorld, AReloadStartsTheGroupAfresh) {
    Load({{"S1", "G5", 10, 10}, {"S2", "G5", 20, 10}, {"S3", "G5", 30, 10}});
    Load({{"S1", "G5", 10, 10}, {"S2", "G5", 20, 10}, {"S3", "G5", 30, 10}});
    EXPECT_EQ(List().Count(), 3);
    EXPECT_EQ(Used("G5").size(), 2u);
    // Three spots less two active leave one free. Positions kept from the first load would show up
    // here as extra entries.
    EXPECT_EQ(mines->FindGroup("G5")->FreePositions.size(), 1u);
    EXPECT_EQ(Active(), Used("G5"));
}

}  // namespace

TEST(MineSpots, ARowOffTheMapIsNamedAndLeftOut) {
    // Cells run from 0 to 63 on this map, so (63, 63) is the last one accepted, while -1 and 64
    // lie just outside.
    CreatureWorld world{64, 64};
    ScopedLogCapture log;
    // The fault list is shared between tests, so it is emptied before and after; otherwise the
    // count of 2 would depend on what ran earlier.
    ClearDataFaults();
    world.map->MineObjectList()->LoadFromBytes(
        SpotTable({{"IN", "G", 63, 63}, {"WEST", "G", -1, 5}, {"SOUTH", "G", 5, 64}}));
    ASSERT_EQ(world.map->MineObjectList()->Count(), 1);
    EXPECT_EQ(world.map->MineObjectList()->SpotAt(0)->SpotName(), "IN");
    ASSERT_EQ(DataFaults().size(), 2u);
    EXPECT_NE(DataFaults()[0].find("row WEST"), std::string::npos) << DataFaults()[0];
    EXPECT_NE(DataFaults()[1].find("row SOUTH"), std::string::npos) << DataFaults()[1];
    ClearDataFaults();
}

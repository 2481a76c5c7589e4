/*
 * Loads item, added-attribute and refining tables into the item class, from bytes or from files in
 * a temporary folder, and checks what the lookups then hand back. Rows pass through a parser that
 * cuts, wraps or negates some cells, so many expected figures differ from the text in the table.
 * Lookups fill a record the caller owns, and misses and bad cells are observed through the
 * captured log and the global list of data faults. That list outlives a test, so tests that depend
 * on it clear it before loading and again when they finish.
 */
#include "gamedata/svItem.h"

#include "frame/uGlobal.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svRandom.h"

#include <gtest/gtest.h>

namespace {
// The header comes from the class's own column list, so a test row names only the cells it cares
// about and the load reports no missing field.
std::string ItemTable(const std::vector<FixtureRow>& rows) {
    return MakeTable("Name", TItemClass::ItemColumns(), rows);
}

// Member order matters: the folder and the two global registries are in place before the item
// class is constructed, and because members are destroyed in reverse, they outlast it.
struct ItemFixture : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedGlobal<TRandomClass> random{RandomClass, std::make_unique<TRandomClass>()};
    ScopedGlobal<TItemMaterialClass> material{ItemMaterialClass, std::make_unique<TItemMaterialClass>()};
    TItemClass items;  // no file in the test's folder: starts empty
};
}  // namespace

// Cells are chosen at the edges of the parser: values too wide for their field, texts too long,
// lists with too many or incomplete pairs, and flags in both letter cases.
TEST_F(ItemFixture, GoldenRowFieldByField) {
    ScopedLogCapture log;
    items.LoadItemsFromBytes(ItemTable({
        {"SWORD",
         {{"ViewName", "Blade"},
          {"SoundEvent", "21:4:9"},
          {"SoundDrop", "7"},
          {"NeedGrade", "3"},
          {"Color", "300"},
          {"Kind", "6"},
          {"WearPos", "9"},
          {"HitType", "1"},
          {"DamageBody", "45"},
          {"ArmorLeg", "-2"},
          {"AttackSpeed", "15"},
          {"Recovery", "-5"},
          {"Avoid", "4"},
          {"Accuracy", "6"},
          {"KeepRecovery", "8"},
          {"Durability", "500"},
          {"Price", "120"},
          {"BuyPrice", "0"},
          {"RepairPrice", "9"},
          {"Shape", "70000"},
          {"boDouble", "TRUE"},
          {"boColoring", "true"},
          {"NameParam1", "abcdefghijklmnopqrstuvwxyz"},
          {"Grade", "9"},
          {"Material", "IRON:3:WOOD:1"},
          {"JobKind", "4"},
          {"Desc", std::string(80, 'd')},
          {"NeedItem", "A:2:B:0:C:1"},
          {"NotHaveItem", "A:2:B"},
          {"AddItem", "P:1:Q:2:R:3:S:4:T:5"},
          {"RoleType", "2"},
          {"X", "-7"}}},
        {"CLOTH", {{"Price", "50"}, {"BuyPrice", "-3"}, {"Material", "IRON:3"}, {"JobKind", "5"}}},
    }));
    ASSERT_EQ(items.ItemCount(), 2);
    TItemData d;
    ASSERT_TRUE(items.GetItemData("SWORD", d));
    EXPECT_EQ(d.Name, "SWORD");
    EXPECT_EQ(d.ViewName, "Blade");
    EXPECT_EQ(d.SoundEvent.SoundNumber, 21);
    EXPECT_EQ(d.SoundEvent.SoundParam, 4);
    EXPECT_EQ(d.SoundDrop.SoundNumber, 7);
    // A cell without a ':' gives only the number; the parameter stays 0.
    EXPECT_EQ(d.SoundDrop.SoundParam, 0);
    EXPECT_EQ(d.NeedGrade, 3);
    // The colour keeps its low 8 bits: 300 - 256 = 44.
    EXPECT_EQ(d.Color, 44);
    EXPECT_EQ(d.Kind, 6);
    EXPECT_EQ(d.WearPos, 9);
    EXPECT_EQ(d.HitType, 1);
    EXPECT_EQ(d.LifeData.DamageBody, 45);
    EXPECT_EQ(d.LifeData.ArmorLeg, -2);
    // Attack speed and recovery are stored with the opposite sign to the table, so 15 becomes -15
    // and -5 becomes 5. The other combat figures, such as ArmorLeg at -2, keep theirs.
    EXPECT_EQ(d.LifeData.AttackSpeed, -15);
    EXPECT_EQ(d.LifeData.Recovery, 5);
    EXPECT_EQ(d.LifeData.Avoid, 4);
    EXPECT_EQ(d.LifeData.Accuracy, 6);
    EXPECT_EQ(d.LifeData.KeepRecovery, 8);
    EXPECT_EQ(d.LifeData.HitArmor, 0);
    EXPECT_EQ(d.Durability, 500);
    // No cell sets this: a fresh record starts with its current durability equal to the table's
    // full durability.
    EXPECT_EQ(d.CurDurability, 500);
    EXPECT_EQ(d.Price, 120);
    // A BuyPrice of 0 falls back to Price, here 120. A negative one is kept, as CLOTH shows below
    // with -3.
    EXPECT_EQ(d.BuyPrice, 120);
    EXPECT_EQ(d.RepairPrice, 9);
    EXPECT_EQ(d.Count, 1);
    // 70000 does not fit in 16 bits and wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(d.Shape, int16_t(70000 & 0xFFFF));
    EXPECT_EQ(d.boDouble, 1);
    // The flag text is case-sensitive: "TRUE" sets it, while "true" reads as 0.
    EXPECT_EQ(d.boColoring, 0);
    // Long texts are cut, not refused: 26 letters become 20 here, and the 80 letters of Desc
    // become 62.
    EXPECT_EQ(d.NameParam1, "abcdefghijklmnopqrst");
    EXPECT_EQ(d.Desc.View(), std::string(62, 'd'));
    EXPECT_EQ(d.Grade, 9);
    EXPECT_EQ(d.JobKind, 4);
    EXPECT_EQ(d.RoleType, 2);
    EXPECT_EQ(d.X, -7);
    EXPECT_EQ(d.Upgrade, 0);
    EXPECT_EQ(d.AddAttrib, 0);
    EXPECT_EQ(d.Material[0].Name, "IRON");
    EXPECT_EQ(d.Material[0].Count, 3);
    EXPECT_EQ(d.Material[1].Name, "WOOD");
    EXPECT_TRUE(d.Material[2].Name.Empty());
    EXPECT_EQ(d.NeedItem[0].Name, "A");
    EXPECT_EQ(d.NeedItem[0].Count, 2);
    // B has count 0, so it is not stored, and C does not move up into its slot.
    EXPECT_TRUE(d.NeedItem[1].Name.Empty());
    EXPECT_EQ(d.NotHaveItem[0].Count, 2);
    // A last name with no count after it is dropped, so "A:2:B" yields just A.
    EXPECT_TRUE(d.NotHaveItem[1].Name.Empty());
    EXPECT_EQ(d.AddItem[3].Name, "S");  // a fifth pair is ignored
    ASSERT_TRUE(items.GetItemData("CLOTH", d));
    EXPECT_EQ(d.BuyPrice, -3);
    EXPECT_EQ(d.Material[0].Name, "IRON");  // kept although JobKind 5 registers no recipe
    // Two rows list materials, but only SWORD with JobKind 4 reaches the registry.
    EXPECT_EQ(ItemMaterialClass->Count(), 1);
    // The materials are asked for in the reverse of the cell's order, IRON:3:WOOD:1, and still
    // find the product.
    EXPECT_EQ(ItemMaterialClass->GetProductName(4, "WOOD:1,IRON:3"), "SWORD");
    EXPECT_FALSE(log.Contains("Field Not Found"));
}

TEST_F(ItemFixture, LookupsMissesAndBadRows) {
    // A fault already listed is not logged again, so an earlier test could otherwise hide the line
    // about the long name.
    ClearDataFaults();
    ScopedLogCapture log;
    // One byte past the 18 a name may hold.
    const std::string longName(19, 'L');
    items.LoadItemsFromBytes("Name,ViewName,Price,\r\nA,x,5,\r\nA,y,6,\r\n" + longName + ",z,1,\r\n");
    // Every column the file lacks is reported once, not once per row.
    EXPECT_EQ(log.Count("Field Not Found : Kind"), 1u);
    EXPECT_TRUE(log.Contains("longer than 18 bytes"));
    // Three rows leave two items: the second A is kept, the 19-byte name is refused.
    EXPECT_EQ(items.ItemCount(), 2);  // the repeated name stays in the list
    TItemData d;
    ASSERT_TRUE(items.GetItemData("A", d));
    EXPECT_EQ(d.ViewName, "x");  // the first row of a name wins
    log.Clear();
    // A stale figure, to show that a failed lookup resets the caller's record instead of leaving
    // old data in it.
    d.Price = 9;
    // Names are matched by exact case, so "a" does not find "A".
    EXPECT_FALSE(items.GetItemData("a", d));
    EXPECT_EQ(d.Price, 0);
    EXPECT_FALSE(items.GetItemData("", d));
    // Only the miss on "a" is logged; the empty name fails silently.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Item Not Found a"});
    ClearDataFaults();
}

// A name the table lacks may be looked up at every load or every login: it has one line, then a
// count a minute, written when the minute ends; a flood of made-up names shares one count.
TEST_F(ItemFixture, AMissingNameHasOneLineThenACountAMinute) {
    ClearDataFaults();
    ScopedManualClock clock(1000);
    items.LoadItemsFromBytes("Name,ViewName,Price,\r\nA,x,5,\r\n");
    ScopedLogCapture log;
    TItemData d;
    // The first miss writes the line and the other four are only counted, which gives the "4 more"
    // below.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(items.GetItemData("GONE", d));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Item Not Found GONE"});
    items.LogMissCounts(TickClock::Ticks());
    EXPECT_EQ(log.Lines().size(), 1u);  // the minute is not over
    // Exactly one interval after the start at 1000, the earliest tick this test expects to close
    // the minute.
    TickClock::SetTicks(1000 + kDropCountTicks);
    items.LogMissCounts(TickClock::Ticks());
    EXPECT_EQ(log.Lines().back(), "Item Not Found GONE: 4 more in the last minute");
    items.LogMissCounts(TickClock::Ticks());
    EXPECT_EQ(log.Lines().size(), 2u);  // nothing counted since

    log.Clear();
    // Each name is looked up twice. The 45 names past the cap make 90 lookups: the first writes
    // the shared line and 89 are left for the shared count, while each of the 255 names with a
    // place has one repeat to report.
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_FALSE(items.GetItemData("N" + std::to_string(i), d));
    // GONE holds one of the 256 places: 255 new names get their line, the 45 past the cap
    // share one line and one count.
    EXPECT_EQ(log.Count("Item Not Found N"), 256u);
    TickClock::SetTicks(1000 + 3 * kDropCountTicks);
    log.Clear();
    items.LogMissCounts(TickClock::Ticks());
    // The shared line reads "more lookups of other names", so this pattern does not match it. GONE
    // adds no line either, having had no new miss.
    EXPECT_EQ(log.Count(" more in the last minute"), 255u);
    EXPECT_TRUE(log.Contains("Item Not Found: 89 more lookups of other names in the last minute"));
    // The flood of misses leaves the lookup of real names untouched.
    EXPECT_TRUE(items.FindItem("A"));
    ClearDataFaults();
}

// A carried piece keeps its durability in 16 bits: a row past them is a data fault naming the
// file, the row and the column, and the row keeps its figure.
TEST_F(ItemFixture, ADurabilityOutsideSixteenBitsIsADataFault) {
    ClearDataFaults();
    items.LoadItemsFromBytes(ItemTable({{"ANVIL", {{"Durability", "70000"}}},
                                        {"HAMMER", {{"Durability", "65535"}}},
                                        {"NAIL", {{"Durability", "0"}}},
                                        {"RUST", {{"Durability", "-1"}}}}));
    // 65535 and 0 are the ends of the accepted range and pass; 70000 and -1 fall outside it.
    // Faults are listed in row order.
    ASSERT_EQ(DataFaults().size(), 2u);
    EXPECT_NE(DataFaults()[0].find("Item.SDB : ANVIL : Durability : 70000"), std::string::npos) << DataFaults()[0];
    EXPECT_NE(DataFaults()[1].find("Item.SDB : RUST : Durability : -1"), std::string::npos) << DataFaults()[1];
    TItemData d;
    ASSERT_TRUE(items.GetItemData("ANVIL", d));
    EXPECT_EQ(d.Durability, 70000);
    ClearDataFaults();
}

TEST_F(ItemFixture, ChanceGatedLookups) {
    // The scripted source fixes the draws, so which check succeeds does not vary between runs.
    ScopedRandomSource rng(Scripted({1, 0}));
    items.LoadItemsFromBytes(ItemTable({{"GOLD", {{"Price", "1"}}}}));
    RandomClass->AddChance("GOLD", "TOKKI", 2);  // run 1 hits on the second check
    TCheckItem slot;
    slot.Name.Set("GOLD");
    slot.Count = 5;
    TItemData d;
    EXPECT_FALSE(items.GetCheckItemData("TOKKI", slot, d));
    // A check that fails on chance leaves an empty record, even though GOLD is in the table.
    EXPECT_TRUE(d.Name.Empty());
    EXPECT_TRUE(items.GetCheckItemData("TOKKI", slot, d));
    // The count comes from the slot, not from the table record.
    EXPECT_EQ(d.Count, 5);
    ScopedLogCapture log;
    slot.Name.Set("NOPE");
    EXPECT_FALSE(items.GetCheckItemData("TOKKI", slot, d));
    EXPECT_TRUE(log.Contains("CheckItemData Not Found  NOPE"));
    EXPECT_EQ(RandomClass->Find("GOLD", "TOKKI")->DrawCount, 0);  // the registry was not asked
    // Unregistered pairs always succeed; a text ending after the colour gives count 0.
    EXPECT_TRUE(items.GetChanceItemData("GOLD:300", "CHEST", d));
    EXPECT_EQ(d.Color, 44);
    EXPECT_EQ(d.Count, 0);
    EXPECT_TRUE(items.GetChanceItemData("GOLD:2:7", "CHEST", d));
    EXPECT_EQ(d.Count, 7);
    // The pair is unregistered and so passes the chance check, but the name is missing from the
    // table and the call still fails.
    EXPECT_FALSE(items.GetChanceItemData("NOPE:1:1", "CHEST", d));
}

TEST_F(ItemFixture, AddedAttributeTables) {
    const auto& cols = TItemClass::AddAttribColumns();
    std::vector<FixtureRow> rows;
    for (int r = 1; r <= 3; ++r)
        rows.push_back({std::to_string(r),
                        {{"BowAttackSpeed", std::to_string(r * 10) + ":3"},
                         {"BowAccuracy", "7"},
                         {"ApproachAvoid", std::to_string(r) + ":300:9"}}});
    items.LoadAddAttribFromBytes(1, MakeTable("Index", cols, rows));  // A2.SDB
    EXPECT_EQ(items.AddAttribRowCount(1), 3);
    // Only table 1 is loaded, with rows 1 to 3. Wear position 6 with role 2 selects it, so
    // AddAttrib 3 is found, 4 is past its end and 0 picks no row. The remaining cases use other
    // positions or roles and find nothing.
    struct Case {
        uint8_t wearPos, roleType, addAttrib;
        bool found;
    } cases[] = {{6, 2, 3, true},  {6, 2, 4, false}, {6, 2, 0, false}, {6, 1, 1, false},
                 {6, 5, 1, false}, {7, 2, 1, false}, {8, 2, 1, false}};
    for (const Case& c : cases) {
        TItemData d;
        d.Name.Set("X");
        d.WearPos = c.wearPos;
        d.RoleType = c.roleType;
        d.AddAttrib = c.addAttrib;
        // A marker value: it must survive a miss and be wiped by a hit, because the loaded rows
        // leave this column blank.
        d.AddAttribData.BasicValueDec.Value = 99;
        EXPECT_EQ(items.GetAddAttribData(d), c.found) << int(c.wearPos) << "/" << int(c.roleType);
        if (!c.found) {
            EXPECT_EQ(d.AddAttribData.BasicValueDec.Value, 99);  // left as it was
            continue;
        }
        // Row 3 holds "30:3"; like the item's attack speed, the value is negated while the grade
        // is not.
        EXPECT_EQ(d.AddAttribData.BowAttackSpeed.Value, -30);
        EXPECT_EQ(d.AddAttribData.BowAttackSpeed.Grade, 3);
        EXPECT_EQ(d.AddAttribData.BowAccuracy.Value, 7);
        EXPECT_EQ(d.AddAttribData.BowAccuracy.Grade, 0);
        EXPECT_EQ(d.AddAttribData.ApproachAvoid.Value, 3);
        // Grades keep 8 bits, so 300 becomes 44; the third part of "3:300:9" is ignored.
        EXPECT_EQ(d.AddAttribData.ApproachAvoid.Grade, 300 & 0xFF);
        EXPECT_EQ(d.AddAttribData.BasicValueDec.Value, 0);
    }
}

TEST(ItemFiles, RefiningTablesAndMissingFiles) {
    ClearDataFaults();  // a warning already listed is not logged again
    testsupport::TempDir dir(true);
    const auto& cols = TItemClass::SmeltColumns();
    dir.Write("Init/SmeltItem.SDB", MakeTable("Name", cols,
                                              {{"STEEL", {{"NeedItem", "IRON:2:COAL:1"}, {"Price", "30"}}},
                                               {"BAD", {{"NeedItem", "IRON:0"}, {"Price", "5"}}}}));
    dir.Write("AdditionalAttrib/c3.sdb", MakeTable("Index", TItemClass::AddAttribColumns(), {{"1", {}}}));
    ScopedLogCapture log;
    // The constructor reads the files, so they have to be written before this line.
    TItemClass items;
    EXPECT_EQ(items.ItemCount(), 0);
    EXPECT_EQ(items.AddAttribRowCount(10), 1);  // C3: found ignoring letter case, numbering kept
    EXPECT_EQ(items.AddAttribRowCount(0), 0);
    TSmeltItemData s;
    ASSERT_TRUE(items.GetSmeltItemData("STEEL", s));
    EXPECT_EQ(s.NeedItem.Name, "IRON");
    // The record has room for one needed item, so the first pair is kept and COAL is not.
    EXPECT_EQ(s.NeedItem.Count, 2);
    EXPECT_EQ(s.Price, 30);
    ASSERT_TRUE(items.GetSmeltItemData("BAD", s));
    // A count of 0 drops the needed item but not the row, which is still found.
    EXPECT_TRUE(s.NeedItem.Name.Empty());
    // Each missing optional file is named once, as a warning; nothing else is logged.
    EXPECT_EQ(log.Count(" not found: "), log.Lines().size());
    EXPECT_TRUE(log.Contains(".\\Init\\SmeltItem2.SDB not found: no exchange recipes"));
    log.Clear();
    // This lookup uses the second refining table, whose file is absent, so STEEL in the first
    // table does not help.
    EXPECT_FALSE(items.GetSmeltItemData2("STEEL", s));
    EXPECT_TRUE(log.Contains("SmeltItemData Not Found 2  STEEL"));
}

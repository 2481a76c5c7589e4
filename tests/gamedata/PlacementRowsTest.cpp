/*
 * Feeds small hand-made tables to the loaders that turn monster, NPC and dynamic object placement
 * rows into lists, and checks the lists, the data faults, the log lines and the registered
 * chances. The fixture first puts fresh lookup tables behind the globals, since object rows
 * resolve their kind, items, skills, monsters and NPCs through them. Most object tests hand bytes
 * straight to the loader through ReadObjects; the tests about missing files and repeated reads go
 * through files in the temporary folder. Chances gather in one registry that outlives a single
 * read, so tests that count them either clear it or compare with an earlier count.
 */
#include "gamedata/svCreateRows.h"

#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svRandom.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

using namespace std::literals;

namespace {
using Slots = std::vector<std::pair<std::string, int>>;  // (name, count) per slot, all five

// Reads exactly five entries, so the pointer must be the start of a five-slot array such as
// NeedItem or DropMop.
Slots SlotsOf(const TCheckItem* items) {
    Slots s;
    for (int i = 0; i < 5; ++i) s.push_back({items[i].Name.Str(), items[i].Count});
    return s;
}

// Lets a test write only the leading slots it cares about. {{"Known", 0}} grows to that slot plus
// four empty ones, the shape SlotsOf returns.
Slots Padded(Slots s) {
    s.resize(5, {"", 0});
    return s;
}

// Every table a dynamic object row looks its names up in, with a few known kinds each.
struct PlacementFixture : ::testing::Test {
    // Relative paths such as .\Setting\CreateNpc9.SDB resolve to files written here. As the first
    // member it is built before the tables and destroyed after them.
    testsupport::TempDir dir{true};
    // Receives the chances that GiveItem and DropItem lists register, keyed by item name and
    // object name.
    ScopedGlobal<TRandomClass> random{RandomClass, std::make_unique<TRandomClass>()};
    ScopedGlobal<TItemMaterialClass> material{ItemMaterialClass, std::make_unique<TItemMaterialClass>()};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magic{MagicClass, std::make_unique<TMagicClass>()};
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    ScopedGlobal<TNpcClass> npcs{NpcClass, std::make_unique<TNpcClass>()};
    ScopedGlobal<TDynamicObjectClass> objects{DynamicObjectClass, std::make_unique<TDynamicObjectClass>()};

    // Only the names loaded here count as known: items Known and Other, skill Fist, monster Wolf,
    // NPC Guard, objects Chest and Door. Every other name in an object row is a deliberate miss.
    void SetUp() override {
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), {{"Known", {}}, {"Other", {}}}));
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(), {{"Fist", {{"MagicType", "0"}}}});
        magic->LoadAllFromSources(s);
        monsters->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), {{"Wolf", {}}}));
        npcs->LoadFromBytes(MakeTable("Name", TNpcClass::Columns(), {{"Guard", {}}}));
        // Chest carries a Life and an EventType so that a test can tell values copied from the
        // definition from values read out of the placement row.
        objects->LoadFromBytes(MakeTable("Name", TDynamicObjectClass::Columns(),
                                         {{"Chest", {{"Life", "30"}, {"EventType", "6"}}}, {"Door", {}}}));
        // Loading the lookup tables may leave faults of its own. Dropping them lets a test count
        // just the faults its rows cause.
        ClearDataFaults();
    }

    // Skips the file system: the table is built in memory and the path is only passed along with
    // the bytes. Columns a row does not name are left to MakeTable.
    std::vector<TCreateDynamicObjectData> ReadObjects(const std::vector<FixtureRow>& rows) {
        std::vector<TCreateDynamicObjectData> list;
        LoadCreateDynamicObjectFromBytes(MakeTable("Index", CreateDynamicObjectColumns(), rows),
                                         ".\\Setting\\CreateDynamicObject1.SDB", list);
        return list;
    }
};
}  // namespace

// Monster and NPC rows are kept even when a cell is bad. Row 2 names an unknown kind and has a
// zero count, row 3 has a name that is too long and a count that is no number, and still three
// entries come back.
TEST_F(PlacementFixture, MonsterAndNpcRowsAreTakenWhole) {
    std::vector<TCreateMonsterData> mons;
    LoadCreateMonsterFromBytes(MakeTable("Index", CreateMonsterColumns(),
                                         {{"1",
                                           {{"MonsterName", "Wolf"},
                                            {"X", "500"},
                                            {"Y", "-4"},
                                            {"Width", "6"},
                                            {"Count", "3"},
                                            {"Member", "Cub:2:Pup:1"},
                                            {"Script", "12"}}},
                                          {"2", {{"MonsterName", "NoSuchKind"}, {"Count", "0"}}},
                                          {"3", {{"MonsterName", std::string(70, 'm')}, {"Count", "x"}}}}),
                               ".\\Setting\\CreateMonster1.SDB", mons);
    ASSERT_EQ(mons.size(), 3u);
    EXPECT_EQ(mons[0].MonsterName, "Wolf");
    EXPECT_EQ(mons[0].X, 500);
    EXPECT_EQ(mons[0].Y, -4);
    EXPECT_EQ(mons[0].Width, 6);
    EXPECT_EQ(mons[0].Count, 3);
    EXPECT_EQ(mons[0].Member, "Cub:2:Pup:1");
    EXPECT_EQ(mons[0].Script, 12);
    EXPECT_EQ(mons[1].MonsterName, "NoSuchKind");  // kinds are not checked here
    EXPECT_EQ(mons[1].Count, 0);
    // A name is cut to 64 bytes, so the 70 given lose their last six.
    EXPECT_EQ(mons[2].MonsterName, std::string(64, 'm'));
    // The cell "x" reads as 0 and is reported as a fault instead of dropping the row.
    EXPECT_EQ(mons[2].Count, 0);
    // The cut name, and the count that is no number.
    ASSERT_EQ(DataFaults().size(), 2u);
    EXPECT_NE(DataFaults()[0].find("MonsterName"), std::string::npos) << DataFaults()[0];
    // The fault names the row by its Index value, then the column, then the cell as written, which
    // is what someone needs to find it in the table.
    EXPECT_NE(DataFaults()[1].find(" : 3 : Count : \"x\" is not a number"), std::string::npos) << DataFaults()[1];

    std::vector<TCreateNpcData> npcRows;
    LoadCreateNpcFromBytes(MakeTable("Index", CreateNpcColumns(),
                                     {{"1",
                                       {{"NpcName", "Guard"},
                                        {"X", "7"},
                                        {"Y", "8"},
                                        {"Width", "2"},
                                        {"Count", "1"},
                                        {"Notice", "5"},
                                        {"BookName", "Rules"}}}}),
                           ".\\Setting\\CreateNpc1.SDB", npcRows);
    ASSERT_EQ(npcRows.size(), 1u);
    const TCreateNpcData& n = npcRows[0];
    EXPECT_EQ(n.NpcName, "Guard");
    // Compared as one list so that a failure prints all five numbers together.
    EXPECT_EQ(std::vector<int>({n.X, n.Y, n.Width, n.Count, n.Notice}), std::vector<int>({7, 8, 2, 1, 5}));
    EXPECT_EQ(n.BookName, "Rules");
}

// A loader returns false and leaves the list alone when its file does not exist, so a caller keeps
// what it had. With a file present it returns true and replaces the old content, even if the table
// has no rows.
TEST_F(PlacementFixture, AMissingFileKeepsTheListAndAPresentOneRefillsIt) {
    // Two default entries each, a size that neither a cleared list nor any of the tables written
    // below would give.
    std::vector<TCreateMonsterData> mons(2);
    std::vector<TCreateNpcData> npcRows(2);
    std::vector<TCreateDynamicObjectData> objs(2);
    EXPECT_FALSE(LoadCreateMonster(".\\Setting\\CreateMonster9.SDB", mons));
    EXPECT_FALSE(LoadCreateNpc(".\\Setting\\CreateNpc9.SDB", npcRows));
    EXPECT_FALSE(LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject9.SDB", objs));
    EXPECT_EQ(mons.size(), 2u);
    EXPECT_EQ(npcRows.size(), 2u);
    EXPECT_EQ(objs.size(), 2u);

    dir.Write("Setting/CreateMonster9.SDB",
              MakeTable("Index", CreateMonsterColumns(), {{"1", {{"MonsterName", "Wolf"}, {"Count", "4"}}}}));
    // A header without rows: the load succeeds and has to empty the list, unlike the absent file
    // above.
    dir.Write("Setting/CreateNpc9.SDB", MakeTable("Index", CreateNpcColumns(), {}));
    dir.Write("Setting/CreateDynamicObject9.SDB",
              MakeTable("Index", CreateDynamicObjectColumns(), {{"1", {{"Name", "Door"}}}}));
    EXPECT_TRUE(LoadCreateMonster(".\\Setting\\CreateMonster9.SDB", mons));
    EXPECT_TRUE(LoadCreateNpc(".\\Setting\\CreateNpc9.SDB", npcRows));
    EXPECT_TRUE(LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject9.SDB", objs));
    ASSERT_EQ(mons.size(), 1u);
    EXPECT_EQ(mons[0].Count, 4);
    EXPECT_TRUE(npcRows.empty());
    ASSERT_EQ(objs.size(), 1u);
    EXPECT_EQ(objs[0].ObjectData.Name, "Door");
}

// Each list cell is a run of fields split at colons: name and count, with a chance range as third
// field in GiveItem and DropItem. An entry uses up its slot even if its name is unknown, so later
// entries keep their positions.
TEST_F(PlacementFixture, ListSlotsAdvanceForEveryEntryAndKeepOnlyKnownNames) {
    struct Case {
        std::string column, cell;
        // Just the leading slots; Padded adds the empty rest before the comparison.
        Slots slots;
        std::vector<std::string> logLines;
        std::vector<std::pair<std::string, int>> chances;  // registered (item, range) under "Chest"
    };
    // In the first case Unknown leaves slot 0 empty and Known lands in slot 1 with count 2. Seven
    // entries keep the first five, and a name without a count gets 0. Ranges of 0 and -3 and an
    // absent range all register as 1, while an unknown item registers nothing. Item and skill
    // misses are logged, but a missing monster or NPC just leaves its slot empty. In the CallNpc
    // case the blank name takes slot 1, and Known fails because it is an item, not an NPC.
    const Case cases[] = {
        {"NeedItem", "Unknown:3:Known:2", {{"", 0}, {"Known", 2}}, {"Item Not Found Unknown"}, {}},
        {"NeedItem",
         "Known:1:Known:2:Known:3:Known:4:Known:5:Known:6:Known:7",
         {{"Known", 1}, {"Known", 2}, {"Known", 3}, {"Known", 4}, {"Known", 5}},
         {},
         {}},
        {"NeedItem", "Known", {{"Known", 0}}, {}, {}},
        {"NeedSkill", "Fist:5:NoArt:1:Fist:7", {{"Fist", 5}, {"", 0}, {"Fist", 7}}, {"Magic Not Found  NoArt"}, {}},
        {"GiveItem",
         "Known:1:0:Absent:2:5:Other:3:4",
         {{"Known", 1}, {"", 0}, {"Other", 3}},
         {"Item Not Found Absent"},
         {{"Known", 1}, {"Other", 4}}},
        {"DropItem", "Known:2:-3:Other: 1", {{"Known", 2}, {"Other", 1}}, {}, {{"Known", 1}, {"Other", 1}}},
        {"DropMop", "Wolf:3:Ghost:1:Wolf:2", {{"Wolf", 3}, {"", 0}, {"Wolf", 2}}, {}, {}},
        {"CallNpc", "Guard:1::4:Guard:2:Known:1", {{"Guard", 1}, {"", 0}, {"Guard", 2}}, {}, {}},
    };
    for (const Case& c : cases) {
        // The registry is shared by all cases. Without this, chances from earlier cases would
        // upset the count below and could satisfy Find in place of this case's own.
        RandomClass->Clear();
        ScopedLogCapture log;
        auto list = ReadObjects({{"1", {{"Name", "Chest"}, {c.column, c.cell}}}});
        ASSERT_EQ(list.size(), 1u) << c.cell;
        const TCreateDynamicObjectData& r = list[0];
        // All six lists are compared, not just the one under test, so an entry that ends up under
        // the wrong column is noticed.
        const std::pair<const char*, const TCheckItem*> lists[] = {{"NeedSkill", r.NeedSkill}, {"NeedItem", r.NeedItem},
                                                                   {"GiveItem", r.GiveItem},   {"DropItem", r.DropItem},
                                                                   {"DropMop", r.DropMop},     {"CallNpc", r.CallNpc}};
        for (const auto& [column, slots] : lists)
            EXPECT_EQ(SlotsOf(slots), column == c.column ? Padded(c.slots) : Padded({})) << c.cell << " " << column;
        EXPECT_EQ(log.Lines(), c.logLines) << c.cell;
        // An exact count also proves that skipped entries, such as Absent, left no chance behind.
        ASSERT_EQ(RandomClass->Count(), int32_t(c.chances.size())) << c.cell;
        for (const auto& [item, range] : c.chances) {
            const TRandomData* e = RandomClass->Find(item, "Chest");
            ASSERT_NE(e, nullptr) << c.cell << " " << item;
            EXPECT_EQ(e->Range, range) << c.cell << " " << item;
        }
    }
}

// X and Y hold up to five numbers each. An entry that is no number reads as 0 and the list goes
// on, but an empty entry ends it: " 8:x:-2" gives 8, 0, -2, while "3::4" gives 3 and then zeros.
// This differs from the name lists, where an empty entry only uses up a slot.
TEST_F(PlacementFixture, PositionsAndScalarsOfADynamicObjectRow) {
    struct Case {
        std::string x, y;
        std::vector<int> wantX, wantY;
    };
    const Case cases[] = {
        {"1:2:3:4:5:6:7", "9", {1, 2, 3, 4, 5}, {9, 0, 0, 0, 0}},
        {"3::4", "", {3, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {" 8:x:-2", "5:", {8, 0, -2, 0, 0}, {5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto list = ReadObjects({{"1",
                                  {{"Name", "Chest"},
                                   {"NeedAge", "1800"},
                                   {"X", c.x},
                                   {"Y", c.y},
                                   {"DropX", "70000"},
                                   {"DropY", "-3"},
                                   {"Script", "4"},
                                   {"Width", "2"},
                                   {"boDelay", "TRUE"}}}});
        ASSERT_EQ(list.size(), 1u);
        const TCreateDynamicObjectData& r = list[0];
        EXPECT_EQ(std::vector<int>(r.X, r.X + 5), c.wantX) << c.x;
        EXPECT_EQ(std::vector<int>(r.Y, r.Y + 5), c.wantY) << c.y;
        EXPECT_EQ(r.ObjectData.Name, "Chest");
        // Neither Life nor EventType stands in the row; both come from the Chest definition loaded
        // in SetUp.
        EXPECT_EQ(r.ObjectData.Life, 30);
        EXPECT_EQ(r.EventType, 6);
        EXPECT_EQ(r.NeedAge, 1800);
        // Only the low 16 bits are kept: 70000 - 65536 = 4464. The -3 below fits and stays as it
        // is.
        EXPECT_EQ(r.DropX, int16_t(70000 & 0xFFFF));
        EXPECT_EQ(r.DropY, -3);
        EXPECT_EQ(r.Script, 4);
        EXPECT_EQ(r.Width, 2);
        EXPECT_EQ(r.boDelay, 1);
    }
}

// Unlike a monster row, an object row cannot stand without its definition. Rows 2 and 3 are
// dropped with one log line each, the blank name included, and the rows around them keep their
// order.
TEST_F(PlacementFixture, AnUnknownKindDropsItsRowWithTheDefinitionsLine) {
    ScopedLogCapture log;
    auto list = ReadObjects({{"1", {{"Name", "Door"}, {"Width", "1"}}},
                             {"2", {{"Name", "Ghost"}, {"GiveItem", "Known:1:3"}}},
                             {"3", {{"Name", ""}}},
                             {"4", {{"Name", "Chest"}, {"Width", "4"}}}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Width, 1);
    EXPECT_EQ(list[1].Width, 4);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>({"DynamicObjectData Not Found  Ghost", "DynamicObjectData Not Found  "}));
    // Row 2 also has a GiveItem entry with the known item Known. A row that is dropped must not
    // leave its chance in the registry.
    EXPECT_EQ(RandomClass->Find("Known", "Ghost"), nullptr);
}

// A map reads its rows again at every reset: that may neither grow the chance registry nor
// add a line (an unknown name has its line at the first read only).
TEST_F(PlacementFixture, RereadsRegisterNothingNewAndLogOnlyItemMisses) {
    dir.Write("Setting/CreateDynamicObject1.SDB", MakeTable("Index", CreateDynamicObjectColumns(),
                                                            {{"1",
                                                              {{"Name", "Chest"},
                                                               {"NeedSkill", "Fist:1"},
                                                               {"GiveItem", "Known:1:3:Lost:1:2"},
                                                               {"DropItem", "Other:2:5"},
                                                               {"DropMop", "Wolf:1:Ghost:2"},
                                                               {"CallNpc", "Hermit:1"}}},
                                                             {"2", {{"Name", "Door"}, {"GiveItem", "Known:1:9"}}}}));
    // Growth is measured from here, so the test does not rely on the registry starting empty.
    const int32_t before = RandomClass->Count();
    ScopedLogCapture log;
    std::vector<TCreateDynamicObjectData> list;
    ASSERT_TRUE(LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject1.SDB", list));
    const std::vector<std::string> firstLines = log.Lines();
    // Ghost and Hermit are unknown too, but DropMop and CallNpc misses write no line.
    EXPECT_EQ(firstLines, std::vector<std::string>({"Item Not Found Lost"}));
    const int32_t afterFirst = RandomClass->Count();
    EXPECT_EQ(afterFirst, before + 3);  // (Known, Chest), (Other, Chest), (Known, Door)
    for (int i = 0; i < 10; ++i) {
        // Cleared before each pass, so a line written by any single re-read shows up with its
        // number.
        log.Clear();
        ASSERT_TRUE(LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject1.SDB", list));
        // Still two rows after each pass: the list is refilled, not appended to.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(log.Lines().empty()) << "re-read " << i;
        EXPECT_EQ(RandomClass->Count(), afterFirst) << "re-read " << i;
    }
    // The range from the first read is still in place after ten more.
    EXPECT_EQ(RandomClass->Find("Known", "Door")->Range, 9);
}

// Malformed tables must come back from all three loaders without a crash. Beyond that only the
// number of object rows is checked.
TEST_F(PlacementFixture, HostileBytesReadWithoutHarm) {
    // Covers empty input, a table with just the Index column, a run of separators only, more list
    // entries than there are slots, a count far beyond 32 bits, and bytes that are not plain text.
    // The last case is built from a string_view literal because it contains a zero byte; a plain C
    // string would end there and lose the rest of the table.
    const std::string cases[] = {
        "",
        "Index\r\n1\r\n",
        std::string(3000, ':'),
        MakeTable("Index", CreateDynamicObjectColumns(),
                  {{"1",
                    {{"Name", "Chest"},
                     {"NeedItem", std::string(120, ':')},
                     {"GiveItem", "Known:99999999999:x"},
                     {"X", ":::::::::"},
                     {"DropMop", "\xFF\xFE:\x81"}}}}),
        std::string("Index,Name,X\r\n1,Chest,\x00:1\r\n,,\r\n"sv),
    };
    ScopedLogCapture log;
    for (const std::string& bytes : cases) {
        std::vector<TCreateMonsterData> mons;
        std::vector<TCreateNpcData> npcRows;
        std::vector<TCreateDynamicObjectData> objs;
        LoadCreateMonsterFromBytes(bytes, "m", mons);
        LoadCreateNpcFromBytes(bytes, "n", npcRows);
        LoadCreateDynamicObjectFromBytes(bytes, "d", objs);
        // No input has more than one row with a known object name, so a second entry could only
        // come from misread bytes.
        EXPECT_LE(objs.size(), 1u);
    }
}

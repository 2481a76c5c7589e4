/*
 * Starts and shuts down the whole set of game tables against a temporary folder, and checks what a
 * start needs, what it reports and what it leaves behind. Each test writes its files first,
 * because GameDataStartup reads them once and fills the global table pointers. Problems come out
 * as faults or warnings in shared lists, which have to be cleared between tests. The last test
 * feeds the table reader directly and looks at rows with too few cells.
 */
#include "gamedata/svClass.h"

#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "character/uItemLog.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svAddAttrib.h"
#include "gamedata/svArea.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "gamedata/svLists.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svPrison.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svRandom.h"
#include "gamedata/svSysop.h"
#include "gamedata/svTableReader.h"
#include "frame/uStartupFiles.h"
#include "world/BasicData.h"
#include "platform/Cp949.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace {
// Fixture that owns the table instances and the folder they are read from. The globals, the
// settings and the fault list outlive a test, so they are put back around each one.
struct Startup : ::testing::Test {
    testsupport::TempDir dir{true};
    GlobalInstances tables;
    void SetUp() override { ClearDataFaults(); }
    void TearDown() override {
        // Runs even when the test has already shut down or its start failed, so GameDataShutdown
        // must accept tables that are gone.
        GameDataShutdown(tables);
        // The settings object is global; without this reset a DEF_MASTER read in one test would
        // still hold in the next.
        GameIni() = TGameIni();
        ClearDataFaults();
    }
    // True when the start built each of the listed tables, even those whose file was absent.
    static bool AllTablesExist() {
        return TipList && MagicDeletedTodayList && ForbiddenNameWords && RandomClass && AreaClass && PosByDieClass &&
               SysopClass && ItemMaterialClass && ItemClass && JobClass && ItemDrugClass && AddAttribClass &&
               NpcClass && DynamicObjectClass && MineObjectClass && MonsterClass;
    }
    // Not the negation of AllTablesExist: a start that stopped halfway and kept a few tables
    // satisfies neither.
    static bool NoTableExists() {
        return !TipList && !MagicDeletedTodayList && !ForbiddenNameWords && !RandomClass && !AreaClass &&
               !PosByDieClass && !SysopClass && !ItemMaterialClass && !ItemClass && !JobClass && !ItemDrugClass &&
               !AddAttribClass && !NpcClass && !DynamicObjectClass && !MineObjectClass && !MonsterClass;
    }
};
}  // namespace

TEST_F(Startup, OnlyTheForbiddenWordsItemAndArtTablesAreNeeded) {
    dir.Write("DontChar.TXT", K("운영자") + "\r\n\r\nGM\r\n");
    dir.Write("svZelk.Ini", "[SERVER]\r\nRANDOMSEED=77\r\n");
    // The minimum a start accepts; it has to be on disk before GameDataStartup runs.
    WriteOneItemAndOneArt(dir);
    ScopedLogCapture log;
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_TRUE(AllTablesExist());
    EXPECT_TRUE(log.Contains("Random seed 77 (fixed)"));
    EXPECT_TRUE(DataFaults().empty());
    EXPECT_EQ(ItemClass->ItemCount(), 1);
    // From here on a missing file means an empty table that still answers, not a null pointer:
    // counts are 0 and the sysop level is 0.
    EXPECT_EQ(RandomClass->Count(), 0);
    EXPECT_EQ(TipList->Count(), 0);
    EXPECT_EQ(MagicDeletedTodayList->Count(), 0);
    EXPECT_EQ(SysopClass->GetSysopScope("Sojin"), 0);
    // No game.ini was written, so this is the setting's built-in default.
    EXPECT_EQ(GameIni().GOLD, "GOLD");
    // The blank line forbids nothing; the words forbid names that contain them.
    EXPECT_EQ(ForbiddenNameWords->size(), 2u);
    EXPECT_FALSE(ContainsForbiddenNameWord("Hanul"));
    EXPECT_TRUE(ContainsForbiddenNameWord("xGMx"));
    // The forbidden word sits after a leading character here, so the match is on any part of the
    // name and not just its start.
    EXPECT_TRUE(ContainsForbiddenNameWord(K("대운영자")));
    TItemData d;
    EXPECT_FALSE(ItemClass->GetItemData("GOLD", d));
    EXPECT_TRUE(log.Contains("Item Not Found GOLD"));
    ASSERT_NE(PrisonClass, nullptr);
    EXPECT_EQ(PrisonClass->Count(), 0);
    // Shut down by hand instead of waiting for TearDown, so that the file written on the way out
    // can be read back.
    GameDataShutdown(tables);
    EXPECT_TRUE(NoTableExists());
    EXPECT_EQ(PrisonClass, nullptr);
    // The registry is written as it is freed, header and all.
    EXPECT_EQ(dir.Read("Prison.SDB"), "UserName,PrisonTime,ElaspedTime,PrisonType,Reason,\r\n");
}

TEST_F(Startup, StopsWithoutTheForbiddenWordsFile) {
    ScopedLogCapture log;
    EXPECT_FALSE(GameDataStartup(tables));
    // No shutdown was called: a failed start must release what it had already built.
    EXPECT_TRUE(NoTableExists());
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("DontChar.TXT"), std::string::npos);
    // An empty file is enough, and forbids nothing.
    dir.Write("DontChar.TXT", "");
    WriteOneItemAndOneArt(dir);
    // The same tables object can be started again after a failure, unlike after a success, where a
    // second start is refused.
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_FALSE(ContainsForbiddenNameWord("anything"));
    EXPECT_TRUE(log.Contains("Random seed "));
}

TEST_F(Startup, SettingsAreReadBeforeTheTablesThatCopyThem) {
    dir.Write("DontChar.TXT", "GM\r\n");
    dir.Write("game.ini", "[JOB_SYSTEM]\r\nDEF_MASTER=GRANDMASTER\r\n");
    // The grade row gives no name, so the name has to come from the DEF_MASTER setting, which is
    // copied while the table loads.
    dir.Write("Init/JobGrade.SDB", MakeTable("Index", TJobClass::GradeColumns(), {{"1", {{"Grade", "5"}}}}));
    WriteOneItemAndOneArt(dir);
    // Replaces the item table the helper has just written, so it must come after the helper; the
    // helper's art table stays in use.
    dir.Write("Init/Item.SDB", MakeTable("Name", TItemClass::ItemColumns(),
                                         {{"IRON", {}}, {"SWORD", {{"Material", "IRON:3"}, {"JobKind", "4"}}}}));
    ASSERT_TRUE(GameDataStartup(tables));
    TJobGradeData g;
    ASSERT_TRUE(JobClass->GetGradeData(5, g));
    EXPECT_EQ(g.JobGradeName, "GRANDMASTER");
    // The recipe was taken from the item's own row: JobKind 4 is the job and Material the key, so
    // the material table must exist before items load.
    EXPECT_EQ(ItemMaterialClass->GetProductName(4, "IRON:3"), "SWORD");
    // The refusal returns false without adding a fault.
    EXPECT_FALSE(GameDataStartup(tables));  // runs once
    EXPECT_TRUE(DataFaults().empty());
}

TEST_F(Startup, AFixedSeedRepeatsTheDrawsAndZeroMeansTheClock) {
    ScopedRandomSource keep(std::make_unique<Mt19937Source>(1));  // restores the process generator
    dir.Write("svZelk.Ini", "[SERVER]\r\nRANDOMSEED=12345\r\n");
    // Eight draws out of a million values each, so two equal lists cannot reasonably come from
    // different seeds.
    auto draws = [] {
        std::vector<int32_t> v;
        for (int i = 0; i < 8; ++i) v.push_back(RandomInt(1000000));
        return v;
    };
    EXPECT_EQ(SeedGameRandom(), 12345u);
    const auto first = draws();
    EXPECT_EQ(SeedGameRandom(), 12345u);
    // Seeding again with the same number restarts the sequence; without a restart the draws would
    // carry on from the ninth.
    EXPECT_EQ(draws(), first);
    dir.Write("svZelk.Ini", "[SERVER]\r\nRANDOMSEED=0\r\n");
    // Opened after the fixed seeds were set, so their "(fixed)" lines are not captured and cannot
    // upset the check below.
    ScopedLogCapture log;
    SeedGameRandom();
    EXPECT_TRUE(log.Contains("Random seed "));
    EXPECT_FALSE(log.Contains("(fixed)"));
}

// The monster table loads after the items and arts its look, carried items and attack art name;
// the NPCs load before the items and only register their chances.
TEST_F(Startup, CreaturesComeOutResolvedFromTheFiles) {
    dir.Write("DontChar.TXT", "GM\r\n");
    dir.Write("Init/Item.SDB", MakeTable("Name", TItemClass::ItemColumns(),
                                         {{"SWORD", {{"WearShape", "7"}, {"HitType", "1"}}}, {"HERB", {}}}));
    dir.Write("Init/Magic.SDB", MakeTable("Name", TMagicClass::MagicColumns(), {{"FENCING", {{"MagicType", "1"}}}}));
    // The look columns are declared apart from the main ones but belong to the same file, so the
    // header is joined from both lists.
    std::vector<std::string_view> columns = TMonsterClass::Columns();
    for (std::string_view c : TMonsterClass::LookColumns()) columns.push_back(c);
    dir.Write("Init/Monster.SDB", MakeTable("Name", columns,
                                            {{"BANDIT",
                                              {{"Life", "100"},
                                               {"MonType", "1"},
                                               {"arr_weapon", "SWORD:4"},
                                               {"HaveItem", "HERB:2:5"},
                                               {"AttackMagic", "FENCING:500"}}}}));
    dir.Write("Init/Npc.SDB", MakeTable("Name", TNpcClass::Columns(), {{"MERCHANT", {{"HaveItem", "HERB:1:3"}}}}));
    ScopedLogCapture log;
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_TRUE(AllTablesExist());
    const TMonsterData* m = MonsterClass->GetMonsterData("BANDIT");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->AttackMagic.Name.View(), "FENCING");
    TMagicData art;
    // The art is fetched with the same 500 that stands in the monster's AttackMagic cell, so the
    // two results must carry the same SkillExp.
    ASSERT_TRUE(MagicClass->GetMagicData("FENCING", art, 500));
    EXPECT_EQ(m->AttackMagic.SkillExp, art.SkillExp);
    // Layout offsets count from the start of the basic data while Feature begins at kFeatureBlock,
    // hence the subtraction. Each worn slot takes two bytes, so slot 9 starts 18 bytes into the
    // appearance.
    constexpr size_t kWeapon = BasicDataLayout::kAppearance + 2 * 9 - BasicDataLayout::kFeatureBlock;
    // The 7 is SWORD's WearShape, looked up in the item table, and the 4 in the next byte comes
    // from the cell SWORD:4.
    EXPECT_EQ(m->MonsterLook.Feature[kWeapon], 7);
    EXPECT_EQ(m->MonsterLook.Feature[kWeapon + 1], 4);
    EXPECT_EQ(m->MonsterLook.Feature[BasicDataLayout::kState + 2 - BasicDataLayout::kFeatureBlock], 38);
    EXPECT_EQ(m->HaveItem[0].Name.View(), "HERB");
    // A chance is kept per item and holder, so the bandit's HERB and the merchant's HERB have
    // separate entries.
    EXPECT_NE(RandomClass->Find("HERB", "BANDIT"), nullptr);
    EXPECT_NE(RandomClass->Find("HERB", "MERCHANT"), nullptr);
    // A creature resolved before its item or art was loaded would leave such a line.
    EXPECT_FALSE(log.Contains("Not Found"));
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
}

// The list of start-up files is the one the readers consult: every file a start on an empty
// folder misses is named by its own entry, and a table the Parts let start empty is a
// warning, not a fault.
TEST_F(Startup, EveryFileAStartMissesIsNamedByItsEntryOfTheList) {
    dir.Write("DontChar.TXT", "");
    WriteOneItemAndOneArt(dir);
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    ASSERT_FALSE(DataWarnings().empty());
    for (const std::string& w : DataWarnings()) {
        // A warning reads as file name, " not found: ", then the consequence. The first part is
        // the key into the list and the rest must contain that entry's own wording.
        const std::string name = w.substr(0, w.find(" not found: "));
        const TStartupFile* entry = FindStartupFile(name);
        ASSERT_NE(entry, nullptr) << w;
        EXPECT_EQ(entry->ifMissing, TIfMissing::Warning) << w;
        EXPECT_NE(w.find(std::string(entry->without)), std::string::npos) << w;
    }
    // The loop above can judge just the warnings that were given; this one catches a file whose
    // absence goes unmentioned.
    for (const char* named : {".\\Init\\Monster.SDB", ".\\Sysop.SDB", ".\\game.ini", ".\\MagicForGuild.SDB",
                              ".\\ItemLog\\ItemLog.BIN", ".\\Init\\ToolRate.SDB", ".\\Init\\PowerLevel.SDB"}) {
        bool found = false;
        // rfind with position 0 matches at the start of the text only, so the name must open the
        // warning.
        for (const std::string& w : DataWarnings()) found = found || w.rfind(named, 0) == 0;
        EXPECT_TRUE(found) << named;
    }
    // Lookup ignores letter case and the kind of slash, and one entry covers the numbered files.
    // The number is required, so CreateMonster.SDB is not found, and a pattern does not reach into
    // a subfolder.
    EXPECT_NE(FindStartupFile("./setting/createmonster12.sdb"), nullptr);
    EXPECT_NE(FindStartupFile(".\\Smp\\hanbit.SMA"), nullptr);
    EXPECT_EQ(FindStartupFile(".\\Smp\\sub\\hanbit.SMA"), nullptr);
    EXPECT_EQ(FindStartupFile(".\\Setting\\CreateMonster.SDB"), nullptr);
}

TEST_F(Startup, AFileThatCannotBeReadIsAFaultWithTheSystemsReason) {
    dir.Write("DontChar.TXT", "");
    WriteOneItemAndOneArt(dir);
    // Writing x inside it turns ItemDrug.SDB into a folder, which exists but cannot be read as a
    // file. The start still succeeds, since drugs are not among the needed tables.
    dir.Write("Init/ItemDrug.SDB/x", "");  // a folder where the drug table should be
    ASSERT_TRUE(GameDataStartup(tables));
    std::string all;
    for (const std::string& f : DataFaults()) all += f + "\n";
    ASSERT_EQ(DataFaults().size(), 1u) << all;
    EXPECT_EQ(DataFaults()[0], ".\\Init\\ItemDrug.SDB cannot be read: Is a directory");
}

// Without items or arts every character would be saved back with empty slots: a start whose
// item or martial-art table is missing, unreadable or without a row stops before the item
// storage is opened, with a fault that names the table.
TEST_F(Startup, StopsWithoutItemsOrArts) {
    struct Case {
        const char* file;
        const char* how;  // "missing", "folder", "no row"
        const char* fault;
    } cases[] = {
        {"Init/Item.SDB", "missing", ".\\Init\\Item.SDB not found: the server does not start"},
        {"Init/Item.SDB", "folder", ".\\Init\\Item.SDB cannot be read: Is a directory"},
        {"Init/Item.SDB", "no row", ".\\Init\\Item.SDB has no row: the server does not start"},
        {"Init/Magic.SDB", "missing", ".\\Init\\Magic.SDB not found: the server does not start"},
        {"Init/Magic.SDB", "folder", ".\\Init\\Magic.SDB cannot be read: Is a directory"},
        {"Init/Magic.SDB", "no row", ".\\Init\\Magic.SDB has no row: the server does not start"},
    };
    for (const Case& c : cases) {
        // The cases share one fault list, and each expects exactly one entry.
        ClearDataFaults();
        // Each case gets a fresh folder, so a table removed or replaced in one case is whole again
        // in the next.
        testsupport::TempDir world{true};
        world.Write("DontChar.TXT", "");
        WriteOneItemAndOneArt(world);
        // Read before the file is removed, because the "no row" case needs its header back.
        const std::string table = world.Read(c.file);
        ASSERT_EQ(std::remove(world.File(c.file).c_str()), 0);
        if (std::string(c.how) == "folder") world.Write(std::string(c.file) + "/x", "");
        // Keeps the text up to and including the first line end (the 2 is for \r\n), which leaves
        // a table with a header and no row.
        if (std::string(c.how) == "no row") world.Write(c.file, table.substr(0, table.find("\r\n") + 2));
        EXPECT_FALSE(GameDataStartup(tables)) << c.file << " " << c.how;
        EXPECT_EQ(ItemLog, nullptr) << c.file << " " << c.how;
        ASSERT_EQ(DataFaults().size(), 1u) << c.file << " " << c.how;
        EXPECT_EQ(DataFaults()[0], c.fault);
        GameDataShutdown(tables);
        EXPECT_TRUE(NoTableExists()) << c.file << " " << c.how;
        // An item storage file created by a start that then fails would show up here.
        EXPECT_FALSE(world.Exists("ItemLog/ItemLog.BIN")) << c.file << " " << c.how;
    }
}

// Any row with fewer cells than the header is a fault naming its file, row and line; the
// definition tables leave it out, a table the server writes back keeps it as it came.
TEST(TableReader, ARowWithFewerCellsThanTheHeaderIsAFaultAndNoRow) {
    // This test has no fixture, so it clears the shared fault list itself, both here and after
    // each case.
    ClearDataFaults();
    struct Case {
        const char* what;
        const char* bytes;
        std::vector<std::string> rows;
        const char* fault;  // the fault's beginning, or null
    } cases[] = {
        {"last row cut", "Name,A,B\r\nx,1,2\r\ny,3", {"x"}, ".\\Init\\T.SDB : y : last row cut short (line 3: 2 cells"},
        {"cut before its line end",
         "Name,A,B,\r\nx,1,2,\r\ny,3,\r\n",
         {"x"},
         ".\\Init\\T.SDB : y : last row cut short"},
        {"whole last row", "Name,A,B\r\nx,1,2\r\ny,3,4", {"x", "y"}, nullptr},
        {"empty last cell", "Name,A,B,\r\nx,1,2,\r\ny,3,,\r\n", {"x", "y"}, nullptr},
        {"a short row before the last",
         "Name,A,B\r\n\r\nx,1\r\ny,3,4\r\n",
         {"y"},
         ".\\Init\\T.SDB : x : row (line 3: 2 cells, fewer than the 3 columns); not loaded"},
        {"empty last cell without line-end commas", "Name,A,B\r\nx,1,2\r\ny,3,\r\n", {"x", "y"}, nullptr},
    };
    for (const Case& c : cases) {
        TTableReader t;
        t.OpenBytes(c.bytes, ".\\Init\\T.SDB", {"A", "B"});
        std::vector<std::string> rows;
        t.ForEachRow([&](const std::string& r) { rows.push_back(r); });
        EXPECT_EQ(rows, c.rows) << c.what;
        // An ASSERT, since the next check indexes the first fault.
        ASSERT_EQ(DataFaults().size(), c.fault ? 1u : 0u) << c.what;
        if (c.fault) {
            EXPECT_EQ(DataFaults()[0].rfind(c.fault, 0), 0u) << DataFaults()[0];
        }
        ClearDataFaults();
    }
    // A table the server writes back keeps the row, and a save gives its line back.
    TUserStringDb store;
    // The row x has 2 of 3 cells. It is reported but kept, because leaving it out would delete it
    // from the file at the next save.
    store.LoadFromBytes("Name,A,B,\r\nx,1,\r\ny,3,4,\r\n", "Guild/G.SDB");
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_EQ(DataFaults()[0],
              "Guild/G.SDB : x : row (line 2: 2 cells, fewer than the 3 columns); its missing cells read as empty");
    EXPECT_EQ(store.Count(), 2);
    // The short row comes back as "x,1," and is not padded to "x,1,,", so loading and saving alone
    // do not change the file.
    EXPECT_EQ(store.SaveToBytes(), "Name,A,B,\r\nx,1,\r\ny,3,4,\r\n");
    ClearDataFaults();
}

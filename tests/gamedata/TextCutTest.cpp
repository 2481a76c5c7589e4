// Fixed-width texts from the tables: a cell longer than its field is cut before a whole
// character and reported once as a data fault naming the file, row and column.
#include "common/gamedata/TableFixture.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

namespace {
// n double-byte characters after a one-byte head, so that a byte cut at an even width
// lands on a lead byte.
std::string Hangul(size_t n) {
    std::string s = "a";
    // Two bytes are added per turn, so Hangul(n) is 2n + 1 bytes long: Hangul(8) is 17.
    for (size_t i = 0; i < n; ++i) s += K("가");
    return s;
}

// Fixture for the cut tests. Faults and settings are global, so both are put back after each test.
struct TextCut : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedLogCapture log;
    void SetUp() override { ClearDataFaults(); }
    void TearDown() override {
        ClearDataFaults();
        GameIni() = TGameIni();
    }
    // Expects one fault that mentions the file, the row and the column, then clears the list so
    // that the next table in the same test starts from none.
    void ExpectOneFault(std::string_view file, std::string_view row, std::string_view column) {
        // The count may be wrong because there is no fault at all, so the message must not call
        // back() on an empty list.
        ASSERT_EQ(DataFaults().size(), 1u) << (DataFaults().empty() ? "" : DataFaults().back());
        const std::string& f = DataFaults().front();
        EXPECT_NE(f.find(file), std::string::npos) << f;
        EXPECT_NE(f.find(row), std::string::npos) << f;
        EXPECT_NE(f.find(column), std::string::npos) << f;
        ClearDataFaults();
    }
};
}  // namespace

TEST_F(TextCut, ItemCellsAreCutAtACharacterAndReportedOncePerCell) {
    // Items register their recipes in this global, which a start would normally create, so the
    // test supplies one before loading.
    ScopedGlobal<TItemMaterialClass> material{ItemMaterialClass, std::make_unique<TItemMaterialClass>()};
    TItemClass items;
    // Plain cutting at 18 bytes would keep the letter, eight characters and half of the ninth; the
    // field keeps 17 bytes instead, which is Hangul(8).
    const std::string longName = Hangul(10);  // 21 bytes into 18
    items.LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(),
                                       {{"SWORD", {{"ViewName", longName}, {"Desc", Hangul(40)}}},
                                        {"AXE", {{"NeedItem", longName + ":2:B:1"}}},
                                        {"CLOTH", {{"ViewName", Hangul(8)}}}}));
    TItemData d;
    ASSERT_TRUE(items.GetItemData("SWORD", d));
    EXPECT_EQ(d.ViewName, Hangul(8));
    // 81 bytes come down to 61, the letter and 30 whole characters.
    EXPECT_EQ(d.Desc, Hangul(30));
    ASSERT_TRUE(items.GetItemData("AXE", d));
    // The cell is split at its colons before the name is cut, so the long first name does not
    // disturb the count or the entry B behind it.
    EXPECT_EQ(d.NeedItem[0].Name, Hangul(8));
    EXPECT_EQ(d.NeedItem[1].Name, "B");
    ASSERT_TRUE(items.GetItemData("CLOTH", d));
    EXPECT_EQ(d.ViewName, Hangul(8)) << "17 bytes fit";
    // Faults come in row order, one per cell. CLOTH is absent because its name fits exactly.
    const std::vector<std::string> cells = {"SWORD : ViewName", "SWORD : Desc", "AXE : NeedItem"};
    ASSERT_EQ(DataFaults().size(), cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_NE(DataFaults()[i].find(cells[i]), std::string::npos) << DataFaults()[i];
        EXPECT_NE(DataFaults()[i].find("Item.SDB"), std::string::npos) << DataFaults()[i];
    }
}

TEST_F(TextCut, AreaDrugAndGradeNames) {
    TAreaClass areas;
    areas.LoadFromBytes(MakeTable("Row", TAreaClass::Columns(), {{"1", {{"Name", Hangul(20)}, {"Index", "3"}}}}));
    // Fifteen characters and the letter make 31 bytes; a sixteenth would need 33.
    EXPECT_EQ(areas.GetAreaName(3), Hangul(15));  // 41 bytes into 32
    ExpectOneFault("AreaData.SDB", "1", "Name");

    TItemDrugClass drugs;
    drugs.LoadFromBytes(MakeTable("Index", TItemDrugClass::Columns(), {{"P0", {{"Name", Hangul(9)}}}}));
    TItemDrugData drug;
    ASSERT_TRUE(drugs.GetItemDrugData("P0", drug));
    EXPECT_EQ(drug.Name, Hangul(8));
    ExpectOneFault("Drug", "P0", "Name");

    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    // Set before the load, because the grade copies its name from the settings at that moment.
    GameIni().DEF_TECHNICIAN = Hangul(12);  // 25 bytes into 20
    TJobClass jobs;
    // The grade row has no name of its own, and the talent and upgrade tables are headers without
    // rows, so the one text that can be too long is the setting.
    jobs.LoadFromBytes(MakeTable("Index", TJobClass::GradeColumns(), {{"1", {{"Grade", "2"}}}}),
                       MakeTable("Index", TJobClass::TalentColumns(), {}),
                       MakeTable("Index", TJobClass::UpgradeColumns(), {}));
    TJobGradeData g;
    ASSERT_TRUE(jobs.GetGradeData(2, g));
    EXPECT_EQ(g.JobGradeName, Hangul(9));
    // The long text came from the settings, so the fault points to game.ini and its section rather
    // than to the grade table, and adds the grade that was cut.
    ExpectOneFault("game.ini", "JOB_SYSTEM", "grade 2");
}

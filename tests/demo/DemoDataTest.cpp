#include "gamedata/svClass.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svArea.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "gamedata/svMagic.h"
#include "gamedata/svSysop.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "script/ScriptCls.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
std::string FirstLine(const std::string& bytes) { return bytes.substr(0, bytes.find("\r\n")); }
}  // namespace

TEST(DemoData, HeadersAreTheLoadersColumnLists) {
    testsupport::TempDir demo;
    demo.CopyFrom(testsupport::DemoDir());
    struct Case {
        const char* file;
        const char* rowName;
        const std::vector<std::string_view>& columns;
    } cases[] = {
        {"Init/Item.SDB", "Name", TItemClass::ItemColumns()},
        {"Init/ItemDrug.SDB", "Name", TItemDrugClass::Columns()},
        {"Init/JobGrade.SDB", "Index", TJobClass::GradeColumns()},
        {"Init/JobTalent.SDB", "Index", TJobClass::TalentColumns()},
        {"Init/AreaData.SDB", "Name", TAreaClass::Columns()},
        {"Init/PosByDie.SDB", "Index", TPosByDieClass::Columns()},
        {"Sysop.SDB", "Name", TSysopClass::Columns()},
        {"Init/Magic.SDB", "Name", TMagicClass::MagicColumns()},
        {"Init/PowerLevel.SDB", "Name", TMagicClass::LevelColumns(mltPowerLevel)},
    };
    for (const Case& c : cases) {
        const std::string bytes = demo.Read(c.file);
        EXPECT_EQ(FirstLine(bytes), TableHeader(c.rowName, c.columns)) << c.file;
        EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << c.file << " has CR LF line ends";
    }
}

TEST(DemoData, LoadsWithoutAnyFaultAndEveryNameResolves) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    if (!dir.Exists("DontChar.TXT")) dir.Write("DontChar.TXT", "GM\r\n");
    ClearDataFaults();
    ScopedLogCapture log;
    ASSERT_TRUE(GameDataStartup());
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    EXPECT_EQ(ItemClass->ItemCount(), 18);
    const TGameIni& g = GameIni();
    for (const std::string* name : {&g.GOLD, &g.ROPE, &g.WHITEDRUG, &g.GUILD_STONE, &K("금화")}) {
        TItemData d;
        EXPECT_TRUE(ItemClass->GetItemData(*name, d)) << *name;
    }
    EXPECT_EQ(g.SEX_FIELD_MAN, K("남"));
    TItemData d;
    ASSERT_TRUE(ItemClass->GetItemData("WHITEDRUG", d));
    EXPECT_EQ(d.Kind, 1);
    ASSERT_TRUE(ItemClass->GetItemData("GUILDSTONE", d));
    EXPECT_EQ(d.Kind, 9);
    EXPECT_EQ(ItemMaterialClass->GetProductName(4, "IRONORE:3"), "CHEOLGEOM");
    TItemDrugData drug;
    ASSERT_TRUE(ItemDrugClass->GetItemDrugData("HERBPOTION", drug));
    EXPECT_EQ(drug.eLife, 450);
    EXPECT_EQ(SysopClass->GetSysopScope("Sojin"), 100);
    EXPECT_TRUE(AreaClass->CanMakeGuild(1));
    EXPECT_FALSE(AreaClass->CanMakeGuild(2));
    EXPECT_EQ(AreaClass->GetAreaName(2), K("한빛장터"));
    int32_t server = 0;
    uint16_t x = 0, y = 0;
    EXPECT_TRUE(PosByDieClass->GetPosByDie(2, server, x, y));
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 506);
    TJobGradeData grade;
    ASSERT_TRUE(JobClass->GetGradeData(1, grade));
    EXPECT_EQ(grade.MaxItemGrade, 9);
    EXPECT_EQ(grade.GradeRate[8], 70);
    EXPECT_EQ(JobClass->GetMaxTalent(10), 10);
    // The martial arts: ten basic arts of class 0, their nine rise arts, the five base arts.
    ASSERT_EQ(MagicClass->MagicCount(), 24);
    const char* basic[] = {"WRESTLING", "FENCING", "SWORDSHIP", "HAMMERING", "SPEARING",
                           "BOWING",    "THROWING", "RUNNING",  "BREATHNG",  "PROTECTING"};
    for (int type = 0; type < 10; ++type) {
        TMagicData m;
        ASSERT_TRUE(MagicClass->GetMagicData(basic[type], m, 0)) << basic[type];
        EXPECT_EQ(m.MagicType, type);
        EXPECT_EQ(m.MagicClass, 0);
        if (type == 7) continue;
        ASSERT_TRUE(MagicClass->GetMagicData(std::string(basic[type]) + "2", m, 0)) << basic[type];
        EXPECT_EQ(m.MagicType, type);
        EXPECT_EQ(m.MagicClass, 1);
    }
    int type = 0;
    for (const char* base : {"무명권법", "무명검법", "무명도법", "무명퇴법", "무명창술"}) {
        TMagicData m;
        ASSERT_TRUE(MagicClass->GetMagicData(Cp949FromUtf8(base), m, 0)) << type;
        EXPECT_EQ(m.MagicType, type++);
        EXPECT_EQ(m.MagicClass, 0);
    }
    EXPECT_EQ(MagicClass->GetPowerLevel(1000), 2);
    EXPECT_EQ(MagicClass->GetPowerLevelName(3), K("고급"));
    EXPECT_FALSE(log.Contains("Not Found"));
    GameDataShutdown();
    GameIni() = TGameIni();
}

namespace {
// Answers the query words the demo units ask, as the script manager would for one event.
class DemoQueries : public TScriptQueryHandler {
public:
    std::string GetQueryValue(std::string_view line) override {
        if (line == "getserverid") return "1";
        if (line == "getname" || line == "getsendername") return "Bora";
        return "";
    }
};
}  // namespace

TEST(DemoData, EveryUnitCompilesAndEveryBindingFindsItsEventAndPrintsItsLines) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    ScopedLogCapture log;
    TUserStringDb list;
    list.LoadFromFile(ResolvePath(".\\Script\\Script.SDB"));
    std::vector<std::unique_ptr<TScriptClass>> units;
    DemoQueries queries;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const std::string file = list.GetFieldValueString(list.GetIndexName(i), "FileName");
        units.push_back(std::make_unique<TScriptClass>());
        ASSERT_TRUE(units.back()->LoadFromFile(ResolvePath(".\\Script\\" + file))) << file;
        units.back()->SetQueryHandler(&queries);
    }
    ASSERT_EQ(units.size(), 3u) << "no unit file is missing, so none is renumbered";
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("Error-", 0), 0u) << entry.path();

    // Where each unit is bound: the player, map 2's timer, JANGSA's placement row.
    TUserStringDb maps, npcs;
    maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
    npcs.LoadFromFile(ResolvePath(".\\Setting\\CreateNpc1.SDB"));
    struct Binding {
        int32_t unit;
        const char* event;
        std::vector<std::string> lines;
    } bindings[] = {
        {1, "OnUserStart", {"sendnoticemsgformapuser 1 Welcome_Bora 0"}},
        {maps.GetFieldValueInteger("2", "Script"), "OnTimer", {"checkitemregen SANSAM 90 170 4 3"}},
        {npcs.GetFieldValueInteger("1", "Notice"), "OnLeftClick", {"tradewindow Bora 0", "say Take_a_look 0"}},
    };
    EXPECT_EQ(maps.GetFieldValueInteger("1", "Script"), 0);
    for (const Binding& b : bindings) {
        ASSERT_TRUE(b.unit >= 1 && b.unit <= int32_t(units.size())) << b.event;
        TScriptClass& unit = *units[size_t(b.unit - 1)];
        ASSERT_NE(unit.FindFunction(b.event), nullptr) << b.event;
        unit.CallFunction(b.event, {""});
        std::vector<std::string> printed;
        for (std::string line = unit.GetPrintLine(); !line.empty(); line = unit.GetPrintLine()) printed.push_back(line);
        EXPECT_EQ(printed, b.lines) << b.event;
    }
    EXPECT_FALSE(log.Contains("Not Found"));
}

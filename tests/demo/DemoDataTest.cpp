/*
 * Checks that the shipped demo data agrees with itself and with the loaders that read it. Each
 * test copies the demo folder into a temporary directory and works on the copy, either raw,
 * through a bare table or script reader, or through the full GameDataStartup. The tests that use
 * the full startup share the global table pointers and GameIni(), so they shut the tables down and
 * reset GameIni() at their end. The common method is to follow a reference from one file to
 * another, such as a placement row to its map grid or its script unit, and to require that the
 * target exists and behaves. DemoQueries stands in for the script manager in the two tests that
 * run units.
 */
#include "gamedata/svClass.h"

#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "common/gamedata/RandomTestSupport.h"
#include "gamedata/svArea.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svCreatureCheck.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svPrison.h"
#include "gamedata/svRandom.h"
#include "gamedata/svSysop.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "script/ScriptCls.h"
#include "world/DragDropEvent.h"
#include "world/DynamicObj.h"
#include "world/EventClass.h"
#include "world/GateObj.h"
#include "world/GroupMoveObj.h"
#include "world/MapUnit.h"
#include "world/MirrorObj.h"
#include "world/SoundObj.h"
#include "world/VirtualObj.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// When there is no CR LF, find returns npos and the whole text comes back, so a file with bare LF
// ends fails the header comparison instead of passing on a trimmed line.
std::string FirstLine(const std::string& bytes) { return bytes.substr(0, bytes.find("\r\n")); }
}  // namespace

// Compares the first line of each table with the header built from the loader's own column list,
// so adding, renaming or reordering a column in a loader means changing the demo file as well. The
// files are read as raw bytes, with no table loaded.
TEST(DemoData, HeadersAreTheLoadersColumnLists) {
    testsupport::TempDir demo;
    demo.CopyFrom(testsupport::DemoDir());
    struct Case {
        const char* file;
        // Heading of the key column, which is passed apart from the other columns. It differs
        // between tables: Name, Index, GateName or UserName.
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
        {"Init/Monster.SDB", "Name", TMonsterClass::Columns()},
        {"Init/Npc.SDB", "Name", TNpcClass::Columns()},
        {"Init/DynamicObject.Sdb", "Name", TDynamicObjectClass::Columns()},
        {"Init/MineObject.SDB", "Name", TMineObjectClass::Columns(TMineObjectClass::kMineObject)},
        {"Init/MineObjectShape.SDB", "Index", TMineObjectClass::Columns(TMineObjectClass::kMineShape)},
        {"Init/MineObjectAvail.SDB", "Name", TMineObjectClass::Columns(TMineObjectClass::kMineAvail)},
        {"Init/ToolRate.SDB", "Index", TMineObjectClass::Columns(TMineObjectClass::kToolRate)},
        {"Setting/CreateMonster1.SDB", "Index", CreateMonsterColumns()},
        {"Setting/CreateMonster2.SDB", "Index", CreateMonsterColumns()},
        {"Setting/CreateNpc1.SDB", "Index", CreateNpcColumns()},
        {"Setting/CreateNpc2.SDB", "Index", CreateNpcColumns()},
        {"Setting/CreateDynamicObject1.SDB", "Index", CreateDynamicObjectColumns()},
        {"Setting/CreateDynamicObject2.SDB", "Index", CreateDynamicObjectColumns()},
        {"Setting/CreateVirtualObject1.sdb", "Name", VirtualObjectColumns()},
        {"Setting/CreateGroupMove.SDB", "GateName", GroupMoveColumns()},
        {"Init/Event.SDB", "Index", TEventClass::EventColumns()},
        {"Init/EventParam.SDB", "Index", TEventClass::ParamColumns()},
        {"Prison.SDB", "UserName", TPrisonClass::Columns()},
        {"Setting/CreateSoundObject.SDB", "Name", TSoundObjList::Columns()},
        {"Setting/CreateGate.SDB", "GateName", TGateList::Columns()},
        {"Setting/CreateMirror.SDB", "Index", TMirrorList::Columns()},
    };
    for (const Case& c : cases) {
        const std::string bytes = demo.Read(c.file);
        EXPECT_EQ(FirstLine(bytes), TableHeader(c.rowName, c.columns)) << c.file;
        // The first LF in the file has to be the one that closes the first CR LF. With a header of
        // 20 bytes the CR LF is found at 20 and the LF at 21, which match; a bare LF at 10 before
        // a CR LF at 30 gives 10 against 31 and fails.
        EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << c.file << " has CR LF line ends";
    }
}

// Runs the full startup on the demo data, then samples values from the loaded tables and follows
// the names in game.ini to their rows. The sampled numbers are copies of demo rows, so retuning a
// row means changing its expectation here.
TEST(DemoData, LoadsWithoutAnyFaultAndEveryNameResolves) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    // Written only if the demo folder has no such file, so a shipped one is kept. It has to be in
    // place before GameDataStartup runs.
    if (!dir.Exists("DontChar.TXT")) dir.Write("DontChar.TXT", "GM\r\n");
    // The fault list is shared by the whole process, so faults left by an earlier test would
    // otherwise fail the empty check below.
    ClearDataFaults();
    // Opened before startup, so that the closing search for "Not Found" also covers what is logged
    // while the tables load.
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    EXPECT_EQ(ItemClass->ItemCount(), 26);
    const TGameIni& g = GameIni();
    // The item names that game.ini refers to must be rows of the item table. The last entry takes
    // the address of K's result, so K has to return a reference to a string that outlives the
    // loop.
    for (const std::string* name : {&g.GOLD, &g.ROPE, &g.WHITEDRUG, &g.GUILD_STONE, &K("금화")}) {
        TItemData d;
        EXPECT_TRUE(ItemClass->GetItemData(*name, d)) << *name;
    }
    EXPECT_EQ(g.SEX_FIELD_MAN, K("남"));
    TItemData d;
    ASSERT_TRUE(ItemClass->GetItemData(K("흰물감"), d));
    EXPECT_EQ(d.Kind, 1);
    ASSERT_TRUE(ItemClass->GetItemData(K("문파초석"), d));
    EXPECT_EQ(d.Kind, 9);
    // The pick is the gathering tool: only a worn weapon of kind 27 gathers, and its hit type
    // names it to the spot.
    ASSERT_TRUE(ItemClass->GetItemData(K("곡괭이"), d));
    EXPECT_EQ(d.Kind, 27);
    EXPECT_EQ(d.HitType, 7);
    EXPECT_EQ(ItemMaterialClass->GetProductName(4, K("철광석:3")), K("철검"));
    TItemDrugData drug;
    ASSERT_TRUE(ItemDrugClass->GetItemDrugData(K("약초환"), drug));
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
    // The array counts from 0, so index 8 is the ninth rate, matching the MaxItemGrade of 9 above.
    EXPECT_EQ(grade.GradeRate[8], 70);
    EXPECT_EQ(JobClass->GetMaxTalent(10), 10);
    // The martial arts: ten basic arts of class 0, their nine rise arts, the five base arts.
    ASSERT_EQ(MagicClass->MagicCount(), 24);
    // Named as the player reads them, the rise arts with a leading 상승; game.ini points every
    // default at its row.
    const char* basic[] = {"권법", "검법", "도법", "퇴법", "창술", "궁술", "투법", "보법", "호흡", "강신"};
    const TGameIni& ini = GameIni();
    // Position in this array is the MagicType, in the same order as basic, since the loop below
    // uses one index for both.
    const std::string* defaults[] = {&ini.DEF_WRESTLING, &ini.DEF_FENCING,   &ini.DEF_SWORDSHIP, &ini.DEF_HAMMERING,
                                     &ini.DEF_SPEARING,  &ini.DEF_BOWING,    &ini.DEF_THROWING,  &ini.DEF_RUNNING,
                                     &ini.DEF_BREATHNG,  &ini.DEF_PROTECTING};
    // The nullptr at index 7 keeps the later entries lined up with their type. It must not be
    // dereferenced, which is why the loop leaves type 7 before it reaches the rise checks.
    const std::string* rises[] = {&ini.DEF_WRESTLING2, &ini.DEF_FENCING2,   &ini.DEF_SWORDSHIP2, &ini.DEF_HAMMERING2,
                                  &ini.DEF_SPEARING2,  &ini.DEF_BOWING2,    &ini.DEF_THROWING2,  nullptr,
                                  &ini.DEF_BREATHNG2,  &ini.DEF_PROTECTING2};
    for (int type = 0; type < 10; ++type) {
        // The literals are UTF-8 while the tables are looked up in CP949, so both names are
        // converted first. The rise name is joined before conversion: type 1 gives 검법 and 상승검법.
        const std::string name = Cp949FromUtf8(basic[type]), rise = Cp949FromUtf8(std::string("상승") + basic[type]);
        TMagicData m;
        ASSERT_TRUE(MagicClass->GetMagicData(name, m, 0)) << basic[type];
        EXPECT_EQ(m.MagicType, type);
        EXPECT_EQ(m.MagicClass, 0);
        EXPECT_EQ(*defaults[type], name) << basic[type];
        // Type 7 has a basic art but no rise art, which is why ten basic arts come with nine rise
        // arts.
        if (type == 7) continue;
        ASSERT_TRUE(MagicClass->GetMagicData(rise, m, 0)) << basic[type];
        EXPECT_EQ(m.MagicType, type);
        EXPECT_EQ(m.MagicClass, 1);
        EXPECT_EQ(*rises[type], rise) << basic[type];
    }
    int type = 0;
    for (const char* base : {"무명권법", "무명검법", "무명도법", "무명퇴법", "무명창술"}) {
        TMagicData m;
        ASSERT_TRUE(MagicClass->GetMagicData(Cp949FromUtf8(base), m, 0)) << type;
        // The base arts are listed in type order from 0 to 4. The macro evaluates its arguments
        // once, so type goes up by one per art.
        EXPECT_EQ(m.MagicType, type++);
        EXPECT_EQ(m.MagicClass, 0);
    }
    EXPECT_EQ(MagicClass->GetPowerLevel(1000), 2);
    EXPECT_EQ(MagicClass->GetPowerLevelName(3), K("고급"));
    EXPECT_FALSE(log.Contains("Not Found"));
    GameDataShutdown(tables);
    // GameIni() outlives the test, so it is put back to a default-constructed value to keep the
    // demo settings out of the next one.
    GameIni() = TGameIni();
}

// Checks creature and object rows against the tables they name, then gathers the placements on
// maps 1 and 2 into one list of cells and tests each against that map's grid.
TEST(DemoData, CreaturesObjectsAndPlacementsResolveOnOpenCells) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    // Returns one text per unresolved name, so an empty list means that the creature tables agree
    // with the tables they refer to.
    const std::vector<std::string> faults = CheckCreatureNames();
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_EQ(MonsterClass->Count(), 6);
    ASSERT_EQ(NpcClass->Count(), 12);
    EXPECT_EQ(DynamicObjectClass->Count(), 3);
    // Every carried item is registered under its carrier, and every kind the code names exists.
    for (int32_t i = 0; i < MonsterClass->Count(); ++i) {
        const TMonsterData& m = MonsterClass->MonsterAt(i);
        EXPECT_GT(m.Life, 0) << m.Name.Str();
        EXPECT_GT(m.WalkSpeed, 0) << m.Name.Str();
        EXPECT_EQ(m.MonType, 0) << m.Name.Str();
        for (const TCheckItem& c : m.HaveItem) {
            // HaveItem can contain unused slots with an empty name; these have nothing to look up.
            if (c.Name.Empty()) continue;
            // Chances are found by the pair of item and carrier, so an item registered under
            // another monster does not count.
            EXPECT_NE(RandomClass->Find(c.Name.View(), m.Name.View()), nullptr) << m.Name.Str();
        }
    }
    const TGameIni& g = GameIni();
    for (const std::string* guard :
         {&g.GUILD_NPCMAN_NAME, &g.GUILD_NPCWOMAN_NAME, &g.GUILD_NPCWHITE_NAME, &g.GUILD_NPCBLACK_NAME})
        EXPECT_NE(NpcClass->FindNpc(*guard), nullptr) << *guard;
    const TMineObjectData* vein = MineObjectClass->GetMineObjectData("CHEOLGWANG");
    ASSERT_NE(vein, nullptr);
    EXPECT_EQ(vein->Items[0].Name.View(), K("철광석"));
    EXPECT_NE(MineObjectClass->GetShapeData(40), nullptr);
    // No scripted random source is in place yet, so the expected name has to hold whatever is
    // drawn.
    EXPECT_EQ(MineObjectClass->GetRandomMineName("GUL1"), "CHEOLGWANG");
    {
        // The pick yields iron ore on 8,000 draws of 10,000.
        ScopedRandomSource draws(Scripted({7999, 8000}));
        // The key is the mine's name joined directly to the tool's name, with no separator.
        EXPECT_EQ(MineObjectClass->GetToolRate(K("CHEOLGWANG곡괭이")), 0);
        EXPECT_EQ(MineObjectClass->GetToolRate(K("CHEOLGWANG곡괭이")), -1);
    }

    // What stands on maps 1 and 2 stands on open cells, and the chest's gifts are registered.
    for (int map : {1, 2}) {
        TUserStringDb maps;
        maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
        // MAP.SDB turns a map id into the name of its grid file under Smp, so a wrong SmpName
        // shows up as a grid that does not load.
        const TMaper grid(ResolvePath(".\\Smp\\" + maps.GetFieldValueString(std::to_string(map), "SmpName")));
        // A grid with no width has no cells to judge, so the test stops here before asking about
        // any.
        ASSERT_GT(grid.Width(), 0) << map;
        std::vector<std::pair<int32_t, int32_t>> cells;
        const std::string n = std::to_string(map);
        std::vector<TCreateMonsterData> monsters;
        LoadCreateMonster(".\\Setting\\CreateMonster" + n + ".SDB", monsters);
        for (const auto& r : monsters) cells.emplace_back(r.X, r.Y);
        std::vector<TCreateNpcData> npcs;
        LoadCreateNpc(".\\Setting\\CreateNpc" + n + ".SDB", npcs);
        for (const auto& r : npcs) cells.emplace_back(r.X, r.Y);
        std::vector<TCreateDynamicObjectData> objects;
        ASSERT_TRUE(LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject" + n + ".SDB", objects));
        ASSERT_EQ(objects.size(), map == 1 ? 2u : 1u) << map;
        for (const auto& object : objects) {
            // Positions are arrays for dynamic objects; only the first one is tested for open
            // ground.
            cells.emplace_back(object.X[0], object.Y[0]);
            // Gifts follow the same rule as carried items: the chance is looked up by the item and
            // the name of the object that gives it.
            for (const TCheckItem& c : object.GiveItem) {
                if (c.Name.Empty()) continue;
                EXPECT_NE(RandomClass->Find(c.Name.View(), object.ObjectData.Name.View()), nullptr) << c.Name.Str();
            }
        }
        // Sound objects and mirrors: rows of a map id and a cell.
        for (const char* file : {".\\Setting\\CreateSoundObject.SDB", ".\\Setting\\CreateMirror.SDB"}) {
            TUserStringDb placed;
            placed.LoadFromFile(ResolvePath(file));
            for (int32_t i = 0; i < placed.Count(); ++i) {
                const std::string row = placed.GetIndexName(i);
                if (placed.GetFieldValueInteger(row, "MapID") == map)
                    cells.emplace_back(placed.GetFieldValueInteger(row, "X"), placed.GetFieldValueInteger(row, "Y"));
            }
        }
        // Map 1: the squirrels, seven NPCs, the statue, the incense burner, the water sound; map 2:
        // three herds, the hermit, the chest and the mirror.
        EXPECT_EQ(cells.size(), map == 1 ? 11u : 6u);
        for (auto [x, y] : cells) EXPECT_TRUE(grid.IsTerrainMoveable(x, y)) << map << ": " << x << "," << y;
    }
    EXPECT_FALSE(log.Contains("Not Found"));
    GameDataShutdown(tables);
    GameIni() = TGameIni();
}

// For each gate row, tests the gate's own square, the cell a refused player is put on and the cell
// of arrival, on the grids of the two maps involved, and reads its item lists for faults.
TEST(DemoData, GatesEjectAndTargetCellsAreOpenAndTheirItemsResolve) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    TUserStringDb maps;
    maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
    // Loads the grid for a map id through MAP.SDB. It is called afresh for each gate and each
    // side.
    auto grid = [&](int32_t map) {
        return std::make_unique<TMaper>(
            ResolvePath(".\\Smp\\" + maps.GetFieldValueString(std::to_string(map), "SmpName")));
    };
    TTableReader gates;
    ASSERT_TRUE(gates.Open(TGateList::kFile, TGateList::Columns()));
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    ASSERT_EQ(gates.Count(), 2);
    // An ASSERT inside this lambda returns from the lambda, not from the test, so it ends the
    // checks of that one row.
    gates.ForEachRow([&](const std::string& row) {
        const auto own = grid(gates.Int(row, "MapID"));
        // ServerId is the map the gate leads to and is looked up in MAP.SDB just as MapID is.
        const auto target = grid(gates.Int(row, "ServerId"));
        ASSERT_GT(own->Width(), 0) << row;
        ASSERT_GT(target->Width(), 0) << row;
        // Integer division makes the tested square reach equally far on both sides of the centre:
        // a Width of 3 gives half 1 and a 3 by 3 square, a Width of 4 gives half 2 and a 5 by 5
        // square.
        const int32_t half = gates.Int(row, "Width") / 2;
        const int32_t x = gates.Int(row, "X"), y = gates.Int(row, "Y");
        for (int32_t dx = -half; dx <= half; ++dx)
            for (int32_t dy = -half; dy <= half; ++dy) EXPECT_TRUE(own->IsTerrainMoveable(x + dx, y + dy)) << row;
        const int32_t ex = gates.Int(row, "EX"), ey = gates.Int(row, "EY");
        EXPECT_TRUE(own->IsTerrainMoveable(ex, ey)) << row;
        // Being beyond half on one axis is enough to be outside. With half 1 and a gate at 100,100
        // the cell 102,100 is outside and 101,101 is inside, which would put the ejected player
        // back on the gate.
        EXPECT_TRUE(std::abs(ex - x) > half || std::abs(ey - y) > half) << row << ": the eject cell is outside";
        EXPECT_TRUE(target->IsTerrainMoveable(gates.Int(row, "TX"), gates.Int(row, "TY"))) << row;
        // The two lists are read for the faults they may record, not for their contents, so the
        // fault check after the loop is what judges them.
        TCheckItem need[5];
        ReadGateItemList(gates, row, "NeedItem", need, true);
        TCheckItem toll[5];
        ReadGateItemList(gates, row, "DelItem", toll, false);
    });
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    GameDataShutdown(tables);
    GameIni() = TGameIni();
}

// Reads MAP.SDB and the grid directly, without starting the tables, and ties the prison map's row
// to the places where prisoners arrive and are released.
TEST(DemoData, PrisonersArriveOnAnOpenCellOfTheIsland) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    TUserStringDb maps;
    maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
    EXPECT_TRUE(maps.GetFieldValueBoolean("3", "boPrison"));
    // Released prisoners go to the town's market square.
    EXPECT_EQ(maps.GetFieldValueInteger("3", "TargetServerID"), 1);
    EXPECT_EQ(maps.GetFieldValueInteger("3", "TargetX"), 500);
    EXPECT_EQ(maps.GetFieldValueInteger("3", "TargetY"), 500);
    const TMaper grid(ResolvePath(".\\Smp\\" + maps.GetFieldValueString("3", "SmpName")));
    EXPECT_EQ(grid.Width(), 96);
    EXPECT_EQ(grid.Height(), 96);
    // The arrival cell is written out here, so moving it or redrawing the island means changing
    // this line. It lies inside the 96 by 96 grid, whose indexes run from 0 to 95.
    EXPECT_TRUE(grid.IsTerrainMoveable(61, 77));
}

namespace {
// Answers the query words the demo units ask, as the script manager would for one event.
class DemoQueries : public TScriptQueryHandler {
public:
    // Plain words must match the whole line. The two queries that carry arguments are matched by
    // their prefix, since rfind with position 0 can succeed only at the start. Any other word gets
    // an empty answer.
    std::string GetQueryValue(std::string_view line) override {
        if (line == "getserverid") return "1";
        if (line == "getname" || line == "getsendername") return "Bora";
        if (line == "getsenderjobkind") return "0";
        if (line == "getsendercurrentquest") return currentQuest;
        if (line == "getsendercompletequest") return completeQuest;
        if (line.rfind("getsenderitemexistence ", 0) == 0) return holds ? "true" : "false";
        if (line.rfind("checkenoughspace ", 0) == 0) return "true";
        return "";
    }
    // Kept as text because scripts receive answers as strings. The defaults describe a player with
    // no errand running and none completed; a test changes them before it calls the unit.
    std::string currentQuest = "0", completeQuest = "0";
    bool holds = false;  // the sender holds whatever is asked for
};
}  // namespace

// Compiles the units in the order of Script.SDB, then takes unit numbers from the map, NPC and
// object tables, fires the event each binding expects and compares everything the unit prints, in
// order.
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
        // The row order decides the unit number: row 0 becomes unit 1. Inserting a row in the
        // middle would shift the numbers that the other tables store.
        const std::string file = list.GetFieldValueString(list.GetIndexName(i), "FileName");
        units.push_back(std::make_unique<TScriptClass>());
        ASSERT_TRUE(units.back()->LoadFromFile(ResolvePath(".\\Script\\" + file))) << file;
        units.back()->SetQueryHandler(&queries);
    }
    ASSERT_EQ(units.size(), 10u) << "no unit file is missing, so none is renumbered";
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    // No entry at the top of the directory may begin with "Error-". rfind limited to position 0
    // gives 0 for such a name and npos for others.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind("Error-", 0), 0u) << entry.path();

    // Where each unit is bound: the player, map 2's timer, the placement rows of JANGSA, BOGWAN,
    // the broker GEOGAN, the smith JANGIN, the dyer YEOMSAEK (the merchant's unit), the teacher
    // HUNJANG and the talisman dealer BUJEOKSANG (asked by a player without a job, an errand or
    // a talisman), and the town's incense burner.
    TUserStringDb maps, npcs, objects;
    maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
    npcs.LoadFromFile(ResolvePath(".\\Setting\\CreateNpc1.SDB"));
    objects.LoadFromFile(ResolvePath(".\\Setting\\CreateDynamicObject1.SDB"));
    struct Binding {
        // One-based unit number, taken from a data table except for OnUserStart, whose unit is
        // fixed at 1.
        int32_t unit;
        const char* event;
        // Expected output in print order. An extra, missing or reordered line fails the
        // comparison.
        std::vector<std::string> lines;
    } bindings[] = {
        {1, "OnUserStart", {K("sendnoticemsgformapuser 1 Bora님_환영합니다 0")}},
        {maps.GetFieldValueInteger("2", "Script"), "OnTimer", {K("checkitemregen 산삼 90 170 4 3")}},
        {npcs.GetFieldValueInteger("1", "Notice"),
         "OnLeftClick",
         {"tradewindow Bora 0", K("say 물건을_둘러보고_가게 0")}},
        {npcs.GetFieldValueInteger("2", "Notice"),
         "OnLeftClick",
         {"logitemwindow", K("say 맡긴_물건은_잘_지켜_주겠네 0")}},
        {npcs.GetFieldValueInteger("3", "Notice"),
         "OnLeftClick",
         {"tradewindow Bora 1", K("say 철광석과_산삼을_사들이네 0")}},
        {npcs.GetFieldValueInteger("4", "Notice"),
         "OnLeftClick",
         {"setsenderjobkind 4", "showwindow .\\help\\ANNAESEO4.txt 0"}},
        {npcs.GetFieldValueInteger("5", "Notice"),
         "OnLeftClick",
         {"tradewindow Bora 0", K("say 물건을_둘러보고_가게 0")}},
        {npcs.GetFieldValueInteger("6", "Notice"),
         "OnLeftClick",
         {K("putsendermagicitem 서찰:1 HUNJANG 3"), "changesendercurrentquest 1",
          K("say 이_서찰을_부적장수에게_전해_주게 0")}},
        {npcs.GetFieldValueInteger("7", "Notice"), "OnLeftClick", {"tradewindow Bora 3"}},
        {objects.GetFieldValueInteger("2", "Script"), "OnLeftClick", {"sendzoneeffectmsg HYANGYEON"}},
    };
    // Unit numbers start at 1, so 0 means that map 1 has no script bound.
    EXPECT_EQ(maps.GetFieldValueInteger("1", "Script"), 0);
    for (const Binding& b : bindings) {
        // A number read from a table could be 0 or too large, so it is checked before it is used
        // as an index less one.
        ASSERT_TRUE(b.unit >= 1 && b.unit <= int32_t(units.size())) << b.event;
        TScriptClass& unit = *units[size_t(b.unit - 1)];
        ASSERT_NE(unit.FindFunction(b.event), nullptr) << b.event;
        unit.CallFunction(b.event, {""});
        std::vector<std::string> printed;
        // GetPrintLine hands out one line per call and an empty string at the end. Draining it
        // matters because two NPC rows share the merchant's unit, and leftovers of the first click
        // would appear in the second.
        for (std::string line = unit.GetPrintLine(); !line.empty(); line = unit.GetPrintLine()) printed.push_back(line);
        EXPECT_EQ(printed, b.lines) << b.event;
    }
    // The smith's guide: each link word, as the guide shows it, asks for its recipe.
    const std::string guide = dir.Read("help/ANNAESEO4.txt");
    TScriptClass& smith = *units[size_t(npcs.GetFieldValueInteger("4", "Notice") - 1)];
    for (const auto& [link, line] : {std::pair{"제련", "sendersmeltitem 강철"}, {"교환", "sendersmeltitem2 강검"}}) {
        // The guide shows the word in square brackets, while OnGetResult receives it bare. Both
        // are in CP949, so the search compares like with like.
        EXPECT_NE(guide.find("[" + Cp949FromUtf8(link) + "]"), std::string::npos) << link;
        smith.CallFunction("OnGetResult", {Cp949FromUtf8(link)});
        EXPECT_EQ(smith.GetPrintLine(), Cp949FromUtf8(line)) << link;
        // The empty second answer proves that the link printed a single line and leaves the unit
        // drained for the next one.
        EXPECT_EQ(smith.GetPrintLine(), "") << link;
    }
    EXPECT_FALSE(log.Contains("Not Found"));
}

// The teacher's errand: a letter while the errand runs, and a spare letter taken back once the
// dealer has had one (on the way back for the reward, and later).
TEST(DemoData, TheTeacherTakesBackASpareLetterOnceTheErrandIsDone) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    DemoQueries queries;
    TScriptClass teacher;
    ASSERT_TRUE(teacher.LoadFromFile(ResolvePath(".\\Script\\Hunjang.txt")));
    teacher.SetQueryHandler(&queries);
    const std::string takeBack = K("getsenderitem 서찰:1"), told = K("say 남은_서찰은_내가_거두겠네 0");
    struct Case {
        const char* what;
        // Quest answers as the script sees them: current 1 is the errand under way, current 2 the
        // return for the reward, and complete 1 an errand finished earlier.
        const char *current, *complete;
        bool holds;
        bool takes;
    } cases[] = {
        {"on the errand, holding the letter", "1", "0", true, false},
        {"back for the reward with a spare", "2", "0", true, true},
        {"back for the reward without one", "2", "0", false, false},
        {"done long ago, with a spare", "0", "1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One teacher object serves all the cases and asks the handler during the call, so the
        // three answers have to be set before CallFunction.
        queries.currentQuest = c.current;
        queries.completeQuest = c.complete;
        queries.holds = c.holds;
        teacher.CallFunction("OnLeftClick", {""});
        std::vector<std::string> printed;
        for (std::string line = teacher.GetPrintLine(); !line.empty(); line = teacher.GetPrintLine())
            printed.push_back(line);
        const bool took = std::find(printed.begin(), printed.end(), takeBack) != printed.end();
        EXPECT_EQ(took, c.takes);
        // The remark must go with the taking: it is printed exactly in the cases where the letter
        // is taken.
        EXPECT_EQ(std::find(printed.begin(), printed.end(), told) != printed.end(), c.takes);
        // Also covers the third case, where the player holds no letter but has passed the stage at
        // which one is given.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), K("putsendermagicitem 서찰:1 HUNJANG 3")), 0)
            << "no letter given while one is held or the errand is done";
    }
}

// Loads the maps through the manager list on top of the started tables, and checks that the placed
// objects carry the rules, scripts and drops their files describe.
TEST(DemoData, TheMapsStartTheStatueWithItsRulesAndTheChestWithItsScript) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    {
        // The inner block ends the manager list and its installation before GameDataShutdown takes
        // away the tables under it.
        TManagerList maps;
        ScopedManagerList installed(&maps);
        maps.LoadMaps(".\\Init\\MAP.SDB");
        TManager* town = maps.GetManagerByServerId(1);
        TManager* field = maps.GetManagerByServerId(2);
        ASSERT_TRUE(town && field);
        ASSERT_EQ(town->DynamicObjectList()->Count(), 2);
        ASSERT_EQ(field->DynamicObjectList()->Count(), 1);
        // The incense burner after the statue: its click fires the smoke.
        EXPECT_EQ(town->DynamicObjectList()->ObjectAt(1)->Data().Script, 10);
        const TDynamicObject* statue = town->DynamicObjectList()->ObjectAt(0);
        const TDynamicObject* chest = field->DynamicObjectList()->ObjectAt(0);
        EXPECT_TRUE(statue->boReg && chest->boReg);
        // The statue's rules hang on this handler, so the test stops here rather than read
        // settings through a null pointer.
        ASSERT_NE(statue->DragDrop(), nullptr);
        const TDragDropSettings& rules = statue->DragDrop()->Settings();
        ASSERT_EQ(rules.Rules.size(), 1u);
        EXPECT_EQ(rules.Rules[0].ItemName, K("산삼"));
        EXPECT_EQ(rules.Rules[0].Needed, 3);
        ASSERT_EQ(rules.Rules[0].Rewards.size(), 1u);
        EXPECT_EQ(rules.Rules[0].Rewards[0].SayLines, (std::vector<std::string>{K("고맙네")}));
        // Speech loaded from the statue's settings contains real spaces, unlike the say lines
        // printed by scripts, which carry underscores.
        EXPECT_EQ(rules.SpeechLines, (std::vector<std::string>{K("산삼을 가져오게")}));
        EXPECT_EQ(rules.Interval, 3000);
        EXPECT_EQ(chest->Data().Script, 4);
        EXPECT_EQ(chest->Steps().size(), 1u);
        EXPECT_EQ(chest->Data().DropMop[0].Name.View(), "SANJEOK");
        // Empties the list while it is still the installed one, before the two scoped objects
        // unwind.
        maps.Clear();
    }
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    EXPECT_FALSE(log.Contains("Not Found"));
    GameDataShutdown(tables);
    GameIni() = TGameIni();
}

// Loads the guild list with just the two tables it needs, then checks the members, the waiting
// guard and the ground under the stone and the guard's post.
TEST(DemoData, TheGuildLoadsWithItsStoneAndGuardPostOnOpenCellsOfTheMeadow) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    // The guards take their rows from the NPC table, which registers its chances.
    ScopedGlobal<TRandomClass> chances{RandomClass, std::make_unique<TRandomClass>()};
    // Has to follow the line above: building the NPC table registers chances in RandomClass, which
    // must already be in place. The two are undone in reverse order.
    ScopedGlobal<TNpcClass> npcs{NpcClass, std::make_unique<TNpcClass>()};
    // Cleared after the two tables are built, so the check below judges the guild list alone.
    ClearDataFaults();
    TGuildList guilds;
    // The list is filled by its constructor; this keeps its destructor from saving the guilds back
    // when the test ends.
    guilds.SetSaveOnDestroy(false);
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    ASSERT_EQ(guilds.Count(), 1);
    TGuildObject* stone = guilds.GetGuildObject("Cheongryong");
    ASSERT_NE(stone, nullptr);
    const TGuildInfo& g = stone->GetGuildInfo();
    EXPECT_EQ(g.Sysop, "Bora");
    EXPECT_EQ(g.SubSysop[0], "Hanul");
    EXPECT_EQ(stone->GetUserGrade("Bora"), K("문주"));
    EXPECT_EQ(stone->GetUserGrade("Hanul"), K("부문주"));
    ASSERT_EQ(stone->WaitingGuards().size(), 1u);
    const TGuildNpc& guard = *stone->WaitingGuards()[0];
    EXPECT_EQ(guard.GuardName(), "NPCMAN0");

    TUserStringDb maps;
    maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
    const std::string map = std::to_string(g.MapID);
    EXPECT_TRUE(maps.GetFieldValueBoolean(map, "boMakeGuild"));
    const TMaper grid(ResolvePath(".\\Smp\\" + maps.GetFieldValueString(map, "SmpName")));
    EXPECT_TRUE(grid.IsMoveable(g.X, g.Y));
    // Area 1 is the one the startup test shows as allowing guilds, so the stone stands where a
    // guild may be founded.
    EXPECT_EQ(grid.GetAreaIndex(g.X, g.Y), 1);
    EXPECT_TRUE(grid.IsMoveable(guard.PostX, guard.PostY));
    // The post needs more than an open cell of its own: no blocking cell may be near it either.
    EXPECT_FALSE(grid.IsNearBlockBit(guard.PostX, guard.PostY));
}

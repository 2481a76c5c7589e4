// The demo town's altar and spring: loaded from the demo tables, on cells players reach.
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "script/uScriptManager.h"
#include "world/GroupMoveObj.h"
#include "world/MapUnit.h"
#include "world/VirtualObj.h"
#include "world/World.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

// Loads the demo data inside the test process and checks one altar and one spring against the
// terrain of their maps. Start-up goes step by step, data tables, world modules, scripts, then
// maps, and the shutdown calls at the end take the maps, the world and the tables down in reverse.
// In between, the recorded data faults must be empty and the captured log must hold no "Not
// Found".
TEST(DemoAltarSpring, TheAltarAndTheSpringStandWherePlayersReachThem) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    GlobalInstances world;
    WorldModuleStartup(world);
    ScriptManager->LoadFromFile(".\\Script\\Script.SDB");
    GlobalInstances maps;
    WorldCreateMapList(maps);
    {
        // The inner block ends this list's life before the maps and tables are freed below.
        TGroupMoveList altars;
        ASSERT_EQ(altars.Count(), 1);
        const TCreateGroupMoveData& jedan = altars.AltarAt(0)->Data();
        EXPECT_EQ(jedan.GateName.View(), "JEDAN");
        EXPECT_EQ(jedan.AddItem.Name.View(), Cp949FromUtf8("부적"));
        EXPECT_EQ(jedan.MoveNum, 2);
        TManager* town = ManagerList->GetManagerByServerId(jedan.MapID);
        TManager* field = ManagerList->GetManagerByServerId(jedan.TargetMapID);
        ASSERT_NE(town, nullptr);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(town->GetMaper()->IsTerrainMoveable(jedan.X, jedan.Y));
        EXPECT_TRUE(field->GetMaper()->IsTerrainMoveable(jedan.TargetX, jedan.TargetY));
        // Putters stand within reach on every side.
        for (auto [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
            EXPECT_TRUE(town->GetMaper()->IsTerrainMoveable(jedan.X + dx, jedan.Y + dy));

        TVirtualObjectList* springs = town->VirtualObjectList();
        ASSERT_EQ(springs->Count(), 1);
        const TCreateVirtualObjectData& spring = springs->ObjectAt(0)->Data();
        EXPECT_EQ(spring.Name.View(), "SAEMMUL");
        EXPECT_EQ(spring.Kind, TVirtualObject::kBoth);
        EXPECT_EQ(spring.Life, 200);
        // The spring fills the pond: its clicker stands on the shore, in sight of the centre.
        EXPECT_TRUE(town->GetMaper()->IsTerrainMoveable(spring.X, spring.Y + spring.Height));
        // Width and Height count from the centre here, so the two cells checked lie one along Y
        // and one along X.
        EXPECT_TRUE(town->GetMaper()->IsTerrainMoveable(spring.X - spring.Width, spring.Y));
    }
    EXPECT_TRUE(DataFaults().empty()) << (DataFaults().empty() ? "" : DataFaults()[0]);
    EXPECT_FALSE(log.Contains("Not Found"));
    WorldFreeMapList(maps);
    world.Free();
    GameDataShutdown(tables);
    // The settings are global to the process; a fresh TGameIni keeps the demo's values from
    // reaching a later test.
    GameIni() = TGameIni();
}

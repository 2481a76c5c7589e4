// The demo's iron vein: three spots on the field, one of them active, all on open cells.
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMineObject.h"
#include "platform/Cp949.h"
#include "world/MineObj.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

// Starts the demo's game data, loads its map list and looks at the mine spots of each map: none on
// maps 1 and 3, three on map 2. The log capture and the cleared fault list come before the start
// and are read after the maps are gone, so they cover both loads.
TEST(DemoMines, TheFieldHasOneActiveIronVeinAmongThreeOpenSpots) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    ScopedLogCapture log;
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    {
        TManagerList maps;
        ASSERT_TRUE(maps.LoadMaps(".\\Init\\MAP.SDB"));
        for (int32_t id : {1, 3}) EXPECT_EQ(maps.GetManagerByServerId(id)->MineObjectList()->Count(), 0) << id;
        TManager* field = maps.GetManagerByServerId(2);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->boPick, 1);
        TMineObjectList& spots = *field->MineObjectList();
        ASSERT_EQ(spots.Count(), 3);
        EXPECT_EQ(spots.ActiveCount(), 1);
        for (int32_t i = 0; i < spots.Count(); ++i) {
            const TMineObject* s = spots.SpotAt(i);
            EXPECT_EQ(s->GroupName(), "GUL1");
            EXPECT_TRUE(field->GetMaper()->IsTerrainMoveable(s->GetPosX(), s->GetPosY())) << s->SpotName();
            // The name and the deposit are checked on an active spot only; the count of 1 expected
            // above means one spot gets past this line.
            if (!s->IsMineActive()) continue;
            EXPECT_EQ(GetFixedText(s->BasicData.ViewName), K("철광맥"));
            EXPECT_GT(s->Deposit(), 0);
        }
        maps.Clear();
    }
    EXPECT_FALSE(log.Contains("Not Found"));
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    EXPECT_TRUE(DataWarnings().empty()) << DataWarnings().front();
    GameDataShutdown(tables);
    // The settings outlive the tables, so they are put back to their defaults for the next test in
    // this process.
    GameIni() = TGameIni();
}

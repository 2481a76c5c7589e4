#include "gamedata/svArea.h"
#include "gamedata/svSysop.h"

#include "TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

TEST(Sysop, LevelsByExactName) {
    testsupport::TempDir dir(true);
    TSysopClass none;
    EXPECT_EQ(none.GetSysopScope("Sojin"), 0);
    dir.Write("Sysop.SDB", "Name,SysopScope,\r\nSojin,100,\r\nBlank,,\r\nJunk,1x,\r\n");
    TSysopClass s;
    struct Case {
        const char* name;
        int32_t level;
    } cases[] = {{"Sojin", 100}, {"sojin", 0}, {"Blank", 0}, {"Junk", 0}, {"Nobody", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(s.GetSysopScope(c.name), c.level) << c.name;
    dir.Write("Sysop.SDB", "Name,SysopScope,\r\nSojin,5,\r\n");
    EXPECT_EQ(s.GetSysopScope("Sojin"), 100);  // read once at start
    ScopedLogCapture log;
    s.LoadFromBytes("Name,Level,\r\nSojin,100,\r\n");
    EXPECT_EQ(s.GetSysopScope("Sojin"), 0);
    EXPECT_EQ(log.Count("Field Not Found : SysopScope"), 1u);
}

TEST(Area, GuildRightsNamesAndDeathPositions) {
    testsupport::TempDir dir(true);
    TAreaClass areas;
    areas.LoadFromBytes(MakeTable("Name", TAreaClass::Columns(),
                                  {{"MEADOW", {{"Name", "MEADOW"}, {"Index", "1"}, {"Func", "3:1:5"}}},
                                   {"ELEVEN", {{"Name", "ELEVEN"}, {"Index", "2"}, {"Func", "11"}}},
                                   {"EMPTY", {{"Name", "EMPTY"}, {"Index", "3"}}},
                                   {"SHADOW", {{"Name", "SHADOW"}, {"Index", "1"}, {"Func", "0"}}},
                                   {"SPACED", {{"Name", "SPACED"}, {"Index", "260"}, {"Func", "2: 1"}}}}));
    struct Case {
        uint8_t index;
        bool guild;
        const char* name;
    } cases[] = {{1, true, "MEADOW"}, {2, false, "ELEVEN"}, {3, false, "EMPTY"}, {4, true, "SPACED"}, {9, false, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(areas.CanMakeGuild(c.index), c.guild) << int(c.index);
        EXPECT_EQ(areas.GetAreaName(c.index), c.name) << int(c.index);
    }
    TPosByDieClass pos;
    pos.LoadFromBytes(MakeTable("Index", TPosByDieClass::Columns(),
                                {{"1", {{"Server", "2"}, {"DestServer", "1"}, {"DestX", "500"}, {"DestY", "65542"}}},
                                 {"2", {{"Server", "2"}, {"DestServer", "9"}}}}));
    int32_t server = -1;
    uint16_t x = 1, y = 1;
    ASSERT_TRUE(pos.GetPosByDie(2, server, x, y));
    EXPECT_EQ(server, 1);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 6);
    server = -1;
    EXPECT_FALSE(pos.GetPosByDie(3, server, x, y));
    EXPECT_EQ(server, -1);
    TAreaClass noAreas;
    EXPECT_FALSE(noAreas.CanMakeGuild(1));
}

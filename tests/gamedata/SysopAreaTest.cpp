/*
 * Checks the small lookup tables for operator levels, areas and the places players go after death.
 * Each is filled from a file or from bytes and then asked by name, index or map cell. A lookup
 * that finds nothing answers with 0, false or an empty string. Area rows can also be reached
 * through a map, whose cells hold the area index.
 */
#include "gamedata/svArea.h"
#include "gamedata/svSysop.h"

#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "world/MapUnit.h"

#include <gtest/gtest.h>

TEST(Sysop, LevelsByExactName) {
    testsupport::TempDir dir(true);
    // Built while the folder is still empty, so it shows that a missing file gives level 0 to
    // everyone; the file is written just after.
    TSysopClass none;
    EXPECT_EQ(none.GetSysopScope("Sojin"), 0);
    // An empty cell and a cell that is not wholly a number both give 0, so "1x" does not count as
    // 1.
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
    // Loading again drops the old rows. This header lacks the SysopScope column, so Sojin loses
    // level 100 and the missing field is logged.
    s.LoadFromBytes("Name,Level,\r\nSojin,100,\r\n");
    EXPECT_EQ(s.GetSysopScope("Sojin"), 0);
    EXPECT_EQ(log.Count("Field Not Found : SysopScope"), 1u);
}

TEST(Area, GuildRightsNamesAndDeathPositions) {
    testsupport::TempDir dir(true);
    TAreaClass areas;
    // Func is a list parted by colons, and the guild right is the entry 1. It must match as a
    // whole entry, so 11 does not grant it, while the space in "2: 1" does no harm.
    areas.LoadFromBytes(MakeTable("Name", TAreaClass::Columns(),
                                  {{"MEADOW", {{"Name", "MEADOW"}, {"Index", "1"}, {"Func", "3:1:5"}}},
                                   {"ELEVEN", {{"Name", "ELEVEN"}, {"Index", "2"}, {"Func", "11"}}},
                                   {"EMPTY", {{"Name", "EMPTY"}, {"Index", "3"}}},
                                   {"SHADOW", {{"Name", "SHADOW"}, {"Index", "1"}, {"Func", "0"}}},
                                   {"SPACED", {{"Name", "SPACED"}, {"Index", "260"}, {"Func", "2: 1"}}}}));
    // Index is kept in one byte, so 260 becomes 260 - 256 = 4. MEADOW and SHADOW both claim index
    // 1, and the first row answers for name and rights alike.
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
    // The second row repeats server 2 and is passed over, so the destination is 1 and not 9.
    // Coordinates are 16 bits wide: 65542 - 65536 = 6.
    pos.LoadFromBytes(MakeTable("Index", TPosByDieClass::Columns(),
                                {{"1", {{"Server", "2"}, {"DestServer", "1"}, {"DestX", "500"}, {"DestY", "65542"}}},
                                 {"2", {{"Server", "2"}, {"DestServer", "9"}}}}));
    int32_t server = -1;
    uint16_t x = 1, y = 1;
    ASSERT_TRUE(pos.GetPosByDie(2, server, x, y));
    EXPECT_EQ(server, 1);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 6);
    // Reset to a marker value, to show that a failed lookup leaves the caller's variable alone.
    server = -1;
    EXPECT_FALSE(pos.GetPosByDie(3, server, x, y));
    EXPECT_EQ(server, -1);
    TAreaClass noAreas;
    EXPECT_FALSE(noAreas.CanMakeGuild(1));
}

TEST(Area, LookupsByMapCell) {
    testsupport::TempDir dir(true);
    TAreaClass areas;
    areas.LoadFromBytes(MakeTable("Name", TAreaClass::Columns(),
                                  {{"MEADOW", {{"Name", "MEADOW"}, {"Index", "1"}, {"Func", "1"}}},
                                   {"MARKET", {{"Name", "MARKET"}, {"Index", "2"}, {"Func", "0"}}}}));
    // Builds the map file's head: an 8-byte tag, then width and height as four bytes each, lowest
    // byte first.
    auto header = [](int32_t w, int32_t h) {
        // The explicit length 8 keeps the tag's closing zero byte, which a plain string literal
        // would lose.
        std::string b("YRQMAP2\0", 8);
        for (int32_t v : {w, h})
            for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    TMaper map;
    // Both parts need their own head. The second holds one area index per cell, here 1, 2 and 0;
    // the length 3 is given because the last byte is zero.
    map.LoadFromBytes(header(3, 1) + std::string(3, '\0'), header(3, 1) + std::string("\x01\x02\x00", 3), true);
    struct Case {
        int32_t x, y;
        bool guild;
        const char* name;
    } cases[] = {
        {0, 0, true, "MEADOW"}, {1, 0, false, "MARKET"}, {2, 0, false, ""}, {5, 0, false, ""}, {-1, 0, false, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(areas.CanMakeGuildAt(map, c.x, c.y), c.guild) << c.x;
        EXPECT_EQ(areas.GetAreaNameAt(map, c.x, c.y), c.name) << c.x;
    }
}

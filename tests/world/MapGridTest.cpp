/*
 * Tests the cell grid of a map (TMaper): reading map and area files, asking about single cells,
 * searching for a free cell nearby, and entering or clearing occupants. Grids are made from
 * generated bytes, in which bit 0 of a cell blocks movement, and changed through MapProc with an
 * object id, old and new cell, and a footprint. Queries outside the grid must give a defined
 * answer, and the two searches change the coordinates passed in just when they succeed.
 */
#include "frame/SVLog.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

// An area file has the same layout as a map file, so the same builder serves with one value in
// each cell.
std::string AreaBytes(int32_t w, int32_t h, uint8_t value) {
    std::string b = MapFileBytes(w, h, [&](int, int) { return value; });
    return b;
}

// Overwrites the width at byte 8 and the height at byte 12, low byte first, and leaves the cells
// alone, so the header claims more than the file holds. 70000 is 0x11170 and becomes 70 11 01 00.
std::string WithSides(std::string b, int32_t w, int32_t h) {
    for (int i = 0; i < 4; ++i) {
        b[size_t(8 + i)] = char(uint32_t(w) >> (8 * i));
        b[size_t(12 + i)] = char(uint32_t(h) >> (8 * i));
    }
    return b;
}

// A file is a 16-byte header and one byte per cell, so 5 x 4 needs 36 bytes and the cut to 16 + 19
// lacks the last one. The big sides test the size arithmetic: 70000 x 70000 is 4.9 billion cells,
// more than 32 bits can count.
TEST(MapGrid, LoadingChecksMagicSizesAndLength) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t width;
    } cases[] = {
        {"upper-case magic", MapFileBytes(5, 4), 5},
        {"lower-case magic", MapFileBytes(5, 4, nullptr, "yrqmap2"), 5},
        {"other magic", MapFileBytes(5, 4, nullptr, "XRQMAP2"), 0},
        {"truncated cells", MapFileBytes(5, 4).substr(0, 16 + 19), 0},
        {"negative width", MapFileBytes(-5, 4), 0},
        {"zero height", MapFileBytes(5, 0), 0},
        {"huge sides", WithSides(MapFileBytes(4, 4), 70000, 70000), 0},
        {"cells past the file", WithSides(MapFileBytes(4, 4), 65535, 65535), 0},
        {"short header", std::string("YRQM", 4), 0},
        {"empty", std::string(), 0},
    };
    for (const Case& c : cases) {
        TMaper m;
        ScopedLogCapture log;
        ClearDataFaults();
        m.LoadFromBytes(c.bytes, "", false);
        EXPECT_EQ(m.Width(), c.width) << c.what;
        // A refused file leaves a grid without cells, on which even (0, 0) is outside and blocked.
        if (c.width == 0) {
            EXPECT_FALSE(m.IsInside(0, 0)) << c.what;
            EXPECT_FALSE(m.IsMoveable(0, 0)) << c.what;
            EXPECT_EQ(m.GetUser(0, 0), 0) << c.what;
            if (!c.bytes.empty()) {
                EXPECT_FALSE(DataFaults().empty()) << c.what << ": a damaged map is reported";
            }
        }
    }
}

TEST(MapGrid, AreaFileMustMatchTheMap) {
    struct Case {
        const char* what;
        std::string area;
        uint8_t expect;
    } cases[] = {
        {"same size", AreaBytes(6, 6, 3), 3},
        {"other size", AreaBytes(7, 6, 3), 0},
        {"short", AreaBytes(6, 6, 3).substr(0, 30), 0},
        {"header only", AreaBytes(6, 6, 3).substr(0, 10), 0},
    };
    for (const Case& c : cases) {
        TMaper m;
        ScopedLogCapture log;
        // Here the last argument is true and area bytes are given. A file of 30 bytes has room for
        // 14 of the 36 cells; it and the others that do not fit give area 0, while the map itself
        // is kept.
        m.LoadFromBytes(MapFileBytes(6, 6), c.area, true);
        EXPECT_EQ(m.GetAreaIndex(2, 2), c.expect) << c.what;
        EXPECT_EQ(m.GetAreaIndex(-1, 2), 0) << c.what;
    }
    ClearDataFaults();
    EXPECT_EQ(AreaFileName(".\\Smp\\demo1.map"), ".\\Smp\\demo1.SMA");
    // The dot belongs to the folder, not to the file, so the extension is added at the end and the
    // folder name is left whole.
    EXPECT_EQ(AreaFileName(".\\Smp.d\\demo1"), ".\\Smp.d\\demo1.SMA");
}

TEST(MapGrid, CellTests) {
    auto m = MakeMaper(10, 10,
                       [](int x, int y) -> uint8_t { return x == 5 && y == 5 ? 0x02 : (x == 1 && y == 1 ? 0x01 : 0); });
    TBasicData one;
    m->MapProc(10001, TMaper::MP_SET, 3, 3, 3, 3, one);
    int32_t occ = 0;
    EXPECT_FALSE(m->IsMoveableEx(3, 3, occ));
    EXPECT_EQ(occ, 10001);
    EXPECT_FALSE(m->IsMoveableEx(1, 1, occ));
    // The third argument tells why a cell is refused: the occupant's id, or -1 for blocked terrain
    // and for cells off the map.
    EXPECT_EQ(occ, -1);
    EXPECT_FALSE(m->IsMoveableEx(10, 0, occ));
    EXPECT_EQ(occ, -1);
    EXPECT_TRUE(m->IsMoveableEx(0, 0, occ));
    // Looks at the terrain alone, so the occupant at (3, 3) does not matter.
    EXPECT_TRUE(m->IsTerrainMoveable(3, 3));
    EXPECT_EQ(m->GetUser(3, 3), 10001);
    EXPECT_EQ(m->GetUser(-1, 3), 0);
    // Bit 1 counts over the 5 x 5 block, bit 0 only on the cell itself.
    EXPECT_TRUE(m->IsNearBlockBit(7, 7));
    // (7, 7) is two cells from the bit 1 cell at (5, 5) and within its block; (8, 8) is three
    // away.
    EXPECT_FALSE(m->IsNearBlockBit(8, 8));
    EXPECT_TRUE(m->IsNearBlockBit(1, 1));
    EXPECT_FALSE(m->IsNearBlockBit(2, 2));
    // A position off the map counts as blocked.
    EXPECT_TRUE(m->IsNearBlockBit(-1, 0));
    m->MapProc(10004, TMaper::MP_SET, 8, 8, 8, 8, one);
    EXPECT_TRUE(m->IsStaticItemNear(9, 9));
    EXPECT_FALSE(m->IsStaticItemNear(6, 6));
    // (10, 10) is two cells from the item, as far as (6, 6), which is not near; it answers true
    // because it lies off the map.
    EXPECT_TRUE(m->IsStaticItemNear(10, 10));
}

// Six of the eight neighbours are reached; those at (0, 1) and (-1, 1) are not tried, so the
// search can fail beside a free cell. That limit is expected behaviour here.
TEST(MapGrid, NearSpiralWithDistanceOneVisitsSixNeighboursInOrder) {
    // Free exactly one neighbour at a time; the others stay blocked.
    struct Case {
        int dx, dy;
        bool found;
    } cases[] = {{-1, 0, true}, {-1, -1, true}, {0, -1, true}, {1, -1, true},
                 {1, 0, true},  {1, 1, true},   {0, 1, false}, {-1, 1, false}};
    for (const Case& c : cases) {
        auto m = MakeMaper(10, 10, [&](int x, int y) -> uint8_t { return (x == 5 + c.dx && y == 5 + c.dy) ? 0 : 1; });
        uint16_t x = 5, y = 5;
        EXPECT_EQ(m->GetNearXy(x, y, 1), c.found) << c.dx << "," << c.dy;
        if (c.found) {
            EXPECT_EQ(x, 5 + c.dx);
            EXPECT_EQ(y, 5 + c.dy);
        } else {
            EXPECT_EQ(x, 5);
            EXPECT_EQ(y, 5);
        }
    }
    auto open = MakeMaper(10, 10);
    uint16_t x = 4, y = 4;
    EXPECT_TRUE(open->GetNearXy(x, y, 1));
    // On an open grid x stays 4, so the search does not begin with a step to the side.
    EXPECT_EQ(x, 4);
}

// The rings at distance 1 and 2 are searched, but the third just in part: (3, -3), (-3, -2) and
// (3, -2) are found, while (-3, -1) and (0, 3) are not.
TEST(MapGrid, MoveableSearchTriesThirtyThreeOffsetsInRingOrder) {
    auto only = [](int fx, int fy) {
        return MakeMaper(20, 20, [=](int x, int y) -> uint8_t { return (x == fx && y == fy) ? 0 : 1; });
    };
    struct Case {
        int dx, dy;
        bool found;
    } cases[] = {{-1, -1, true}, {1, 1, true},  {-2, -2, true},  {2, 2, true}, {3, -3, true},
                 {-3, -2, true}, {3, -2, true}, {-3, -1, false}, {0, 3, false}};
    for (const Case& c : cases) {
        auto m = only(10 + c.dx, 10 + c.dy);
        uint16_t x = 10, y = 10;
        EXPECT_EQ(m->GetMoveableXy(x, y), c.found) << c.dx << "," << c.dy;
        EXPECT_EQ(x, c.found ? 10 + c.dx : 10);
    }
    // The first free cell in ring order wins.
    auto two =
        MakeMaper(20, 20, [](int x, int y) -> uint8_t { return ((x == 11 && y == 9) || (x == 9 && y == 11)) ? 0 : 1; });
    // Both free cells are one step away. (11, 9) lies in the row above and is tried before (9, 11)
    // in the row below.
    uint16_t x = 10, y = 10;
    EXPECT_TRUE(two->GetMoveableXy(x, y));
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 9);
}

TEST(MapGrid, OccupyingCellsWithFootprints) {
    ResetObjectIdsForTest();
    auto m = MakeMaper(10, 10);
    TBasicData big;  // covers (-1, 0), (0, -1) and its own cell
    // FootDx and FootDy are read in pairs: entry 0 is (-1, 0) and entry 1 is (0, -1).
    big.FootDx[0] = -1;
    big.FootDy[1] = -1;
    EXPECT_EQ(m->MapProc(10001, TMaper::MP_SET, 0, 0, 0, 0, big), 0);
    EXPECT_EQ(m->GetUser(0, 0), 10001);
    EXPECT_EQ(m->GetUser(9, 0), 0) << "cells off the map are skipped, not wrapped";
    // The call still answers 0 although nothing is entered for such an id.
    EXPECT_EQ(m->MapProc(10002, TMaper::MP_SET, 4, 4, 4, 4, big), 0);
    EXPECT_EQ(m->GetUser(4, 4), 0) << "item-like ids never occupy";
    struct Bad {
        int32_t x, y, nx, ny;
    } bad[] = {{10, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 10, 0}, {0, 0, 0, 10}, {-1, 0, 0, 0}};
    // Old and new cell are both checked, even for MP_SET, and one bad coordinate refuses the call.
    for (const Bad& b : bad) EXPECT_EQ(m->MapProc(10011, TMaper::MP_SET, b.x, b.y, b.nx, b.ny, big), -1);
    EXPECT_EQ(m->MapProc(10011, 4, 1, 1, 1, 1, big), -1);

    TBasicData one;
    m->MapProc(10011, TMaper::MP_SET, 5, 5, 5, 5, one);
    m->MapProc(10021, TMaper::MP_SET, 6, 5, 6, 5, one);
    TBasicData wide;  // (5,5) and (6,5)
    wide.FootDx[0] = 1;
    // The footprint also covers (6, 5), which belongs to 10021; a cell is freed only if it holds
    // the caller's id.
    m->MapProc(10011, TMaper::MP_CLEAR, 5, 5, 5, 5, wide);
    EXPECT_EQ(m->GetUser(5, 5), 0);
    EXPECT_EQ(m->GetUser(6, 5), 10021) << "clearing leaves another id's cell";
    m->MapProc(10011, TMaper::MP_SET, 5, 5, 5, 5, one);
    // A move clears the old footprint under the same rule, then enters the new one at (5, 7) and
    // (6, 7).
    m->MapProc(10011, TMaper::MP_MOVE, 5, 5, 5, 7, wide);
    EXPECT_EQ(m->GetUser(6, 5), 10021) << "moving frees only the mover's own cells";
    EXPECT_EQ(m->GetUser(5, 7), 10011);
    EXPECT_EQ(m->GetUser(6, 7), 10011);
    ResetObjectIdsForTest();
}

}  // namespace

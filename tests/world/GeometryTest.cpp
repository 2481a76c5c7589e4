/*
 * Checks the grid arithmetic behind facing, stepping, hitting and walking by comparing function
 * results with small tables of worked cases. Directions run clockwise from 0, which lowers y,
 * through 2, which raises x, up to 7; 8 stands for no direction. The single-cell helpers need only
 * numbers, the footprint checks read a hand-filled TBasicData, and the walking checks also ask a
 * map which cells are free. GetNextStep answers through a result struct as well as its return
 * value, so the walking test reads both.
 */
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(Geometry, StepsDirectionsTurnsAndDistances) {
    struct StepCase {
        int32_t dir;
        uint16_t x, y, ex, ey;
    } steps[] = {{1, 10, 10, 11, 9}, {5, 10, 10, 9, 11}, {9, 10, 10, 10, 10}, {0, 0, 0, 0, 65535}, {6, 0, 5, 65535, 5}};
    for (const auto& c : steps) {
        uint16_t x = c.x, y = c.y;
        // The coordinates are changed in place and are 16 bits wide, so stepping up from y 0 gives
        // 65535. Direction 9 leaves the position as it was.
        GetNextPosition(c.dir, x, y);
        EXPECT_EQ(x, c.ex) << c.dir;
        EXPECT_EQ(y, c.ey) << c.dir;
    }
    struct DirCase {
        int32_t x2, y2, view, angle;
    } dirs[] = {{15, 11, 3, 2}, {10, 10, 8, 8}, {10, 5, 0, 0}, {5, 10, 6, 6}, {11, 10, 2, 2}, {9, 9, 7, 7}};
    for (const auto& c : dirs) {
        // The two functions differ on shallow slopes: for an offset of (5, 1) the view direction
        // is the diagonal 3, while the angle is nearest to 2.
        EXPECT_EQ(GetViewDirection(10, 10, c.x2, c.y2), c.view) << c.x2 << "," << c.y2;
        EXPECT_EQ(GetDirectionByAngle(10, 10, c.x2, c.y2), c.angle) << c.x2 << "," << c.y2;
    }
    EXPECT_EQ(TurnRight(7), 0);
    EXPECT_EQ(TurnLeft(0), 7);
    EXPECT_EQ(TurnRight(8), 8);
    EXPECT_EQ(TurnLeft(-1), 8);
    // Lengths are rounded to the nearest whole number: (1, 1) is 1.41 and gives 1, (255, 255) is
    // 360.6 and gives 361. An offset of 256 on one axis gives 1000 instead of a length.
    struct DistCase {
        int32_t x2, y2, d;
    } dists[] = {{3, 4, 5}, {1, 1, 1}, {256, 0, 1000}, {255, 255, 361}, {0, -256, 1000}};
    for (const auto& c : dists) EXPECT_EQ(GetDistance(0, 0, c.x2, c.y2), c.d) << c.x2 << "," << c.y2;
    EXPECT_EQ(GetLargeLength(5, 5, 2, 9), 4);
    // Sizes 5 and 4 both reach two cells to each side of the centre.
    EXPECT_TRUE(IsInSquare(12, 12, 10, 10, 5));
    EXPECT_FALSE(IsInSquare(13, 10, 10, 10, 5));
    EXPECT_TRUE(IsInSquare(12, 8, 10, 10, 4));
    EXPECT_FALSE(IsInSquare(10, 13, 10, 10, 4));
}

TEST(Geometry, ApproachPointsAndHitRates) {
    struct Case {
        int32_t x1, y1, x2, y2;
        uint16_t ex, ey;
    } cases[] = {
        {0, 0, 10, 3, 6, 0}, {0, 0, 10, 10, 6, 6}, {10, 0, 12, 0, 8, 0}, {5, 5, 5, 5, 1, 9}, {3, 0, 3, 10, 3, 6}};
    for (const auto& c : cases) {
        uint16_t x, y;
        // The point lies four cells short of the target on each axis that differs, so 10 becomes
        // 6. Starting closer than that gives a point beyond the start: from 10 towards 12 the
        // answer is 8.
        GetApproachPoint4(c.x1, c.y1, c.x2, c.y2, x, y);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
    uint16_t x, y;
    GetApproachPoint2(0, 0, 10, 0, x, y);
    EXPECT_EQ(x, 8);
    struct Rate {
        int32_t tx, ty, front, around;
    } rates[] = {{10, 9, 100, 100}, {11, 9, 99, 99}, {9, 9, 99, 99}, {11, 10, 99, 99},
                 {9, 10, 99, 99},   {10, 11, 0, 99}, {10, 12, 0, 0}, {10, 10, 0, 0}};
    for (const auto& r : rates) {
        EXPECT_EQ(GetFrontHitRate(0, 10, 10, r.tx, r.ty), r.front) << r.tx << "," << r.ty;
        EXPECT_EQ(GetAroundHitRate(0, 10, 10, r.tx, r.ty), r.around) << r.tx << "," << r.ty;
    }
}

TEST(Geometry, FootprintHitsAndNearCells) {
    TBasicData d;  // object at (20, 20) covering (21, 20), (22, 20) and its own cell
    d.X = 20;
    d.Y = 20;
    d.FootDx[0] = 1;
    d.FootDx[1] = 2;
    // Attacker at (21, 18) facing south: the cell ahead is (21, 19).
    auto h0 = CheckFootprintHit(d, 21, 18, 4, 0);
    EXPECT_FALSE(h0.hit);
    auto h0b = CheckFootprintHit(d, 21, 19, 4, 0);  // ahead (21, 20) is a footprint cell
    EXPECT_TRUE(h0b.hit);
    EXPECT_EQ(h0b.x, 21);
    auto h2 = CheckFootprintHit(d, 21, 18, 4, 2);
    EXPECT_TRUE(h2.hit) << "a footprint cell next to the cell ahead";
    // Attacker at (22, 21) facing north: the cell ahead (22, 20) is itself a footprint cell;
    // in mode 2 that cell does not count, but (21, 20) next to it does.
    auto h2b = CheckFootprintHit(d, 22, 21, 0, 2);
    EXPECT_TRUE(h2b.hit);
    EXPECT_EQ(h2b.x, 21);
    // The cell ahead is (20, 20), the object's own, so callers must test hit and not x.
    auto own = CheckFootprintHit(d, 20, 21, 0, 3);
    EXPECT_TRUE(own.hit);
    EXPECT_EQ(own.x, 0) << "the object's own cell leaves the hit cell at 0";
    EXPECT_FALSE(CheckFootprintHit(d, 21, 18, 4, 1).hit);

    auto n1 = GetNearFootprintCell(d, 19, 19, 2);
    EXPECT_TRUE(n1.hit);
    EXPECT_EQ(n1.x, 20) << "own cell first";
    auto n2 = GetNearFootprintCell(d, 22, 19, 4);
    EXPECT_EQ(n2.x, 22) << "then the cell ahead";
    // Facing 0 the cell ahead is (22, 18), which is empty. Both (22, 20) and the diagonal (21, 20)
    // touch the searcher, and the orthogonal one wins.
    auto n3 = GetNearFootprintCell(d, 22, 19, 0);
    EXPECT_EQ(n3.x, 22) << "then an orthogonal neighbour";
    auto n4 = GetNearFootprintCell(d, 23, 19, 0);
    EXPECT_EQ(n4.x, 22) << "then a diagonal one";
    EXPECT_FALSE(GetNearFootprintCell(d, 30, 30, 0).hit);
}

TEST(Geometry, NextStepTurnsStepsAndNeverGoesBack) {
    auto map = MakeMaper(20, 20);
    TStepResult r;
    // Facing 0 with the target to the east, the first call only turns; the step needs a second
    // call with the new direction.
    EXPECT_TRUE(GetNextStep(0, 5, 5, TMaper::Passable, map.get(), 0, 0, 7, 5, r));
    EXPECT_EQ(r.action, STEP_TURN);
    EXPECT_EQ(r.dir, 2);
    EXPECT_TRUE(GetNextStep(2, 5, 5, TMaper::Passable, map.get(), 0, 0, 7, 5, r));
    EXPECT_EQ(r.action, STEP_GO);
    TBasicData occupant;
    map->MapProc(10001, TMaper::MP_SET, 6, 5, 6, 5, occupant);
    EXPECT_FALSE(GetNextStep(2, 5, 5, TMaper::Passable, map.get(), 0, 0, 6, 5, r));
    EXPECT_EQ(r.action, STEP_TARGETBLOCKED);
    EXPECT_FALSE(GetNextStep(2, 5, 5, TMaper::Passable, map.get(), 0, 0, 5, 5, r));
    // The nearest cell to the target is the one the walker came from: it takes another.
    auto open = MakeMaper(20, 20);
    // Cell (6, 6) is excluded as the previous position. Directions 2 and 4 lead to (6, 5) and (5,
    // 6), equally far from (8, 8).
    EXPECT_TRUE(GetNextStep(2, 5, 5, TMaper::Passable, open.get(), 6, 6, 8, 8, r));
    EXPECT_NE(r.dir, 3);
    EXPECT_EQ(r.dir, 2) << "ties go to the lower direction";
}

}  // namespace

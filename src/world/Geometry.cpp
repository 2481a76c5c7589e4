/*
 * Grid arithmetic for directions, distances, hit tests and single walking steps. Directions run
 * from 0 to 7, starting at decreasing y and turning towards increasing x, and the two offset
 * tables translate them into cell steps. Positions are narrowed to 16 bits after a step, so
 * comparisons with a stepped cell must narrow the other side too. The functions keep no state:
 * results come back as return values or through reference parameters.
 */
#include "world/Geometry.h"

#include <cmath>
#include <cstdlib>

namespace {

// Both tables share one index; the ninth entry is the zero offset, which GetViewDirection finds
// for two equal points.
constexpr int kDx[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
constexpr int kDy[9] = {-1, -1, 0, 1, 1, 1, 0, -1, 0};

int Sign(int32_t v) { return (v > 0) - (v < 0); }

// Wraps like GetNextPosition although it works on 32-bit values: stepping left from x 0 gives
// 65535. Another direction leaves the cell as it was.
void Step(int32_t dir, int32_t& x, int32_t& y) {
    if (dir < 0 || dir > 7) return;
    x = uint16_t(x + kDx[dir]);
    y = uint16_t(y + kDy[dir]);
}

// The point lies n cells short of the second point along the longer axis and keeps the first
// point's other coordinate: n 2 from (10, 10) to (20, 13) gives (18, 10). An exact diagonal backs
// off on both axes. As n is counted from the second point, a first point nearer than n gets a cell
// behind it: n 4 from (10, 10) to (11, 10) gives (7, 10).
void ApproachPoint(int32_t n, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t& x, uint16_t& y) {
    int32_t dx = x2 - x1, dy = y2 - y1;
    if (std::abs(dx) > std::abs(dy)) {
        x = uint16_t(x2 - n * Sign(dx));
        y = uint16_t(y1);
    } else if (std::abs(dy) > std::abs(dx)) {
        x = uint16_t(x1);
        y = uint16_t(y2 - n * Sign(dy));
    } else if (dx != 0) {
        x = uint16_t(x2 - n * Sign(dx));
        y = uint16_t(y2 - n * Sign(dy));
    } else {
        // Equal points have no direction to back off along, so a fixed diagonal is used.
        x = uint16_t(x1 - n);
        y = uint16_t(y1 + n);
    }
}

bool IsNeighbour8(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    int32_t dx = std::abs(cx - x), dy = std::abs(cy - y);
    // The first test excludes the centre cell itself.
    return (dx | dy) != 0 && dx <= 1 && dy <= 1;
}

}  // namespace

void GetNextPosition(int32_t dir, uint16_t& x, uint16_t& y) {
    if (dir < 0 || dir > 7) return;
    x = uint16_t(x + kDx[dir]);
    y = uint16_t(y + kDy[dir]);
}

// Only the signs count, so the slightest offset on both axes is a diagonal: (0, 0) to (10, 1)
// gives 3, where GetDirectionByAngle gives DR_2. The tables hold all nine sign pairs, so the loop
// finds a match each time.
int32_t GetViewDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int sx = Sign(x2 - x1), sy = Sign(y2 - y1);
    for (int d = 0; d < 9; ++d)
        if (kDx[d] == sx && kDy[d] == sy) return d;
    return DR_NONE;
}

// Each direction owns a 45 degree sector centred on it.
int32_t GetDirectionByAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 && y1 == y2) return DR_NONE;
    const double pi8 = M_PI / 8;
    double a = std::atan2(double(y2 - y1), double(x2 - x1));
    if (a > -pi8 && a <= pi8) return DR_2;
    if (a > pi8 && a <= 3 * pi8) return DR_3;
    if (a > 3 * pi8 && a <= 5 * pi8) return DR_4;
    if (a > 5 * pi8 && a <= 7 * pi8) return DR_5;
    // This sector straddles the jump of atan2 from pi to -pi, so it needs two ranges joined by
    // "or".
    if (a > 7 * pi8 || a <= -7 * pi8) return DR_6;
    if (a > -7 * pi8 && a <= -5 * pi8) return DR_7;
    if (a > -5 * pi8 && a <= -3 * pi8) return DR_0;
    return DR_1;
}

int32_t TurnRight(int32_t dir) { return (dir < 0 || dir > 7) ? DR_NONE : (dir + 1) % 8; }
// Adding 7 instead of subtracting 1 keeps the remainder from going negative: 0 turns to 7.
int32_t TurnLeft(int32_t dir) { return (dir < 0 || dir > 7) ? DR_NONE : (dir + 7) % 8; }

uint16_t GetLargeLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return uint16_t(std::max(std::abs(x2 - x1), std::abs(y2 - y1)));
}

int32_t GetDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // Within the limit the result is at most 361, so 1000 cannot be mistaken for a real distance.
    // The limit also keeps the squares small.
    if (dx > 255 || dy > 255) return 1000;
    return int32_t(std::lround(std::sqrt(double(dx * dx + dy * dy))));
}

bool IsInSquare(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t size) {
    // Halving drops the remainder and the edges count, so sizes 4 and 5 both cover five cells a
    // side, and size 1 just the centre.
    int32_t h = size / 2;
    return std::abs(x - cx) <= h && std::abs(y - cy) <= h;
}

void GetApproachPoint4(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t& x, uint16_t& y) {
    ApproachPoint(4, x1, y1, x2, y2, x, y);
}
void GetApproachPoint2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t& x, uint16_t& y) {
    ApproachPoint(2, x1, y1, x2, y2, x, y);
}

// Facing 0 from (10, 10), the cell (10, 9) gives 100, the cells up to two turns to either side,
// such as (11, 9) and (11, 10), give 99, and the three behind give 0.
int32_t GetFrontHitRate(int32_t dir, int32_t x, int32_t y, int32_t tx, int32_t ty) {
    if (dir < 0 || dir > 7) return 0;
    auto is = [&](int32_t d) {
        int32_t cx = x, cy = y;
        Step(d, cx, cy);
        return cx == uint16_t(tx) && cy == uint16_t(ty);
    };
    if (is(dir)) return 100;
    if (is(TurnRight(dir)) || is(TurnLeft(dir)) || is(TurnRight(TurnRight(dir))) || is(TurnLeft(TurnLeft(dir))))
        return 99;
    return 0;
}

int32_t GetAroundHitRate(int32_t dir, int32_t x, int32_t y, int32_t tx, int32_t ty) {
    if (dir >= 0 && dir <= 7) {
        int32_t cx = x, cy = y;
        Step(dir, cx, cy);
        if (cx == uint16_t(tx) && cy == uint16_t(ty)) return 100;
    }
    // Reached with an invalid direction too, so neighbours still count then.
    return IsNeighbour8(x, y, tx, ty) ? 99 : 0;
}

// Mode 0 wants a footprint cell exactly on the cell ahead; modes 2 and 3 measure from the cell
// ahead, all round or to the front. Other modes hit only when the body's own cell is ahead. On a
// miss x and y may hold the last cell tried, so callers must read hit first.
TFootprintHit CheckFootprintHit(const TBasicData& d, uint16_t x, uint16_t y, int32_t dir, int32_t mode) {
    TFootprintHit r;
    uint16_t ax = x, ay = y;
    GetNextPosition(dir, ax, ay);
    if (ax == d.X && ay == d.Y) {
        r.hit = true;
        return r;
    }
    size_t n = FootprintCount(d);
    auto cell = [&](size_t i, uint16_t& cx, uint16_t& cy) {
        cx = uint16_t(d.X + d.FootDx[i]);
        cy = uint16_t(d.Y + d.FootDy[i]);
    };
    if (mode == 0) {
        for (size_t i = 0; i < n; ++i) {
            uint16_t cx, cy;
            cell(i, cx, cy);
            if (cx == ax && cy == ay) return {true, cx, cy};
        }
        return r;
    }
    if (mode != 2 && mode != 3) return r;
    auto rate = [&](int32_t tx, int32_t ty) {
        return mode == 2 ? GetAroundHitRate(dir, ax, ay, tx, ty) : GetFrontHitRate(dir, ax, ay, tx, ty);
    };
    if (n == 0 && rate(d.X, d.Y) != 0) return {true, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        uint16_t cx, cy;
        cell(i, cx, cy);
        r.x = cx;
        r.y = cy;
        // A footprint cell on the cell ahead is not one of its neighbours, so it does not count.
        if (rate(cx, cy) != 0 && !(cx == ax && cy == ay)) {
            r.hit = true;
            return r;
        }
    }
    r.hit = false;
    return r;
}

TFootprintHit GetNearFootprintCell(const TBasicData& d, uint16_t x, uint16_t y, int32_t dir) {
    if (IsNeighbour8(x, y, d.X, d.Y)) return {true, d.X, d.Y};
    size_t n = FootprintCount(d);
    uint16_t ax = x, ay = y;
    GetNextPosition(dir, ax, ay);
    // Without a valid direction the cell ahead is the start cell itself, which must not match.
    bool stepped = dir >= 0 && dir <= 7;
    for (size_t i = 0; stepped && i < n; ++i) {
        uint16_t cx = uint16_t(d.X + d.FootDx[i]), cy = uint16_t(d.Y + d.FootDy[i]);
        if (cx == ax && cy == ay) return {true, cx, cy};
    }
    // Two passes, so that a cell sharing an edge wins over a diagonal one wherever it stands in
    // the footprint.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            uint16_t cx = uint16_t(d.X + d.FootDx[i]), cy = uint16_t(d.Y + d.FootDy[i]);
            int32_t dx = std::abs(int32_t(cx) - x), dy = std::abs(int32_t(cy) - y);
            if (pass == 0 ? dx + dy == 1 : (dx == 1 && dy == 1)) return {true, cx, cy};
        }
    }
    return {};
}

// Returns false only when already on the target or when facing an adjacent target cell that is
// blocked; otherwise r names a turn, a step or a blocked way.
bool GetNextStep(int32_t dir, uint16_t x, uint16_t y, TPassable passable, const TMaper* map, uint16_t prevX,
                 uint16_t prevY, uint16_t tx, uint16_t ty, TStepResult& r) {
    r = TStepResult{};
    if (x == tx && y == ty) return false;
    int32_t v = GetViewDirection(x, y, tx, ty);
    uint16_t nx = x, ny = y;
    GetNextPosition(v, nx, ny);
    if (nx == tx && ny == ty) {
        r.dir = int16_t(v);
        r.cost = 1;
        if (dir == v) {
            if (passable(map, nx, ny)) {
                r.action = STEP_GO;
            } else {
                r.action = STEP_TARGETBLOCKED;
                return false;
            }
        } else {
            r.action = STEP_TURN;
        }
        return true;
    }
    // The view direction is the fallback when no neighbour qualifies; the cost then stays 65535.
    int32_t best = v;
    uint16_t bestCost = 65535;
    for (int32_t i = 0; i < 8; ++i) {
        uint16_t cx = x, cy = y;
        GetNextPosition(i, cx, cy);
        uint16_t cost = 65535;
        // Leaving out the previous cell keeps a walker from shuttling between two cells.
        if (passable(map, cx, cy) && !(cx == prevX && cy == prevY)) {
            int32_t ddx = int32_t(cx) - tx, ddy = int32_t(cy) - ty;
            cost = uint16_t(ddx * ddx + ddy * ddy);  // kept in 16 bits; callers walk to targets in sight
            // An open cell must stay below the starting cost, or it could not be chosen.
            if (cost == 65535) cost = 65534;
        }
        // Strictly less, so on equal costs the lower direction wins.
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    r.dir = int16_t(best);
    r.cost = bestCost;
    if (best == dir) {
        uint16_t cx = x, cy = y;
        GetNextPosition(best, cx, cy);
        // Tested again because best may still be the fallback, whose cell was never accepted.
        r.action = passable(map, cx, cy) ? STEP_GO : STEP_WAYBLOCKED;
    } else {
        r.action = STEP_TURN;
    }
    return true;
}

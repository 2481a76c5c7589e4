#pragma once
// Directions (0..7 clockwise from north, 8 none) and the small geometric routines of the world.
// Coordinates are unsigned 16-bit cells; arithmetic that leaves 0..65535 wraps.
#include "world/BasicData.h"

#include <cstdint>

enum : int32_t { DR_0 = 0, DR_1, DR_2, DR_3, DR_4, DR_5, DR_6, DR_7, DR_NONE };

class TMaper;

void GetNextPosition(int32_t dir, uint16_t& x, uint16_t& y);
int32_t GetViewDirection(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t GetDirectionByAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t TurnRight(int32_t dir);
int32_t TurnLeft(int32_t dir);
uint16_t GetLargeLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t GetDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
bool IsInSquare(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t size);
void GetApproachPoint4(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t& x, uint16_t& y);
void GetApproachPoint2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t& x, uint16_t& y);
int32_t GetFrontHitRate(int32_t dir, int32_t x, int32_t y, int32_t tx, int32_t ty);
int32_t GetAroundHitRate(int32_t dir, int32_t x, int32_t y, int32_t tx, int32_t ty);

struct TFootprintHit {
    bool hit = false;
    uint16_t x = 0, y = 0;
};
TFootprintHit CheckFootprintHit(const TBasicData& data, uint16_t x, uint16_t y, int32_t dir, int32_t mode);
TFootprintHit GetNearFootprintCell(const TBasicData& data, uint16_t x, uint16_t y, int32_t dir);

enum : int16_t { STEP_NONE = 0, STEP_TURN = 1, STEP_GO = 2, STEP_TARGETBLOCKED = 3, STEP_WAYBLOCKED = 4 };
struct TStepResult {
    int16_t action = STEP_NONE;
    int16_t dir = 0;
    uint16_t cost = 0;
};
using TPassable = bool (*)(const TMaper* map, int32_t x, int32_t y);
// One step of a walker toward (tx, ty); false when there is nothing more to do.
bool GetNextStep(int32_t dir, uint16_t x, uint16_t y, TPassable passable, const TMaper* map, uint16_t prevX,
                 uint16_t prevY, uint16_t tx, uint16_t ty, TStepResult& result);

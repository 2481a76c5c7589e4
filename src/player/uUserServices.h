#pragma once
// The player services that the world and the scripts call, declared without the player
// classes. Objects that are no player are left alone.
#include <cstdint>

class TBasicObject;

// Life := life - (max life div 100) x percent, not below 0, shown to those around; false for
// an object that is no player.
bool DecUserLifeByPercent(TBasicObject& user, int32_t percent);

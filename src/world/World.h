#pragma once
// What the start-up and the main loop call of the world.
#include <cstdint>

class GlobalInstances;

// Module start-up, before any window: the global path search, the world event table and
// the (empty) script manager, made in `owner`; the module shutdown frees them with it.
void WorldModuleStartup(GlobalInstances& owner);
// Start-up: the map list from ".\Init\MAP.SDB", each map with its grid, hub and lists, made
// in `owner`.
void WorldCreateMapList(GlobalInstances& owner);
// Main loop, every tick: every map's update.
void WorldUpdate(uint32_t curTick);
// After the main loop's pass: frees the objects that left their lists during it.
void WorldAfterPass();
// Shutdown, where the map list is freed with its `owner` (after every list that refers to maps).
void WorldFreeMapList(GlobalInstances& owner);

#pragma once
// Server-wide switches and factors, changed only by game-master commands.
#include <cstdint>

extern bool boSpeedWatch;       // on at start: clients silent on keep-alives are closed
extern bool boShowDamage;       // the damage display lines of SayDebug
extern bool boShowGuildDamage;  // guild guards' damage display
extern int32_t ExpMultiplier;
extern int32_t VirtueMultiplier;

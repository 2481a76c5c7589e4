#pragma once
// Server-wide switches and factors, changed only by game-master commands.
#include <cstdint>

extern bool boSpeedWatch;       // on at start: clients silent on keep-alives are closed
extern bool boShowDamage;       // the damage display lines of SayDebug
extern bool boShowGuildDamage;  // guild guards' damage display
extern int32_t ExpMultiplier;
extern int32_t VirtueMultiplier;

// Tests and fuzzing: the switches as they were when made, put back when it ends.
struct ScopedServerSwitches {
    bool SpeedWatch = boSpeedWatch, ShowDamage = boShowDamage, ShowGuildDamage = boShowGuildDamage;
    int32_t Exp = ExpMultiplier, Virtue = VirtueMultiplier;
    ~ScopedServerSwitches() {
        boSpeedWatch = SpeedWatch;
        boShowDamage = ShowDamage;
        boShowGuildDamage = ShowGuildDamage;
        ExpMultiplier = Exp;
        VirtueMultiplier = Virtue;
    }
};

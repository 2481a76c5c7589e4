// The player's part of the process-wide reset: the game master's switches and factors.
#include "frame/ProcessState.h"
#include "player/ServerSwitches.h"

void ResetPlayerProcessState() {
    boSpeedWatch = true;
    boShowDamage = false;
    boShowGuildDamage = false;
    ExpMultiplier = 1;
    VirtueMultiplier = 1;
}

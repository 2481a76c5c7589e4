// The game data's part of the process-wide reset: game.ini's settings and the arts' kept
// definitions.
#include "frame/ProcessState.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"

void ResetGameDataProcessState() {
    GameIni() = TGameIni();
    TMagicClass::ForgetKeptDefinitions();
}

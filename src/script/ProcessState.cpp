// The scripts' part of the process-wide reset: the script limits.
#include "frame/ProcessState.h"
#include "script/ScriptCls.h"

void ResetScriptProcessState() { SetScriptLimits(TScriptLimits{}); }

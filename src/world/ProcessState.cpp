// The world's part of the process-wide reset: the nesting guards, the graveyard, the largest
// view list seen, the script seam and the object id counters.
#include "frame/ProcessState.h"
#include "world/BasicObj.h"
#include "world/DepthGuards.h"
#include "world/ObjectIds.h"

void ResetWorldProcessState() {
    ResetEventAndBroadcastDepth();
    ResetSendDepth();
    ForgetLargestViewList();
    EmptyGraveyard();
    WorldScriptSeam() = TWorldScriptSeam{};
    RestartObjectIdCounters();
}

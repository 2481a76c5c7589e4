// The character's part of the process-wide reset: the items' shared kind records.
#include "character/uHeldItem.h"
#include "frame/ProcessState.h"

void ResetCharacterProcessState() { THeldItem::ForgetSharedKinds(); }

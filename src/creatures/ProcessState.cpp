// The creatures' part of the process-wide reset: the trade lists' setting-file cache, empty
// and on.
#include "creatures/uNpcSkills.h"
#include "frame/ProcessState.h"

void ResetCreatureProcessState() {
    NpcSettingCache::SetEnabled(true);
    NpcSettingCache::Clear();
}

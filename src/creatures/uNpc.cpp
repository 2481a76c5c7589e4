#include "creatures/uNpc.h"

void TNpcList::LoadFromFile() {
    Clear();
    // Placement rows are read here once the NPC kinds exist.
}

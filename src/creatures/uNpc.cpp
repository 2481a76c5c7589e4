#include "creatures/uNpc.h"

void TNpcList::LoadFromFile() {
    Clear();
    // Placement rows are read here once NPCs themselves can be built.
}

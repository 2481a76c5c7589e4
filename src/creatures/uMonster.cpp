#include "creatures/uMonster.h"

void TMonsterList::LoadFromFile() {
    Clear();
    // Placement rows are read here once the monster kinds exist.
}

void TMonsterList::DeleteMonster(std::string_view name) {
    for (const auto& m : members_)
        if (GetFixedText(m->BasicData.Name) == name) m->boAllowDelete = 1;
}

#pragma once

#include "character/uUserSubMagic.h"

// Reaches what only a record load or the running game sets, so the tests can
// start from holdings of their own.
class THaveMagicTestAccess {
public:
    static TMagicData& UseSlot(THaveMagicClass& m, TMagicGroup group, int32_t slot) { return m.SlotArray(group)[slot]; }
    static void SetGrade(THaveMagicClass& m, int32_t grade) { m.powerGrade_ = grade; }
};

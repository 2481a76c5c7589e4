#pragma once

#include "character/uUserSubMagic.h"

// Reaches what only a record load or the running game sets, so the tests can
// start from holdings of their own.
class THaveMagicTestAccess {
public:
    // The caller may change the keep clock of a selected art: the next update looks again.
    static TMagicData& UseSlot(THaveMagicClass& m, TMagicGroup group, int32_t slot) {
        m.keepIdleUntil_ = 0;
        return m.SlotArray(group)[slot];
    }
    static void SetGrade(THaveMagicClass& m, int32_t grade) { m.powerGrade_ = grade; }
};

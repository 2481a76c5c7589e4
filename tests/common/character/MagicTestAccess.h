#pragma once

#include "character/uUserSubMagic.h"

#include <utility>

// Reaches what only a record load or the running game sets, so the tests can
// start from holdings of their own.
class THaveMagicTestAccess {
public:
    // A copy into a slot, kept as a learned art is (an empty name empties it). The caller may
    // change the keep clock of a selected art: the next update looks again.
    static void Put(THaveMagicClass& m, TMagicGroup group, int32_t slot, const TMagicData& art) {
        m.keepIdleUntil_ = 0;
        m.SlotArray(group)[slot] = m.Hold(art);
        m.FollowSlots();
    }
    // The slot's full copy (zero for an empty slot).
    static TMagicData View(const THaveMagicClass& m, TMagicGroup group, int32_t slot) {
        TMagicData art;
        m.ViewSlot(group, slot, art);
        return art;
    }
    // The slot's copy changed by `edit` and put back.
    template <typename Edit>
    static void Change(THaveMagicClass& m, TMagicGroup group, int32_t slot, Edit&& edit) {
        TMagicData art = View(m, group, slot);
        std::forward<Edit>(edit)(art);
        Put(m, group, slot, art);
    }
    // What the slot itself keeps.
    static const THeldMagic& Slot(const THaveMagicClass& m, TMagicGroup group, int32_t slot) {
        return m.SlotArray(group)[slot];
    }
    static void SetGrade(THaveMagicClass& m, int32_t grade) { m.powerGrade_ = grade; }
};

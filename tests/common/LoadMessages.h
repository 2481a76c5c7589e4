#pragma once
// The messages a character's blocks send while its record loads, before the start of play.
#include "player/uSendCls.h"

#include <cstdint>

inline bool IsCharacterLoadMessage(uint8_t code) {
    switch (code) {
    case SM_ATTRIBVALUES:
    case SM_ATTRIBBASE:
    case SM_HAVEITEM:
    case SM_WEARITEM:
    case SM_BASICMAGIC:
    case SM_HAVEMAGIC:
    case SM_RISEMAGIC:
    case SM_PALMMAGIC:
    case SM_POWERGRADE:
    case SM_USINGMAGIC:
    case SM_MARKETITEM: return true;
    default: return false;
    }
}

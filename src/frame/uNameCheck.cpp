/*
 * Decides whether a chosen name has only admitted characters. The name is converted from CP949 to
 * UTF-16 and judged unit by unit; a unit above 254 goes back to its CP949 bytes, which the table
 * picked by NameCheckMode must admit.
 */
#include "frame/uNameCheck.h"

#include "platform/Cp949.h"

#include <unicode/uchar.h>

#include <string>

int32_t NameCheckMode = 0;

namespace {

constexpr bool In(uint8_t v, uint8_t lo, uint8_t hi) { return v >= lo && v <= hi; }

}  // namespace

void SetNameCheckMode(int32_t mode) { NameCheckMode = mode; }
void InitNameCheck() { SetNameCheckMode(2); }

bool IsHangulPair(uint8_t lead, uint8_t trail) { return In(lead, 0xB0, 0xC8) && In(trail, 0xA1, 0xFE); }

bool IsBig5Pair(uint8_t lead, uint8_t trail) {
    if ((In(lead, 0xA4, 0xC6) || In(lead, 0xC9, 0xF9)) && In(trail, 0x40, 0x7E)) return true;
    if ((In(lead, 0xA4, 0xC5) || In(lead, 0xC9, 0xF8)) && In(trail, 0xA1, 0xFE)) return true;
    // Row 0xF9 ends early: with high trail bytes it stops at 0xDC, so the line above leaves it
    // out.
    return lead == 0xF9 && In(trail, 0xA1, 0xDC);
}

bool IsGbkPair(uint8_t lead, uint8_t trail) {
    if (In(lead, 0x81, 0xA0) || In(lead, 0xB0, 0xD6) || In(lead, 0xD8, 0xF7))
        return In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xFE);
    // Leads 0xA1 to 0xA9 are in no branch and are refused.
    if (In(lead, 0xAA, 0xAF) || In(lead, 0xF8, 0xFE)) return In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xA0);
    if (lead == 0xD7) return In(trail, 0x40, 0x7E) || In(trail, 0x80, 0xF9);
    return false;
}

bool IsValidNameChar(char16_t unit) {
    // Half of a surrogate pair is not alphanumeric, so characters beyond the 16-bit range fail
    // here.
    if (!u_isalnum(UChar32(unit))) return false;
    if (unit <= 254) return true;
    std::string bytes;
    // The size test also protects the read of bytes[1] below.
    if (!Utf16ToCp949(std::u16string_view(&unit, 1), bytes) || bytes.size() < 2) return false;
    uint8_t lead = uint8_t(bytes[0]), trail = uint8_t(bytes[1]);
    switch (NameCheckMode) {
    case 0: return IsHangulPair(lead, trail);
    case 1: return IsBig5Pair(lead, trail);
    case 2: return IsGbkPair(lead, trail);
    default: return false;
    }
}

bool IsValidNameChars(std::string_view name) {
    if (name.size() >= 256) name = name.substr(0, 255);
    std::u16string units;
    if (!Cp949ToUtf16(name, units)) return false;
    for (char16_t u : units)
        if (!IsValidNameChar(u)) return false;
    return true;
}

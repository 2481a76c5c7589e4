#pragma once
// Colour words: 15-bit colours of three 5-bit parts, bits 0..4 blue, 5..9 green, 10..14
// red (u16, little-endian wherever stored or sent).
#include <cstdint>

// red * 1024 + green * 32 + blue, truncated to 16 bits. The parts are not range-checked:
// callers pass 0..31, and a larger part spills into the next field.
constexpr uint16_t WinRGB(uint32_t red, uint32_t green, uint32_t blue) {
    return uint16_t(red * 1024u + green * 32u + blue);
}

constexpr uint8_t ColorBlue(uint16_t word) { return uint8_t(word & 31); }
constexpr uint8_t ColorGreen(uint16_t word) { return uint8_t((word >> 5) & 31); }
constexpr uint8_t ColorRed(uint16_t word) { return uint8_t((word >> 10) & 31); }

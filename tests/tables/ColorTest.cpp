/*
 * Checks that a colour word holds red, green and blue as five-bit parts, with red highest, by
 * packing each case and unpacking it again.
 */
#include "frame/uColor.h"

#include <gtest/gtest.h>

TEST(ColorWord, PacksAndUnpacksFiveBitParts) {
    const struct {
        uint32_t r, g, b;
        uint16_t word;
    } cases[] = {
        {31, 31, 31, 32767}, {31, 0, 0, 31 * 1024}, {0, 31, 0, 992},
        {0, 0, 31, 31},      {0, 0, 0, 0},          {1, 2, 3, 1024 + 64 + 3},
    };
    // For example, {1, 2, 3} packs to 1 * 1024 + 2 * 32 + 3 = 1091.
    for (const auto& c : cases) {
        EXPECT_EQ(WinRGB(c.r, c.g, c.b), c.word);
        EXPECT_EQ(ColorRed(c.word), c.r);
        EXPECT_EQ(ColorGreen(c.word), c.g);
        EXPECT_EQ(ColorBlue(c.word), c.b);
    }
    EXPECT_EQ(WinRGB(0, 0, 32), WinRGB(0, 1, 0));  // a part above 31 spills over
    EXPECT_EQ(WinRGB(64, 0, 0), 0);                // and red past 63 leaves the 16 bits
}

/*
 * Pins down which byte pairs and names are admitted in each name check mode. The pair table fixes
 * the row and trail limits of the Hangul, Big5 and GBK predicates, the name table runs CP949
 * strings through IsValidNameChars in four modes, and the last test checks the mode set by
 * InitNameCheck. The mode lives in the global NameCheckMode, so the tests that change it do so
 * under a ScopedNameCheckMode.
 */
#include "frame/uNameCheck.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScopedNameCheckMode {
public:
    // The initializer list saves the global before the body overwrites it; the destructor then
    // restores that value, also when a test returns early.
    explicit ScopedNameCheckMode(int32_t mode) : previous_(NameCheckMode) { SetNameCheckMode(mode); }
    ~ScopedNameCheckMode() { SetNameCheckMode(previous_); }

private:
    int32_t previous_;
};

}  // namespace

TEST(NameCheck, PairTablesOfEachCharacterSet) {
    // Rows stand on both sides of a limit. For Big5, lead C6 admits trail 7E but not A1, and lead
    // F9 admits DC but not DD.
    const struct {
        bool (*pair)(uint8_t, uint8_t);
        uint8_t lead, trail;
        bool admitted;
    } cases[] = {
        {IsHangulPair, 0xB0, 0xA1, true},  {IsHangulPair, 0xB0, 0xA0, false}, {IsHangulPair, 0xC8, 0xFE, true},
        {IsHangulPair, 0xC9, 0xA1, false}, {IsHangulPair, 0xAF, 0xFE, false}, {IsBig5Pair, 0xA4, 0x40, true},
        {IsBig5Pair, 0xC6, 0xA1, false},   {IsBig5Pair, 0xC6, 0x7E, true},    {IsBig5Pair, 0xC7, 0x40, false},
        {IsBig5Pair, 0xF9, 0xDC, true},    {IsBig5Pair, 0xF9, 0xDD, false},   {IsBig5Pair, 0xF9, 0x40, true},
        {IsBig5Pair, 0xA4, 0x80, false},   {IsGbkPair, 0xB0, 0xA1, true},     {IsGbkPair, 0xD7, 0xF9, true},
        {IsGbkPair, 0xD7, 0xFA, false},    {IsGbkPair, 0xA1, 0xA1, false},    {IsGbkPair, 0x80, 0x80, false},
        {IsGbkPair, 0xFF, 0x40, false},    {IsGbkPair, 0xAA, 0xA0, true},     {IsGbkPair, 0xAA, 0xA1, false},
        {IsGbkPair, 0x81, 0x7F, false},    {IsGbkPair, 0xF7, 0xFE, true},     {IsGbkPair, 0xFE, 0x40, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pair(c.lead, c.trail), c.admitted) << std::hex << int(c.lead) << " " << int(c.trail);
}

TEST(NameCheck, NamesInEachMode) {
    // With 255 letters the added hyphen is byte 256 and is not examined; with one letter removed
    // it is byte 255 and the name fails.
    const std::string ascii255(255, 'a');
    const struct {
        std::string name;
        // Mode 7 admits ASCII letters and digits and the A8 A1 letter, but none of the Hangul,
        // Hanja or kana rows.
        bool mode0, mode1, mode2, mode7;
    } cases[] = {
        {"", true, true, true, true},
        {"Abc123", true, true, true, true},
        {"ab c", false, false, false, false},
        {"a-b", false, false, false, false},
        {"a_b", false, false, false, false},
        {"a.b", false, false, false, false},
        {std::string("a\0b", 3), false, false, false, false},
        {"\xB0\xA1", true, true, true, false},    // Hangul syllable
        {K("홍길동"), true, false, true, false},  // lead C8 lies outside the Big5 rows
        {K("あ"), false, true, false, false},     // kana: lead AA
        {"\xB0\xA0", false, false, true, false},  // extended Hangul syllable
        {"\x81\x41", false, false, true, false},
        {"\xC6\xA1", true, false, true, false},
        {"\xCA\xA1", false, true, true, false},  // Hanja
        {"\xD7\xFA", false, true, false, false},
        {"\xF8\xA1", false, true, false, false},
        {"\xA1\xA1", false, false, false, false},  // ideographic space
        {"\xA3\xB1", false, false, false, false},  // full-width digit
        {"\xA8\xA1", true, true, true, true},      // a Latin-1 letter below 255
        {"\xB0", false, false, false, false},      // lead byte without trail
        {"a\x80", false, false, false, false},
        {"\xFF\xFF", false, false, false, false},
        {ascii255 + "-", true, true, true, true},  // only 255 bytes count
        {ascii255.substr(1) + "-", false, false, false, false},
    };
    for (const auto& c : cases) {
        const std::pair<int32_t, bool> modes[] = {{0, c.mode0}, {1, c.mode1}, {2, c.mode2}, {7, c.mode7}};
        for (const auto& [mode, expected] : modes) {
            ScopedNameCheckMode scoped(mode);
            EXPECT_EQ(IsValidNameChars(c.name), expected) << "mode " << mode << " name " << Utf8FromCp949(c.name);
        }
    }
}

TEST(NameCheck, StartUpModeIsSimplifiedChinese) {
    // Starting from mode 0 makes the expected 2 the work of InitNameCheck, and the scope puts back
    // the mode that call replaced.
    ScopedNameCheckMode scoped(0);
    InitNameCheck();
    EXPECT_EQ(NameCheckMode, 2);
    EXPECT_TRUE(IsValidNameChar(u'Z'));
    EXPECT_FALSE(IsValidNameChar(u'!'));
    EXPECT_TRUE(IsValidNameChar(u'\u00E9'));
    EXPECT_TRUE(IsValidNameChar(u'\uAC00'));
    EXPECT_FALSE(IsValidNameChar(u'\u4E00' + 0x5000));  // no CP949 form
}

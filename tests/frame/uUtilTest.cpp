/*
 * Pins the exact results of the text parsing, splitting, buffer, ring walk, date and dump file
 * helpers, edge cases included. Most tests run a table of inputs through one helper and stream the
 * input into the failure message, so a broken row names itself. The dump tests differ because the
 * writer keeps state between calls: they share a fixture that supplies a temporary folder, a
 * manual clock and a log capture, and their steps depend on running in the order written.
 */
#include "frame/uUtil.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

TEST(CheckedStrToInt, AcceptsOnlyPlainDecimalsWithinTheTenCharacterRule) {
    // Zero doubles as the failure result, so a caller can't tell "0" from bad text. Ten characters
    // is the limit with the sign included: "-999999999" passes, while "-1000000000" has eleven and
    // gives 0 although it would fit in 32 bits. At ten digits the value must also stay below
    // 2100000000, so 2099999999 is the largest listed success.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"-", 0},
        {"1-2", 0},
        {"12a", 0},
        {" 12", 0},
        {"12 ", 0},
        {"+12", 0},
        {"-12", -12},
        {"0", 0},
        {"007", 7},
        {"1999999999", 1999999999},
        {"2099999999", 2099999999},
        {"2100000000", 0},
        {"2147483647", 0},
        {"3000000000", 0},
        {"9999999999", 0},
        {"-999999999", -999999999},
        {"12345678901", 0},
        {"-1000000000", 0},
        {"--1", 0},
    };
    for (auto [text, want] : cases) EXPECT_EQ(CheckedStrToInt(text), want) << '"' << text << '"';
}

// The held items' and arts' text forms carry every value of the 32-bit range.
TEST(TryStrToInt32, TakesTheWholeRangeAndNothingElse) {
    // Unlike CheckedStrToInt, success is reported apart from the value, so 2100000000 and both
    // ends of the range come through. Length still counts: "-2147483648" passes with eleven
    // characters, but "000000000001" is refused with twelve although its value is 1.
    const std::pair<const char*, int32_t> good[] = {
        {"0", 0},
        {"-1", -1},
        {"2100000000", 2100000000},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2100000000", -2100000000},
        {"007", 7},
    };
    for (auto [text, want] : good) {
        // Starting from 1 shows that the "0" row really stores its result.
        int32_t v = 1;
        EXPECT_TRUE(TryStrToInt32(text, v)) << text;
        EXPECT_EQ(v, want) << text;
    }
    for (const char* bad :
         {"", "-", "2147483648", "-2147483649", "99999999999", "+1", " 1", "1 ", "1-", "--1", "000000000001"}) {
        // A refused text must still overwrite the output with 0, and the starting 1 would expose a
        // parser that leaves it alone.
        int32_t v = 1;
        EXPECT_FALSE(TryStrToInt32(bad, v)) << '"' << bad << '"';
        EXPECT_EQ(v, 0) << bad;
    }
}

TEST(StrToIntTrim, BlankIsZeroAndOnlyLeadingBlanksAreAllowed) {
    // A leading plus is accepted here, while CheckedStrToInt refuses it. A blank after the digits
    // spoils the whole text, and a value outside 32 bits gives 0 instead of being clamped to the
    // nearest limit.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"   ", 0},
        {"\t\r\n", 0},
        {" 12", 12},
        {"12", 12},
        {"12 ", 0},
        {"x", 0},
        {"-7", -7},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"99999999999999999999", 0},
        {"1 2", 0},
        {"-", 0},
    };
    for (auto [text, want] : cases) EXPECT_EQ(StrToIntTrim(text), want) << '"' << text << '"';
}

// The separator belongs to neither half, and later occurrences stay in the second one. Without a
// separator the whole text is the first half and the second is empty.
TEST(Splitters, CutAtTheFirstOccurrence) {
    struct Case {
        const char *text, *sep, *before, *after;
    };
    const Case chars[] = {{"a,b,c", ",", "a", "b,c"}, {"abc", ",", "abc", ""}, {",x", ",", "", "x"}, {"", ",", "", ""}};
    for (const auto& c : chars) {
        auto [b, a] = SplitAtChar(c.text, c.sep[0]);
        EXPECT_EQ(b, c.before) << c.text;
        EXPECT_EQ(a, c.after) << c.text;
    }
    const Case texts[] = {{"a::b::c", "::", "a", "b::c"}, {"abc", "::", "abc", ""}, {"::", "::", "", ""}};
    for (const auto& c : texts) {
        auto [b, a] = SplitAtText(c.text, c.sep);
        EXPECT_EQ(b, c.before) << c.text;
        EXPECT_EQ(a, c.after) << c.text;
    }
}

TEST(ExtractBetween, FieldBetweenPrefixAndSuffixAndRestFromTheSuffix) {
    struct Case {
        const char *text, *prefix, *suffix, *field, *rest;
    };
    // The rest starts at the suffix itself, so "xx[ab]cd" leaves "]cd" and the caller can still
    // see the delimiter. An empty prefix matches at the start, and an empty suffix lets the field
    // run to the end. If either delimiter is missing, both results are empty.
    const Case cases[] = {
        {"xx[ab]cd", "[", "]", "ab", "]cd"}, {"abc", "", "b", "a", "bc"}, {"a:bc", ":", "", "bc", ""},
        {"abc", "[", "]", "", ""},           {"[abc", "[", "]", "", ""},  {"[]", "[", "]", "", "]"},
    };
    for (const auto& c : cases) {
        auto [f, r] = ExtractBetween(c.text, c.prefix, c.suffix);
        EXPECT_EQ(f, c.field) << c.text;
        EXPECT_EQ(r, c.rest) << c.text;
    }
}

TEST(ScanPatternFields, PatternsOfSpokenTexts) {
    const std::string join = K("%s: %s님을 가입시킨다");
    struct Case {
        std::string text, pattern;
        int count;
        bool ok;
        std::string f1, f2, f3;
    };
    // Fields are filled from left to right, and those found before a failure are kept: without the
    // closing literal, the first name is still returned beside false. An empty middle field also
    // fails, so "a--c" yields "a" and never reaches the "c". A count of 0 fails with all fields
    // empty.
    const std::vector<Case> cases = {
        {K("홍길동: 임꺽정님을 가입시킨다"), join, 2, true, K("홍길동"), K("임꺽정"), ""},
        {K("홍길동: 임꺽정님을 가입시킨다"), join, 1, true, K("홍길동"), "", ""},
        {K("홍길동: 임꺽정"), join, 2, false, K("홍길동"), "", ""},  // literal behind field 2 missing
        {K("홍길동 임꺽정님을 가입시킨다"), join, 2, false, "", "", ""},
        {"say hello world", "say %s", 1, true, "hello world", "", ""},   // last field takes the rest
        {"junk go north now", "go %s %s", 2, true, "north", "now", ""},  // first literal searched anywhere
        {"a-b-c", "%s-%s-%s", 5, true, "a", "b", "c"},                   // counts above 3 count as 3
        {"a-b-c", "%s-%s-%s", 0, false, "", "", ""},
        {"a--c", "%s-%s-%s", 3, false, "a", "", ""},
    };
    for (const auto& c : cases) {
        // The "x" values prove that fields which were not asked for or not found are cleared, not
        // left as the caller had them.
        std::string f1 = "x", f2 = "x", f3 = "x";
        EXPECT_EQ(ScanPatternFields(c.text, c.pattern, c.count, f1, f2, f3), c.ok) << c.text;
        EXPECT_EQ(f1, c.f1) << c.text;
        EXPECT_EQ(f2, c.f2) << c.text;
        EXPECT_EQ(f3, c.f3) << c.text;
    }
}

TEST(CharBuf, CutsToTheCapacityAndReadsBoundedByTheWidth) {
    // The buffer starts without a terminator, so reading "abcd" back proves that the fifth byte
    // was set to zero.
    char buf[5] = {'#', '#', '#', '#', '#'};
    StrToCharBuf(buf, sizeof buf, "abcdefgh");
    EXPECT_EQ(std::string(buf), "abcd");
    StrToCharBuf(buf, 0, "zz");  // no room: untouched
    EXPECT_EQ(std::string(buf), "abcd");
    // With no zero among the four bytes, only the width passed in can stop the read.
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(CharBufToStr(unterminated, sizeof unterminated), "wxyz");
}

TEST(WordString, WriterCutsAndReaderStaysInsideTheBytesThatAreThere) {
    // The layout is a two-byte length, low byte first, then the text and a zero. The 0xEE filling
    // makes that zero visible at offset 2 + 4093. The returned size covers length and text but not
    // the zero, hence 4095.
    std::vector<uint8_t> buf(5000 + 3, 0xEE);
    std::string big(5000, 'a');
    EXPECT_EQ(SetWordString(buf.data(), buf.size(), big), 4093u + 2);
    EXPECT_EQ(buf[0] | (buf[1] << 8), 4093);
    EXPECT_EQ(buf[2 + 4093], 0);
    EXPECT_EQ(SizeOfWordString(buf.data(), buf.size()), 4095);
    EXPECT_EQ(GetWordString(buf.data(), buf.size()), std::string(4093, 'a'));

    // A small destination cuts to its room and still gets the zero behind the text.
    uint8_t small[6];
    EXPECT_EQ(SetWordString(small, sizeof small, "hello"), 5u);
    EXPECT_EQ(GetWordString(small, sizeof small), "hel");
    EXPECT_EQ(small[5], 0);
    EXPECT_EQ(SetWordString(small, 2, "x"), 0u);

    struct Case {
        std::vector<uint8_t> bytes;
        std::string want;
    };
    // The length 4094 is one above what the writer produces. All the claimed bytes are present, so
    // the empty result comes from the limit and not from a short buffer.
    std::vector<uint8_t> tooLong(4094 + 2, 'b');
    tooLong[0] = 0xFE;  // 4094
    tooLong[1] = 0x0F;
    const std::vector<Case> cases = {
        {tooLong, ""},
        {{3, 0, 'a', 'b'}, ""},      // claims more than the message holds
        {{3, 0, 'a', 0, 'c'}, "a"},  // embedded zero ends the text
        {{0, 0}, ""},
        {{2}, ""},
        {{2, 0, 'o', 'k'}, "ok"},
    };
    for (const auto& c : cases) {
        auto copy = c.bytes;
        EXPECT_EQ(GetWordString(copy.data(), copy.size()), c.want);
        EXPECT_EQ(copy, c.bytes) << "the reader never writes into its source";
    }
}

TEST(NextRingPos, WalksTheBordersOfGrowingSquares) {
    // Each ring runs row by row from its top left corner and leaves out the cells inside it. After
    // (1, 1) closes the first ring, the next step jumps to (-2, -2).
    const std::pair<int, int> first[] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},  {1, 0},
                                         {-1, 1},  {0, 1},  {1, 1},  {-2, -2}, {-1, -2}};
    int x = 0, y = 0;
    for (auto [wx, wy] : first) {
        NextRingPos(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(wx, wy));
    }
    // From (0, 0), the first (2r+1)^2 - 1 steps visit every cell of the square of radius r once.
    const int r = 4;
    std::set<std::pair<int, int>> seen;
    // The pair is both input and output, so setting it back to the centre starts the walk again.
    x = y = 0;
    // For r = 4 this is 9 * 9 - 1 = 80 steps. Eighty different cells within the radius, none of
    // them the centre, can only be the full square.
    for (int i = 0; i < (2 * r + 1) * (2 * r + 1) - 1; ++i) {
        NextRingPos(x, y);
        EXPECT_LE(std::max(std::abs(x), std::abs(y)), r);
        EXPECT_TRUE(seen.insert({x, y}).second) << x << "," << y;
    }
    EXPECT_EQ(seen.count({0, 0}), 0u);
    EXPECT_EQ(seen.size(), size_t((2 * r + 1) * (2 * r + 1) - 1));
}

TEST(DateAndTimeTexts, PadMonthDayAndClock) {
    LocalDateTime t;
    t.year = 2024, t.month = 3, t.day = 5, t.hour = 7, t.minute = 4, t.second = 9;
    EXPECT_EQ(GetDateStr(t), "2024-03-05");
    EXPECT_EQ(GetTimeStr(t), "07:04:09");
    // The year is printed without padding, so 999 keeps three digits.
    t.year = 999, t.month = 12, t.day = 31, t.hour = 23, t.minute = 59, t.second = 59;
    EXPECT_EQ(GetDateStr(t), "999-12-31");
    EXPECT_EQ(GetTimeStr(t), "23:59:59");
}

TEST(SwapNibbles, ExchangesHalvesInPlaceAndTwiceIsIdentity) {
    uint8_t b[] = {0x12, 0xF0, 0x00, 0xAB};
    // The length of 3 must leave the fourth byte, 0xAB, as it is.
    SwapNibbles(b, 3);
    EXPECT_EQ(b[0], 0x21);
    EXPECT_EQ(b[1], 0x0F);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[3], 0xAB);
    SwapNibbles(b, 3);
    EXPECT_EQ(b[0], 0x12);
}

namespace {
// The writer's counters outlive a single test, so they are reset on both sides. SetUp runs after
// the members are built and TearDown before they are destroyed, so both resets happen with the
// manual clock in place.
struct DumpLimits : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedManualClock clock{100};
    ScopedLogCapture log;
    void SetUp() override { ResetDumpWriter(); }
    void TearDown() override { ResetDumpWriter(); }
    // The numbers of the dump files in the folder, in order.
    std::vector<int> Files() const {
        std::vector<int> out;
        // Only numbers 0 to 49 are looked for, so a test that produces higher ones would be
        // undercounted.
        for (int n = 0; n < 50; ++n)
            if (dir.Exists("DUMP" + std::to_string(n) + ".BIN")) out.push_back(n);
        return out;
    }
};
}  // namespace

TEST_F(DumpLimits, OneSetPerSourceAndMinuteAndTheRestCounted) {
    struct Step {
        uint32_t advance;  // ticks before the dumps
        const char* source;
        int dumps;
        size_t filesAfter;
    } steps[] = {
        {0, "PutResult", kDumpsPerSet + 2, kDumpsPerSet},                         // one set, the rest refused
        {0, "UserHandler", 1, kDumpsPerSet + 1},                                  // another source has its own set
        {kDumpSetSpan, "UserHandler", 1, kDumpsPerSet + 1},                       // a set spans a few ticks only
        {kDumpSetInterval - kDumpSetSpan - 1, "PutResult", 1, kDumpsPerSet + 1},  // still the same minute
        {1, "PutResult", 2, kDumpsPerSet + 3},                                    // a minute on: a new set
    };
    for (const Step& st : steps) {
        TickClock::Advance(st.advance);
        for (int i = 0; i < st.dumps; ++i) WriteDumpInfo(st.source, "x", 1);
        EXPECT_EQ(Files().size(), st.filesAfter) << st.source << " at " << TickClock::Ticks();
    }
    // The 3 is the two dumps refused in the first step plus the one in the fourth. The single
    // refusal of UserHandler has produced no line by now.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"dump files of PutResult: 3 not written in the last minute"});
}

TEST_F(DumpLimits, NumbersGoOnFromTheLastAndAGlobalCapEndsThem) {
    // The cap counts files written since the reset: DUMP0, DUMP2, DUMP3 and DUMP4 use up all four.
    // The old DUMP1 is stepped over without counting, and deleting DUMP0 gives nothing back. So
    // "e" and "f" are refused, and so is "a" even after a full interval, with the notice logged
    // once.
    ResetDumpWriter(4);
    dir.Write("DUMP1.BIN", "old");
    WriteDumpInfo("a", "a", 1);
    WriteDumpInfo("b", "b", 1);
    std::remove(dir.File("DUMP0.BIN").c_str());
    WriteDumpInfo("c", "c", 1);  // goes on after DUMP2 although DUMP0 is free again
    EXPECT_EQ(Files(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(dir.Read("DUMP3.BIN"), "c");
    for (const char* source : {"d", "e", "f"}) WriteDumpInfo(source, source, 1);
    TickClock::Advance(kDumpSetInterval);
    WriteDumpInfo("a", "a", 1);
    EXPECT_EQ(Files(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(log.Count("no more until the server restarts"), 1u);
}

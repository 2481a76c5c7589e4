/*
 * Tests the link codec, which turns every three bytes into four characters of a 64-character
 * alphabet built from settings. Settings read from an ini file or filled in by hand make a codec;
 * the Encode helper and the codec's Decode then carry bytes there and back, and PlainDecode gives
 * a second answer to compare with. Random input comes from fixed seeds, so a failure repeats. Many
 * buffers are pre-filled with 0xEE, which makes a missing write, or a write after a refusal,
 * visible.
 */
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uCodec.h"
#include "platform/Random.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {
// Reserves one character more than the encoded length for the closing zero. The 0xEE fill proves
// that the encoder wrote that zero itself, and the final resize cuts it off, so callers get the
// bare text.
std::string Encode(const TLinkCodec& codec, const std::vector<uint8_t>& bytes) {
    std::string out(size_t(TLinkCodec::EncodedLength(int32_t(bytes.size())) + 1), '\xEE');
    int32_t n = codec.Encode(bytes.data(), int32_t(bytes.size()), out.data(), int32_t(out.size()));
    EXPECT_EQ(n, TLinkCodec::EncodedLength(int32_t(bytes.size())));
    EXPECT_EQ(out[size_t(n)], '\0');
    out.resize(size_t(n));
    return out;
}

// The plain decoder, built from the alphabet alone: every character looked up and checked,
// then every group decoded; nothing written on a refusal.
int32_t PlainDecode(const TLinkCodec& codec, const std::string& text, uint8_t* dest, int32_t capacity) {
    // The alphabet reversed, with -1 for characters outside it. Indexing through uint8_t keeps
    // characters from 0x80 up from becoming negative indexes where char is signed.
    int8_t value[256];
    std::fill(value, value + 256, int8_t(-1));
    for (int32_t v = 0; v < 64; ++v) value[uint8_t(codec.EncodeTable()[size_t(v)])] = int8_t(v);
    const auto length = int32_t(text.size());
    // A partial group, or a destination below three bytes per group, is refused before any write.
    // Empty text passes even with capacity 0 and returns 0.
    if (length % 4 != 0 || capacity < 3 * (length / 4)) return -1;
    for (char ch : text)
        if (value[uint8_t(ch)] < 0) return -1;
    for (int32_t i = 0, o = 0; i < length; i += 4, o += 3) {
        uint32_t g = 0;
        // The first character holds the highest six bits: the values 1, 2, 3, 4 make 0x0420C4,
        // stored as the bytes 04 20 C4.
        for (int32_t k = 0; k < 4; ++k) g = (g << 6) | uint32_t(value[uint8_t(text[size_t(i + k)])]);
        dest[o] = uint8_t(g >> 16);
        dest[o + 1] = uint8_t(g >> 8);
        dest[o + 2] = uint8_t(g);
    }
    return 3 * (length / 4);
}
}  // namespace

TEST(LinkCodec, DemoSettingsAreTheDefaultsAndTheTableIsPinned) {
    SettingsFile demo(testsupport::DemoDir() + "/svZelk.Ini");
    const LinkCodecSettings s = ReadLinkCodecSettings(demo);
    EXPECT_EQ(s, LinkCodecSettings{});
    TLinkCodec codec(s);
    // Every peer of the encoded links must build exactly this order.
    EXPECT_EQ(std::string(codec.EncodeTable().begin(), codec.EncodeTable().end()),
              "amHTbOi?IKY^D51:ef0XGBMZd@7`cRA48oQ\\lVU639E_Sk;gnj=2]hCNL[WJ<F>P");
    std::set<char> seen(codec.EncodeTable().begin(), codec.EncodeTable().end());
    EXPECT_EQ(seen.size(), 64u);
    // Sixty-four different characters with FirstChar as the smallest and FirstChar + 63 as the
    // largest can only be that unbroken run, so the table is a pure reordering of it.
    EXPECT_EQ(*seen.begin(), char(s.FirstChar));
    EXPECT_EQ(*seen.rbegin(), char(s.FirstChar + 63));
}

TEST(LinkCodec, SettingsOutsideTheRulesFallBackToTheDefaults) {
    struct Case {
        const char* ini;
        bool defaults;
    };
    const Case cases[] = {
        {"[LINK_CODEC]\r\nFIRSTCHAR=42\r\nSEED=7\r\n", false},
        {"[LINK_CODEC]\r\nFIRSTCHAR=63\r\n", false},
        {"[LINK_CODEC]\r\nFIRSTCHAR=32\r\n", true},  // would hold "(" and ")"
        {"[LINK_CODEC]\r\nFIRSTCHAR=64\r\n", true},  // would leave printable ASCII
        {"[LINK_CODEC]\r\nMODULUS=0\r\n", true},
        {"[LINK_CODEC]\r\nMULTIPLIER=-5\r\n", true},
        {"[LINK_CODEC]\r\nSEED=-1\r\n", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("svZelk.Ini", c.ini);
        ScopedLogCapture log;
        const LinkCodecSettings s = ReadLinkCodecSettings(SettingsFile(dir.File("svZelk.Ini")));
        EXPECT_EQ(s == LinkCodecSettings{}, c.defaults) << c.ini;
        // A fallback must be logged and accepted settings must stay silent. FIRSTCHAR=42 is
        // accepted because its run, 42 to 105, starts just behind the brackets at 40 and 41.
        EXPECT_EQ(log.Contains("LINK_CODEC"), c.defaults) << c.ini;
        TLinkCodec codec(s);
        // Brackets mark the ends of a frame on an encoded link, so an alphabet holding one would
        // cut frames in the middle.
        for (char ch : codec.EncodeTable()) EXPECT_TRUE(ch != '(' && ch != ')' && ch > ' ' && ch < 0x7F);
    }
    LinkCodecSettings other;
    other.Seed = 1;
    EXPECT_NE(TLinkCodec(other).EncodeTable(), TLinkCodec(LinkCodecSettings{}).EncodeTable());
    EXPECT_EQ(TLinkCodec(other).EncodeTable(), TLinkCodec(other).EncodeTable());
}

TEST(LinkCodec, RoundTripsAnyBytesWithZeroPadding) {
    TLinkCodec codec{LinkCodecSettings{}};
    EXPECT_EQ(Encode(codec, {}), "");
    uint8_t none[1];
    EXPECT_EQ(codec.Decode("", 0, none, 0), 0);
    Mt19937Source rnd(5);
    for (int n = 0; n <= 300; ++n) {
        std::vector<uint8_t> src(static_cast<size_t>(n));
        for (auto& b : src) b = uint8_t(rnd.NextU32());
        // The source is an exact-size block: ASan reports any touch of the bytes behind it.
        const std::string text = Encode(codec, src);
        std::vector<uint8_t> back(size_t(3 * (text.size() / 4)), 0xEE);
        ASSERT_EQ(codec.Decode(text.data(), int32_t(text.size()), back.data(), int32_t(back.size())),
                  int32_t(back.size()));
        // Zeros fill up the last group: 4 bytes become 8 characters and come back as 6 bytes. The
        // text does not carry the true length, so a caller must learn it elsewhere.
        ASSERT_LE(back.size() - src.size(), 2u);
        ASSERT_TRUE(std::equal(src.begin(), src.end(), back.begin()));
        for (size_t i = src.size(); i < back.size(); ++i) ASSERT_EQ(back[i], 0);
    }
}

TEST(LinkCodec, DecodeRefusesBadTextWithoutWriting) {
    TLinkCodec codec{LinkCodecSettings{}};
    const std::string good = Encode(codec, {0xAB});
    ASSERT_EQ(good.size(), 4u);
    uint8_t out[3];
    ASSERT_EQ(codec.Decode(good.data(), 4, out, 3), 3);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);

    // The last entry puts a good group before four times 'p', the character just past the default
    // alphabet's end, so a decoder that writes group by group before checking the rest is caught.
    const std::string bad[] = {good + "xx",
                               good.substr(0, 3) + "(",
                               good.substr(0, 3) + ")",
                               good.substr(0, 3) + " ",
                               good.substr(0, 3) + "\x80",
                               good + std::string(4, char(0x30 + 64))};
    for (const auto& text : bad) {
        uint8_t sentinel[12];
        std::fill(sentinel, sentinel + 12, 0xEE);
        // Twelve bytes are more than the eight-character text needs, so the refusal must come from
        // the text and not from the room.
        EXPECT_EQ(codec.Decode(text.data(), int32_t(text.size()), sentinel, 12), -1) << text;
        EXPECT_EQ(sentinel[0], 0xEE) << text;
    }
    EXPECT_EQ(codec.Decode(good.data(), 4, out, 2), -1) << "destination too small";
    char small[4];
    EXPECT_EQ(codec.Encode(out, 1, small, 4), -1) << "no room for the zero behind the text";
}

// Against the plain decoder, for alphabets at both ends of their range: good texts of every
// length up to 20 groups, each with one character changed to every byte value at the start,
// the middle and the end, with destinations of too few, just enough and spare bytes. The
// return and every byte of the destination, written or left, must agree.
TEST(LinkCodec, DecodeAgreesWithThePlainDecoderOnEveryByteAndLength) {
    LinkCodecSettings low, high, other;
    low.FirstChar = kLinkCodecMinFirstChar;
    high.FirstChar = kLinkCodecMaxFirstChar;
    other.Seed = 424242;
    Mt19937Source rnd(11);
    for (const LinkCodecSettings& s : {LinkCodecSettings{}, low, high, other}) {
        TLinkCodec codec(s);
        for (int32_t groups = 0; groups <= 20; ++groups) {
            std::vector<uint8_t> src(size_t(3 * groups));
            for (auto& b : src) b = uint8_t(rnd.NextU32());
            const std::string good = Encode(codec, src);
            std::vector<std::string> texts = {good, good + "0", good.substr(0, good.size() / 2)};
            // For empty text, size() - 1 wraps around to a huge value; the break below keeps it
            // from being used as an index.
            const size_t at[] = {0, good.size() / 2, good.size() - 1};
            for (size_t p : at) {
                if (good.empty()) break;
                for (int32_t b = 0; b < 256; ++b) {
                    std::string t = good;
                    t[p] = char(b);
                    texts.push_back(t);
                }
            }
            for (const std::string& text : texts) {
                const auto need = int32_t(3 * (text.size() / 4));
                for (int32_t capacity : {need - 1, need, need + 5}) {
                    if (capacity < 0) continue;
                    // Both buffers are as long as the largest capacity tried, so a write past a
                    // smaller capacity stays inside the vector and shows up as a difference.
                    std::vector<uint8_t> got(size_t(need + 5), 0xEE), want(size_t(need + 5), 0xEE);
                    ASSERT_EQ(codec.Decode(text.data(), int32_t(text.size()), got.data(), capacity),
                              PlainDecode(codec, text, want.data(), capacity))
                        << text << " into " << capacity;
                    ASSERT_EQ(got, want) << text << " into " << capacity;
                }
            }
        }
    }
}

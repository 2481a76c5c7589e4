/*
 * Builds two lookup tables from the settings once, in the TLinkCodec constructor; Encode and
 * Decode only read them. Settings pass Valid on reading and again in the constructor, so the
 * generator never runs on a zero modulus. The process keeps a single codec, made by InitLinkCodec
 * or, with the defaults, on first use, and EncodeText and DecodeText go through it. InitLinkCodec
 * replaces that object, so a reference taken earlier from CurrentLinkCodec must not be kept across
 * it.
 */
#include "frame/uCodec.h"

#include "frame/SVLog.h"
#include "platform/Settings.h"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

// Seed may be 0, since a positive Addend moves the generator on. No value is negative, so the
// constructor's casts to uint64_t keep them as they are.
bool LinkCodecSettings::Valid() const {
    return FirstChar >= kLinkCodecMinFirstChar && FirstChar <= kLinkCodecMaxFirstChar && Seed >= 0 && Multiplier > 0 &&
           Addend > 0 && Modulus > 0;
}

LinkCodecSettings ReadLinkCodecSettings(const SettingsFile& ini) {
    const LinkCodecSettings def;
    LinkCodecSettings s;
    s.FirstChar = ini.ReadInteger("LINK_CODEC", "FIRSTCHAR", def.FirstChar);
    s.Seed = ini.ReadInteger("LINK_CODEC", "SEED", def.Seed);
    s.Multiplier = ini.ReadInteger("LINK_CODEC", "MULTIPLIER", def.Multiplier);
    s.Addend = ini.ReadInteger("LINK_CODEC", "ADDEND", def.Addend);
    s.Modulus = ini.ReadInteger("LINK_CODEC", "MODULUS", def.Modulus);
    // One bad key discards the whole set: a mix of read and default values would give an alphabet
    // that neither side expects.
    if (!s.Valid()) {
        WriteLogInfo(fmt::format("[LINK_CODEC] settings not valid (FIRSTCHAR {}..{}, others positive): defaults used",
                                 kLinkCodecMinFirstChar, kLinkCodecMaxFirstChar));
        return def;
    }
    return s;
}

TLinkCodec::TLinkCodec(const LinkCodecSettings& settings)
    : settings_(settings.Valid() ? settings : LinkCodecSettings{}) {
    // Offsets not handed out yet. Each pick is erased, so every offset is used exactly once and
    // encode_ has no duplicates.
    std::vector<int32_t> left(64);
    for (int32_t v = 0; v < 64; ++v) left[size_t(v)] = v;
    // All values stay below 2^31, so the product fits 64 bits.
    uint64_t state = uint64_t(settings_.Seed);
    for (int32_t i = 0; i < 64; ++i) {
        state = (state * uint64_t(settings_.Multiplier) + uint64_t(settings_.Addend)) % uint64_t(settings_.Modulus);
        // The list shrinks from 64 entries to 1, so r is in range in every round.
        const size_t r = size_t(state % left.size());
        const int32_t v = left[r];
        left.erase(left.begin() + std::ptrdiff_t(r));
        const char ch = char(settings_.FirstChar + v);
        encode_[size_t(i)] = ch;
        const auto c = uint8_t(ch);
        const auto bits = uint32_t(i);
        // Example for value 18 (binary 010010): 72 in byte 0 as first character; 1 in byte 0 and 2
        // << 4 in byte 1 as second; 4 in byte 1 and 2 << 6 in byte 2 as third; 18 in byte 2 as
        // fourth.
        decodeBits_[0][c] = bits << 2;
        decodeBits_[1][c] = (bits >> 4) | ((bits & 15) << 12);
        decodeBits_[2][c] = ((bits >> 2) << 8) | ((bits & 3) << 22);
        decodeBits_[3][c] = bits << 16;
    }
}

int32_t TLinkCodec::Encode(const uint8_t* src, int32_t n, char* dest, int32_t destCapacity) const {
    const int32_t length = EncodedLength(n);
    // The extra byte is for the closing zero: 4 source bytes give 8 characters and need 9 bytes of
    // room.
    if (n < 0 || destCapacity < length + 1) return -1;
    auto putGroup = [this](char* out, uint32_t g) {
        out[0] = encode_[g >> 18];
        out[1] = encode_[(g >> 12) & 63];
        out[2] = encode_[(g >> 6) & 63];
        out[3] = encode_[g & 63];
    };
    char* out = dest;
    int32_t i = 0;
    for (; i + 3 <= n; i += 3, out += 4)
        putGroup(out, (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8) | src[i + 2]);
    // The text does not tell how many bytes were padding: 4 bytes encoded come back from Decode as
    // 6, the last two zero. A caller that needs the true length must carry it separately.
    if (i < n) {
        uint8_t last[3] = {0, 0, 0};
        std::memcpy(last, src + i, size_t(n - i));
        putGroup(out, (uint32_t(last[0]) << 16) | (uint32_t(last[1]) << 8) | last[2]);
        out += 4;
    }
    *out = 0;
    return length;
}

namespace {
// True when every byte lies among the 64 characters from `first` on, which are the alphabet
// (in its own order). Eight bytes a step: each byte less `first`, without a borrow between
// bytes, must leave its two top bits clear.
bool InAlphabet(const uint8_t* t, int32_t length, uint8_t first) {
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHigh = kOnes * 0x80;
    const uint64_t f = kOnes * first;
    uint64_t offsets = 0;
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t x;
        std::memcpy(&x, t + i, 8);
        // Setting the top bit of x and clearing that of f stops borrows; the XOR then restores the
        // true top bit. With first 0x30, byte 0x6F gives 0x3F and passes, 0x70 gives 0x40 and 0x2F
        // gives 0xFF, which both fail.
        offsets |= ((x | kHigh) - (f & ~kHigh)) ^ ((x ^ ~f) & kHigh);
    }
    for (; i < length; ++i) offsets |= uint8_t(t[i] - first);
    return (offsets & (kOnes * 0xC0)) == 0;
}
}  // namespace

int32_t TLinkCodec::Decode(const char* text, int32_t length, uint8_t* dest, int32_t destCapacity) const {
    // Zero length is valid and returns 0. The sign needs its own test because -4 % 4 is also 0.
    if (length < 0 || length % 4 != 0) return -1;
    const int32_t n = 3 * (length / 4);
    if (destCapacity < n) return -1;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    // The whole text is checked before a byte is written, so a refusal leaves dest as it was.
    if (!InAlphabet(t, length, uint8_t(settings_.FirstChar))) return -1;
    const uint32_t* b0 = decodeBits_[0].data();
    const uint32_t* b1 = decodeBits_[1].data();
    const uint32_t* b2 = decodeBits_[2].data();
    const uint32_t* b3 = decodeBits_[3].data();
    auto group = [&](int32_t i) -> uint64_t { return b0[t[i]] | b1[t[i + 1]] | b2[t[i + 2]] | b3[t[i + 3]]; };
    int32_t i = 0, o = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Two groups a step in one 8-byte store, whose last 2 bytes the next step writes over;
        // the last one or two groups are left to the byte stores below.
        for (; i + 12 <= length; i += 8, o += 6) {
            const uint64_t w = group(i) | (group(i + 4) << 24);
            // With 12 characters the store fills bytes 0 to 7 of 9 and the last group writes 6 to
            // 8. With 8 characters it would run past the 6 decoded bytes, hence the bound of 12.
            std::memcpy(dest + o, &w, 8);
        }
    }
    for (; i < length; i += 4, o += 3) {
        const uint64_t w = group(i);
        dest[o] = uint8_t(w);
        dest[o + 1] = uint8_t(w >> 8);
        dest[o + 2] = uint8_t(w >> 16);
    }
    return n;
}

namespace {
// A static inside the function exists from the first call on, whatever the order in which other
// globals are set up.
std::unique_ptr<TLinkCodec>& ProcessCodec() {
    static std::unique_ptr<TLinkCodec> codec;
    return codec;
}
}  // namespace

void InitLinkCodec(const LinkCodecSettings& settings) { ProcessCodec() = std::make_unique<TLinkCodec>(settings); }

const TLinkCodec& CurrentLinkCodec() {
    auto& codec = ProcessCodec();
    if (!codec) codec = std::make_unique<TLinkCodec>(LinkCodecSettings{});
    return *codec;
}

int32_t EncodeText(const uint8_t* src, int32_t n, char* dest, int32_t destCapacity) {
    return CurrentLinkCodec().Encode(src, n, dest, destCapacity);
}

int32_t DecodeText(const char* text, int32_t length, uint8_t* dest, int32_t destCapacity) {
    return CurrentLinkCodec().Decode(text, length, dest, destCapacity);
}

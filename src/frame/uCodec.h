#pragma once
// The 6-bit text codec of the encoded links: every 3 bytes become 4 printable characters
// (the bit order of Base64, no "=" padding) through a 64-character alphabet in an order made
// by a seeded generator. Every program on these links must build the same alphabet, so its
// range and the generator's constants are settings ([LINK_CODEC] in svZelk.Ini). The
// alphabet only disguises the bytes: the links are not authenticated.
#include <array>
#include <cstdint>

class SettingsFile;

struct LinkCodecSettings {
    // The alphabet is the 64 characters from FirstChar on; it may not hold "(" or ")"
    // nor leave printable ASCII, so FirstChar lies in 0x2A..0x3F.
    int32_t FirstChar = 0x30;
    int32_t Seed = 19750423;
    int32_t Multiplier = 1103515245;
    int32_t Addend = 12345;
    int32_t Modulus = 2147483647;

    bool Valid() const;
    bool operator==(const LinkCodecSettings&) const = default;
};

constexpr int32_t kLinkCodecMinFirstChar = 0x2A;
constexpr int32_t kLinkCodecMaxFirstChar = 0x7E - 63;

// The one reader of the codec settings, for the server and the test peers alike. Absent
// keys give the defaults; a set that is not valid is logged and replaced by the defaults.
LinkCodecSettings ReadLinkCodecSettings(const SettingsFile& ini);

class TLinkCodec {
public:
    explicit TLinkCodec(const LinkCodecSettings& settings);

    // 4 characters per started group of 3 bytes.
    static constexpr int32_t EncodedLength(int32_t n) { return n <= 0 ? 0 : 4 * ((n + 2) / 3); }

    // Writes EncodedLength(n) characters and a zero behind them; returns their count, or -1
    // (nothing written) when n < 0 or dest has fewer than EncodedLength(n) + 1 bytes. The
    // last group is padded with zeros internally: the source is never written or over-read.
    int32_t Encode(const uint8_t* src, int32_t n, char* dest, int32_t destCapacity) const;
    // Returns 3 * (length / 4) bytes, or -1 with nothing written when the length is not a
    // multiple of 4, a character is not in the alphabet, or dest is too small.
    int32_t Decode(const char* text, int32_t length, uint8_t* dest, int32_t destCapacity) const;

    const std::array<char, 64>& EncodeTable() const { return encode_; }
    const LinkCodecSettings& Settings() const { return settings_; }

private:
    LinkCodecSettings settings_;
    std::array<char, 64> encode_{};
    // For each of a group's 4 characters: its 6 bits where they fall in the group's 3 bytes,
    // the first byte in the low 8 bits. Only the alphabet's entries are ever read.
    std::array<std::array<uint32_t, 256>, 4> decodeBits_{};
};

// Builds the process's codec tables (start-up, right after the settings are read and
// before any link exists). Until then the defaults serve.
void InitLinkCodec(const LinkCodecSettings& settings);
const TLinkCodec& CurrentLinkCodec();

// The codec of the process.
int32_t EncodeText(const uint8_t* src, int32_t n, char* dest, int32_t destCapacity);
int32_t DecodeText(const char* text, int32_t length, uint8_t* dest, int32_t destCapacity);

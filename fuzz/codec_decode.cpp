// Arbitrary text to the link codec's decoder: it refuses, writing nothing, exactly the text
// whose length is not a multiple of 4 or that holds a character outside the alphabet; it
// decodes within the destination, and what it decodes encodes back to the same text.
#include "frame/uCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const int32_t length = int32_t(size);
    std::vector<uint8_t> out(size_t(3 * (size / 4)), 0xEE);
    const int32_t n = DecodeText(text, length, out.data(), int32_t(out.size()));
    if (n < 0) {
        const auto& alphabet = CurrentLinkCodec().EncodeTable();
        const bool allIn = std::all_of(text, text + size, [&](char ch) {
            return std::find(alphabet.begin(), alphabet.end(), ch) != alphabet.end();
        });
        if (size % 4 == 0 && allIn) std::abort();
        if (std::any_of(out.begin(), out.end(), [](uint8_t b) { return b != 0xEE; })) std::abort();
        return 0;
    }
    if (n != int32_t(out.size())) std::abort();
    std::vector<char> again(size_t(TLinkCodec::EncodedLength(n) + 1));
    const int32_t m = EncodeText(out.data(), n, again.data(), int32_t(again.size()));
    if (m != length || std::memcmp(again.data(), text, size) != 0) std::abort();
    return 0;
}

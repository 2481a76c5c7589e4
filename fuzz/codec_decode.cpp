// Arbitrary text to the link codec's decoder: it refuses or decodes within the destination,
// and what it decodes encodes back to the same text.
#include "frame/uCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    const int32_t length = int32_t(size);
    std::vector<uint8_t> out(size_t(3 * (size / 4)));
    const int32_t n = DecodeText(text, length, out.data(), int32_t(out.size()));
    if (n < 0) return 0;
    if (n != int32_t(out.size())) std::abort();
    std::vector<char> again(size_t(TLinkCodec::EncodedLength(n) + 1));
    const int32_t m = EncodeText(out.data(), n, again.data(), int32_t(again.size()));
    if (m != length || std::memcmp(again.data(), text, size) != 0) std::abort();
    return 0;
}

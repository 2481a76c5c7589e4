// Arbitrary bytes through the text routines that read message and table texts: the word
// string reader stays inside the bytes it is given and never changes them.
#include "frame/uUtil.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    std::string text = GetWordString(copy.data(), copy.size());
    if (text.size() > kMaxWordString || (size > 0 && std::memcmp(copy.data(), data, size) != 0)) __builtin_trap();
    (void)SizeOfWordString(copy.data(), copy.size());

    std::string_view all(reinterpret_cast<const char*>(data), size);
    (void)CheckedStrToInt(all);
    (void)StrToIntTrim(all);
    auto [pattern, rest] = SplitAtChar(all, '\n');
    std::string f1, f2, f3;
    (void)ScanPatternFields(rest, pattern, int(size % 5), f1, f2, f3);

    std::vector<uint8_t> out(size % 64);
    size_t n = SetWordString(out.data(), out.size(), all);
    if (n > 0 && GetWordString(out.data(), out.size()) != std::string(all.substr(0, n - 2)).c_str()) __builtin_trap();
    return 0;
}

/*
 * Converts texts between CP949, UTF-8 and UTF-16 through iconv, and finds character borders in
 * CP949 bytes without it. Each conversion function fetches its thread's Converter for that
 * direction and passes a rule for bad input: how many bytes to skip and what to write instead.
 * RunWith holds the one conversion loop. CutCp949 and EndsInHalfCp949 walk from the first byte,
 * since a trail byte may have a value in the lead range.
 */
#include "platform/Cp949.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace {
// One converter per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(cd_);
    }
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts in; on an invalid or unconvertible sequence calls onBad(out) and skips
    // `skip` input bytes. Returns false when any sequence was bad.
    template <class OnBad>
    bool Run(std::string_view in, std::string& out, size_t skip, OnBad onBad) {
        return RunWith(
            in, out, [skip](const char*, size_t) { return skip; }, onBad);
    }

    // As Run, with the number of input bytes to skip chosen by skipLen(src, left).
    template <class SkipLen, class OnBad>
    bool RunWith(std::string_view in, std::string& out, SkipLen skipLen, OnBad onBad) {
        out.clear();
        // Without a converter the result is an empty text and false; Cp949FromUtf8 tests Ok first
        // and throws instead.
        if (!Ok()) return false;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        bool clean = true;
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t r = ::iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, size_t(dst - buf));
            if (r == size_t(-1)) {
                // E2BIG only means buf is full: its content is already appended and src has moved
                // on, so the loop resumes there.
                if (errno == E2BIG) continue;
                clean = false;
                onBad(out);
                // At least one byte, so the loop ends; at most what is left, so srcLeft cannot
                // wrap when the input stops inside a sequence.
                size_t n = std::min(std::max<size_t>(1, skipLen(src, srcLeft)), srcLeft);
                src += n;
                srcLeft -= n;
                ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        ::iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, size_t(dst - buf));
        return clean;
    }

private:
    iconv_t cd_;
};

// An iconv descriptor carries conversion state, so threads must not use one at the same time;
// thread_local gives each its own.
Converter& ToCp949FromUtf8() {
    thread_local Converter c("CP949", "UTF-8");
    return c;
}
Converter& ToUtf8FromCp949() {
    thread_local Converter c("UTF-8", "CP949");
    return c;
}
Converter& ToUtf16FromCp949() {
    thread_local Converter c("UTF-16LE", "CP949");
    return c;
}
Converter& ToCp949FromUtf16() {
    thread_local Converter c("CP949", "UTF-16LE");
    return c;
}

size_t Utf8SeqLen(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}
}  // namespace

std::string Cp949FromUtf8(std::string_view utf8) {
    auto& c = ToCp949FromUtf8();
    if (!c.Ok()) throw std::runtime_error("iconv CP949 is not available");
    std::string out;
    // Skipping the whole sequence gives one '?' for a four-byte emoji rather than four.
    c.RunWith(
        utf8, out, [](const char* src, size_t) { return Utf8SeqLen(static_cast<unsigned char>(*src)); },
        [](std::string& o) { o += '?'; });
    return out;
}

std::string Utf8FromCp949(std::string_view cp949) {
    std::string out;
    // Only one byte is skipped, as the byte after a bad lead may start a good character.
    ToUtf8FromCp949().Run(cp949, out, 1, [](std::string& o) { o += "\xEF\xBF\xBD"; });
    return out;
}

bool Cp949ToUtf16(std::string_view cp949, std::u16string& out) {
    std::string bytes;
    bool ok = ToUtf16FromCp949().Run(cp949, bytes, 1, [](std::string&) {});
    out.clear();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return ok;
}

bool Utf16ToCp949(std::u16string_view utf16, std::string& out) {
    std::string in;
    in.reserve(utf16.size() * 2);
    for (char16_t ch : utf16) {
        in.push_back(char(ch & 0xFF));
        in.push_back(char(ch >> 8));
    }
    // Two bytes are one code unit, which keeps the reading aligned.
    return ToCp949FromUtf16().Run(in, out, 2, [](std::string& o) { o += '?'; });
}

bool EndsInHalfCp949(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) i += uint8_t(text[i]) >= 0x81 && uint8_t(text[i]) <= 0xFE ? 2 : 1;
    // A final lead byte steps past the end: 'A' then 0xB0 gives i = 1, then 3, against a size of
    // 2.
    return i > text.size();
}

std::string_view CutCp949(std::string_view text, size_t maxBytes) {
    // A text that fits is returned as it is, even if it ends in half a character;
    // TTableReader::SetText tests for that through CheckNameCell.
    if (text.size() <= maxBytes) return text;
    size_t i = 0;
    while (i < text.size()) {
        // A lead byte 0x81..0xFE takes the next byte with it.
        size_t len = (uint8_t(text[i]) >= 0x81 && uint8_t(text[i]) <= 0xFE && i + 1 < text.size()) ? 2 : 1;
        // With maxBytes 4, one ASCII letter and two double-byte characters stop at i = 3, since 3
        // + 2 exceeds 4.
        if (i + len > maxBytes) break;
        i += len;
    }
    return text.substr(0, i);
}

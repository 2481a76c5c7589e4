/*
 * Converts numbers, cuts and copies texts, reads and writes length-prefixed strings, formats dates
 * and escapes log lines, keeping no state between calls. The Try readers zero the value first and
 * return false on refusal; the plain variants wrap them and drop that verdict, so their 0 may be a
 * real zero or a failure. The cutting functions return views into the caller's text, which must
 * outlive them. ScanPatternFields chains ExtractBetween and copies the fields out.
 */
#include "frame/uUtil.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <cstring>

bool SameTextNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds a to z by hand, so the result does not depend on the locale.
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

bool TryStrToInt32(std::string_view text, int32_t& value) {
    value = 0;
    // 11 characters are the length of "-2147483648", and so few digits cannot overflow the 64-bit
    // sum. A lone "-" needs its own test, since the loop would see no digit and yield 0.
    if (text.empty() || text == "-" || text.size() > 11) return false;
    int64_t v = 0;
    for (size_t i = text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (text[0] == '-') v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

bool TryCheckedStrToInt(std::string_view text, int32_t& value) {
    value = 0;
    if (text.size() > 10) return false;
    // Compares two characters, not the value: "2099999999" is the largest number accepted, and
    // "2147483647" is refused though it fits. "3000000000" passes this test and fails the range
    // check of TryStrToInt32.
    if (text.size() == 10 && text[0] >= '2' && text[1] >= '1') return false;
    return TryStrToInt32(text, value);
}

int32_t CheckedStrToInt(std::string_view text) {
    int32_t value = 0;
    TryCheckedStrToInt(text, value);
    return value;
}

// The trimmed bounds b and e decide whether the text is blank, which counts as a successful 0. The
// number is then read from the whole text, so " 12" gives 12 while "12 " fails.
bool TryStrToIntTrim(std::string_view text, int32_t& value) {
    value = 0;
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    if (b == e) return true;
    // Standard conversion of the untrimmed text: leading blanks, sign, digits, nothing after.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Stops before a long run of digits can overflow 64 bits. The + 1 lets 2147483648 through
        // for a minus sign; without the sign the range check below refuses it.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

int32_t StrToIntTrim(std::string_view text) {
    int32_t value = 0;
    TryStrToIntTrim(text, value);
    return value;
}

// The separator goes into neither part: "a=b=c" cut at '=' gives "a" and "b=c". An empty second
// part may mean no separator or one at the very end.
std::pair<std::string_view, std::string_view> SplitAtChar(std::string_view text, char ch) {
    size_t p = text.find(ch);
    if (p == std::string_view::npos) return {text, {}};
    return {text.substr(0, p), text.substr(p + 1)};
}

std::pair<std::string_view, std::string_view> SplitAtText(std::string_view text, std::string_view sep) {
    // An empty separator would be found at position 0 and leave the first part empty.
    if (sep.empty()) return {text, {}};
    size_t p = text.find(sep);
    if (p == std::string_view::npos) return {text, {}};
    return {text.substr(0, p), text.substr(p + sep.size())};
}

// An empty prefix starts at the beginning, and an empty suffix takes everything left. If either is
// not found, both results are empty. From "give 5 to all" with "give " and " to " come "5" and "
// to all"; the suffix stays in the rest so that the next call can use it as its prefix.
std::pair<std::string_view, std::string_view> ExtractBetween(std::string_view text, std::string_view prefix,
                                                             std::string_view suffix) {
    size_t p = prefix.empty() ? 0 : text.find(prefix);
    if (p == std::string_view::npos) return {{}, {}};
    std::string_view behind = text.substr(p + prefix.size());
    if (suffix.empty()) return {behind, {}};
    size_t s = behind.find(suffix);
    if (s == std::string_view::npos) return {{}, {}};
    return {behind.substr(0, s), behind.substr(s)};
}

bool ScanPatternFields(std::string_view text, std::string_view pattern, int count, std::string& f1, std::string& f2,
                       std::string& f3) {
    f1.clear();
    f2.clear();
    f3.clear();
    // The literal pieces around the "%s" marks; field i lies between lit[i] and lit[i + 1]. "give
    // %s to %s" yields "give ", " to " and empty pieces, so "give 5 to all" with count 2 fills "5"
    // and "all".
    std::string_view lit[4];
    std::string_view rest = pattern;
    for (int i = 0; i < 3; ++i) {
        size_t p = rest.find("%s");
        if (p == std::string_view::npos) {
            lit[i] = rest;
            rest = {};
            for (int k = i + 1; k < 4; ++k) lit[k] = {};
            goto cut;
        }
        lit[i] = rest.substr(0, p);
        rest = rest.substr(p + 2);
    }
    lit[3] = rest;
cut:
    if (count <= 0) return false;
    if (count > 3) count = 3;
    std::string* out[3] = {&f1, &f2, &f3};
    std::string_view cur = text;
    for (int i = 0; i < count; ++i) {
        auto [field, after] = ExtractBetween(cur, lit[i], lit[i + 1]);
        out[i]->assign(field);
        // Fields found before this one keep their text although the result is false; later ones
        // stay empty.
        if (field.empty()) return false;
        cur = after;
    }
    return true;
}

void StrToCharBuf(char* dest, size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    size_t n = std::min(text.size(), capacity - 1);
    // An empty view may hold a null pointer, which memcpy must not get even for 0 bytes.
    if (n > 0) std::memcpy(dest, text.data(), n);
    dest[n] = 0;
}

std::string CharBufToStr(const char* src, size_t width) {
    size_t n = 0;
    while (n < width && src[n] != 0) ++n;
    return std::string(src, n);
}

// The 3 reserved bytes are the two of the length and the closing zero; testing for them first
// keeps capacity - 3 from wrapping. A 20-byte text in 10 bytes is cut to 7, the zero lands in the
// last byte, and 9 is returned.
size_t SetWordString(uint8_t* dest, size_t capacity, std::string_view text) {
    if (capacity < 3) return 0;
    size_t n = std::min({text.size(), kMaxWordString, capacity - 3});
    dest[0] = uint8_t(n & 0xFF);
    dest[1] = uint8_t(n >> 8);
    if (n > 0) std::memcpy(dest + 2, text.data(), n);
    dest[n + 2] = 0;
    return n + 2;
}

std::string GetWordString(const uint8_t* src, size_t available) {
    if (available < 2) return {};
    size_t n = size_t(src[0]) | (size_t(src[1]) << 8);
    // A length that does not fit refuses the whole string instead of cutting it. The closing zero
    // is not required: a length of 5 needs 7 bytes.
    if (n > kMaxWordString || n + 2 > available) return {};
    const char* p = reinterpret_cast<const char*>(src + 2);
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(p, len);
}

uint16_t SizeOfWordString(const uint8_t* src, size_t available) {
    if (available < 2) return 0;
    return uint16_t((size_t(src[0]) | (size_t(src[1]) << 8)) + 2);
}

// The position is the walk's whole state. Each square is taken row by row from (-r, -r) to (r, r),
// visiting just the two edge cells in the rows between; then the next square starts. From (0, 0)
// the walk goes (-1,-1), (0,-1), (1,-1), (-1,0), (1,0), (-1,1), (0,1), (1,1), then (-2,-2).
void NextRingPos(int& x, int& y) {
    int r = std::max(std::abs(x), std::abs(y));
    if ((x == 0 && y == 0) || (x == r && y == r)) {
        x = -(r + 1);
        y = -(r + 1);
        return;
    }
    if (y == -r) {
        if (x == r) {
            x = -r;
            y = y + 1;
        } else {
            x = x + 1;
        }
    } else if (y == r) {
        // The corner (r, r) was handled at the top, so this step cannot leave the square.
        x = x + 1;
    } else if (x == -r) {
        x = r;
    } else {
        x = -r;
        y = y + 1;
    }
}

std::string GetDateStr(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

std::string GetTimeStr(const LocalDateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// Its own inverse: 0x3A becomes 0xA3, and a second call restores it.
void SwapNibbles(uint8_t* buffer, size_t n) {
    for (size_t i = 0; i < n; ++i) buffer[i] = uint8_t((buffer[i] << 4) | (buffer[i] >> 4));
}

std::string PercentEncode(std::string_view text, bool (*kept)(unsigned char)) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned loop variable keeps bytes from 0x80 up positive, as the shift into kHex needs.
    for (unsigned char c : text) {
        if (kept(c)) {
            out += char(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string LogLineText(std::string_view text) {
    // '%' is kept, so an earlier "%0A" is not encoded again; bytes from 0x80 up are kept, so
    // Korean text stays readable.
    return PercentEncode(text, [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
}

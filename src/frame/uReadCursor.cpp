/*
 * Moves little-endian fields between a caller's bytes and typed values, with one position and one
 * failed mark in each cursor. Fixed-width reads ask Take for their bytes first and then move the
 * position themselves; most writes get their bytes from Reserve, which moves it for them. A
 * failure sticks, so a chain of calls can run through and be judged once at its end.
 */
#include "frame/uReadCursor.h"

#include "frame/uUtil.h"

#include <algorithm>
#include <cstring>

// The position never passes the size, so the subtraction cannot wrap, where pos_ + n could for a
// huge n. Once failed, even Take(0) is refused.
bool TReadCursor::Take(size_t n) {
    if (failed_ || n > size_ - pos_) {
        failed_ = true;
        pos_ = size_;
        return false;
    }
    return true;
}

uint8_t TReadCursor::U8() {
    if (!Take(1)) return 0;
    return data_[pos_++];
}

uint16_t TReadCursor::U16() {
    if (!Take(2)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 2;
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t TReadCursor::U32() {
    if (!Take(4)) return 0;
    const uint8_t* p = data_ + pos_;
    pos_ += 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

double TReadCursor::F64() {
    uint8_t b[8];
    Bytes(b, 8);
    uint64_t bits = 0;
    // Built from the highest byte down, so the host's byte order does not matter; a short read
    // left b all zeros and gives 0.0.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool TReadCursor::Bytes(void* dest, size_t n) {
    if (!Take(n)) {
        if (n) std::memset(dest, 0, n);
        return false;
    }
    if (n) std::memcpy(dest, data_ + pos_, n);
    pos_ += n;
    return true;
}

bool TReadCursor::Skip(size_t n) {
    if (!Take(n)) return false;
    pos_ += n;
    return true;
}

std::string TReadCursor::CharField(size_t width) {
    if (!Take(width)) return {};
    std::string text = CharBufToStr(reinterpret_cast<const char*>(data_ + pos_), width);
    pos_ += width;
    return text;
}

std::string TReadCursor::ShortText(size_t width) {
    if (!Take(width + 1)) return {};
    const size_t n = std::min<size_t>(data_[pos_], width);
    std::string text(reinterpret_cast<const char*>(data_ + pos_ + 1), n);
    pos_ += width + 1;
    return text;
}

std::string TReadCursor::WordString() {
    const uint16_t n = U16();
    if (!Take(n)) return {};
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    // Moved before the length check, so a text that is too long yields nothing but the next field
    // is still read from its right place.
    pos_ += n;
    if (n > kMaxWordString) return {};
    return std::string(p, strnlen(p, n));
}

std::string TReadCursor::ZeroText() {
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    const size_t n = strnlen(p, size_ - pos_);
    // Passes the zero as well. With "abc" left and no zero, n is 3 and pos_ + 4 would lie one past
    // the end, hence the min.
    pos_ = std::min(size_, pos_ + n + 1);
    return std::string(p, n);
}

TReadCursor TReadCursor::Sub(size_t n) {
    if (!Take(n)) {
        TReadCursor empty(data_, 0);
        empty.failed_ = true;
        return empty;
    }
    TReadCursor sub(data_ + pos_, n);
    pos_ += n;
    return sub;
}

uint8_t* TWriteCursor::Reserve(size_t n) {
    // Unlike Take, a refusal leaves the position where it was, so Position still tells how many
    // bytes were written.
    if (failed_ || n > capacity_ - pos_) {
        failed_ = true;
        return nullptr;
    }
    uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

void TWriteCursor::U8(uint8_t v) {
    if (uint8_t* p = Reserve(1)) p[0] = v;
}

void TWriteCursor::U16(uint16_t v) {
    if (uint8_t* p = Reserve(2)) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

void TWriteCursor::U32(uint32_t v) {
    if (uint8_t* p = Reserve(4))
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void TWriteCursor::F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (uint8_t* p = Reserve(8))
        for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

void TWriteCursor::Bytes(const void* src, size_t n) {
    if (uint8_t* p = Reserve(n); p && n) std::memcpy(p, src, n);
}

void TWriteCursor::Zeros(size_t n) {
    if (uint8_t* p = Reserve(n); p && n) std::memset(p, 0, n);
}

void TWriteCursor::CharField(std::string_view text, size_t width) {
    uint8_t* p = Reserve(width);
    if (!p || width == 0) return;
    std::memset(p, 0, width);
    StrToCharBuf(reinterpret_cast<char*>(p), width, text);
}

void TWriteCursor::ShortText(std::string_view text, size_t width) {
    uint8_t* p = Reserve(width + 1);
    if (!p) return;
    // The length must fit its one byte: a text of 280 in a width of 300 is cut to 255, and 45
    // zeros follow.
    const size_t n = std::min(text.size(), std::min<size_t>(width, 255));
    p[0] = uint8_t(n);
    std::memcpy(p + 1, text.data(), n);
    std::memset(p + 1 + n, 0, width - n);
}

void TWriteCursor::WordString(std::string_view text) {
    // Cut to the room there is, like every writer; the zero behind needs one byte more.
    if (failed_ || capacity_ - pos_ < 3) {
        failed_ = true;
        return;
    }
    pos_ += SetWordString(data_ + pos_, capacity_ - pos_, text);
}

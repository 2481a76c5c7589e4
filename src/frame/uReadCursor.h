#pragma once
// Bounded reader and writer for every message and record that comes from or goes to
// outside. A read past the end yields zeros (or an empty text) and marks the reader failed;
// where the size was not checked before the reader was made, its user asks Ok() once, after
// the last read and before acting. A write past the capacity writes nothing more and marks
// the writer failed. Integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TReadCursor {
public:
    TReadCursor(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    uint8_t U8();
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16();
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    double F64();
    // Copies n bytes; on a short read dest gets n zero bytes.
    bool Bytes(void* dest, size_t n);
    bool Skip(size_t n);
    // char[width]: a zero-terminated text in a field of `width` bytes.
    std::string CharField(size_t width);
    // short text[width]: a length byte and `width` character bytes; a length above the
    // width is cut to the width.
    std::string ShortText(size_t width);
    // Word string: u16 n and n bytes; the text ends at an embedded zero, and a stored
    // length above 4093 gives an empty text (the bytes are still passed).
    std::string WordString();
    // The rest of the bytes as a text, ending at the first zero.
    std::string ZeroText();
    // A reader over the next n bytes (failed and empty when fewer are left).
    TReadCursor Sub(size_t n);

    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }
    size_t Size() const { return size_; }
    const uint8_t* Current() const { return data_ + pos_; }
    bool Failed() const { return failed_; }
    bool Ok() const { return !failed_; }

private:
    // True when n more bytes are there; otherwise marks the reader failed and moves to the end.
    bool Take(size_t n);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

class TWriteCursor {
public:
    TWriteCursor(void* dest, size_t capacity) : data_(static_cast<uint8_t*>(dest)), capacity_(capacity) {}

    void U8(uint8_t v);
    void I8(int8_t v) { U8(uint8_t(v)); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F64(double v);
    void Bytes(const void* src, size_t n);
    void Zeros(size_t n);
    // char[width]: the text cut to width - 1 bytes, zero-filled to the width.
    void CharField(std::string_view text, size_t width);
    // short text[width]: length byte, text cut to the width, zero-filled.
    void ShortText(std::string_view text, size_t width);
    // Word string: u16 n, n bytes (cut to 4093 and to the room left), and a zero byte
    // behind them that the position does not count (the next write goes over it).
    void WordString(std::string_view text);

    size_t Position() const { return pos_; }
    size_t Remaining() const { return capacity_ - pos_; }
    bool Failed() const { return failed_; }
    bool Ok() const { return !failed_; }

private:
    uint8_t* Reserve(size_t n);

    uint8_t* data_;
    size_t capacity_;
    size_t pos_ = 0;
    bool failed_ = false;
};

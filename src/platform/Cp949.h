#pragma once
// Code page 949 texts. Inside the server every text is CP949 bytes; sources are UTF-8.
// Conversion uses glibc iconv's "CP949" (the Windows code page).
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 to CP949; characters that CP949 lacks become '?'.
std::string Cp949FromUtf8(std::string_view utf8);
// CP949 to UTF-8 for display; invalid sequences become U+FFFD.
std::string Utf8FromCp949(std::string_view cp949);
// CP949 to UTF-16; false (with `out` holding what converted) on an invalid sequence.
bool Cp949ToUtf16(std::string_view cp949, std::u16string& out);
// UTF-16 to CP949; false when a character has no CP949 form.
bool Utf16ToCp949(std::u16string_view utf16, std::string& out);

// Cuts a CP949 text to at most maxBytes bytes without splitting a double-byte character.
std::string_view CutCp949(std::string_view text, size_t maxBytes);
// True when the text's last byte is the lead byte of a double-byte character without its
// trail byte (a text cut in the middle of a character).
bool EndsInHalfCp949(std::string_view text);

// A Korean (or any) literal written in UTF-8 in the source, converted to CP949 once at
// first use and kept: K("오전") is a const std::string& of CP949 bytes.
#define K(utf8literal)                                                   \
    ([]() -> const std::string& {                                        \
        static const std::string k_cp949 = ::Cp949FromUtf8(utf8literal); \
        return k_cp949;                                                  \
    }())

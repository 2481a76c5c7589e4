#pragma once
// The game tick and the small text and number routines every part of the server uses.
#include "platform/DateTime.h"
#include "platform/TickClock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The global game clock: 10 ms steps since start. Compare with TickElapsed.
inline uint32_t CurTick() { return TickClock::Ticks(); }

// Strict text to integer: 0 for anything but an optional leading "-" and decimal digits
// (at most 10 characters; a 10-character text from "21..." up counts as too large).
int32_t CheckedStrToInt(std::string_view text);
// The same, false (value 0) for a text that is not such a number.
bool TryCheckedStrToInt(std::string_view text, int32_t& value);
// Strict over the whole 32-bit range: an optional leading "-" and decimal digits; false
// (value 0) for anything else. The text forms of held items and arts read their numbers so,
// since a count, price or experience from 2,100,000,000 up must come back as itself.
bool TryStrToInt32(std::string_view text, int32_t& value);
// Lenient: 0 when blank after trimming blanks and control characters; otherwise the
// conversion of the untrimmed text (leading blanks and sign allowed; trailing blank,
// junk or overflow give 0).
int32_t StrToIntTrim(std::string_view text);
// The same, false (value 0) for a text that is not blank and that the conversion cannot read.
bool TryStrToIntTrim(std::string_view text, int32_t& value);

// Equal texts when ASCII letters are compared without case (other bytes exactly).
bool SameTextNoCase(std::string_view a, std::string_view b);

// Cuts at the first occurrence: (before, after). Not found: (whole text, "").
// Every byte that `kept` refuses written as "%XX" (two capital hex digits).
std::string PercentEncode(std::string_view text, bool (*kept)(unsigned char));
// A text for a line of a log, a console window, the screen or standard output: bytes below
// 0x20 (a line end, a tab or an escape in a name from a record) and DEL as %XX, so that one
// line stays one line and no byte of it drives the terminal. Every such line goes through it;
// a second pass leaves a line as it is.
std::string LogLineText(std::string_view text);

std::pair<std::string_view, std::string_view> SplitAtChar(std::string_view text, char ch);
std::pair<std::string_view, std::string_view> SplitAtText(std::string_view text, std::string_view sep);
// (field, rest): the field between prefix and suffix; rest starts at the suffix.
std::pair<std::string_view, std::string_view> ExtractBetween(std::string_view text, std::string_view prefix,
                                                             std::string_view suffix);
// Up to three "%s" fields of a spoken text by a pattern; true when all requested are non-empty.
bool ScanPatternFields(std::string_view text, std::string_view pattern, int count, std::string& f1, std::string& f2,
                       std::string& f3);

// Copies the text into a character buffer of `capacity` bytes with a zero behind it,
// cutting it to capacity - 1 bytes. Nothing is written when capacity is 0.
void StrToCharBuf(char* dest, size_t capacity, std::string_view text);
// The text of a zero-terminated field of `width` bytes, bounded by the width.
std::string CharBufToStr(const char* src, size_t width);

// Word string: [u16 n][n bytes], n at most 4093, plus one zero byte behind the text that
// the size does not count. The writer cuts to 4093 bytes and to the room there is
// (capacity - 3) and returns the size written (n + 2), 0 when there is no room at all.
constexpr size_t kMaxWordString = 4093;
size_t SetWordString(uint8_t* dest, size_t capacity, std::string_view text);
// Reads a word string from `available` bytes without changing them: an empty text for a
// stored length above 4093 or past the bytes that are there; ends at an embedded zero.
std::string GetWordString(const uint8_t* src, size_t available);
// Stored length + 2 (0 when fewer than 2 bytes are there).
uint16_t SizeOfWordString(const uint8_t* src, size_t available);

// Next cell of the walk over the borders of growing squares around (0, 0).
void NextRingPos(int& x, int& y);

// "YYYY-MM-DD" and "HH:MM:SS".
std::string GetDateStr(const LocalDateTime& t);
std::string GetTimeStr(const LocalDateTime& t);

// Exchanges the high and low 4 bits of each byte in place.
void SwapNibbles(uint8_t* buffer, size_t n);

#pragma once
// The character check of names that players choose (guild names, member titles, guard
// names, guild martial-art names): letters and digits only, double-byte characters only
// from the blocks of one East Asian character set chosen by the mode.
#include <cstdint>
#include <string_view>

// 0 Korean (KS X 1001 Hangul), 1 Traditional Chinese (Big5), 2 Simplified Chinese (GBK);
// any other value admits no double-byte character.
extern int32_t NameCheckMode;

void SetNameCheckMode(int32_t mode);
// Module start-up: the mode the server runs with.
void InitNameCheck();

// True when every character of the CP949 name is admitted; an empty name is true, a name
// with a byte sequence that is not CP949 is false. Only the first 255 bytes count.
bool IsValidNameChars(std::string_view name);
// One UTF-16 unit: alphanumeric, and either below 255 or a double-byte character whose
// CP949 bytes the mode's table admits.
bool IsValidNameChar(char16_t unit);

bool IsHangulPair(uint8_t lead, uint8_t trail);
bool IsBig5Pair(uint8_t lead, uint8_t trail);
bool IsGbkPair(uint8_t lead, uint8_t trail);

#pragma once
// Experience and level values. A level value is level x 100 plus hundredths, from 100
// (level 1.00) to 9999 (level 99.99); every trained value is stored as experience and
// shown through this fixed table.
#include <cstdint>
#include <string>

struct TLevelExpRow {
    int32_t Level;
    int32_t StartExp;  // experience at which the level begins
    int32_t Span;      // experience one whole level is worth for the fraction
    int32_t GainUnit;  // limits one training gain at this level
};

// 100 rows; row 100 exists only as the end of level 99.
extern const TLevelExpRow LevelExpTable[100];

int32_t GetLevel(int32_t exp);
std::string GetLevelString(int32_t value);
int32_t GetLevelMaxExpGain(int32_t value);
int32_t GetLevelStartExp(int32_t value);
int32_t GetNextLevelStartExp(int32_t value);
int32_t GetLevelExpAt(int32_t level, int32_t fraction);

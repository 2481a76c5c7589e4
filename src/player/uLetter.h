#pragma once
// The letters players leave each other.
#include <cstdint>
#include <string>

class TLetterManager {
public:
    // The keeping days, the letters file and the most letters kept.
    TLetterManager(int32_t keepDays, std::string fileName, int32_t maxLetters)
        : KeepDays(keepDays), FileName(std::move(fileName)), MaxLetters(maxLetters) {}

    const int32_t KeepDays;
    const std::string FileName;
    const int32_t MaxLetters;
};

extern TLetterManager* LetterManager;

#pragma once
// Added-attribute chances: weighted rolls of an added attribute's strength, and the
// per-item-grade limits of how strong and how many.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class TAddAttribClass {
public:
    // Quality codes choosing the weight column of a roll.
    enum : int32_t { kLowest = 201, kLower, kNormal, kHigher, kHighest };

    TAddAttribClass();  // loads both files
    TAddAttribClass(const TAddAttribClass&) = delete;
    TAddAttribClass& operator=(const TAddAttribClass&) = delete;

    void LoadFromFile();
    void LoadFromBytes(std::string_view probabilityBytes, std::string_view gradeBytes);

    int32_t GetMaxRange(int32_t grade) const;
    int32_t GetAttribItemCount(int32_t grade) const;
    // A row number 1..n drawn by the cumulative weights of the code's column, or -1.
    int32_t RollGrade(int32_t n, int32_t code) const;
    int32_t RowCount() const { return int32_t(rows_.size()); }

    static const std::vector<std::string_view>& ProbabilityColumns();
    static const std::vector<std::string_view>& GradeColumns();

private:
    struct Grade {
        int32_t MaxRange = 0;
        int32_t AttribItemCount = 0;
    };
    void Load(class TTableReader& probability, bool haveProbability, class TTableReader& grade, bool haveGrade);

    std::vector<std::array<int64_t, 5>> rows_;  // cumulative weights, row 1 first
    Grade grades_[10];
};

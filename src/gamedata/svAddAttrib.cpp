/*
 * Loads two tables and answers from them: a weighted random roll by quality code, and two limits
 * by grade. Both loaders end in Load, which replaces the earlier contents and turns the row
 * weights into running sums. RollGrade then needs just one random number and one scan down a
 * column.
 */
#include "gamedata/svAddAttrib.h"

#include "gamedata/svTableReader.h"
#include "platform/Random.h"

namespace {
const char* const kProbabilityFile = ".\\Init\\AddAttribProbability.SDB";
const char* const kGradeFile = ".\\Init\\AddAttribGrade.SDB";
}  // namespace

const std::vector<std::string_view>& TAddAttribClass::ProbabilityColumns() {
    static const std::vector<std::string_view> columns = {"Lowest", "Lower", "Normal", "Higher", "Highest"};
    return columns;
}

const std::vector<std::string_view>& TAddAttribClass::GradeColumns() {
    static const std::vector<std::string_view> columns = {"MaxRange", "AttribItemCount"};
    return columns;
}

TAddAttribClass::TAddAttribClass() { LoadFromFile(); }

void TAddAttribClass::LoadFromFile() {
    TTableReader p, g;
    const bool haveP = p.Open(kProbabilityFile, ProbabilityColumns());
    const bool haveG = g.Open(kGradeFile, GradeColumns());
    Load(p, haveP, g, haveG);
}

void TAddAttribClass::LoadFromBytes(std::string_view probabilityBytes, std::string_view gradeBytes) {
    TTableReader p, g;
    p.OpenBytes(probabilityBytes, kProbabilityFile, ProbabilityColumns());
    g.OpenBytes(gradeBytes, kGradeFile, GradeColumns());
    Load(p, true, g, true);
}

void TAddAttribClass::Load(TTableReader& p, bool haveP, TTableReader& g, bool haveG) {
    // Cleared before either table is looked at, so one that did not open leaves no old values:
    // rolls then give -1, and grades 1 to 10 give 0.
    rows_.clear();
    for (Grade& e : grades_) e = Grade{};
    if (haveP) {
        const auto& columns = ProbabilityColumns();
        p.ForEachRow([&](const std::string& row) {
            std::array<int64_t, 5> w{};
            for (size_t c = 0; c < 5; ++c) w[c] = p.Int(row, columns[c]);
            // Sums in 64 bits: five 32-bit weights per row cannot overflow them.
            if (!rows_.empty())
                for (size_t c = 0; c < 5; ++c) w[c] += rows_.back()[c];
            // A stored row holds its column's sum so far: weights 10, 30, 60 are kept as 10, 40,
            // 100.
            rows_.push_back(w);
        });
    }
    if (haveG) {
        int line = 0;
        // The position in the file is the grade, whatever the row is called: the first row is
        // grade 1, and rows after the tenth are ignored.
        for (int32_t i = 0; i < g.Count() && line < 10; ++i, ++line) {
            const std::string row = g.RowName(i);
            grades_[line].MaxRange = g.Int(row, "MaxRange");
            grades_[line].AttribItemCount = g.Int(row, "AttribItemCount");
        }
    }
}

int32_t TAddAttribClass::GetMaxRange(int32_t grade) const {
    return grade >= 1 && grade <= 10 ? grades_[grade - 1].MaxRange : -1;
}

int32_t TAddAttribClass::GetAttribItemCount(int32_t grade) const {
    return grade >= 1 && grade <= 10 ? grades_[grade - 1].AttribItemCount : -1;
}

int32_t TAddAttribClass::RollGrade(int32_t n, int32_t code) const {
    if (n < 1 || n > RowCount()) return -1;
    if (code < kLowest || code > kHighest) return -1;
    const size_t column = size_t(code - kLowest);
    const int64_t total = rows_[size_t(n - 1)][column];
    // The draw range is the cumulative weight of row n; a range outside 1..2^31-1 (negative
    // weights, or sums past 32 bits) draws r = 1.
    const int64_t r = (total > 0 && total <= INT32_MAX ? RandomInt(int32_t(total)) : 0) + 1;
    if (rows_.size() == 1) return -1;
    // With sums 10, 40, 100 and n = 2, r lies in 1 to 40: up to 10 gives row 1, above that row 2.
    // When row n's sum is positive the scan ends at row n at the latest, since that sum is at
    // least r.
    for (size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k][column] >= r) return int32_t(k + 1);
    return -1;
}

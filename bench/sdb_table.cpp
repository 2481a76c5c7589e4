// Loading a large .SDB table and reading cells by row and column name.
#include "frame/UserSdb.h"
#include "platform/Random.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times a generated CSV-style table in TUserStringDb three ways: parsing it whole, reading cells
// in random order, and reading them row by row. All three benchmarks share one text, built on
// first use and kept until exit. RowName and ColumnName produce both the table's keys and the
// lookup keys, so a change to either stays matched on both sides.
constexpr int kRows = 50000;
// Counts the leading Name column, so each row has 39 value cells, Column1 to Column39.
constexpr int kColumns = 40;

// The modulus is prime and larger than kRows, so names never repeat but come out of order: row 127
// gives 1005713 % 1000003, or Row5710.
std::string RowName(int i) { return "Row" + std::to_string(i * 7919 % 1000003); }
std::string ColumnName(int c) { return "Column" + std::to_string(c); }

const std::string& GeneratedTable() {
    static const std::string bytes = [] {
        std::string b = "Name,";
        for (int c = 1; c < kColumns; ++c) b += ColumnName(c) + ",";
        b += "\r\n";
        for (int r = 0; r < kRows; ++r) {
            b += RowName(r) + ",";
            // Row 2, column 3 holds 62 + 51 = 113.
            for (int c = 1; c < kColumns; ++c) b += std::to_string((r * 31 + c * 17) % 100000) + ",";
            b += "\r\n";
        }
        return b;
    }();
    return bytes;
}

void BM_LoadTable(benchmark::State& state) {
    // Fetched before the loop so that building the text is not timed.
    const std::string& bytes = GeneratedTable();
    for (auto _ : state) {
        TUserStringDb db;
        db.LoadFromBytes(bytes, "Big.SDB");
        benchmark::DoNotOptimize(db.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadTable)->Unit(benchmark::kMillisecond);

// A million reads, each of a random row and column: every read selects a new row.
void BM_RandomCellLookups(benchmark::State& state) {
    TUserStringDb db;
    db.LoadFromBytes(GeneratedTable(), "Big.SDB");
    std::vector<std::string> rows, columns;
    for (int r = 0; r < kRows; ++r) rows.push_back(RowName(r));
    for (int c = 1; c < kColumns; ++c) columns.push_back(ColumnName(c));
    Mt19937Source random(1);
    std::vector<std::pair<int, int>> picks(1000000);
    // A column pick of 0 means Column1, since the Name column is left out of the list.
    for (auto& p : picks) p = {int(BoundedDraw(random, kRows)), int(BoundedDraw(random, kColumns - 1))};
    for (auto _ : state) {
        // A million cells of up to 99999 can exceed 32 bits.
        int64_t sum = 0;
        for (const auto& [r, c] : picks) sum += db.GetFieldValueInteger(rows[size_t(r)], columns[size_t(c)]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(picks.size()));
}
BENCHMARK(BM_RandomCellLookups)->Unit(benchmark::kMillisecond);

// The loaders' pattern: walk the rows and read every column of each (1,950,000 reads).
void BM_LoaderWalk(benchmark::State& state) {
    TUserStringDb db;
    db.LoadFromBytes(GeneratedTable(), "Big.SDB");
    std::vector<std::string> columns;
    for (int c = 1; c < kColumns; ++c) columns.push_back(ColumnName(c));
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t i = 0; i < db.Count(); ++i) {
            std::string row = db.GetIndexName(i);
            for (const std::string& c : columns) sum += db.GetFieldValueInteger(row, c);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows * (kColumns - 1));
}
BENCHMARK(BM_LoaderWalk)->Unit(benchmark::kMillisecond);

}  // namespace

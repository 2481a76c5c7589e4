#pragma once
// Reads one game-data table the way every loader does: a missing file is silent (the table
// stays empty); each column the loader needs but the file lacks is reported once, and reads
// of it give empty, 0 or false without touching the table again.
#include "frame/UserSdb.h"
#include "gamedata/svTypes.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// A name cell that ends in half a double-byte character shows as no name the data meant: a
// data fault naming the file, the row and the column.
void CheckNameCell(std::string_view file, std::string_view row, std::string_view column, std::string_view text);
// A row of a table keyed by name whose name an earlier row has: the table reads the first row
// under that name, so the later one is a data fault naming the file and the row.
void ReportRepeatedRow(std::string_view file, std::string_view row);
// True, with that fault, when the row at `index` repeats an earlier row's name.
bool IsRepeatedRow(TUserStringDb& table, int32_t index, std::string_view file);

class TTableReader {
public:
    // `name` as the game data writes it (".\Init\Item.SDB"); `columns` every column the
    // loader reads besides the row name. False when the file does not exist. A row with fewer
    // cells than the header is a data fault and is not loaded (see KeepShortRows).
    bool Open(std::string_view name, const std::vector<std::string_view>& columns);
    // The same over bytes already in memory (tests, fuzzing).
    void OpenBytes(std::string_view bytes, std::string_view name, const std::vector<std::string_view>& columns);

    int32_t Count() const { return db_.Count(); }
    std::string RowName(int32_t i) { return db_.GetIndexName(i); }
    const std::string& Name() const { return name_; }

    // Calls f(rowName) for every row with a name, in file order.
    template <class F>
    void ForEachRow(F&& f) {
        for (int32_t i = 0; i < Count(); ++i) {
            const std::string row = RowName(i);
            if (!row.empty()) f(row);
        }
    }

    std::string Str(std::string_view row, std::string_view column);
    int32_t Int(std::string_view row, std::string_view column);
    bool Bool(std::string_view row, std::string_view column);

    // Puts a text into a fixed-width field; a text cut to fit is one data fault naming the
    // file, row and column. `column` names the row name column when the text is the row name.
    template <size_t N>
    void SetText(FixedText<N>& field, std::string_view row, std::string_view column, std::string_view text) {
        if (!field.Set(text)) ReportCut(row, column, N - 1);
        else CheckNameCell(name_, row, column, text);
    }
    template <size_t N>
    void SetText(FixedText<N>& field, std::string_view row, std::string_view column) {
        SetText(field, row, column, Str(row, column));
    }
    // The same for a name:count list cell.
    void ReadItemList(TCheckItem* items, int slots, std::string_view row, std::string_view column,
                      std::string_view text);
    void ReportCut(std::string_view row, std::string_view column, size_t width);

    TUserStringDb& Db() { return db_; }
    // For a table the server writes back whole: its short rows load with their missing cells
    // empty, so that a write keeps them.
    void KeepShortRows() { keepShortRows_ = true; }

private:
    void CheckColumns(const std::vector<std::string_view>& columns);
    bool Missing(std::string_view column) const;

    TUserStringDb db_;
    std::string name_;
    std::vector<std::string> missing_;  // lower-case column names the file lacks
    bool keepShortRows_ = false;
};

// A fault in the game data that the operator must see: one server log line, an entry in the
// data fault list and one in the console's alert list.
void ReportDataAlert(std::string_view text);

// The header line of a table file with these columns ("Name,ViewName,...,"), for writing
// data files and test fixtures from the loaders' own column lists.
std::string TableHeader(std::string_view rowNameColumn, const std::vector<std::string_view>& columns);

#pragma once
// .SDB table files: comma-separated text tables whose first line names the columns and
// whose first column names the row. Values are read by row name (exact bytes) and column
// name (any letter case) as text of at most 128 bytes, integer or boolean.
// One row at a time is selected: its line is split into value buffers, and the line is
// rebuilt from them ("v1,v2,...,") when another row is selected or the table is flushed,
// saved or changed. An unknown column is reported once per file and column (log line,
// console alert and data fault) and reads as empty.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The sorted row index of a table: (row name of at most 35 bytes, record number).
class TNameList {
public:
    static constexpr size_t kNameSize = 36;  // field width; at most 35 bytes of name

    struct Entry {
        std::string name;
        int32_t recordNumber = 0;
    };

    void Add(std::string_view name, int32_t recordNumber);  // unsorted append (loading)
    void Sort();
    void InsertSorted(std::string_view name, int32_t recordNumber);
    int32_t IndexOf(std::string_view name) const;
    const Entry* FindEntry(std::string_view name) const;
    void DeleteName(std::string_view name);
    void Clear();
    int32_t Count() const { return int32_t(entries_.size()); }

private:
    std::vector<Entry> entries_;
};

// What a written cell holds: the value cut to 128 bytes, with "," CR LF and NUL made blanks,
// so that no value adds columns or rows to the file.
std::string CleanCellValue(std::string_view value, size_t limit = 128);
// A row name that comes back as the same single row after a save: not empty (a line that
// begins with "," is dropped), at most 35 bytes, and without "," CR LF or NUL.
bool IsStorableRowName(std::string_view name);

class TUserStringDb {
public:
    static constexpr size_t kValueSize = 128;

    TUserStringDb();
    ~TUserStringDb();

    // Values are read and written cut to this many bytes (never fewer than 128); a table
    // whose cells hold lists raises it before loading.
    void SetValueLimit(size_t bytes);
    // A row with fewer cells than the header has columns is a data fault (file, row name and
    // line) at every load. Such a row is loaded with its missing cells empty, or, once this is
    // set, left out: a definition table is better without the row than with what it lacks; a
    // table the server writes back keeps it, so that a save gives it back.
    void SetShortRowsDropped(bool dropped);
    // A missing file leaves the table as it is. `faultName` is the file as the data names it,
    // for the data faults of the load (the file name when empty).
    void LoadFromFile(std::string_view fileName, std::string_view faultName = {});
    // Loads from bytes already in memory (tests, fuzzing); same rules as a file.
    void LoadFromBytes(std::string_view bytes, std::string_view fileName, std::string_view faultName = {});
    // Writes a temporary file beside the target and renames it over, so the old file stays
    // whole when writing fails. False then (the table itself is unchanged).
    bool SaveToFile(std::string_view fileName);
    // The bytes SaveToFile writes: the header line and every row, each ended by CR LF.
    std::string SaveToBytes();

    int32_t Count() const;
    // The rows of the last load with fewer cells than the header has columns.
    int32_t ShortRowCount() const;
    const std::string& FileName() const;
    std::string GetIndexName(int32_t i);
    int32_t GetRowIndex(std::string_view name) const;
    int32_t GetFieldIndex(std::string_view columnName) const;
    int32_t FieldCount() const;
    std::string GetFieldName(int32_t i) const;

    bool SelectName(std::string_view name);
    void FlushRecord();

    std::string GetFieldValueString(std::string_view row, std::string_view column);
    // The value is cut to 128 bytes, and "," CR LF and NUL in it become blanks so that no
    // written value can add columns or rows to the file.
    bool SetFieldValueString(std::string_view row, std::string_view column, std::string_view value);
    // 0 for a blank cell, and for a cell that holds no number, which is a data fault (once per
    // cell) naming the file, row and column.
    int32_t GetFieldValueInteger(std::string_view row, std::string_view column);
    bool SetFieldValueInteger(std::string_view row, std::string_view column, int32_t value);
    bool GetFieldValueBoolean(std::string_view row, std::string_view column);

    std::string GetRowText(std::string_view name);
    // False for a present name and for one that could not come back as the same row after
    // a save: empty, longer than 35 bytes, or holding "," CR LF or NUL.
    bool AddName(std::string_view name);
    bool DeleteName(std::string_view name);
    void Clear();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

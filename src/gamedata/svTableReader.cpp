/*
 * Loads one table, works out which wanted columns it lacks, and answers cell reads by row and
 * column name. Open and OpenBytes reset the reader, load the table and let CheckColumns fill
 * missing_; Str, Int and Bool consult that list before they touch the table, so an absent column
 * costs one alert and not one per row. KeepShortRows takes effect only when called before loading.
 * The free functions word data faults in one shape and send them through ReportDataAlert.
 */
#include "gamedata/svTableReader.h"

#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}
}  // namespace

void ReportDataAlert(std::string_view text) {
    // The log line is written before the console callback runs, and whatever the callback throws
    // is dropped, so a failing alert list cannot stop a load.
    ReportDataFault(text);  // writes the server log line
    try {
        auto& w = CurrentLogWindows();
        if (w.alert) w.alert(std::string(text));
    } catch (...) {
    }
}

bool TTableReader::Open(std::string_view name, const std::vector<std::string_view>& columns) {
    name_ = name;
    missing_.clear();
    db_.Clear();
    // State is cleared before this test, so a reader reused for an absent file keeps no rows or
    // missing columns from the previous one.
    if (!CheckStartupFile(name)) return false;
    db_.SetShortRowsDropped(!keepShortRows_);
    db_.LoadFromFile(ResolvePath(name), name);
    CheckColumns(columns);
    return true;
}

void TTableReader::OpenBytes(std::string_view bytes, std::string_view name,
                             const std::vector<std::string_view>& columns) {
    name_ = name;
    missing_.clear();
    db_.Clear();
    db_.SetShortRowsDropped(!keepShortRows_);
    db_.LoadFromBytes(bytes, name);
    CheckColumns(columns);
}

void TTableReader::CheckColumns(const std::vector<std::string_view>& columns) {
    // A file with no header line (an empty one) lacks every column: one line says so.
    if (db_.FieldCount() == 0 && !columns.empty()) {
        for (std::string_view c : columns) missing_.push_back(Lower(c));
        ReportDataAlert(name_ + " : empty: no header line names its columns");
        return;
    }
    for (std::string_view c : columns) {
        if (db_.GetFieldIndex(c) >= 0) continue;
        std::string lower = Lower(c);
        // A column listed twice, even as Name and NAME, gets one entry and one alert.
        if (std::find(missing_.begin(), missing_.end(), lower) != missing_.end()) continue;
        missing_.push_back(lower);
        std::string text = name_ + " : Field Not Found : " + std::string(c);
        ReportDataAlert(text);
    }
}

bool TTableReader::Missing(std::string_view column) const {
    // With a complete file this returns before Lower builds a string for the cell read.
    if (missing_.empty()) return false;
    return std::find(missing_.begin(), missing_.end(), Lower(column)) != missing_.end();
}

std::string TTableReader::Str(std::string_view row, std::string_view column) {
    if (Missing(column)) return {};
    return db_.GetFieldValueString(row, column);
}

int32_t TTableReader::Int(std::string_view row, std::string_view column) {
    if (Missing(column)) return 0;
    return db_.GetFieldValueInteger(row, column);
}

bool TTableReader::Bool(std::string_view row, std::string_view column) {
    if (Missing(column)) return false;
    return db_.GetFieldValueBoolean(row, column);
}

void TTableReader::ReadItemList(TCheckItem* items, int slots, std::string_view row, std::string_view column,
                                std::string_view text) {
    // One flag covers the whole cell, so several names cut in it give a single report. The width
    // reported is 18 bytes, from the FixedText<19> name.
    bool cut = false;
    ReadCheckItemList(items, slots, text, &cut);
    if (cut) ReportCut(row, column, decltype(items->Name)::kMaxLength);
}

void CheckNameCell(std::string_view file, std::string_view row, std::string_view column, std::string_view text) {
    if (!EndsInHalfCp949(text)) return;
    ReportDataAlert(std::string(file) + " : " + std::string(row) + " : " + std::string(column) +
                    " : ends in half a double-byte character");
}

void ReportRepeatedRow(std::string_view file, std::string_view row) {
    ReportDataAlert(std::string(file) + " : " + std::string(row) + " : row name repeated; the first row is read");
}

bool IsRepeatedRow(TUserStringDb& table, int32_t index, std::string_view file) {
    const std::string row = table.GetIndexName(index);
    const int32_t first = table.GetRowIndex(row);
    // Row 5 repeating the name of row 2 finds 2 and is reported; row 2 finds itself and passes. A
    // negative result means the name was not found, so nothing is repeated.
    if (first < 0 || first == index) return false;
    ReportRepeatedRow(file, row);
    return true;
}

void TTableReader::ReportCut(std::string_view row, std::string_view column, size_t width) {
    ReportDataAlert(name_ + " : " + std::string(row) + " : " + std::string(column) + " : text longer than " +
                    std::to_string(width) + " bytes, cut");
}

std::string TableHeader(std::string_view rowNameColumn, const std::vector<std::string_view>& columns) {
    std::string h(rowNameColumn);
    h += ',';
    for (std::string_view c : columns) {
        // Names compare without case: row name column Name with columns name and ViewName gives
        // "Name,ViewName,", closing comma included.
        if (Lower(c) == Lower(rowNameColumn)) continue;  // the row name column doubles as this one
        h.append(c);
        h += ',';
    }
    return h;
}

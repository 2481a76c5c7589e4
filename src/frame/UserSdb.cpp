/*
 * Keeps a comma-separated table in memory as raw record lines, with a sorted index from row name
 * to record number and an index from lower-cased column name to cell position. Cell reads and
 * writes go through one selected row, split into value buffers; a write changes only the buffers,
 * and Flush joins them back into the stored line. Methods that hand out or change stored lines
 * therefore flush first, which also ends the selection. Loading clears the table, reads the
 * header, checks each row's cell count, then fills and sorts the row index.
 */
#include "frame/UserSdb.h"

#include "frame/SVLog.h"
#include "frame/uKeyClass.h"
#include "frame/uUtil.h"
#include "platform/Paths.h"

#include <algorithm>
#include <set>

namespace {

constexpr size_t kMaxRowName = TNameList::kNameSize - 1;
constexpr size_t kColumnKeySize = 64;  // at most 63 bytes of column name

bool NameLess(const TNameList::Entry& a, const TNameList::Entry& b) { return a.name < b.name; }
bool EntryBelow(const TNameList::Entry& e, std::string_view name) { return std::string_view(e.name) < name; }

// Changes only A to Z, whatever the locale; other bytes pass through as they are.
std::string LowerAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Characters that would change the structure of the file if they reached a cell.
bool IsCellBreaking(char c) { return c == ',' || c == '\r' || c == '\n' || c == '\0'; }

std::string_view FirstField(std::string_view line) { return SplitAtChar(line, ',').first; }

// The file's readable lines: up to the first zero byte, cut at CR LF, LF or CR, without the
// empty ones and those that begin with ","; `numbers` gets each one's line number in the file.
std::vector<std::string> UsableLines(std::string_view bytes, std::vector<size_t>& numbers) {
    size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    std::vector<std::string> lines;
    numbers.clear();
    size_t start = 0, number = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // Counted before the filter below, so that skipped lines still count and a reported number
        // matches the file.
        ++number;
        if (!line.empty() && line[0] != ',') {
            lines.emplace_back(line);
            numbers.push_back(number);
        }
        start = end;
        // CR LF is taken as one line end, while two LF in a row are two and leave an empty,
        // counted line between them.
        if (start < bytes.size() && bytes[start] == '\r') ++start;
        if (start < bytes.size() && bytes[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace

std::string CleanCellValue(std::string_view value, size_t limit) {
    // The cut comes first and each breaking character is replaced by one blank, so the result
    // never exceeds the limit.
    std::string cell(value.substr(0, limit));
    std::replace_if(cell.begin(), cell.end(), IsCellBreaking, ' ');
    return cell;
}

bool IsStorableRowName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxRowName && std::none_of(name.begin(), name.end(), IsCellBreaking);
}

// ---------------------------------------------------------------------------------------
// TNameList

void TNameList::Add(std::string_view name, int32_t recordNumber) {
    // A longer name is indexed by its first 35 bytes. IndexOf refuses names over that length, so
    // such a row is found only by the cut name.
    entries_.push_back(Entry{std::string(name.substr(0, kMaxRowName)), recordNumber});
}

// Stable, so that rows of the same name keep their file order and a lookup finds the first of
// them.
void TNameList::Sort() { std::stable_sort(entries_.begin(), entries_.end(), NameLess); }

void TNameList::InsertSorted(std::string_view name, int32_t recordNumber) {
    Entry e{std::string(name.substr(0, kMaxRowName)), recordNumber};
    // The new entry goes behind equal names, the same order that Add followed by Sort would give.
    auto pos = std::upper_bound(entries_.begin(), entries_.end(), e, NameLess);
    entries_.insert(pos, std::move(e));
}

// A binary search, so the entries must be sorted: after a run of Add, Sort has to come before the
// first lookup. Of equal names the first is found; -1 means none.
int32_t TNameList::IndexOf(std::string_view name) const {
    if (name.size() > kMaxRowName) return -1;  // the index cannot hold such a name
    auto pos = std::lower_bound(entries_.begin(), entries_.end(), name, EntryBelow);
    if (pos == entries_.end() || pos->name != name) return -1;
    return int32_t(pos - entries_.begin());
}

const TNameList::Entry* TNameList::FindEntry(std::string_view name) const {
    int32_t i = IndexOf(name);
    return i < 0 ? nullptr : &entries_[size_t(i)];
}

void TNameList::DeleteName(std::string_view name) {
    int32_t i = IndexOf(name);
    if (i < 0) return;
    // Taken before the erase, because the renumbering below needs it.
    int32_t removed = entries_[size_t(i)].recordNumber;
    entries_.erase(entries_.begin() + i);
    // Record numbers are positions in the table's line vector, so those behind the removed one
    // move down: without record 2, records 3 and 4 become 2 and 3. The owner must erase the same
    // line.
    for (Entry& e : entries_)
        if (e.recordNumber > removed) --e.recordNumber;
}

void TNameList::Clear() { entries_.clear(); }

// ---------------------------------------------------------------------------------------
// TUserStringDb

struct TUserStringDb::Impl {
    struct Column {
        std::string name;  // lower-cased, at most 63 bytes
        int32_t number;
    };

    std::string fileName = "noname.sdb";
    size_t valueSize = kValueSize;
    bool dropShortRows = false;
    int32_t shortRows = 0;  // of the last load
    std::vector<std::string> lines;
    TNameList rows;
    std::vector<std::string> columnNames;
    // "Name,A,B," ends its lines with a comma; without it a row's last comma starts an empty cell.
    bool headerEndsWithComma = false;
    // Held by pointer because columnIndex keeps the address of each column, which must not move
    // when this vector grows.
    std::vector<std::unique_ptr<Column>> columns;
    TVyrIndexClass<Column> columnIndex{"Field", int32_t(kColumnKeySize), true};
    // One buffer for each column, at the column's number; they hold cells only while a row is
    // selected.
    std::vector<std::string> values;
    bool selected = false;
    // The stored line already equals what a flush would build from the buffers, and no
    // value was written since: the flush can keep it as it is.
    bool selectedLineIsBuilt = false;
    std::string selectedName;
    // Neither set of reports is emptied by ClearAll, so loading the same file again does not
    // repeat them.
    std::set<std::string> reportedColumns;
    std::set<std::string> reportedCells;

    int32_t RecordOf(std::string_view name) const {
        const TNameList::Entry* e = rows.FindEntry(name);
        return e ? e->recordNumber : -1;
    }

    int32_t FieldIndex(std::string_view column) const {
        const Column* c = columnIndex.Select(LowerAscii(column));
        return c ? c->number : -1;
    }

    // A data fault and a console alert tell the operator without blocking the loop.
    static void ReportAlert(const std::string& text) {
        ReportDataFault(text);
        auto& windows = CurrentLogWindows();
        if (windows.alert) windows.alert(text);
    }

    // A missing column must not stop the server: it is reported once per file and column.
    void ReportMissingColumn(std::string_view column) {
        // The zero byte keeps the parts apart, so that different pairs of names cannot join into
        // the same key.
        std::string key = fileName + '\0' + LowerAscii(column);  // columns match in any case
        if (!reportedColumns.insert(key).second) return;
        ReportAlert(fileName + " : Field Not Found : " + std::string(column));
    }

    // The cells of a record line: a trailing "," ends the last cell when the header ends so.
    size_t CellCount(std::string_view line) const {
        // With a header that ends in a comma, "a,b," has 2 cells; with one that does not, it has
        // 3, the last one empty.
        size_t cells = size_t(std::count(line.begin(), line.end(), ','));
        if (!headerEndsWithComma || line.empty() || line.back() != ',') ++cells;
        return cells;
    }

    // A cell of a numeric column that holds no number reads as 0; the operator hears of it
    // once per cell, however often it is read.
    void ReportNotANumber(std::string_view row, std::string_view column, std::string_view value) {
        std::string key = fileName + '\0' + std::string(row) + '\0' + LowerAscii(column);
        if (!reportedCells.insert(key).second) return;
        ReportDataFault(fileName + " : " + std::string(row) + " : " + std::string(column) + " : \"" +
                        std::string(value) + "\" is not a number, read as 0");
    }

    // Writes the selected row back if needed and always ends the selection, so the next access to
    // a cell splits its line again.
    void Flush() {
        if (selected && !selectedLineIsBuilt) {
            int32_t rec = RecordOf(selectedName);
            if (rec >= 0) {
                std::string line;
                // The rebuilt line has exactly one cell for each column, each closed by a comma:
                // with three columns, "a,b" becomes "a,b,,".
                for (const std::string& v : values) {
                    line += v;
                    line += ',';
                }
                lines[size_t(rec)] = std::move(line);
            }
        }
        selected = false;
        selectedName.clear();
        for (std::string& v : values) v.clear();
    }

    bool Select(std::string_view name) {
        // Pending values must reach their line before the buffers are reused. When the new name is
        // unknown, nothing stays selected.
        Flush();
        int32_t rec = RecordOf(name);
        if (rec < 0) return false;
        std::string_view rest = lines[size_t(rec)];
        bool asBuilt = true;
        for (std::string& v : values) {
            size_t comma = rest.find(',');
            // Without a comma the field is all that is left; the columns after it then find an
            // empty rest and read as empty.
            std::string_view field = rest.substr(0, comma);
            // Tracks whether a rebuild would give the same line. With two columns "a,b," does;
            // "a,b" lacks the closing comma, and a cell over the limit is cut in its buffer.
            asBuilt = asBuilt && comma != std::string_view::npos && field.size() <= valueSize;
            v.assign(field.substr(0, valueSize));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        // Text left after the last column also means that the line differs from a rebuilt one.
        selectedLineIsBuilt = asBuilt && rest.empty();
        selected = true;
        selectedName.assign(name);
        return true;
    }

    // Reading several cells of one row splits its line only once, as long as no flush comes
    // between.
    bool EnsureSelected(std::string_view name) {
        if (selected && selectedName == name) return true;
        return Select(name);
    }

    void ClearAll() {
        Flush();
        lines.clear();
        shortRows = 0;
        rows.Clear();
        columnNames.clear();
        headerEndsWithComma = false;
        // Emptied before the columns are freed, because it holds pointers to them.
        columnIndex.Clear();
        columns.clear();
        values.clear();
    }

    void AddColumn(std::string_view name) {
        // The number is the position in the header, taken before the name is appended; it also
        // selects the value buffer.
        int32_t number = int32_t(columnNames.size());
        columnNames.emplace_back(name);
        std::string key = LowerAscii(name);
        if (key.size() >= kColumnKeySize) {
            ReportDataFault(fileName + " : Field Name Too Long : " + std::string(name));
            // Only the lookup key is cut; columnNames keeps the full name, so a save writes it
            // unchanged.
            key.resize(kColumnKeySize - 1);
        }
        columns.push_back(std::make_unique<Column>(Column{key, number}));
        columnIndex.Insert(columns.back().get(), key);
        values.emplace_back();
        values.back().reserve(kValueSize);
    }
};

TUserStringDb::TUserStringDb() : impl_(std::make_unique<Impl>()) {}
TUserStringDb::~TUserStringDb() = default;

// The limit can only be raised above the default: 64 still gives 128, while 1000 gives 1000. It
// takes effect when a row is next split or a cell written.
void TUserStringDb::SetValueLimit(size_t bytes) { impl_->valueSize = std::max(bytes, kValueSize); }
void TUserStringDb::SetShortRowsDropped(bool dropped) { impl_->dropShortRows = dropped; }

void TUserStringDb::LoadFromFile(std::string_view fileName, std::string_view faultName) {
    if (!FileExists(fileName)) return;
    std::string bytes;
    // An unreadable file is logged and leaves the table as it was, since the clearing happens only
    // in LoadFromBytes.
    if (!ReadWholeFile(fileName, bytes)) {
        WriteLogInfo(std::string(fileName) + " : cannot be read");
        return;
    }
    LoadFromBytes(bytes, fileName, faultName);
}

void TUserStringDb::LoadFromBytes(std::string_view bytes, std::string_view fileName, std::string_view faultName) {
    Impl& t = *impl_;
    t.ClearAll();
    std::vector<size_t> lineNumbers;
    std::vector<std::string> lines = UsableLines(bytes, lineNumbers);
    // The table is already cleared here, so input without usable lines leaves it empty under its
    // former file name.
    if (lines.empty()) return;

    t.fileName.assign(fileName);
    t.headerEndsWithComma = !lines[0].empty() && lines[0].back() == ',';
    std::string_view rest = lines[0];
    // The comma that ends "Name,A," leaves nothing behind it and so adds no third column.
    while (!rest.empty()) {
        auto [name, after] = SplitAtChar(rest, ',');
        t.AddColumn(name);
        rest = after;
    }
    // A row with fewer cells than the header has columns (a file cut short, a writer that left
    // cells out) would read its missing cells as empty, 0 or false.
    const size_t columns = t.columnNames.size();
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t cells = t.CellCount(lines[i]);
        if (cells >= columns) {
            t.lines.push_back(std::move(lines[i]));
            continue;
        }
        // A short row at the very end is reported as cut short, which points to an incomplete
        // file.
        const bool last = i + 1 == lines.size();
        ++t.shortRows;
        t.ReportAlert(std::string(faultName.empty() ? fileName : faultName) + " : " +
                      std::string(FirstField(lines[i])) + " : " + (last ? "last row cut short" : "row") + " (line " +
                      std::to_string(lineNumbers[i]) + ": " + std::to_string(cells) + " cells, fewer than the " +
                      std::to_string(columns) + " columns); " +
                      (t.dropShortRows ? "not loaded" : "its missing cells read as empty"));
        if (!t.dropShortRows) t.lines.push_back(std::move(lines[i]));
    }
    // The views point into t.lines, which does not change during this loop; each overlong name is
    // reported once.
    std::set<std::string_view> reported;
    for (size_t i = 0; i < t.lines.size(); ++i) {
        std::string_view name = FirstField(t.lines[i]);
        if (name.size() > kMaxRowName && reported.insert(name).second)
            ReportDataFault(t.fileName + " : Row Name Too Long : " + std::string(name));
        t.rows.Add(name, int32_t(i));
    }
    // Must follow the last Add, as lookups rely on the order.
    t.rows.Sort();
}

std::string TUserStringDb::SaveToBytes() {
    Impl& t = *impl_;
    // Brings values still in the buffers into their line, so that they are part of the saved
    // bytes.
    t.Flush();
    // Starts with the CR LF of the header; each column then adds its comma and each row its own CR
    // LF.
    size_t total = 2;
    for (const std::string& c : t.columnNames) total += c.size() + 1;
    for (const std::string& l : t.lines) total += l.size() + 2;
    std::string bytes;
    bytes.reserve(total);
    for (const std::string& c : t.columnNames) {
        bytes += c;
        bytes += ',';
    }
    bytes += "\r\n";
    for (const std::string& l : t.lines) {
        bytes += l;
        bytes += "\r\n";
    }
    return bytes;
}

bool TUserStringDb::SaveToFile(std::string_view fileName) {
    const std::string bytes = SaveToBytes();
    // Set before the write, so that the failure line and later reports name the new target, even
    // when the write fails.
    impl_->fileName.assign(fileName);
    if (WriteFileReplacing(fileName, bytes)) return true;
    WriteLogInfo(impl_->fileName + " : Save Failed");
    return false;
}

int32_t TUserStringDb::Count() const { return int32_t(impl_->lines.size()); }
int32_t TUserStringDb::ShortRowCount() const { return impl_->shortRows; }
const std::string& TUserStringDb::FileName() const { return impl_->fileName; }

// The index is a record number in file order, not a position in the sorted name index. An index
// out of range gives an empty name.
std::string TUserStringDb::GetIndexName(int32_t i) {
    impl_->Flush();
    if (i < 0 || i >= Count()) return {};
    return std::string(FirstField(impl_->lines[size_t(i)]));
}

int32_t TUserStringDb::GetRowIndex(std::string_view name) const { return impl_->RecordOf(name); }
int32_t TUserStringDb::GetFieldIndex(std::string_view columnName) const { return impl_->FieldIndex(columnName); }
int32_t TUserStringDb::FieldCount() const { return int32_t(impl_->columnNames.size()); }

std::string TUserStringDb::GetFieldName(int32_t i) const {
    if (i < 0 || i >= FieldCount()) return {};
    return impl_->columnNames[size_t(i)];
}

bool TUserStringDb::SelectName(std::string_view name) { return impl_->Select(name); }
void TUserStringDb::FlushRecord() { impl_->Flush(); }

// An unknown row gives an empty text without a report; only an unknown column is reported.
std::string TUserStringDb::GetFieldValueString(std::string_view row, std::string_view column) {
    Impl& t = *impl_;
    if (!t.EnsureSelected(row)) return {};
    int32_t f = t.FieldIndex(column);
    if (f < 0) {
        t.ReportMissingColumn(column);
        return {};
    }
    return t.values[size_t(f)];
}

bool TUserStringDb::SetFieldValueString(std::string_view row, std::string_view column, std::string_view value) {
    Impl& t = *impl_;
    if (!t.EnsureSelected(row)) return false;
    int32_t f = t.FieldIndex(column);
    if (f < 0) {
        t.ReportMissingColumn(column);
        return false;
    }
    // Without this, Flush would take the stored line as current and the new value would be lost.
    t.selectedLineIsBuilt = false;
    t.values[size_t(f)] = CleanCellValue(value, t.valueSize);
    return true;
}

// An unknown row or column gives empty text and so counts as blank, with no report of a bad
// number.
int32_t TUserStringDb::GetFieldValueInteger(std::string_view row, std::string_view column) {
    const std::string text = GetFieldValueString(row, column);
    int32_t value = 0;
    // A blank cell is a plain 0.
    if (!TryCheckedStrToInt(text, value) && !text.empty()) impl_->ReportNotANumber(row, column, text);
    return value;
}

bool TUserStringDb::SetFieldValueInteger(std::string_view row, std::string_view column, int32_t value) {
    return SetFieldValueString(row, column, std::to_string(value));
}

// Only the exact text "TRUE" is true; "true", "1" and a blank cell are false.
bool TUserStringDb::GetFieldValueBoolean(std::string_view row, std::string_view column) {
    return GetFieldValueString(row, column) == "TRUE";
}

// Flushes first, so that the text includes values just written; an unknown name gives an empty
// text.
std::string TUserStringDb::GetRowText(std::string_view name) {
    impl_->Flush();
    int32_t rec = impl_->RecordOf(name);
    return rec < 0 ? std::string() : impl_->lines[size_t(rec)];
}

bool TUserStringDb::AddName(std::string_view name) {
    Impl& t = *impl_;
    t.Flush();
    if (!IsStorableRowName(name) || t.RecordOf(name) >= 0) return false;
    std::string line(name);
    // One comma closes the name and one each of the other cells: with three columns, "bob" becomes
    // "bob,,,". A table without columns still gets one comma.
    line.append(std::max<size_t>(1, t.columnNames.size()), ',');
    t.lines.push_back(std::move(line));
    // The line was just appended, so its record number is the last position.
    t.rows.InsertSorted(name, int32_t(t.lines.size() - 1));
    return true;
}

bool TUserStringDb::DeleteName(std::string_view name) {
    Impl& t = *impl_;
    t.Flush();
    int32_t rec = t.RecordOf(name);
    if (rec < 0) return false;
    // The line and its index entry must go together: TNameList::DeleteName lowers the later record
    // numbers to match the lines that moved up here.
    t.lines.erase(t.lines.begin() + rec);
    t.rows.DeleteName(name);
    return true;
}

void TUserStringDb::Clear() { impl_->ClearAll(); }

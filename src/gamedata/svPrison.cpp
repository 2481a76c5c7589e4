#include "gamedata/svPrison.h"

#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "frame/uKeptFiles.h"
#include "frame/uConnect.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "player/UserListServices.h"

#include <algorithm>
#include <limits>

TPrisonClass* PrisonClass = nullptr;

namespace {

constexpr int64_t kMinutesPerDay = 1440;
constexpr int64_t kMaxMinutes = std::numeric_limits<int32_t>::max();
constexpr int64_t kMinMinutes = std::numeric_limits<int32_t>::min();
// A code A n doubles 3 days n - 1 times; from A20 on the term no longer fits in 32 bits, so the
// doubling is stopped early enough that the 64-bit product cannot overflow either.
constexpr int32_t kMaxDoublings = 40;

std::string NoNameText() { return TranslateText(K("사용자 이름을 지정해 주세요")); }
std::string BadTermText() { return TranslateText(K("시간설정이 잘못되었습니다")); }

int32_t Saturate(int64_t minutes) { return int32_t(std::clamp(minutes, kMinMinutes, kMaxMinutes)); }

// A decimal of the whole 32-bit range with an optional "-". The store's strict reader refuses
// ten-digit numbers from 2100000000 up, which a term or its served minutes may reach.
bool ParseWholeRange(std::string_view text, int32_t& value) {
    const size_t digits = text.size() - (text.empty() || text[0] != '-' ? 0 : 1);
    if (digits == 0 || digits > 10) return false;
    int64_t v = 0;
    for (size_t i = text.size() - digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (text[0] == '-') v = -v;
    if (v < kMinMinutes || v > kMaxMinutes) return false;
    value = int32_t(v);
    return true;
}

int32_t ReadMinutes(TUserStringDb& table, std::string_view row, std::string_view column) {
    int32_t value = 0;
    if (ParseWholeRange(table.GetFieldValueString(row, column), value)) return value;
    // A blank cell is 0; anything else is reported by the store as it reads it.
    return table.GetFieldValueInteger(row, column);
}

struct DaysHoursMinutes {
    int64_t days, hours, minutes;
};
DaysHoursMinutes Split(int64_t m) {
    const int64_t days = m / kMinutesPerDay;
    return {days, (m - days * kMinutesPerDay) / 60, m % 60};
}

const char* const kNameColumn = "UserName";

bool IsDataColumn(std::string_view column) {
    const auto& columns = TPrisonClass::Columns();
    return std::any_of(columns.begin() + 1, columns.end(),
                       [column](std::string_view c) { return SameTextNoCase(column, c); });
}

}  // namespace

const std::vector<std::string_view>& TPrisonClass::Columns() {
    static const std::vector<std::string_view> columns = {kNameColumn, "PrisonTime", "ElaspedTime", "PrisonType",
                                                          "Reason"};
    return columns;
}

TPrisonClass::TPrisonClass(std::string fileName) : fileName_(std::move(fileName)), lastSaveTick_(CurTick()) {
    LoadFromFile();
}

TPrisonClass::~TPrisonClass() {
    if (!savedAtStop_) SaveToFile();
}

bool TPrisonClass::SaveAtStop() {
    savedAtStop_ = true;
    return SaveToFile();
}

int64_t TPrisonClass::TermMinutes(std::string_view code) {
    if (code.empty()) return 0;
    const char letter = char(code[0] >= 'a' && code[0] <= 'z' ? code[0] - 'a' + 'A' : code[0]);
    const int64_t n = StrToIntTrim(code.substr(1));
    int64_t days = 0;
    switch (letter) {
    case 'A': days = n <= 1 ? 3 : int64_t(3) << std::min<int64_t>(n - 1, kMaxDoublings); break;
    case 'B': days = n; break;
    case 'M': days = std::min<int64_t>(n, 3); break;
    default: return 0;
    }
    const int64_t minutes = days * kMinutesPerDay;
    return minutes > 0 && minutes <= kMaxMinutes ? minutes : 0;
}

TPrisonData* TPrisonClass::Find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

const TPrisonData* TPrisonClass::FindPrisoner(std::string_view name) const { return Find(name); }

const TPrisonData* TPrisonClass::GetByIndex(int32_t index) const {
    return index >= 0 && index < Count() ? entries_[size_t(index)].get() : nullptr;
}

void TPrisonClass::Remove(std::string_view name) {
    auto it = index_.find(name);
    if (it == index_.end()) return;
    const TPrisonData* entry = it->second;
    index_.erase(it);
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), [entry](const auto& e) { return e.get() == entry; }));
}

TPrisonData* TPrisonClass::Held(std::string_view name, std::string& refusal) const {
    // A name the file could not hold as one row can never have been entered.
    if (!IsStorableRowName(name)) {
        refusal = NoNameText();
        return nullptr;
    }
    TPrisonData* entry = Find(name);
    if (!entry) refusal = TranslateText(K("수감되어 있는 사용자가 아닙니다"));
    return entry;
}

std::string TPrisonClass::AddPrisoner(std::string_view name, std::string_view code, std::string_view reason) {
    if (!IsStorableRowName(name)) return NoNameText();
    if (Find(name)) return TranslateText(K("이미 수감된 사용자입니다"));
    const int64_t term = TermMinutes(code);
    if (term <= 0) return BadTermText();
    auto entry = std::make_unique<TPrisonData>();
    entry->UserName.assign(name);
    entry->PrisonTime = int32_t(term);
    entry->PrisonType = CleanCellValue(code);
    entry->Reason = CleanCellValue(reason);
    index_.emplace(entry->UserName, entry.get());
    entries_.push_back(std::move(entry));
    // An online prisoner is told, then closed through the gate so that he logs in to prison.
    if (userlist::SendChatMessage(name, TranslateText(K("지금부터 유배지에 수감됩니다. 다시 접속 해 주세요")), 2))
        ConnectorList->CloseByName(name);
    return {};
}

std::string TPrisonClass::DelPrisoner(std::string_view name) {
    std::string refusal;
    if (!Held(name, refusal)) return refusal;
    Remove(name);
    return {};
}

std::string TPrisonClass::EditPrisoner(std::string_view name, std::string_view code, std::string_view reason) {
    return ChangeTerm(name, code, reason, false);
}

std::string TPrisonClass::AddPrisonTime(std::string_view name, std::string_view code, std::string_view reason) {
    return ChangeTerm(name, code, reason, true);
}

std::string TPrisonClass::ChangeTerm(std::string_view name, std::string_view code, std::string_view reason,
                                     bool adding) {
    std::string refusal;
    TPrisonData* entry = Held(name, refusal);
    if (!entry) return refusal;
    const int64_t term = TermMinutes(code);
    const int64_t minutes = adding ? entry->PrisonTime + term : term;
    if (term <= 0 || minutes > kMaxMinutes) return BadTermText();
    entry->PrisonTime = int32_t(minutes);
    // A new term starts unserved; added time keeps what was served.
    if (!adding) entry->ElaspedTime = 0;
    entry->PrisonType = CleanCellValue(code);
    if (!reason.empty()) entry->Reason = CleanCellValue(reason);
    return {};
}

std::string TPrisonClass::SetPrisonTime(std::string_view name, std::string_view minutes, std::string_view reason) {
    std::string refusal;
    TPrisonData* entry = Held(name, refusal);
    if (!entry) return refusal;
    entry->PrisonTime = StrToIntTrim(minutes);
    entry->PrisonType = "C";
    if (!reason.empty()) entry->Reason = CleanCellValue(reason);
    return {};
}

std::string TPrisonClass::GetPrisonInfo(std::string_view name) const {
    const TPrisonData* entry = Find(name);
    if (!entry) return {};
    const DaysHoursMinutes term = Split(entry->PrisonTime);
    const int64_t left = int64_t(entry->PrisonTime) - entry->ElaspedTime;
    const DaysHoursMinutes rest = left > 0 ? Split(left) : DaysHoursMinutes{0, 0, 0};
    return TranslateFormat(K("수감시간(%d일%d시간%d분)"), {term.days, term.hours, term.minutes}) +
           TranslateFormat(K(" 남은시간(%d일%d시간%d분)"), {rest.days, rest.hours, rest.minutes});
}

int32_t TPrisonClass::AddElapsedTime(std::string_view name, int32_t minutes) {
    TPrisonData* entry = Find(name);
    if (!entry) return 0;
    entry->ElaspedTime = Saturate(int64_t(entry->ElaspedTime) + minutes);
    const int64_t left = int64_t(entry->PrisonTime) - entry->ElaspedTime;
    if (left <= 0) {
        Remove(name);
        return 0;
    }
    return Saturate(left);
}

void TPrisonClass::Update(uint32_t curTick) {
    if (TickElapsed(curTick, lastSaveTick_) < kSaveInterval) return;
    lastSaveTick_ = curTick;
    SaveToFile();
}

void TPrisonClass::LoadFromFile() {
    std::string bytes;
    if (!ReadStoreFile(fileName_, bytes)) return;
    TUserStringDb table;
    table.LoadFromBytes(bytes, ResolvePath(fileName_));
    int32_t unusable = 0, repeated = 0;
    for (int32_t i = 0; i < table.Count(); ++i) {
        const std::string name = table.GetIndexName(i);
        // Row names past the index width cannot be read back by name.
        if (!IsStorableRowName(name)) {
            ++unusable;
            continue;
        }
        if (Find(name)) {
            ++repeated;
            continue;
        }
        auto entry = std::make_unique<TPrisonData>();
        entry->UserName = name;
        entry->ElaspedTime = ReadMinutes(table, name, "ElaspedTime");
        entry->PrisonType = table.GetFieldValueString(name, "PrisonType");
        entry->Reason = table.GetFieldValueString(name, "Reason");
        // The stored term holds a term in minutes and added time, which the code cannot
        // tell; the code counts only where the cell says nothing.
        entry->PrisonTime = ReadMinutes(table, name, "PrisonTime");
        if (entry->PrisonTime == 0) entry->PrisonTime = int32_t(TermMinutes(entry->PrisonType));
        index_.emplace(entry->UserName, entry.get());
        entries_.push_back(std::move(entry));
    }
    if (unusable > 0)
        ReportDataFault(fileName_ + " : " + std::to_string(unusable) + " rows with a name too long, skipped");
    if (repeated > 0)
        ReportDataFault(fileName_ + " : " + std::to_string(repeated) + " repeated names, the first row kept");
}

std::vector<std::string> TPrisonClass::HeaderColumns() const {
    std::vector<std::string> columns;
    {
        TUserStringDb existing;
        existing.LoadFromFile(ResolvePath(fileName_));
        for (int32_t i = 0; i < existing.FieldCount(); ++i) columns.push_back(existing.GetFieldName(i));
    }
    // The first column names the row: it cannot also hold one of the values.
    if (!columns.empty() && IsDataColumn(columns[0])) {
        columns.erase(std::remove_if(columns.begin(), columns.end(),
                                     [](const std::string& c) { return SameTextNoCase(c, kNameColumn); }),
                      columns.end());
        columns.insert(columns.begin(), kNameColumn);
    }
    for (std::string_view wanted : Columns())
        if (std::none_of(columns.begin(), columns.end(),
                         [wanted](const std::string& c) { return SameTextNoCase(c, wanted); }))
            columns.emplace_back(wanted);
    return columns;
}

bool TPrisonClass::SaveToFile() {
    // A file that could not be read holds prisoners this registry never had.
    if (CheckDataMode || IsUnreadKept(fileName_)) return false;
    // The rows are laid out here and handed to the table whole: adding them one by one
    // re-sorts its row index at every row, which a long list makes a stall of the loop.
    // Every column of a value's name gets it, so that whichever a reader picks holds it.
    const std::vector<std::string> columns = HeaderColumns();
    std::vector<std::string_view> fields(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        for (std::string_view f : Columns())
            if (SameTextNoCase(columns[i], f)) fields[i] = f;
    fields[0] = kNameColumn;
    std::string bytes;
    for (const std::string& c : columns) bytes += c + ',';
    bytes += "\r\n";
    for (const auto& entry : entries_) {
        for (std::string_view f : fields) {
            if (f == kNameColumn) bytes += entry->UserName;
            else if (f == "PrisonTime") bytes += std::to_string(entry->PrisonTime);
            else if (f == "ElaspedTime") bytes += std::to_string(entry->ElaspedTime);
            else if (f == "PrisonType") bytes += CleanCellValue(entry->PrisonType);
            else if (f == "Reason") bytes += CleanCellValue(entry->Reason);
            bytes += ',';
        }
        bytes += "\r\n";
    }
    TUserStringDb table;
    table.LoadFromBytes(bytes, fileName_);
    // The store logs a failed write; the entries stay and the next period tries again.
    const bool written = table.SaveToFile(ResolvePath(fileName_));
    NoteStoreWrite(fileName_, written);
    return written;
}

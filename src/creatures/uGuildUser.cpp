#include "creatures/uGuildUser.h"

#include "frame/FrameGlobals.h"
#include "frame/uKeptFiles.h"
#include "frame/uTextLines.h"
#include "frame/uUtil.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/FileWriter.h"
#include "platform/Paths.h"

namespace {

constexpr std::string_view kHeader = "Name,GradeName,LastDay,";

std::string Cut(std::string_view text, size_t size) { return std::string(CutCp949(text, size)); }

// A value of a member line: the separators of the file cannot be part of it.
bool IsWritableValue(std::string_view value) { return value.find_first_of(",:\r\n") == std::string_view::npos; }

}  // namespace

TGuildUserList::TGuildUserList() = default;
TGuildUserList::~TGuildUserList() = default;

void TGuildUserList::Clear() {
    index_.Clear();
    rows_.clear();
    repeated_.clear();
}

void TGuildUserList::AppendRow(std::unique_ptr<TGuildUserData> row) {
    index_.Insert(row.get(), row->Name);
    rows_.push_back(std::move(row));
}

void TGuildUserList::LoadFromFile(std::string_view fileName) {
    Clear();
    std::string bytes;
    if (fileName.empty()) return;
    if (!ReadWholeFile(fileName, bytes)) {
        KeepIfUnread(fileName);
        return;
    }
    LoadFromBytes(bytes);
    for (const auto& row : rows_) {
        CheckNameCell(fileName, row->Name, "Name", row->Name);
        CheckNameCell(fileName, row->Name, "GradeName", row->GradeName);
    }
    for (const auto& [name, line] : repeated_) ReportRepeatedRow(fileName, name);
}

void TGuildUserList::LoadFromBytes(std::string_view bytes) {
    Clear();
    bool header = true;
    size_t pos = 0;
    std::string_view line;
    while (NextTextLine(bytes, pos, line)) {
        if (header) {
            header = false;
            continue;
        }
        const size_t c1 = line.find(',');
        std::string_view name = line.substr(0, c1), grade, day;
        if (c1 != std::string_view::npos) {
            std::string_view rest = line.substr(c1 + 1);
            const size_t c2 = rest.find(',');
            grade = rest.substr(0, c2);
            if (c2 != std::string_view::npos) day = rest.substr(c2 + 1);
        }
        if (name.empty()) continue;
        // A name listed twice is read from its first row: the index holds one row per name. The
        // later line is written back as it came while the name is a member.
        if (index_.Select(Cut(name, TGuildUserData::kNameSize))) {
            repeated_.emplace_back(Cut(name, TGuildUserData::kNameSize), std::string(line));
            continue;
        }
        auto row = std::make_unique<TGuildUserData>();
        row->Name = Cut(name, TGuildUserData::kNameSize);
        row->GradeName = Cut(grade, TGuildUserData::kNameSize);
        row->LastDay = CheckedStrToInt(day);
        if (row->LastDay == 0) row->LastDay = GameDayCount;
        AppendRow(std::move(row));
    }
}

std::string TGuildUserList::SaveToBytes() const {
    std::string out(kHeader);
    out += "\r\n";
    for (const auto& row : rows_) {
        // A value that would add columns or lines is not written: the row of such a name, the
        // grade of such a grade.
        if (!IsWritableValue(row->Name)) continue;
        out += row->Name;
        out += ',';
        out += IsWritableValue(row->GradeName) ? row->GradeName : std::string();
        out += ',';
        out += std::to_string(row->LastDay);
        out += "\r\n";
    }
    for (const auto& [name, line] : repeated_) {
        // Only as its first row is written, and only as one line.
        if (!IsWritableValue(name) || line.find_first_of("\r\n") != std::string::npos) continue;
        out += line;
        out += "\r\n";
    }
    return out;
}

bool TGuildUserList::SaveToFile(std::string_view fileName) {
    if (!dirty_) return true;
    if (fileName.empty() || IsUnreadKept(fileName)) return false;
    const bool written = EnsureParentDirectory(ResolvePath(fileName)) && WriteFileReplacing(fileName, SaveToBytes());
    NoteStoreWrite(fileName, written);
    if (!written) return false;
    dirty_ = 0;
    return true;
}

void TGuildUserList::QueueSave(std::string_view fileName, TFileWriter& writer) {
    if (!dirty_ || fileName.empty() || IsUnreadKept(fileName)) return;
    writer.Write(fileName, SaveToBytes());
    dirty_ = 0;
}

bool TGuildUserList::IsUser(std::string_view name) const { return index_.Select(name) != nullptr; }

std::string TGuildUserList::GetGradeName(std::string_view name) {
    TGuildUserData* row = index_.Select(name);
    if (!row) return {};
    row->LastDay = GameDayCount;
    return row->GradeName;
}

void TGuildUserList::SetGradeName(std::string_view name, std::string_view grade) {
    TGuildUserData* row = index_.Select(name);
    if (!row) return;
    row->GradeName = Cut(grade, TGuildUserData::kNameSize);
    dirty_ = 1;
}

void TGuildUserList::AddUser(std::string_view name) {
    if (name.empty() || index_.Select(name)) return;
    auto row = std::make_unique<TGuildUserData>();
    row->Name = Cut(name, TGuildUserData::kNameSize);
    row->LastDay = GameDayCount;
    AppendRow(std::move(row));
    dirty_ = 1;
}

bool TGuildUserList::DelUser(std::string_view name) {
    if (!index_.Select(name)) return false;
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if ((*it)->Name != name) continue;
        rows_.erase(it);
        break;
    }
    index_.Delete(name);
    // An expelled member's repeated lines go with his row: they would bring him back.
    std::erase_if(repeated_, [&](const auto& r) { return r.first == name; });
    dirty_ = 1;
    return true;
}

std::string GuildUserFileName(std::string_view guildName) {
    const std::string name = ".\\Guild\\" + std::string(guildName) + "GUser.SDB";
    if (guildName.empty() || guildName.find_first_of("/\\:.,\r\n") != std::string_view::npos || !IsConfinedName(name))
        return {};
    // Either spelling of the file ending is the same file: the path helper finds the one that
    // exists, and a new file takes the upper-case form.
    return name;
}

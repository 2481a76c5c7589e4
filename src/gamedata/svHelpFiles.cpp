/*
 * Loads the help folder's text files into records held in memory and answers lookups by name. A
 * reload lists the folder, turns each file's bytes into bounded text and adds a record plus an
 * index entry under the folded name. Lookups fold the wanted name in the same way, so loading and
 * searching must keep sharing that one function. The index holds positions in the record list, so
 * both are cleared and filled together.
 */
#include "gamedata/svHelpFiles.h"

#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "gamedata/svLists.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"

#include <fmt/format.h>

namespace {
const char* const kHelpFolder = ".\\help";
// The prefix takes 7 of the 65 bytes a key may have, which leaves 58 for the file's own name with
// its extension.
const char* const kKeyPrefix = ".\\help\\";
const std::string_view kExtension = ".txt";
// More than the kept text can come from: every byte read gives at least one byte of text.
constexpr size_t kReadLimit = 2 * THelpFiles::kMaxHelpText;
}  // namespace

THelpFiles::THelpFiles() { Reload(); }

bool THelpFiles::Reload() {
    records_.clear();
    index_.clear();
    const std::string dir = ResolvePath(kHelpFolder);
    std::vector<std::string> names;
    std::string reason;
    const TFileState listed = ListDirectory(dir, names, &reason);
    // The old texts are already gone at this point, so a missing folder leaves the collection
    // empty.
    if (listed == TFileState::Missing) {
        ReportMissingStartupFile(kHelpFolder);
        lastReload_ = "no help texts: no .\\help\\ folder";
        return true;
    }
    if (listed == TFileState::Unreadable) return Fail(fmt::format("{}: {}", kHelpFolder, reason));
    size_t longNames = 0;
    for (const std::string& name : names) {
        // Exactly ".txt": a name in capitals is not a help text.
        if (name.size() < kExtension.size() ||
            name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
            continue;
        THelpFileData record;
        record.FileName = kKeyPrefix + name;
        // A longer key would be cut and then answer for another name.
        if (record.FileName.size() > kMaxFileName) {
            ++longNames;
            continue;
        }
        std::string bytes;
        if (!ReadFileHead(dir + "/" + name, kReadLimit, bytes, &reason))
            return Fail(fmt::format("{}: {}", record.FileName, reason));
        record.HelpText = BuildHelpText(bytes);
        // The size before the push is the new record's position. When two names fold alike,
        // emplace keeps the first; the second stays in the list and the count but is never found.
        index_.emplace(FoldName(record.FileName), records_.size());
        records_.push_back(std::move(record));
    }
    if (longNames > 0)
        WriteLogInfo(
            fmt::format("Help files: {} names longer than {} bytes with the folder left out", longNames, kMaxFileName));
    lastReload_ = fmt::format("{} help text{} from .\\help\\", records_.size(), records_.size() == 1 ? "" : "s");
    return true;
}

// Leaves the records read so far in place and always returns false, so Reload can return its
// result directly.
bool THelpFiles::Fail(const std::string& what) {
    const std::string line = "Can not Load Help Files: " + what;
    if (CheckDataMode) ReportDataFault(line);
    else ShowAlert(line);
    lastReload_ = fmt::format("{} help text{}, then the reload stopped at {}", records_.size(),
                              records_.size() == 1 ? "" : "s", what);
    return false;
}

// Returns a copy, which a later Reload cannot invalidate.
std::string THelpFiles::GetHelpText(std::string_view fileName) const {
    const auto it = index_.find(FoldName(fileName));
    if (it != index_.end()) return records_[it->second].HelpText;
    WriteLogInfo("HelpFiles Not Found  " + std::string(fileName));
    return {};
}

std::string THelpFiles::BuildHelpText(std::string_view bytes) {
    TStringList lines;
    lines.SetText(bytes);
    std::string text;
    for (const std::string& line : lines.Strings) {
        text += line;
        text += "\r\n";
        // Later lines could only be cut off again, so the loop stops once the limit is passed and
        // CutCp949 trims the excess.
        if (text.size() > kMaxHelpText) break;
    }
    return std::string(CutCp949(text, kMaxHelpText));
}

std::string THelpFiles::FoldName(std::string_view name) {
    std::string folded(name);
    // For the bytes 0x81 0x61 the second stays 0x61, while a lone 0x61 becomes 0x41.
    for (size_t i = 0; i < folded.size(); ++i) {
        const uint8_t b = uint8_t(folded[i]);
        // A lead byte takes its trail byte along unchanged, even where that looks like a letter.
        if (b >= 0x81 && b <= 0xFE && i + 1 < folded.size()) {
            ++i;
            continue;
        }
        if (b >= 'a' && b <= 'z') folded[i] = char(b - ('a' - 'A'));
    }
    return folded;
}

// Item name and job kind are joined without a separator: "Book" and 2 give ".\help\Book2.txt".
std::string ItemHelpFileName(std::string_view itemName, int32_t jobKind) {
    return ".\\help\\" + std::string(itemName) + std::to_string(jobKind) + ".txt";
}

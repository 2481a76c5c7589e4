#include "frame/uKeptFiles.h"

#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "platform/Paths.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <set>

namespace {

std::set<std::string>& Kept() {
    static std::set<std::string> kept;
    return kept;
}

// The files whose last write failed: their key and their name as the store gave it.
std::vector<std::pair<std::string, std::string>>& NotWritten() {
    static std::vector<std::pair<std::string, std::string>> files;
    return files;
}

// The key of a file: its path from the root, so that one run's name in one working directory
// never stands for a file of another.
std::string Key(std::string_view name) {
    std::string path = ResolvePath(name);
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace

bool ReadStoreFile(std::string_view name, std::string& bytes) {
    bytes.clear();
    if (!CheckStartupFile(name)) {
        KeepIfUnread(name);
        return false;
    }
    if (ReadWholeFile(name, bytes)) return true;
    bytes.clear();
    if (KeepIfUnread(name)) ReportDataFault(std::string(name) + " cannot be read whole");
    return false;
}

bool KeepIfUnread(std::string_view name) {
    std::string reason;
    switch (ProbeFile(name, &reason)) {
    case TFileState::Missing: return false;
    case TFileState::Readable: reason = "it could not be read whole"; break;
    case TFileState::Unreadable: break;
    }
    KeepUnreadFile(name, reason);
    return true;
}

void KeepUnreadFile(std::string_view name, std::string_view why) {
    if (!Kept().insert(Key(name)).second) return;
    const std::string text = std::string(name) + " could not be read at start (" + std::string(why) +
                             "): it is kept as it is, and nothing is written to it until the next start";
    WriteLogInfo(text);
    SetConsoleCondition("kept " + Key(name), text);
}

bool IsUnreadKept(std::string_view name) { return !Kept().empty() && Kept().count(Key(name)) > 0; }

void NoteStoreWrite(std::string_view name, bool written) {
    auto& files = NotWritten();
    const std::string key = Key(name);
    const auto at = std::find_if(files.begin(), files.end(), [&key](const auto& f) { return f.first == key; });
    if (written && at != files.end()) files.erase(at);
    else if (!written && at == files.end()) files.emplace_back(key, std::string(name));
}

std::vector<std::string> StoreFilesNotWritten() {
    std::vector<std::string> names;
    for (const auto& f : NotWritten()) names.push_back(f.second);
    return names;
}

void ForgetKeptFiles() {
    Kept().clear();
    NotWritten().clear();
}

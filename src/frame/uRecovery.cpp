/*
 * Keeps character records as files until the database has answered for them. WriteRecoveryRecords
 * stores one numbered file per name, LoadRecoveryRecords hands them back in number order, and
 * RecoveryRecordAnswered removes a file once its record is saved or moves it into the aside folder
 * when it was refused. Files that do not hold what their name says go aside too instead of being
 * deleted. The state lives in the two folders alone, and one numbering runs over both.
 * RecoveryFolderFault has to be asked before loading, because loading takes a folder it cannot
 * list for an empty one.
 */
#include "frame/uRecovery.h"

#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uUtil.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

constexpr const char* kSuffix = ".rec";
constexpr const char* kAsideFolder = "aside";
// A minimum, not a fixed width: numbers from 1000000 on simply get longer.
constexpr size_t kOrderDigits = 6;

// The bytes a name keeps as they are in a file name. Dash, dot, slash and percent are not among
// them, so an encoded name cannot point into another folder, and the first dash of a file name
// always ends its number.
bool KeptByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower-case digits are not written, so a name has one spelling only
}

std::string Join(const std::string& folder, std::string_view file) { return folder + "/" + std::string(file); }

// Makes added and removed names in the folder durable, which syncing a file alone does not
// promise. It is a best effort: a folder that cannot be opened is passed over silently.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// On failure `reason` (when given) holds the system's text.
bool MakeOwnerOnlyFolder(const std::string& folder, std::string* reason = nullptr) {
    auto fail = [reason](int err) {
        if (reason) *reason = std::strerror(err);
        return false;
    };
    // Cleared so that an errno left by an earlier call is not reported as the reason here. The "x"
    // below only gives the path a parent to make; no such file is created here.
    errno = 0;
    // A name on the way that is there but no folder leaves no errno behind.
    if (!EnsureParentDirectory(Join(folder, "x"))) return fail(errno ? errno : ENOTDIR);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return fail(errno);
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    // Takes the rights of group and others away, for example 0755 becomes 0700, but only on a
    // folder this user owns. The result of chmod is not checked, so success does not promise the
    // mode.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::getuid()) ::chmod(folder.c_str(), 0700);
    return true;
}

struct TFolderEntry {
    std::string File;  // name within the folder
    bool Regular = false;
    off_t Size = 0;
};

// The entries of the folder, sorted. A missing folder has none, and so has a file standing
// where it would be; a folder that is there but cannot be listed whole (no right to read or
// to search it) is false, with the system's reason: its records are unknown, never none.
bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& out, std::string* reason = nullptr) {
    out.clear();
    // A half-read list is emptied before returning, so a caller cannot take it for the whole
    // folder.
    auto fail = [&out, reason](int err) {
        out.clear();
        if (reason) *reason = std::strerror(err);
        return false;
    };
    DIR* d = ::opendir(folder.c_str());
    if (!d) return errno == ENOENT || errno == ENOTDIR ? true : fail(errno);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because the lstat of a vanished file leaves ENOENT behind.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // lstat does not follow links, so a link to a record file is not Regular and is not loaded
        // as a record.
        if (::lstat(Join(folder, name).c_str(), &st) != 0) {
            if (errno == ENOENT) continue;  // gone since it was listed
            // Saved first, since closedir may change errno.
            const int err = errno;
            ::closedir(d);
            return fail(err);
        }
        out.push_back({name, S_ISREG(st.st_mode), st.st_size});
    }
    const int err = errno;
    ::closedir(d);
    if (err != 0) return fail(err);
    std::sort(out.begin(), out.end(), [](const TFolderEntry& a, const TFolderEntry& b) { return a.File < b.File; });
    return true;
}

// For callers that can treat a folder that cannot be listed like an empty one; the reason is lost.
std::vector<TFolderEntry> ListedOrNone(const std::string& folder) {
    std::vector<TFolderEntry> out;
    ListFolder(folder, out);
    return out;
}

// The highest order number of the record files of the folder and of its aside folder: one
// numbering over both, so that a file moved from one into the other keeps its place among
// the name's records. False when either cannot be listed (a number could be taken twice).
bool HighestOrder(const std::string& folder, uint32_t& order, std::string* reason) {
    order = 0;
    for (const std::string& at : {folder, Join(folder, kAsideFolder)}) {
        std::vector<TFolderEntry> entries;
        std::string why;
        if (!ListFolder(at, entries, &why)) {
            if (reason) *reason = fmt::format("{} cannot be listed: {}", at, why);
            return false;
        }
        for (const TFolderEntry& e : entries) {
            uint32_t n = 0;
            std::string name;
            // Names with a number behind the suffix count as well: "000012-Bob.rec.1" holds number
            // 12. With no record file in either folder the order stays 0, so the first one written
            // gets 1.
            if (ParseKeptFileName(e.File, n, name)) order = std::max(order, n);
        }
    }
    return true;
}

// Moves a file of the folder into its aside folder under a name not taken there yet: its new
// path, or empty when it could not be moved.
std::string MoveAside(const std::string& folder, const std::string& file, std::string_view why) {
    const std::string aside = Join(folder, kAsideFolder);
    std::string target = Join(aside, file);
    if (MakeOwnerOnlyFolder(aside)) {
        // rename would replace an existing target without a word, so a free name is looked for
        // first: "000007-Bob.rec", then "000007-Bob.rec.1", then ".2". ParseKeptFileName accepts
        // these endings, so the file still counts under its name and number.
        for (int n = 1; ::access(target.c_str(), F_OK) == 0; ++n) target = Join(aside, file + "." + std::to_string(n));
        if (::rename(Join(folder, file).c_str(), target.c_str()) == 0) {
            WriteLogInfo(
                fmt::format("Recovery file {} {}: kept aside as {}, not sent", Join(folder, file), why, target));
            return target;
        }
    }
    WriteLogInfo(fmt::format("Recovery file {} {}: could not be moved aside ({}), not sent", Join(folder, file), why,
                             std::strerror(errno)));
    return {};
}

// A record starts with its name; the min keeps the read inside a record shorter than the name
// field.
std::string RecordName(const std::vector<uint8_t>& bytes) {
    return CharBufToStr(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kDBRecordNameWidth));
}

}  // namespace

std::string PrintableName(std::string_view name) { return LogLineText(name); }

std::string ReadRecoveryFolderSetting(const SettingsFile& ini) {
    std::string folder = ini.ReadString("SERVER", "RECOVERYFOLDER", kDefaultRecoveryFolder);
    // The default given to ReadString does not cover a setting that reads as empty, so it is
    // applied once more.
    if (folder.empty()) folder = kDefaultRecoveryFolder;
    return ResolvePath(folder);
}

std::string EncodeRecoveryName(std::string_view name) { return PercentEncode(name, KeptByte); }

// The strict reverse of EncodeRecoveryName: "a%2Db" gives "a-b", while "%41" is refused because A
// is written as itself. One name thus has one spelling, and two file names cannot stand for the
// same name by spelling alone. After a refusal, name may hold the part decoded so far.
bool DecodeRecoveryName(std::string_view encoded, std::string& name) {
    name.clear();
    for (size_t i = 0; i < encoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (KeptByte(c)) {
            name += char(c);
            continue;
        }
        // Two digits must follow the percent sign: "%2" has size 2 and is refused at i = 0, "%2D"
        // has size 3 and passes.
        if (c != '%' || i + 2 >= encoded.size()) return false;
        const int hi = HexValue(encoded[i + 1]), lo = HexValue(encoded[i + 2]);
        if (hi < 0 || lo < 0) return false;
        const unsigned char b = static_cast<unsigned char>(hi * 16 + lo);
        if (KeptByte(b)) return false;  // written as itself, never as %XX
        name += char(b);
        i += 2;
    }
    return true;
}

// Order 42 and the name Bob give "000042-Bob.rec".
std::string RecoveryFileName(uint32_t order, std::string_view name) {
    return fmt::format("{:0{}}-{}{}", order, kOrderDigits, EncodeRecoveryName(name), kSuffix);
}

bool ParseRecoveryFileName(std::string_view fileName, uint32_t& order, std::string& name) {
    const std::string_view suffix = kSuffix;
    const size_t dash = fileName.find('-');
    // Order numbers are written with six digits at least and stay far below ten digits.
    if (dash == std::string_view::npos || dash < kOrderDigits || dash > 9 ||
        fileName.size() < dash + 1 + suffix.size() || fileName.substr(fileName.size() - suffix.size()) != suffix)
        return false;
    // With nine digits at most, n stays at or below 999999999 and cannot overflow.
    uint32_t n = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (fileName[i] < '0' || fileName[i] > '9') return false;
        n = n * 10 + uint32_t(fileName[i] - '0');
    }
    const std::string_view encoded = fileName.substr(dash + 1, fileName.size() - dash - 1 - suffix.size());
    if (!DecodeRecoveryName(encoded, name) || name.size() > kDBRecordNameWidth) return false;
    order = n;
    return true;
}

// Also accepts the endings MoveAside adds. In "000012-Bob.rec.1" the last ".rec" is at 10, the
// tail ".1" is a dot and digits, and "000012-Bob.rec" is parsed. A tail such as ".tmp" is refused,
// so a leftover of that kind is not taken for a record.
bool ParseKeptFileName(std::string_view fileName, uint32_t& order, std::string& name) {
    const size_t rec = fileName.rfind(kSuffix);
    if (rec == std::string_view::npos) return false;
    const std::string_view tail = fileName.substr(rec + std::strlen(kSuffix));
    if (!tail.empty() && (tail.size() < 2 || tail[0] != '.' ||
                          !std::all_of(tail.begin() + 1, tail.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return false;
    return ParseRecoveryFileName(fileName.substr(0, rec + std::strlen(kSuffix)), order, name);
}

bool WriteRecoveryRecords(const std::string& folder, const std::vector<TRecoveryRecord>& records,
                          std::string* failure) {
    if (records.empty()) return true;
    std::string reason;
    if (!MakeOwnerOnlyFolder(folder, &reason)) {
        if (failure) *failure = fmt::format("the recovery folder {} cannot be made: {}", folder, reason);
        WriteLogInfo(fmt::format("Recovery folder {} cannot be made: {}: {} records not written", folder, reason,
                                 records.size()));
        return false;
    }
    // The files already there, by character, and the highest order number of either folder.
    std::map<std::string, std::vector<std::string>> existing;
    uint32_t order = 0;
    std::vector<TFolderEntry> entries;
    // Both folders are listed before anything is written: without the highest number a new file
    // could sort before an older record of the same name.
    if (!HighestOrder(folder, order, &reason) || !ListFolder(folder, entries, &reason)) {
        if (failure) *failure = reason;
        WriteLogInfo(fmt::format("Recovery folder {}: {}: {} records not written", folder, reason, records.size()));
        return false;
    }
    // Only the main folder's files are collected, so the files set aside are not removed below.
    for (const TFolderEntry& e : entries) {
        uint32_t n = 0;
        std::string name;
        if (e.Regular && ParseKeptFileName(e.File, n, name)) existing[name].push_back(e.File);
    }
    // One file per character, with its last record, in the order of those last records.
    std::map<std::string, size_t> last;
    // For records of A, B and A again, last holds 2 for A and 1 for B. The loop then skips index 0
    // and gives B the next number and A the one after.
    for (size_t i = 0; i < records.size(); ++i) last[records[i].Name] = i;
    bool ok = true;
    for (size_t i = 0; i < records.size(); ++i) {
        const TRecoveryRecord& r = records[i];
        if (last[r.Name] != i) continue;
        const std::string file = RecoveryFileName(++order, r.Name);
        const std::string path = Join(folder, file);
        if (!WriteFileReplacing(path, std::string_view(reinterpret_cast<const char*>(r.Bytes.data()), r.Bytes.size()),
                                0600)) {
            // Taken before the log call, which may change errno.
            const std::string why = std::strerror(errno);
            WriteLogInfo(fmt::format("Recovery: the record of {} could not be written to {}: {}", PrintableName(r.Name),
                                     path, why));
            // Only the first failure is handed back; the others are in the log. The loop goes on,
            // so one bad write does not cost the remaining records.
            if (failure && ok) *failure = fmt::format("{} cannot be written: {}", path, why);
            ok = false;
            // Skips the removal below, so an older file of this name stays as its last copy.
            continue;
        }
        WriteLogInfo(fmt::format("Recovery: the record of {} ({} bytes) written to {}", PrintableName(r.Name),
                                 r.Bytes.size(), path));
        // Older files go only after the new one is written. If the process stops in between, both
        // remain, and the newer has the higher number and is loaded behind the older.
        for (const std::string& old : existing[r.Name])
            if (old != file) ::unlink(Join(folder, old).c_str());
    }
    SyncFolder(folder);
    return ok;
}

// Returns the records that pass every check, lowest number first. A file that fails one is moved
// aside; if even that fails it stays in place, but its record is still not returned. Two files of
// one name are both returned, so a caller that works in order ends with the newer.
std::vector<TRecoveryRecord> LoadRecoveryRecords(const std::string& folder) {
    std::vector<std::pair<uint32_t, TRecoveryRecord>> found;
    // The start is refused before this while the folder cannot be listed (RecoveryFolderFault).
    for (const TFolderEntry& e : ListedOrNone(folder)) {
        if (!e.Regular) continue;  // the aside folder, or anything else that is not a record file
        const std::string path = Join(folder, e.File);
        uint32_t order = 0;
        std::string name;
        if (!ParseKeptFileName(e.File, order, name)) {
            MoveAside(folder, e.File, "is not a record file (a write cut short, or not ours)");
            continue;
        }
        if (e.Size != off_t(kDBRecordSize)) {
            MoveAside(folder, e.File, fmt::format("holds {} bytes, not {}", e.Size, kDBRecordSize));
            continue;
        }
        std::string bytes;
        // The size is checked again because the file may have changed since it was listed.
        if (!ReadWholeFile(path, bytes) || bytes.size() != kDBRecordSize) {
            MoveAside(folder, e.File, "cannot be read whole");
            continue;
        }
        TRecoveryRecord r{name, std::vector<uint8_t>(bytes.begin(), bytes.end()), path};
        // The name is held twice, in the file name and in the record; when they differ, neither
        // can be relied on to say whose record it is.
        if (RecordName(r.Bytes) != name) {
            MoveAside(folder, e.File,
                      fmt::format("holds the record of {}, not of {}", PrintableName(RecordName(r.Bytes)),
                                  PrintableName(name)));
            continue;
        }
        found.emplace_back(order, std::move(r));
    }
    // The listing is sorted as text, where "1000000-" comes before "999999-", so the numbers
    // decide here. Equal numbers keep their listing order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TRecoveryRecord> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    if (!out.empty())
        WriteLogInfo(fmt::format("Recovery: {} records in {} go to the database before any gate is accepted",
                                 out.size(), folder));
    return out;
}

// Settles a record's file after the database's answer. Returns the path where a refused record now
// lies, or an empty text when the record had no file or was saved.
std::string RecoveryRecordAnswered(const TRecoveryRecord& record, bool saved) {
    if (record.File.empty()) return {};
    const size_t slash = record.File.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : record.File.substr(0, slash);
    const std::string file = record.File.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!saved) {
        const std::string aside = MoveAside(
            folder, file,
            fmt::format("was refused by the database (User Data Save Failed {})", PrintableName(record.Name)));
        // When the move failed the file is still at its old path, so that path is returned.
        return aside.empty() ? record.File : aside;
    }
    if (::unlink(record.File.c_str()) == 0) {
        WriteLogInfo(
            fmt::format("Recovery: the record of {} is saved; {} removed", PrintableName(record.Name), record.File));
        SyncFolder(folder);
    } else {
        // The file stays behind, so the next load will find this record again although it was
        // saved.
        WriteLogInfo(fmt::format("Recovery: the record of {} is saved; {} could not be removed: {}",
                                 PrintableName(record.Name), record.File, std::strerror(errno)));
    }
    return {};
}

// Writes a refused record straight into the aside folder, under a number above those in both
// folders. Returns the new path, or an empty text with the reason in failure; nothing is logged
// here and no older file is removed.
std::string KeepRefusedRecord(const std::string& folder, const TRecoveryRecord& record, std::string* failure) {
    const std::string aside = Join(folder, kAsideFolder);
    uint32_t order = 0;
    std::string reason;
    if (!HighestOrder(folder, order, &reason)) {
        if (failure) *failure = reason;
        return {};
    }
    const std::string path = Join(aside, RecoveryFileName(order + 1, record.Name));
    if (!MakeOwnerOnlyFolder(aside, &reason)) {
        if (failure) *failure = fmt::format("{}: {}", aside, reason);
        return {};
    }
    if (!WriteFileReplacing(
            path, std::string_view(reinterpret_cast<const char*>(record.Bytes.data()), record.Bytes.size()), 0600)) {
        if (failure) *failure = fmt::format("{}: {}", path, std::strerror(errno));
        return {};
    }
    return path;
}

// Maps each name to the paths of its files in the aside folder, in listing order. An aside folder
// that cannot be listed gives an empty map, the same as one with no files.
std::map<std::string, std::vector<std::string>, std::less<>> ReadKeptAside(const std::string& folder) {
    std::map<std::string, std::vector<std::string>, std::less<>> kept;
    const std::string aside = Join(folder, kAsideFolder);
    for (const TFolderEntry& e : ListedOrNone(aside)) {
        uint32_t order = 0;
        std::string name;
        if (e.Regular && ParseKeptFileName(e.File, order, name)) kept[name].push_back(Join(aside, e.File));
    }
    return kept;
}

// Lists both folders anew on each call, the main folder's files first.
std::vector<std::string> KeptFilesOf(const std::string& folder, std::string_view name) {
    std::vector<std::string> out;
    for (const std::string& at : {folder, Join(folder, kAsideFolder)})
        for (const TFolderEntry& e : ListedOrNone(at)) {
            uint32_t order = 0;
            std::string kept;
            if (e.Regular && ParseKeptFileName(e.File, order, kept) && kept == name) out.push_back(Join(at, e.File));
        }
    return out;
}

std::string AsideFolder(const std::string& folder) { return Join(folder, kAsideFolder); }

// Returns the text to show, or an empty one when both folders can be listed. A missing folder is
// no fault, since ListFolder takes it as empty.
std::string RecoveryFolderFault(const std::string& folder) {
    std::vector<TFolderEntry> entries;
    std::string reason;
    if (!ListFolder(folder, entries, &reason))
        return fmt::format(
            "the recovery folder {} cannot be listed ({}): the records waiting in it would not be "
            "sent, and the database's older ones taken; give the server the right to read it",
            folder, reason);
    const std::string aside = Join(folder, kAsideFolder);
    if (!ListFolder(aside, entries, &reason))
        return fmt::format(
            "the recovery folder's {} cannot be listed ({}): the names its records hold would log in "
            "on the database's older records; give the server the right to read it",
            aside, reason);
    return {};
}

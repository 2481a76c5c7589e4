#pragma once
// The recovery folder: character records the database server never answered for, written
// when the operator ends a stop that cannot finish, and sent to the database first at the
// next start. One file per character holds the record exactly as it would have been sent;
// its name is an order number and the character's name encoded to letters, digits, "_"
// and %XX, so that no byte of a name ever reaches a path as it is. A file that is damaged,
// of the wrong size or whose record names another character is moved into the folder's
// "aside" folder and never sent.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class SettingsFile;

// [SERVER] RECOVERYFOLDER, relative to the work folder unless absolute.
constexpr const char* kDefaultRecoveryFolder = "Recovery";
std::string ReadRecoveryFolderSetting(const SettingsFile& ini);

// A name as a log line may show it (LogLineText): a control byte would break the line.
std::string PrintableName(std::string_view name);

// The name part of a file: letters, digits and "_" as they are, every other byte as %XX.
std::string EncodeRecoveryName(std::string_view name);
// The name back; false when the text is not such an encoding.
bool DecodeRecoveryName(std::string_view encoded, std::string& name);
// "<order, six digits>-<encoded name>.rec".
std::string RecoveryFileName(uint32_t order, std::string_view name);
// The order and the name of a file name of that form; false for any other name.
bool ParseRecoveryFileName(std::string_view fileName, uint32_t& order, std::string& name);
// The same, also for a file moved aside under a taken name, which carries ".1", ".2" ... behind.
bool ParseKeptFileName(std::string_view fileName, uint32_t& order, std::string& name);

struct TRecoveryRecord {
    std::string Name;            // the record's name field
    std::vector<uint8_t> Bytes;  // the whole record
    std::string File;            // its file in the recovery folder, when it came from one
};

// Writes the records, one file per character (a later record of a character replaces an
// earlier one), each through a temporary file that is flushed and renamed, owner-only, in
// a folder made owner-only; older files of the same characters are removed once the new
// ones stand. A file's order number is above every one of the folder and its aside folder. One log line per record. False when any record could not be written (the
// files written stay; nothing else changes), with the first reason in `failure` when given.
bool WriteRecoveryRecords(const std::string& folder, const std::vector<TRecoveryRecord>& records,
                          std::string* failure = nullptr);

// The records waiting in the folder, in their order (a file moved aside under a taken name
// and moved back is one of them); the damaged ones are moved aside, each with a log line. A
// missing folder holds none.
std::vector<TRecoveryRecord> LoadRecoveryRecords(const std::string& folder);

// A record whose answer came: removed when it was saved, moved aside when the database
// refused it (it is not sent again, and a later start must not send an old record). For a
// refused one, the file that now holds it (its place in the folder when it could not be moved).
std::string RecoveryRecordAnswered(const TRecoveryRecord& record, bool saved);

// Keeps a record the database refused as a record file in the folder's aside folder, from
// where the operator moves it into the folder (sent at the next start) or removes it. The
// file's path, or empty when it could not be written, with the reason in `failure`.
std::string KeepRefusedRecord(const std::string& folder, const TRecoveryRecord& record, std::string* failure);
// The record files of the aside folder (refused by the database, or set aside as damaged),
// by the character they name: read once at the start, for the names they hold.
std::map<std::string, std::vector<std::string>, std::less<>> ReadKeptAside(const std::string& folder);
// Every record file of the character in the folder and in its aside folder.
std::vector<std::string> KeptFilesOf(const std::string& folder, std::string_view name);
std::string AsideFolder(const std::string& folder);
// Why the start cannot go on with this recovery folder: it or its aside folder is there but
// cannot be listed, so what it holds is unknown. Empty when both can be listed or are missing.
std::string RecoveryFolderFault(const std::string& folder);

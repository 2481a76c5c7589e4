#pragma once
// The help texts under ".\help\", read into memory and served by file name to the help
// windows and to scripts. A lookup never touches the disk: only the reload reads files.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A help item (kind 33) shows the page of its user's job kind, 0 (no job) to 4: ".\help\"
// with the item name, the job kind and ".txt".
constexpr uint8_t kHelpItemKind = 33;
constexpr int32_t kJobKindCount = 5;
std::string ItemHelpFileName(std::string_view itemName, int32_t jobKind);

struct THelpFileData {
    std::string FileName;  // ".\help\" and the file's name: the key
    std::string HelpText;  // the file's lines, each followed by CR LF
};

class THelpFiles {
public:
    static constexpr size_t kMaxFileName = 65;
    static constexpr size_t kMaxHelpText = 4093;

    THelpFiles();  // reads the texts
    THelpFiles(const THelpFiles&) = delete;
    THelpFiles& operator=(const THelpFiles&) = delete;

    // Frees every record and reads the folder again, entries in byte order of their names.
    // A listing or reading failure ends the reload (the records read before it stay) with a
    // log line and an operator alert; false then. A missing folder is no failure.
    bool Reload();
    // The text of the first record whose name equals `fileName` with ASCII letters compared
    // without case (the bytes of a double-byte character exactly); empty, with a log line,
    // when none.
    std::string GetHelpText(std::string_view fileName) const;
    // True when a help text has this name (compared as GetHelpText does); no log line.
    bool Has(std::string_view fileName) const { return index_.count(FoldName(fileName)) != 0; }

    int32_t Count() const { return int32_t(records_.size()); }
    const std::vector<THelpFileData>& Records() const { return records_; }
    // What the last reload did, for the operator.
    const std::string& LastReload() const { return lastReload_; }

    // The text of a help file's bytes: each line followed by CR LF, cut to 4093 bytes
    // without splitting a double-byte character.
    static std::string BuildHelpText(std::string_view bytes);
    // The name as lookups compare it.
    static std::string FoldName(std::string_view name);

private:
    bool Fail(const std::string& what);

    std::vector<THelpFileData> records_;
    std::map<std::string, size_t, std::less<>> index_;  // folded name -> first record
    std::string lastReload_;
};

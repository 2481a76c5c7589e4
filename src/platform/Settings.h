#pragma once
// Reader and writer of sectioned key files ("[SECTION]" lines and "KEY=value" lines).
// Every read goes to the file on disk, so operator edits are seen at the next reload.
//  - a text read gives the default when the key is absent, the stored value (maybe empty) when present;
//  - an integer read gives the default when the key is absent or not a decimal number;
//  - a missing file reads as if every key were absent;
//  - section and key names compare without letter case; blanks around keys and values are
//    ignored; quotes around a value are removed; the first of duplicate keys wins;
//    lines starting with ";" are comments.
// A write changes only the value of that one key in place (creating key, section or file
// when missing) and keeps every other byte of the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SettingsFile {
public:
    explicit SettingsFile(std::string path);

    const std::string& Path() const { return path_; }

    bool HasKey(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // "1"/"true"/"yes"/"on" are true, "0"/"false"/"no"/"off" false; anything else the default.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // Every key of a section in file order (first occurrence of each), for list sections.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;

    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);

    // Parses a whole file's bytes (exposed for tests and fuzzing).
    struct Entry {
        std::string section, key, value;
    };
    static std::vector<Entry> Parse(std::string_view bytes);

private:
    std::string path_;
};

// Strict decimal integer with optional sign and surrounding blanks; false when not a number
// or outside 32 bits.
bool ParseSettingsInteger(std::string_view text, int32_t& out);

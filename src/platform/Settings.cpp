/*
 * Loads the file's bytes anew for each read, cuts them into lines, sorts each line into header,
 * key or neither, and takes the first entry that matches. The object holds just the path, so
 * nothing is cached between calls. WriteString skips Parse and splices the raw bytes at the
 * offsets SplitLines gives. Both paths classify lines through SectionHeader and KeyLine, so a
 * change there alters reading and writing together.
 */
#include "platform/Settings.h"

#include "platform/Paths.h"
#include "platform/TextTrim.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {
// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Strips one matching outer pair. A lone quote or a mixed pair stays as it is. The result is a
// view into the argument, so it lives no longer than that text.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

bool ReadAll(const std::string& path, std::string& out) {
    // Binary mode keeps the line ends as stored, which WriteString needs to put the untouched
    // bytes back unchanged.
    std::ifstream in(ResolvePath(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// One physical line of the file: its bytes without the line end, and where it lies.
struct Line {
    size_t begin, end, next;  // [begin, end) text, next = start of the following line
};

// Accepts CR LF, a lone CR or a lone LF. The ranges cover the input without gaps: "a\r\nb" gives
// {0,1,3} and {3,4,4}. A line end at the very end adds no extra empty line.
std::vector<Line> SplitLines(std::string_view b) {
    std::vector<Line> lines;
    size_t i = 0;
    while (i < b.size()) {
        size_t j = i;
        while (j < b.size() && b[j] != '\r' && b[j] != '\n') ++j;
        size_t next = j;
        if (next < b.size()) {
            if (b[next] == '\r' && next + 1 < b.size() && b[next + 1] == '\n') next += 2;
            else next += 1;
        }
        lines.push_back({i, j, next});
        i = next;
    }
    return lines;
}

bool SectionHeader(std::string_view line, std::string_view& name) {
    line = TrimBlanks(line);
    if (line.size() < 2 || line.front() != '[') return false;
    // The first ']' ends the name and anything after it is ignored, so "[ A ] x" names section
    // "A".
    size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimBlanks(line.substr(1, close - 1));
    return true;
}

bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = TrimBlanks(line);
    // A '[' line without ']' lands here after SectionHeader refuses it; it is no key either, so
    // the current section goes on.
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c". The search runs
    // on the untrimmed line because WriteString repeats it to find the same offset.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
    return !key.empty();
}
}  // namespace

bool ParseSettingsInteger(std::string_view text, int32_t& out) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    bool neg = false;
    size_t i = 0;
    if (text[0] == '-' || text[0] == '+') {
        neg = text[0] == '-';
        i = 1;
    }
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v far from the 64-bit limit however long the text is.
        // The bound is one above INT32_MAX so that "-2147483648" passes; a positive 2147483648 is
        // refused by the range check below.
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

// Keys ahead of the first header get an empty section name. A section whose header appears twice
// yields entries under the same name, so reads see its blocks as one. The entries own their text
// and may outlive the bytes.
std::vector<SettingsFile::Entry> SettingsFile::Parse(std::string_view bytes) {
    std::vector<Entry> entries;
    std::string section;
    for (const Line& l : SplitLines(bytes)) {
        std::string_view line = bytes.substr(l.begin, l.end - l.begin);
        std::string_view name, key, value;
        if (SectionHeader(line, name)) {
            section.assign(name);
        } else if (KeyLine(line, key, value)) {
            // Quotes come off after the blanks are trimmed, so blanks inside the quotes stay part
            // of the value.
            entries.push_back({section, std::string(key), std::string(Unquote(value))});
        }
    }
    return entries;
}

// True also for a key with an empty value, which ReadString with an empty default cannot tell from
// an absent one.
bool SettingsFile::HasKey(std::string_view section, std::string_view key) const {
    std::string bytes;
    if (!ReadAll(path_, bytes)) return false;
    for (const auto& e : Parse(bytes))
        if (SameName(e.section, section) && SameName(e.key, key)) return true;
    return false;
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    std::string bytes;
    if (!ReadAll(path_, bytes)) return std::string(def);
    for (const auto& e : Parse(bytes))
        if (SameName(e.section, section) && SameName(e.key, key)) return e.value;
    return std::string(def);
}

int32_t SettingsFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    std::string bytes;
    if (!ReadAll(path_, bytes)) return def;
    for (const auto& e : Parse(bytes)) {
        if (SameName(e.section, section) && SameName(e.key, key)) {
            int32_t v;
            // The first match decides: if it is not a number the default is returned, and a later
            // duplicate is not tried.
            return ParseSettingsInteger(e.value, v) ? v : def;
        }
    }
    return def;
}

bool SettingsFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    std::string v = ReadString(section, key, "");
    // Trims again because blanks from inside quotes survive parsing. An absent key arrives here as
    // empty text, matches none of the words and ends at the default.
    std::string_view t = TrimBlanks(v);
    for (const char* yes : {"1", "true", "yes", "on"})
        if (SameName(t, yes)) return true;
    for (const char* no : {"0", "false", "no", "off"})
        if (SameName(t, no)) return false;
    return def;
}

std::vector<std::pair<std::string, std::string>> SettingsFile::ReadSection(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string bytes;
    if (!ReadAll(path_, bytes)) return out;
    for (const auto& e : Parse(bytes)) {
        if (!SameName(e.section, section)) continue;
        bool seen = false;
        // Keys differing only in letter case count as duplicates; the first one's spelling and
        // value are kept.
        for (const auto& p : out)
            if (SameName(p.first, e.key)) seen = true;
        if (!seen) out.emplace_back(e.key, e.value);
    }
    return out;
}

bool SettingsFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string bytes;
    ReadAll(path_, bytes);
    std::vector<Line> lines = SplitLines(bytes);
    std::string cur;
    bool inSection = false, sectionSeen = false;
    size_t insertAt = std::string::npos;  // after the last key or header line of the section
    for (const Line& l : lines) {
        std::string_view line = std::string_view(bytes).substr(l.begin, l.end - l.begin);
        std::string_view name, k, v;
        if (SectionHeader(line, name)) {
            // A later block of the same section is not searched. If the key sits there, the line
            // added to this earlier block comes first in the file and wins on reading.
            if (inSection) break;  // the section ended without the key
            inSection = SameName(name, section);
            if (inSection && !sectionSeen) {
                sectionSeen = true;
                insertAt = l.next;
            }
            continue;
        }
        if (!inSection) continue;
        if (KeyLine(line, k, v)) {
            if (SameName(k, key)) {
                // Replace the value in place, keeping the key's spelling and the line end.
                size_t eq = line.find('=');
                // Keeps everything through '=', then drops the old value with its blanks and
                // quotes: "Port = 80" set to 90 becomes "Port =90".
                std::string replaced = bytes.substr(0, l.begin + eq + 1);
                replaced.append(value);
                replaced.append(bytes, l.end, std::string::npos);
                bytes.swap(replaced);
                // Must leave the loop at once: the swap invalidated line, k and v, which point
                // into the old bytes, and the offsets in lines no longer fit.
                goto write;
            }
            insertAt = l.next;
        } else if (!TrimBlanks(line).empty()) {
            // Comment lines move the insertion point but blank ones do not, so a new key goes
            // above the blank lines that separate this section from the next. In
            // "[A]\r\nx=1\r\n\r\n[B]" it goes in at offset 10.
            insertAt = l.next;
        }
    }
    {
        // The enclosing braces are needed: the goto above may not jump into the scope of an
        // initialized variable.
        std::string add = std::string(key) + "=" + std::string(value) + "\r\n";
        if (sectionSeen) {
            // A section whose last line has no line end gets one first.
            if (insertAt == bytes.size() && !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r')
                add = "\r\n" + add;
            bytes.insert(insertAt, add);
        } else {
            // "a=1" without a line end becomes "a=1", "[S]", "k=v" on three lines; with no bytes
            // at all, the text starts at the header.
            if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') bytes += "\r\n";
            bytes += "[" + std::string(section) + "]\r\n" + add;
        }
    }
write:
    return WriteFileReplacing(ResolvePath(path_), bytes, 0644);
}

bool SettingsFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

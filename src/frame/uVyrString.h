#pragma once
// The message translation table: built-in (Korean) texts mapped to the texts of the
// translation file; without a file every text stays as it is. Also the one formatter for
// texts with %s / %d fields, so that no text from a file ever reaches printf as a format.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class GlobalInstances;

class TVyrStringClass {
public:
    static constexpr size_t kHeaderSize = 12;
    static constexpr size_t kTextSize = 200;
    static constexpr size_t kEntrySize = 2 * kTextSize;

    // Missing file: nothing changes. Otherwise the entries are replaced by the file's.
    void LoadFromFile(std::string_view fileName);
    // The same from bytes already in memory (tests, fuzzing).
    void LoadFromBytes(std::string_view bytes);
    // The translated text of the first entry whose source equals the text, else the text.
    std::string GetString(std::string_view text) const;
    int32_t Count() const { return int32_t(entries_.size()); }
    void Clear();

    // True once per text: used to log a refused translated format only once.
    bool FirstFormatComplaint(std::string_view original) const;

private:
    struct Entry {
        std::string source, translated;
    };
    std::vector<Entry> entries_;  // file order
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // source -> first entry with it
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> first_;
    mutable std::set<std::string, std::less<>> formatComplaints_;
};

// The one instance (null until the start-up creates it).
extern TVyrStringClass* VyrStringClass;

// The translation files, in the order they are looked for in the working directory.
extern const char* const kTranslationFiles[4];

// Module start-up: creates the instance in `owner` (which frees it) and loads the first
// translation file that exists.
void InitTranslation(GlobalInstances& owner);

// Tests: installs a table as the instance for the scope and restores the previous one.
class ScopedTranslation {
public:
    explicit ScopedTranslation(std::unique_ptr<TVyrStringClass> table);
    ~ScopedTranslation();
    ScopedTranslation(const ScopedTranslation&) = delete;
    ScopedTranslation& operator=(const ScopedTranslation&) = delete;

private:
    std::unique_ptr<TVyrStringClass> table_;
    TVyrStringClass* previous_;
};

// The text as the translation table gives it (the start-up makes the table before anything
// translates and frees it last).
std::string TranslateText(std::string_view text);

// One argument of FormatText: a text or an integer.
class FormatArg {
public:
    FormatArg(std::string_view text) : isText_(true), text_(text) {}
    FormatArg(const std::string& text) : isText_(true), text_(text) {}
    FormatArg(const char* text) : isText_(true), text_(text ? text : "") {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    FormatArg(T value) : isText_(false), integer_(int64_t(value)) {}

    bool IsText() const { return isText_; }
    std::string_view Text() const { return text_; }
    int64_t Integer() const { return integer_; }

private:
    bool isText_;
    std::string_view text_;
    int64_t integer_ = 0;
};

// printf-like formatting with a typed argument list: %s, %d (also %i), %u, %x and %%, with
// optional "-" / "0" flags and a width of up to three digits. Any other "%" sequence, and a
// specifier without an argument left, is printed as it stands. %s of an integer prints its decimal
// form, %d of a text prints the text.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

// The conversion kinds of a format, in order ("sd" for "%s has %d"); "%%" is none.
std::string FormatSpecifierKinds(std::string_view format);

// Translates the format and fills it. The translated format is used only when its
// conversions match the original's in kind and order; otherwise the original is used and
// one line is logged for that text.
std::string TranslateFormat(std::string_view originalFormat, std::initializer_list<FormatArg> args);

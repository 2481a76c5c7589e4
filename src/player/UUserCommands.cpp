// The '@' command tables' word reader and dispatch.
#include "player/UUserCommands.h"

#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "player/UUser.h"

#include <algorithm>

namespace {

// A cut chat line is split once into at most 16 words, which lookups return by reference. Dispatch
// walks a table from its top and stops at the first row whose word equals word 0, so row order
// decides between equal words. This shared empty string stands in for absent words.
const std::string kNoWord;

// Where char is signed, a byte like 0xB0 is negative and would pass the test without the cast.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string UpperCommandWord(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

TCommandWords::TCommandWords(std::string_view cutLine)
    : line_(cutLine), words_(SplitChatWords(cutLine, &count_)), upper0_(UpperCommandWord(words_[0])) {}

const std::string& TCommandWords::Word(int n) const { return n >= 0 && n < kCount ? words_[size_t(n)] : kNoWord; }

int32_t TCommandWords::Number(int n) const { return StrToIntTrim(Word(n)); }

std::string TCommandWords::RestAfter(int n) const {
    const std::string& word = Word(n);
    if (word.empty()) return {};
    // The words were split at single blanks: word n starts behind the n words and blanks before it.
    size_t at = 0;
    // For "@x ab cd" and n = 1, at becomes 3, then 5, leaving " cd".
    for (int i = 0; i < n; ++i) at += words_[size_t(i)].size() + 1;
    at += word.size();
    return at < line_.size() ? line_.substr(at) : std::string();
}

const std::string& TCommandWords::LastWord() const { return count_ > 0 ? words_[size_t(count_ - 1)] : kNoWord; }

std::string UserCommandWord(const TUserCommand& row) {
    if (row.Source == TWordSource::Configured) return row.Setting ? GameIni().*row.Setting : std::string();
    // ASCII command words stand as written; only the Korean ones pass the translation table.
    return IsAscii(row.Word) ? std::string(row.Word) : TranslateText(row.Word);
}

bool UserCommandMatches(const TUserCommand& row, const TCommandWords& words) {
    const std::string word = UserCommandWord(row);
    // An unset setting would otherwise equal the empty word 0 of an empty line.
    if (word.empty()) return false;
    // Only the typed word is raised, so an Upper row must hold capitals.
    return (row.Case == TCaseRule::Upper ? words.UpperWord0() : words.Word(0)) == word;
}

bool RunUserCommand(std::span<const TUserCommand> table, TUser& user, const TCommandWords& words) {
    for (const TUserCommand& row : table) {
        if (!UserCommandMatches(row, words)) continue;
        // A row without a handler still ends the search as matched.
        if (row.Handler) row.Handler(user, words);
        return true;
    }
    return false;
}

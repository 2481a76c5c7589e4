#pragma once
// The '@' command tables: the reader of a command line's words, the row of a table and the
// dispatch that runs the first row whose word matches word 0.
#include "gamedata/svGameIni.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class TUser;

// The words of a cut chat line as the commands read them. An absent word is an empty text.
class TCommandWords {
public:
    explicit TCommandWords(std::string_view cutLine);

    static constexpr int kCount = 16;
    const std::string& Line() const { return line_; }
    // Word n (0 is the command word); empty for n outside 0..15.
    const std::string& Word(int n) const;
    const std::string& operator[](int n) const { return Word(n); }
    // Word n read as a number: 0 for an empty or non-numeric word.
    int32_t Number(int n) const;
    bool Given(int n) const { return !Word(n).empty(); }
    // The line from just after word n's own place in it (it starts with the blank behind the
    // word); empty when the word is empty or ends the line.
    std::string RestAfter(int n) const;
    // The last of the words the line had (up to 16), empty words included.
    const std::string& LastWord() const;
    // Word 0 with a to z turned into A to Z.
    const std::string& UpperWord0() const { return upper0_; }

private:
    std::string line_;
    int count_ = 0;  // before the words: their split sets it
    std::array<std::string, kCount> words_;
    std::string upper0_;
};

// The text with a to z turned into A to Z (the upper-case rule of command words).
std::string UpperCommandWord(std::string_view text);

// How word 0 is compared with a row's word.
enum class TCaseRule : uint8_t {
    Exact,  // as typed
    Upper,  // after a to z became A to Z
};

using TUserCommandHandler = void (*)(TUser& user, const TCommandWords& words);

// Where a row's word comes from.
enum class TWordSource : uint8_t {
    Translated,  // the row's own word; a Korean word is compared in its translated form
    Configured,  // the game.ini text the row names, compared as configured
};

// One row of a command table.
struct TUserCommand {
    std::string_view Word;  // CP949 bytes (K("...") for Korean words); unused when configured
    TCaseRule Case = TCaseRule::Exact;
    TWordSource Source = TWordSource::Translated;
    std::string TGameIni::*Setting = nullptr;  // the configured word
    TUserCommandHandler Handler = nullptr;
};

// The word a row matches now: the configured text, or the row's word converted and translated.
std::string UserCommandWord(const TUserCommand& row);
// True when word 0 of the line matches the row by its case rule.
bool UserCommandMatches(const TUserCommand& row, const TCommandWords& words);
// Runs the first matching row of the table; false when none matched.
bool RunUserCommand(std::span<const TUserCommand> table, TUser& user, const TCommandWords& words);

// The tables in their matching order: the game masters' first, then everybody's.
std::span<const TUserCommand> GmCommandTable();
std::span<const TUserCommand> PlayerCommandTable();

#pragma once
// The notice window a player sees on entering the game: the agreement text of
// ".\GameAgree.TXT" or, without it, the information text of ".\Information.TXT".
#include <cstdint>
#include <string>
#include <vector>

class TUser;

class TSystemAlert {
public:
    TSystemAlert();  // reads the files
    TSystemAlert(const TSystemAlert&) = delete;
    TSystemAlert& operator=(const TSystemAlert&) = delete;

    // Empties the lines and reads them again from the agreement file, else the information
    // file. Returns what it read, for the operator.
    std::string Reload();
    // The window of the lines to a player who has no window open (nothing without lines):
    // confirm kind 8 with sub-kind 3 (agreement) or 2 (information), then the window state
    // kind 7 with that sub-kind, so that only the window's own answer closes it.
    void ShowTo(TUser& user) const;

    // 1 when the lines come from the agreement file.
    uint8_t AlertMode() const { return alertMode_; }
    const std::vector<std::string>& AlertLines() const { return lines_; }
    uint8_t SubKind() const;
    // The first line; the text is every further line followed by CR.
    std::string Caption() const;
    std::string Text() const;

private:
    uint8_t alertMode_ = 0;
    std::vector<std::string> lines_;
};

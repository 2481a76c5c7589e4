#pragma once
// Text shaping for the terminal screen: display columns of UTF-8 text (Korean and other
// wide characters take two), cutting a line to the screen width, and laying out the key
// help over as many rows as the width needs. Locale independent.
#include <string>
#include <string_view>
#include <vector>

// Columns the text takes on a terminal; control characters count as the one "?" they are
// drawn as.
int TextColumns(std::string_view utf8);
// The longest start of the text that fits in `columns`, never ending inside a character.
// Control characters (from hostile texts too) become "?", a tab a blank; invalid UTF-8
// becomes U+FFFD. With asciiOnly (no UTF-8 terminal) every non-ASCII character is "?".
std::string FitColumns(std::string_view utf8, int columns, bool asciiOnly = false);
// The text over as many rows of at most `columns` as it needs: a line end starts a row, a
// row breaks after the last blank that fits (inside a word only when the word is wider than
// a row). Each row is drawn as FitColumns draws it.
std::vector<std::string> WrapColumns(std::string_view utf8, int columns, bool asciiOnly = false);
// Puts the items in rows of at most `columns`, two blanks apart, in their order; an item
// wider than a row gets a row of its own, cut.
std::vector<std::string> LayOutItems(const std::vector<std::string>& items, int columns);
// One status line of "item, item, ..." form: whole when it fits, else its items (split at the
// commas outside parentheses) laid out as above.
std::vector<std::string> LayOutStatusLine(std::string_view line, int columns);

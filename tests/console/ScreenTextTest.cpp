// Shaping of screen lines: display columns, cutting to the width, the key rows.
#include "console/ScreenText.h"

#include <gtest/gtest.h>

// Each row is checked twice: against the expected text, and by measuring the result again, which
// must fit the width whatever the row expects.
TEST(ScreenText, CutsByDisplayColumnsNeverInsideACharacter) {
    struct Case {
        const char* text;
        int columns;
        const char* fitted;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abc", 10, "abc"},
        {"오전 9:05:01", 80, "오전 9:05:01"},
        {"오전 9:05:01", 4, "오전"},  // two columns each
        {"오전 9:05:01", 3, "오"},    // the second would straddle the edge
        {"a오", 2, "a"},
        {"[오후] x", 1, "["},
        {"tab\there", 9, "tab here"},
        {"esc\x1b[2Jx", 10, "esc?[2Jx"},  // control bytes drawn harmless
        {"bad\xff\xfe!", 10, "bad\xEF\xBF\xBD\xEF\xBF\xBD!"},
        {"e\xCC\x81x", 2, "e\xCC\x81x"},  // a combining accent takes no column
        {"", 5, ""},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitColumns(c.text, c.columns), c.fitted) << c.text << " @" << c.columns;
        EXPECT_LE(TextColumns(FitColumns(c.text, c.columns)), c.columns) << c.text;
    }
    // Two wide characters take 2 columns each, then the space and "9:05" take 5: 4 + 5 = 9.
    EXPECT_EQ(TextColumns("오전 9:05"), 9);
    // With the third argument set, a wide character becomes one '?', neither one per column nor
    // one per byte.
    EXPECT_EQ(FitColumns("오전 x", 80, true), "?? x");
}

TEST(ScreenText, KeyRowsFitTheWidthAndKeepEveryItem) {
    const std::vector<std::string> items = {"1 main 2 gate 3 trace 4 log",
                                            "X exit",
                                            "r reload",
                                            "h help files",
                                            "w rain",
                                            "d delete guild",
                                            "c reset maxima",
                                            "+/- process count",
                                            "</> map",
                                            "s save user data",
                                            "e weather",
                                            ": command"};
    for (int width : {80, 40, 200}) {
        const auto rows = LayOutItems(items, width);
        std::string joined;
        // Rows are glued back with the two spaces that separate items within a row. Equality with
        // the glued item list then shows that no item was lost, reordered or split at a row break.
        for (const auto& r : rows) {
            EXPECT_LE(TextColumns(r), width);
            joined += (joined.empty() ? "" : "  ") + r;
        }
        std::string all;
        for (const auto& i : items) all += (all.empty() ? "" : "  ") + i;
        EXPECT_EQ(joined, all) << width;
        // rfind with position 0 is a starts-with test: the first item must open the first row.
        EXPECT_EQ(rows.front().rfind("1 main 2 gate 3 trace 4 log", 0), 0u);
    }
    EXPECT_LE(LayOutItems(items, 80).size(), 3u);
    // An item wider than the screen is cut, not wrapped.
    EXPECT_EQ(LayOutItems({"abcdef", "gh"}, 4), (std::vector<std::string>{"abcd", "gh"}));
}

TEST(ScreenText, StatusLinesStayWholeWhenTheyFitAndBreakOnlyBetweenItems) {
    const std::string pass = "Main loop pass (last minute, us): last 812, p50 640, p99 4980, max 12040";
    EXPECT_EQ(LayOutStatusLine(pass, 80), std::vector<std::string>{pass});
    // The first row takes 42 columns; two spaces and "p50 640" would make 51, one too many for 50.
    // The comma inside the parentheses is no break point.
    EXPECT_EQ(LayOutStatusLine(pass, 50),
              (std::vector<std::string>{"Main loop pass (last minute, us): last 812", "p50 640  p99 4980  max 12040"}));
    // "a  b" fills the 4 columns exactly. Once a line is broken, the commas between its items give
    // way to two spaces.
    EXPECT_EQ(LayOutStatusLine("a, b, c", 4), (std::vector<std::string>{"a  b", "c"}));
    // Empty input still yields one row, not an empty list.
    EXPECT_EQ(LayOutStatusLine("", 10), std::vector<std::string>{""});
}

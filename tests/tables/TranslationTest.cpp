/*
 * Tests the translation table, from the bytes of its file to translated format strings. The
 * helpers build such files in memory, with a header and a count before pairs of fixed-width texts.
 * The tests load them directly, from disk or through the start-up search, then look texts up. The
 * last ones cover formatting with typed arguments and the rule that a translated format is used
 * only if it takes the same conversions as its source.
 */
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <optional>

using testsupport::TempDir;

namespace {

// One 200-byte text as the file stores it: each byte with its 4-bit halves exchanged.
std::string Scrambled(std::string_view text) {
    // Short texts are padded with zero bytes, which the exchange leaves as zero; longer ones are
    // cut to the field width.
    std::string field(TVyrStringClass::kTextSize, '\0');
    field.replace(0, std::min(text.size(), field.size()), text.substr(0, field.size()));
    // For example 'H', 0x48, becomes 0x84; doing the exchange twice gives the byte back.
    for (char& c : field) c = char(((uint8_t(c) & 0x0F) << 4) | (uint8_t(c) >> 4));
    return field;
}

// A translation file of (translated, source) pairs; `announced` overrides the count.
std::string AcsFile(const std::vector<std::pair<std::string, std::string>>& entries,
                    std::optional<int32_t> announced = std::nullopt) {
    uint32_t count = uint32_t(announced.value_or(int32_t(entries.size())));
    std::string bytes = "ACSFILE1";
    // The count goes out low byte first. An announced -5 becomes FB FF FF FF, which lets a test
    // state a count that the entries do not back.
    for (int i = 0; i < 4; ++i) bytes += char((count >> (8 * i)) & 0xFF);
    for (const auto& [translated, source] : entries) bytes += Scrambled(translated) + Scrambled(source);
    return bytes;
}

}  // namespace

TEST(Translation, TranslatesFirstExactSource) {
    TVyrStringClass table;
    table.LoadFromBytes(AcsFile({{"Hello", K("안녕")},
                                 {"Second", K("안녕")},
                                 {"", "blank translation"},
                                 {"from empty source", ""},
                                 {std::string(200, 'L'), "full width"}}));
    EXPECT_EQ(table.Count(), 5);
    // An empty stored text reads as "New Line" on either side, so the blank translation yields it
    // and the entry with the empty source answers to it; looking up "" still gives "".
    const struct {
        std::string in, out;
    } cases[] = {
        {K("안녕"), "Hello"},
        {"blank translation", "New Line"},
        {"New Line", "from empty source"},
        {"full width", std::string(200, 'L')},
        {K("안녕") + " ", K("안녕") + " "},
        {"BLANK TRANSLATION", "BLANK TRANSLATION"},
        {"", ""},
        {"untranslated", "untranslated"},
    };
    for (const auto& c : cases) EXPECT_EQ(table.GetString(c.in), c.out) << c.in;
}

TEST(Translation, ShortFileKeepsWholeEntriesAndMissingFileKeepsTable) {
    TempDir dir(true);
    std::string bytes = AcsFile({{"one", "1"}, {"two", "2"}, {"three", "3"}});
    // Three entries take 12 + 3 * 400 = 1212 bytes. Dropping the last 200 removes the source text
    // of the third, so only two whole entries remain.
    bytes.resize(bytes.size() - 200);
    dir.Write("t.acs", bytes);
    TVyrStringClass table;
    table.LoadFromFile("t.acs");
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.GetString("2"), "two");
    EXPECT_EQ(table.GetString("3"), "3");
    table.LoadFromFile("missing.acs");
    EXPECT_EQ(table.Count(), 2);

    // Unlike a missing file, bytes that are present but unusable empty the table: a cut header, a
    // negative count and a count with no entries behind it.
    for (const std::string& broken : {std::string("short"), AcsFile({{"x", "y"}}, -5), AcsFile({}, 0x7FFFFFFF)}) {
        table.LoadFromBytes(broken);
        EXPECT_EQ(table.Count(), 0);
    }
}

TEST(Translation, StartUpLoadsFirstExistingFile) {
    const struct {
        std::vector<const char*> present;
        std::string expected;
    } cases[] = {
        {{}, "text"},
        {{"qvdZelk.acs", "gateZelk.acs"}, "qvdZelk.acs"},
        {{"nclZelk.acs"}, "nclZelk.acs"},
        {{"bgsZelk.acs", "nclZelk.acs"}, "bgsZelk.acs"},
    };
    for (const auto& c : cases) {
        TempDir dir(true);
        // Each file translates "text" to its own name, so the answer shows which file was loaded.
        for (const char* name : c.present) dir.Write(name, AcsFile({{name, "text"}}));
        GlobalInstances owner;
        InitTranslation(owner);
        EXPECT_EQ(TranslateText("text"), c.expected);
        owner.Free();
    }
    EXPECT_EQ(VyrStringClass, nullptr);
}

TEST(Translation, FormatsTypedArguments) {
    // An argument's own type decides how it prints, so 7 fits %s and "text" fits %d. Specifiers
    // left without an argument stay as written, and so does %1234d although it has one.
    const struct {
        std::string got, expected;
    } cases[] = {
        {FormatText("%s has %d items", {"Kim", 12}), "Kim has 12 items"},
        {FormatText("%d %% done", {-7}), "-7 % done"},
        {FormatText("[%5d][%-5d][%05d][%3s][%-3s]", {42, 42, -42, "a", "b"}), "[   42][42   ][-0042][  a][b  ]"},
        {FormatText("%u %x", {-1, 255}), "4294967295 ff"},
        {FormatText("%s=%d", {7, "text"}), "7=text"},
        {FormatText("%s %s %n %p %.2f %", {"only"}), "only %s %n %p %.2f %"},
        {FormatText("%1234d", {5}), "%1234d"},
        {FormatText("100%", {}), "100%"},
        {FormatText("%s", {std::string("a\0b", 3)}), std::string("a\0b", 3)},
        {FormatSpecifierKinds("%s has %5d, %% and %u %x %i %q"), "sduxd"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Translation, TranslatedFormatNeedsTheSameConversions) {
    TempDir dir(true);  // log lines go to its log file
    const std::string original = K("%s님에게 %d개");
    auto table = std::make_unique<TVyrStringClass>();
    // The swapped, extra and %n entries differ from their source in the kinds or order of
    // conversions, so the source text is used and the refusal logged once a text. Widths may
    // differ, as in the last entry.
    table->LoadFromBytes(AcsFile({{"%s got %d", original},
                                  {"%d got %s", "swapped %s %d"},
                                  {"%s %s %s %s", "extra %s"},
                                  {"%n%n", "writes %d"},
                                  {"%-8s|%3d", "widths %s %d"}}));
    ScopedTranslation installed(std::move(table));
    ScopedLogCapture log;
    EXPECT_EQ(TranslateFormat(original, {"Kim", 3}), "Kim got 3");
    EXPECT_EQ(TranslateFormat("swapped %s %d", {"Kim", 3}), "swapped Kim 3");
    EXPECT_EQ(TranslateFormat("swapped %s %d", {"Lee", 4}), "swapped Lee 4");
    EXPECT_EQ(TranslateFormat("extra %s", {"Kim"}), "extra Kim");
    EXPECT_EQ(TranslateFormat("writes %d", {1}), "writes 1");
    EXPECT_EQ(TranslateFormat("widths %s %d", {"ab", 5}), "ab      |  5");
    EXPECT_EQ(TranslateFormat("not in table %d", {9}), "not in table 9");
    EXPECT_EQ(log.Count("swapped %s %d"), 1u);
    EXPECT_EQ(log.Count("extra %s"), 1u);
    EXPECT_EQ(log.Count("writes %d"), 1u);
    EXPECT_EQ(log.Lines().size(), 3u);
}

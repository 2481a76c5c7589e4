/*
 * Checks how the game settings are read from an ini file into the one process-wide GameIni object.
 * The tests write a file, or leave it out, then load it and compare single fields with the
 * defaults or the overriding values. Multipliers and divisors exist in two sets, normal and rise,
 * each read from its own section. Since the object is shared, the fixture resets it after each
 * test.
 */
#include "gamedata/svGameIni.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

namespace {
// Fields are named by pointer to member, so one loop can check many settings against their texts.
struct TextCase {
    std::string TGameIni::*field;
    const char* expected;
};
// The rise flag selects which of the two sets the field is read from.
struct IntCase {
    int32_t TMagicValues::*field;
    bool rise;
    int32_t expected;
};
int32_t Factor(const IntCase& c) { return (c.rise ? GameIni().RiseMagicValues : GameIni().MagicValues).*c.field; }

// Leaves the process settings at their defaults for the other tests.
class GameIniTest : public ::testing::Test {
protected:
    void TearDown() override { GameIni() = TGameIni(); }
};
}  // namespace

// The folder has no ini file, so the load yields the built-in values. MUL_ARMORHEAD is 7 in the
// normal set and 8 in the rise set, which shows that the defaults are kept apart.
TEST_F(GameIniTest, DefaultsWithoutAFile) {
    testsupport::TempDir dir(true);
    LoadGameIni(".\\game.ini");
    using G = TGameIni;
    const TextCase texts[] = {
        {&G::WHO, "/WHO"},
        {&G::SERCHSKILL, "@SERCHSKILL"},
        {&G::SEX_FIELD_MAN, "MAN"},
        {&G::GOLD, "GOLD"},
        {&G::GUILD_STONE, "GUILDSTONE"},
        {&G::GUILD_NPCBLACK_NAME, "NPCBLACK"},
        {&G::DEF_BREATHNG, "BREATHNG"},
        {&G::DEF_BREATHNG2, "BREATHNG2"},
        {&G::DEF_PROTECTING2, "PROTECTING2"},
        {&G::EASTSOUTH, "EASTSOUTH"},
        {&G::DEF_CRAFTSMAN, "DRAFTSMAN"},
        {&G::DEF_VIRTUEMAN, "VIRTUEMAN"},
        {&G::DEF_ITEMPROCESS4, "ITEMPROCESS4"},
    };
    for (const TextCase& c : texts) EXPECT_EQ(GameIni().*c.field, c.expected);
    using M = TMagicValues;
    const IntCase ints[] = {
        {&M::MUL_ARMORHEAD, false, 7},    {&M::MUL_ARMORHEAD, true, 8},    {&M::MUL_ACCURACY, false, 0},
        {&M::MUL_KEEPRECOVERY, false, 0}, {&M::MUL_5SECMAGIC, true, 9},    {&M::SKILL_DIV_ATTACKSPEED, false, 25000},
        {&M::MAGIC_DIV_VALUE, true, 10},  {&M::MUL_DAMAGEBODY, false, 23},
    };
    for (const IntCase& c : ints) EXPECT_EQ(Factor(c), c.expected);
    EXPECT_EQ(GameIni().HIDEPAPER_DELAY, 15);
    EXPECT_EQ(GameIni().SHOWPAPER_DELAY, 60);
    EXPECT_EQ(GameIniJobName(4), "DRAFTSMAN");
    EXPECT_EQ(GameIniGradeName(1), "NAMELESSWORKER");
    // Grade 7 has no name, and the lookup answers with an empty text.
    EXPECT_EQ(GameIniGradeName(7), "");
}

// A value that is not a number leaves the default, but a negative delay is accepted as given.
// Divisors must be positive: the two zeros and the -1 are replaced by their defaults, with one log
// line each, which makes the three counted below.
TEST_F(GameIniTest, OverridesAndReload) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    dir.Write("game.ini",
              "[STRINGS]\r\nGOLD=\r\nROPE=BIGROPE\r\n[JOB_SYSTEM]\r\nDEF_CRAFTSMAN=CRAFTSMAN\r\n"
              "[ITEM_VALUES]\r\nHIDEPAPER_DELAY=x\r\nSHOWPAPER_DELAY=-3\r\n"
              "[MAGIC_VALUES]\r\nMUL_AVOID=x\r\nMUL_DAMAGEBODY=30\r\nMAGIC_DIV_VALUE=0\r\nSKILL_DIV_EVENT=-1\r\n"
              "[RISEMAGIC_VALUES]\r\nMUL_ARMORHEAD=3\r\nMUL_ACCURACY=44\r\nSKILL_DIV_DAMAGE=0\r\n");
    LoadGameIni(".\\game.ini");
    EXPECT_EQ(GameIni().GOLD, "");  // present and empty is not absent
    EXPECT_EQ(GameIni().ROPE, "BIGROPE");
    EXPECT_EQ(GameIni().DEF_CRAFTSMAN, "CRAFTSMAN");
    EXPECT_EQ(GameIni().HIDEPAPER_DELAY, 15);
    EXPECT_EQ(GameIni().SHOWPAPER_DELAY, -3);
    using M = TMagicValues;
    // The rise MUL_ACCURACY stays 0 although the file says 44, so that entry has no effect. The
    // armour override of 3 reaches the rise set and leaves the normal 7 alone.
    const IntCase ints[] = {
        {&M::MUL_AVOID, false, 6},          {&M::MUL_DAMAGEBODY, false, 30},    {&M::MAGIC_DIV_VALUE, false, 10},
        {&M::SKILL_DIV_EVENT, false, 5000}, {&M::MUL_ARMORHEAD, true, 3},       {&M::MUL_ARMORHEAD, false, 7},
        {&M::MUL_ACCURACY, true, 0},        {&M::SKILL_DIV_DAMAGE, true, 5000},
    };
    for (const IntCase& c : ints) EXPECT_EQ(Factor(c), c.expected);
    EXPECT_EQ(log.Count("not a usable divisor"), 3u);

    // A reload replaces everything; nothing of the previous file survives.
    dir.Write("game.ini", "[STRINGS]\r\nWHO=/NUGU\r\n");
    LoadGameIni(".\\game.ini");
    EXPECT_EQ(GameIni().GOLD, "GOLD");
    EXPECT_EQ(GameIni().ROPE, "ROPE");
    EXPECT_EQ(GameIni().WHO, "/NUGU");
    EXPECT_EQ(GameIni().MagicValues.MUL_DAMAGEBODY, 23);
    EXPECT_EQ(GameIni().DEF_CRAFTSMAN, "DRAFTSMAN");
}

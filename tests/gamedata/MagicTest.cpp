/*
 * Exercises the magic-art table: how raw cells turn into stored figures, how those figures grow
 * with level, and how arts are found by name or text. Each test builds table text in memory, puts
 * it in a TMagicSources and passes it to LoadAllFromSources. Results are then read either straight
 * from the stored row or from a copy that GetMagicData fills and Calculate works on. The
 * conversion factors come from the global GameIni settings, so a factor has to be set before the
 * load that should use it.
 */
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
using Cells = std::map<std::string, std::string>;

std::string MagicTable(const std::vector<FixtureRow>& rows) {
    return MakeTable("Name", TMagicClass::MagicColumns(), rows);
}
// The column set depends on the table kind, so a row built for one kind does not fit another.
std::string LevelTable(TMagicLevelTable t, const std::vector<FixtureRow>& rows) {
    return MakeTable("Name", TMagicClass::LevelColumns(t), rows);
}

// GameIni is global, so it is put back to defaults both before and after each test; otherwise the
// factors one test changes would leak into the next. The folder member stands before the magic
// table because members are built in declaration order and the table looks for its files while it
// is being constructed.
struct MagicFixture : ::testing::Test {
    testsupport::TempDir dir{true};
    MagicFixture() { GameIni() = TGameIni(); }
    ~MagicFixture() override { GameIni() = TGameIni(); }
    TMagicClass magic;  // no file in the test's folder: starts empty
    // Returns a reference into the loaded table. When the name is missing, the failed expectation
    // is recorded and a shared blank row comes back, so the checks that follow fail normally
    // instead of dereferencing null. ASSERT_NE cannot be used here because it needs a function
    // returning void.
    const TMagicData& Row(std::string_view name) {
        const TMagicData* d = magic.FindMagic(name);
        EXPECT_NE(d, nullptr) << name;
        static const TMagicData none{};
        return d ? *d : none;
    }
};
}  // namespace

// The hundreds of the MagicType cell give the class and the rest the type: 101 is stored as class
// 1, type 1. The class picks the conversion formula, which is why equal cells end up as different
// figures in these rows.
TEST_F(MagicFixture, ConversionByClass) {
    TMagicSources s;
    s.Magic = MagicTable({
        {"BASIC", {{"MagicType", "3"}, {"Accuracy", "50"}, {"AttackSpeed", "20"}, {"DamageBody", "10"}}},
        {"RISE", {{"MagicType", "101"}, {"Accuracy", "50"}, {"KeepRecovery", "11"}, {"EffectColor", "7"}}},
        {"PALMBLANK", {{"MagicType", "200"}}},
        {"PALM50", {{"MagicType", "205"}, {"AttackSpeed", "50"}}},
        {"HIGH", {{"MagicType", "301"}, {"DamageBody", "50"}, {"ArmorBody", "50"}, {"eLife", "9"}}},
        {"HUGE",
         {{"MagicType", "1"},
          {"DamageBody", "1999999999"},
          {"ArmorBody", "-1999999999"},
          {"AttackSpeed", "-1999999999"},
          {"eEnergy", "1999999999"}}},
    });
    // The cells are matched by position, so this row must follow the order of GuildMagicColumns; a
    // column inserted there shifts everything after it.
    const std::string guildRow =
        "GUILDPALM,0:0,0:0,0:0,0:0,0:0,1,200,0,0,60,50,20,20,20,30,20,20,20,10,10,10,10,0,"
        "5,5,5,5,5,G,1,1,1,1,1,\r\n";
    s.GuildMagic = TableHeader("Name", TMagicClass::GuildMagicColumns()) + "\r\n" + guildRow;
    magic.LoadAllFromSources(s);

    const TMagicValues& m = GameIni().MagicValues;
    // Pins the premise of the next check: with a factor of 0, the accuracy cell of 50 converts to
    // 0.
    EXPECT_EQ(m.MUL_ACCURACY, 0);
    EXPECT_EQ(Row("BASIC").BaseLifeData.Accuracy, 0);
    // The cell is subtracted from 120, so a larger cell gives a smaller stored figure: 20 leaves
    // 100 before scaling, 60 leaves only 60.
    EXPECT_EQ(Row("BASIC").BaseLifeData.AttackSpeed, (120 - 20) * m.MUL_ATTACKSPEED / m.MAGIC_DIV_VALUE);
    EXPECT_EQ(Row("BASIC").BaseLifeData.DamageBody, (10 + m.ADD_DAMAGE) * m.MUL_DAMAGEBODY / m.MAGIC_DIV_VALUE);
    // The row has no EffectColor cell, and the stored colour is then 1 rather than 0; RISE below
    // keeps its explicit 7.
    EXPECT_EQ(Row("BASIC").EffectColor, 1);
    EXPECT_EQ(Row("RISE").BaseLifeData.Accuracy, 30);
    // In integer arithmetic this is 121 / 22 = 5, plus 70, giving 75.
    EXPECT_EQ(Row("RISE").BaseLifeData.KeepRecovery, 11 * 11 / 22 + 70);
    EXPECT_EQ(Row("RISE").EffectColor, 7);
    EXPECT_EQ(Row("RISE").MagicClass, 1);
    EXPECT_EQ(Row("RISE").MagicType, 1);
    // Palm arts have their own speed formula: a blank cell gives 201 and a cell of 50 gives 137,
    // while Recovery is 50 for both.
    EXPECT_EQ(Row("PALMBLANK").BaseLifeData.AttackSpeed, 201);
    EXPECT_EQ(Row("PALMBLANK").BaseLifeData.Recovery, 50);
    EXPECT_EQ(Row("PALM50").BaseLifeData.AttackSpeed, 137);
    EXPECT_EQ(Row("PALM50").BaseLifeData.Recovery, 50);
    const TMagicData& high = Row("HIGH");
    // For MagicType 301 the filled cells are not carried over: damage, armour and the raw life
    // cost all stay 0.
    EXPECT_EQ(high.BaseLifeData.DamageBody, 0);
    EXPECT_EQ(high.BaseLifeData.ArmorBody, 0);
    EXPECT_EQ(high.EventCostRaw[mcLife], 0);
    const TMagicData& guild = Row("GUILDPALM");  // class 2 in the guild table converts as class 0
    EXPECT_EQ(guild.boGuildMagic, 1);
    EXPECT_EQ(guild.BaseLifeData.AttackSpeed, (120 - 60) * m.MUL_ATTACKSPEED / m.MAGIC_DIV_VALUE);
    EXPECT_EQ(guild.KeepMin[mcEnergy], 10);
    EXPECT_TRUE(guild.ViewName.Empty());
    // Cells near the 32-bit limits wrap instead of overflowing (the sanitizer build would stop).
    const TMagicData& huge = Row("HUGE");
    // The raw cost keeps the cell's value unscaled. The two calls after it have no expected
    // figures; they only have to run through with inputs this large.
    EXPECT_EQ(huge.EventCostRaw[mcEnergy], 1999999999);
    TMagicData copy;
    ASSERT_TRUE(magic.GetMagicData("HUGE", copy, 2000000000));
    magic.Calculate(copy);
}

// No figures are compared; the test passes when loading and calculating finish. For row A the sum
// alone is -2000000000 + INT_MIN = -4147483648, far outside 32 bits, before INT_MAX multiplies it.
// A divisor of 1 keeps the product from being scaled down.
TEST_F(MagicFixture, ExtremeFactorsWrap) {
    GameIni().MagicValues.MUL_DAMAGEBODY = INT_MAX;
    GameIni().MagicValues.ADD_DAMAGE = INT_MIN;
    GameIni().MagicValues.MAGIC_DIV_VALUE = 1;
    GameIni().RiseMagicValues.MUL_ATTACKSPEED = INT_MIN;
    TMagicSources s;
    // A is class 0 and reads MagicValues, while B is class 1 and reads RiseMagicValues, so both
    // sets of extreme factors are used.
    s.Magic =
        MagicTable({{"A", {{"MagicType", "0"}, {"DamageBody", "-2000000000"}}},
                    {"B", {{"MagicType", "100"}, {"AttackSpeed", "-2000000000"}, {"KeepRecovery", "2000000000"}}}});
    magic.LoadAllFromSources(s);
    TMagicData d;
    for (const char* n : {"A", "B"}) {
        ASSERT_TRUE(magic.GetMagicData(n, d, 2000000000));
        magic.Calculate(d);
    }
}

TEST_F(MagicFixture, CalculateByClass) {
    TMagicSources s;
    s.Magic = MagicTable({
        {"RISEACC", {{"MagicType", "108"}, {"Accuracy", "100"}}},
        {"RISEHIT", {{"MagicType", "100"}}},
        {"PALM", {{"MagicType", "200"}, {"Avoid", "50"}}},
        {"GUARD", {{"MagicType", "9"}, {"ArmorBody", "100"}}},
    });
    s.Level[mltAddPalmDamage] =
        LevelTable(mltAddPalmDamage, {{"1", {{"StartSkill", "1"}, {"EndSkill", "9999"}, {"LongAvoid", "12"}}}});
    s.Level[mltAddArmor] =
        LevelTable(mltAddArmor, {{"1", {{"StartSkill", "1"}, {"EndSkill", "9999"}, {"ArmorBody", "50"}}}});
    magic.LoadAllFromSources(s);
    // Gives the calculated figures of an art at a chosen level. The level is written over the one
    // from the lookup, so no matching experience has to be found, and it must be set before
    // Calculate, which derives LifeData from it.
    auto at = [&](const char* name, int32_t level) {
        TMagicData d;
        EXPECT_TRUE(magic.GetMagicData(name, d, 0));
        d.SkillLevel = level;
        magic.Calculate(d);
        return d.LifeData;
    };
    // The rise accuracy grows from almost nothing to the base figure.
    EXPECT_EQ(at("RISEACC", 100).Accuracy, 1);
    EXPECT_EQ(at("RISEACC", 9999).Accuracy, 60);  // the base figure: 100 x 6 / 10
    // Type 8 is no weapon art: no rise bonus.
    EXPECT_EQ(at("RISEACC", 100).DamageBody, 0);
    // RISEHIT has no damage or armour cells, so these figures come wholly from the bonus for rise
    // weapon arts.
    EXPECT_EQ(at("RISEHIT", 100).DamageBody, 300);
    EXPECT_EQ(at("RISEHIT", 100).ArmorBody, 100);
    EXPECT_EQ(at("RISEHIT", 9999).DamageHead, 200);
    // The base is 50 * 2 / 10 + 10 = 20. At level 9999 the growth equals the base, so the result
    // is 40.
    const int32_t palmAvoid = 50 * 2 / 10 + 10;
    EXPECT_EQ(at("PALM", 9999).Avoid, palmAvoid + palmAvoid * 9999 / 9999);
    // The row has no LongAvoid cell; the 12 comes from the palm level table, whose row spans
    // levels 1 to 9999.
    EXPECT_EQ(at("PALM", 100).LongAvoid, 12);
    const int32_t armor = 100 * GameIni().MagicValues.MUL_ARMORBODY / GameIni().MagicValues.MAGIC_DIV_VALUE;
    const int32_t grown = armor + armor * 100 / GameIni().MagicValues.SKILL_DIV_ARMOR;
    // The level table's 50 is a percentage of the armour after growth, not of the base. If grown
    // were 41, the addition would be 50 * 41 / 100 = 20, for 61 in all.
    EXPECT_EQ(at("GUARD", 100).ArmorBody, grown + 50 * grown / 100);
}

// Overlapping ranges are settled differently by table. For add damage a later row overwrites an
// earlier one, so level 500, covered by a, b and c, gives 3. For consumed energy the first
// matching row wins, so 4000 gives 10 although the second row covers it too.
TEST_F(MagicFixture, LevelTables) {
    TMagicSources s;
    s.Level[mltAddDamage] =
        LevelTable(mltAddDamage, {
                                     {"a", {{"StartSkill", "-5"}, {"EndSkill", "20000"}, {"DamageBody", "1"}}},
                                     {"b", {{"StartSkill", "100"}, {"EndSkill", "500"}, {"DamageBody", "2"}}},
                                     {"c", {{"StartSkill", "300"}, {"EndSkill", "800"}, {"DamageBody", "3"}}},
                                     {"d", {{"StartSkill", "900"}, {"EndSkill", "850"}, {"DamageBody", "4"}}},
                                 });
    s.Level[mltConsumeEnergy] = LevelTable(
        mltConsumeEnergy, {
                              {"0", {{"StartSkill", "1"}, {"EndSkill", "5000"}, {"ConsumePercent", "10"}}},
                              {"1", {{"StartSkill", "1"}, {"EndSkill", "9999999"}, {"ConsumePercent", "20"}}},
                          });
    s.Level[mltRelation] = LevelTable(mltRelation, {{"0", {{"WindOfHand1", "7"}, {"WindOfHand6", "8"}}}});
    s.Level[mltPowerLevel] =
        LevelTable(mltPowerLevel, {
                                      {"1", {{"ViewName", "L1"}, {"PowerValue", "0"}, {"Damage", "5"}}},
                                      {"2", {{"ViewName", "L2"}, {"PowerValue", "100"}}},
                                      {"4", {{"ViewName", "L4"}, {"PowerValue", "300"}}},
                                      {"100", {{"ViewName", "X"}}},
                                  });
    s.Level[mltEnergyLimit] =
        LevelTable(mltEnergyLimit, {{"10", {{"LimitEnergy", "99"}}}, {"11", {{"LimitEnergy", "5"}}}});
    magic.LoadAllFromSources(s);
    EXPECT_EQ(magic.GetAddDamageBody(0), 0);
    EXPECT_EQ(magic.GetAddDamageBody(10000), 0);
    // Row a runs from -5 to 20000, but only levels 1 to 9999 take its value; 0 and 10000 answer 0.
    EXPECT_EQ(magic.GetAddDamageBody(1), 1);
    EXPECT_EQ(magic.GetAddDamageBody(9999), 1);
    EXPECT_EQ(magic.GetAddDamageBody(299), 2);
    EXPECT_EQ(magic.GetAddDamageBody(500), 3);
    EXPECT_EQ(magic.GetAddDamageBody(850), 1);  // the reversed row changed nothing
    EXPECT_EQ(magic.GetConsumePercent(4000), 10);
    EXPECT_EQ(magic.GetConsumePercent(6000), 20);
    EXPECT_EQ(magic.GetConsumePercent(0), 0);
    EXPECT_EQ(magic.GetWindOfHand(0, 0), 7);
    // Columns count from 1 and the index from 0, so WindOfHand6 is index 5, and index 6 is already
    // outside.
    EXPECT_EQ(magic.GetWindOfHand(0, 5), 8);
    EXPECT_EQ(magic.GetWindOfHand(0, 6), 0);
    EXPECT_EQ(magic.GetWindOfHand(6, 0), 0);
    EXPECT_EQ(magic.GetWindOfHand(-1, 3), 0);
    // Level 3 has no row, and the search stops at that gap: 1000 exceeds the 300 of level 4, yet
    // the answer is 2. Level 4 can still be read directly by number, as the name check shows.
    EXPECT_EQ(magic.GetPowerLevel(1000), 2);
    EXPECT_EQ(magic.GetPowerLevel(50), 1);
    EXPECT_EQ(magic.GetPowerLevelName(4), "L4");
    EXPECT_EQ(magic.GetPowerLevelName(100), "");
    EXPECT_EQ(magic.GetPowerLevelDamage(1), 5);
    EXPECT_EQ(magic.GetLimitEnergy(10), 99);
    // The table has a row for 11, but it is out of range, so the answer is -1 and not its 5.
    EXPECT_EQ(magic.GetLimitEnergy(11), -1);

    // A reload without files resets only add damage, add armour and power levels.
    magic.LoadAllFromSources(TMagicSources{});
    EXPECT_EQ(magic.GetAddDamageBody(500), 0);
    EXPECT_EQ(magic.GetPowerLevel(1000), 0);
    EXPECT_EQ(magic.GetConsumePercent(4000), 10);
    EXPECT_EQ(magic.GetWindOfHand(0, 0), 7);
    EXPECT_EQ(magic.GetLimitEnergy(10), 99);
}

TEST_F(MagicFixture, LookupsAndRowNames) {
    TMagicSources s;
    s.Magic = MagicTable({
        {"FENCING", {{"MagicType", "1"}, {"ViewName", "F1"}}},
        {"FENCING", {{"MagicType", "2"}, {"ViewName", "F2"}}},
        {"ABCDEFGHIJKLMNOPQRS", {{"MagicType", "1"}}},
        {"LONGVIEW", {{"ViewName", "ABCDEFGHIJKLMNOPQRSTU"}}},
    });
    ScopedLogCapture log;
    magic.LoadAllFromSources(s);
    // The count includes both FENCING rows, since a repeat is stored although lookups stop at the
    // first one.
    EXPECT_EQ(magic.MagicCount(), 3);  // the 19-byte name is refused; the repeat stays unreachable
    EXPECT_EQ(Row("FENCING").ViewName.Str(), "F1");
    // A view name that is too long is cut to 18 bytes, whereas a row name that is too long drops
    // the whole row. The next check confirms that no shortened name was stored.
    EXPECT_EQ(Row("LONGVIEW").ViewName.Str(), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(magic.FindMagic("ABCDEFGHIJKLMNOPQR"), nullptr);

    TMagicData d;
    ASSERT_TRUE(magic.GetMagicDataByString("FENCING:500", d));
    EXPECT_EQ(d.SkillExp, 500);
    // The text form ends with a colon, and the parser accepts it with or without one. A missing
    // number reads as experience 0.
    EXPECT_EQ(TMagicClass::GetMagicString(d), "FENCING:500:");
    ASSERT_TRUE(magic.GetMagicDataByString("FENCING", d));
    EXPECT_EQ(d.SkillExp, 0);
    // Every experience of the 32-bit range comes back through the text form.
    for (int32_t exp : {2100000000, INT32_MAX, INT32_MIN}) {
        d.SkillExp = exp;
        TMagicData back;
        ASSERT_TRUE(magic.GetMagicDataByString(TMagicClass::GetMagicString(d), back));
        EXPECT_EQ(back.SkillExp, exp);
    }
    const size_t before = log.Lines().size();
    EXPECT_FALSE(magic.GetMagicDataByString("", d));
    EXPECT_FALSE(magic.GetMagicDataByString(":5", d));
    EXPECT_EQ(log.Lines().size(), before);  // empty names log nothing
    EXPECT_FALSE(magic.GetMagicData("NOSUCH", d, 5));
    // This must be an ASSERT, because back() on an empty list is undefined.
    ASSERT_EQ(log.Lines().size(), before + 1);
    EXPECT_EQ(log.Lines().back(), "Magic Not Found  NOSUCH");
    // A failed lookup also blanks the output, so the FENCING data left in d from earlier does not
    // survive.
    EXPECT_TRUE(d.Name.Empty());
    EXPECT_EQ(d.SkillExp, 0);
}

TEST_F(MagicFixture, GuildRowsConvertAsRiseOrPlainAndNeverShadowAnArt) {
    TMagicSources s;
    s.Magic = MagicTable({{"BASIC", {{"MagicType", "3"}, {"MinRange", "2"}}}});
    // A guild table with the optional art columns too: ranges and delays are still not taken.
    std::vector<std::string_view> columns = TMagicClass::GuildMagicColumns();
    // The same columns are filled for GRISE below, so the zeros expected there show that the
    // values are ignored, not that they were absent.
    for (std::string_view extra : {"MinRange", "MaxRange", "ShootDelay", "EffectDelay", "ViewName"})
        columns.push_back(extra);
    s.GuildMagic = MakeTable("Name", columns,
                             {{"GRISE",
                               {{"MagicType", "101"},
                                {"Accuracy", "50"},
                                {"MinRange", "3"},
                                {"MaxRange", "9"},
                                {"ShootDelay", "40"},
                                {"EffectDelay", "40"},
                                {"ViewName", "Shown"}}},
                              {"GPALM", {{"MagicType", "205"}, {"AttackSpeed", "50"}}},
                              {"BASIC", {{"MagicType", "5"}}}});
    ClearDataFaults();
    magic.LoadAllFromSources(s);
    const TMagicData& rise = Row("GRISE");
    EXPECT_EQ(rise.boGuildMagic, 1);
    EXPECT_EQ(rise.MagicClass, 1);
    EXPECT_EQ(rise.BaseLifeData.Accuracy, 30) << "converted as a rise art";
    EXPECT_EQ(rise.MinRange, 0);
    EXPECT_EQ(rise.MaxRange, 0);
    EXPECT_EQ(rise.ShootDelay, 0);
    EXPECT_EQ(rise.EffectDelay, 0);
    EXPECT_TRUE(rise.ViewName.Empty());
    const TMagicValues& m = GameIni().MagicValues;
    // The same cell of 50 under MagicType 205 gives 137 in the art table; here the class 0 formula
    // applies.
    EXPECT_EQ(Row("GPALM").BaseLifeData.AttackSpeed, (120 - 50) * m.MUL_ATTACKSPEED / m.MAGIC_DIV_VALUE)
        << "any other class converts as class 0";
    // The art table's row keeps its name; the guild row of the same name is a data fault.
    EXPECT_EQ(Row("BASIC").boGuildMagic, 0);
    EXPECT_EQ(Row("BASIC").MagicType, 3);
    // Only faults that mention BASIC are counted, so other faults from the same load do not
    // disturb the check.
    size_t named = 0;
    for (const auto& f : DataFaults()) named += f.find("BASIC") != std::string::npos;
    EXPECT_EQ(named, 1u);
    ClearDataFaults();
}

TEST_F(MagicFixture, NewFactorsTakeEffectAtTheNextLoadOnly) {
    TMagicSources s;
    s.Magic = MagicTable({{"BASIC", {{"MagicType", "3"}, {"AttackSpeed", "20"}}}});
    magic.LoadAllFromSources(s);
    // Kept as a plain number, because the row itself is converted again by the second load.
    const int32_t before = Row("BASIC").BaseLifeData.AttackSpeed;
    GameIni().MagicValues.MUL_ATTACKSPEED *= 2;  // a game.ini reload
    EXPECT_EQ(Row("BASIC").BaseLifeData.AttackSpeed, before);
    magic.LoadAllFromSources(s);
    EXPECT_EQ(Row("BASIC").BaseLifeData.AttackSpeed,
              (120 - 20) * GameIni().MagicValues.MUL_ATTACKSPEED / GameIni().MagicValues.MAGIC_DIV_VALUE);
    // Guards the check above: if the factor were 0, doubling it would change nothing and the
    // comparison would prove little.
    EXPECT_NE(Row("BASIC").BaseLifeData.AttackSpeed, before);
}

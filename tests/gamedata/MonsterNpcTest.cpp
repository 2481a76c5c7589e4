/*
 * Checks how monster and NPC tables turn CSV-like bytes into records: which column fills which
 * field, how item lists are parsed, where long texts are cut, and how a human-shaped monster's
 * look block is built. A test builds table bytes with the helpers below, hands them to
 * LoadFromBytes and reads the records back by name or index. Loading also writes to shared
 * globals: held-item chances go into RandomClass, refusals and cuts into DataFaults, misses into
 * the log. Items and arts are looked up through ItemClass and MagicClass while the monster table
 * loads, so those two must be filled first.
 */
#include "gamedata/svMonster.h"

#include "gamedata/svNpc.h"

#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svRandom.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>

namespace {
using Cells = std::map<std::string, std::string>;

// Joins the plain columns and the look columns into one header. The two lists are kept apart
// because the loader asks for the look columns only when a row has a player-looking MonType; a
// table built from this joined list therefore never logs a missing field for them.
std::vector<std::string_view> MonsterAndLookColumns() {
    std::vector<std::string_view> c = TMonsterClass::Columns();
    for (std::string_view l : TMonsterClass::LookColumns()) c.push_back(l);
    return c;
}
// Rows name only the cells they care about, and the header still lists the full column set. Tests
// that need the look columns absent call MakeTable directly with TMonsterClass::Columns().
std::string MonsterTable(const std::vector<FixtureRow>& rows) {
    return MakeTable("Name", MonsterAndLookColumns(), rows);
}
std::string NpcTable(const std::vector<FixtureRow>& rows) { return MakeTable("Name", TNpcClass::Columns(), rows); }

// Member order matters here. The folder comes first, so the table constructors look for their
// files inside it, and RandomClass is installed before the two tables because loading a row
// registers chances there. Destruction runs in reverse, so the tables go before the RandomClass
// instance and the folder goes last.
struct CreatureFixture : ::testing::Test {
    testsupport::TempDir dir{true};
    // The body runs after the members are built, so the fault list is cleared of whatever the
    // table constructors may have added, and a test counts only faults from its own loads.
    CreatureFixture() {
        GameIni() = TGameIni();
        ClearDataFaults();
    }
    // The settings and the fault list are process-wide, so they are reset here as well, to keep
    // one test's faults out of the tests that follow in other fixtures.
    ~CreatureFixture() override {
        GameIni() = TGameIni();
        ClearDataFaults();
    }
    ScopedGlobal<TRandomClass> random{RandomClass, std::make_unique<TRandomClass>()};
    // No files in the test's folder: every table starts empty.
    TMonsterClass monsters;
    TNpcClass npcs;

    // Returns the table's own record, not a copy, so tests may compare its address. An unknown
    // name is reported as a failure and then answered with a zeroed static record, which lets the
    // remaining checks run instead of dereferencing null.
    const TMonsterData& Monster(std::string_view name) {
        const TMonsterData* d = monsters.FindMonster(name);
        EXPECT_NE(d, nullptr) << name;
        static const TMonsterData none{};
        return d ? *d : none;
    }
    // Works like Monster above, for the NPC table: a miss fails the test but still yields a zeroed
    // record to read from.
    const TNpcData& Npc(std::string_view name) {
        const TNpcData* d = npcs.FindNpc(name);
        EXPECT_NE(d, nullptr) << name;
        static const TNpcData none{};
        return d ? *d : none;
    }
};

// Items and arts installed as at start-up, before the monster table loads.
struct LoadedAfterItemsFixture : CreatureFixture {
    // These globals are installed after the base fixture has built its monster table. That is
    // early enough, because the table is still empty then and the tests load their rows only in
    // their bodies, after this constructor has finished.
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magic{MagicClass, std::make_unique<TMagicClass>()};
    LoadedAfterItemsFixture() {
        // Each item gets its own WearShape, so a shape byte in a look block tells exactly which
        // item it came from. UNDER also has Color 77, which differs from the 9 its cell will ask
        // for, so the test can tell which of the two colours was used.
        std::vector<FixtureRow> rows = {
            {"BODY", {{"WearShape", "11"}, {"Color", "5"}}},
            {"GLOVE", {{"WearShape", "12"}}},
            {"UNDER", {{"WearShape", "13"}, {"Color", "77"}}},
            {"SHOE", {{"WearShape", "14"}}},
            {"DOWN", {{"WearShape", "15"}}},
            {"OVER", {{"WearShape", "16"}}},
            {"HAIR", {{"WearShape", "17"}}},
            {"CAP", {{"WearShape", "18"}}},
        };
        // Ten weapons, W0 to W9, one for each hit type: W3, for instance, has HitType 3 and
        // WearShape 43. The shape identifies the weapon and the hit type selects the motion byte.
        for (int h = 0; h <= 9; ++h)
            rows.push_back(
                {"W" + std::to_string(h), {{"WearShape", std::to_string(40 + h)}, {"HitType", std::to_string(h)}}});
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), rows));
        TMagicSources s;
        // A single art with a nonzero DamageBody, so that a copied attack magic can be told from a
        // zeroed one.
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(),
                            {{"FENCING", {{"MagicType", "1"}, {"ViewName", "Fence"}, {"DamageBody", "30"}}}});
        magic->LoadAllFromSources(s);
    }
};

// Copies the look block byte for byte, so a comparison covers the gaps between named fields too.
// The array length comes from sizeof, and the tests compare it with 52-byte arrays; a change in
// the size of TMonsterLook therefore stops this file from compiling.
std::array<uint8_t, sizeof(TMonsterLook)> LookBytes(const TMonsterLook& look) {
    std::array<uint8_t, sizeof(TMonsterLook)> b{};
    std::memcpy(b.data(), &look, sizeof look);
    return b;
}
}  // namespace

TEST(ChanceItemList, EndsAtTheFirstBadEntry) {
    // The text is a flat run of name:count:chance triples joined by colons. Reading stops at the
    // first triple that is incomplete or has a count below 1, and what was read before it is kept.
    // A bad chance does not stop the list, it becomes 1.
    struct Case {
        std::string text;
        int slots;
        std::vector<std::tuple<std::string, int32_t, int32_t>> want;
    };
    const Case cases[] = {
        {"Sword:2:0:Bow:0:5", 5, {{"Sword", 2, 1}}},  // a count below 1 ends the list
        {"GOLD:5", 5, {}},                            // no chance field
        {"GOLD:5:", 5, {}},                           // an empty chance field
        {"", 5, {}},
        {":1:1:B:1:1", 5, {}},  // an empty name
        {"A::3:B:1:1", 5, {}},  // an empty count field
        {"A:x:3", 5, {}},       // a count that is no number counts 0
        {"A:-1:3", 5, {}},
        {"A:1:5:", 5, {{"A", 1, 5}}},  // an empty remainder
        {"A:1:5:B", 5, {{"A", 1, 5}}},
        {"A:1:-7:B: 3:x", 5, {{"A", 1, 1}, {"B", 3, 1}}},      // chances below 1 count as 1
        {"A:1:1:B:2:2:C:3:3", 2, {{"A", 1, 1}, {"B", 2, 2}}},  // slots full
    };
    for (const Case& c : cases) {
        // Five entries cover the largest slot count in the cases. The parser is told c.slots
        // rather than the array size, so the case with 2 slots must leave the third triple, C:3:3,
        // unread.
        TChanceListEntry out[5];
        const int n = ReadChanceItemList(c.text, out, c.slots);
        // The count is asserted, not just expected, because the loop below indexes c.want with it;
        // a longer result would read past the end of the expected list.
        ASSERT_EQ(size_t(n), c.want.size()) << c.text;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].Name, std::get<0>(c.want[size_t(i)])) << c.text;
            EXPECT_EQ(out[i].Count, std::get<1>(c.want[size_t(i)])) << c.text;
            EXPECT_EQ(out[i].Chance, std::get<2>(c.want[size_t(i)])) << c.text;
        }
    }
}

TEST_F(CreatureFixture, MonsterListsAndRegisteredChances) {
    // Builds I1:1:10:I2:2:20: and so on up to I12:12:120:, two triples more than the ten held
    // slots, with count i and chance i times 10 so that a shifted entry shows up as a wrong
    // number.
    std::string twelve;
    for (int i = 1; i <= 12; ++i)
        twelve += "I" + std::to_string(i) + ":" + std::to_string(i) + ":" + std::to_string(i * 10) + ":";
    monsters.LoadFromBytes(MonsterTable({
        {"ORC", {{"FallItem", "Sword:2:0:Bow:0:5"}, {"HaveItem", twelve}}},
        {"RAT", {{"FallItem", "GOLD:5"}, {"HaveItem", "GOLD:5"}}},
    }));
    const TMonsterData& orc = Monster("ORC");
    // The drop list follows the same parsing rules: Sword's chance 0 is stored as 1, and Bow's
    // count 0 ends the list, so slot 1 stays empty.
    EXPECT_EQ(orc.FallItem[0].Name, "Sword");
    EXPECT_EQ(orc.FallItem[0].Count, 2);
    EXPECT_EQ(orc.FallItem[0].Chance, 1);
    EXPECT_TRUE(orc.FallItem[1].Name.Empty());
    for (int i = 0; i < 10; ++i) {
        const std::string item = "I" + std::to_string(i + 1);
        EXPECT_EQ(orc.HaveItem[i].Name, item);
        EXPECT_EQ(orc.HaveItem[i].Count, i + 1);
        // A held item's chance is found in RandomClass under the pair of item name and monster
        // name, with the chance as Range. I3 of ORC has Range 30. A drop item keeps its chance in
        // the slot itself instead.
        const TRandomData* r = RandomClass->Find(item, "ORC");
        ASSERT_NE(r, nullptr) << item;
        EXPECT_EQ(r->Range, (i + 1) * 10);
    }
    // Ten held items registered; neither the eleventh nor any drop slot.
    EXPECT_EQ(RandomClass->Count(), 10);
    // I11 is past the last held slot, so it is neither stored nor registered. Sword is in the drop
    // list, which registers nothing.
    EXPECT_EQ(RandomClass->Find("I11", "ORC"), nullptr);
    EXPECT_EQ(RandomClass->Find("Sword", "ORC"), nullptr);
    // GOLD:5 has no chance field, so the triple is incomplete and both kinds of list stay empty.
    // It adds no registration either, which is why the count above is exactly 10.
    const TMonsterData& rat = Monster("RAT");
    EXPECT_TRUE(rat.FallItem[0].Name.Empty());
    EXPECT_TRUE(rat.HaveItem[0].Name.Empty());
}

// NPC rows share the triple format but have five held slots. SELLER lists six items, A to F, so F
// is dropped and not registered, and the total is 3 for GUARD plus 5 for SELLER.
TEST_F(CreatureFixture, NpcHeldItems) {
    npcs.LoadFromBytes(NpcTable({
        {"GUARD", {{"HaveItem", "Herb:3:10:Ore:1:1:Cloth:2:0"}}},
        {"SELLER", {{"HaveItem", "A:1:2:B:1:2:C:1:2:D:1:2:E:1:2:F:1:2"}}},
    }));
    const TNpcData& guard = Npc("GUARD");
    const std::pair<const char*, int32_t> want[] = {{"Herb", 3}, {"Ore", 1}, {"Cloth", 2}};
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(guard.HaveItem[i].Name, want[i].first);
        EXPECT_EQ(guard.HaveItem[i].Count, want[i].second);
    }
    EXPECT_TRUE(guard.HaveItem[3].Name.Empty());
    ASSERT_NE(RandomClass->Find("Cloth", "GUARD"), nullptr);
    EXPECT_EQ(RandomClass->Find("Herb", "GUARD")->Range, 10);
    // Cloth was given chance 0, which is registered as 1, the same lower bound the drop list uses.
    EXPECT_EQ(RandomClass->Find("Cloth", "GUARD")->Range, 1);
    EXPECT_EQ(Npc("SELLER").HaveItem[4].Name, "E");
    EXPECT_EQ(RandomClass->Find("F", "SELLER"), nullptr);
    EXPECT_EQ(RandomClass->Count(), 3 + 5);
}

// Every plain column lands in its own field: a mix-up of two names shows as a wrong value.
TEST_F(CreatureFixture, EveryColumnLandsInItsField) {
    using MonsterField = std::function<int64_t(const TMonsterData&)>;
    // Pairs each column name with a reader for the field it must fill. The position in this list
    // is used three times: as the row number, as the column that row fills, and as the base of the
    // cell's value. Entries can be added freely as long as the numeric values still fit their
    // fields.
    const std::vector<std::pair<std::string, MonsterField>> monsterInts = {
        {"Animate", [](auto& d) { return d.Animate; }},
        {"WalkSpeed", [](auto& d) { return d.WalkSpeed; }},
        {"Damage", [](auto& d) { return d.Damage; }},
        {"DamageHead", [](auto& d) { return d.DamageHead; }},
        {"DamageArm", [](auto& d) { return d.DamageArm; }},
        {"DamageLeg", [](auto& d) { return d.DamageLeg; }},
        {"AttackSpeed", [](auto& d) { return d.AttackSpeed; }},
        {"Avoid", [](auto& d) { return d.Avoid; }},
        {"Accuracy", [](auto& d) { return d.Accuracy; }},
        {"Recovery", [](auto& d) { return d.Recovery; }},
        {"SpendLife", [](auto& d) { return d.SpendLife; }},
        {"Armor", [](auto& d) { return d.Armor; }},
        {"HitArmor", [](auto& d) { return d.HitArmor; }},
        {"Life", [](auto& d) { return d.Life; }},
        {"Shape", [](auto& d) { return d.Shape; }},
        {"EscapeLife", [](auto& d) { return d.EscapeLife; }},
        {"ViewWidth", [](auto& d) { return d.ViewWidth; }},
        {"VassalCount", [](auto& d) { return d.VassalCount; }},
        {"ActionWidth", [](auto& d) { return d.ActionWidth; }},
        {"AttackType", [](auto& d) { return d.AttackType; }},
        {"SpellResistRate", [](auto& d) { return d.SpellResistRate; }},
        {"Virtue", [](auto& d) { return d.Virtue; }},
        {"VirtueLevel", [](auto& d) { return d.VirtueLevel; }},
        {"RegenInterval", [](auto& d) { return d.RegenInterval; }},
        {"XControl", [](auto& d) { return d.XControl; }},
        {"YControl", [](auto& d) { return d.YControl; }},
        {"EventType", [](auto& d) { return d.EventType; }},
        {"ShortExp", [](auto& d) { return d.ShortExp; }},
        {"RiseShortExp", [](auto& d) { return d.RiseShortExp; }},
        {"LongExp", [](auto& d) { return d.LongExp; }},
        {"RiseLongExp", [](auto& d) { return d.RiseLongExp; }},
        {"HandExp", [](auto& d) { return d.HandExp; }},
        {"LimitSkill", [](auto& d) { return d.LimitSkill; }},
        {"ArmorWHPercent", [](auto& d) { return d.ArmorWHPercent; }},
        {"EffectStart", [](auto& d) { return d.EffectStart; }},
        {"EffectStructed", [](auto& d) { return d.EffectStructed; }},
        {"EffectEnd", [](auto& d) { return d.EffectEnd; }},
        {"FallItemRandomCount", [](auto& d) { return d.FallItemRandomCount; }},
        {"FirstDir", [](auto& d) { return d.FirstDir; }},
        {"SoundStart", [](auto& d) { return d.SoundStart.SoundNumber; }},
        {"SoundNormal", [](auto& d) { return d.SoundNormal.SoundNumber; }},
        {"SoundAttack", [](auto& d) { return d.SoundAttack.SoundNumber; }},
        {"SoundDie", [](auto& d) { return d.SoundDie.SoundNumber; }},
        {"SoundStructed", [](auto& d) { return d.SoundStructed.SoundNumber; }},
        {"boViewHuman", [](auto& d) { return d.boViewHuman; }},
        {"boAutoAttack", [](auto& d) { return d.boAutoAttack; }},
        {"boGoodHeart", [](auto& d) { return d.boGoodHeart; }},
        {"boAttack", [](auto& d) { return d.boAttack; }},
        {"boChangeTarget", [](auto& d) { return d.boChangeTarget; }},
        {"boBoss", [](auto& d) { return d.boBoss; }},
        {"boVassal", [](auto& d) { return d.boVassal; }},
        {"boSeller", [](auto& d) { return d.boSeller; }},
        {"boHit", [](auto& d) { return d.boHit; }},
        {"boNotBowHit", [](auto& d) { return d.boNotBowHit; }},
        {"boIce", [](auto& d) { return d.boIce; }},
        {"boControl", [](auto& d) { return d.boControl; }},
        {"boRightRemove", [](auto& d) { return d.boRightRemove; }},
        {"boRandom", [](auto& d) { return d.boRandom; }},
        {"boPK", [](auto& d) { return d.boPK; }},
    };
    using NpcField = std::function<int64_t(const TNpcData&)>;
    // The same pairing for NPC rows, with the same use of the position.
    const std::vector<std::pair<std::string, NpcField>> npcInts = {
        {"Animate", [](auto& d) { return d.Animate; }},
        {"Shape", [](auto& d) { return d.Shape; }},
        {"Damage", [](auto& d) { return d.Damage; }},
        {"AttackSpeed", [](auto& d) { return d.AttackSpeed; }},
        {"Avoid", [](auto& d) { return d.Avoid; }},
        {"Recovery", [](auto& d) { return d.Recovery; }},
        {"SpendLife", [](auto& d) { return d.SpendLife; }},
        {"Armor", [](auto& d) { return d.Armor; }},
        {"ArmorHead", [](auto& d) { return d.ArmorHead; }},
        {"ArmorArm", [](auto& d) { return d.ArmorArm; }},
        {"ArmorLeg", [](auto& d) { return d.ArmorLeg; }},
        {"HitArmor", [](auto& d) { return d.HitArmor; }},
        {"Life", [](auto& d) { return d.Life; }},
        {"ActionWidth", [](auto& d) { return d.ActionWidth; }},
        {"AttackSkill", [](auto& d) { return d.AttackSkill; }},
        {"Virtue", [](auto& d) { return d.Virtue; }},
        {"VirtueLevel", [](auto& d) { return d.VirtueLevel; }},
        {"RegenInterval", [](auto& d) { return d.RegenInterval; }},
        {"EffectStart", [](auto& d) { return d.EffectStart; }},
        {"EffectStructed", [](auto& d) { return d.EffectStructed; }},
        {"EffectEnd", [](auto& d) { return d.EffectEnd; }},
        {"SoundStart", [](auto& d) { return d.SoundStart.SoundNumber; }},
        {"SoundNormal", [](auto& d) { return d.SoundNormal.SoundNumber; }},
        {"SoundAttack", [](auto& d) { return d.SoundAttack.SoundNumber; }},
        {"SoundDie", [](auto& d) { return d.SoundDie.SoundNumber; }},
        {"SoundStructed", [](auto& d) { return d.SoundStructed.SoundNumber; }},
        {"boMinimapShow", [](auto& d) { return d.boMinimapShow; }},
        {"boSale", [](auto& d) { return d.boSale; }},
        {"boSeller", [](auto& d) { return d.boSeller; }},
        {"boProtecter", [](auto& d) { return d.boProtecter; }},
        {"boObserver", [](auto& d) { return d.boObserver; }},
        {"boAutoAttack", [](auto& d) { return d.boAutoAttack; }},
        {"boHit", [](auto& d) { return d.boHit; }},
        {"boBattle", [](auto& d) { return d.boBattle; }},
        {"boRightRemove", [](auto& d) { return d.boRightRemove; }},
    };
    // One boolean column at a time is "TRUE"; numbers are distinct (bytes stay below 256, the
    // HitArmor percent within 0..100).
    auto numberOf = [](const std::string& column, size_t i) {
        // HitArmor gets its bare position, 12 in the monster list and 11 in the NPC list, since
        // 112 would be outside the percent range. Other numbers start at 100, so they differ from
        // zero and from the 1 of a boolean; WalkSpeed, at position 1, gets 101.
        return column == "HitArmor" ? int64_t(i) : int64_t(100 + i);
    };
    auto cellOf = [&](const std::string& column, size_t i) {
        // rfind with start position 0 can match only at the beginning, so this tests for the
        // prefix "bo". A numeric column whose name began with those letters would be given TRUE by
        // mistake.
        return column.rfind("bo", 0) == 0 ? std::string("TRUE") : std::to_string(numberOf(column, i));
    };
    auto wantOf = [&](const std::string& column, size_t i) {
        return column.rfind("bo", 0) == 0 ? int64_t(1) : numberOf(column, i);
    };

    ScopedLogCapture log;
    // Row i fills only column i, which makes a table with values along its diagonal and blanks
    // elsewhere.
    std::vector<FixtureRow> monsterRows, npcRows;
    for (size_t i = 0; i < monsterInts.size(); ++i)
        monsterRows.push_back({"M" + std::to_string(i), {{monsterInts[i].first, cellOf(monsterInts[i].first, i)}}});
    // Row 0 also carries the text columns, which the integer readers cannot check, and a second
    // SoundStart cell with two parts. That extra cell breaks the diagonal for one field, hence the
    // exception in the loop below.
    monsterRows[0].cells["ViewName"] = "Orc";
    monsterRows[0].cells["HaveMagic"] = "FENCING:100";
    monsterRows[0].cells["SoundStart"] = "7:9";
    // Uses the plain columns alone, unlike MonsterTable. The last check of this test depends on
    // it: no row here has a player-looking kind, so the absent look columns must not be logged.
    monsters.LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), monsterRows));
    for (size_t i = 0; i < npcInts.size(); ++i)
        npcRows.push_back({"N" + std::to_string(i), {{npcInts[i].first, cellOf(npcInts[i].first, i)}}});
    npcRows[0].cells["ViewName"] = "Guard";
    npcRows[0].cells["HaveMagic"] = "A:1";
    npcRows[0].cells["AttackMagic"] = "FENCING";
    npcRows[0].cells["NpcText"] = "Hello";
    npcs.LoadFromBytes(NpcTable(npcRows));

    ASSERT_EQ(monsters.Count(), int32_t(monsterInts.size()));
    for (size_t i = 0; i < monsterInts.size(); ++i) {
        const TMonsterData& d = monsters.MonsterAt(int32_t(i));
        // Reads every listed field of every row: the field on the diagonal must hold its value and
        // the others must be 0. If two columns were swapped, both rows would show a wrong value
        // and an unexpected nonzero one.
        for (size_t j = 0; j < monsterInts.size(); ++j) {
            // M0 has SoundStart 7:9 on top of its own column, so this field is not zero there; it
            // is checked on its own after the loop.
            if (i == 0 && monsterInts[j].first == "SoundStart") continue;
            EXPECT_EQ(monsterInts[j].second(d), i == j ? wantOf(monsterInts[j].first, j) : 0)
                << "row " << d.Name.View() << ", field of " << monsterInts[j].first;
        }
    }
    EXPECT_EQ(Monster("M0").ViewName, "Orc");
    EXPECT_EQ(Monster("M0").HaveMagic, "FENCING:100");
    // The cell 7:9 splits at the colon into the sound number 7 and the parameter 9.
    EXPECT_EQ(Monster("M0").SoundStart.SoundNumber, 7);
    EXPECT_EQ(Monster("M0").SoundStart.SoundParam, 9);
    ASSERT_EQ(npcs.Count(), int32_t(npcInts.size()));
    for (size_t i = 0; i < npcInts.size(); ++i) {
        const TNpcData& d = npcs.NpcAt(int32_t(i));
        for (size_t j = 0; j < npcInts.size(); ++j)
            EXPECT_EQ(npcInts[j].second(d), i == j ? wantOf(npcInts[j].first, j) : 0)
                << "row " << d.Name.View() << ", field of " << npcInts[j].first;
    }
    EXPECT_EQ(Npc("N0").ViewName, "Guard");
    EXPECT_EQ(Npc("N0").HaveMagic, "A:1");
    EXPECT_EQ(Npc("N0").AttackMagic, "FENCING");
    EXPECT_EQ(Npc("N0").NpcText, "Hello");
    // Without a player-looking kind the file needs no look columns.
    EXPECT_FALSE(log.Contains("Field Not Found"));
}

TEST_F(CreatureFixture, MissesLogOneLinePerCall) {
    monsters.LoadFromBytes(MonsterTable({{"ORC", {}}}));
    npcs.LoadFromBytes(NpcTable({{"GUARD", {}}}));
    // The capture starts after both loads, so the exact comparison of lines below sees only what
    // the lookups wrote.
    ScopedLogCapture log;
    // Lookups are case-sensitive, so "orc" misses the row ORC. The Get functions log a miss and
    // the Find functions stay silent; a name missed twice is logged twice.
    EXPECT_EQ(monsters.GetMonsterData("orc"), nullptr);
    EXPECT_EQ(monsters.FindMonster("Orc"), nullptr);  // no line
    EXPECT_EQ(npcs.GetNpcData("NOBODY"), nullptr);
    EXPECT_EQ(npcs.GetNpcData("NOBODY"), nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"MonsterData Not Found  orc", "NpcData Not Found  NOBODY",
                                                     "NpcData Not Found  NOBODY"}));
    // A hit returns a pointer to the record inside the table, the same one the index accessor
    // gives.
    EXPECT_EQ(monsters.GetMonsterData("ORC"), &monsters.MonsterAt(0));
    EXPECT_EQ(npcs.GetNpcData("GUARD"), &npcs.NpcAt(0));
}

TEST_F(CreatureFixture, RowNamesAndLongTexts) {
    // 18 bytes is the longest row name accepted. A longer name is refused with its whole row
    // instead of being shortened, since a shortened name could collide with another one.
    const std::string name18(18, 'N'), name19(19, 'N');
    // A double-byte text that a byte cut would split: one ASCII letter shifts every
    // character by one, so byte 64 is the lead byte of a character.
    std::string korean = "A";
    while (korean.size() < 69) korean += K("가");
    korean += "B";
    ASSERT_EQ(korean.size(), 70u);
    // "A" plus 31 double-byte characters makes 63 bytes. The next character would take bytes 64
    // and 65, and since only its first half would fit, it is left out entirely.
    const std::string kept = korean.substr(0, 63);
    std::string viewName = "V";
    while (viewName.size() < 19) viewName += K("가");
    viewName += "x";  // 20 bytes; bytes 18 and 19 of the field would hold one character

    // The refused row comes first on purpose: it takes up no index, so the row named name18
    // becomes record 0. DUP appears twice to show that the first row is kept and the later one
    // refused.
    std::vector<FixtureRow> monsterRows = {
        {name19, {}},
        {name18, {{"ViewName", viewName}, {"HaveMagic", korean}}},
        {"DUP", {{"Life", "1"}}},
        {"DUP", {{"Life", "2"}}},
    };
    // Enough rows after the first that a table keeping its records by value would move it.
    for (int i = 0; i < 100; ++i) monsterRows.push_back({"FILL" + std::to_string(i), {}});
    monsters.LoadFromBytes(MonsterTable(monsterRows));
    // The 102 records are name18, the first DUP and the 100 fillers; the refused name and the
    // second DUP are not counted.
    EXPECT_EQ(monsters.Count(), 2 + 100);
    EXPECT_EQ(monsters.FindMonster(name19), nullptr);
    EXPECT_EQ(Monster(name18).Name, name18);
    // The text is one letter and nine double-byte characters plus an x. Eighteen bytes would end
    // in the middle of the ninth character, so 17 remain: the letter and eight whole characters.
    EXPECT_EQ(Monster(name18).ViewName, viewName.substr(0, 17));  // cut before the half character
    EXPECT_EQ(Monster(name18).HaveMagic, kept);
    EXPECT_EQ(Monster("DUP").Life, 1);
    EXPECT_EQ(&Monster(name18), &monsters.MonsterAt(0));

    npcs.LoadFromBytes(NpcTable({
        {name19, {}},
        {name18, {{"AttackMagic", korean}, {"HaveMagic", korean}, {"NpcText", korean}}},
        {"DUP", {{"Life", "1"}}},
        {"DUP", {{"Life", "2"}}},
    }));
    EXPECT_EQ(npcs.Count(), 2);
    EXPECT_EQ(npcs.FindNpc(name19), nullptr);
    EXPECT_EQ(Npc(name18).AttackMagic, kept);
    EXPECT_EQ(Npc(name18).HaveMagic, kept);
    EXPECT_EQ(Npc(name18).NpcText, kept);
    EXPECT_EQ(Npc("DUP").Life, 1);

    // Each refusal and each cut is one data fault naming the file.
    const auto& faults = DataFaults();
    // Counts the faults that mention both the file and the given part. Searching for the 19-letter
    // name cannot match a fault about the 18-letter one, because the shorter name does not contain
    // the longer.
    auto count = [&](std::string_view file, std::string_view part) {
        return std::count_if(faults.begin(), faults.end(), [&](const std::string& f) {
            return f.find(file) != std::string::npos && f.find(part) != std::string::npos;
        });
    };
    for (std::string_view file : {"Monster.SDB", "Npc.SDB"}) {
        EXPECT_EQ(count(file, name19), 1) << file;
        EXPECT_EQ(count(file, "DUP"), 1) << file;
    }
    // Two cuts for the monster row, ViewName and HaveMagic, and three for the NPC row, its three
    // long texts. One fault is raised per cut cell, not per row.
    EXPECT_EQ(count("Monster.SDB", "cut"), 2);
    EXPECT_EQ(count("Npc.SDB", "cut"), 3);
}

TEST_F(LoadedAfterItemsFixture, AttackMagicIsACopyAtTheCellsExperience) {
    ScopedLogCapture log;
    // Each row shows one form of the cell: a known art, an unknown art, an empty cell, a blank
    // before the number, and a rest holding a second colon.
    monsters.LoadFromBytes(MonsterTable({
        {"ORC", {{"AttackMagic", "FENCING:500"}}},
        {"RAT", {{"AttackMagic", "NOPE:5"}}},
        {"BAT", {}},
        {"EEL", {{"AttackMagic", "FENCING: 500"}}},
        {"WOLF", {{"AttackMagic", "FENCING:500:9"}}},
    }));
    TMagicData want;
    // Fetches the art directly at experience 500, the same value as ORC's cell, so the copy in the
    // monster can be compared field by field without repeating how the level is worked out.
    ASSERT_TRUE(MagicClass->GetMagicData("FENCING", want, 500));
    const TMagicData& got = Monster("ORC").AttackMagic;
    EXPECT_EQ(got.Name, "FENCING");
    EXPECT_EQ(got.ViewName, "Fence");
    EXPECT_EQ(got.SkillExp, 500);
    EXPECT_EQ(got.SkillLevel, want.SkillLevel);
    EXPECT_EQ(got.MagicType, want.MagicType);
    EXPECT_EQ(got.BaseLifeData.DamageBody, want.BaseLifeData.DamageBody);
    // Guards the comparison above it: if the damage were 0 in both, the two would agree even when
    // nothing had been copied.
    EXPECT_NE(want.BaseLifeData.DamageBody, 0);
    for (const char* zeroed : {"RAT", "BAT"}) {
        EXPECT_TRUE(Monster(zeroed).AttackMagic.Name.Empty()) << zeroed;
        EXPECT_EQ(Monster(zeroed).AttackMagic.SkillExp, 0) << zeroed;
    }
    // The skill is the whole rest of the cell, read blank-tolerantly: a rest that is no number
    // is 0, and a fault naming the cell.
    EXPECT_EQ(Monster("EEL").AttackMagic.SkillExp, 500);
    // A bad skill does not lose the art. The name FENCING still resolves, and only the experience
    // falls back to 0.
    EXPECT_EQ(Monster("WOLF").AttackMagic.Name, "FENCING");
    EXPECT_EQ(Monster("WOLF").AttackMagic.SkillExp, 0);
    const std::string fault = ".\\Init\\Monster.SDB : WOLF : AttackMagic : skill \"500:9\" is not a number, read as 0";
    EXPECT_EQ(std::count(DataFaults().begin(), DataFaults().end(), fault), 1);
    // The art table's own line for the unknown name, nothing for the empty cell.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Magic Not Found  NOPE", fault}));
}

TEST_F(LoadedAfterItemsFixture, PlayerLookingMonsters) {
    ScopedLogCapture log;
    // The same cells are used for a player-looking row and a plain one, so any difference between
    // the two results comes from MonType alone.
    const Cells lookCells = {
        {"sex", "TRUE"},
        {"arr_body", "BODY:300"},
        {"arr_gloves", "GLOVE:2"},
        {"arr_upunderwear", "UNDER:9"},
        {"arr_shoes", "SHOE"},
        {"arr_downunderwear", "DOWN:4"},
        {"arr_upoverwear", "OVER:6"},
        {"arr_hair", "HAIR:7"},
        {"arr_cap", "NOSUCH:8"},
        {"arr_weapon", "W1:10"},
        {"GroupKey", "74565"},
        {"Guild", "Tigers"},
    };
    std::vector<FixtureRow> rows;
    Cells full = lookCells;
    full["MonType"] = "1";
    rows.push_back({"HUMAN", full});
    Cells plain = lookCells;
    plain["MonType"] = "0";
    rows.push_back({"PLAIN", plain});
    // One monster per weapon, all with MonType 2, so this also shows that 1 is not the only
    // player-looking kind. The sex cell is left out, which must leave that byte 0.
    for (int h = 0; h <= 9; ++h)
        rows.push_back({"H" + std::to_string(h), {{"MonType", "2"}, {"arr_weapon", "W" + std::to_string(h) + ":1"}}});
    // An unknown weapon: the item cannot be found, so neither its shape nor the 3 from the cell
    // may reach the look block.
    rows.push_back({"UNARMED", {{"MonType", "1"}, {"arr_weapon", "NOWEAPON:3"}}});
    monsters.LoadFromBytes(MonsterTable(rows));

    // Race 3, sex flag, motion of hit type 1, the nine worn pairs (slot 5 and the unknown cap
    // empty, the under-wear in the item's colour), group key 0x2345, the colour word 0x6739.
    const std::array<uint8_t, 52> human = {
        3,    0,    0,    1,    38,                                    // offsets 8..12
        11,   44,   12,   2,    13, 77, 14, 0,  15, 4, 0, 0,           // slots 0..5
        16,   6,    17,   7,    0,  0,  41, 10,                        // slots 6..9
        0,    0,    0,    0,    0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0,  // offsets 33..47
        0x45, 0x23, 0x39, 0x67, 0,  0,  0,  0,                         // offsets 48..55
        0,    0,    0,    0,                                           // the two words behind the block
    };
    // Some bytes differ from their cells. Colour 300 is kept in one byte as 300 - 256 = 44, UNDER
    // takes the item's 77 instead of the cell's 9, and SHOE without a colon gets colour 0. Group
    // key 74565 is 0x12345, of which the low 16 bits, 0x2345, are stored low byte first.
    EXPECT_EQ(LookBytes(Monster("HUMAN").MonsterLook), human);
    EXPECT_EQ(Monster("HUMAN").GuildName, "Tigers");
    // PLAIN has the same NOSUCH cell, so exactly one line also shows that a plain monster's worn
    // items are not looked up at all.
    EXPECT_EQ(log.Count("Item Not Found NOSUCH"), 1u);

    // A plain monster keeps look and guild empty although its cells are filled.
    EXPECT_EQ(LookBytes(Monster("PLAIN").MonsterLook), (std::array<uint8_t, 52>{}));
    EXPECT_TRUE(Monster("PLAIN").GuildName.Empty());

    const uint8_t motionOfHitType[10] = {31, 38, 37, 33, 33, 34, 32, 30, 50, 30};
    for (int h = 0; h <= 9; ++h) {
        const auto b = LookBytes(Monster("H" + std::to_string(h)).MonsterLook);
        // Byte 4 holds the motion chosen by the weapon's hit type, and bytes 23 and 24 hold the
        // weapon's shape and colour. For W5 with colour 1 that gives 34, 45 and 1.
        EXPECT_EQ(b[4], motionOfHitType[h]) << "hit type " << h;
        EXPECT_EQ(b[23], 40 + h) << "hit type " << h;
        EXPECT_EQ(b[24], 1) << "hit type " << h;
        EXPECT_EQ(b[3], 0) << "hit type " << h;
    }
    const auto unarmed = LookBytes(Monster("UNARMED").MonsterLook);
    // With no weapon found the motion is 30 and the weapon pair stays empty.
    EXPECT_EQ(unarmed[4], 30);
    EXPECT_EQ(unarmed[23], 0);
    EXPECT_EQ(unarmed[24], 0);
    EXPECT_FALSE(log.Contains("Field Not Found"));
}

TEST_F(CreatureFixture, LookColumnsAreNeededOnlyByPlayerLookingKinds) {
    ScopedLogCapture log;
    const std::string plainOnly = MakeTable("Name", TMonsterClass::Columns(), {{"ORC", {{"MonType", "0"}}}});
    monsters.LoadFromBytes(plainOnly);
    EXPECT_FALSE(log.Contains("Field Not Found"));
    // Two rows here need the look columns, HUMAN and MAGE, yet each absent column is logged once
    // for the load and not once per row. The total checked below rules out lines about other
    // columns.
    monsters.LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(),
                                     {{"ORC", {}}, {"HUMAN", {{"MonType", "1"}}}, {"MAGE", {{"MonType", "3"}}}}));
    for (std::string_view c : TMonsterClass::LookColumns())
        EXPECT_EQ(log.Count("Monster.SDB : Field Not Found : " + std::string(c)), 1u) << c;
    EXPECT_EQ(log.Count("Field Not Found"), TMonsterClass::LookColumns().size());
    // Without the columns the look still carries what needs no cell.
    const auto b = LookBytes(Monster("HUMAN").MonsterLook);
    // The race byte 3, the bare-handed motion 30 and the low byte of the colour word 0x6739 are
    // set without reading a look column.
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[4], 30);
    EXPECT_EQ(b[42], 0x39);
}

// The order the start-up keeps: a monster loaded after the items and arts comes out resolved.
TEST_F(LoadedAfterItemsFixture, ResolvedWhenLoadedAfterItemsAndArts) {
    const std::string bytes = MonsterTable(
        {{"HUMAN",
          {{"MonType", "1"}, {"arr_weapon", "W0:5"}, {"HaveItem", "W0:1:4"}, {"AttackMagic", "FENCING:100"}}}});
    monsters.LoadFromBytes(bytes);
    const TMonsterData& d = Monster("HUMAN");
    // 31 is the motion of W0's hit type 0 and 40 its shape. Had the item table been empty during
    // the load, these would be 30 and 0.
    EXPECT_EQ(LookBytes(d.MonsterLook)[4], 31);
    EXPECT_EQ(LookBytes(d.MonsterLook)[23], 40);
    EXPECT_EQ(d.AttackMagic.Name, "FENCING");
    EXPECT_EQ(d.AttackMagic.SkillExp, 100);
    ASSERT_NE(RandomClass->Find("W0", "HUMAN"), nullptr);
}

TEST_F(LoadedAfterItemsFixture, HostileBytesLoadWithoutHarm) {
    // The length 8 is passed explicitly because the text holds a NUL after the A; built from the
    // literal alone, the string would end there.
    const std::string nul("A\0B,1,\r\n", 8);
    // Covers no bytes at all, a header without rows, cells made only of separators, numbers too
    // large for their fields, an embedded NUL, and very long lines without usable columns.
    const std::string cases[] = {
        "",
        "Name\r\n",
        "Name,MonType,arr_weapon,HaveItem,FallItem,AttackMagic,\r\nX,1,:::,:::::::,:1:1:,:\r\n",
        "Name,MonType,GroupKey,arr_body,\r\nX,-1,99999999999,BODY:-99999999999999\r\n,,,\r\n\r\n",
        "Name,HaveItem,\r\n" + nul,
        std::string(5000, ','),
        std::string(3000, ':') + "\r\n" + std::string(300, '\xB0'),
    };
    // The same two tables take all the inputs one after another. The rule checked after each load
    // is that no stored record has an empty name, however many rows were accepted.
    for (const std::string& c : cases) {
        monsters.LoadFromBytes(c);
        npcs.LoadFromBytes(c);
        for (int32_t i = 0; i < monsters.Count(); ++i) EXPECT_FALSE(monsters.MonsterAt(i).Name.Empty());
        for (int32_t i = 0; i < npcs.Count(); ++i) EXPECT_FALSE(npcs.NpcAt(i).Name.Empty());
    }
}

TEST_F(CreatureFixture, ConstructorsLoadTheirFiles) {
    // The files must be written before the tables below are built, because the constructors read
    // them. The fixture's own tables were built earlier from an empty folder, so this test makes
    // new ones.
    dir.Write("Init/Monster.SDB", MonsterTable({{"ORC", {{"Life", "40"}, {"HaveItem", "Bone:1:3"}}}}));
    dir.Write("Init/Npc.SDB", NpcTable({{"GUARD", {{"Life", "90"}, {"HaveItem", "Herb:1:2"}}}}));
    TMonsterClass fileMonsters;
    TNpcClass fileNpcs;
    ASSERT_NE(fileMonsters.FindMonster("ORC"), nullptr);
    EXPECT_EQ(fileMonsters.FindMonster("ORC")->Life, 40);
    ASSERT_NE(fileNpcs.FindNpc("GUARD"), nullptr);
    EXPECT_EQ(fileNpcs.FindNpc("GUARD")->Life, 90);
    // Loading from a file registers held-item chances in the same way as loading from bytes.
    EXPECT_NE(RandomClass->Find("Bone", "ORC"), nullptr);
    EXPECT_NE(RandomClass->Find("Herb", "GUARD"), nullptr);
}

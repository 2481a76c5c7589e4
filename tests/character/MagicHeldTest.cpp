// A held art keeps a reference to its definition and its own experience, level, keep clock
// and the level its figures were worked out at; what it hands out must be the full copy a slot
// used to keep, the record must come back byte for byte, and a reload of the tables must leave
// every held art as it was.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/character/MagicTestAccess.h"

namespace {

int32_t ExpAt(int32_t whole, int32_t hundredths) { return GetLevelExpAt(whole, hundredths); }

// Every column group filled, so that a part of a copy left out or taken from the wrong place
// shows; `damage` lets a reload change one figure.
FixtureRow Figured(const char* name, const char* type, const char* relation = "0", const char* damage = "40") {
    return FixtureRow{name, {{"MagicType", type},     {"MagicRelation", relation},
                             {"Shape", "4"},          {"EnergyPoint", "30"},
                             {"SoundEvent", "120:3"}, {"SoundStart", "130"},
                             {"SoundEnd", "140"},     {"SEffectNumber", "7"},
                             {"Function", "1"},       {"AttackSpeed", "60"},
                             {"Recovery", "50"},      {"Avoid", "20"},
                             {"Accuracy", "25"},      {"KeepRecovery", "30"},
                             {"DamageBody", damage},  {"DamageHead", "11"},
                             {"DamageArm", "12"},     {"DamageLeg", "13"},
                             {"ArmorBody", "14"},     {"ArmorHead", "15"},
                             {"ArmorArm", "16"},      {"ArmorLeg", "17"},
                             {"eInPower", "5"},       {"eLife", "4"},
                             {"5Life", "2"},          {"kMagic", "3"},
                             {"MinRange", "1"},       {"MaxRange", "9"}}};
}

struct Tables {
    const char* fencingDamage = "40";
    bool withSworda = true;

    TMagicSources Sources() const {
        std::vector<FixtureRow> rows = {Figured("WRESTLING", "0"),   Figured("FENCING", "1", "0", fencingDamage),
                                        Figured("SWORDSHIP", "2"),   Figured("HAMMERING", "3"),
                                        Figured("SPEARING", "4"),    Figured("BOWING", "5"),
                                        Figured("THROWING", "6"),    Figured("RUNNING", "7"),
                                        Figured("BREATHNG", "8"),    Figured("PROTECTING", "9"),
                                        Figured("FENCING2", "101"),  Figured("RISEA", "101", "1"),
                                        Figured("PALMA", "213", "2")};
        if (withSworda) rows.push_back(Figured("SWORDA", "1", "2"));
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(), rows);
        auto level = [](TMagicLevelTable t, std::map<std::string, std::string> cells) {
            cells["StartSkill"] = "5000";
            cells["EndSkill"] = "6000";
            return MakeTable("Name", TMagicClass::LevelColumns(t), {{"ROW", cells}});
        };
        s.Level[mltAddDamage] = level(mltAddDamage, {{"DamageBody", "10"}});
        s.Level[mltAddArmor] = level(mltAddArmor, {{"ArmorBody", "20"}});
        s.Level[mltAddPalmDamage] = level(mltAddPalmDamage, {{"DamageBody", "30"}, {"LongAvoid", "7"}});
        return s;
    }
};

struct MagicHeldTest : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
    ScopedGlobal<TMagicClass> table{MagicClass, std::make_unique<TMagicClass>()};
    harness::FullCharacter c;
    TUser* user = nullptr;
    THaveMagicClass* magic = nullptr;
    uint32_t id = 0;

    MagicHeldTest() {
        GameIni() = TGameIni();
        TGameIni& g = GameIni();
        g.DEF_WRESTLING = "WRESTLING", g.DEF_FENCING = "FENCING", g.DEF_SWORDSHIP = "SWORDSHIP";
        g.DEF_HAMMERING = "NOSUCHBASIC", g.DEF_SPEARING = "SPEARING", g.DEF_BOWING = "BOWING";
        g.DEF_THROWING = "THROWING", g.DEF_RUNNING = "RUNNING", g.DEF_BREATHNG = "BREATHNG";
        g.DEF_PROTECTING = "PROTECTING";
        table->LoadAllFromSources(Tables{}.Sources());
        c.Sex = K("남");
        c.Exp[REC_ENERGYEXP] = 1000;
        map1->boGetExp = 1;
    }
    ~MagicHeldTest() override { GameIni() = TGameIni(); }

    void Start() {
        ++id;
        c.Login.Name = "Held" + std::to_string(id);
        user = Login(id, harness::BuildFullRecord(c));
        ASSERT_NE(user, nullptr);
        magic = user->HaveMagic.get();
        user->Attrib->LoadFromRecord(Record(), CurTick());
        magic->LoadFromRecord(Record());
        Messages(id);
    }
    TDBRecord& Record() { return user->Connector->Record(); }
    // The full copy a slot kept before: the table's record at `exp` with its figures worked out.
    TMagicData Copy(std::string_view name, int32_t exp) {
        TMagicData m;
        EXPECT_TRUE(table->GetMagicData(name, m, exp)) << name;
        table->Calculate(m);
        return m;
    }
    // The same copy selected now: selecting starts its keep clock.
    TMagicData Selected(std::string_view name, int32_t exp) {
        TMagicData m = Copy(name, exp);
        m.KeepTick = int32_t(CurTick());
        return m;
    }
    TMagicData View(TMagicGroup group, int32_t slot) { return THaveMagicTestAccess::View(*magic, group, slot); }
    // Every slot's copy, empty ones included.
    std::vector<TMagicData> AllViews() {
        std::vector<TMagicData> out;
        for (TMagicGroup g : {TMagicGroup::Basic, TMagicGroup::Learned, TMagicGroup::Rise, TMagicGroup::Palm})
            for (int32_t s = 0; s < (g == TMagicGroup::Basic ? THaveMagicClass::kBasicSlots : THaveMagicClass::kSlots);
                 ++s)
                out.push_back(View(g, s));
        return out;
    }
};

TEST_F(MagicHeldTest, ASlotIsAReferenceAndAFewValues) {
    // 110 full copies took 47 KB a player.
    EXPECT_LE(sizeof(THaveMagicClass), 8u * 1024);
    EXPECT_LE(sizeof(THeldMagic), 24u);
}

// Each group, each class and levels on both sides of the level tables' rows, through the
// views and through the selected art's copy.
TEST_F(MagicHeldTest, AHeldArtShowsTheFullCopyAtEachLevel) {
    struct Case {
        TMagicGroup group;
        int32_t slot;
        const char* name;
    };
    const Case cases[] = {{TMagicGroup::Basic, 1, "FENCING"},   {TMagicGroup::Basic, 8, "BREATHNG"},
                          {TMagicGroup::Basic, 11, "FENCING2"}, {TMagicGroup::Learned, 3, "SWORDA"},
                          {TMagicGroup::Rise, 0, "RISEA"},      {TMagicGroup::Palm, 29, "PALMA"}};
    for (const int32_t exp : {0, ExpAt(1, 0), ExpAt(49, 99), ExpAt(55, 5), ExpAt(60, 1), ExpAt(99, 99)}) {
        c.BasicMagicExp[1] = c.BasicMagicExp[7] = exp;  // the record keeps breath in its eighth place
        c.BasicMagic[1] = {"FENCING2", exp};
        c.HaveMagic[3] = {"SWORDA", exp};
        c.RiseMagic[0] = {"RISEA", exp};
        c.PalmMagic[29] = {"PALMA", exp};
        Start();
        for (const Case& k : cases) {
            const TMagicData expected = Copy(k.name, exp);
            EXPECT_TRUE(View(k.group, k.slot) == expected) << k.name << " at " << exp;
            const TMagicData* resolved = magic->Resolve({k.group, k.slot});
            ASSERT_NE(resolved, nullptr);
            EXPECT_TRUE(*resolved == expected) << k.name << " at " << exp;
        }
        magic->SetAttackMagic(TMagicRef::Learned(3));
        ASSERT_NE(magic->AttackMagic(), nullptr);
        EXPECT_TRUE(*magic->AttackMagic() == Selected("SWORDA", exp)) << exp;
        magic->SetAttackMagic(TMagicRef::Palm(29));
        EXPECT_TRUE(*magic->AttackMagic() == Selected("PALMA", exp)) << exp;
    }
}

// Training changes the copies handed out, also one a caller still holds; only a training step
// that works the figures out again (attack and palm arts) moves them.
TEST_F(MagicHeldTest, CopiesFollowTrainingAsTheSlotsDid) {
    c.BasicMagicExp[1] = ExpAt(49, 90);
    c.BasicMagicExp[8] = ExpAt(49, 90);  // running
    Start();
    magic->SetActive(true);
    magic->SetAttackMagic(TMagicRef::Basic(1));
    const TMagicData* attack = magic->AttackMagic();
    ASSERT_NE(attack, nullptr);
    const int32_t before = attack->SkillLevel;
    while (attack->SkillLevel / 100 == before / 100) ASSERT_GT(magic->AddAttackExp(1000, false), 0);
    const TMagicData trained = View(TMagicGroup::Basic, 1);
    EXPECT_TRUE(*attack == trained);
    EXPECT_TRUE(trained == Selected("FENCING", trained.SkillExp));
    EXPECT_EQ(magic->GetMagicLevel("FENCING"), trained.SkillLevel);

    // Running trains without working its figures out: they stay those of the load's level.
    magic->SetRunningMagic(TMagicRef::Basic(7));
    const TMagicData* running = magic->RunningMagic();
    ASSERT_NE(running, nullptr);
    TMagicData expected = Copy("RUNNING", ExpAt(49, 90));
    for (int32_t step = 0; step < THaveMagicClass::kRunStepsPerTraining * 20 && running->SkillLevel < 5000; ++step)
        magic->AddRunningExp();
    ASSERT_GE(running->SkillLevel, 5000);
    expected.SkillExp = running->SkillExp;
    expected.SkillLevel = running->SkillLevel;
    EXPECT_TRUE(*running == expected);
    EXPECT_TRUE(View(TMagicGroup::Basic, 7) == expected);
    EXPECT_FALSE(expected.LifeData == Copy("RUNNING", running->SkillExp).LifeData);  // the level tables moved

    // A book's art comes in as the table's copy without figures, and shows so.
    TMagicData book;
    ASSERT_TRUE(table->GetMagicData("SWORDA", book, 0));
    ASSERT_TRUE(magic->AddMagic(book));
    EXPECT_TRUE(View(TMagicGroup::Learned, 0) == book);
    EXPECT_TRUE(magic->SetMagicLevel("SWORDA", 5500));
    EXPECT_TRUE(View(TMagicGroup::Learned, 0) == Copy("SWORDA", GetNextLevelStartExp(5500)));
}

TEST_F(MagicHeldTest, TheRecordComesBackByteForByte) {
    for (int32_t n = 0; n < 10; ++n) c.BasicMagicExp[size_t(n)] = ExpAt(10 + 7 * n, n);  // slot 3 unknown
    c.BasicMagic[1] = {"FENCING2", ExpAt(3, 3)};
    c.BasicMagic[9] = {"SWORDA", 17};
    c.HaveMagic[0] = {"SWORDA", ExpAt(99, 99)};
    c.HaveMagic[29] = {"SPEARING", 1};
    c.RiseMagic[5] = {"RISEA", ExpAt(55, 55)};
    c.PalmMagic[0] = {"PALMA", 123456};
    Start();
    const TDBRecord loaded = Record();
    TDBRecord saved = loaded;
    TDBRecordAccess blanked(saved);
    for (int32_t n = 0; n < THaveMagicClass::kDefaultSlots; ++n) blanked.SetBasicMagicExp(n, 0);
    for (TRecordMagicArr a :
         {TRecordMagicArr::Basic, TRecordMagicArr::Have, TRecordMagicArr::Rise, TRecordMagicArr::Palm})
        for (int32_t n = 0; n < (a == TRecordMagicArr::Basic ? 10 : 30); ++n) blanked.SetMagic(a, n, TDBMagicData{});
    ASSERT_FALSE(saved == loaded);
    magic->SaveToRecord(saved);
    EXPECT_TRUE(saved == loaded);
}

// The old records are freed by a reload; what players hold must not have pointed into them.
// An art the table no longer knows stays held, trains and is saved until the player's next
// load, which finds it no more (as a full copy held in the slot did).
TEST_F(MagicHeldTest, AReloadLeavesHeldArtsAsTheyWere) {
    c.BasicMagicExp[1] = ExpAt(55, 0);
    c.HaveMagic[3] = {"SWORDA", ExpAt(40, 0)};
    c.RiseMagic[0] = {"RISEA", ExpAt(20, 0)};
    Start();
    magic->SetAttackMagic(TMagicRef::Basic(1));
    const TMagicData* attack = magic->AttackMagic();
    ASSERT_NE(attack, nullptr);
    const std::vector<TMagicData> before = AllViews();
    const TMagicData attackBefore = *attack;
    const TMagicData* wrestling = table->KeepDefinition("WRESTLING");
    const TMagicData* fencing = table->KeepDefinition("FENCING");
    ASSERT_NE(wrestling, nullptr);

    Tables changed;
    changed.fencingDamage = "90";
    changed.withSworda = false;
    table->LoadAllFromSources(changed.Sources());
    table->LoadAllFromSources(changed.Sources());  // twice: nothing of the first load survives

    EXPECT_TRUE(AllViews() == before);
    EXPECT_TRUE(*attack == attackBefore);
    EXPECT_EQ(magic->AttackMagic(), attack);
    EXPECT_EQ(table->KeepDefinition("WRESTLING"), wrestling);  // an unchanged art shares its definition
    const TMagicData* newFencing = table->KeepDefinition("FENCING");
    ASSERT_NE(newFencing, nullptr);
    EXPECT_NE(newFencing, fencing);
    EXPECT_NE(newFencing->BaseLifeData.DamageBody, fencing->BaseLifeData.DamageBody);
    EXPECT_EQ(table->KeepDefinition("SWORDA"), nullptr);

    // The unknown art still serves: selected, trained to a new level, sent, saved.
    magic->SetActive(true);
    magic->SetAttackMagic(TMagicRef::Learned(3));
    const int32_t level = magic->AttackMagic()->SkillLevel;
    while (magic->AttackMagic()->SkillLevel / 100 == level / 100) ASSERT_GT(magic->AddAttackExp(1000, false), 0);
    const TMagicData trained = View(TMagicGroup::Learned, 3);
    EXPECT_EQ(trained.Name.View(), "SWORDA");
    EXPECT_TRUE(trained.BaseLifeData == before[THaveMagicClass::kBasicSlots + 3].BaseLifeData);
    magic->SaveToRecord(Record());
    TDBRecordAccess saved(Record());
    EXPECT_EQ(saved.Magic(TRecordMagicArr::Have, 3).Name, "SWORDA");
    EXPECT_EQ(saved.Magic(TRecordMagicArr::Have, 3).SkillExp, trained.SkillExp);

    // The next load takes the new figures and no longer finds the removed art.
    magic->SetAttackMagic(TMagicRef::None());
    magic->LoadFromRecord(Record());
    TMagicData m;
    EXPECT_FALSE(magic->ViewMagic(3, m));
    EXPECT_TRUE(View(TMagicGroup::Basic, 1) == Copy("FENCING", ExpAt(55, 0)));
    EXPECT_FALSE(View(TMagicGroup::Basic, 1) == before[1]);
    EXPECT_TRUE(View(TMagicGroup::Rise, 0) == before[THaveMagicClass::kBasicSlots + THaveMagicClass::kSlots]);
}

}  // namespace

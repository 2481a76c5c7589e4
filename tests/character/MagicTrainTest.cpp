// Martial-art training: the worth of a slot in magic points, the series tables and their texts,
// the level events of each training, running by steps, the power grade, the information box and
// the game master's level setting; on a real player with its messages captured.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"

#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Top level as a number, 99.99. An art at this level is mastered and gains no more experience.
constexpr int32_t kTop = THaveMagicClass::kMastered;

// The first experience of a level value (the table's hundredths may round a step low).
int32_t ExpAt(int32_t level) {
    // The top level is reached through the step after 99.98, which gives the first experience
    // value that counts as mastered.
    if (level >= kTop) return GetNextLevelStartExp(9998);
    int32_t exp = GetLevelExpAt(level / 100, level % 100);
    // Moves up one point at a time until the level is really reached, so that ExpAt(level) - 1 is
    // still the level below. The limit on the loop stops a bad table from hanging the test.
    for (int i = 0; i < 100000 && GetLevel(exp) < level; ++i) ++exp;
    return exp;
}

// Makes an art from just the fields that the points rule reads, so no table or player is needed.
TMagicData Art(int32_t level, int32_t energyPoint, int32_t magicClass = 0) {
    TMagicData m;
    m.Name.Set("ART");
    m.SkillLevel = level;
    m.EnergyPoint = energyPoint;
    m.MagicClass = magicClass;
    return m;
}

// From 50.00 up, an ordinary art is worth a number of tenths given by its tens digit minus 4:
// 60.00 gives 2 tenths and 89.99 gives 4. At 99.99 it is worth all its points. Class 1 arts have
// no steps and count only when mastered. Nineteen points at one tenth are 1.9, cut to 1. For the
// huge worth, 5 times 2000000000 exceeds 32 bits before the division by 10.
TEST(MagicTrainPoints, SlotWorthByGroupAndLevel) {
    using G = TMagicGroup;
    struct Case {
        const char* what;
        TMagicData magic;
        G group;
        int32_t points;
    } cases[] = {
        {"below 50.00 nothing", Art(4999, 1000), G::Learned, 0},
        {"55.00 a tenth", Art(5500, 1000), G::Learned, 100},
        {"60.00 two tenths", Art(6000, 1000), G::Palm, 200},
        {"89.99 four tenths", Art(8999, 1000), G::Basic, 400},
        {"99.98 half", Art(9998, 1000), G::Learned, 500},
        {"99.99 the whole", Art(9999, 1000), G::Learned, 1000},
        {"truncated", Art(5000, 19), G::Learned, 1},
        {"a rise art at 99.98 nothing", Art(9998, 1000, 1), G::Rise, 0},
        {"a rise art at 99.99 the whole", Art(9999, 1000, 1), G::Rise, 1000},
        {"a second basic art follows the rise rule", Art(9998, 1000, 1), G::Basic, 0},
        {"a huge worth does not wrap", Art(9998, 2000000000), G::Learned, 1000000000},
        {"an empty slot nothing", TMagicData{}, G::Learned, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(THaveMagicClass::MagicPoints(c.magic, c.group), c.points) << c.what;
}

TEST(MagicTrainSeries, NamesByTableTypeAndRelation) {
    EXPECT_EQ(THaveMagicClass::GetTypeSeriesName(TSeriesTable::Basic, 1), K("기본무공") + " " + K("검법"));
    EXPECT_EQ(THaveMagicClass::GetTypeSeriesName(TSeriesTable::Rise, 9), K("상승무공") + " " + K("강신"));
    // Type 5 is within range but has no series name, so the title and the blank remain. Types 10
    // and -1 are out of range and give an empty text.
    EXPECT_EQ(THaveMagicClass::GetTypeSeriesName(TSeriesTable::Basic, 5), K("기본무공") + " ");
    EXPECT_EQ(THaveMagicClass::GetTypeSeriesName(TSeriesTable::Basic, 10), "");
    EXPECT_EQ(THaveMagicClass::GetTypeSeriesName(TSeriesTable::Basic, -1), "");
    EXPECT_EQ(THaveMagicClass::GetRelationSeriesName(TSeriesTable::Basic, 0), K("무영발"));
    EXPECT_EQ(THaveMagicClass::GetRelationSeriesName(TSeriesTable::Rise, 6), K("여래천왕권"));
    // Relations run from 0 to 6, so 7 and -1 are the nearest invalid values.
    EXPECT_EQ(THaveMagicClass::GetRelationSeriesName(TSeriesTable::Basic, 7), "");
    EXPECT_EQ(THaveMagicClass::GetRelationSeriesName(TSeriesTable::Rise, -1), "");
}

// The magic table: the ten default arts, weapon arts "S<type><relation>" for types 0..4 over the
// six relations that are not the basic one, a guild art, an assist art; and 13 power grades.
struct MagicTrain : ::testing::Test {
    testsupport::TempDir dir{true};
    // The server's table, before the world: it outlives the players.
    ScopedGlobal<TMagicClass> tableScope{MagicClass, std::make_unique<TMagicClass>()};
    TMagicClass& table = *tableScope;
    PlayerWorld world;
    TManager* map1 = world.AddMap(1, 600, 600);
    TUser* user = nullptr;
    // A separate object from the one the user owns, built on the same attributes and message
    // sender. It is declared after the world, so it is destroyed before the player it refers to.
    std::unique_ptr<THaveMagicClass> magic;
    static constexpr uint32_t kId = 7;

    MagicTrain() {
        GameIni() = TGameIni();
        map1->boGetExp = 1;
        std::vector<FixtureRow> rows;
        const char* defaults[] = {"WRESTLING", "FENCING",  "SWORDSHIP", "HAMMERING", "SPEARING",
                                  "BOWING",    "THROWING", "RUNNING",   "BREATHNG",  "PROTECTING"};
        // The default arts have relation 3, which is why the series arts below leave that relation
        // out. Their sound event of 300 is what the running test expects as the pending sound.
        for (int t = 0; t < 10; ++t)
            rows.push_back({defaults[t],
                            {{"MagicType", std::to_string(t)},
                             {"MagicRelation", "3"},
                             {"EnergyPoint", "1000"},
                             {"SoundEvent", "300"},
                             {"DamageBody", "10"}}});
        // Five types with six relations make 30 arts, exactly enough to fill the learned group.
        // S16, for example, is type 1 of relation 6.
        for (int t = 0; t < 5; ++t)
            for (int r = 0; r < 7; ++r)
                if (r != 3)
                    rows.push_back({"S" + std::to_string(t) + std::to_string(r),
                                    {{"MagicType", std::to_string(t)},
                                     {"MagicRelation", std::to_string(r)},
                                     {"EnergyPoint", "1000"}}});
        rows.push_back({"ASSIST", {{"MagicType", "10"}, {"Function", "3"}}});
        for (int r = 0; r < 7; ++r)
            rows.push_back({"P" + std::to_string(r), {{"MagicType", "213"}, {"MagicRelation", std::to_string(r)}}});
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(), rows);
        std::vector<FixtureRow> grades;
        // Grade g needs (g - 1) times 1000 points: 0 for grade 1 and 11000 for grade 12. Grade 13
        // needs a million, which puts it beyond what the tests can earn.
        for (int g = 1; g <= 13; ++g)
            grades.push_back({std::to_string(g),
                              {{"ViewName", "G" + std::to_string(g)},
                               {"PowerValue", std::to_string(g < 13 ? (g - 1) * 1000 : 1000000)},
                               {"Damage", std::to_string(g)}}});
        s.Level[mltPowerLevel] = MakeTable("Name", TMagicClass::LevelColumns(mltPowerLevel), grades);
        table.LoadAllFromSources(s);
    }
    ~MagicTrain() override { GameIni() = TGameIni(); }

    // Logs the character in and loads a martial-art object of its own from the same record.
    // False when the holdings are not loaded (nothing in basic slot 1).
    bool Load(harness::FullCharacter c) {
        // The name is fixed because the expected congratulation texts contain it.
        c.Login.Name = "Sojin";
        user = world.Login(kId, harness::BuildFullRecord(c));
        if (!user) {
            // The function returns a value, so it reports the failure and returns false; callers
            // wrap it in ASSERT_TRUE to stop the test.
            ADD_FAILURE() << "no login";
            return false;
        }
        magic = std::make_unique<THaveMagicClass>(*user, *user->Attrib, user->SendClass);
        magic->LoadFromRecord(user->Connector->Record());
        // Throws away the messages of the login and the load, so a test sees only what its own
        // actions send.
        world.Records(kId);
        TMagicData view;
        return magic->ViewBasicMagic(1, view);
    }
    static harness::FullCharacter Character() {
        harness::FullCharacter c;
        c.Sex = K("여");
        return c;
    }
    // Takes every waiting record and keeps those with both the code and the type asked for. The
    // code is needed as well because one record type can carry several codes. Everything else is
    // dropped, so a second call sees only newer messages.
    template <typename T>
    std::vector<T> Sent(uint8_t code) {
        std::vector<T> out;
        for (const auto& r : world.Records(kId))
            if (harness::CodeOf(r) == code)
                if (const T* t = harness::As<T>(r)) out.push_back(*t);
        return out;
    }
    // Returns the texts in the order they were sent, which the mastering tests compare.
    std::vector<std::string> Congratulations() {
        std::vector<std::string> out;
        for (const auto& k : Sent<harness::SmKindText>(harness::sm::Congratulation)) out.push_back(k.Text);
        return out;
    }
};

TEST_F(MagicTrain, AttackLevelEventsEveryTenLevels) {
    harness::FullCharacter c = Character();
    // One point short of 20.00, so the player starts at 19.99 and a single point is enough to
    // cross.
    c.BasicMagicExp[1] = ExpAt(2000) - 1;
    ASSERT_TRUE(Load(c));
    ASSERT_EQ(GetLevel(ExpAt(2000) - 1), 1999);
    magic->SetAttackMagic(TMagicRef::Basic(1));
    ASSERT_FALSE(magic->AttackRef().IsNone());
    struct Seen {
        bool sound = false, slot = false, name = false;
    };
    // Reads everything sent since the last call. Sound and name are remembered once seen, but each
    // slot message overwrites `slot`, so the last one has to carry slot 1 and the expected level.
    auto seen = [&](int32_t level) {
        Seen s;
        for (const auto& r : world.Records(kId)) {
            if (const auto* e = harness::As<harness::SmSoundEffect>(r)) s.sound = s.sound || e->Name == "4000.wav";
            if (const auto* m = harness::As<harness::SmMagicSlot>(r))
                s.slot = harness::CodeOf(r) == harness::sm::BasicMagic && m->Slot == 1 && m->SkillLevel == level;
            if (const auto* t = harness::As<harness::SmText>(r))
                s.name = s.name || (harness::CodeOf(r) == harness::sm::AttribName && t->Text == "FENCING");
        }
        return s;
    };
    world.Records(kId);

    // One point moves the art from 19.99 to 20.00, which brings the sound, the slot and the name
    // together.
    EXPECT_EQ(magic->AddAttackExp(1, false), 1);
    Seen s = seen(2000);
    EXPECT_TRUE(s.sound);
    EXPECT_TRUE(s.slot);
    EXPECT_TRUE(s.name);

    // 20.05 to 20.50 stays within the tenth: the slot and the name, no effect and no sound.
    ASSERT_TRUE(magic->SetMagicLevelEx("FENCING", 20, 5));
    world.Records(kId);
    // This is the most that one call can add at this level. Offering exactly that amount means
    // each call returns it in full.
    const int32_t unit = GetLevelMaxExpGain(2005);
    for (int i = 0; i < 100 && magic->GetMagicLevel("FENCING") < 2050; ++i)
        EXPECT_EQ(magic->AddAttackExp(unit, false), unit);
    // The gains do not stop exactly at 20.50, so the level reached is read back and must lie from
    // 20.50 to below 21.00 for the checks after it to hold.
    const int32_t reached = magic->GetMagicLevel("FENCING");
    ASSERT_GE(reached, 2050);
    ASSERT_LT(reached, 2100);
    s = seen(reached);
    EXPECT_FALSE(s.sound);
    EXPECT_TRUE(s.slot);
    EXPECT_TRUE(s.name);
}

TEST_F(MagicTrain, MasteringTheLastArtOfASeriesSendsItsTextsInOrder) {
    harness::FullCharacter c = Character();
    c.BasicMagicExp.fill(ExpAt(kTop));  // relation 3 of every weapon type is mastered
    // Runs on over both loops and gives each art its own slot, from 0 to 29. Only S16 is left at
    // 99.98.
    int slot = 0;
    for (int t = 0; t < 5; ++t)
        for (int r : {0, 1, 2, 4, 5, 6})
            c.HaveMagic[size_t(slot++)] = {"S" + std::to_string(t) + std::to_string(r),
                                           t == 1 && r == 6 ? ExpAt(9998) : ExpAt(kTop)};
    ASSERT_TRUE(Load(c));
    // Everything but type 1 of relation 6 is complete.
    EXPECT_TRUE(magic->IsRelationComplete(TSeriesTable::Basic, 0));
    EXPECT_FALSE(magic->IsRelationComplete(TSeriesTable::Basic, 6));
    EXPECT_TRUE(magic->IsTypeComplete(TSeriesTable::Basic, 0));
    EXPECT_FALSE(magic->IsTypeComplete(TSeriesTable::Basic, 1));
    // Type 5 is not part of the weapon series, which cover types 0 to 4, so it never counts as
    // complete even though its default art is mastered.
    EXPECT_FALSE(magic->IsTypeComplete(TSeriesTable::Basic, 5));
    EXPECT_FALSE(magic->IsRelationComplete(TSeriesTable::Rise, 0));
    // Types 0, 2, 3 and 4 are complete at 700 points each, and relations 0 to 5 at 500 each: 2800
    // plus 3000 gives 5800.
    EXPECT_EQ(magic->SeriesBonusPoints(), 4 * 700 + 6 * 500);

    const int32_t s16 = magic->FindMagicSlot("S16");
    ASSERT_GE(s16, 0);
    magic->SetAttackMagic(TMagicRef::Learned(s16));
    ASSERT_FALSE(magic->AttackRef().IsNone());
    world.Records(kId);
    std::vector<std::string> texts;
    // A single call adds only a limited amount however much is offered, so several may be needed
    // to reach the top. The texts are gathered after each call to keep their order across calls.
    for (int i = 0; i < 1000 && magic->GetLearnedMagicLevel("S16") < kTop; ++i) {
        magic->AddAttackExp(100000, false);
        for (auto& t : Congratulations()) texts.push_back(t);
    }
    ASSERT_EQ(magic->GetLearnedMagicLevel("S16"), kTop);
    const std::string head = K("Sojin님 축하합니다") + ",";
    // The art itself is announced first, then its relation series and last its type series. S16
    // completes relation 6 and type 1 in the same step.
    const std::vector<std::string> expected = {
        head + "S16" + K("의 수련치가 극이 되었습니다"),
        head + K("여래금강권") + K(" 계열 무공이 모두 극이 되었습니다"),
        head + K("기본무공") + " " + K("검법") + K("이 모두 극이 되었습니다"),
    };
    EXPECT_EQ(texts, expected);
    // A mastered art gains nothing, so nothing is announced twice.
    EXPECT_EQ(magic->AddAttackExp(100000, false), 0);
    EXPECT_TRUE(Congratulations().empty());
    // The last type and the last relation now count too: 3500 plus 3500 gives 7000.
    EXPECT_EQ(magic->SeriesBonusPoints(), 5 * 700 + 7 * 500);
}

TEST_F(MagicTrain, MasteringTheLastPalmArtCompletesThePalmSeries) {
    harness::FullCharacter c = Character();
    // Only P5 is left just under the top, so a single mastered art completes the series.
    for (int r = 0; r < 7; ++r) c.PalmMagic[size_t(r)] = {"P" + std::to_string(r), ExpAt(r == 5 ? 9998 : kTop)};
    ASSERT_TRUE(Load(c));
    EXPECT_FALSE(magic->IsPalmComplete());
    magic->SetPalmMagic(TMagicRef::Palm(5));
    ASSERT_FALSE(magic->PalmHitRef().IsNone());
    world.Records(kId);
    std::vector<std::string> texts;
    TMagicData palm;
    // The condition views the slot again each time round, because the name lookup does not search
    // palm slots and `palm` is only a copy.
    for (int i = 0; i < 1000 && magic->ViewPalmMagic(5, palm) && palm.SkillLevel < kTop; ++i) {
        magic->AddPalmExp(100000, false);
        for (auto& t : Congratulations()) texts.push_back(t);
    }
    ASSERT_TRUE(magic->ViewPalmMagic(5, palm));
    ASSERT_EQ(palm.SkillLevel, kTop);
    EXPECT_TRUE(magic->IsPalmComplete());
    const std::string head = K("Sojin님 축하합니다") + ",";
    // The art's own text comes first and the palm series second. No type or relation series text
    // is sent for palm arts.
    EXPECT_EQ(texts, (std::vector<std::string>{head + "P5" + K("의 수련치가 극이 되었습니다"),
                                               head + K("장법이 모두 극이 되었습니다")}));
    // Relation 6 has no palm entry: the series needs only 0..5.
    EXPECT_EQ(magic->GetPalmSeriesTable()[5], 5);
}

TEST_F(MagicTrain, RunningTrainsOncePerTenStepsAndOnlyWhileActive) {
    harness::FullCharacter c = Character();
    ASSERT_TRUE(Load(c));
    magic->SetRunningMagic(TMagicRef::Basic(7));
    ASSERT_FALSE(magic->RunningRef().IsNone());
    world.Records(kId);

    magic->SetActive(false);
    // Twenty steps would be enough for two trainings. While inactive they are neither trained nor
    // counted.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(magic->AddRunningExp());
    EXPECT_EQ(magic->GetRunStepCount(), 0);
    magic->SetActive(true);

    TMagicData before, after;
    ASSERT_TRUE(magic->ViewBasicMagic(7, before));
    // The first nine steps only raise the counter. The tenth trains the art, returns true and sets
    // the counter back to 0.
    for (int i = 1; i < 10; ++i) EXPECT_FALSE(magic->AddRunningExp()) << i;
    EXPECT_EQ(magic->GetRunStepCount(), 9);
    EXPECT_TRUE(magic->AddRunningExp());
    EXPECT_EQ(magic->GetRunStepCount(), 0);
    ASSERT_TRUE(magic->ViewBasicMagic(7, after));
    // One training gives three times the limit for the level held before it.
    EXPECT_EQ(after.SkillExp - before.SkillExp, 3 * GetLevelMaxExpGain(before.SkillLevel));
    EXPECT_EQ(magic->GetPendingSound(), 300);
}

TEST_F(MagicTrain, NothingTrainsWhileInactiveOrUnselected) {
    harness::FullCharacter c = Character();
    ASSERT_TRUE(Load(c));
    // Nothing is selected yet, so each kind of training returns 0 or false.
    EXPECT_EQ(magic->AddAttackExp(1000, true), 0);
    EXPECT_EQ(magic->AddPalmExp(1000, true), 0);
    EXPECT_EQ(magic->AddProtectingExp(1000, true), 0);
    EXPECT_EQ(magic->AddAssistExp(1000), 0);
    EXPECT_FALSE(magic->AddRunningExp());
    magic->SetAttackMagic(TMagicRef::Basic(1));
    ASSERT_FALSE(magic->AttackRef().IsNone());
    // Now an attack art is selected, so being inactive is the only reason left for gaining
    // nothing.
    magic->SetActive(false);
    TMagicData before, after;
    ASSERT_TRUE(magic->ViewBasicMagic(1, before));
    EXPECT_EQ(magic->AddAttackExp(1000, true), 0);
    ASSERT_TRUE(magic->ViewBasicMagic(1, after));
    EXPECT_EQ(after.SkillExp, before.SkillExp);
}

TEST_F(MagicTrain, AnAssistArtCapsTheAttackResult) {
    harness::FullCharacter c = Character();
    // A weapon art at 99.99 among the basic ones satisfies the condition for an assist art of
    // function 3.
    c.BasicMagicExp[1] = ExpAt(kTop);
    c.HaveMagic[0] = {"ASSIST", ExpAt(3000)};
    ASSERT_TRUE(Load(c));
    magic->SetAttackMagic(TMagicRef::Basic(2));
    magic->SetAssistMagic(TMagicRef::Learned(0));
    ASSERT_FALSE(magic->AttackRef().IsNone() || magic->AssistRef().IsNone());
    // The limit is taken at 30.00, the assist art's level, and not at the level of the attack art.
    const int32_t unit = GetLevelMaxExpGain(3000);
    EXPECT_EQ(magic->AddAttackExp(100000, false), unit);
    // An amount under the limit passes unchanged, so the assist art only lowers a result and never
    // raises it to the limit.
    EXPECT_EQ(magic->AddAttackExp(5, false), 5);
    TMagicData before, after;
    ASSERT_TRUE(magic->ViewMagic(0, before));
    // The assist art's own training allows three times the limit for its level.
    EXPECT_EQ(magic->AddAssistExp(100000), 3 * unit);
    ASSERT_TRUE(magic->ViewMagic(0, after));
    EXPECT_EQ(after.SkillExp - before.SkillExp, 3 * unit);
}

TEST_F(MagicTrain, GradeGoesDownToZeroAndBackToTheReachOnly) {
    harness::FullCharacter c = Character();
    // Sixteen mastered arts give more than 11000 points; grade 13 asks for a million.
    c.BasicMagicExp.fill(ExpAt(kTop));
    // Skips relation 3, which the default art already covers, so the names are S00, S01, S02, S04,
    // S05 and S06.
    for (int i = 0; i < 6; ++i) c.HaveMagic[size_t(i)] = {"S0" + std::to_string(i < 3 ? i : i + 1), ExpAt(kTop)};
    ASSERT_TRUE(Load(c));
    const int32_t reach = magic->GetEarnedPowerGrade();
    ASSERT_NE(reach, 0);
    ASSERT_EQ(reach, 12);
    EXPECT_EQ(magic->GetPowerGrade(), reach);
    // The player already stands at the highest grade earned, so there is nothing to raise.
    EXPECT_FALSE(magic->RaisePowerGrade());
    for (int g = reach - 1; g >= 0; --g) {
        ASSERT_TRUE(magic->LowerPowerGrade());
        EXPECT_EQ(magic->GetPowerGrade(), g);
        // Grade 11 gives 5000 and grade 1 gives 0. Grade 0 is a case of its own because the
        // formula would give -500.
        EXPECT_EQ(magic->GetMaxVitalEnergy(), g == 0 ? 0 : g * 500 - 500);
        EXPECT_LE(magic->GetVitalEnergy(), magic->GetMaxVitalEnergy());
    }
    // Grade 0 is the lowest; a further step is refused.
    EXPECT_FALSE(magic->LowerPowerGrade());
    world.Records(kId);
    ASSERT_TRUE(magic->RaisePowerGrade());
    EXPECT_EQ(magic->GetMaxVitalEnergy(), 0);  // grade 1
    EXPECT_EQ(magic->GetVitalEnergy(), 0);
    const auto grades = Sent<harness::SmPowerGrade>(harness::sm::PowerGrade);
    ASSERT_EQ(grades.size(), 1u);
    EXPECT_EQ(grades[0].Grade, 1);
    EXPECT_EQ(grades[0].Name, "G1");
    for (int g = 2; g <= reach; ++g) ASSERT_TRUE(magic->RaisePowerGrade());
    // The grade can be won back up to 12, but grade 13 is refused because its million points have
    // not been earned.
    EXPECT_FALSE(magic->RaisePowerGrade());
    EXPECT_EQ(magic->GetPowerGrade(), reach);
    // Lowering to grade 0 cut the vital energy to 0. It stays there although the maximum is 5500
    // again.
    EXPECT_EQ(magic->GetVitalEnergy(), 0);  // raising never refills
}

TEST_F(MagicTrain, InfoBoxTypeLevelAndTheGameMastersLevel) {
    harness::FullCharacter c = Character();
    c.BasicMagicExp[1] = ExpAt(1205);
    c.HaveMagic[3] = {"S24", ExpAt(5001)};
    ASSERT_TRUE(Load(c));

    magic->SendMagicInfo(4, 1);
    auto boxes = Sent<harness::SmInfoBox>(harness::sm::InfoBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Name, "FENCING");
    EXPECT_EQ(boxes[0].Shape, 53);
    // Searching backwards from position 0 makes this a test that the text starts with the level
    // line.
    EXPECT_EQ(boxes[0].Text.rfind(K("수련레벨: 12.05") + "<br>", 0), 0u) << boxes[0].Text;
    // None of these requests gets an answer: basic slot 20 is one past the end, learned slot 0 is
    // empty and slot -1 is invalid.
    for (auto [window, slot] : {std::pair{4, 20}, {5, 0}, {15, 0}, {24, 0}, {5, -1}, {16, 1}}) {
        magic->SendMagicInfo(window, slot);
        EXPECT_TRUE(Sent<harness::SmInfoBox>(harness::sm::InfoBox).empty()) << window << " " << slot;
    }
    magic->SendMagicInfo(5, 3);
    EXPECT_EQ(Sent<harness::SmInfoBox>(harness::sm::InfoBox).size(), 1u);

    // The level given is a minimum: S24 of type 2 stands at exactly 50.01, so 5001 is met and 5002
    // is not. Type -1 accepts an art of any type, and the type 1 check below shows that basic arts
    // count too.
    EXPECT_TRUE(magic->HasMagicTypeLevel(2, 5001));
    EXPECT_FALSE(magic->HasMagicTypeLevel(2, 5002));
    EXPECT_TRUE(magic->HasMagicTypeLevel(-1, 5001));
    EXPECT_FALSE(magic->HasMagicTypeLevel(-1, 5002));
    EXPECT_TRUE(magic->HasMagicTypeLevel(1, 1205));

    // `ex` selects the call: SetMagicLevelEx takes whole and hundredths, SetMagicLevel a single
    // number from 100 to 9999, for which `b` is unused. Whole must be 1 to 99 and hundredths at
    // most 99.
    struct Case {
        const char* what;
        bool ex;
        const char* name;
        int32_t a, b;
        bool done;
    } cases[] = {
        {"empty name", false, "", 5000, 0, false},           {"below 1.00", false, "FENCING", 99, 0, false},
        {"above 99.99", false, "FENCING", 10000, 0, false},  {"no such art", false, "NOBODY", 5000, 0, false},
        {"whole 0", true, "FENCING", 0, 10, false},          {"whole 100", true, "FENCING", 100, 0, false},
        {"hundredths 100", true, "FENCING", 50, 100, false}, {"a learned art", true, "S24", 77, 31, true},
        {"a basic art", false, "FENCING", kTop, 0, true},
    };
    for (const Case& k : cases) {
        const bool done = k.ex ? magic->SetMagicLevelEx(k.name, k.a, k.b) : magic->SetMagicLevel(k.name, k.a);
        EXPECT_EQ(done, k.done) << k.what;
    }
    // 77 and 31 combine to 7731.
    EXPECT_EQ(magic->GetLearnedMagicLevel("S24"), 7731);
    EXPECT_EQ(magic->GetMagicLevel("FENCING"), kTop);
}

}  // namespace

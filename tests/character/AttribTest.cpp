// The player's attributes: level operations, record load and save, trainings, potions, energy
// and the slow regeneration, on a real player with its messages captured and the tick by hand.
#include "common/character/MagicTestAccess.h"
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"

#include "frame/FrameGlobals.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"
#include "player/ServerSwitches.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
// At this experience GetLevel gives 9999, the last level. The tests use it as the point where a
// gain has to come out as 0 and the stored value has to stay as it is.
constexpr int32_t kTopExp = 1085138172;  // 99.99

// The multipliers are globals that other tests read as well. The destructor puts both back to 1,
// not to an earlier value, and it also runs when an ASSERT leaves the test early.
struct ScopedMultipliers {
    ~ScopedMultipliers() { ExpMultiplier = VirtueMultiplier = 1; }
};

// The level operations take level and experience by reference and return the gain. Expected
// figures rest on the cap of one unit at level 1.00, which is 21: a larger amount is cut to it, a
// smaller one passes whole, and at 99.99 nothing is left to gain.
TEST(LevelOperations, GainsAreCappedByLevelAndHeldToI32) {
    ScopedMultipliers restore;
    EXPECT_EQ(CapExpGain(100, 1000), 21);
    EXPECT_EQ(CapExpGain(100, 5), 5);
    EXPECT_EQ(CapExpGain(9999, 1000), 0);

    // The result is the capped gain before the multiplier, while expAfter includes it: at 1.00
    // three units are 3 * 21 = 63, so a multiplier of 3 stores 189 and still returns 63. In the
    // last row 100000 * 100000 on top of 1000000000 is far past 2147483647, so the sum has to be
    // formed in a wider type and then held.
    struct Case {
        const char* what;
        int32_t multiplier, level, exp, amount;
        bool multiply;
        int32_t result, expAfter;
    } cases[] = {
        {"three units at 1.00", 1, 100, 0, 10000, false, 63, 63},
        {"the multiplier scales the experience, not the result", 3, 100, 0, 10000, true, 63, 189},
        {"the multiplier is ignored when not asked", 3, 100, 0, 10000, false, 63, 63},
        {"small amounts stay", 1, 100, 10, 5, true, 5, 15},
        {"nothing at 99.99", 1, 9999, kTopExp, 10000, true, 0, kTopExp},
        // A game master's huge factor must not wrap the experience.
        {"a huge factor stops at the i32 maximum", 100000, 9800, 1000000000, 100000, true, 100000, kI32Max},
    };
    for (const Case& c : cases) {
        ExpMultiplier = c.multiplier;
        // Working copies, because AddExpCapped writes to both arguments. The level has to match
        // the new experience afterwards, which the last check of the loop compares through
        // GetLevel.
        int32_t level = c.level, exp = c.exp;
        EXPECT_EQ(AddExpCapped(level, exp, c.amount, c.multiply), c.result) << c.what;
        EXPECT_EQ(exp, c.expAfter) << c.what;
        EXPECT_EQ(level, GetLevel(c.expAfter)) << c.what;
    }

    int32_t level = 100, exp = 0;
    // The percentage applies to the capped gain, not to the 10000 asked for: 63 * 50 / 100 is 31
    // in whole numbers.
    EXPECT_EQ(AddExpPercent(level, exp, 10000, 50), 31);  // half of three units
    EXPECT_EQ(exp, 31);

    // Virtue has a multiplier of its own and a cap of one unit instead of three: 21 is returned
    // and 21 * 2 = 42 is stored.
    VirtueMultiplier = 2;
    level = 100, exp = 0;
    EXPECT_EQ(AddVirtueExpCapped(level, exp, 10000), 21);
    EXPECT_EQ(exp, 42);
    VirtueMultiplier = 100000;
    // Even a capped gain, multiplied by 100000 and added to 1000000000, would leave the i32 range,
    // so the experience stops at its maximum.
    level = 9800, exp = 1000000000;
    AddVirtueExpCapped(level, exp, 10000000);
    EXPECT_EQ(exp, kI32Max);

    level = 9999, exp = kTopExp;
    EXPECT_EQ(AddExpUnderTop(level, exp, 500), 0);
    EXPECT_EQ(exp, kTopExp);
    // Away from the top this operation applies no cap: the full 500 goes in, where AddExpCapped
    // would have cut it to 63 at this level.
    level = 100, exp = 10;
    EXPECT_EQ(AddExpUnderTop(level, exp, 500), 500);
    EXPECT_EQ(exp, 510);
    // The return value is the amount asked for, not the amount taken: 510 was there, -1000 comes
    // back and the experience ends at 0. A caller that needs the real loss has to compare the
    // experience before and after.
    EXPECT_EQ(AddExpUnderTop(level, exp, -1000), -1000);  // a loss stops at no experience
    EXPECT_EQ(exp, 0);
    EXPECT_EQ(level, 100);

    // A level is held in hundredths, so 1205 reads as 12.05. The case of 100 shows that both
    // decimals are written even when they are zero.
    EXPECT_EQ(FormatLevel(1205), "12.05");
    EXPECT_EQ(FormatLevel(100), "1.00");
    EXPECT_EQ(FormatLevel(9999), "99.99");
}

// AddClamped changes the value in place and tells whether it did. A value already at its maximum
// is left alone even by a negative amount (120 - 50 stays 120, false). A maximum of 0 pulls 10
// down to 0 and counts as a change. The last row adds two numbers whose sum does not fit i32.
TEST(LevelOperations, AddClampedHoldsToTheRangeAndLeavesAFullPool) {
    struct Case {
        int32_t value, amount, maximum, after;
        bool changed;
    } cases[] = {
        {50, 100, 120, 120, true},
        {50, -100, 120, 0, true},
        {120, -50, 120, 120, false},
        {10, 5, 0, 0, true},
        {0, kI32Max, kI32Max, kI32Max, true},
        {kI32Max - 1, kI32Max, kI32Max, kI32Max, true},
    };
    for (const Case& c : cases) {
        int32_t v = c.value;
        EXPECT_EQ(AddClamped(v, c.amount, c.maximum), c.changed) << c.value << " + " << c.amount;
        EXPECT_EQ(v, c.after) << c.value << " + " << c.amount;
    }
}

// The base PlayerWorld is built before the members, so AddMap can run in an initializer, and the
// drug table is in place before a login. A test edits the character c, calls Start to log it in
// and load its attributes, then moves time with Step and reads the outgoing messages. Reading
// messages also removes them, so each read covers what was sent since the last one.
struct AttribFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
    ScopedGlobal<TItemDrugClass> drugs{ItemDrugClass, std::make_unique<TItemDrugClass>()};
    // IsMorning is a global that the round-trip test switches, so its value is kept here, before a
    // test body runs, and put back by the destructor.
    bool morningWas = IsMorning;
    ScopedMultipliers restore;
    harness::FullCharacter c;
    TUser* user = nullptr;
    TAttribClass* attrib = nullptr;
    uint32_t id = 0;  // each start is a fresh login

    // Sets up the map switches, the drug rows and the default character. The rows cover the three
    // types: 0 gives flat amounts, 1 gives percentages spread over the uses, 2 gives a bonus for a
    // time. Changes to c have to come before Start, since the record is built there.
    AttribFixture() {
        map1->boUseChemistDrug = 1;
        map1->boGetExp = 1;
        const auto& cols = TItemDrugClass::Columns();
        drugs->LoadFromBytes(MakeTable(
            "Index", cols,
            {{"FLAT",
              {{"Name", "FLAT"},
               {"Type", "0"},
               {"UseCount", "2"},
               {"eLife", "100"},
               {"eInPower", "50"},
               {"eHeadLife", "10"},
               {"eEnergy", "100"}}},
             {"SPREAD", {{"Name", "SPREAD"}, {"Type", "1"}, {"UseCount", "4"}, {"eLife", "40"}, {"eInPower", "20"}}},
             {"SPREAD0", {{"Name", "SPREAD0"}, {"Type", "1"}, {"UseCount", "0"}, {"eLife", "50"}}},
             {"TIMED",
              {{"Name", "TIMED"},
               {"Type", "2"},
               {"UseCount", "1"},
               {"StillInterval", "1000"},
               {"eInPower", "50"},
               {"DamageBody", "10"},
               {"Avoid", "20"},
               {"AttackSpeed", "30"}}},
             {"TIMED2",
              {{"Name", "TIMED2"}, {"Type", "2"}, {"UseCount", "1"}, {"StillInterval", "1000"}, {"eLife", "10"}}},
             // Rows a careless table could hold.
             {"HUGE0",
              {{"Name", "HUGE0"},
               {"Type", "0"},
               {"UseCount", "3"},
               {"eLife", "2000000000"},
               {"eInPower", "2000000000"},
               {"eHeadLife", "-2000000000"},
               {"eEnergy", "2000000000"}}},
             {"HUGE1",
              {{"Name", "HUGE1"},
               {"Type", "1"},
               {"UseCount", "-4"},
               {"eLife", "2000000000"},
               {"eMagic", "-2000000000"},
               {"eArmLife", "2000000000"}}},
             {"HUGE2",
              {{"Name", "HUGE2"},
               {"Type", "2"},
               {"UseCount", "1"},
               {"StillInterval", "-5"},
               {"eInPower", "-2000000000"},
               {"eLife", "2000000000"},
               {"DamageBody", "2000000000"}}}}));
        c.Sex = K("남");
        // With no dark experience, the 1000 here is the whole age experience, and the 10000 below
        // gives a maximum energy of 10000. The expected maxima in the tests rest on these two.
        c.Exp[REC_LIGHTEXP] = 1000;
        c.Exp[REC_ENERGYEXP] = 10000;
    }
    ~AttribFixture() override { IsMorning = morningWas; }

    // Logs the character in and loads its attributes from the record the login left.
    void Start() {
        // The id serves as connection number and as name suffix, so a second Start in one test
        // logs in another character (Attrib2 after Attrib1) and Messages(id) reads the new
        // connection.
        ++id;
        c.Login.Name = "Attrib" + std::to_string(id);
        user = Login(id, harness::BuildFullRecord(c));
        // ASSERT_NE leaves the function with a plain return, so Start has to return void and
        // cannot hand back the user. The results go into the user and attrib fields instead.
        ASSERT_NE(user, nullptr);
        attrib = user->Attrib.get();
        // Drops what the login itself sent. The load that follows then produces the messages a
        // test sees first, and it counts play time from the current tick.
        Messages(id);
        attrib->LoadFromRecord(Record(), CurTick());
    }
    TDBRecord& Record() { return user->Connector->Record(); }
    // Time passes first and one update follows, so a long step is a single update and not one per
    // tick. A hundred ticks are one second of play.
    void Step(uint32_t ticks) {
        TickClock::Advance(ticks);
        attrib->Update(CurTick());
    }
    // Takes all waiting messages and keeps those of one code; the others are gone afterwards. Two
    // calls in a row for different codes therefore do not see the same batch.
    std::vector<ServerMessage> Sent(uint8_t code) {
        std::vector<ServerMessage> out;
        for (auto& m : Messages(id))
            if (m.Code() == code) out.push_back(std::move(m));
        return out;
    }
    // The names of the trainings announced since the last read, turned into UTF-8 so that they
    // compare with the literals in the tests. Calling it without using the result clears the
    // queue.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& m : Sent(SM_ATTRIBNAME)) names.push_back(Utf8FromCp949(m.WordString(1)));
        return names;
    }
};

TEST_F(AttribFixture, RecordRoundTripMovesOnlyThePlaySeconds) {
    // Every experience and pool distinct, pools partly above their maxima: load keeps them as they are.
    for (int32_t i = 0; i < 14; ++i) c.Exp[size_t(i)] = 1000 + 37 * i;
    // The pools run from 200 to 200 + 1111 * 10 = 11310. No two fields share a value, so a field
    // loaded or saved into the wrong place shows up in the comparison.
    for (int32_t i = 0; i < 11; ++i) c.Pools[size_t(i)] = 200 + 1111 * i;
    for (bool morning : {false, true}) {
        SCOPED_TRACE(morning ? "morning" : "afternoon");
        IsMorning = morning;
        Start();
        const std::vector<ServerMessage> login = Messages(id);
        ASSERT_EQ(PlayerWorld::Codes(login), (std::vector<int>{SM_ATTRIBVALUES, SM_ATTRIBBASE}));
        EXPECT_EQ(login[1].U16(13), 5000);  // the fixed level
        EXPECT_EQ(attrib->GetFixedLevel(), 5000);
        EXPECT_TRUE(attrib->IsMale());

        // The copy is taken before time passes. The whole record is compared with it after one
        // experience has been raised, so any other byte the save touched would fail the test.
        const TDBRecord before = Record();
        // 12399 ticks are 123.99 seconds and the part second is not credited. The 123 go to the
        // dark experience in the morning and to the light experience otherwise.
        TickClock::Advance(12399);  // 123 whole seconds
        attrib->SaveToRecord(Record(), CurTick());
        TDBRecord expected = before;
        TDBRecordAccess(expected).SetExp(morning ? REC_DARKEXP : REC_LIGHTEXP,
                                         c.Exp[morning ? REC_DARKEXP : REC_LIGHTEXP] + 123);
        EXPECT_TRUE(Record() == expected);
        // The seconds are counted once: a second save at once changes nothing.
        attrib->SaveToRecord(Record(), CurTick());
        EXPECT_TRUE(Record() == expected);
        // What was saved is what the object now holds.
        EXPECT_EQ(attrib->GetBlockValue(abAgeExp), c.Exp[REC_LIGHTEXP] + c.Exp[REC_DARKEXP] + 123);
        Logout(id);
    }
}

// Checks the values that are not stored but worked out on load. A virtue of -5 counts as none: the
// level is 1.00, and the next save writes 0 in its place.
TEST_F(AttribFixture, LoadDerivesLevelsAndRepairsANegativeVirtue) {
    c.Sex = K("여");
    c.Exp[REC_VIRTUEEXP] = -5;
    c.Exp[REC_LIFEEXP] = 3309;  // level 10.00
    c.Exp[REC_TRAINEXPA] = kTopExp;
    Start();
    EXPECT_FALSE(attrib->IsMale());
    EXPECT_EQ(attrib->GetVirtueLevel(), 100);
    const int32_t age = GetLevel(1000);
    EXPECT_EQ(attrib->GetAge(), age);
    // Light and dark each start from 664, so with 1000 light and no dark experience the levels
    // come from 1664 and 664, while the age comes from the plain sum of 1000.
    EXPECT_EQ(attrib->GetLightLevel(), GetLevel(1000 + 664));
    EXPECT_EQ(attrib->GetDarkLevel(), GetLevel(664));
    EXPECT_EQ(attrib->GetTrainedLevelA(), 9999);
    // The first term is the level: 1000 because the life experience is 3309. The powers below have
    // no experience and start from 100. Age counts in full for life and half for the powers, and
    // head and parts share the maximum of life.
    EXPECT_EQ(attrib->GetMaxLife(), 1000 + 2000 + age);
    EXPECT_EQ(attrib->GetMaxHeadLife(), attrib->GetMaxLife());
    EXPECT_EQ(attrib->GetMaxPartValue3(), attrib->GetMaxLife());
    EXPECT_EQ(attrib->GetMaxInPower(), 100 + 1000 + age / 2);
    EXPECT_EQ(attrib->GetMaxMagicPower(), 100 + 500 + age / 2);
    EXPECT_EQ(attrib->GetMaxEnergy(), 10000);
    TLifeData bare;
    attrib->GetBaseLifeData(bare);
    EXPECT_EQ(bare.DamageBody, 41);
    EXPECT_EQ(bare.AttackSpeed, 70);
    attrib->SaveToRecord(Record(), CurTick());
    EXPECT_EQ(TDBRecordAccess(Record()).Exp(REC_VIRTUEEXP), 0);
}

// The setters only change values; the message goes out with the next Update, one for the several
// changes made before it. Life and energy travel in SM_ATTRIBVALUES, head life in SM_ATTRIBBASE.
TEST_F(AttribFixture, ClampedSettersAndTheirMessages) {
    Start();
    Messages(id);
    const int32_t maxLife = attrib->GetMaxLife();
    // Life is held between 0 and its maximum, while energy is held at 0 below and left free above.
    // The decay test depends on that freedom to put energy over its maximum.
    attrib->SetLife(maxLife + 100);
    EXPECT_EQ(attrib->GetLife(), maxLife);
    attrib->SetLife(-5);
    EXPECT_EQ(attrib->GetLife(), 0);
    attrib->SetEnergy(25000);  // no upper clamp
    EXPECT_EQ(attrib->GetEnergy(), 25000);
    attrib->SetEnergy(-1);
    EXPECT_EQ(attrib->GetEnergy(), 0);
    attrib->Update(CurTick());
    EXPECT_EQ(PlayerWorld::Codes(Messages(id)), std::vector<int>{SM_ATTRIBVALUES});

    attrib->SetHeadLife(50);
    attrib->Update(CurTick());
    EXPECT_EQ(PlayerWorld::Codes(Messages(id)), std::vector<int>{SM_ATTRIBBASE});
    // The same value again is no change.
    attrib->SetHeadLife(50);
    attrib->SetLife(0);
    attrib->Update(CurTick());
    EXPECT_TRUE(Messages(id).empty());
}

// A power trains when its pool climbs from below a tenth to full. The low point arms the training
// and reaching the top uses it up, so staying full earns nothing more. The 63 is the capped gain
// at level 1.00.
TEST_F(AttribFixture, EachArmedTrainingOncePerSwing) {
    struct Case {
        TAttribPool pool;
        TAttribIndex exp;
        const char* name;
    } cases[] = {
        {apInPower, abInPowerExp, "내공"}, {apOutPower, abOutPowerExp, "외공"}, {apMagicPower, abMagicExp, "무공"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Start();
        const int32_t exp = attrib->GetBlockValue(k.exp);
        attrib->SetPool(k.pool, attrib->GetMaxPool(k.pool));
        Step(1);  // full from the start: not armed
        attrib->SetPool(k.pool, 0);
        Step(1);  // below a tenth: armed
        // Clears the names sent so far, so that the next check sees just the training of the step
        // at full.
        Names();
        attrib->SetPool(k.pool, attrib->GetMaxPool(k.pool));
        Step(1);
        EXPECT_EQ(Names(), std::vector<std::string>{k.name});
        EXPECT_EQ(attrib->GetBlockValue(k.exp), exp + 63);
        Step(1);
        EXPECT_EQ(attrib->GetBlockValue(k.exp), exp + 63);
        EXPECT_TRUE(Names().empty());
        Logout(id);
    }

    // Regeneration: above nine tenths, then no life.
    Start();
    // Regeneration runs the other way round: rising above nine tenths arms it and falling to 0
    // life trains it. An update has to see each of the two states, hence the Step after each
    // SetLife.
    attrib->SetLife(attrib->GetMaxLife());
    Step(1);
    attrib->SetLife(0);
    Step(1);
    EXPECT_EQ(Names(), std::vector<std::string>{"재생"});
    EXPECT_EQ(attrib->GetBlockValue(abRegenExp), 63);
    // Dying again without first rising above nine tenths trains nothing.
    attrib->SetLife(attrib->GetMaxLife() / 2);
    Step(1);
    attrib->SetLife(0);
    Step(1);
    EXPECT_EQ(attrib->GetBlockValue(abRegenExp), 63);
    EXPECT_TRUE(Names().empty());
}

// Goes through the same swings that train in the tests around this one, with the experiences at
// the top. The values must not move and no name may be sent.
TEST_F(AttribFixture, NothingTrainsAtTheTopOrWithTheSwitchOff) {
    c.Exp[REC_INPOWEREXP] = kTopExp;
    c.Exp[REC_REGENEXP] = kTopExp;
    c.Exp[REC_RESISTEXP] = kTopExp;
    c.Exp[REC_VIRTUEEXP] = kTopExp;
    Start();
    attrib->SetInPower(0);
    Step(1);
    attrib->SetInPower(attrib->GetMaxInPower());
    attrib->SetLife(attrib->GetMaxLife());
    Step(1);
    attrib->SetLife(0);
    Step(1);
    attrib->AddResistExp(0);
    attrib->AddVirtueExp(1000);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(attrib->GetBlockValue(abInPowerExp), kTopExp);
    EXPECT_EQ(attrib->GetBlockValue(abRegenExp), kTopExp);
    EXPECT_EQ(attrib->GetBlockValue(abResistExp), kTopExp);
    EXPECT_EQ(attrib->GetBlockValue(abVirtueExp), kTopExp);

    // A map without experience: the trainings reported by others do nothing.
    attrib->SetExpSwitch(false);
    attrib->AddTalentExp(1000);
    attrib->SetOutPower(0);
    Step(1);
    attrib->SetOutPower(attrib->GetMaxOutPower());
    Step(1);
    EXPECT_EQ(attrib->GetBlockValue(abTalentExp), 0);
    EXPECT_EQ(attrib->GetBlockValue(abOutPowerExp), 0);
    EXPECT_TRUE(Names().empty());
}

TEST_F(AttribFixture, ReportedTrainings) {
    // Starting at 99.90 leaves room for a gain. The first call lifts talent to 99.98, and the
    // second finds it there and changes nothing.
    c.Exp[REC_TALENTEXP] = GetLevelExpAt(99, 90);
    c.Exp[REC_VIRTUEEXP] = 3309 + 100;  // level 10 and a little
    Start();
    attrib->AddResistExp(12345);  // one hit trains one step whatever its amount
    EXPECT_EQ(attrib->GetBlockValue(abResistExp), 63);
    EXPECT_EQ(Names(), std::vector<std::string>{"내성"});

    // Talent stops at 99.98 with the experience of 99.98, and does not say so.
    attrib->AddTalentExp(100000000);
    EXPECT_EQ(attrib->GetTalentLevel(), 9998);
    EXPECT_EQ(attrib->GetBlockValue(abTalentExp), GetLevelExpAt(99, 98));
    attrib->AddTalentExp(100000000);
    EXPECT_EQ(attrib->GetTalentLevel(), 9998);
    EXPECT_TRUE(Names().empty());

    // A virtue loss larger than what lies above the level's start stops there.
    attrib->DecVirtueExp(1000);
    EXPECT_EQ(attrib->GetBlockValue(abVirtueExp), 3309);
    EXPECT_EQ(attrib->GetVirtueLevel(), 1000);
    attrib->DecVirtueExp(-50);
    EXPECT_EQ(attrib->GetBlockValue(abVirtueExp), 3309);
    attrib->AddVirtueExp(10000);
    EXPECT_EQ(attrib->GetBlockValue(abVirtueExp), 3309 + 68);
    EXPECT_EQ(Names(), std::vector<std::string>{"호연지기"});
}

// A drug is refused when the table lacks its name, when the three slots are full, or when it is
// timed and another timed drug waits or still works.
TEST_F(AttribFixture, PotionAcceptance) {
    c.Pools[apPartValue3] = 100;
    Start();
    struct Case {
        const char* drug;
        bool accepted;
        const char* why;
    } cases[] = {
        {"NONE", false, "not in the table"},
        {"TIMED", true, "first timed drug"},
        {"TIMED2", false, "a timed drug waits in a slot"},
    };
    for (const Case& k : cases) EXPECT_EQ(attrib->AddPotion(k.drug), k.accepted) << k.why;
    // The refused drugs must cost nothing: of 100 one tenth is gone for TIMED, and NONE and TIMED2
    // leave the 90 as they are.
    EXPECT_EQ(attrib->GetPartValue3(), 90);  // each accepted drug takes a tenth
    // Just over 100 ticks bring a waiting drug to its next use. TIMED leaves its slot with that
    // use while its bonus goes on, so a free slot alone does not admit TIMED2.
    Step(101);
    ASSERT_TRUE(attrib->IsTimedBonusRunning());
    EXPECT_TRUE(attrib->GetPotion(0).Name.Empty());  // its one use is done
    EXPECT_FALSE(attrib->AddPotion("TIMED2")) << "a timed bonus runs";
    // A tenth of 9 is 0 in whole numbers, so three more drugs are accepted without lowering the
    // value.
    attrib->SetPartValue3(9);
    for (const char* drug : {"FLAT", "SPREAD", "SPREAD0"}) EXPECT_TRUE(attrib->AddPotion(drug)) << drug;
    EXPECT_EQ(attrib->GetPartValue3(), 9);
    EXPECT_FALSE(attrib->AddPotion("FLAT")) << "three slots taken";
}

TEST_F(AttribFixture, PotionUsesByType) {
    Start();
    const int32_t maxLife = attrib->GetMaxLife(), maxIn = attrib->GetMaxInPower();

    // Flat amounts (the table makes life amounts half again as large), two uses.
    ASSERT_TRUE(attrib->AddPotion("FLAT"));
    // The pool is emptied so that the 100 expected after the first use can come from the drug
    // alone.
    attrib->SetEnergy(0);
    Step(101);
    // The row's 100 life becomes 150 and its 10 head life 15, while power and energy keep the
    // table's 50 and 100. The second use brings life to 300 and empties the slot, and the third
    // step has nothing left to give.
    EXPECT_EQ(attrib->GetLife(), 150);
    EXPECT_EQ(attrib->GetHeadLife(), 15);
    EXPECT_EQ(attrib->GetInPower(), 50);
    EXPECT_EQ(attrib->GetEnergy(), 100);
    EXPECT_EQ(attrib->GetPotion(0).UsedCount, 1);
    Step(101);
    EXPECT_EQ(attrib->GetLife(), 300);
    EXPECT_TRUE(attrib->GetPotion(0).Name.Empty());
    Step(101);
    EXPECT_EQ(attrib->GetLife(), 300);

    // Percentages of the maxima spread over the uses; a use count of 0 is one use.
    attrib->SetLife(0);
    attrib->SetInPower(0);
    ASSERT_TRUE(attrib->AddPotion("SPREAD"));
    ASSERT_TRUE(attrib->AddPotion("SPREAD0"));
    Step(101);
    // The percentage is taken first and then divided by the uses, each time in whole numbers: with
    // a maximum of 1410, 20 percent are 282 and a quarter of that is 70. Another order could round
    // differently. Both drugs act in the same step, so their shares add up.
    EXPECT_EQ(attrib->GetLife(), maxLife * 40 / 100 / 4 + maxLife * 50 / 100);
    EXPECT_EQ(attrib->GetInPower(), maxIn * 20 / 100 / 4);
    EXPECT_TRUE(attrib->GetPotion(1).Name.Empty());
    EXPECT_EQ(attrib->GetPotion(0).UsedCount, 1);
}

// The timed drug raises maxima and fight values by percentages instead of filling pools. Of a body
// damage of 41, 10 percent add 4; of an avoidance of 25, 20 percent add 5.
TEST_F(AttribFixture, TimedBonusRaisesMaximaAndEnds) {
    Start();
    const int32_t maxIn = attrib->GetMaxInPower();
    ASSERT_TRUE(attrib->AddPotion("TIMED"));
    Step(101);
    EXPECT_EQ(attrib->GetMaxInPower(), maxIn + maxIn * 50 / 100);
    TLifeData total;
    attrib->GetBaseLifeData(total);
    attrib->ApplyPercentBonus(total);
    EXPECT_EQ(total.DamageBody, 41 + 4);
    EXPECT_EQ(total.Avoid, 25 + 5);
    EXPECT_EQ(total.AttackSpeed, 70);  // stored, not applied
    // The bonus counts from the step that used the drug: after 998 ticks it still runs, after 1000
    // it has ended and the maximum is back at its old value.
    Step(998);
    EXPECT_TRUE(attrib->IsTimedBonusRunning());
    Step(2);
    EXPECT_FALSE(attrib->IsTimedBonusRunning());
    EXPECT_EQ(attrib->GetMaxInPower(), maxIn);

    // Off a map that allows it the bonus ends at the next update.
    ASSERT_TRUE(attrib->AddPotion("TIMED"));
    Step(101);
    ASSERT_TRUE(attrib->IsTimedBonusRunning());
    // The map switch is read again on update, so a bonus already running ends too, not just the
    // use of new drugs.
    map1->boUseChemistDrug = 0;
    Step(1);
    EXPECT_FALSE(attrib->IsTimedBonusRunning());
    EXPECT_EQ(attrib->GetMaxInPower(), maxIn);
    // Without a bonus running the map does not keep sending the attributes.
    Messages(id);
    Step(1);
    EXPECT_TRUE(Messages(id).empty());
}

// Gain and loss have their own waits: energy below the maximum grows after more than 1800 ticks,
// energy above it shrinks after more than 3000. Both stop exactly at the maximum: 9500 + 1000
// becomes 10000, and so does 10050 after its loss.
TEST_F(AttribFixture, EnergyRegeneratesAndDecays) {
    Start();
    attrib->SetEnergy(0);
    Step(1800);
    EXPECT_EQ(attrib->GetEnergy(), 0);
    Step(1);
    EXPECT_EQ(attrib->GetEnergy(), 1000);  // a tenth of the maximum
    attrib->SetEnergy(9500);
    Step(1801);
    EXPECT_EQ(attrib->GetEnergy(), 10000);  // not past the maximum

    attrib->SetEnergy(20000);
    // Starts the wait for the decay at this tick, so that the steps above do not count towards the
    // 3000 ticks checked next.
    attrib->RestartEnergyDecay(CurTick());
    Step(3000);
    EXPECT_EQ(attrib->GetEnergy(), 20000);
    Step(1);
    EXPECT_EQ(attrib->GetEnergy(), 20000 - 1600);
    attrib->SetEnergy(10050);
    Step(3001);
    EXPECT_EQ(attrib->GetEnergy(), 10000);  // a loss past the maximum stops at it

    // With no maximum nothing decays (and nothing divides by it).
    attrib->SetEnergyExp(0);
    attrib->SetEnergy(5000);
    Step(3001);
    EXPECT_EQ(attrib->GetEnergy(), 5000);
    attrib->SetEnergyExp(-100);
    Step(3001);
    EXPECT_EQ(attrib->GetEnergy(), 5000);
}

// The slow step comes after more than 900 ticks, and the posture sets how much it gives. Life,
// inner and outer power gain the same, magic power half of it rounded down (101 gives 50). Posture
// 9 stands for a value outside 0 to 3 and gets amounts of its own.
TEST_F(AttribFixture, Step900ByPosture) {
    struct Case {
        uint8_t posture;
        int32_t parts, powers;
    } cases[] = {{0, 80, 50}, {1, 10, 20}, {2, 151, 70}, {3, 303, 101}, {9, 50, 50}};
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.posture));
        Start();
        attrib->SetPosture(k.posture);
        // Clears the messages of the load and the posture, because the last check expects exactly
        // one SM_ATTRIBVALUES from the two steps.
        Messages(id);
        Step(900);
        EXPECT_EQ(attrib->GetHeadLife(), 0);
        Step(1);
        for (int32_t p : {apPartValue1, apPartValue2, apPartValue3, apHeadLife, apArmLife, apLegLife})
            EXPECT_EQ(attrib->GetPool(TAttribPool(p)), k.parts) << p;
        EXPECT_EQ(attrib->GetInPower(), k.powers);
        EXPECT_EQ(attrib->GetOutPower(), k.powers);
        EXPECT_EQ(attrib->GetMagicPower(), k.powers / 2);
        EXPECT_EQ(attrib->GetLife(), k.powers);
        EXPECT_EQ(PlayerWorld::Codes(Sent(SM_ATTRIBVALUES)), std::vector<int>{SM_ATTRIBVALUES});
        Logout(id);
    }
}

TEST_F(AttribFixture, AgeTextOnlyWhenTheYearChanges) {
    // 901 ticks credit 9 seconds: 1353 + 9 = 1362, which is 4 past the start of age 7. The second
    // step adds 9 more and stays inside the same year, so no text follows.
    c.Exp[REC_LIGHTEXP] = 1358 - 5;  // five seconds short of age 7
    Start();
    Step(901);
    std::vector<std::string> chats;
    for (const auto& m : Sent(SM_CHATMESSAGE)) chats.push_back(m.WordString(5));
    EXPECT_EQ(chats, std::vector<std::string>{FormatText(TranslateText(K("나이가 %d세가 되었습니다.")), {7})});
    EXPECT_EQ(attrib->GetAge(), GetLevel(1358 + 4));
    Step(901);
    EXPECT_TRUE(Sent(SM_CHATMESSAGE).empty());
}

// The age shown counts the play time since the save across every recompute (a level-up, here
// of the talent), and the birthday line comes once a year of age, also when a recompute showed
// the new year before the slow step did.
TEST_F(AttribFixture, TheAgeKeepsThePlayTimeAcrossALevelUpAndTheBirthdayIsSaidOnce) {
    c.Exp[REC_LIGHTEXP] = 1358 - 20;  // twenty seconds short of age 7
    const std::string birthday = FormatText(TranslateText(K("나이가 %d세가 되었습니다.")), {7});
    // Counts the birthday lines since the last read. The read empties the queue, so the same line
    // is not counted twice.
    auto birthdays = [&] {
        int32_t n = 0;
        for (const auto& m : Sent(SM_CHATMESSAGE)) n += m.WordString(5) == birthday;
        return n;
    };
    // Any change of level makes the attributes recompute; talent is used because it does not enter
    // the age or the maximum life checked here.
    auto levelUp = [&] { attrib->SetTalentExp(attrib->GetBlockValue(abTalentExp) + 1000); };

    Start();
    const int32_t maxLife = attrib->GetMaxLife();
    int32_t said = 0;
    for (uint32_t steps = 1; steps <= 4; ++steps) {
        SCOPED_TRACE(steps);
        Step(901);
        // The credited seconds are 9, 18, 27 and 36, giving 1347, 1356, 1365 and 1374. Age 7
        // begins at 1358, so the third round is the one with the birthday.
        const int32_t age = GetLevel(1358 - 20 + int32_t(901 * steps / 100));
        EXPECT_EQ(attrib->GetAge(), age);
        levelUp();
        EXPECT_EQ(attrib->GetAge(), age);
        // The maxima follow the age of the last save.
        EXPECT_EQ(attrib->GetMaxLife(), maxLife);
        said += birthdays();
    }
    EXPECT_EQ(said, 1);
    Logout(id);

    Start();
    // Time passes without an update: 21 seconds bring 1338 to 1359, and the recompute of the
    // level-up is what first shows age 7. The slow step after it still has to say the line, once.
    TickClock::Advance(2100);
    levelUp();
    EXPECT_EQ(attrib->GetAge(), GetLevel(1358 + 1));
    Step(901);
    EXPECT_EQ(birthdays(), 1);
    Step(901);
    EXPECT_EQ(birthdays(), 0);
}

// A pool filled under a bonus must not stay above the maximum once the bonus goes. Life drops by
// exactly the 500 the bonus had added, without waiting for an update.
TEST_F(AttribFixture, FlatBonusLowersPoolsAboveTheNewMaxima) {
    Start();
    TAttribBlock flat{};
    flat[abLifeBase] = 500;
    flat[abHeadBase] = 100;
    attrib->SetFlatBonus(flat);
    const int32_t maxLife = attrib->GetMaxLife();
    attrib->SetLife(maxLife);
    attrib->SetHeadLife(attrib->GetMaxHeadLife());
    attrib->SetFlatBonus(TAttribBlock{});
    EXPECT_EQ(attrib->GetLife(), maxLife - 500);
    EXPECT_EQ(attrib->GetHeadLife(), attrib->GetMaxHeadLife());

    TLifeData bonus;
    bonus.Avoid = 7, bonus.Accuracy = 3, bonus.DamageBody = 99;
    attrib->SetFlatLifeDataBonus(bonus);
    TLifeData total;
    attrib->AddItemBonusTo(total);
    EXPECT_EQ(total.Avoid, 7);
    EXPECT_EQ(total.Accuracy, 3);
    EXPECT_EQ(total.DamageBody, 0);  // only avoid and accuracy count

    TLifeData codeItem;
    codeItem.DamageBody = 12;
    // The code decides whether the data counts: under 199 the bonus is held, and the same data
    // under 5 leaves the code item bonus at 0.
    attrib->SetCodeItemBonus(199, &codeItem);
    EXPECT_EQ(attrib->GetCodeItemLifeData().DamageBody, 12);
    attrib->SetCodeItemBonus(5, &codeItem);
    EXPECT_EQ(attrib->GetCodeItemLifeData().DamageBody, 0);
}

// The amounts are near the i32 limits, so adding, scaling or taking percentages can overflow
// unless it is done in a wider type. Pools and maxima have to stay at 0 or above after each step.
TEST_F(AttribFixture, CarelessDrugRowsKeepPoolsInRange) {
    Start();
    for (const char* drug : {"HUGE0", "HUGE1", "HUGE2"}) ASSERT_TRUE(attrib->AddPotion(drug)) << drug;
    for (int i = 0; i < 4; ++i) {
        Step(101);
        for (int32_t p = 0; p < kAttribPoolCount; ++p) {
            const TAttribPool pool = TAttribPool(p);
            EXPECT_GE(attrib->GetPool(pool), 0) << p;
            EXPECT_GE(attrib->GetMaxPool(pool), 0) << p;
            // Energy is left out because it may stand above its maximum. The check after the loop
            // still wants it exactly there, so what a drug gives stops at the maximum.
            if (pool != apEnergy) {
                EXPECT_LE(attrib->GetPool(pool), attrib->GetMaxPool(pool)) << p;
            }
        }
        TLifeData total;
        attrib->GetBaseLifeData(total);
        attrib->ApplyPercentBonus(total);
    }
    EXPECT_EQ(attrib->GetEnergy(), attrib->GetMaxEnergy());
    EXPECT_TRUE(attrib->GetPotion(1).Name.Empty());  // a negative use count is one use
}

// Any record loads, saves, and loads and saves again to the same bytes.
TEST_F(AttribFixture, ArbitraryRecordsSaveStably) {
    Start();
    std::mt19937 rng(20);
    for (int round = 0; round < 200; ++round) {
        TDBRecord record;
        for (uint8_t& b : record) b = uint8_t(rng());
        if (round % 2) {  // extremes in the numbers the attributes read
            TDBRecordAccess r(record);
            for (int32_t i = 0; i < 14; ++i)
                r.SetExp(i, round % 4 == 1 ? kI32Max : std::numeric_limits<int32_t>::min());
            for (int32_t i = 0; i < 11; ++i) r.SetCurPool(i, i % 2 ? kI32Max : -1);
        }
        attrib->LoadFromRecord(record, CurTick());
        // Three long steps let the regeneration, the decay and the slow step work on the odd
        // values before they are saved.
        for (int step = 0; step < 3; ++step) Step(3001);
        TickClock::Advance(100);
        attrib->SaveToRecord(record, CurTick());
        const TDBRecord once = record;
        // No time passes between the first save and this load and save, so no play seconds are
        // added and a differing byte can only come from the conversion itself.
        attrib->LoadFromRecord(record, CurTick());
        attrib->SaveToRecord(record, CurTick());
        ASSERT_TRUE(record == once) << "round " << round;
    }
}

// The part of a type-0 drug past the maximum life goes to the shield: the vital energy of the
// martial arts, which power grade 2 lets hold up to 500.
TEST_F(AttribFixture, FlatDrugOverflowGoesToTheShield) {
    // A bare user without login or map; the fixture still supplies the drug table and the clock.
    TUser u;
    TDBRecord record{};
    TDBRecordAccess(record).SetExp(REC_LIGHTEXP, 1000);
    u.Attrib->LoadFromRecord(record, CurTick());
    THaveMagicTestAccess::SetGrade(*u.HaveMagic, 2);
    // The maximum has to be worked out after the grade is set and before the energy is, so that
    // there is room for the 7 and the overflow.
    u.HaveMagic->CalcMaxVitalEnergy();
    u.Attrib->SetLife(u.Attrib->GetMaxLife() - 100);
    u.HaveMagic->SetVitalEnergy(7);
    ASSERT_EQ(u.GetShieldValue(), 7);
    ASSERT_TRUE(u.Attrib->AddPotion("FLAT"));
    TickClock::Advance(101);
    u.Attrib->Update(CurTick());
    EXPECT_EQ(u.Attrib->GetLife(), u.Attrib->GetMaxLife());
    EXPECT_EQ(u.HaveMagic->GetVitalEnergy(), 7 + 50);  // 150 given, 100 room
}

}  // namespace

// The player's martial-art holdings: the record blocks at login and save, the second arts,
// learning and deleting, the lookups, the combined values of the selected arts and vital
// energy, on a real player with a small magic table and its messages captured.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "frame/FrameGlobals.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/character/MagicTestAccess.h"

namespace {

// Whole and hundredths name a level such as 55.05. The tests read that level back as one number,
// whole times 100 plus hundredths, so ExpAt(55, 5) comes back as 5505.
int32_t ExpAt(int32_t whole, int32_t hundredths) { return GetLevelExpAt(whole, hundredths); }
// Experience for 99.99, the level the tests treat as mastered. It is a namespace constant, so it
// is computed during static initialisation, before any fixture exists.
const int32_t kMasteredExp = ExpAt(99, 99);

// Each test fills the character record `c` first and then calls Start(), which logs the player in
// and loads the arts from that record. Changes to `c` or to the default art names after Start() do
// not reach the player until the next Start().
struct MagicHoldTest : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};
    TManager* map1 = AddMap(1, 600, 600);
    ScopedGlobal<TMagicClass> table{MagicClass, std::make_unique<TMagicClass>()};
    harness::FullCharacter c;
    TUser* user = nullptr;
    // Borrowed from the user, who owns the object. Start() sets it again, so a pointer copied from
    // an earlier login belongs to the earlier player.
    THaveMagicClass* magic = nullptr;
    // Counts the logins of one test. Start() raises it first, so the first player has id 1 and the
    // name Magic1, and a test that logs in several times gets a separate message queue each time.
    uint32_t id = 0;

    // The default art names and the table must both be ready before Start(), because the load
    // looks up each configured name in the table to fill the basic slots.
    MagicHoldTest() {
        // GameIni() is global state shared by the tests, so it is put back to its defaults before
        // the names are set.
        GameIni() = TGameIni();
        TGameIni& g = GameIni();
        g.DEF_WRESTLING = "WRESTLING", g.DEF_FENCING = "FENCING", g.DEF_SWORDSHIP = "SWORDSHIP";
        g.DEF_HAMMERING = "HAMMERING", g.DEF_SPEARING = "SPEARING", g.DEF_BOWING = "BOWING";
        g.DEF_THROWING = "THROWING", g.DEF_RUNNING = "RUNNING", g.DEF_BREATHNG = "BREATHNG";
        g.DEF_PROTECTING = "PROTECTING";
        g.DEF_WRESTLING2 = "WRESTLING2", g.DEF_FENCING2 = "FENCING2", g.DEF_BREATHNG2 = "BREATHNG2";
        // This name has no row in the table below, so a mastered sword has a second art configured
        // but none that can be granted.
        g.DEF_SWORDSHIP2 = "NOSUCHART";
        TMagicSources s;
        // Every row gets a type and the same shape. The extra cells are written afterwards by key,
        // so they can add a column or replace one of these two.
        auto row = [](const char* name, const char* type, std::vector<std::pair<std::string, std::string>> more = {}) {
            FixtureRow r{name, {{"MagicType", type}, {"Shape", "3"}}};
            for (auto& [k, v] : more) r.cells[k] = v;
            return r;
        };
        // Types 0 to 9 follow the order of the ten basic slots. The second arts carry 100 plus the
        // basic type: FENCING2 with 101 belongs to slot 11 and BREATHNG2 with 108 to slot 18.
        // RUNNING2 has a row although no setting above names it.
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(),
                            {row("WRESTLING", "0"),
                             row("FENCING", "1"),
                             row("SWORDSHIP", "2"),
                             row("HAMMERING", "3"),
                             row("SPEARING", "4"),
                             row("BOWING", "5"),
                             row("THROWING", "6"),
                             row("RUNNING", "7"),
                             row("BREATHNG", "8"),
                             row("PROTECTING", "9"),
                             row("WRESTLING2", "100"),
                             row("FENCING2", "101"),
                             row("BREATHNG2", "108"),
                             row("RUNNING2", "107"),
                             row("SWORDA", "1", {{"MagicRelation", "2"}}),
                             row("SPEARA", "4", {{"MagicRelation", "5"}}),
                             row("ASSIST3", "10", {{"Function", "3"}}),
                             row("ASSIST2", "10", {{"Function", "2"}}),
                             row("RISEA", "101", {{"MagicRelation", "1"}}),
                             row("PALMA", "213", {{"MagicRelation", "2"}})});
        // Builds a level table with a single row for skill 5000 to 6000. The combined-values test
        // gives its arts level 5555 so that they fall inside this row.
        auto level = [](TMagicLevelTable t, std::map<std::string, std::string> cells) {
            cells["StartSkill"] = "5000";
            cells["EndSkill"] = "6000";
            return MakeTable("Name", TMagicClass::LevelColumns(t), {{"ROW", cells}});
        };
        // These percentages are the source of the worked results in the combined-values test: 10
        // for add-damage, 20 for add-armour, and 30 with a long avoid of 7 for palm arts.
        s.Level[mltAddDamage] = level(mltAddDamage, {{"DamageBody", "10"}});
        s.Level[mltAddArmor] = level(mltAddArmor, {{"ArmorBody", "20"}});
        s.Level[mltAddPalmDamage] = level(mltAddPalmDamage, {{"DamageBody", "30"}, {"LongAvoid", "7"}});
        table->LoadAllFromSources(s);
        c.Sex = K("남");
        // Energy stays under the 8000 limit for second arts, so a test that masters basic arts
        // gets no extra slots unless it raises this value itself.
        c.Exp[REC_ENERGYEXP] = 1000;
        // Basic arts start without experience, so a test sees only the levels it sets itself.
        for (int32_t i = 0; i < 10; ++i) c.BasicMagicExp[size_t(i)] = 0;
    }
    ~MagicHoldTest() override { GameIni() = TGameIni(); }

    // Logs the character in and loads its attributes and arts from the record the login left.
    void Start() {
        // Returns void because the ASSERT macro below leaves the function with a plain return.
        ++id;
        c.Login.Name = "Magic" + std::to_string(id);
        user = Login(id, harness::BuildFullRecord(c));
        ASSERT_NE(user, nullptr);
        magic = user->HaveMagic.get();
        // Takes the login messages out of the queue so they are not counted later. The messages of
        // the two loads below stay queued, which is why tests that count messages empty the queue
        // again after Start().
        Messages(id);
        // Attributes are loaded before the arts, because the arts load grants second arts
        // according to virtue and energy and needs those values in place.
        user->Attrib->LoadFromRecord(Record(), CurTick());
        magic->LoadFromRecord(Record());
    }
    TDBRecord& Record() { return user->Connector->Record(); }
    // Empties the whole queue and keeps only the messages with this code. Messages with other
    // codes are lost, so two codes from one action cannot be fetched with two calls; the record
    // test takes the full list and counts in it instead.
    std::vector<ServerMessage> Sent(uint8_t code) {
        std::vector<ServerMessage> out;
        for (auto& m : Messages(id))
            if (m.Code() == code) out.push_back(std::move(m));
        return out;
    }
    // Slot and name of each slot message.
    static std::vector<std::pair<int, std::string>> Slots(const std::vector<ServerMessage>& ms) {
        // The slot number is byte 1 of the body and the name is read from offset 4. A cleared slot
        // shows up as its number with an empty name.
        std::vector<std::pair<int, std::string>> out;
        for (const auto& m : ms) out.emplace_back(m.Body[1], m.Text(4, 20));
        return out;
    }
    // A missing art adds a test failure with its name but does not stop the test, since a function
    // that returns a value cannot use ASSERT. The experience passed in sets the level of the
    // returned art.
    TMagicData Art(std::string_view name, int32_t exp = 0) {
        TMagicData m;
        EXPECT_TRUE(table->GetMagicData(name, m, exp)) << name;
        return m;
    }
};

TEST_F(MagicHoldTest, TheRecordBlocksComeBackAsTheyWentIn) {
    // Slot order and record order differ for these two arts: slot 7 is running and slot 8 is
    // breath, while the record keeps them the other way round. Different levels, 12.00 and 34.00,
    // make a missed exchange visible.
    c.BasicMagicExp[7] = ExpAt(12, 0);  // breath in the record's eighth place
    c.BasicMagicExp[8] = ExpAt(34, 0);  // running in the ninth
    c.BasicMagicExp[1] = ExpAt(55, 5);
    // The ten named basic entries of the record follow the ten default arts in the slots, so entry
    // 1 becomes slot 11.
    c.BasicMagic[1] = {"FENCING2", ExpAt(2, 0)};
    c.HaveMagic[3] = {"SWORDA", ExpAt(55, 0)};
    c.HaveMagic[4] = {"NOSUCH", 5};  // not in the table: the slot shows empty, the entry stays
    c.RiseMagic[0] = {"RISEA", 100};
    c.PalmMagic[29] = {"PALMA", 7};
    Start();
    TMagicData m;
    // Slot 7 has to show the 34.00 written to record place 8, and slot 8 the 12.00 written to
    // place 7.
    ASSERT_TRUE(magic->ViewBasicMagic(7, m));
    EXPECT_EQ(m.Name.Str(), "RUNNING");
    EXPECT_EQ(m.SkillLevel, 3400);
    ASSERT_TRUE(magic->ViewBasicMagic(8, m));
    EXPECT_EQ(m.Name.Str(), "BREATHNG");
    EXPECT_EQ(m.SkillLevel, 1200);
    EXPECT_EQ(magic->GetMagicLevel("FENCING"), 5505);
    EXPECT_EQ(magic->GetMagicLevel("FENCING2"), 200);
    EXPECT_EQ(magic->GetLearnedMagicLevel("SWORDA"), 5500);
    // The view fails for the unknown name and also clears its output: `m` still held BREATHNG from
    // the call above and must now be empty.
    EXPECT_FALSE(magic->ViewMagic(4, m));
    EXPECT_TRUE(m.Name.Empty());
    EXPECT_TRUE(magic->ViewPalmMagic(29, m));

    // A second load sends every slot again, the grade and the empty selection.
    Messages(id);
    magic->LoadFromRecord(Record());
    const auto all = Messages(id);
    auto count = [&](uint8_t code) {
        return std::count_if(all.begin(), all.end(), [&](const ServerMessage& s) { return s.Code() == code; });
    };
    // Twenty is the ten default arts plus the ten named entries. Empty slots are sent as well, so
    // the counts do not depend on what the character holds.
    EXPECT_EQ(count(SM_BASICMAGIC), 20);
    EXPECT_EQ(count(SM_HAVEMAGIC), 30);
    EXPECT_EQ(count(SM_RISEMAGIC), 30);
    EXPECT_EQ(count(SM_PALMMAGIC), 30);
    EXPECT_EQ(count(SM_POWERGRADE), 1);
    ASSERT_EQ(count(SM_USINGMAGIC), 1);

    // The target starts zeroed, so an entry can only match if the save really wrote it.
    TDBRecord saved{};
    magic->SaveToRecord(saved);
    const TDBRecordAccess in(Record()), out(saved);
    // Places 7 and 8 are part of this loop, so the save has to undo the exchange of running and
    // breath made by the load.
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(out.BasicMagicExp(i), in.BasicMagicExp(i)) << i;
    for (auto arr : {TRecordMagicArr::Basic, TRecordMagicArr::Have, TRecordMagicArr::Rise, TRecordMagicArr::Palm}) {
        // The loop covers learned entry 4 too. NOSUCH and its experience of 5 must return although
        // the slot appeared empty.
        for (int32_t n = 0; n < (arr == TRecordMagicArr::Basic ? 10 : 30); ++n) {
            const TDBMagicData a = in.Magic(arr, n), b = out.Magic(arr, n);
            EXPECT_EQ(b.Name, a.Name) << int(arr) << " " << n;
            EXPECT_EQ(b.SkillExp, a.SkillExp) << int(arr) << " " << n;
        }
    }
}

// A default art the table lacks leaves its slot empty, but what the player earned in it stays in
// the record through every load and save, the running and breath places included.
TEST_F(MagicHoldTest, ADefaultArtTheTableLacksKeepsItsExperience) {
    // The names are changed before Start() so that the load looks for arts without a table row in
    // slots 1, 7 and 8.
    GameIni().DEF_FENCING = "NOFENCING";
    GameIni().DEF_RUNNING = "NORUNNING";
    GameIni().DEF_BREATHNG = "NOBREATHNG";
    // Every place gets its own level, 10.00, 11.01 and so on up to 19.09, so values that changed
    // places would not compare equal.
    for (int32_t i = 0; i < 10; ++i) c.BasicMagicExp[size_t(i)] = ExpAt(10 + i, i);
    Start();
    TMagicData m;
    for (int32_t slot : {1, 7, 8}) EXPECT_FALSE(magic->ViewBasicMagic(slot, m)) << slot;
    // Slot 2 still has its art, which shows that the load ran and only the three unknown names
    // came up empty.
    ASSERT_TRUE(magic->ViewBasicMagic(2, m));
    TDBRecord saved = Record();
    // The second round saves what was loaded from the first save. Experience dropped by a load,
    // and not only by a save, would therefore show in round 1.
    for (int round = 0; round < 2; ++round) {
        magic->SaveToRecord(saved);
        const TDBRecordAccess out(saved);
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_EQ(out.BasicMagicExp(i), c.BasicMagicExp[size_t(i)]) << round << " " << i;
        magic->LoadFromRecord(saved);
    }
}

// An art the table lacks, in any group, is kept byte for byte: nothing learned goes into its
// slot and no swap moves it.
TEST_F(MagicHoldTest, AnArtTheTableLacksIsKeptAndItsSlotIsNotFree) {
    // Named basic entry 0 is slot 10, which is the slot looked at below.
    c.BasicMagic[0] = {"LOSTBASIC", ExpAt(3, 0)};
    c.HaveMagic[0] = {"LOSTART", INT32_MAX};
    c.HaveMagic[1] = {"SWORDA", 100};
    c.RiseMagic[0] = {"LOSTRISE", 9};
    c.PalmMagic[0] = {"LOSTPALM", 8};
    Start();
    const size_t at = DBRecordLayout::kHaveMagicArr;
    // LOSTART ends at byte 7, so a change to byte 12 leaves the name alone. Only a copy of the raw
    // entry can keep this byte; writing the name and experience anew would lose it.
    Record()[at + 12] = 0x33;  // behind the name's end
    // Start() had already loaded the entry before the byte was changed, so it has to be loaded
    // again.
    magic->LoadFromRecord(Record());
    TMagicData m;
    EXPECT_FALSE(magic->ViewMagic(0, m));
    EXPECT_FALSE(magic->ViewBasicMagic(10, m));
    // The kept entry is the first slot in this swap and the second slot in the next, so the
    // refusal must not depend on the order of the arguments.
    EXPECT_FALSE(magic->SwapMagicSlots(0, 1));
    EXPECT_FALSE(magic->SwapRiseMagicSlots(1, 0));
    ASSERT_TRUE(magic->AddMagic(Art("SPEARA")));
    // Slot 0 looks empty but is occupied by the kept entry, and slot 1 holds SWORDA, so the first
    // free slot is 2.
    EXPECT_EQ(magic->FindMagicSlot("SPEARA"), 2);
    ASSERT_TRUE(magic->AddRiseMagic(Art("RISEA")));
    EXPECT_EQ(magic->FindRiseMagicSlot("RISEA"), 1);
    ASSERT_TRUE(magic->AddPalmMagic(Art("PALMA")));
    EXPECT_TRUE(magic->ViewPalmMagic(1, m));
    TDBRecord saved = Record();
    magic->SaveToRecord(saved);
    const TDBRecordAccess out(saved);
    // Compares all bytes of the first learned entry with the loaded record, including the changed
    // byte behind the name.
    EXPECT_TRUE(std::equal(saved.begin() + long(at), saved.begin() + long(at + TDBMagicData::kSize),
                           Record().begin() + long(at)));
    EXPECT_EQ(out.Magic(TRecordMagicArr::Basic, 0).Name, "LOSTBASIC");
    EXPECT_EQ(out.Magic(TRecordMagicArr::Basic, 0).SkillExp, ExpAt(3, 0));
    EXPECT_EQ(out.Magic(TRecordMagicArr::Rise, 0).Name, "LOSTRISE");
    EXPECT_EQ(out.Magic(TRecordMagicArr::Palm, 0).SkillExp, 8);
    // The newly learned art is written to its own place beside the kept entries and does not
    // replace one of them.
    EXPECT_EQ(out.Magic(TRecordMagicArr::Have, 2).Name, "SPEARA");
}

TEST_F(MagicHoldTest, SecondArtsOnlyForMastersWithVirtueAndEnergy) {
    // `granted` lists the slots expected to be filled by the load itself. A second art goes ten
    // slots above its basic art, so fencing in slot 1 gives slot 11.
    struct Case {
        const char* what;
        int32_t virtueWhole, energyExp;
        bool filled11;
        std::vector<std::pair<int, std::string>> granted;
    } cases[] = {
        {"both conditions", 61, 9000, false, {{10, "WRESTLING2"}, {11, "FENCING2"}, {18, "BREATHNG2"}}},
        {"virtue 60.00 is not above", 60, 9000, false, {}},
        {"energy 8000 is not above", 61, 8000, false, {}},
        {"a filled slot keeps its art", 61, 9000, true, {{10, "WRESTLING2"}, {18, "BREATHNG2"}}},
    };
    for (const Case& k : cases) {
        c.Exp[REC_VIRTUEEXP] = ExpAt(k.virtueWhole, 0);
        c.Exp[REC_ENERGYEXP] = k.energyExp;
        // `c` is shared by all cases, so the entry placed by an earlier case has to be cleared.
        c.BasicMagic = {};
        // Entry 1 is slot 11, where the second fencing art would go. Using BREATHNG2 there also
        // shows that holding it in slot 11 does not prevent the grant in slot 18.
        if (k.filled11) c.BasicMagic[1] = {"BREATHNG2", 0};
        // Mastered: bare hand, fencing, sword (its second art is missing from the table),
        // running (never a second art) and breath.
        for (int32_t i : {0, 1, 2, 7, 8}) c.BasicMagicExp[size_t(i)] = kMasteredExp;
        Start();
        std::vector<std::pair<int, std::string>> got;
        TMagicData m;
        // In the filled case slot 11 came from the record and was not granted, so it is left out
        // of the list and checked separately below.
        for (int32_t n = 10; n < 20; ++n)
            if (magic->ViewBasicMagic(n, m) && !(k.filled11 && n == 11)) got.emplace_back(n, m.Name.Str());
        EXPECT_EQ(got, k.granted) << k.what;
        if (k.filled11) {
            ASSERT_TRUE(magic->ViewBasicMagic(11, m));
            EXPECT_EQ(m.Name.Str(), "BREATHNG2") << k.what;
        }
        for (const auto& [slot, name] : k.granted) {
            ASSERT_TRUE(magic->ViewBasicMagic(slot, m));
            // A granted art starts at level 1.00, stored as 100.
            EXPECT_EQ(m.SkillLevel, 100) << k.what;
        }
    }
}

TEST_F(MagicHoldTest, LearningChecksItsPrerequisitesAndDuplicates) {
    Start();
    Messages(id);
    // An art without a name is refused.
    EXPECT_FALSE(magic->AddMagic(TMagicData{}));
    // An assist art of function 3 wants a weapon art at 50.01 learned or 99.99 basic.
    TMagicData sword = Art("SWORDA", ExpAt(50, 0));
    // The sword is learned at 50.00, one hundredth below the 50.01 needed, so the ASSIST3 attempt
    // two lines down must fail.
    ASSERT_TRUE(magic->AddMagic(sword));
    EXPECT_FALSE(magic->AddMagic(sword));
    EXPECT_FALSE(magic->AddMagic(Art("ASSIST3")));
    ASSERT_NE(magic->Resolve(TMagicRef::Learned(0)), nullptr);
    // Sets the level directly to the exact threshold, 50.01, without going through training.
    THaveMagicTestAccess::Change(*magic, TMagicGroup::Learned, 0, [](TMagicData& m) { m.SkillLevel = 5001; });
    EXPECT_FALSE(magic->AddMagic(Art("ASSIST2")));  // wants a mastered function-3 assist art
    ASSERT_TRUE(magic->AddMagic(Art("ASSIST3")));
    // ASSIST3 is now held but not mastered, so merely having the function-3 art is not enough for
    // function 2.
    EXPECT_FALSE(magic->AddMagic(Art("ASSIST2")));
    THaveMagicTestAccess::Change(*magic, TMagicGroup::Learned, 1, [](TMagicData& m) { m.SkillLevel = 9999; });
    EXPECT_TRUE(magic->AddMagic(Art("ASSIST2")));
    EXPECT_EQ(magic->FindMagicSlot("ASSIST2"), 2);
    EXPECT_EQ(magic->FindMagicSlot(""), -1);  // never the first empty slot

    TMagicData guildA = Art("SPEARA"), guildB = Art("FENCING");
    // One guild art is allowed in a group. SPEARA takes the learned group's place and FENCING is
    // refused, yet the rise group still accepts a guild art of its own.
    guildA.boGuildMagic = guildB.boGuildMagic = 1;
    EXPECT_TRUE(magic->AddMagic(guildA));
    EXPECT_FALSE(magic->AddMagic(guildB));
    TMagicData riseGuild = Art("RISEA");
    riseGuild.boGuildMagic = 1;
    EXPECT_TRUE(magic->AddRiseMagic(riseGuild));
    // A different name from RISEA, so the refusal comes from the guild flag and not from the
    // duplicate check.
    TMagicData otherRise = Art("FENCING2");
    otherRise.boGuildMagic = 1;
    EXPECT_FALSE(magic->AddRiseMagic(otherRise));
    EXPECT_TRUE(magic->AddPalmMagic(Art("PALMA")));
    EXPECT_FALSE(magic->AddPalmMagic(Art("PALMA")));
    // Four learned arts were accepted and four slot messages were sent, in slot order. The refused
    // attempts sent none.
    EXPECT_EQ(Slots(Sent(SM_HAVEMAGIC)),
              (std::vector<std::pair<int, std::string>>{{0, "SWORDA"}, {1, "ASSIST3"}, {2, "ASSIST2"}, {3, "SPEARA"}}));

    // Thirty learned arts fill the group: the next has no place.
    for (int32_t n = 4; n < 30; ++n) {
        // Each filler gets its own name, because a repeated name would be refused as a duplicate
        // before the group is full. Slots 4 to 29 take 26 of them.
        TMagicData filler = Art("FENCING");
        filler.Name.Set("FILL" + std::to_string(n));
        ASSERT_TRUE(magic->AddMagic(filler)) << n;
    }
    TMagicData last = Art("FENCING");
    EXPECT_FALSE(magic->AddMagic(last));
}

TEST_F(MagicHoldTest, ASelectedSlotIsNeverDeletedAndAnEmptyOneIsSent) {
    Start();
    ASSERT_TRUE(magic->AddMagic(Art("SWORDA")));
    ASSERT_TRUE(magic->AddRiseMagic(Art("RISEA")));
    // One art is selected for attack and the other for assist, so both kinds of selection have to
    // protect their slot.
    magic->SetAttackMagic(TMagicRef::Learned(0));
    magic->SetAssistMagic(TMagicRef::Rise(0));
    Messages(id);
    EXPECT_FALSE(magic->DeleteMagic(0));
    EXPECT_FALSE(magic->DeleteRiseMagic(0));
    // Valid slots are 0 to 29; both values just outside are refused.
    EXPECT_FALSE(magic->DeleteMagic(30));
    EXPECT_FALSE(magic->DeleteMagic(-1));
    // A refused delete sends no message.
    EXPECT_TRUE(Sent(SM_HAVEMAGIC).empty());
    // Deleting an empty slot counts as success and sends the slot again with an empty name.
    EXPECT_TRUE(magic->DeleteMagic(7));
    EXPECT_EQ(Slots(Sent(SM_HAVEMAGIC)), (std::vector<std::pair<int, std::string>>{{7, ""}}));
    // Removing the selection is all that is needed to make the same slot deletable.
    magic->SetAttackMagic(TMagicRef::None());
    EXPECT_TRUE(magic->DeleteMagic(0));
    // The learned lookup returns -1 for an art that is not held, while GetMagicLevel returns 0 in
    // that case.
    EXPECT_EQ(magic->GetLearnedMagicLevel("SWORDA"), -1);
    EXPECT_EQ(magic->FindMagicSlot("SWORDA"), -1);
}

TEST_F(MagicHoldTest, LevelByNameLooksInBasicThenLearnedThenRise) {
    c.BasicMagicExp[3] = ExpAt(12, 0);
    c.HaveMagic[0] = {"HAMMERING", ExpAt(40, 0)};  // the basic slot of that name comes first
    c.RiseMagic[2] = {"SPEARA", ExpAt(33, 0)};
    c.PalmMagic[0] = {"PALMA", ExpAt(70, 0)};  // palm slots are not searched
    Start();
    // The basic art at 12.00 wins over the learned one at 40.00: the first group with the name
    // decides, not the higher level.
    EXPECT_EQ(magic->GetMagicLevel("HAMMERING"), 1200);
    EXPECT_EQ(magic->GetMagicLevel("SPEARA"), 3300);
    EXPECT_EQ(magic->GetMagicLevel("PALMA"), 0);
    EXPECT_EQ(magic->GetMagicLevel(""), 0);
    EXPECT_EQ(magic->GetRiseMagicLevel("SPEARA"), 3300);
    // HAMMERING is held as a basic and a learned art, but the rise lookup stays within its own
    // group.
    EXPECT_EQ(magic->GetRiseMagicLevel("HAMMERING"), -1);
    TMagicData m;
    // The first index past the end is 20 for basic arts and 30 for rise arts.
    for (int32_t bad : {-1, 20}) EXPECT_FALSE(magic->ViewBasicMagic(bad, m));
    for (int32_t bad : {-1, 30}) EXPECT_FALSE(magic->ViewRiseMagic(bad, m));
}

TEST_F(MagicHoldTest, CombinedValuesByClassTruncateEachStep) {
    Start();
    // Builds arts by hand instead of from the table, so every input is known. The value 333 does
    // not divide evenly by most factors, which makes a step that rounds instead of truncating
    // visible in the results.
    auto art = [](const char* name, int32_t type, int32_t cls) {
        TMagicData m;
        m.Name.Set(name);
        m.MagicType = type;
        m.MagicClass = cls;
        m.SkillLevel = 5555;
        TLifeData& b = m.BaseLifeData;
        for (int32_t* f :
             {&b.DamageBody, &b.DamageHead, &b.DamageArm, &b.DamageLeg, &b.ArmorBody, &b.ArmorHead, &b.ArmorArm,
              &b.ArmorLeg, &b.AttackSpeed, &b.Accuracy, &b.Avoid, &b.KeepRecovery, &b.Recovery})
            *f = 333;
        b.Percent = 60;
        return m;
    };
    ASSERT_TRUE(magic->AddMagic(art("BASICART", 1, 0)));
    // This art has class 1 but is stored among the learned arts, so its rise values come from its
    // class and not from its group.
    ASSERT_TRUE(magic->AddMagic(art("RISEART", 2, 1)));
    ASSERT_TRUE(magic->AddPalmMagic(art("PALMART", 13, 2)));
    ASSERT_TRUE(magic->AddMagic(art("BREATHART", 8, 0)));
    ASSERT_TRUE(magic->AddMagic(art("GUARDART", 9, 0)));

    // Worked from the table: the basic art has 702 body damage, ten percent of that is 70.2, cut
    // to 70, and the result is 772. Head damage has no bonus in the table and stays 702. For
    // protecting, twenty percent of 702 is 140.4, so body armour becomes 842.
    struct Case {
        const char* what;
        TMagicRef attack, protect;
        int32_t body, head, armorBody, armorHead, speed, avoid, accuracy, keep, recovery, damageExp, armorExp,
            longAvoid;
    } cases[] = {
        // The add-damage table gives 10 % at this level.
        {"basic", TMagicRef::Learned(0), {}, 772, 702, 702, 702, 260, 333, 333, 333, 333, 772, 702, 0},
        // The rise bonus comes after the experience values were taken.
        {"rise",
         TMagicRef::Learned(1),
         {},
         1043 + 300,
         702 + 200,
         702 + 100,
         702,
         210,
         333,
         185,
         185,
         333,
         1043,
         702,
         0},
        {"palm", TMagicRef::Palm(0), {}, 1393, 0, 0, 0, 297, 518, 518, 518, 333, 1393, 0, 7},
        // The add-armour table's 20 % is taken from the whole armour so far; no attack art, no add-damage.
        {"protecting alone", {}, TMagicRef::Learned(3), 702, 702, 842, 702, 260, 333, 333, 333, 333, 702, 842, 0},
    };
    for (const Case& k : cases) {
        // Both selections are set for every case, with an empty reference where a case has none,
        // so no art remains selected from the case before.
        magic->SetAttackMagic(k.attack);
        magic->SetProtectingMagic(k.protect);
        Messages(id);
        magic->Recalculate();
        const TLifeData& t = magic->GetMagicLifeData();
        EXPECT_EQ(t.DamageBody, k.body) << k.what;
        EXPECT_EQ(t.DamageHead, k.head) << k.what;
        EXPECT_EQ(t.ArmorBody, k.armorBody) << k.what;
        EXPECT_EQ(t.ArmorHead, k.armorHead) << k.what;
        EXPECT_EQ(t.AttackSpeed, k.speed) << k.what;
        EXPECT_EQ(t.Avoid, k.avoid) << k.what;
        EXPECT_EQ(t.Accuracy, k.accuracy) << k.what;
        EXPECT_EQ(t.KeepRecovery, k.keep) << k.what;
        EXPECT_EQ(t.Recovery, k.recovery) << k.what;
        // For the rise art this is 1043 although the body damage is 1343, because the experience
        // values are stored before the flat bonus is added.
        EXPECT_EQ(t.DamageExp, k.damageExp) << k.what;
        EXPECT_EQ(t.ArmorExp, k.armorExp) << k.what;
        EXPECT_EQ(t.LongAvoid, k.longAvoid) << k.what;
        EXPECT_EQ(t.Percent, 60) << k.what;
        const auto using_ = Sent(SM_USINGMAGIC);
        ASSERT_EQ(using_.size(), 1u) << k.what;
        // The message names the selected art, followed by a comma. Without an attack art it has to
        // be the protecting one.
        const TMagicData* shown = k.attack.IsNone() ? magic->ProtectingMagic() : magic->AttackMagic();
        EXPECT_EQ(using_[0].WordString(1), shown->Name.Str() + ",") << k.what;
    }
    magic->SetProtectingMagic(TMagicRef::None());
    magic->SetAttackMagic(TMagicRef::Palm(0));
    // Two arts' percent bytes are capped at 100; the names follow the selection order.
    magic->SetBreathMagic(TMagicRef::Learned(2));
    // The palm and breath arts have 60 percent each. The sum of 120 is cut to 100.
    magic->Recalculate();
    EXPECT_EQ(magic->GetMagicLifeData().Percent, 100);
    // Each name is preceded by a blank, so the text starts with one.
    EXPECT_EQ(magic->GetUsingMagicNames(), " PALMART BREATHART");

    magic->SetAttackMagic(TMagicRef::None());
    magic->SetBreathMagic(TMagicRef::None());
    Messages(id);
    // With nothing selected the values have to fall back to zero instead of keeping the last
    // result, and the message is still sent, with an empty text, so the client can clear its
    // display.
    magic->Recalculate();
    const TLifeData& t = magic->GetMagicLifeData();
    EXPECT_EQ(t.DamageBody, 0);
    EXPECT_EQ(t.ArmorBody, 0);
    EXPECT_EQ(t.AttackSpeed, 0);
    EXPECT_EQ(t.Percent, 0);
    EXPECT_EQ(magic->GetUsingMagicNames(), "");
    const auto using_ = Sent(SM_USINGMAGIC);
    ASSERT_EQ(using_.size(), 1u);
    EXPECT_EQ(using_[0].WordString(1), "");
}

TEST_F(MagicHoldTest, VitalEnergyFollowsTheGradeAndRegrowsByATenth) {
    Start();
    // The maximum is 500 for each grade above the first: grade 12 gives 11 times 500, or 5500.
    // Grades 0 and 1 both give 0.
    struct Case {
        int32_t grade, max;
    } cases[] = {{0, 0}, {1, 0}, {2, 500}, {12, 5500}};
    for (const Case& k : cases) {
        // Writes only the grade; the maximum follows when CalcMaxVitalEnergy is called.
        THaveMagicTestAccess::SetGrade(*magic, k.grade);
        magic->CalcMaxVitalEnergy();
        EXPECT_EQ(magic->GetMaxVitalEnergy(), k.max) << k.grade;
    }
    // Grade 12 is still set from the last case, so the maximum is 5500 and each regrowth adds 550.
    magic->SetVitalEnergy(0);
    const uint32_t start = CurTick();
    // More than 3000 ticks must pass since the last regrowth. This one succeeds and makes start +
    // 3001 the new reference.
    magic->RegenVitalEnergy(start + 3001);
    EXPECT_EQ(magic->GetVitalEnergy(), 550);
    magic->RegenVitalEnergy(start + 6001);  // exactly 3000 later: not yet
    EXPECT_EQ(magic->GetVitalEnergy(), 550);
    // 6002 minus 3001 is 3001, just over the limit. The refused call before it did not move the
    // reference.
    magic->RegenVitalEnergy(start + 6002);
    EXPECT_EQ(magic->GetVitalEnergy(), 1100);
    magic->SetVitalEnergy(5400);
    // 9003 minus 6002 is again 3001. A full step would give 5950, so the result is cut to 5500.
    magic->RegenVitalEnergy(start + 9003);
    EXPECT_EQ(magic->GetVitalEnergy(), 5500);  // never above the maximum
    THaveMagicTestAccess::SetGrade(*magic, 3);
    magic->CalcMaxVitalEnergy();
    // Grade 3 allows 2 times 500, so recalculating the maximum also lowers the current 5500 to
    // 1000.
    EXPECT_EQ(magic->GetVitalEnergy(), 1000);  // a lower grade cuts it
}

}  // namespace

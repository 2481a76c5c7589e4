// Making, processing, smelting and gathering with a crafter logged in beside a watcher: the
// rolls come from a scripted source, the texts are checked as the client gets them, and every
// piece and coin over the inventory and the crafting slots moves only as the case says.
#include "character/uUserSub.h"
#include "character/uUserSubJob.h"
#include "character/WindowPlayer.h"
#include "common/TestSupport.h"
#include "frame/uUdpReport.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svAddAttrib.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemLedger;
using harness::RecordItem;

// Expected texts are written here as UTF-8, while the client is sent CP949, so an expected Korean
// string has to go through this before a byte for byte comparison.
std::string U(std::string_view utf8) { return Cp949FromUtf8(utf8); }

// Fields are read by position under the header row, and Material lists name:count pairs, as in
// ORE:1:COAL:1. Name and ViewName differ on purpose-sized pairs such as STEEL and Steel, so an
// expected text shows which of the two a message carries: a smelting success says Steel, a refusal
// says STEEL.
std::string ItemTable() {
    return "Name,ViewName,Kind,WearPos,boDouble,Grade,SuccessRate,boTalentExp,JobKind,Material,MaxUpgrade,boUpgrade,"
           "RoleType,SpecialKind,Attribute\r\n"
           "GOLD,Gold,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "ORE,Ore,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "COAL,Coal,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           // Made by a craftsman (kind 4) from three ore; grade 5 is made at the row's rate.
           "BLADE,Blade,6,9,FALSE,5,0,TRUE,4,ORE:3,3,TRUE,1,0,0\r\n"
           "SUREBLADE,Sure,6,9,FALSE,5,100,TRUE,4,COAL:2,3,TRUE,1,0,0\r\n"
           "EASYBLADE,Easy,6,9,FALSE,6,0,TRUE,4,COAL:1,3,TRUE,1,0,0\r\n"
           "CROWN,Crown,6,6,FALSE,1,0,FALSE,4,ORE:1:COAL:1,3,TRUE,1,0,0\r\n"
           // To be processed: armour of wear class 1, a hat of the dungeon table, a ring that
           // takes no reagent and a blade that cannot be upgraded.
           "ARMOR,Armor,6,1,FALSE,5,0,FALSE,0,,3,TRUE,1,0,0\r\n"
           "HELM,Helm,6,6,FALSE,5,0,FALSE,0,,4,TRUE,1,0,0\r\n"
           "RING,Ring,6,2,FALSE,5,0,FALSE,0,,3,TRUE,1,0,0\r\n"
           "PLAIN,Plain,6,9,FALSE,5,0,FALSE,0,,3,FALSE,1,0,0\r\n"
           "ATTRIB,Attrib,43,0,TRUE,0,0,FALSE,0,,0,FALSE,0,1,201\r\n"
           "MARK1,Mark1,39,0,TRUE,0,0,FALSE,0,,0,FALSE,0,1,0\r\n"
           "MARK2,Mark2,39,0,TRUE,0,0,FALSE,0,,0,FALSE,0,2,0\r\n"
           "MARK3,Mark3,39,0,TRUE,0,0,FALSE,0,,0,FALSE,0,3,0\r\n"
           "MARK4,Mark4,39,0,TRUE,0,0,FALSE,0,,0,FALSE,0,4,0\r\n"
           "ITEMPROCESS1,P1,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "ITEMPROCESS2,P2,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "ITEMPROCESS3,P3,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "BOOST,Boost,31,0,TRUE,0,50,FALSE,0,,0,FALSE,0,0,0\r\n"
           // Smelted and exchanged products.
           "STEEL,Steel,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "GILT,Gilt,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "HAMMER,Hammer,6,9,FALSE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n"
           "BADGE,Badge,0,0,TRUE,0,0,FALSE,0,,0,FALSE,0,0,0\r\n";
}

// The recipe tables are read from the working folder when the item class is made.
void WriteRecipeTables(const testsupport::TempDir& dir) {
    // GILT takes GOLD as its material, so material and fee come out of the same money. NOSUCH has
    // no row in the item table, which gives a recipe whose product cannot exist. HAMMER costs
    // nothing, so its cases turn on ore and free slots alone.
    const auto& cols = TItemClass::SmeltColumns();
    dir.Write("Init/SmeltItem.SDB", MakeTable("Name", cols,
                                              {{"STEEL", {{"NeedItem", "ORE:5"}, {"Price", "100"}}},
                                               {"GILT", {{"NeedItem", "GOLD:10"}, {"Price", "5"}}},
                                               {"HAMMER", {{"NeedItem", "ORE:1"}, {"Price", "0"}}},
                                               {"NOSUCH", {{"NeedItem", "ORE:1"}, {"Price", "0"}}}}));
    // The exchange recipes live in a second table with the same columns. BADGE is found through
    // RequestExchange, STEEL and the others through RequestSmelt.
    dir.Write("Init/SmeltItem2.SDB", MakeTable("Name", cols, {{"BADGE", {{"NeedItem", "COAL:2"}, {"Price", "10"}}}}));
}

constexpr uint32_t kWatcherConn = 8;
// The crafter stands here, the watcher one step to the side and the gathering spots two steps
// away, all close enough for local chat and field messages.
constexpr uint16_t kX = 500, kY = 500;

// The test cases rely on this layout: money in inventory slot 0, ore in slot 1, coal in slot 2 and
// the rest free. They override a slot by its number, so moving an entry here changes what those
// cases mean. In the job array, indexes 0 to 3 hold materials and index 4 the product.
harness::FullCharacter Crafter(uint8_t jobKind, std::array<RecordItem, 5> job = {}) {
    harness::FullCharacter c;
    c.Login.Name = "Doyun";
    c.Login.X = kX;
    c.Login.Y = kY;
    c.JobKind = jobKind;
    c.Job = job;
    c.Have[0] = {"GOLD", 1000};
    c.Have[1] = {"ORE", 20};
    c.Have[2] = {"COAL", 4};
    return c;
}

// Reports as the collectors would read them: the item reports and the object reports apart.
struct Reports {
    static constexpr uint16_t kItemPort = 1, kObjectPort = 2;
    // Declared before the reporter, whose callback writes into them, so that they are built before
    // it and destroyed after it.
    std::vector<std::string> item, object;
    // The callback stores the bytes instead of sending them and sorts them by port. It captures
    // this, so a Reports object has to stay where it was built.
    ScopedGlobal<TUdpReporter> reporter{
        UdpReporter,
        std::make_unique<TUdpReporter>([this](const std::string&, uint16_t port, const uint8_t* b, size_t n) {
            // Size, kind, u16 length, then the text.
            if (n < 7) return;
            (port == kItemPort ? item : object).emplace_back(reinterpret_cast<const char*>(b) + 7, n - 7);
        })};
    // The reporter is already installed when this body runs, because members are initialised
    // first. The two ports serve just to tell the targets apart in the callback.
    Reports() {
        UdpReporter->SetTarget(TUdpTarget::Item, "127.0.0.1", kItemPort);
        UdpReporter->SetTarget(TUdpTarget::Object, "127.0.0.1", kObjectPort);
    }
};

// A lower item grade is a better item. maxItemGrade is the best grade a crafter may reach: at 1
// nothing is held back, at 7 a product of grade 5 is refused.
struct Grades {
    int32_t maxItemGrade = 1;
    // Mind the order in brace lists: {7, 30, 100, 100} sets the limit, then the rates for grades
    // 5, 6 and 1.
    int32_t rate5 = 30, rate6 = 100, rate1 = 100;
};

class JobMakeTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{true};
    // The comma expression makes the file writing part of member initialisation, so the recipe
    // files are in place before the members below are built and before any player logs in. The
    // value itself carries nothing.
    bool tables = (WriteRecipeTables(dir), true);
    // The game code reaches these classes through globals. They are declared ahead of the player,
    // so they exist before a login and outlive the player when the fixture is destroyed.
    ScopedGlobal<TItemMaterialClass> recipes{ItemMaterialClass, std::make_unique<TItemMaterialClass>()};
    ScopedGlobal<TJobClass> jobClass{JobClass, std::make_unique<TJobClass>()};
    ScopedGlobal<TAddAttribClass> addAttrib{AddAttribClass, std::make_unique<TAddAttribClass>()};
    Reports reports;
    std::optional<WindowPlayer> p;
    // This pointer and job do not own what they point at. Both belong to the current login and
    // dangle after p.reset(), until Login sets them again.
    TUser* watcher = nullptr;
    THaveJobClass* job = nullptr;

    void SetUp() override {
        LoadGrades({});
        // Grade 5 needs one attribute item and rolls among three strengths.
        std::vector<FixtureRow> counts;
        // All ten item grades get the same row, so the grade of a case's product has no influence
        // on attribute adding. The single AttribItemCount is why two ATTRIB pieces are refused.
        for (int g = 1; g <= 10; ++g)
            counts.push_back({std::to_string(g), {{"MaxRange", "3"}, {"AttribItemCount", "1"}}});
        // Three strengths with an equal share of 10. The attribute case draws 25, which lies
        // beyond the 20 of the first two, and so expects strength 3.
        addAttrib->LoadFromBytes(
            MakeTable("Index", TAddAttribClass::ProbabilityColumns(),
                      {{"1", {{"Lowest", "10"}}}, {"2", {{"Lowest", "10"}}}, {"3", {{"Lowest", "10"}}}}),
            MakeTable("Index", TAddAttribClass::GradeColumns(), counts));
    }
    // Can be called again to replace the tables, which a test does before logging in. MaxTalent is
    // 8 for each item grade, so at rate 30 a success trains (90 - 30) x 8 x 2.5 = 1200.
    void LoadGrades(const Grades& g) {
        std::vector<FixtureRow> talents;
        for (int i = 1; i <= 10; ++i)
            talents.push_back({std::to_string(i), {{"ItemGrade", std::to_string(i)}, {"MaxTalent", "8"}}});
        // There is one job grade, so its rates hold for whichever crafter logs in. The three
        // upgrade steps share their rates, 40 in general and 20 for dungeon table pieces such as
        // HELM, so an expected outcome depends on the draw and not on the step.
        jobClass->LoadFromBytes(MakeTable("Index", TJobClass::GradeColumns(),
                                          {{"1",
                                            {{"Grade", "1"},
                                             {"Startlevel", "100"},
                                             {"EndLevel", "1999"},
                                             {"MaxItemGrade", std::to_string(g.maxItemGrade)},
                                             {"1Grade", std::to_string(g.rate1)},
                                             {"5Grade", std::to_string(g.rate5)},
                                             {"6Grade", std::to_string(g.rate6)}}}}),
                                MakeTable("Index", TJobClass::TalentColumns(), talents),
                                MakeTable("Index", TJobClass::UpgradeColumns(),
                                          {{"1", {{"Upgrade", "1"}, {"SuccessRate", "40"}, {"DungeonRate", "20"}}},
                                           {"2", {{"Upgrade", "2"}, {"SuccessRate", "40"}, {"DungeonRate", "20"}}},
                                           {"3", {{"Upgrade", "3"}, {"SuccessRate", "40"}, {"DungeonRate", "20"}}}}));
    }
    // Builds a fresh world with the crafter and the watcher in it, replacing the earlier one.
    // Tables and grades have to be loaded before this call, and a scripted random source belongs
    // after it, so that the script is left for the action under test.
    void Login(const harness::FullCharacter& c) {
        p.emplace(ItemTable(), c);
        ASSERT_NE(p->user, nullptr);
        job = p->user->HaveJob.get();
        // Talent trains on maps that give experience.
        p->user->Attrib->SetExpSwitch(true);
        // As the login loads it (again, if it did already).
        job->LoadFromRecord(TDBRecordAccess(p->user->Connector->Record()));
        harness::CharacterSpec spec;
        spec.Name = "Minji";
        spec.ServerId = 1;
        spec.X = kX + 1;
        spec.Y = kY;
        watcher = p->world.Login(kWatcherConn, harness::BuildCharacterRecord(spec));
        ASSERT_NE(watcher, nullptr);
        // Throws away the login traffic of both players, so that what is read afterwards was
        // caused by the test's own action.
        p->world.AllGatePackets();
        // Item reports start over with each login, while object reports add up within a test. The
        // tests that compare object reports therefore do so after their first login.
        reports.item.clear();
    }
    // Gives name and count, as in OREx3, and an empty string for an empty slot, so one comparison
    // covers both presence and amount.
    std::string Slot(int32_t slot) const {
        TItemData d;
        return job->ViewSlot(slot, d) ? d.Name.Str() + "x" + std::to_string(d.Count) : "";
    }
    // The product slot as "name+upgrade/added attribute", "" empty.
    std::string Product() const {
        // Slot 4 is the product slot. Processing changes upgrade and attribute rather than the
        // count, so those are shown here: ARMOR+1/0 is one upgrade step and no added attribute.
        TItemData d;
        return job->ViewSlot(4, d) ? d.Name.Str() + "+" + std::to_string(d.Upgrade) + "/" + std::to_string(d.AddAttrib)
                                   : "";
    }
    std::vector<std::string> Slots() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < THaveJobClass::kSlotCount; ++i) out.push_back(Slot(i));
        return out;
    }
    // Adds up inventory and crafting slots together, so a piece moved between the two cancels out.
    // The difference of two such ledgers leaves what was really created or used up.
    ItemLedger Held() const {
        ItemLedger l;
        l.AddInventory(*p->inv);
        for (int32_t i = 0; i < THaveJobClass::kSlotCount; ++i) {
            TItemData d;
            if (job->ViewSlot(i, d)) l.Add(d);
        }
        return l;
    }
    int32_t TalentExp() {
        // The talent is read from the saved form: the live attributes are written into the
        // player's record first, and without that step the record would still show the value from
        // the login.
        TDBRecord& r = p->user->Connector->Record();
        p->user->Attrib->SaveToRecord(r, CurTick());
        return TDBRecordAccess(r).Exp(REC_TALENTEXP);
    }
    // The job results the crafter got: "9210 text" or "9211 text".
    std::vector<std::string> Results(const std::vector<harness::ServerRecord>& rs) const {
        std::vector<std::string> out;
        for (const auto& r : rs)
            if (const auto* j = As<harness::SmJobResult>(r)) out.push_back(j->ResultCode + " " + j->Text);
        return out;
    }
    static std::vector<std::string> EventTexts(const std::vector<harness::ServerRecord>& rs) {
        std::vector<std::string> out;
        // Several messages share the plain text layout, so the type alone does not identify an
        // event text and the code has to match as well.
        for (const auto& r : rs)
            if (const auto* t = As<harness::SmText>(r); t && harness::CodeOf(r) == harness::sm::EventText)
                out.push_back(t->Text);
        return out;
    }
    std::vector<std::string> WatcherHeard() {
        std::vector<std::string> out;
        // The prefix records the channel: "chat" for what is said nearby, "all" for the
        // congratulation that goes to everyone. The second layout is shared by other codes, hence
        // the extra check.
        for (const auto& r : p->world.Records(kWatcherConn)) {
            if (const auto* c = As<harness::SmChatMessage>(r)) out.push_back("chat " + c->Text);
            if (const auto* c = As<harness::SmKindText>(r); c && harness::CodeOf(r) == harness::sm::Congratulation)
                out.push_back("all " + c->Text);
        }
        return out;
    }
};

// The making roll is 0..100 against the product grade's rate; a failed roll or a product
// better than the job grade allows costs every crafting slot. Talent moves by
// (90 - rate) x MaxTalent x 2.5 on success only.
TEST_F(JobMakeTest, MakingRollsAgainstTheRateAndTrainsTheTalent) {
    struct Case {
        const char* what;
        Grades grades;
        std::vector<RecordItem> materials;
        // Rolls handed out in order. The list is empty where the outcome has to be settled without
        // one: a sure product, a grade beyond the limit, no recipe or no material.
        std::deque<uint32_t> draws;
        const char* result;   // code and text
        const char* product;  // slot 4 after, "" empty
        // At rate 30 a success gives 1200. At rate 100 the same formula turns negative, (90 - 100)
        // x 8 x 2.5 = -200. SUREBLADE succeeds through its own item row but still trains by the
        // grade's rate of 30, hence 1200 again.
        int32_t talentChange;
        // Losses are negative. This separates cases that look alike in the product slot: a failed
        // roll leaves it empty and costs three ore, a missing recipe leaves it empty and costs
        // nothing.
        ItemLedger flow;  // over the inventory and the crafting slots
    } cases[] = {
        {"roll 30 at rate 30",
         {},
         {{"ORE", 3}},
         {30},
         "9210 아이템 제조에 성공하였습니다",
         "BLADEx1",
         1200,
         ItemLedger({{{"ORE"}, -3}, {{"BLADE"}, 1}})},
        {"roll 31 at rate 30",
         {},
         {{"ORE", 3}},
         {31},
         "9211 아이템 제조에 실패하였습니다",
         "",
         0,
         ItemLedger({{{"ORE"}, -3}})},
        {"a sure product never rolls",
         {},
         {{"COAL", 2}},
         {},
         "9210 아이템 제조에 성공하였습니다",
         "SUREBLADEx1",
         1200,
         ItemLedger({{{"COAL"}, -2}, {{"SUREBLADE"}, 1}})},
        {"rate 100 costs talent",
         {},
         {{"COAL", 1}},
         {0},
         "9210 아이템 제조에 성공하였습니다",
         "EASYBLADEx1",
         -200,
         ItemLedger({{{"COAL"}, -1}, {{"EASYBLADE"}, 1}})},
        {"better than the grade allows",
         {7, 30, 100, 100},
         {{"ORE", 3}},
         {},
         "9211 아이템 제조에 실패하였습니다",
         "",
         0,
         ItemLedger({{{"ORE"}, -3}})},
        {"no recipe", {}, {{"ORE", 2}}, {}, "9211 아이템 제조에 실패하였습니다", "", 0, {}},
        {"no material", {}, {}, {}, "9211 재료가 없습니다", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloaded for each case, because one of them narrows the item grade limit and the cases
        // after it need the usual limit back.
        LoadGrades(c.grades);
        std::array<RecordItem, 5> slots{};
        // Materials go in from slot 0 up, which leaves slot 4 empty for the product. A case may
        // therefore name at most four.
        for (size_t i = 0; i < c.materials.size(); ++i) slots[i] = c.materials[i];
        // Kind 4 matches the JobKind of the blades in the item table.
        auto who = Crafter(4, slots);
        // Starting well above zero leaves room for the case that takes 200 away.
        who.Exp[REC_TALENTEXP] = 5000;
        Login(who);
        // Installed after the login and kept until the end of the iteration, so the script covers
        // the making alone and is still there while the player is torn down.
        ScopedRandomSource random(Scripted(c.draws));
        const ItemLedger before = Held();
        job->MakeItem();
        EXPECT_EQ(Results(p->Sent()), std::vector<std::string>{U(c.result)});
        EXPECT_EQ(Slot(4), c.product);
        EXPECT_EQ(TalentExp(), 5000 + c.talentChange);
        EXPECT_EQ(Held() - before, c.flow);
        // The player and the world go before the next iteration reloads the job tables they were
        // using.
        p.reset();
    }
}

TEST_F(JobMakeTest, MakingIsToldAroundAndAGradeOneProductToEveryone) {
    // CROWN is of grade 1, so the limit has to be 1 for it to be allowed. At rate 100 the scripted
    // roll of 0 succeeds.
    LoadGrades({1, 30, 100, 100});
    Login(Crafter(4, {RecordItem{"ORE", 1}, RecordItem{"COAL", 1}}));
    ScopedRandomSource random(Scripted({0}));
    job->MakeItem();
    EXPECT_EQ(Slot(4), "CROWNx1");
    // Two messages in this order: the chat for those nearby, then the congratulation for everyone,
    // which a grade 1 product earns. The second text has a comma where the first has a space.
    EXPECT_EQ(WatcherHeard(), (std::vector<std::string>{"chat " + U("Doyun님이 CROWN 제조에 성공하였습니다"),
                                                        "all " + U("Doyun님이 CROWN 제조에,성공하였습니다")}));
    EXPECT_EQ(reports.object, std::vector<std::string>{"Make:CROWN,1,"});
    ASSERT_EQ(reports.item.size(), 1u);
    // Only the part with the crafter, the tag and the product is compared, and the rest of the
    // report is left open.
    EXPECT_NE(reports.item[0].find("Doyun," + U("@기술성공") + ",CROWN:0:0,1,0,0,0,,"), std::string::npos);

    // Without a recipe the watcher hears that the materials do not fit.
    p.reset();
    // Seven ore is more than BLADE's three, yet no recipe fits: the amount has to match exactly,
    // and a surplus is not accepted.
    Login(Crafter(4, {RecordItem{"ORE", 7}}));
    job->MakeItem();
    EXPECT_EQ(WatcherHeard(), std::vector<std::string>{"chat " + U("재료조합이 맞지 않습니다")});

    // A stored kind outside 1..4 crafts nothing.
    p.reset();
    // Three ore would be a valid BLADE recipe for kind 4, so the refusal here comes from the job
    // kind and not from the materials.
    Login(Crafter(5, {RecordItem{"ORE", 3}}));
    job->MakeItem();
    EXPECT_EQ(Results(p->Sent()), std::vector<std::string>{U("9211 직업을 선택하지 않았습니다")});
    EXPECT_EQ(Slot(0), "OREx3");
}

// A record item with the two values that processing looks at, upgrade step and added attribute,
// both zero unless given.
RecordItem Piece(const char* name, int32_t count = 1, uint8_t upgrade = 0, uint8_t addAttrib = 0) {
    RecordItem r{name, count};
    r.Upgrade = upgrade;
    r.AddAttrib = addAttrib;
    return r;
}

// The first case that applies decides: attribute adding, the quest marks, then a reagent,
// which needs a job. A refusal keeps every slot; a failed reagent roll loses them all.
TEST_F(JobMakeTest, ProcessingTakesTheFirstBranchThatApplies) {
    const std::string announced = "chat " + U("아이템에 맞는 가공시약을 넣어주십시오");
    struct Case {
        const char* what;
        // Kind 0 is a player without a job. Attribute adding and quest marks succeed with it,
        // which shows that the job is checked after those two branches, on the way to a reagent.
        uint8_t jobKind;
        // ITEMPROCESS1 to 3 fit the step about to be made, not the one reached: a piece at +0
        // takes the first, a piece at +2 the third, and ITEMPROCESS2 on a piece at +0 is refused.
        std::vector<RecordItem> materials;
        std::optional<RecordItem> product;
        // Processing succeeds on a roll below the rate, so at 40 a 39 passes and a 40 fails,
        // whereas making also accepts a roll equal to the rate. BOOST raises the rate by half of
        // itself: 40 + 40 x 50 / 100 = 60, so 59 passes and 60 fails.
        std::deque<uint32_t> draws;
        // A list because a refusal can be silent: a ring with a reagent sends no result at all.
        std::vector<const char*> results;  // code and text
        const char* after;                 // the product slot
        // Judged by slot 0 alone, so a case has to put something there, as all of these do.
        bool materialsKept;
        std::vector<std::string> heard;  // by the player beside
        const char* itemTag;             // the item report, "" none
    } cases[] = {
        {"nothing to process", 4, {Piece("ATTRIB")}, {}, {}, {"9211 가공할 아이템이 없습니다"}, "", true, {}, ""},
        {"an attribute already",
         4,
         {Piece("ATTRIB")},
         Piece("ARMOR", 1, 0, 2),
         {},
         {"9211 이미 속성이 추가된 아이템입니다"},
         "ARMOR+0/2",
         true,
         {},
         ""},
        {"two attribute pieces",
         4,
         {Piece("ATTRIB", 2)},
         Piece("ARMOR"),
         {},
         {"9211 다른 종류의 속성추가아이템이거나 속성아이템의 갯수가 맞지 않습니다"},
         "ARMOR+0/0",
         true,
         {},
         ""},
        {"an attribute item and ore",
         4,
         {Piece("ATTRIB"), Piece("ORE")},
         Piece("ARMOR"),
         {},
         {"9211 다른 종류의 속성추가아이템이거나 속성아이템의 갯수가 맞지 않습니다"},
         "ARMOR+0/0",
         true,
         {},
         ""},
        {"an armour attribute on a hat",
         4,
         {Piece("ATTRIB")},
         Piece("HELM"),
         {},
         {"9211 다른 종류의 속성추가아이템이거나 속성아이템의 갯수가 맞지 않습니다"},
         "HELM+0/0",
         true,
         {},
         ""},
        {"one attribute item",
         0,
         {Piece("ATTRIB")},
         Piece("ARMOR"),
         {25},
         {"9210 속성이 추가되었습니다"},
         "ARMOR+0/3",
         false,
         {},
         ""},
        {"four quest marks",
         0,
         {Piece("MARK3"), Piece("MARK1"), Piece("MARK4"), Piece("MARK2")},
         Piece("ARMOR"),
         {},
         {"9210 퀘스트를 이용한 아이템 가공에 성공하였습니다"},
         "ARMOR+1/0",
         false,
         {},
         "@명소가공"},
        {"quest marks at the top",
         4,
         {Piece("MARK3"), Piece("MARK1"), Piece("MARK4"), Piece("MARK2")},
         Piece("ARMOR", 1, 3),
         {},
         {"9211 더 이상 가공할 수 없습니다"},
         "ARMOR+3/0",
         true,
         {},
         ""},
        {"a reagent without a job",
         0,
         {Piece("ITEMPROCESS1")},
         Piece("ARMOR"),
         {},
         {"9211 직업을 선택하지 않았습니다"},
         "ARMOR+0/0",
         true,
         {},
         ""},
        {"no reagent", 4, {Piece("COAL")}, Piece("ARMOR"), {}, {"9211 "}, "ARMOR+0/0", true, {}, ""},
        {"a reagent of the wrong level",
         4,
         {Piece("ITEMPROCESS2")},
         Piece("ARMOR"),
         {},
         {"9211 아이템에 맞는 가공시약을 넣어주십시오"},
         "ARMOR+0/0",
         true,
         {announced},
         ""},
        {"a ring takes no reagent", 4, {Piece("ITEMPROCESS1")}, Piece("RING"), {}, {}, "RING+0/0", true, {}, ""},
        {"a blade that cannot be upgraded",
         4,
         {Piece("ITEMPROCESS1")},
         Piece("PLAIN"),
         {},
         {"9211 아이템 가공에 실패하였습니다"},
         "PLAIN+0/0",
         true,
         {},
         ""},
        {"armour, roll 39 of 40",
         4,
         {Piece("ITEMPROCESS1")},
         Piece("ARMOR"),
         {39},
         {"9210 아이템 가공에 성공하였습니다"},
         "ARMOR+1/0",
         false,
         {"chat " + U("Doyun님이 ARMOR 1단 가공에 성공하였습니다")},
         "@기술성공"},
        {"armour, roll 40 of 40",
         4,
         {Piece("ITEMPROCESS1")},
         Piece("ARMOR"),
         {40},
         {"9211 아이템 가공에 실패하였습니다"},
         "",
         false,
         {"chat " + U("Doyun님이 ARMOR 1단 가공에 실패하였습니다")},
         "@가공실패"},
        {"a hat of the dungeon table, roll 19 of 20",
         4,
         {Piece("ITEMPROCESS1")},
         Piece("HELM"),
         {19},
         {"9210 아이템 가공에 성공하였습니다"},
         "HELM+1/0",
         false,
         {"chat " + U("Doyun님이 HELM 1단 가공에 성공하였습니다")},
         "@기술성공"},
        {"a hat, roll 20 of 20",
         4,
         {Piece("ITEMPROCESS1")},
         Piece("HELM"),
         {20},
         {"9211 아이템 가공에 실패하였습니다"},
         "",
         false,
         {"chat " + U("Doyun님이 HELM 1단 가공에 실패하였습니다")},
         "@가공실패"},
        {"a booster of 50 makes 40 into 60",
         4,
         {Piece("BOOST"), Piece("ITEMPROCESS1")},
         Piece("ARMOR"),
         {59},
         {"9210 아이템 가공에 성공하였습니다"},
         "ARMOR+1/0",
         false,
         {"chat " + U("Doyun님이 ARMOR 1단 가공에 성공하였습니다")},
         "@기술성공"},
        {"a booster, roll 60",
         4,
         {Piece("ITEMPROCESS1"), Piece("BOOST")},
         Piece("ARMOR"),
         {60},
         {"9211 아이템 가공에 실패하였습니다"},
         "",
         false,
         {"chat " + U("Doyun님이 ARMOR 1단 가공에 실패하였습니다")},
         "@가공실패"},
        {"the third step is told to everyone",
         4,
         {Piece("ITEMPROCESS3")},
         Piece("ARMOR", 1, 2),
         {0},
         {"9210 아이템 가공에 성공하였습니다"},
         "ARMOR+3/0",
         false,
         {"chat " + U("Doyun님이 ARMOR 3단 가공에 성공하였습니다"),
          "all " + U("Doyun님이 ARMOR 3단 가공에,성공하였습니다")},
         "@기술성공"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<RecordItem, 5> slots{};
        for (size_t i = 0; i < c.materials.size(); ++i) slots[i] = c.materials[i];
        // Four quest marks fill slots 0 to 3, so the product keeps slot 4 to itself. Without a
        // product the slot stays empty, which is the first case.
        if (c.product) slots[4] = *c.product;
        Login(Crafter(c.jobKind, slots));
        ScopedRandomSource random(Scripted(c.draws));
        job->ProcessItem();
        std::vector<std::string> results;
        for (const char* r : c.results) results.push_back(U(r));
        EXPECT_EQ(Results(p->Sent()), results);
        EXPECT_EQ(Product(), c.after);
        EXPECT_EQ(!Slot(0).empty(), c.materialsKept);
        EXPECT_EQ(WatcherHeard(), c.heard);
        std::string tags;
        for (const std::string& r : reports.item) tags += r;
        // The tag is looked for with a comma on both sides, so it has to be a whole field and not
        // part of a longer one. An empty tag demands that no item report was made.
        if (*c.itemTag) {
            EXPECT_NE(tags.find("," + U(c.itemTag) + ","), std::string::npos) << tags;
        } else {
            EXPECT_EQ(tags, "");
        }
        p.reset();
    }
}

TEST_F(JobMakeTest, ProcessingWithAReagentIsReportedAsAnObjectEvent) {
    // The reagent is in slot 0, three slots are empty and the product is in slot 4. The roll of 0
    // is below the rate of 40.
    Login(Crafter(4, {Piece("ITEMPROCESS1"), {}, {}, {}, Piece("ARMOR")}));
    ScopedRandomSource random(Scripted({0}));
    job->ProcessItem();
    EXPECT_EQ(reports.object, std::vector<std::string>{"Process:ARMOR:1,1,"});
}

// The NPC's smelting asks the count; the answer makes count products from count times the
// recipe's materials and fee, or changes nothing and closes the window.
TEST_F(JobMakeTest, SmeltingMakesWhatTheCountAsksOrNothing) {
    // PLAIN does not stack, so each piece blocks one slot. Slots from the given index up to 29 are
    // filled and the ones below keep the crafter's kit.
    const auto fill = [](harness::FullCharacter& c, int from) {
        for (int i = from; i < 30; ++i) c.Have[size_t(i)] = {"PLAIN", 1};
    };
    struct Case {
        const char* what;
        bool exchange;
        const char* recipe;
        // Changes the character before the login. Left empty, the standard kit of 1000 gold, 20
        // ore and 4 coal is used.
        std::function<void(harness::FullCharacter&)> kit;
        int32_t count;
        const char* text;  // chat, or the event text of a success
        // An empty flow marks a refusal, and the loop also uses it to decide where the text is
        // looked for.
        ItemLedger flow;
        // Inventory slots holding the product afterwards: three STEEL share one slot, three HAMMER
        // need three.
        int32_t slotsOfProduct;
    } cases[] = {
        {"three of five ore each",
         false,
         "STEEL",
         {},
         3,
         "Steel 3개 획득",
         ItemLedger({{{"ORE"}, -15}, {{"STEEL"}, 3}}, -300),
         1},
        {"fourteen ore for three",
         false,
         "STEEL",
         [](auto& c) {
             // Three STEEL need 3 x 5 = 15 ore, so this is one short.
             c.Have[1] = {"ORE", 14};
         },
         3,
         "ORE의 수량이 부족합니다",
         {},
         0},
        {"the fee short",
         false,
         "STEEL",
         [](auto& c) {
             // The fee is 3 x 100 = 300, so this is one coin short while the ore is enough.
             c.Have[0] = {"GOLD", 299};
         },
         3,
         "제련비용이 부족합니다",
         {},
         0},
        {"no room for the product",
         false,
         "STEEL",
         [&](auto& c) { fill(c, 3); },
         3,
         "아이템창의 공간이 부족합니다",
         {},
         0},
        {"room the ore leaves", false, "STEEL",
         [&](auto& c) {
             // Exactly the 15 ore that three STEEL use up. Their slot becomes free and takes the
             // product, although the inventory was full. In the case before, 5 of 20 ore remain
             // and keep the slot occupied.
             c.Have[1] = {"ORE", 15};
             fill(c, 3);
         },
         3, "Steel 3개 획득", ItemLedger({{{"ORE"}, -15}, {{"STEEL"}, 3}}, -300), 1},
        {"money as the material", false, "GILT", {}, 2, "Gilt 2개 획득", ItemLedger({{{"GILT"}, 2}}, -30), 1},
        {"money as the material, the fee short after it",
         false,
         "GILT",
         [](auto& c) {
             // Two GILT take 2 x 10 = 20 as material and 2 x 5 = 10 as fee. The 25 here cover the
             // material but leave 5 for a fee of 10, so both have to be counted against the same
             // money.
             c.Have[0] = {"GOLD", 25};
         },
         2,
         "제련비용이 부족합니다",
         {},
         0},
        {"single pieces, one slot each",
         false,
         "HAMMER",
         {},
         3,
         "Hammer 3개 획득",
         ItemLedger({{{"ORE"}, -3}, {{"HAMMER"}, 3}}),
         3},
        {"single pieces past the free slots",
         false,
         "HAMMER",
         [&](auto& c) { fill(c, 5); },
         3,
         "아이템창의 공간이 부족합니다",
         {},
         0},
        {"an exchange", true, "BADGE", {}, 2, "Badge 2개 획득", ItemLedger({{{"COAL"}, -4}, {{"BADGE"}, 2}}, -20), 1},
        {"an exchange's fee short",
         true,
         "BADGE",
         [](auto& c) {
             // Two BADGE cost 2 x 10 = 20, so this is one coin short. An exchange names its fee
             // differently from smelting in the refusal.
             c.Have[0] = {"GOLD", 19};
         },
         2,
         "교환비용이 부족합니다",
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto who = Crafter(4);
        if (c.kit) c.kit(who);
        Login(who);
        if (c.exchange) job->RequestExchange(c.recipe, *p->win);
        else job->RequestSmelt(c.recipe, *p->win);
        // The answer has to repeat the slot, parameter and kind that the request put into the
        // window, so they are taken from it instead of being assumed.
        const TCountRequest asked = p->win->CountRequest();
        ASSERT_TRUE(asked.Open);
        ASSERT_EQ(asked.Kind, c.exchange ? CR_EXCHANGERECIPE : CR_SMELT);
        // Drops what the request itself sent, so the texts compared below come from the answer
        // alone.
        p->Sent();
        const ItemLedger before = ItemLedger().AddInventory(*p->inv);
        // The leading 1 accepts the window and the last value is the count asked for.
        p->win->CountWindowAnswer({1, asked.Slot, asked.Parameter, asked.Kind, c.count});
        const auto sent = p->Sent();
        // A refusal arrives as chat and a success as event text, so the expected flow selects
        // which of the two is read.
        const auto said = c.flow.Empty() ? WindowPlayer::Chats(sent) : EventTexts(sent);
        EXPECT_EQ(said, std::vector<std::string>{U(c.text)});
        EXPECT_EQ(ItemLedger().AddInventory(*p->inv) - before, c.flow);
        int32_t slots = 0;
        for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i) {
            TItemData d;
            // The name is looked at only after ViewItem has filled the piece, since an empty slot
            // ends the condition early.
            slots += p->inv->ViewItem(i, d) && d.Name == c.recipe;
        }
        EXPECT_EQ(slots, c.slotsOfProduct);
        // Every answer closes the count window, and the recipe with it.
        EXPECT_EQ(p->win->GetWindowKind(), WK_NONE);
        // The two names are joined so that a single comparison demands that both are empty.
        EXPECT_EQ(job->PendingSmeltName() + job->PendingExchangeName(), "");
        p.reset();
    }
}

TEST_F(JobMakeTest, ASmeltRequestIsRefusedBeforeItsCountWindow) {
    struct Case {
        const char* what;
        const char* recipe;
        std::function<void(harness::FullCharacter&)> kit;
        bool windowOpen;
        const char* text;
    } cases[] = {
        {"a lock password", "STEEL", [](auto& c) { c.Password = "1234"; }, false, "비밀번호가 설정되어 있습니다."},
        {"no such recipe", "IRON", {}, false, "제련할 수 없습니다"},
        {"a product the item table does not know", "NOSUCH", {}, false, "제련할 수 없습니다"},
        {"no ore at all", "STEEL", [](auto& c) { c.Have[1] = {}; }, false, "STEEL의 제련에는 ORE 5개가 필요합니다"},
        {"too little ore", "STEEL",
         [](auto& c) {
             // One ore less than a single STEEL needs. The request already checks the material for
             // one product, before any count is known.
             c.Have[1] = {"ORE", 4};
         },
         false, "STEEL의 제련에는 ORE 5개가 필요합니다"},
        {"another window open", "STEEL", {}, true, "먼저 현재 열려진 창을 닫아주세요"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto who = Crafter(4);
        if (c.kit) c.kit(who);
        Login(who);
        if (c.windowOpen) {
            // Any window would do here. It stands for one that the player already has open.
            ASSERT_TRUE(p->win->ShowGuildMagicWindow());
        }
        // Remembered so that the same check serves both situations: no window stays no window, and
        // an open one is neither closed nor replaced.
        const uint8_t kind = p->win->GetWindowKind();
        p->Sent();
        job->RequestSmelt(c.recipe, *p->win);
        EXPECT_EQ(p->Chats(), std::vector<std::string>{U(c.text)});
        EXPECT_EQ(p->win->GetWindowKind(), kind);
        EXPECT_FALSE(p->win->CountRequest().Open);
        EXPECT_EQ(job->PendingSmeltName(), "");
        p.reset();
    }
}

// A recipe is made only through the count window its request opened: cancelled, it is gone,
// and a later count window answered as a smelt makes nothing.
TEST_F(JobMakeTest, ACancelledSmeltCannotBeAnsweredLater) {
    Login(Crafter(4));
    job->RequestSmelt("STEEL", *p->win);
    // Kept past the cancelling, because the late answer below repeats these values.
    const TCountRequest asked = p->win->CountRequest();
    // The leading 0 cancels the window, and with it the recipe that was waiting.
    p->win->CountWindowAnswer({0, asked.Slot, asked.Parameter, CR_SMELT, 0});
    EXPECT_EQ(job->PendingSmeltName(), "");
    TDragData drag;
    drag.SourceSlot = asked.Slot;
    drag.TargetSlot = asked.Parameter;
    TItemData ore;
    ASSERT_TRUE(p->inv->ViewItem(asked.Slot, ore));
    // Opens a genuine count window for dropping, on the same slot and parameter as the smelt, so
    // that the kind is the one thing in which the next answer differs from it.
    ASSERT_TRUE(p->win->AskCount(CR_DROP, drag, ore));
    const ItemLedger before = ItemLedger().AddInventory(*p->inv);
    p->win->CountWindowAnswer({1, asked.Slot, asked.Parameter, CR_SMELT, 1});
    EXPECT_EQ(ItemLedger().AddInventory(*p->inv) - before, ItemLedger());
    // An answer of the wrong kind leaves the drop window open, still waiting for its own answer.
    EXPECT_EQ(p->win->GetWindowKind(), WK_COUNT);
}

// Gathering at a spot of rate 20: five times the rate each stroke, a unit once the progress
// passes 100, the progress starting over at another spot, and a unit lost to a full inventory.
TEST_F(JobMakeTest, GatheringYieldsAUnitEachTimeTheProgressPassesAHundred) {
    auto who = Crafter(4);
    Login(who);
    std::vector<std::string> tools;
    // Places an object that plays the gathering spot. When asked for a unit it notes the tool
    // named in the message and writes one ORE into the message data, which is passed by reference
    // and so carries the reply back.
    const auto spot = [&](int32_t id) {
        TestObject* o = p->world.AddObject(p->map, id, kX + 2, kY, RACE_DYNAMICOBJECT);
        o->onMessage = [&tools](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
            if (msg != FM_GATHERITEM) return;
            tools.push_back(sub.Text);
            ItemClass->GetItemData("ORE", sub.ItemData);
        };
        return o;
    };
    TestObject* first = spot(10015);
    TestObject* second = spot(10025);
    TItemData pick;
    pick.Name.Set("PICK");
    pick.HitType = THaveJobClass::kGatherToolHitType;
    // The tool is handed to the job directly, with the hit type that marks a gathering tool.
    job->SetJobTool(pick);
    const ItemLedger before = Held();
    TSubData ok;
    ok.HitData.GatherRate = 20;
    // One stroke adds 5 x 20 = 100. That reaches 100 without passing it, so there is no unit yet.
    EXPECT_FALSE(job->Gather(first->BasicData.Id, ok));
    EXPECT_EQ(job->GetGatherProgress(), 100);
    p->Sent();
    // The second stroke brings 200, which passes 100. A unit is paid out for 100 of it and the
    // other 100 remain as progress.
    EXPECT_TRUE(job->Gather(first->BasicData.Id, ok));
    EXPECT_EQ(job->GetGatherProgress(), 100);
    EXPECT_EQ(EventTexts(p->Sent()), std::vector<std::string>{U("Ore 1개 채취")});
    EXPECT_EQ(tools, std::vector<std::string>{"PICK"});
    EXPECT_EQ(Held() - before, ItemLedger({{{"ORE"}, 1}}));
    // Had the 100 from the first spot been kept, this stroke would reach 200 and yield a unit. The
    // progress starts from zero at the new target and ends at 100, and the second spot is never
    // asked.
    EXPECT_FALSE(job->Gather(second->BasicData.Id, ok));
    EXPECT_EQ(job->GetGatherProgress(), 100);
    EXPECT_EQ(job->GetGatherTarget(), second->BasicData.Id);
    EXPECT_EQ(second->CountOf(FM_GATHERITEM), 0u);

    // The spot's answer reaches the job through the player's own field messages; with no room
    // the unit is lost.
    p.reset();
    tools.clear();
    // Slot 0 keeps the money and the other 29 are blocked by pieces that do not stack, so there is
    // no place for ore.
    for (int i = 1; i < 30; ++i) who.Have[size_t(i)] = {"PLAIN", 1};
    Login(who);
    // The earlier spots went with the old world, so a new one is needed here.
    TestObject* third = spot(10035);
    const ItemLedger full = Held();
    TSubData answer;
    // 5 x 40 = 200 passes 100 in a single stroke, so one message is enough to get to the unit.
    answer.HitData.GatherRate = 40;
    p->map->GetPhone()->SendMessage(p->user->BasicData.Id, FM_GATHEROK, answer, third->BasicData);
    // The spot is asked before the lack of room stops the unit, so the request goes out although
    // nothing is gained.
    EXPECT_EQ(third->CountOf(FM_GATHERITEM), 1u);
    EXPECT_EQ(p->Chats(), std::vector<std::string>{U("가진 물건이 너무 많습니다")});
    EXPECT_EQ(Held() - full, ItemLedger());
}

}  // namespace

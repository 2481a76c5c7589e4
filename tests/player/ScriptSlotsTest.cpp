// What a script learns of a player and what it makes a player do: an NPC's unit asks the
// player who triggered it through the script manager, word by word.
#include "common/character/MagicTestAccess.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svPrison.h"
#include "harness/CharacterRecord.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"
#include "script/uScriptManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

using harness::RecordItem;

// The connection every login, drain and read in these tests goes through.
constexpr uint32_t kConn = 3;
// The two collector ports differ so that a captured report shows which target it was sent to.
// ObjectReports filters by the first, and the item move test checks the second.
constexpr uint16_t kObjectPort = 3003, kItemPort = 3001;

// The names carry the tests. HERBPOTION's view name is Potion, which tells a text built from the
// view name from one built from the table name. TIGERCLAW is also the name of an art in
// SelectArts, while GHOSTLEAF, an art too, must have no row here. NOSUCH has none either, for the
// unknown name cases.
std::vector<FixtureRow> ItemRows() {
    return {
        {"GOLD", {{"Color", "1"}, {"ViewName", "Gold"}, {"Kind", "0"}, {"boDouble", "TRUE"}}},
        {"HERB", {{"Color", "1"}, {"ViewName", "Herb"}, {"Kind", "0"}, {"boDouble", "TRUE"}}},
        {"TIGERCLAW", {{"Color", "1"}, {"ViewName", "Claw"}, {"Kind", "0"}, {"boDouble", "TRUE"}}},
        {"HERBPOTION", {{"Color", "1"}, {"ViewName", "Potion"}, {"Kind", "0"}, {"boDouble", "TRUE"}}},
        {"ROBE",
         {{"Color", "1"},
          {"ViewName", "Robe"},
          {"Kind", "6"},
          {"WearPos", "2"},
          {"Durability", "100"},
          {"boPower", "TRUE"},
          {"RepairPrice", "10"},
          {"Abrasion", "5"}}},
        {"CANTEEN", {{"Color", "1"}, {"ViewName", "Canteen"}, {"Kind", "35"}, {"Durability", "100"}}},
        {"SCROLL", {{"Color", "1"}, {"ViewName", "Scroll"}, {"Kind", "34"}}},
        {"LETTER", {{"Color", "1"}, {"ViewName", "Letter"}, {"Kind", "40"}}},
        {"PRISONTAG", {{"Color", "1"}, {"ViewName", "Tag"}, {"Kind", "46"}}},
    };
}

// A carried or worn piece of colour 1, as the item table's rows are.
RecordItem Item(std::string name, int32_t count = 1, uint16_t max = 0, uint16_t cur = 0) {
    // The maximum durability comes before the current one, so Item("ROBE", 1, 100, 80) is a robe
    // at 80 of 100.
    return {.Name = std::move(name), .Count = count, .Color = 1, .MaxDurability = max, .CurDurability = cur};
}

// The level goes straight into SkillLevel, with no experience worked out. Fields not set here keep
// the defaults of TMagicData.
TMagicData Art(std::string_view name, int32_t type, int32_t level, int32_t magicClass = 0, uint8_t guild = 0) {
    TMagicData m;
    m.Name.Set(name);
    m.MagicType = type;
    m.MagicClass = magicClass;
    m.SkillLevel = level;
    m.boGuildMagic = guild;
    return m;
}

// The text of one captured report datagram: i32 size, u8 kind, then the word string.
std::string ReportText(const std::vector<uint8_t>& d) {
    // Seven bytes come before the text: four of size, one of kind, two of text length. A shorter
    // datagram reads as an empty text, so a malformed report fails the comparison instead of
    // reading past the buffer.
    if (d.size() < 7) return {};
    // The length is stored low byte first. "Item:HERBPOTION,1," has 18 characters, so d[5] is 18
    // and d[6] is 0.
    const size_t n = size_t(d[5] | (d[6] << 8));
    // A length that promises more than arrived gives an empty text; bytes after the text are
    // ignored. With 18 characters the datagram needs at least 25 bytes.
    return d.size() < 7 + n ? std::string() : std::string(d.begin() + 7, d.begin() + long(7 + n));
}

// A test calls Enter first, then SelectArts if it needs arts, and then drives the player through
// Ask, Order and OrderSelf. Effects are read back from the player, from the records sent to kConn
// or from the captured reports. PlayerWorld is a base, so it is ready before the member
// initialisers below use it, as map1 does.
struct ScriptSlots : ::testing::Test, PlayerWorld {
    // One blocked cell, for the neighbour test.
    TManager* map1 = AddMap(1, 1000, 1000, [](int x, int y) { return uint8_t(x == 300 && y == 300 ? 1 : 0); });
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magicTable{MagicClass, std::make_unique<TMagicClass>()};
    // The reports by collector port, in order.
    std::vector<std::pair<uint16_t, std::string>> reports;
    // The callback takes the place of real sending and keeps the port and the decoded text. It
    // writes to reports through this, so reports has to be declared before the reporter: it is
    // then built earlier and destroyed later.
    ScopedGlobal<TUdpReporter> reporter{
        UdpReporter,
        std::make_unique<TUdpReporter>([this](const std::string&, uint16_t port, const uint8_t* bytes, size_t n) {
            reports.emplace_back(port, ReportText({bytes, bytes + n}));
        })};
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>()};
    TScriptManager scripts;
    // Both pointers stay null until Enter, so the helpers that run scripts can't be used before
    // it.
    TUser* user = nullptr;
    TestObject* npc = nullptr;

    // The item table is filled here, before a test can log a player in with items named in it. The
    // report targets are set once the reporter above is in place.
    ScriptSlots() {
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), ItemRows()));
        UdpReporter->SetTarget(TUdpTarget::Object, "127.0.0.1", kObjectPort);
        UdpReporter->SetTarget(TUdpTarget::Item, "127.0.0.1", kItemPort);
    }

    // The values are chosen to differ from each other, so that a query answering from the wrong
    // field fails. Five inventory entries are filled, which the free space checks count on, and
    // the 1000 GOLD pays for the repair test.
    static harness::FullCharacter Character() {
        harness::FullCharacter c;
        c.Login.Name = "Sojin";
        c.Login.ServerId = 1;
        c.Login.X = c.Login.Y = 100;
        c.Sex = "MAN";
        c.Have[0] = Item("GOLD", 1000);
        c.Have[1] = Item("HERB", 2);
        c.Have[2] = Item("CANTEEN", 1, 100, 40);
        c.Have[3] = Item("SCROLL");
        c.Have[4] = Item("LETTER");
        // Record entry 2 is wear slot 2.
        c.Wear[2] = Item("ROBE", 1, 100, 80);
        c.CompleteQuest = 12;
        c.CurrentQuest = 34;
        c.FirstQuest = 56;
        c.QuestStr = "QTEXT";
        // Steps of 100 keep the pools apart; the first query test checks that the resulting values
        // are still distinct.
        c.Pools = {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000};
        return c;
    }
    // The result is left in the fixture rather than returned, because ASSERT_NE needs a function
    // returning void. A test that wants another character changes a copy of Character() and passes
    // it in.
    void Enter(const harness::FullCharacter& c = Character()) {
        user = Login(kConn, harness::BuildFullRecord(c));
        ASSERT_NE(user, nullptr);
        // The NPC stands two cells from the player's 100,100 on the same map.
        npc = AddObject(map1, 7001, 102, 100, RACE_NPC);
        // Drops what the login sent, so that later reads of the connection show just what the test
        // caused.
        Messages(kConn);
    }
    // Selected arts: a guild attack art, a rise protecting art, running and breath; the assist
    // art stays unselected. One learned art shares its name with an item.
    void SelectArts() {
        // The arts are put straight into their groups, without learning them. The indexes must
        // match the references selected below: Learned 0 for attack, Basic 7 and 8 for running and
        // breath, Rise 0 for protecting. Each level is different, so an answer shows which art it
        // came from.
        THaveMagicClass& m = *user->HaveMagic;
        THaveMagicTestAccess::Put(m, TMagicGroup::Learned, 0, Art("GUILDBLADE", MT_SWORDSHIP, 4200, 0, 1));
        // The character carries no TIGERCLAW, so an existence query for it can be true only
        // through this art. GHOSTLEAF is the opposite case: learned, but not an item.
        THaveMagicTestAccess::Put(m, TMagicGroup::Learned, 1, Art("TIGERCLAW", MT_WRESTLING, 300));
        THaveMagicTestAccess::Put(m, TMagicGroup::Learned, 2, Art("GHOSTLEAF", MT_WRESTLING, 200));
        THaveMagicTestAccess::Put(m, TMagicGroup::Basic, 7, Art("RUNNER", MT_RUNNING, 3100));
        THaveMagicTestAccess::Put(m, TMagicGroup::Basic, 8, Art("BREATHER", MT_BREATHNG, 2700));
        THaveMagicTestAccess::Put(m, TMagicGroup::Rise, 0, Art("RISEGUARD", MT_PROTECTING, 1500, 1));
        m.SetAttackMagic(TMagicRef::Learned(0));
        m.SetRunningMagic(TMagicRef::Basic(7));
        m.SetBreathMagic(TMagicRef::Basic(8));
        m.SetProtectingMagic(TMagicRef::Rise(0));
        // Selecting arts may send records too; they are dropped here for the same reason as in
        // Enter.
        Messages(kConn);
    }

    // One NPC event whose answer is the query's.
    std::string Ask(const std::string& query) {
        // The query is pasted into a quoted script literal, so it must not contain a single quote.
        // Each call gives the NPC a new unit, replacing the one from an earlier Ask or Order.
        npc->SetScript(scripts.AddUnitFromText(Unit("q := callfunc('" + query + "'); result := q;")));
        // The player is passed as the one who triggered the event, which is whom the getsender
        // words ask about. The returned text is what the unit assigned to result.
        return npc->RunEvent(EV_ONHEAR, user, "");
    }
    // One NPC event printing the command lines.
    void Order(const std::vector<std::string>& lines) {
        // The lines become consecutive print calls in one event, so they run in the given order
        // and a refused line doesn't keep the next from running. Single quotes are ruled out here
        // as well.
        std::string body;
        for (const auto& l : lines) body += "print('" + l + "');";
        npc->SetScript(scripts.AddUnitFromText(Unit(body)));
        npc->RunEvent(EV_ONHEAR, user, "");
    }
    // The same in one of the player's own events: words that order self reach the player.
    void OrderSelf(const std::vector<std::string>& lines) {
        std::string body;
        for (const auto& l : lines) body += "print('" + l + "');";
        user->SetScript(scripts.AddUnitFromText(Unit(body)));
        // No one triggers this event: the sender is null, so the words used here must act on the
        // script's own owner.
        user->RunEvent(EV_ONHEAR, nullptr, "");
    }
    // Wraps a body in the smallest unit the tests need. print and callfunc are declared without
    // bodies, for the script manager to answer, and q is there for Ask; Order leaves it unused.
    static std::string Unit(const std::string& body) {
        return "unit u;\ninterface\n  procedure print(s: string);\n  function callfunc(s: string): string;\n"
               "implementation\nfunction onhear(s: string): string;\nvar q: string;\nbegin\n" +
               body + "\nend;\nend.\n";
    }
    std::vector<std::string> ObjectReports() {
        std::vector<std::string> out;
        for (const auto& [port, text] : reports)
            if (port == kObjectPort) out.push_back(text);
        return out;
    }
    // A snapshot of what is carried. Tests subtract two of them and compare with Change, so an
    // unexpected gain or loss of another item shows up as well.
    harness::ItemLedger Held() const { return harness::ItemLedger().AddInventory(*user->HaveItem); }
    static harness::ItemLedger Change(std::initializer_list<std::pair<const char*, int64_t>> items) {
        harness::ItemLedger l;
        // Subtracting the negated count adds the signed one. For {"HERB", -1} a ledger of +1 is
        // taken away, leaving -1; for {"HERBPOTION", 1} a ledger of -1 is taken away, leaving +1.
        for (const auto& [name, count] : items) l = l - harness::ItemLedger({{{name, 1, 0, 0}, -count}});
        return l;
    }
    // Reading the records uses them up, whatever their kind. Call this once per step and keep the
    // result if it is needed twice.
    std::vector<std::string> EventTexts() {
        std::vector<std::string> out;
        for (const auto& r : Records(kConn))
            if (harness::CodeOf(r) == SM_EVENTTEXT)
                if (const auto* t = harness::As<harness::SmText>(r)) out.push_back(t->Text);
        return out;
    }
};

TEST_F(ScriptSlots, EveryQuerySlotAnswersFromThePlayer) {
    Enter();
    SelectArts();
    // The expected pool numbers are read from here when the table is built, before the first query
    // runs, so they hold only as long as the queries leave the attributes alone.
    const TAttribClass& a = *user->Attrib;
    const struct {
        const char* query;
        std::string answer;
    } rows[] = {
        {"getsenderage", std::to_string(a.GetAge())},
        {"getsendermaxlife", std::to_string(a.GetMaxLife())},
        {"getsendermaxinpower", std::to_string(a.GetMaxInPower())},
        {"getsendermaxoutpower", std::to_string(a.GetMaxOutPower())},
        {"getsendermaxmagic", std::to_string(a.GetMaxMagicPower())},
        {"getsenderlife", std::to_string(a.GetLife())},
        {"getsenderheadlife", std::to_string(a.GetHeadLife())},
        {"getsenderarmlife", std::to_string(a.GetArmLife())},
        {"getsenderleglife", std::to_string(a.GetLegLife())},
        {"getsenderpower", std::to_string(a.GetMaxEnergy())},
        {"getsenderinpower", std::to_string(a.GetInPower())},
        {"getsenderoutpower", std::to_string(a.GetOutPower())},
        {"getsendermagic", std::to_string(a.GetMagicPower())},
        {"getsendervirtue", std::to_string(a.GetVirtueLevel())},
        {"getsendertalent", std::to_string(a.GetTalentLevel())},
        {"getsenderuseattackmagic", "GUILDBLADE"},
        {"getsenderuseattackskilllevel", "4200"},
        {"getsendermagicskilllevel RUNNER", "3100"},
        {"getsendermagicskilllevel NOART", "0"},
        {"getsenderuseprotectmagic", "RISEGUARD"},
        {"getsendercompletequest", "12"},
        {"getsendercurrentquest", "34"},
        {"getsenderqueststr", "QTEXT"},
        {"getsenderfirstquest", "56"},
        // The name must be an item; enough items, or else a learned art of the name.
        {"getsenderitemexistence HERB:2", "true"},
        {"getsenderitemexistence HERB:3", "false"},
        {"getsenderitemexistence TIGERCLAW:1", "true"},
        {"getsenderitemexistence GHOSTLEAF:1", "false"},
        {"getsenderitemexistence HERB:x", "false"},
        {"checkenoughspace 25", "true"},
        {"checkenoughspace 26", "false"},
        {"getsenderitemcurdurability 2", "80"},
        {"getsenderitemmaxdurability 2", "100"},
        {"getsenderwearitemname 2", "ROBE"},
        {"getsenderitemcurdurability 3", "0"},
        {"getsenderitemcurdurability -1", "0"},
        {"getsenderitemmaxdurability 10", "0"},
        {"getsenderwearitemname 10", ""},
        {"getsenderwearitemname -1", ""},
        {"getsendermagiccountbyskill 2 4200", "true"},
        {"getsendermagiccountbyskill 2 4201", "false"},
        {"getsenderitemcountbyname HERB", "2"},
        {"getsenderitemcountbyname ROBE", "0"},
        {"checksenderpowerwearitem", "1"},
        {"checksendercurusemagic 0", "true"},
        {"checksendercurusemagic 1", "false"},
        {"checksendercurusemagic 2", "false"},  // no assist art selected
        {"checksendercurusemagic 3", "false"},
        {"checksendercurusemagic 4", "true"},
        {"checksendercurusemagic 7", "true"},
        {"getsendercurpowerlevel", user->HaveMagic->GetPowerGradeName()},
        {"getsendercurdurawatercase", "40"},
    };
    // The pairs mark the limits. Five slots are filled and 25 more are free, so 26 fails. An art
    // at exactly 4200 meets a demand for 4200 but not 4201. Wear slots -1 and 10 lie outside the
    // range and answer 0 or an empty name, as the empty slot 3 answers 0. The ROBE is worn, so the
    // count of carried ones is 0.
    for (const auto& r : rows) EXPECT_EQ(Ask(r.query), r.answer) << r.query;
    // An inventory locked by an open trade or storage window takes no gift: no room at all.
    user->HaveItem->SetLocked(true);
    EXPECT_EQ(Ask("checkenoughspace 1"), "false");
    user->HaveItem->SetLocked(false);
    // The pools are told apart: each word reached its own.
    const std::vector<int32_t> pools = {a.GetLife(),    a.GetHeadLife(), a.GetArmLife(),   a.GetLegLife(),
                                        a.GetInPower(), a.GetOutPower(), a.GetMagicPower()};
    // A set drops duplicates, so equal sizes mean that no two pools share a value. Otherwise two
    // swapped queries could both pass.
    EXPECT_EQ(std::set<int32_t>(pools.begin(), pools.end()).size(), pools.size());
    // No word asks the running and breath levels: the quest checks do, by kind.
    EXPECT_EQ(user->GetUseMagicSkillLevel(7), 3100);
    EXPECT_EQ(user->GetUseMagicSkillLevel(8), 2700);
    // A kind without a level to report answers 0.
    EXPECT_EQ(user->GetUseMagicSkillLevel(9), 0);
}

TEST_F(ScriptSlots, JobKindAndVirtueTitle) {
    Enter();
    ASSERT_EQ(Ask("getsenderjobkind"), "0");
    const std::string grade = Ask("getsenderjobgrade");
    // The title word comes first, while the player has no job. The kinds 0, 5 and -1 are then
    // refused or change nothing, so both the job kind and the grade read before must come back
    // unchanged.
    Order({"setsendervirtueman", "setsenderjobkind 0", "setsenderjobkind 5", "setsenderjobkind -1"});
    EXPECT_EQ(Ask("getsenderjobkind"), "0");
    EXPECT_EQ(Ask("getsenderjobgrade"), grade);  // no title without a job
    Order({"setsenderjobkind 3"});
    EXPECT_EQ(Ask("getsenderjobkind"), "3");
    EXPECT_EQ(Ask("getsenderjobgrade"), std::to_string(user->HaveJob->GetJobGrade()));
    const int32_t talent = user->Attrib->GetTalentLevel();
    // The same word that did nothing above now raises the talent, since a job has been set. The
    // grade is compared with the job's own answer, not with a fixed number.
    Order({"setsendervirtueman"});
    EXPECT_GT(user->Attrib->GetTalentLevel(), talent);
    EXPECT_EQ(Ask("getsenderjobgrade"), std::to_string(user->HaveJob->GetJobGrade()));
}

TEST_F(ScriptSlots, QuestValuesChangeAndAreSaved) {
    Enter();
    // The quest string has 26 letters and is cut to 19 bytes, so S is the last one kept.
    Order({"changesendercompletequest 7", "changesendercurrentquest 8", "changesenderfirstquest 9",
           "changesenderqueststr ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
    EXPECT_EQ(Ask("getsendercompletequest"), "7");
    EXPECT_EQ(Ask("getsendercurrentquest"), "8");
    EXPECT_EQ(Ask("getsenderfirstquest"), "9");
    EXPECT_EQ(Ask("getsenderqueststr"), "ABCDEFGHIJKLMNOPQRS");  // what the record holds
    // A double-byte character that would not fit whole is left out.
    user->ChangeQuestStr("ABCDEFGHIJKLMNOPQR" + std::string(K("가")));
    EXPECT_EQ(user->GetQuestStr(), "ABCDEFGHIJKLMNOPQR");
    // The player's own events change them through the plain words.
    OrderSelf({"changecompletequest 17", "changecurrentquest 18", "changefirstquest 19"});
    // The record is filled by the save, so it can be read back only after this call. The quest
    // string saved is the one set directly above, since OrderSelf changed just the three numbers.
    user->SaveUserData(user->Name);
    const TDBRecordAccess saved(user->Connector->Record());
    EXPECT_EQ(saved.CompleteQuest(), 17);
    EXPECT_EQ(saved.CurrentQuest(), 18);
    EXPECT_EQ(saved.FirstQuest(), 19);
    EXPECT_EQ(saved.QuestStr(), "ABCDEFGHIJKLMNOPQR");
}

TEST_F(ScriptSlots, HelpWindowsOpenForFilesTheTableHas) {
    testsupport::TempDir dir{true};
    // The file is written before the help table is built. none.txt is never written, which gives
    // the case of a file the table lacks.
    dir.Write("help/guide.txt", "Welcome");
    ScopedGlobal<THelpFiles> help{HelpFiles, std::make_unique<THelpFiles>()};
    Enter();
    TShowWindowClass& win = *user->ShowWindowClass;
    const struct {
        const char* line;
        int code;  // the window sent; 0 for none
    } rows[] = {
        {"showwindow .\\help\\guide.txt 0", SM_HELPWINDOW},
        {"showwindow .\\help\\guide.txt 256", SM_HELPWINDOW},  // only the low byte chooses
        {"showwindow .\\help\\guide.txt 1", SM_HELPWINDOW2},
        {"showwindow .\\help\\none.txt 1", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // Each row must start with no window, no opener and no pending records. A window left from
        // the row before would make the next order be refused, as the end of this test shows.
        win.CloseWindow();
        win.SetOpener(nullptr);
        Messages(kConn);
        Order({r.line});
        std::vector<int> windows;
        for (const auto& rec : Records(kConn))
            if (const auto* h = harness::As<harness::SmHelpWindow>(rec)) {
                // Both window codes decode to the same record type, so the code has to be kept to
                // tell which of the two was sent.
                windows.push_back(harness::CodeOf(rec));
                EXPECT_EQ(h->FileName, "");
                EXPECT_EQ(h->Text, "Welcome\r\n");
            }
        // Comparing whole lists also catches a window sent twice, and for code 0 one sent at all.
        EXPECT_EQ(windows, r.code ? std::vector<int>{r.code} : std::vector<int>{});
        EXPECT_EQ(win.GetWindowKind(), r.code ? WK_HELP : WK_NONE);
        EXPECT_EQ(win.OpenerId(), npc->BasicData.Id);  // the talker is remembered all the same
    }
    // With a window open the window check answers, and the talker stays.
    win.SetOpener(nullptr);
    // Marks a window as open without the NPC's order, so the order below meets one already there.
    // It must answer with a single chat line and leave the cleared opener at 0.
    win.SetWindowState(WK_HELP, 0);
    Messages(kConn);
    Order({"showwindow .\\help\\guide.txt 0"});
    size_t helpWindows = 0, lines = 0;
    for (const auto& rec : Records(kConn)) {
        helpWindows += harness::As<harness::SmHelpWindow>(rec) != nullptr;
        lines += harness::As<harness::SmChatMessage>(rec) != nullptr;
    }
    EXPECT_EQ(helpWindows, 0u);
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(win.OpenerId(), 0);
}

TEST_F(ScriptSlots, ServicesTheWorldCalls) {
    Enter();
    EXPECT_EQ(user->GetCurAttackMagic(), nullptr);
    EXPECT_EQ(user->GetCurAssistMagic(), nullptr);
    EXPECT_EQ(user->GetCurProtectingMagic(), nullptr);
    SelectArts();
    ASSERT_NE(user->GetCurAttackMagic(), nullptr);
    EXPECT_EQ(user->GetCurAttackMagic()->Name.View(), "GUILDBLADE");
    ASSERT_NE(user->GetCurProtectingMagic(), nullptr);
    EXPECT_EQ(user->GetCurProtectingMagic()->Name.View(), "RISEGUARD");
    EXPECT_EQ(user->GetCurAssistMagic(), nullptr);
    user->SetWindowState(WK_HELP, 3);
    EXPECT_EQ(user->ShowWindowClass->GetWindowKind(), WK_HELP);
    EXPECT_EQ(user->ShowWindowClass->GetSubKind(), 3);
    // Every direction reaches all eight cells around: one blocked cell anywhere among them
    // answers true; the map's edge counts as blocked.
    for (int32_t dir = -1; dir <= 8; ++dir) {
        SCOPED_TRACE(dir);
        EXPECT_TRUE(user->IsNeighbourBlocked(dir, 301, 301));
        EXPECT_TRUE(user->IsNeighbourBlocked(dir, 299, 300));
        EXPECT_FALSE(user->IsNeighbourBlocked(dir, 302, 300));
        EXPECT_TRUE(user->IsNeighbourBlocked(dir, 0, 500));
    }
}

TEST_F(ScriptSlots, AnItemExistenceNeedsAnArtOnlyWhenItemsAreShort) {
    Enter();
    // Without any art: too few items are a no, an unknown name too.
    EXPECT_EQ(Ask("getsenderitemexistence TIGERCLAW:1"), "false");
    EXPECT_EQ(Ask("getsenderitemexistence HERB:1"), "true");
    SelectArts();
    // The inventory hasn't changed since the first query, so the new answer comes from the learned
    // art.
    EXPECT_EQ(Ask("getsenderitemexistence TIGERCLAW:1"), "true");
    EXPECT_EQ(Ask("getsenderitemexistence GHOSTLEAF:1"), "false");
}

TEST_F(ScriptSlots, TheRepairQueryRepairs) {
    Enter();
    // Asking does the repair, so each Ask here counts as an attempt. The robe goes from 80 of 100
    // to 95 of 95: the maximum falls by 5, the row's Abrasion, and the current value is filled up
    // to it. The money falls from 1000 to 990, matching the RepairPrice of 10.
    EXPECT_EQ(Ask("getsenderrepairitem 2 6"), "4");
    EXPECT_EQ(Ask("getsenderitemcurdurability 2"), "95");
    EXPECT_EQ(Ask("getsenderitemmaxdurability 2"), "95");
    EXPECT_EQ(user->HaveItem->GetMoney(), 990);
    EXPECT_EQ(Ask("getsenderrepairitem 2 6"), "2");  // whole again
    EXPECT_EQ(Ask("getsenderrepairitem 10 6"), "0");
}

TEST_F(ScriptSlots, AGiftIsReportedBeforeItIsGiven) {
    Enter();
    const harness::ItemLedger before = Held();
    Order({"putsendermagicitem HERBPOTION"});
    EXPECT_EQ(ObjectReports(), std::vector<std::string>{"Item:HERBPOTION,1,"});
    // The player reads the view name Potion, while the report above carries the table name
    // HERBPOTION.
    EXPECT_EQ(EventTexts(), std::vector<std::string>{TranslateFormat(K("%s %d개 획득"), {std::string("Potion"), 1})});
    EXPECT_EQ(Held() - before, Change({{"HERBPOTION", 1}}));
    TItemData given;
    ASSERT_TRUE(user->HaveItem->ViewItem(user->HaveItem->FindItemSlot("HERBPOTION"), given));
    EXPECT_EQ(given.DropServerId, 1);
    // 0 is one; a third part is ignored; the stamp names the giver.
    reports.clear();
    Order({"putsendermagicitem HERB:3 Elder 7", "putsendermagicitem HERB:0", "putsendermagicitem HERB:2:9"});
    EXPECT_EQ(ObjectReports(), (std::vector<std::string>{"Item:HERB,3,", "Item:HERB,1,", "Item:HERB,2,"}));
    // Two were carried at the start, and the gifts add 3, 1 and 2.
    EXPECT_EQ(user->HaveItem->GetItemCount("HERB"), 8);
    EXPECT_EQ(EventTexts().size(), 3u);
    // An unknown name gives and reports nothing.
    reports.clear();
    Order({"putsendermagicitem NOSUCH:2"});
    EXPECT_TRUE(ObjectReports().empty());
    EXPECT_TRUE(EventTexts().empty());
}

TEST_F(ScriptSlots, AFullInventoryStillReportsTheGift) {
    harness::FullCharacter c = Character();
    // Fills each empty slot with a SCROLL, so a HERBPOTION, of which none is carried, finds
    // neither a free slot nor a pile to join.
    for (size_t i = 0; i < c.Have.size(); ++i)
        if (c.Have[i].Name.empty()) c.Have[i] = Item("SCROLL");
    Enter(c);
    const harness::ItemLedger before = Held();
    Order({"putsendermagicitem HERBPOTION"});
    EXPECT_EQ(ObjectReports(), std::vector<std::string>{"Item:HERBPOTION,1,"});
    EXPECT_TRUE(EventTexts().empty());
    // The report has gone out although nothing was received, so a report alone doesn't prove that
    // the item changed hands.
    EXPECT_EQ(Held(), before);
}

TEST_F(ScriptSlots, TakingItems) {
    Enter();
    const harness::ItemLedger start = Held();
    Order({"getsenderitem HERB"});  // no count is one
    EXPECT_EQ(Held() - start, Change({{"HERB", -1}}));
    Order({"getsenderitem NOSUCH:1", "getsenderitem HERB:5"});  // unknown; more than held
    // Changes are measured from the start, so the one HERB taken earlier still shows. Asking for 5
    // with one left takes none, rather than the one that is there.
    EXPECT_EQ(Held() - start, Change({{"HERB", -1}}));
    Order({"getsenderallitem CANTEEN", "deletequestitem"});
    EXPECT_EQ(Held() - start, Change({{"HERB", -1}, {"CANTEEN", -1}, {"SCROLL", -1}, {"LETTER", -1}}));
}

TEST_F(ScriptSlots, FreezeSteps) {
    Enter();
    // The clock is set by hand, so the start tick can be compared exactly.
    TickClock::SetTicks(5000);
    OrderSelf({"commandice 300"});
    EXPECT_EQ(user->IceStartTick, 5000u);
    EXPECT_EQ(user->IceDuration, 300);
    EXPECT_EQ(user->BasicData.Frozen, 1);
    // Besides counting the records of the freeze, this uses them up, which the check for no
    // records after the second order relies on.
    const size_t features = Records(kConn).size();
    EXPECT_GT(features, 0u);
    TickClock::SetTicks(5100);
    // The second freeze neither restarts the time at 5100 nor stretches it from 300 to 500.
    OrderSelf({"commandice 500"});  // already frozen: nothing
    EXPECT_EQ(user->IceStartTick, 5000u);
    EXPECT_EQ(user->IceDuration, 300);
    EXPECT_TRUE(Records(kConn).empty());
    OrderSelf({"commandice 0"});
    EXPECT_EQ(user->BasicData.Frozen, 0);
    EXPECT_EQ(user->IceStartTick, 0u);
    EXPECT_EQ(user->IceDuration, 0);
}

TEST_F(ScriptSlots, UnfreezingAPlayerNotFrozenOnlyZeroesTheTicks) {
    Enter();
    user->IceStartTick = 0;
    // A leftover duration without a frozen state: the order must clear the 77 and still send
    // nothing.
    user->IceDuration = 77;
    Messages(kConn);
    OrderSelf({"commandice 0"});
    EXPECT_EQ(user->IceDuration, 0);
    EXPECT_EQ(user->BasicData.Frozen, 0);
    EXPECT_TRUE(Records(kConn).empty());  // no feature change is shown
}

TEST_F(ScriptSlots, PrisonTimeIsAddedInHoursWithoutOverflow) {
    testsupport::TempDir dir{true};  // the registry writes its file at its end
    // Declared after dir, so it is destroyed first and its file is written while the directory
    // still exists.
    ScopedGlobal<TPrisonClass> prison{PrisonClass, std::make_unique<TPrisonClass>()};
    Enter();
    ASSERT_EQ(prison->AddPrisoner("Sojin", "B10", ""), "");
    // Despite its name the word adds to the time served, in minutes: 2 hours make 120, and -1 hour
    // then brings it back to 60.
    Order({"decreasePrisonTime 2"});
    ASSERT_NE(prison->FindPrisoner("Sojin"), nullptr);
    EXPECT_EQ(prison->FindPrisoner("Sojin")->ElaspedTime, 120);
    Order({"decreasePrisonTime -1"});
    EXPECT_EQ(prison->FindPrisoner("Sojin")->ElaspedTime, 60);
    // The script reader stops at ten characters; a slot called with any number holds the
    // hours to the range of the entry, both ways.
    Order({"decreasePrisonTime 2000000000"});
    EXPECT_EQ(prison->FindPrisoner("Sojin"), nullptr);  // served beyond the term: freed
    ASSERT_EQ(prison->AddPrisoner("Sojin", "B10", ""), "");
    // The hours times 60 would not fit in 32 bits, so the minutes are held at the lowest value.
    // The entry is new and starts at 0, so it ends exactly there.
    user->DecreasePrisonTime(std::numeric_limits<int32_t>::min());
    ASSERT_NE(prison->FindPrisoner("Sojin"), nullptr);
    EXPECT_EQ(prison->FindPrisoner("Sojin")->ElaspedTime, std::numeric_limits<int32_t>::min());
    // The minutes are held at 2147483647 this time, and added to -2147483648 they give -1. That is
    // short of the term, so the prisoner is still in the registry.
    user->DecreasePrisonTime(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(prison->FindPrisoner("Sojin")->ElaspedTime, -1);
}

TEST_F(ScriptSlots, ChatLineAndItemMoveReport) {
    Enter();
    // A space ends a word's argument, so the text is written with an underscore, which the player
    // sees as a space.
    Order({"sendsenderchatmessage Hello_there 3", "senditemmoveinfo Moved:"});
    bool chat = false;
    for (const auto& r : Records(kConn))
        if (const auto* c = harness::As<harness::SmChatMessage>(r)) chat = chat || c->Text == "Hello there";
    EXPECT_TRUE(chat);
    // The chat line makes no report, so the item move is the single one. The size is asserted
    // first because the lines below index the entry.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, kItemPort);
    EXPECT_EQ(reports[0].second, "Moved:" + user->Connector->IpText() + ",");
}

// The smelting words hand the recipe name to the crafting holdings, which refuse one that no
// recipe table names.
TEST_F(ScriptSlots, SmeltingWordsAskTheRecipeTables) {
    Enter();
    // Both words run in one event and each refuses with its own text, so finding both lines shows
    // that the first refusal didn't stop the second. No recipe name may be left pending
    // afterwards.
    Order({"sendersmeltitem NOSUCHORE", "sendersmeltitem2 NOSUCHORE"});
    std::vector<std::string> lines;
    for (const auto& r : Records(kConn))
        if (const auto* c = harness::As<harness::SmChatMessage>(r)) lines.push_back(c->Text);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(K("제련할 수 없습니다"))), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(K("교환할 수 없습니다"))), lines.end());
    EXPECT_TRUE(user->HaveJob->PendingSmeltName().empty());
}

TEST_F(ScriptSlots, DurabilityByName) {
    Enter();
    // The canteen starts at 40 of 100. The new value is read back through a different word from
    // the one that set it.
    Order({"changesendercurdurabyname CANTEEN 70"});
    EXPECT_EQ(Ask("getsendercurdurawatercase"), "70");
}

}  // namespace

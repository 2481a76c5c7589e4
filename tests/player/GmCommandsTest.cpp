// The game masters' '@' words as typed chat lines: each word by a game master and by a player
// one level short of it, the case rules, the moves (only stored, brought inside the grid), the
// kills, the punishments with their refusals, the exports and the switches.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "common/TranslationTable.h"
#include "harness/Bot.h"

#include "character/uUserSub.h"
#include "creatures/uGuild.h"
#include "frame/uGlobal.h"
#include "frame/uKeptFiles.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svPrison.h"
#include "gamedata/svQuiz.h"
#include "platform/Cp949.h"
#include "player/UUserCommands.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>

namespace {

std::string C(const char* utf8) { return Cp949FromUtf8(utf8); }

struct Chat {
    std::string text;  // UTF-8
    int style;
    bool operator==(const Chat&) const = default;
};
void PrintTo(const Chat& c, std::ostream* os) { *os << c.style << ":" << c.text; }

struct GmTest : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};
    ScopedServerSwitches switches;  // the whole server's: each test leaves the start values
    // Cell (0, 5) of the cave is rock.
    TManager* meadow = AddMap(1, 200, 200);
    TManager* cave = AddMap(2, 60, 40, [](int x, int y) { return uint8_t(x == 0 && y == 5 ? 1 : 0); });
    ScopedGlobal<TPrisonClass> prison{PrisonClass, std::make_unique<TPrisonClass>()};
    ScopedGlobal<TQuizSystem> quiz{QuizSystem, std::make_unique<TQuizSystem>()};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};
    ScopedGlobal<TQuestSummaryClass> questTexts{QuestSummaryClass, std::make_unique<TQuestSummaryClass>()};
    ScopedGlobal<THelpFiles> helpFiles{HelpFiles, std::make_unique<THelpFiles>()};
    ScopedGlobal<TMirrorList> mirrors{MirrorList, std::make_unique<TMirrorList>()};
    ScopedGlobal<TGateList> gateTable{GateList, std::make_unique<TGateList>()};
    ScopedGlobal<TJobClass> jobs{JobClass, std::make_unique<TJobClass>()};
    ScopedGlobal<TMagicClass> magics{MagicClass, std::make_unique<TMagicClass>()};
    TUser* gm = nullptr;
    TUser* doyun = nullptr;
    TUser* bora = nullptr;

    GmTest() {
        meadow->MapTitle = "Meadow";
        cave->MapTitle = "Cave";
        guilds->SetSaveOnDestroy(false);
        gm = Player(1, "Sojin", 100, 100);
        doyun = Player(2, "Doyun", 103, 100);
        bora = Player(3, "Bora", 96, 102);
        gm->SysopLevel = 100;
        AllGatePackets();
    }

    // A fresh character with full pools on the meadow.
    TUser* Player(uint32_t id, const std::string& name, uint16_t x, uint16_t y) {
        return LoginLoaded(id, harness::BuildFullRecord(harness::GeneratedCharacter(name, x, y)));
    }
    void Say(TUser* who, const char* utf8) { who->UserSay(C(utf8)); }
    // The chat lines a connection got since the last call, with the style their colours tell.
    std::vector<Chat> Chats(uint32_t id) {
        std::vector<Chat> out;
        for (const auto& r : Records(id))
            if (const auto* c = harness::As<harness::SmChatMessage>(r))
                out.push_back({Utf8FromCp949(c->Text), StyleOf(*c)});
        return out;
    }
    static int StyleOf(const harness::SmChatMessage& c) {
        for (uint8_t s = 0; s < 16; ++s) {
            uint16_t f = 0, b = 0;
            ChatStyleColors(s, f, b);
            if (f == c.Fore && b == c.Back) return s;
        }
        return -1;
    }
    static std::string Move(const TUser* u) {
        return std::to_string(u->ServerId) + ":" + std::to_string(u->MoveTargetX) + "," +
               std::to_string(u->MoveTargetY) + (u->boMoveMap ? " map" : "");
    }
    // Everything the words can change in this world, as one text.
    std::string State() {
        std::ostringstream s;
        for (const TUser* u : {gm, doyun, bora}) {
            const TAttribClass& a = *u->Attrib;
            s << u->Name << " " << u->SysopLevel << " " << Move(u) << " w" << int(u->GetOpenWindow()) << " l"
              << a.GetLife() << "/" << a.GetInPower() << "/" << a.GetOutPower() << "/" << a.GetMagicPower() << "/"
              << a.GetHeadLife() << "/" << a.GetArmLife() << "/" << a.GetLegLife() << " q" << u->GetCompleteQuest()
              << "/" << u->GetCurrentQuest() << "/" << u->GetQuestStr() << "/" << u->GetFirstQuest() << " f"
              << int(u->BasicData.Hidden) << " o" << (u->ObservedUser != nullptr) << (u->ObserverUser != nullptr)
              << int(u->boMirrorView) << " j" << int(u->GetJobKind()) << "\n";
        }
        s << boSpeedWatch << boShowDamage << boShowGuildDamage << " " << ExpMultiplier << " " << VirtueMultiplier
          << " quiz " << quiz->Question() << "|" << quiz->Answer() << "|" << quiz->PrizeName() << "|"
          << quiz->PrizeCount() << "|" << quiz->IsRunning() << " prison " << prison->Count() << " guilds "
          << (guilds->GetGuildObject("Blue") ? int(guilds->GetGuildObject("Blue")->boAllowDelete) : -1) << " export "
          << dir.Exists("LOG/USERINFO.SDB");
        return s.str();
    }
};

// Every word: a game master's line acts (its state or what somebody gets changes), the same
// line by a player of level 99 changes nothing and reaches nobody.
TEST_F(GmTest, EveryWordActsForAGameMasterAndForNobodyBelow) {
    ASSERT_EQ(mkdir("LOG", 0755), 0);
    guilds->AddGuildObject("Blue", "Bora", 1, 50, 50);
    prison->AddPrisoner("Bora", "A1", "spam");
    AllGatePackets();
    // Words whose effect this small world cannot show (no NPC, monster, dynamic object, mine,
    // crafting product, storage file or help folder) are still run by both, for their refusals.
    struct Case {
        const char* line;
        bool acts;
    };
    const Case cases[] = {
        {"@swk 3", true},
        {"@lifedata", true},
        {"@SHOUT 255 0 0 0 0 0", true},
        {"@문제 누가 왔나", true},
        {"@정답 Sojin", true},
        {"@상품 HERB 2", true},
        {"@퀴즈실시", true},
        {"@퀴즈확인", true},
        {"@EMPTY", true},
        {"@DIE", true},
        {"@자리확인 103 100", true},
        {"@사용자확인 1", true},
        {"@REPORT", false},
        {"@직업초기화", false},
        {"@재능설정 500", false},
        {"@NPCSETTING SELLER", false},
        {"@퀘스트값", true},
        {"@퀘스트초기화 1 2 abc 4", true},
        {"@퀘스트요약로드", false},
        {"@SPELL", false},  // range 0: only the game master's own cell
        {"@외치기 hello", true},
        {"@스피드체크", true},
        {"@캐릭터정보 Bora", true},
        {"@문파정보 Blue", true},
        {"@사용자정보", true},
        {"@사용자정보 Doyun", true},
        {"@SHOWME", true},
        {"@보관창저장", true},
        {"@보관창잠금", false},
        {"@VIEWLIFEDATA", true},
        {"@DAMAGE", true},
        {"@GUILDDAMAGE", true},
        {"@CALLGUILD Blue", false},  // the stone does not stand yet
        {"@CREATEGUILD Red", false},
        {"@이동 Cave 10 10", true},
        {"@APPEARNPC SELLER", false},
        {"@APPEARMOP WOLF", false},
        {"@APPEARDYN DOOR", false},
        {"@BAN Doyun", true},
        {"@BANEX Doyun", true},
        {"@문파삭제 Blue", true},
        {"@출두 Doyun", true},
        {"@은신설정", true},
        {"@은신해제", true},
        {"@단체이동 Cave 5 5 0", true},
        {"@소환 Doyun", true},
        {"@SHOW Doyun", true},
        {"@MIRROR Doyun POND", false},  // no mirror stands in this world
        {"@CALLNPC SELLER", false},
        {"@CALLMOP WOLF", false},
        {"@자폭 mop", true},
        {"@환생", true},
        {"@경험치수정 3", true},
        {"@호연지기수정 4", true},
        {"@무공수정 ART 500", false},
        {"@무공수정2 ART 5 50", false},
        {"@몬스터모으기 WOLF", false},
        {"@HELPFILERELOAD", false},
        {"@아이템정리", false},
        {"@회피해제", false},
        {"@회피설정", true},
        {"@속성번호확인", true},
        {"@수감 Doyun A1 spam", true},
        {"@출감 Bora", true},
        {"@수감정보수정 Doyun B1 noise", true},
        {"@수감정보추가 Doyun A1 more", true},
        {"@수감시간설정 Doyun 30 less", true},
        {"@수감정보 Doyun", true},
    };
    for (TUser* u : {gm, doyun, bora}) u->GroupKey = 0;
    std::vector<int> matchedRows(GmCommandTable().size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each word matches its own row.
        const TCommandWords words(C(c.line));
        int matched = 0;
        for (size_t r = 0; r < GmCommandTable().size(); ++r)
            if (UserCommandMatches(GmCommandTable()[r], words)) ++matched, ++matchedRows[r];
        EXPECT_EQ(matched, 1);

        doyun->SysopLevel = 99;
        const std::string before = State();
        Say(doyun, c.line);
        EXPECT_EQ(State(), before);
        // A word the players' table also has answers the player from there (his own prison
        // text), and only him.
        bool playerWord = false;
        for (const TUserCommand& row : PlayerCommandTable()) playerWord = playerWord || UserCommandMatches(row, words);
        const std::vector<harness::GatePacket> toPlayer = AllGatePackets();
        if (playerWord) {
            for (const harness::GatePacket& p : toPlayer) EXPECT_EQ(p.Id, 2u);
        } else {
            EXPECT_TRUE(toPlayer.empty());
        }

        Say(gm, c.line);
        const bool changed = State() != before;
        const bool sent = !AllGatePackets().empty();
        EXPECT_EQ(changed || sent, c.acts);
    }
    EXPECT_EQ(std::count(matchedRows.begin(), matchedRows.end(), 0), 0) << "a word without a case";
}

// What went through the gates to every client (gate message 5): the chat lines' text, colours.
std::vector<std::string> ToEverybody(const std::vector<harness::GatePacket>& packets) {
    std::vector<std::string> out;
    for (const auto& p : packets) {
        if (p.Msg != 5) continue;
        const harness::ServerRecord r = harness::ReadFramedServerMessage(p.Data);
        if (const auto* c = harness::As<harness::SmChatMessage>(r))
            out.push_back(c->Text + " " + std::to_string(c->Fore) + "/" + std::to_string(c->Back));
    }
    return out;
}

// "@swk" only as written, "@SHOUT" in any case, "@SPELL" only in capitals; a missing number is
// 0, so the shout without numbers is black on black, and only "[name]" goes out.
TEST_F(GmTest, CaseRulesAndMissingArguments) {
    Say(gm, "@swk 3");
    EXPECT_EQ(gm->GetOpenWindow(), 3);
    Say(gm, "@SWK 5");
    EXPECT_EQ(gm->GetOpenWindow(), 3);
    AllGatePackets();

    Say(gm, "@shout");
    EXPECT_EQ(ToEverybody(AllGatePackets()), std::vector<std::string>{"[Sojin] 0/0"});
    Say(gm, "@ShOuT 0 0 31 0 0 0 and more");
    EXPECT_EQ(ToEverybody(AllGatePackets()), std::vector<std::string>{"[Sojin] 31/0"});

    // The spell reaches no further than the game master's own cell.
    doyun->BasicData.X = gm->BasicData.X;
    doyun->BasicData.Y = gm->BasicData.Y;
    const int32_t life = doyun->Attrib->GetLife();
    ASSERT_GT(life, 0);
    Say(gm, "@spell");
    EXPECT_EQ(doyun->Attrib->GetLife(), life);
    Say(gm, "@SPELL");
    EXPECT_LT(doyun->Attrib->GetLife(), life);
}

// Moves are only stored, the last one wins, and the next update carries it out; "@이동" tests
// the cell asked for even when a coordinate below 1 sends him to the centre instead.
TEST_F(GmTest, PendingMovesAndTheMapWord) {
    const std::string none = "1:-1,-1";
    Say(gm, "@이동 Nowhere 10 10");
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"더 이상 그런 좌표로는 갈수 없습니다", 2}}));
    EXPECT_EQ(Move(gm), none);
    Say(gm, "@이동 Cave 0 5");
    EXPECT_EQ(Move(gm), none);
    Say(gm, "@이동 Cave 60 9");
    EXPECT_EQ(Move(gm), none);
    Say(gm, "@이동 Cave 0 6");
    EXPECT_EQ(Move(gm), "2:30,20 map");
    Say(gm, "@이동 Cave 12 9");
    EXPECT_EQ(Move(gm), "2:12,9 map");
    // Another word's move replaces it before the update; on the same map no map change.
    gm->ServerId = 1;
    gm->boMoveMap = 0;
    Say(gm, "@출두 Doyun");
    EXPECT_EQ(Move(gm), "1:103,100");
    EXPECT_EQ(gm->BasicData.X, 100);
    Say(gm, "@이동 Cave 12 9");
    gm->Update(CurTick());
    EXPECT_EQ(gm->Manager, cave);
    EXPECT_EQ(gm->BasicData.X, 12);
    EXPECT_EQ(gm->BasicData.Y, 9);
    EXPECT_EQ(Move(gm), "2:-1,-1");

    Say(gm, "@출두 Nobody");
    EXPECT_EQ(Chats(1).back(), (Chat{"Nobody님이 없습니다.", 2}));
    Say(gm, "@소환 Nobody");
    EXPECT_EQ(Chats(1).back(), (Chat{"Nobody님이 없습니다.", 2}));
    // The summoned player goes next to the game master, on his map.
    Say(gm, "@소환 Doyun");
    EXPECT_EQ(Move(doyun), "2:12,9 map");
}

// "@APPEAREX" (the translated form of the word) stops ten cells on, brought inside the grid.
TEST_F(GmTest, AppearTenCellsOnStaysInsideTheGrid) {
    ScopedTranslation installed(Translation({{C("@출두"), "@APPEAREX"}}));
    doyun->ServerId = 2;  // as if on the cave's edge
    doyun->Manager->RemoveUser(doyun);
    doyun->SetManagerClass(cave);
    doyun->BasicData.X = 55;
    doyun->BasicData.Y = 20;
    Say(gm, "@appearex Doyun");
    EXPECT_EQ(Move(gm), "2:59,30 map");
    Say(gm, "@출두 Doyun");  // the Korean word no longer matches once translated
    EXPECT_EQ(Move(gm), "2:59,30 map");
}

// Only the group's members in the game master's view go, into any cell, blocked or not, but
// never off the grid.
TEST_F(GmTest, GroupMoveTakesTheGroupInViewIntoAnyCell) {
    TUser* far = LoginAt(4, "Hanul", 1, 180, 180);
    ASSERT_NE(far, nullptr);
    ASSERT_TRUE(gm->IsInViewList(doyun));
    ASSERT_FALSE(gm->IsInViewList(far));
    doyun->GroupKey = far->GroupKey = 300;
    bora->GroupKey = 301;
    Say(gm, "@단체이동 Cave 0 5 300");
    EXPECT_EQ(Move(doyun), "2:30,20 map");  // x 0: the centre
    Say(gm, "@단체이동 Cave 70 5 300");
    EXPECT_EQ(Move(doyun), "2:59,5 map");
    Say(gm, "@단체이동 Nowhere 3 3 300");
    EXPECT_EQ(Move(doyun), "2:59,5 map");
    EXPECT_EQ(Move(far), "1:-1,-1");
    EXPECT_EQ(Move(bora), "1:-1,-1");
    EXPECT_EQ(Move(gm), "1:-1,-1");
    EXPECT_TRUE(Chats(1).empty());
}

TEST_F(GmTest, SelfDestructSparesPlayersOnlyForMop) {
    Say(gm, "@자폭 mop");
    EXPECT_GT(doyun->Attrib->GetLife(), 0);
    Say(gm, "@자폭");
    EXPECT_EQ(doyun->Attrib->GetLife(), 0);
    EXPECT_EQ(bora->Attrib->GetLife(), 0);
    EXPECT_GT(gm->Attrib->GetLife(), 0);
    Say(gm, "@환생");
    EXPECT_EQ(doyun->Attrib->GetLife(), doyun->Attrib->GetMaxLife());
}

TEST_F(GmTest, GuildDeletionTakesTheLastWordAndTheSwitchesToggle) {
    guilds->AddGuildObject("a", "Doyun", 1, 50, 50);
    guilds->AddGuildObject("b", "Bora", 1, 60, 60);
    Say(gm, "@문파삭제 a b");
    // Archived now; the stone leaves the list at its next update.
    EXPECT_EQ(guilds->GetGuildObject("a")->boAllowDelete, 0);
    EXPECT_EQ(guilds->GetGuildObject("b")->boAllowDelete, 1);

    // The speed watch starts on: the first use turns it off.
    Say(gm, "@스피드체크");
    Say(gm, "@스피드체크");
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"스피드매크로 감시 종료", 2}, {"스피드매크로 감시 시작", 2}}));
    Say(gm, "@경험치수정");
    EXPECT_EQ(ExpMultiplier, 1);
    Say(gm, "@경험치수정 0");
    EXPECT_EQ(ExpMultiplier, 0);

    // While the guild file is kept unread, the delete does nothing and says why.
    KeepUnreadFile(TGuildList::kGuildFile, "test");
    Say(gm, "@문파삭제 a");
    EXPECT_EQ(guilds->GetGuildObject("a")->boAllowDelete, 0);
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"문파 기록을 읽지 못해 문파를 삭제하지 않았습니다", 2}}));
    ForgetKeptFiles();
}

// A quiz starts only with an answer, and the answer is the whole rest of the player's line.
TEST_F(GmTest, QuizStartsOnlyWithAnAnswerAndTakesItWhole) {
    Say(gm, "@상품 HERB 2");
    Say(gm, "@퀴즈실시");
    EXPECT_FALSE(quiz->IsRunning());
    EXPECT_EQ(Chats(1),
              (std::vector<Chat>{{"상품이 등록되었습니다", 2}, {"정답이 등록되지 않아 퀴즈를 시작할 수 없습니다", 2}}));
    Say(doyun, "@답");
    EXPECT_FALSE(quiz->IsRunning());
    struct Case {
        const char* line;
        bool wins;
    };
    const Case cases[] = {
        {"@답", false},
        {"@답 남대문", false},
        {"@답 시장", false},
        {"@답 남대문  시장", false},
        {"@답 남대문 시장", true},
    };
    Say(gm, "@정답 남대문 시장");
    Say(gm, "@퀴즈실시");
    ASSERT_TRUE(quiz->IsRunning());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Say(doyun, c.line);
        EXPECT_EQ(quiz->IsRunning(), !c.wins);
    }
}

// The disconnection: the player gets only the text (and the message when one follows), the
// gate is asked to close him, the game master gets the ten seconds.
TEST_F(GmTest, BanClosesThroughTheGate) {
    struct Case {
        const char* line;
        std::vector<Chat> player;
    };
    const Case cases[] = {
        {"@BAN Doyun", {{"운영자의 요청에 의해 접속이 해제됩니다", 2}}},
        {"@ban Doyun go home", {{"운영자의 요청에 의해 접속이 해제됩니다", 2}, {"Zelk :  go home", 0}}},
        {"@BANEX Doyun", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Say(gm, c.line);
        const std::vector<harness::GatePacket> packets = AllGatePackets();
        pending = packets;
        EXPECT_EQ(Chats(2), c.player);
        EXPECT_EQ(Chats(1), (std::vector<Chat>{{"Doyun님은 10초후 접속해제됩니다", 2}}));
        int closes = 0;
        for (const auto& p : packets) closes += p.Msg == GATE_CLOSECONNECT && p.Id == 2 ? 1 : 0;
        EXPECT_EQ(closes, 1);
    }
    // A name whose text lies inside the command word: the message is what follows the name.
    ASSERT_NE(Player(4, "AN", 101, 100), nullptr);
    AllGatePackets();
    Say(gm, "@BAN AN bye");
    pending = AllGatePackets();
    EXPECT_EQ(Chats(4), (std::vector<Chat>{{"운영자의 요청에 의해 접속이 해제됩니다", 2}, {"Zelk :  bye", 0}}));
    AllGatePackets();
    Say(gm, "@BAN");
    EXPECT_TRUE(AllGatePackets().empty());
    Say(gm, "@BAN Nobody");
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"Nobody님은 접속하고 있지 않습니다.", 2}}));
}

// Names and reasons that would break the prison table's rows are refused before the registry
// sees them; the game master's own term is never shown without a name.
TEST_F(GmTest, PrisonWordsRefuseTableBreakingValues) {
    struct Case {
        const char* line;
        const char* answer;
        int32_t count;  // prisoners after the line
    };
    const Case cases[] = {
        {"@수감 Hanul A1 spam,more", "사유에 쓸 수 없는 글자가 있습니다", 1},
        {"@수감 Hanul A1 bad\x01", "사유에 쓸 수 없는 글자가 있습니다", 1},
        {"@수감 Han,ul A1 spam", "사용할 수 없는 이름입니다", 1},
        {"@수감 Hanul A1 test", "처리완료", 2},
        {"@수감정보수정 Hanul B1 a,b", "사유에 쓸 수 없는 글자가 있습니다", 2},
        {"@수감시간설정 Hanul 30 a\x7f", "사유에 쓸 수 없는 글자가 있습니다", 2},
        {"@출감 Han,ul", "사용할 수 없는 이름입니다", 2},
        {"@수감정보", nullptr, 2},
        {"@출감 Hanul", "처리완료", 1},
    };
    // The game master is a prisoner himself: without a name his term is still not shown.
    ASSERT_EQ(prison->AddPrisoner("Sojin", "A1", "test"), "");
    AllGatePackets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Say(gm, c.line);
        EXPECT_EQ(Chats(1), (c.answer ? std::vector<Chat>{{c.answer, 2}} : std::vector<Chat>{}));
        EXPECT_EQ(prison->Count(), c.count);
    }
}

// The export answers done only when the file was written. A folder without write permission
// refuses it; root writes there all the same, so for root a plain file takes the folder's place.
TEST_F(GmTest, UserExportAnswersWhatHappened) {
    const bool root = geteuid() == 0;
    if (root) dir.Write("LOG", "");
    else ASSERT_EQ(mkdir("LOG", 0555), 0);
    Say(gm, "@사용자정보");
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"사용자정보를 기록하지 못했습니다", 2}}));
    EXPECT_FALSE(dir.Exists("LOG/USERINFO.SDB"));
    EXPECT_EQ(log.Count("User info export"), 1u);
    if (root) ASSERT_TRUE(unlink("LOG") == 0 && mkdir("LOG", 0755) == 0);
    else ASSERT_EQ(chmod("LOG", 0755), 0);
    Say(gm, "@사용자정보");
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"처리완료", 2}}));
    EXPECT_NE(dir.Read("LOG/USERINFO.SDB").find("Doyun,"), std::string::npos);
    Say(gm, "@사용자정보 Nobody");
    EXPECT_EQ(Chats(1), (std::vector<Chat>{{"Nobody님은 접속되어 있지 않습니다", 2}}));
}

// The observer gets the observed player's map and what that player sees.
TEST_F(GmTest, ShowLinksTheObserver) {
    Say(gm, "@SHOW Doyun");
    EXPECT_EQ(gm->ObservedUser, doyun);
    EXPECT_EQ(doyun->ObserverUser, gm);
    EXPECT_EQ(gm->boMirrorView, 1);
    const std::vector<ServerMessage> ms = Messages(1);
    ASSERT_FALSE(ms.empty());
    std::vector<int> codes = Codes(ms);
    EXPECT_NE(std::find(codes.begin(), codes.end(), int(harness::sm::NewMap)), codes.end());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), int(harness::sm::Show)), long(doyun->ViewCount()));
    // Somebody observed already is not taken over; a new one frees the old.
    TUser* hanul = LoginAt(4, "Hanul", 1, 110, 110);
    hanul->SysopLevel = 100;
    hanul->UserSay("@SHOW Doyun");
    EXPECT_EQ(hanul->ObservedUser, nullptr);
    Say(gm, "@SHOW Bora");
    EXPECT_EQ(doyun->ObserverUser, nullptr);
    EXPECT_EQ(bora->ObserverUser, gm);
}

}  // namespace

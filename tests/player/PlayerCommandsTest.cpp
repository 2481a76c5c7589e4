// The players' '@' commands: the person search on both roads, its spacing and answers, the
// group setting and release, item making, the daily art deletion, the password requests, the
// switches, the quiz answer, the guild art application, the battle server and the partner's
// exchange offer.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"

#include "common/character/MagicTestAccess.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "creatures/uGuild.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svLists.h"
#include "gamedata/svPrison.h"
#include "gamedata/svQuiz.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::As;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kX = 300, kY = 300;
constexpr uint32_t kDoyun = 1, kBora = 2;

std::string T(std::string_view text) { return TranslateText(text); }

std::vector<FixtureRow> ItemRows() {
    return {
        {"HERB", {{"ViewName", "vHERB"}, {"boDouble", "TRUE"}, {"SpecialKind", "5"}}},
        {"SWORD", {{"ViewName", "vSWORD"}, {"Kind", "6"}, {"WearPos", "4"}, {"Durability", "100"}}},
        {K("금화"), {{"ViewName", "vGOLD"}, {"boDouble", "TRUE"}}},
    };
}

Bytes InputString(const std::string& text) {
    Bytes b(24, 0);
    b[0] = 26;
    b.push_back(uint8_t(text.size()));
    b.push_back(uint8_t(text.size() >> 8));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes Password(uint8_t kind, const std::string& text) {
    Bytes b(11, 0);
    b[0] = 40;
    std::copy(text.begin(), text.end(), b.begin() + 1);
    b[10] = kind;
    return b;
}

struct Commands : ::testing::Test, PlayerWorld {
    testsupport::TempDir storageDir;
    TManager* meadow = AddMap(1, 600, 600);
    TManager* cave = AddMap(2, 600, 600);
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TStringList> deleted{MagicDeletedTodayList, std::make_unique<TStringList>()};
    ScopedGlobal<TQuizSystem> quiz{QuizSystem, std::make_unique<TQuizSystem>()};
    ScopedGlobal<TJobClass> jobs{JobClass, std::make_unique<TJobClass>()};
    ScopedGlobal<TPrisonClass> prison{PrisonClass, std::make_unique<TPrisonClass>(storageDir.File("Prison.SDB"))};
    // No page in it: every player counts as locked.
    ScopedGlobal<TItemLog> storage{ItemLog, std::make_unique<TItemLog>(storageDir.File("ItemLog.BIN"), 1)};
    TUser* doyun = nullptr;

    Commands() {
        meadow->MapTitle = "Meadow";
        cave->MapTitle = "Cave";
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), ItemRows()));
        doyun = LoginAt(kDoyun, "Doyun", 1, kX, kY);
        Messages(kDoyun);
    }
    void TearDown() override { GameIni() = TGameIni(); }

    TUser* Enter(uint32_t id, const std::string& name, uint8_t serverId, uint16_t x, uint16_t y) {
        TUser* u = LoginAt(id, name, serverId, x, y);
        EXPECT_NE(u, nullptr);
        Messages(id);
        return u;
    }
    // A name that left may come back after 1000 ticks.
    void Leave(uint32_t id) {
        Logout(id);
        TickClock::Advance(1000);
    }
    // The line as typed (UTF-8 here, CP949 in the server).
    void Type(TUser* u, std::string_view utf8) { u->UserSay(Cp949FromUtf8(utf8)); }
    void Send(TUser* u, const Bytes& body) {
        // After every kind's gap, as a calm client sends it.
        TickClock::Advance(51);
        u->MessageProcess(body.data(), body.size());
    }
    std::vector<std::string> Chat(uint32_t id) {
        std::vector<std::string> out;
        for (const auto& r : Records(id))
            if (auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    std::vector<std::string> One(std::string_view utf8) { return {T(Cp949FromUtf8(utf8))}; }
    // The password kinds the client was asked for.
    std::vector<int> Asked(uint32_t id) {
        std::vector<int> out;
        for (const auto& r : Records(id))
            if (auto* p = As<harness::SmPasswordInput>(r)) out.push_back(p->Kind);
        return out;
    }
};

TEST_F(Commands, SearchSpacingCountsOnlySearchesThatRan) {
    Enter(kBora, "Bora", 1, kX + 5, kY);
    const std::vector<std::string> found = One("EAST에 있습니다.");
    Type(doyun, "@SERCHSKILL Bora");
    EXPECT_EQ(Chat(kDoyun), found);
    TickClock::Advance(999);
    Type(doyun, "@SERCHSKILL Bora");
    EXPECT_EQ(Chat(kDoyun), One("잠시후에 다시하세요."));
    TickClock::Advance(1);
    Type(doyun, "@SERCHSKILL Bora");
    EXPECT_EQ(Chat(kDoyun), found);

    // The box opens only after the spacing and starts no wait: its answer may come at once.
    TickClock::Advance(1000);
    Type(doyun, "@SERCHSKILL");
    const auto records = Records(kDoyun);
    ASSERT_EQ(records.size(), 1u);
    const auto* box = As<harness::SmQuestionWindow>(records[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Kind, 2u);
    EXPECT_EQ(box->Text, T(Cp949FromUtf8("누구를 탐색합니까?")) + "," + T(Cp949FromUtf8("인물")));
    EXPECT_EQ(doyun->InputKind, 2u);
    Send(doyun, InputString("Bora"));
    EXPECT_EQ(Chat(kDoyun), found);
    EXPECT_EQ(doyun->InputKind, 0u);
    // A second answer of the same box does nothing.
    TickClock::Advance(1000);
    Send(doyun, InputString("Bora"));
    EXPECT_TRUE(Records(kDoyun).empty());

    // The box's answer keeps the spacing of the searches that ran; an empty one is told so.
    Type(doyun, "@SERCHSKILL");
    Records(kDoyun);
    Send(doyun, InputString(""));
    EXPECT_EQ(Chat(kDoyun), One("탐색할 내용이 없습니다."));
    TickClock::Advance(1000);
    Type(doyun, "@SERCHSKILL Bora");
    Type(doyun, "@SERCHSKILL");
    EXPECT_EQ(Chat(kDoyun), (std::vector<std::string>{found[0], T(Cp949FromUtf8("잠시후에 다시하세요."))}));
    EXPECT_EQ(doyun->InputKind, 0u);
}

TEST_F(Commands, SearchAnswersByWhereTheFoundPlayerIs) {
    struct Case {
        const char* name;
        int32_t sysop;  // the found player's level
        bool refuses;   // the found player said SERCHUNABLE
        uint8_t serverId;
        uint16_t x, y;
        std::string answer;  // UTF-8
    };
    const Case cases[] = {
        {"Bora1", 0, false, 1, kX + 29, kY, "EAST에 있습니다."},
        {"Bora2", 0, false, 1, kX + 30, kY, "EAST 멀리에 있습니다."},
        {"Bora3", 0, false, 1, kX, kY - 40, "NORTH 멀리에 있습니다."},
        {"Bora4", 0, false, 1, kX - 3, kY + 3, "SOUTHWEST에 있습니다."},
        {"Bora5", 0, false, 2, kX, kY, "Bora5님은 Cave에 있습니다."},
        {"Bora6", 0, true, 1, kX + 1, kY, "탐색 거부입니다"},
        {"Bora7", 100, false, 1, kX + 1, kY, "Zelk 운영자 캐릭터입니다. 확인할 수 없습니다"},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A name that left is not taken again while its record waits for the database.
        TUser* bora = Enter(++id, c.name, c.serverId, c.x, c.y);
        ASSERT_NE(bora, nullptr);
        bora->SysopLevel = c.sysop;
        if (c.refuses) {
            Type(bora, "@SERCHUNABLE");
            EXPECT_EQ(Chat(id), One("탐색 거부 설정됨"));
        }
        TickClock::Advance(1000);
        Type(doyun, std::string("@SERCHSKILL ") + c.name);
        EXPECT_EQ(Chat(kDoyun), One(c.answer));
        Leave(id);
    }
    TickClock::Advance(1000);
    Type(doyun, "@SERCHSKILL Bora1");
    EXPECT_EQ(Chat(kDoyun), One("Bora1님이 없습니다."));
    // The searcher's own cell has no direction: its name is empty.
    TickClock::Advance(1000);
    Type(doyun, "@SERCHSKILL Doyun");
    EXPECT_EQ(Chat(kDoyun), One("에 있습니다."));

    // A game master naming a player learns the exact place, without any spacing; the box's
    // answer is the same for him as for anybody.
    Enter(kBora, "Bora", 1, kX + 30, kY);
    doyun->SysopLevel = 100;
    for (int i = 0; i < 2; ++i) {
        Type(doyun, "@SERCHSKILL Bora");
        EXPECT_EQ(Chat(kDoyun), One("Bora님은 Meadow의 330,300에 있습니다"));
    }
    Type(doyun, "@SERCHSKILL Nobody");
    EXPECT_EQ(Chat(kDoyun), One("Nobody님이 없습니다."));
    TickClock::Advance(1000);
    Type(doyun, "@SERCHSKILL");
    Records(kDoyun);
    Send(doyun, InputString("Bora"));
    EXPECT_EQ(Chat(kDoyun), One("EAST 멀리에 있습니다."));
}

TEST_F(Commands, FirstUsesAreNeverRefusedForTimeAndSpacingsHoldAcrossTheWrap) {
    uint32_t id = 10;
    for (const uint32_t start : {5u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        TickClock::SetTicks(start);
        meadow->boNotAllowPK = 1;
        const uint32_t kBora = ++id;
        TUser* bora = Enter(kBora, "Bora" + std::to_string(id), 1, kX + 2, kY);
        ASSERT_NE(bora, nullptr);
        bora->LockPassword = "2468";
        Type(bora, "@SERCHSKILL Doyun");
        EXPECT_EQ(Chat(kBora), One("WEST에 있습니다."));
        Type(bora, "@비번해제");
        EXPECT_EQ(Asked(kBora), std::vector<int>{4});
        Type(bora, "@단체해제");
        EXPECT_EQ(Chat(kBora), One("대인공격 불가"));
        // 999 and then 1000 ticks on, past the wrap for the second start.
        TickClock::Advance(999);
        Type(bora, "@SERCHSKILL Doyun");
        EXPECT_EQ(Chat(kBora), One("잠시후에 다시하세요."));
        TickClock::Advance(1);
        Type(bora, "@SERCHSKILL Doyun");
        EXPECT_EQ(Chat(kBora), One("WEST에 있습니다."));
        Leave(kBora);
        meadow->boNotAllowPK = 0;
    }
}

TEST_F(Commands, GroupSettingTakesOnlyNumbersFrom100To9999) {
    struct Case {
        const char* line;
        int16_t group;  // after the line
        std::vector<std::string> chat;
    };
    const std::string refused = T(Cp949FromUtf8("100 - 9999 사이의 값만 허용됩니다"));
    const int16_t before = doyun->GroupKey;
    const Case cases[] = {
        {"@단체설정 99", before, {refused}}, {"@단체설정 10000", before, {refused}}, {"@단체설정", before, {refused}},
        {"@단체설정 100", 100, {}},          {"@단체설정 9999", 9999, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Type(doyun, c.line);
        EXPECT_EQ(doyun->GroupKey, c.group);
        if (c.chat.empty()) {
            EXPECT_EQ(doyun->BasicData.GroupKey, uint16_t(c.group));
        }
        EXPECT_EQ(Chat(kDoyun), c.chat);
    }
    // On a map that sets the group itself the word is no command.
    meadow->boSetGroupKey = 1;
    Type(doyun, "@단체설정 500");
    EXPECT_EQ(doyun->GroupKey, 9999);
    EXPECT_TRUE(Records(kDoyun).empty());
}

TEST_F(Commands, GroupReleaseWaitsAnHourAfterTheLastGroupChange) {
    meadow->boNotAllowPK = 1;
    TUser* bora = Enter(kBora, "Bora", 1, kX + 2, kY);
    ASSERT_EQ(bora->boPKOff, 1);
    Type(bora, "@단체설정 100");
    EXPECT_EQ(Chat(kBora), One("대인공격 가능"));
    EXPECT_EQ(bora->boPKOff, 0);
    TickClock::Advance(300000);
    Type(bora, "@단체해제");
    EXPECT_EQ(Chat(kBora), One("10분후 다시 단체해제를 해주세요"));
    TickClock::Advance(60000);
    Type(bora, "@단체해제");
    EXPECT_EQ(Chat(kBora), One("0분후 다시 단체해제를 해주세요"));
    EXPECT_EQ(bora->GroupKey, 100);
    TickClock::Advance(1);
    Type(bora, "@단체해제");
    EXPECT_EQ(Chat(kBora), One("대인공격 불가"));
    EXPECT_EQ(bora->boPKOff, 1);
    EXPECT_EQ(bora->GroupKey, 0);
    EXPECT_EQ(bora->BasicData.GroupKey, 0);
    // Elsewhere than on a protected map there is nothing to release.
    meadow->boNotAllowPK = 0;
    Type(doyun, "@단체해제");
    EXPECT_EQ(Chat(kDoyun), One("이 곳에서는 단체해제가 가능하지 않습니다"));
}

TEST_F(Commands, ItemMaking) {
    struct Case {
        int32_t sysop;
        const char* line;
        std::string made;  // "name count upgrade attrib cur/max", empty for nothing
        std::string chat;  // UTF-8, empty for none
    };
    const Case cases[] = {
        {0, "@芚 HERB", "HERB 1 0 0 0/0", "HERB을 만들었습니다"},
        // A player's further words count for nothing, and another kind is never his to make.
        {0, "@芚 HERB 50 3", "HERB 1 0 0 0/0", "HERB을 만들었습니다"},
        {0, "@芚 SWORD", "", "만들 수 없는 아이템입니다"},
        {0, "@芚 SWORD 1 2 0 50", "", "만들 수 없는 아이템입니다"},
        {0, "@芚 NOTHING", "", ""},
        {100, "@芚 HERB 50", "HERB 50 0 0 0/0", "HERB을 만들었습니다"},
        {100, "@芚 SWORD 5 2", "SWORD 1 2 0 100/100", "SWORD을 만들었습니다"},
        {100, "@芚 SWORD 1 0 40 60", "SWORD 1 0 0 40/60", "SWORD을 만들었습니다"},
        {100, "@芚 SWORD 1 0 7", "", "옵션번호가 잘못되었습니다"},
        {100, "@芚 SWORD 1 0 263", "", "옵션번호가 잘못되었습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        doyun->SysopLevel = c.sysop;
        TItemData old;
        if (doyun->HaveItem->ViewItem(0, old)) doyun->HaveItem->DeleteItem(0, old.Count, old);
        Records(kDoyun);
        Type(doyun, c.line);
        TItemData item;
        std::string made;
        if (doyun->HaveItem->ViewItem(0, item)) {
            made = fmt::format("{} {} {} {} {}/{}", item.Name.View(), item.Count, item.Upgrade, item.AddAttrib,
                               item.CurDurability, item.Durability);
            EXPECT_EQ(item.DropName.View(), "@" + T(K("아이템")));
        }
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(Chat(kDoyun), c.chat.empty() ? std::vector<std::string>{} : One(c.chat));
    }
}

TEST_F(Commands, ArtDeletionOncePerDayFromBothGroups) {
    TMagicData art;
    art.Name.Set("WIND");
    art.SkillLevel = 100;
    THaveMagicTestAccess::Put(*doyun->HaveMagic, TMagicGroup::Learned, 3, art);
    THaveMagicTestAccess::Put(*doyun->HaveMagic, TMagicGroup::Rise, 4, art);
    doyun->LockPassword = "2468";
    Type(doyun, "@무공삭제 WIND");
    EXPECT_EQ(Chat(kDoyun), One("비밀번호가 설정되어 있습니다."));
    doyun->LockPassword.clear();
    Type(doyun, "@무공삭제");
    Type(doyun, "@무공삭제 NONE");
    EXPECT_TRUE(Chat(kDoyun).empty());
    Type(doyun, "@무공삭제 WIND");
    const std::string done = "WIND" + T(Cp949FromUtf8(" 무공이 삭제되었습니다."));
    EXPECT_EQ(Chat(kDoyun), (std::vector<std::string>{done, done}));
    EXPECT_EQ(doyun->HaveMagic->FindMagicSlot("WIND"), -1);
    EXPECT_EQ(doyun->HaveMagic->FindRiseMagicSlot("WIND"), -1);
    EXPECT_EQ(deleted->Strings, (std::vector<std::string>{"Doyun", "Doyun"}));

    THaveMagicTestAccess::Put(*doyun->HaveMagic, TMagicGroup::Learned, 3, art);
    Type(doyun, "@무공삭제 WIND");
    EXPECT_EQ(Chat(kDoyun), (std::vector<std::string>{T(Cp949FromUtf8("오늘은 이미 삭제한 무공이 있습니다.")),
                                                      T(Cp949FromUtf8("대부분 하루에 한번 삭제할 수 있습니다."))}));
    EXPECT_EQ(doyun->HaveMagic->FindMagicSlot("WIND"), 3);
    // A game master is not held by the list, and is still put on it.
    doyun->SysopLevel = 100;
    Type(doyun, "@무공삭제 WIND");
    EXPECT_EQ(Chat(kDoyun), std::vector<std::string>{done});
    EXPECT_EQ(deleted->Strings.size(), 3u);
}

TEST_F(Commands, PasswordRequestsAskOnlyWhatCanBeAnswered) {
    // Without a lock nothing is asked, and an answer nobody asked for changes nothing.
    Type(doyun, "@비번해제");
    EXPECT_EQ(Chat(kDoyun), One("비밀번호가 설정되어 있지 않습니다"));
    Send(doyun, Password(4, ""));
    Send(doyun, Password(3, "1357"));
    EXPECT_TRUE(doyun->LockPassword.empty());
    EXPECT_TRUE(Records(kDoyun).empty());

    Type(doyun, "@비번설정");
    EXPECT_EQ(Asked(kDoyun), std::vector<int>{3});
    Send(doyun, Password(3, "1357"));
    EXPECT_EQ(doyun->LockPassword, "1357");
    Records(kDoyun);
    Type(doyun, "@비번설정");
    EXPECT_EQ(Chat(kDoyun), One("이미 비밀번호가 설정되어 있습니다"));

    // The clearing requests are spaced 500 ticks; an answer of another kind is no answer.
    Type(doyun, "@비번해제");
    EXPECT_EQ(Asked(kDoyun), std::vector<int>{4});
    Send(doyun, Password(3, "9999"));
    EXPECT_EQ(doyun->LockPassword, "1357");
    TickClock::Advance(499 - 51);
    Type(doyun, "@비번해제");
    EXPECT_TRUE(Records(kDoyun).empty());
    TickClock::Advance(1);
    Type(doyun, "@비번해제");
    EXPECT_EQ(Asked(kDoyun), std::vector<int>{4});
    Send(doyun, Password(4, "1357"));
    EXPECT_TRUE(doyun->LockPassword.empty());

    // A player without storage counts as locked: the storage password cannot be set, and
    // clearing it is asked for (and shares the lock's spacing).
    Records(kDoyun);
    Type(doyun, "@쌈지비번설정");
    EXPECT_EQ(Chat(kDoyun), One("이미 비밀번호가 설정되어 있습니다"));
    TickClock::Advance(500);
    Type(doyun, "@쌈지비번해제");
    EXPECT_EQ(Asked(kDoyun), std::vector<int>{2});
    Type(doyun, "@쌈지비번해제");
    EXPECT_TRUE(Records(kDoyun).empty());
}

TEST_F(Commands, SwitchesAndSilentWords) {
    struct Case {
        const char* line;
        uint8_t TUser::*flag;
        uint8_t value;
        const char* text;
    };
    const Case cases[] = {
        {"@SERCHUNABLE", &TUser::boAllowSearch, 0, "탐색 거부 설정됨"},
        {"@SERCHENABLE", &TUser::boAllowSearch, 1, "탐색 가능 설정됨"},
        {"@동맹거부", &TUser::boAllowAlly, 0, "동맹설정거부"},
        {"@동맹설정", &TUser::boAllowAlly, 1, "동맹설정"},
        {"@교환창거부", &TUser::boAllowExchange, 0, "교환창거부"},
        {"@교환창설정", &TUser::boAllowExchange, 1, "교환창설정"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Type(doyun, c.line);
        EXPECT_EQ(doyun->*(c.flag), c.value);
        const auto records = Records(kDoyun);
        ASSERT_EQ(records.size(), 1u);
        const auto* chat = As<harness::SmChatMessage>(records[0]);
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->Text, T(Cp949FromUtf8(c.text)));
        uint16_t fore = 0, back = 0;
        ChatStyleColors(0, fore, back);
        EXPECT_EQ(chat->Fore, fore);
    }
    // The configured words are compared as configured, not upper-cased; these answer nothing.
    for (const char* line : {"@serchunable", "@판매준비", "@수감정보", "@전쟁알림 go"}) Type(doyun, line);
    EXPECT_EQ(doyun->boAllowSearch, 1);
    EXPECT_TRUE(Records(kDoyun).empty());
    GameIni().SERCHUNABLE = "@HIDE";
    Type(doyun, "@HIDE");
    EXPECT_EQ(doyun->boAllowSearch, 0);
}

// Wrong lock answers count for the name over logins, for an hour after the last one: a
// guesser cannot start afresh by logging in again.
TEST_F(Commands, TheLockIsGuessedThreeTimesAnHourWhateverTheLogins) {
    // Each logout's record is taken by the database at once, so the name may come back.
    connectors->Links().SendSaveUserData = [](const uint8_t*, size_t) { return true; };
    auto relog = [&] {
        Leave(kDoyun);
        TickClock::Advance(1);
        waitList->Update(CurTick());
        connectors->Update(CurTick());
        ASSERT_EQ(connectors->QueuedSaveCount(), 0u);
        doyun = Enter(kDoyun, "Doyun", 1, kX, kY);
        ASSERT_NE(doyun, nullptr);
        doyun->LockPassword = "2468";
        TickClock::Advance(500);
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        relog();
        Type(doyun, "@비번해제");
        EXPECT_EQ(Asked(kDoyun), std::vector<int>{4});
        Send(doyun, Password(4, "1111"));
        EXPECT_EQ(Chat(kDoyun), One("비밀번호가 일치하지 않습니다"));
    }
    EXPECT_EQ(log.Count("TUser(Doyun) lock password: 3 wrong answers, clearing refused for an hour"), 1u);
    relog();
    Type(doyun, "@비번해제");
    EXPECT_EQ(Chat(kDoyun), One("비밀번호가 일치하지 않습니다")) << "refused, and nothing asked";
    Send(doyun, Password(4, "2468"));
    EXPECT_EQ(doyun->LockPassword, "2468");
    // An hour after the last wrong answer the name is asked again.
    TickClock::Advance(TPasswordGuesses::kKeepTicks);
    Type(doyun, "@비번해제");
    EXPECT_EQ(Asked(kDoyun), std::vector<int>{4});
    Send(doyun, Password(4, "2468"));
    EXPECT_TRUE(doyun->LockPassword.empty());
}

TEST_F(Commands, QuizAnswerWinsThePrizeOnce) {
    Type(doyun, "@답 x");
    EXPECT_EQ(Chat(kDoyun), One("현재 Quiz를 진행하고 있지 않습니다"));
    Enter(kBora, "Bora", 1, kX + 2, kY);
    Records(kDoyun);
    quiz->SetAnswer("Seoul");
    quiz->SetPrize("HERB", 7);
    quiz->SetRunning(true);
    Type(doyun, "@답 seoul");
    EXPECT_TRUE(Records(kDoyun).empty());
    Type(doyun, "@답 Seoul");
    EXPECT_FALSE(quiz->IsRunning());
    TItemData prize;
    ASSERT_TRUE(doyun->HaveItem->ViewItem(0, prize));
    EXPECT_EQ(prize.Name.View(), "HERB");
    EXPECT_EQ(prize.Count, 7);
    EXPECT_EQ(prize.DropName.View(), "@" + T(K("퀴즈상품")));
    int congratulations = 0;
    for (const auto& r : Records(kBora))
        if (auto* t = As<harness::SmKindText>(r); t && harness::CodeOf(r) == 58)
            congratulations += t->Text == T(Cp949FromUtf8("Doyun님께서 퀴즈를 맞추셨습니다")) ? 1 : 0;
    EXPECT_EQ(congratulations, 1);
    // An unknown prize is told to the winner.
    quiz->SetPrize("NOTHING", 1);
    quiz->SetRunning(true);
    Records(kDoyun);
    Type(doyun, "@답 Seoul");
    EXPECT_EQ(Chat(kDoyun), One("NOTHING 아이템은 없습니다."));
}

TEST_F(Commands, BattleServerNeedsFullLifeOnAMapWithoutRegeneration) {
    bool up = true;
    connectors->Links().BattleLinkUp = [&] { return up; };
    doyun->Attrib->SetLife(doyun->Attrib->GetMaxLife() - 1);
    Type(doyun, "@대전참여");
    EXPECT_EQ(Chat(kDoyun), One("활력을 채워주셔야 가능합니다"));
    doyun->Attrib->SetLife(doyun->Attrib->GetMaxLife());
    meadow->RegenInterval = 100;
    Type(doyun, "@대전참여");
    EXPECT_TRUE(Records(kDoyun).empty());
    EXPECT_EQ(doyun->Connector->BattleState(), 0);
    meadow->RegenInterval = 0;
    Type(doyun, "@대전참여");
    EXPECT_EQ(doyun->Connector->BattleState(), 1);
    EXPECT_EQ(doyun->MoveTargetX, kX);
    EXPECT_EQ(doyun->MoveTargetY, kY);
}

TEST_F(Commands, OwnPrisonTextOnlyForAPrisoner) {
    testsupport::TempDir dir{true};
    ScopedGlobal<TPrisonClass> prison{PrisonClass, std::make_unique<TPrisonClass>(dir.Path() + "/Prison.SDB")};
    Type(doyun, "@수감정보");
    EXPECT_TRUE(Records(kDoyun).empty());
    ASSERT_EQ(prison->AddPrisoner("Doyun", "B1", "spam"), "");
    Records(kDoyun);  // the prisoner is told of his term at once
    Type(doyun, "@수감정보");
    EXPECT_EQ(Chat(kDoyun), std::vector<std::string>{prison->GetPrisonInfo("Doyun")});
}

}  // namespace

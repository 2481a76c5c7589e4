// The guild run by talking to its stone: founding, the officers' commands, leaving, and
// alliances between two stones through the other master's confirm window.
#include "GuildTalkFixture.h"

#include "character/uUserSubWindow.h"
#include "frame/uKeptFiles.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Lines(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* t : utf8) out.push_back(Cp949FromUtf8(t));
    return out;
}

bool Contains(const std::vector<std::string>& lines, const std::string& utf8) {
    const std::string want = Cp949FromUtf8(utf8);
    for (const auto& l : lines)
        if (l.find(want) != std::string::npos) return true;
    return false;
}

}  // namespace

// The founder names his stone with a name of 2 to 12 letters or digits, once; a taken name or a
// founder who already leads a guild gets the three refusal lines.
TEST(GuildSay, TheFounderNamesTheStone) {
    GuildTalkWorld w;
    struct Case {
        const char* name;
        bool named;
    } cases[] = {{"A", false}, {"Ab", true}, {"Abcdefghijkl", true}, {"Abcdefghijklm", false}, {"Bae kho", false}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t x = uint16_t(20 + 30 * i), y = 30;
        const std::string founder = "Founder" + std::to_string(i++);
        TGuildObject* stone = w.Stone(founder, x, y);
        TUser* u = w.Player(founder, x + 1, y);
        u->UserSay(std::string(c.name) + Cp949FromUtf8(" 문파를 만든다"));
        const auto said = w.Said(u, stone->BasicData.Id);
        if (c.named) {
            EXPECT_EQ(said, std::vector<std::string>{Cp949FromUtf8("문파이름은 ") + c.name + Cp949FromUtf8("입니다.")});
            EXPECT_EQ(stone->GuildName(), c.name);
        } else {
            EXPECT_EQ(said, Lines({"문파이름이 잘못되었습니다."}));
            EXPECT_EQ(stone->GuildName(), "");
        }
    }
    const auto refused =
        Lines({"이미 문파이름이 있거나,", "부문주나 문주로 등록되어 있습니다.", "문파를 만들 수 없습니다."});
    TGuildObject* late = w.Stone("Late", 30, 120);
    TUser* lateFounder = w.Player("Late", 31, 120);
    lateFounder->UserSay(Cp949FromUtf8("Ab 문파를 만든다"));
    EXPECT_EQ(w.Said(lateFounder, late->BasicData.Id), refused) << "a taken name";
    TGuildObject* second = w.Stone("Founder1", 90, 120);
    TUser* again = w.users->GetUserByName("Founder1");
    ASSERT_NE(again, nullptr);
    // Founder1 leads Ab already: his second stone stays nameless.
    TUser* near = w.Player("Witness", 91, 121);
    TSubData line;
    line.SetText("Founder1: " + Cp949FromUtf8("Second 문파를 만든다"));
    second->FieldProc(second->BasicData.Id, FM_SAY, again->BasicData, line);
    EXPECT_EQ(w.Said(near, second->BasicData.Id), refused) << "a founder who leads a guild";
    EXPECT_EQ(second->GuildName(), "");
}

// While the guild file or the guild's member file is kept unread, the line that would write it
// is refused with one line, and nothing changes: no guild founded, no member admitted,
// expelled or titled.
TEST(GuildSay, WhatWouldWriteAFileKeptUnreadIsRefused) {
    struct Case {
        const char* kept;  // the file kept unread
        const char* line;  // Bora's, at her stone
    } cases[] = {
        {TGuildList::kGuildFile, "Beta 문파를 만든다"},
        {".\\Guild\\BaekhoGUser.SDB", "Mina님을 가입시킨다"},
        {".\\Guild\\BaekhoGUser.SDB", "Dal님을 탈퇴시킨다"},
        {".\\Guild\\BaekhoGUser.SDB", "Dal님의 직함은 Second이다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GuildTalkWorld w;
        TGuildObject* stone = w.Stone("Bora", 100, 100, "Baekho");
        TGuildObject* nameless = w.Stone("Bora", 60, 60);
        TUser* bora = w.Player("Bora", 101, 100);
        w.Player("Mina", 102, 100);
        TUser* dal = w.Player("Dal", 103, 100);
        w.Join(bora, stone);
        w.Join(dal, stone);
        stone->Members().SetGradeName("Dal", "First");
        TUser* founder = w.Player("Bora2", 61, 60);
        ForgetKeptFiles();
        KeepUnreadFile(c.kept, "test");
        const bool founding = std::string(c.kept) == TGuildList::kGuildFile;
        // The nameless stone's master founds; the named stone's master runs her guild.
        if (founding) nameless->GetGuildInfo().Sysop = "Bora2";
        TUser* speaker = founding ? founder : bora;
        w.Forget(speaker);
        speaker->UserSay(Cp949FromUtf8(c.line));
        EXPECT_EQ(w.Said(speaker, (founding ? nameless : stone)->BasicData.Id),
                  Lines({"문파 기록을 읽지 못해 지금은 할 수 없습니다."}));
        EXPECT_EQ(nameless->GuildName(), "");
        EXPECT_FALSE(stone->Members().IsUser("Mina"));
        EXPECT_TRUE(stone->Members().IsUser("Dal"));
        EXPECT_EQ(stone->Members().GetGradeName("Dal"), "First");
        ForgetKeptFiles();
    }
}

// The officers' commands of one guild in a row: admit, title, appoint up to the fourth seat,
// a sub-master's appointment ignored, dismiss, the info lines, expel, leave; an impostor NPC
// and a non-officer order nothing.
TEST(GuildSay, TheOfficersRunTheGuild) {
    GuildTalkWorld w;
    TGuildObject* stone = w.Stone("Bora", 100, 100, "Baekho");
    TGuildObject* other = w.Stone("Jun", 30, 30, "Cheong");
    TUser* bora = w.Player("Bora", 101, 100);
    TUser* mina = w.Player("Mina", 102, 100);
    TUser* jun = w.Player("Jun", 103, 100);
    TUser* p2 = w.Player("Dal", 101, 101);
    TUser* p3 = w.Player("Byeol", 102, 101);
    TUser* p4 = w.Player("Haneul", 103, 101);
    w.Join(bora, stone);
    w.Join(jun, other);
    TestObject* dol = w.AddObject(101, 99, RACE_NPC, "Dol");
    const int32_t id = stone->BasicData.Id;
    const auto say = [&](TUser* u, const char* text) {
        w.Forget(bora);
        u->UserSay(Cp949FromUtf8(text));
        return w.Said(bora, id);
    };
    const int32_t countBefore = stone->OnlineMemberCount();

    EXPECT_EQ(say(bora, "Nobody님을 가입시킨다"), Lines({"Nobody님은 없습니다."}));
    EXPECT_EQ(say(bora, "Dol님을 가입시킨다"), Lines({"Dol님은 사용자가 아닙니다."}));
    // Another creature in view taking the master's name gives no order.
    SetFixedText(dol->BasicData.Name, "Bora");
    SetFixedText(dol->BasicData.ViewName, "Bora");
    w.Forget(bora);
    dol->Say(Cp949FromUtf8("Mina님을 가입시킨다"));
    EXPECT_TRUE(w.Said(bora, id).empty());
    EXPECT_EQ(mina->GuildName, "");

    EXPECT_EQ(say(bora, "Mina님을 가입시킨다"), Lines({"Mina님을 가입시켰습니다."}));
    EXPECT_EQ(mina->GuildName, "Baekho");
    EXPECT_TRUE(stone->IsGuildUser("Mina"));
    EXPECT_EQ(stone->OnlineMemberCount(), countBefore + 1);
    EXPECT_EQ(say(bora, "Mina님을 가입시킨다"), Lines({"Mina님은 가입되어 있습니다."}));
    EXPECT_EQ(say(bora, "Jun님을 가입시킨다"), Lines({"Jun님은 다른 문파 입니다."}));

    EXPECT_EQ(say(bora, "Mina님의 직함은 A이다"), Lines({"직책이름이 잘못되었습니다."}));
    EXPECT_EQ(say(bora, "Mina님의 직함은 Geomsa이다"), Lines({"주어진 직책은 Geomsa 입니다."}));
    EXPECT_EQ(stone->Members().GetGradeName("Mina"), "Geomsa");
    EXPECT_EQ(say(bora, "Nobody님의 직함은 Geomsa이다"), Lines({"Nobody님은 가입되어있지 않습니다."}));

    EXPECT_EQ(say(bora, "Jun님을 부문주로 임명한다"), Lines({"Jun님은 문원이 아닙니다."}));
    EXPECT_EQ(say(bora, "Mina님을 부문주로 임명한다"), Lines({"Mina님을 임명했습니다."}));
    EXPECT_EQ(say(bora, "Mina님을 부문주로 임명한다"), Lines({"Mina님은 이미 부문주 입니다."}));
    for (TUser* u : {p2, p3, p4}) say(bora, (u->Name + "님을 가입시킨다").c_str());
    // A sub-master's appointment and dismissal are not his to give.
    EXPECT_TRUE(say(mina, "Dal님을 부문주로 임명한다").empty());
    EXPECT_TRUE(say(mina, "Mina님을 부문주에서 제명한다").empty());
    EXPECT_EQ(say(bora, "Dal님을 부문주로 임명한다"), Lines({"Dal님을 임명했습니다."}));
    EXPECT_EQ(say(bora, "Byeol님을 부문주로 임명한다"), Lines({"Byeol님을 임명했습니다."}));
    EXPECT_EQ(say(bora, "Haneul님을 부문주로 임명한다"),
              Lines({"더 이상 임명할 수 없습니다.", "부문주는 Mina, Dal, Byeol님입니다."}));
    EXPECT_EQ(say(bora, "Byeol님을 부문주에서 제명한다"), Lines({"Byeol님을 제명했습니다."}));
    EXPECT_EQ(say(bora, "Byeol님을 부문주에서 제명한다"), Lines({"Byeol님은 부문주가 아닙니다."}));
    EXPECT_EQ(stone->GetGuildInfo().SubSysop[2], "");

    const auto info = say(mina, "문파정보");
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ(info[1], Cp949FromUtf8("문파포졸정보"));
    EXPECT_EQ(info.back(), Cp949FromUtf8("문파초석 : 1100000/1100000"));

    // A member who is no officer orders nothing.
    EXPECT_TRUE(say(p3, "Dal님을 탈퇴시킨다").empty());
    // Leaving the seat, then the guild: the member's row stays and he can be expelled after.
    EXPECT_EQ(say(p2, "제명 시켜주세요"), Lines({"부문주에서 제명 되었습니다."}));
    EXPECT_EQ(say(p2, "제명 시켜주세요"), Lines({"부문주에 임명되어 있지 않습니다."}));
    EXPECT_EQ(say(p2, "탈퇴 시켜주세요"), Lines({"탈퇴 되었습니다."}));
    EXPECT_EQ(p2->GuildName, "");
    EXPECT_TRUE(stone->IsGuildUser("Dal"));
    const int32_t afterLeave = stone->OnlineMemberCount();
    EXPECT_EQ(say(bora, "Dal님을 탈퇴시킨다"), Lines({"Dal님을 탈퇴시켰습니다."}));
    EXPECT_EQ(stone->OnlineMemberCount(), afterLeave) << "no longer counted";

    // Expel: an online member is told and leaves the counts; an offline one only the list.
    w.Forget(mina);
    EXPECT_EQ(say(bora, "Mina님을 탈퇴시킨다"), Lines({"Mina님을 탈퇴시켰습니다."}));
    EXPECT_EQ(mina->GuildName, "");
    EXPECT_TRUE(Contains(w.Chat(mina), "Baekho 문파에서 탈퇴되었습니다"));
    EXPECT_EQ(stone->OnlineMemberCount(), afterLeave - 1);
    stone->Members().AddUser("Away");
    EXPECT_EQ(say(bora, "Away님을 탈퇴시킨다"), Lines({"Away님을 탈퇴시켰습니다."}));
    EXPECT_EQ(stone->OnlineMemberCount(), afterLeave - 1);
    EXPECT_FALSE(stone->IsGuildUser("Away"));
    EXPECT_EQ(say(bora, "Away님을 탈퇴시킨다"), Lines({"Away님은 가입되어있지 않습니다."}));
}

// Two stones ally through the other master's window, talk to each other, and part again.
TEST(GuildSay, TwoStonesAllyThroughTheOtherMastersConfirm) {
    GuildTalkWorld w;
    TGuildObject* baekho = w.Stone("Bora", 100, 100, "Baekho");
    TGuildObject* cheong = w.Stone("Jun", 30, 30, "Cheong");
    TUser* bora = w.Player("Bora", 101, 100);
    TUser* hanul = w.Player("Hanul", 102, 100);
    TUser* jun = w.Player("Jun", 31, 30);
    w.Join(bora, baekho);
    w.Join(hanul, baekho);
    w.Join(jun, cheong);
    const auto say = [&](const char* text) {
        w.Forget(bora);
        bora->UserSay(Cp949FromUtf8(text));
        return w.Said(bora, baekho->BasicData.Id);
    };
    EXPECT_EQ(say("Nowhere 문파와 동맹을 설정한다"), Lines({"등록되지 않은 문파입니다"}));
    EXPECT_EQ(say("Baekho 문파와 동맹을 설정한다"), Lines({"이미 혈관계가 지정되어 있습니다"})) << "its own name";
    EXPECT_EQ(say("Cheong 문파와 동맹을 해제한다"), Lines({"동맹관계가 설정되어 있지 않습니다"}));

    w.Forget(jun);
    EXPECT_TRUE(say("Cheong 문파와 동맹을 설정한다").empty());
    bool asked = false;
    for (const auto& r : w.Records(w.ConnectionOf(jun)))
        if (const auto* s = harness::As<harness::SmShowWindow>(r); s && s->Code == harness::sm::ShowWindow)
            asked = true;
    EXPECT_TRUE(asked) << "Jun is asked";
    jun->ShowWindowClass->ConfirmWindowAnswer(CK_ALLIANCE, 1, 1);
    EXPECT_EQ(baekho->GetAllyGuildName(0), "Cheong");
    EXPECT_EQ(cheong->GetAllyGuildName(0), "Baekho");
    EXPECT_TRUE(Contains(w.Chat(hanul), "<Baekho> : Cheong 문파와 동맹관계가 설정 되었습니다"));
    EXPECT_TRUE(Contains(w.Chat(jun), "<Cheong> : Baekho 문파와 동맹관계가 설정 되었습니다"));
    EXPECT_EQ(say("Cheong 문파와 동맹을 설정한다"), Lines({"이미 혈관계가 지정되어 있습니다"}));

    // The alliance line reaches both guilds; /WHO shows the guild's information first.
    w.map->boBigSay = 1;
    bora->UserSay("!!!hello");
    EXPECT_TRUE(Contains(w.Chat(jun), "<Baekho:Bora> : hello"));
    EXPECT_TRUE(Contains(w.Chat(hanul), "<Baekho:Bora> : hello"));
    w.Forget(bora);
    bora->UserSay("/WHO");
    const auto who = w.Chat(bora);
    ASSERT_FALSE(who.empty());
    EXPECT_EQ(who[0], Cp949FromUtf8("문파이름 : Baekho (100,100)"));

    EXPECT_TRUE(say("Cheong 문파와 동맹을 해제한다").empty());
    EXPECT_EQ(baekho->AllyCount(), 0);
    EXPECT_EQ(cheong->AllyCount(), 0);
    EXPECT_TRUE(Contains(w.Chat(jun), "<Cheong> : Baekho 문파와 동맹관계가 해제 되었습니다"));
    TickClock::SetTicks(TickClock::Ticks() + 1000);
    bora->UserSay("!!!again");
    EXPECT_FALSE(Contains(w.Chat(jun), "again")) << "no ally, no line";
}

// A name that differs from a named guild's only in letter case is taken: both would share one
// member file. The guild's members stay in its file through a save and a reload.
TEST(GuildSay, ANameTakenInOtherLettersIsRefusedAndTheMembersStay) {
    GuildTalkWorld w;
    TGuildObject* cheong = w.Stone("Jun", 100, 100, "Cheongryong");
    cheong->Members().AddUser("Bora");
    cheong->Members().AddUser("Hanul");
    const auto refused =
        Lines({"이미 문파이름이 있거나,", "부문주나 문주로 등록되어 있습니다.", "문파를 만들 수 없습니다."});
    int i = 0;
    for (const char* name : {"CHEONGRYONG", "cheongryong", "CheongRyong", "Cheongryong"}) {
        SCOPED_TRACE(name);
        const std::string founder = "Doyun" + std::to_string(i);
        const uint16_t x = uint16_t(20 + 30 * i++);
        TGuildObject* stone = w.Stone(founder, x, 30);
        TUser* u = w.Player(founder, x + 1, 30);
        u->UserSay(std::string(name) + Cp949FromUtf8(" 문파를 만든다"));
        EXPECT_EQ(w.Said(u, stone->BasicData.Id), refused);
        EXPECT_EQ(stone->GuildName(), "");
        stone->Members().AddUser(founder);
    }
    TGuildObject* other = w.Stone("Sora", 20, 150);
    TUser* sora = w.Player("Sora", 21, 150);
    sora->UserSay(Cp949FromUtf8("Cheongryong2 문파를 만든다"));
    EXPECT_EQ(other->GuildName(), "Cheongryong2");

    w.dir.Write("Guild/CreateGuild.SDB", "");
    ASSERT_TRUE(w.guildList->SaveToFile(TGuildList::kGuildFile));
    TGuildList reloaded{TGuildList::TEmpty{}};
    reloaded.SetSaveOnDestroy(false);
    reloaded.Load(TGuildList::kGuildFile);
    const TGuildObject* again = reloaded.GetGuildObject("Cheongryong");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsGuildUser("Bora"));
    EXPECT_TRUE(again->IsGuildUser("Hanul"));
    reloaded.Clear();
}

// A master of one guild who is a plain member of another answers for the guild he leads:
// the request names the stone that asked him.
TEST(GuildSay, AnAllianceOfferedToAGuildIsMadeForThatGuild) {
    GuildTalkWorld w;
    TGuildObject* cheong = w.Stone("Jun", 30, 30, "Cheong");
    TGuildObject* baekho = w.Stone("Doyun", 100, 100, "Baekho");
    TGuildObject* third = w.Stone("Sam", 150, 150, "Third");
    TUser* doyun = w.Player("Doyun", 101, 100);
    TUser* sam = w.Player("Sam", 151, 150);
    w.Join(doyun, cheong);
    w.Join(sam, third);
    sam->UserSay(Cp949FromUtf8("Baekho 문파와 동맹을 설정한다"));
    ASSERT_EQ(doyun->ShowWindowClass->GetWindowKind(), WK_ALLIANCE);
    doyun->ShowWindowClass->ConfirmWindowAnswer(CK_ALLIANCE, 1, 1);
    EXPECT_EQ(baekho->AllyCount(), 1);
    EXPECT_EQ(baekho->GetAllyGuildName(0), "Third");
    EXPECT_EQ(third->GetAllyGuildName(0), "Baekho");
    EXPECT_EQ(cheong->AllyCount(), 0) << "its master was never asked";
}

// A sub-master who is expelled, or who leaves the guild, leaves the seat too: the orders of a
// seat she no longer has are refused, and she may lead a guild of her own.
TEST(GuildSay, ASubMasterWhoLeavesTheGuildLeavesTheSeat) {
    GuildTalkWorld w;
    TGuildObject* stone = w.Stone("Bora", 100, 100, "Baekho");
    TUser* bora = w.Player("Bora", 101, 100);
    TUser* mina = w.Player("Mina", 102, 100);
    TUser* dal = w.Player("Dal", 103, 100);
    TUser* hanul = w.Player("Hanul", 101, 101);
    TUser* jiu = w.Player("Jiu", 102, 101);
    for (TUser* u : {bora, mina, dal, hanul}) w.Join(u, stone);
    const int32_t id = stone->BasicData.Id;
    const auto say = [&](TUser* u, const char* text) {
        w.Forget(bora);
        u->UserSay(Cp949FromUtf8(text));
        return w.Said(bora, id);
    };
    EXPECT_EQ(say(bora, "Mina님을 부문주로 임명한다"), Lines({"Mina님을 임명했습니다."}));
    EXPECT_EQ(say(bora, "Dal님을 부문주로 임명한다"), Lines({"Dal님을 임명했습니다."}));
    EXPECT_EQ(say(bora, "Mina님을 탈퇴시킨다"), Lines({"Mina님을 탈퇴시켰습니다."}));
    EXPECT_EQ(say(dal, "탈퇴 시켜주세요"), Lines({"탈퇴 되었습니다."}));
    for (const std::string& seat : stone->GetGuildInfo().SubSysop) EXPECT_EQ(seat, "");
    for (TUser* gone : {mina, dal}) {
        SCOPED_TRACE(gone->Name);
        EXPECT_TRUE(say(gone, "Hanul님을 탈퇴시킨다").empty());
        EXPECT_TRUE(say(gone, "Jiu님을 가입시킨다").empty());
        EXPECT_TRUE(w.guildList->CheckGuildName("Own" + gone->Name, gone->Name)) << "may found a guild";
    }
    EXPECT_TRUE(stone->IsGuildUser("Hanul"));
    EXPECT_EQ(jiu->GuildName, "");
}

// A seat gives officer orders only to a member: a seat that names nobody of the member list
// (left by a build that kept expelled sub-masters, or a member file edited) orders nothing,
// at the stone or at its guards.
TEST(GuildSay, ASeatOrdersOnlyForAMember) {
    for (const bool member : {true, false}) {
        SCOPED_TRACE(member ? "a member in the seat" : "no member in the seat");
        GuildTalkWorld w;
        TGuildObject* stone = w.Stone("Bora", 100, 100, "Baekho");
        TUser* bora = w.Player("Bora", 101, 100);
        TUser* mina = w.Player("Mina", 102, 100);
        TUser* dal = w.Player("Dal", 103, 100);
        TGuildNpc* guard = w.Guard(stone, "Podol", 101, 102);
        ASSERT_NE(guard, nullptr);
        w.Join(bora, stone);
        w.Join(dal, stone);
        if (member) w.Join(mina, stone);
        stone->GetGuildInfo().SubSysop[0] = "Mina";
        w.Forget(bora);
        mina->UserSay(Cp949FromUtf8("Dal님을 탈퇴시킨다"));
        EXPECT_EQ(w.Said(bora, stone->BasicData.Id),
                  member ? Lines({"Dal님을 탈퇴시켰습니다."}) : std::vector<std::string>{});
        EXPECT_EQ(stone->IsGuildUser("Dal"), !member);
        EXPECT_EQ(guard->IsOfficer("Mina"), member);
    }
}

// Archiving a guild clears it of its online members, so that a new guild of the same name
// does not take them for its own.
TEST(GuildSay, AnArchivedGuildsOnlineMembersLeaveIt) {
    GuildTalkWorld w;
    w.dir.Write("Guild/CreateGuild.SDB", "");
    TGuildObject* alpha = w.Stone("Bora", 100, 100, "Alpha");
    TUser* bora = w.Player("Bora", 101, 100);
    TUser* hanul = w.Player("Hanul", 102, 100);
    w.Join(bora, alpha);
    w.Join(hanul, alpha);
    w.Forget(hanul);
    w.guildList->DeleteGuild("Alpha");
    EXPECT_EQ(hanul->GuildName, "");
    EXPECT_EQ(GetFixedText(hanul->BasicData.GuildName), "");
    EXPECT_TRUE(Contains(w.Chat(hanul), "Alpha 문파에서 탈퇴되었습니다"));
    w.Tick();

    // A new guild of the old name, founded on the spot.
    TGuildObject* again = w.Stone("Jun", 100, 102, "Alpha");
    TUser* jun = w.Player("Jun", 101, 102);
    w.Join(jun, again);
    w.Forget(jun);
    jun->UserSay(Cp949FromUtf8("Hanul님을 가입시킨다"));
    EXPECT_EQ(w.Said(jun, again->BasicData.Id), Lines({"Hanul님을 가입시켰습니다."}));
    EXPECT_TRUE(again->IsGuildUser("Hanul"));
}

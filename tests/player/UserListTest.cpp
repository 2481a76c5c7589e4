// The user list: name index, login refusals, rotation budget, a throwing player, broadcasts
// and the export.
#include "common/PlayerFixture.h"

#include "common/TestSupport.h"
#include "frame/FrameGlobals.h"
#include "frame/uGConnect.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UserListServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// Checks the user list through a small world with one 600 by 600 map, whose players log in over
// connectors and whose outgoing packets are read back from the gates. A test puts players online
// with Login, acts on the list directly, by Update, through the userlist functions or by a notice,
// and then compares list counts, map counts, the log and the packets. Reading packets also takes
// them away, so tests read once before the step they measure. ProcessListCount, GuildList and
// UserList are globals shared with the rest of the server, so a test that changes one does so only
// for its own span.
struct UserListFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
};

TEST_F(UserListFixture, NamesIndexedExactlyAndFailuresLogged) {
    ASSERT_NE(Login(1, "Sojin"), nullptr);
    ASSERT_NE(Login(2, "Hanul"), nullptr);
    // The second connector already has its player, and the name is online too; the counts below
    // show that the refusal neither adds a player nor removes one.
    EXPECT_FALSE(users->InitialLayer("Sojin", connectors->GetConnectorById(2)));
    EXPECT_EQ(users->Count(), 2);
    EXPECT_EQ(users->CountOnServer(1), 2);
    EXPECT_EQ(users->GetUserByName("sojin"), nullptr) << "names match exactly";
    users->StartChar("Nobody");
    EXPECT_EQ(log.Count("TUserList.StartChar () failed"), 1u);
    Logout(1);
    EXPECT_EQ(users->GetUserByName("Sojin"), nullptr);
    users->FinalLayer(nullptr);
    EXPECT_EQ(log.Count("TUserList.FinalLayer () failed"), 1u);
    // Two logins less one logout leave 1: logging out also takes the player off the map, and the
    // failed calls changed nothing there.
    EXPECT_EQ(map1->UserCount, 1);
}

TEST_F(UserListFixture, NoMapOneRefusesTheLoginAndCreatesNothing) {
    maps->Clear();
    // Another map is present, so the refusal comes from the lack of map 1 and not from an empty
    // map list.
    AddMap(7, 100, 100);
    EXPECT_EQ(Login(1, "Sojin"), nullptr);
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(log.Count("TUserList.InitialLayer () no map for Sojin"), 1u);
}

TEST_F(UserListFixture, NameIndexFollowsTheListThroughChurn) {
    // A fixed seed repeats the same logins and logouts on each run, so a failing step can be
    // reproduced.
    ScopedRandomSource random(std::make_unique<Mt19937Source>(7));
    std::vector<uint32_t> online;
    uint32_t nextId = 1;
    for (int step = 0; step < 300; ++step) {
        if (online.empty() || RandomInt(3) > 0) {
            // A name already online ends the old connection and refuses the new one.
            Login(nextId++, "P" + std::to_string(RandomInt(40)));
            // One login can end another connection as well as fail itself, so the ids are gathered
            // afresh from the connectors instead of just adding the new one. Ids are not reused,
            // because nextId rises even when the login is refused.
            online.clear();
            for (uint32_t id = 1; id < nextId; ++id)
                if (connectors->GetConnectorById(id)) online.push_back(id);
        } else {
            const size_t k = size_t(RandomInt(int32_t(online.size())));
            Logout(online[k]);
            online.erase(online.begin() + long(k));
        }
        ASSERT_EQ(users->Count(), int32_t(online.size()));
        // Looking up each listed player's name must give that same object. A stale entry, a
        // missing one or two players under one name would break this.
        for (int32_t i = 0; i < users->Count(); ++i)
            ASSERT_EQ(users->GetUserByName(users->GetUserByIndex(i)->Name), users->GetUserByIndex(i));
    }
    EXPECT_EQ(map1->UserCount, users->Count());
}

TEST_F(UserListFixture, BudgetRotationAndAThrowingPlayer) {
    for (int i = 0; i < 100; ++i) ASSERT_NE(Login(uint32_t(i + 1), "U" + std::to_string(i)), nullptr);
    const int32_t budget = ProcessListCount;
    ProcessListCount = 40;
    // With 100 players and a budget of 40, a pass starting at 80 covers 80 to 99 and then 0 to 19,
    // so the next begins at (80 + 40) - 100 = 20.
    const std::pair<int32_t, int32_t> passes[] = {{0, 40}, {40, 80}, {80, 20}, {20, 60}};
    for (const auto& [from, to] : passes) {
        EXPECT_EQ(users->RotationIndex(), from);
        users->Update(CurTick());
        EXPECT_EQ(users->RotationIndex(), to);
    }
    ProcessListCount = budget;
}

// Every player gets one client message to read: an update drains its queue.
void QueueOneMessage(TConnectorList& connectors, uint32_t id) {
    const uint8_t body[] = {0};
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(connectors.GetConnectorById(id)->PutReceiveData(body, sizeof body));
}

TEST_F(UserListFixture, FewerPlayersThanTheBudgetAreUpdatedOnceEachPass) {
    // 40 updates over 3 players would end a pass at index 1; once each ends it where it began.
    for (uint32_t id = 1; id <= 3; ++id) ASSERT_NE(Login(id, "U" + std::to_string(id)), nullptr);
    const int32_t budget = ProcessListCount;
    ProcessListCount = 40;
    for (int pass = 0; pass < 2; ++pass) {
        // The queues are filled again for each pass, since the update before emptied them; an
        // empty queue afterwards proves that this pass reached the player.
        for (uint32_t id = 1; id <= 3; ++id) QueueOneMessage(*connectors, id);
        users->Update(CurTick());
        EXPECT_EQ(users->RotationIndex(), 0);
        for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(connectors->GetConnectorById(id)->ReceiveCount(), 0) << id;
    }
    ProcessListCount = budget;
}

TEST_F(UserListFixture, AThrowingPlayerIsNeverUpdatedAgainAndItsCloseIsAsked) {
    for (uint32_t id = 1; id <= 5; ++id) ASSERT_NE(Login(id, "U" + std::to_string(id)), nullptr);
    // Clears the packets of the logins, so that the close counted later can only come from the
    // update.
    AllGatePackets();
    TUser* bad = users->GetUserByName("U3");
    int applied = 0;
    // A due delayed hit whose handler fails, as a fault in any per-tick step would.
    bad->AttackedMagic = std::make_unique<TAttackedMagicClass>(bad, [&](const TAttackedMagicSlot&) {
        // Counted before the throw, so a failed attempt is counted too.
        ++applied;
        throw std::runtime_error("update failed");
    });
    bad->AttackedMagic->AddAttackedMagic(TSubData{});
    for (uint32_t id = 1; id <= 5; ++id) QueueOneMessage(*connectors, id);

    users->Update(CurTick());
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(bad->boUpdateFailed, 1);
    // U3 logged in third and so stands at index 2; U4 at index 3 keeps its message.
    EXPECT_EQ(users->RotationIndex(), 2) << "the pass ends at the failing player";
    EXPECT_EQ(connectors->GetConnectorById(4)->ReceiveCount(), 1) << "nobody after it in this pass";
    EXPECT_EQ(log.Count("TUser.Update (U3) exception"), 1u);
    int closes = 0;
    for (const auto& p : AllGatePackets()) closes += p.Msg == GATE_CLOSECONNECT && p.Id == 3 ? 1 : 0;
    EXPECT_EQ(closes, 1);

    // Each pass now starts at the failed player, passes over it, serves the other four and comes
    // round to index 2 again. U4's waiting message is read this time.
    for (int pass = 0; pass < 3; ++pass) {
        users->Update(CurTick());
        EXPECT_EQ(users->RotationIndex(), 2);
    }
    EXPECT_EQ(applied, 1) << "never updated again";
    EXPECT_EQ(connectors->GetConnectorById(4)->ReceiveCount(), 0);
    EXPECT_EQ(users->Count(), 5) << "listed until its connection is gone";
    Logout(3);
    EXPECT_EQ(users->Count(), 4);
}

TEST_F(UserListFixture, BroadcastsReachTheirPlayers) {
    TManager* map2 = AddMap(2, 600, 600);
    map2->boWeather = 1;
    harness::CharacterSpec spec;
    spec.Name = "Bora";
    spec.ServerId = 2;
    Login(1, "Sojin");
    Login(2, harness::BuildCharacterRecord(spec));
    // Takes away what the logins sent, so the codes below belong to the broadcasts alone.
    Messages(1);
    Messages(2);
    // A map number of -1 reaches players on both maps, while 2 reaches only Bora's.
    users->SendSoundEffect("9367.wav", -1);
    EXPECT_EQ(Codes(Messages(1)), std::vector<int>{41});
    EXPECT_EQ(Codes(Messages(2)), std::vector<int>{41});
    users->SendSoundEffect("9367.wav", 2);
    EXPECT_TRUE(Messages(1).empty());
    EXPECT_EQ(Codes(Messages(2)), std::vector<int>{41});
    // No guild has allies yet: not even the guild's own member online hears it.
    Login(3, harness::BuildFullRecord(harness::DemoCharacter("Hanul")));
    ASSERT_EQ(users->GetUserByName("Hanul")->GuildName, "Cheongryong");
    AllGatePackets();
    const ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};
    users->SendAllyMessage("Cheongryong", "x");
    EXPECT_TRUE(AllGatePackets().empty());
    users->SendMapMessage(1, "m", 2);
    EXPECT_EQ(Codes(Messages(1)), std::vector<int>{4});
    // The notice goes once through each gate, to all of its clients.
    AddGate();
    users->SendNoticeMessage("n", 1);
    int toAll = 0;
    for (const auto& p : AllGatePackets()) toAll += p.Msg == 5 ? 1 : 0;
    // Two gates give two packets although three players are online: the count follows gates, not
    // players.
    EXPECT_EQ(toAll, 2);
    std::string count;
    users->GetConnectionCountText(count);
    EXPECT_EQ(count.back(), '\r');
}

// A line to one player by name, as the player connections send it: the notice server's kick
// tells the player before its gate is asked to close it.
TEST_F(UserListFixture, ALineToOnePlayerByNameAndTheNoticeKick) {
    ASSERT_NE(Login(1, "Sojin"), nullptr);
    ASSERT_NE(Login(2, "Hanul"), nullptr);
    AllGatePackets();
    EXPECT_TRUE(userlist::SendChatMessage("Hanul", "x", 0));
    EXPECT_TRUE(Messages(1).empty());
    const auto to2 = Records(2);
    ASSERT_EQ(to2.size(), 1u);
    ASSERT_NE(harness::As<harness::SmChatMessage>(to2[0]), nullptr);
    EXPECT_EQ(harness::As<harness::SmChatMessage>(to2[0])->Text, "x");
    EXPECT_FALSE(userlist::SendChatMessage("hanul", "x", 0)) << "names match exactly";
    EXPECT_TRUE(AllGatePackets().empty());

    // The kick holds its code in byte 0, the name's length in byte 22 and the name itself from
    // byte 23; the other bytes stay zero.
    uint8_t kick[kNoticeDataSize] = {NOTICE_KICKUSER};
    kick[22] = 5;
    std::memcpy(&kick[23], "Sojin", 5);
    connectors->NoticeProc(NOTICE_COMMAND, kick, sizeof kick);
    std::vector<std::pair<uint8_t, std::string>> seen;  // gate message, chat text
    for (const auto& p : AllGatePackets()) {
        std::string text;
        // The record starts after two leading bytes, and the size test makes sure something is
        // left to read behind them.
        if (p.Msg == 3 && p.Id == 1 && p.Data.size() > 2) {
            const auto r = harness::ReadServerMessage({p.Data.begin() + 2, p.Data.end()});
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) text = c->Text;
        }
        // Every packet for the kicked player is kept in order, so an extra one, or a close ahead
        // of the text, fails the comparison.
        if (p.Id == 1) seen.push_back({p.Msg, text});
    }
    const std::vector<std::pair<uint8_t, std::string>> expected = {
        {3, TranslateText(K("중복 접속, 또는 사용시간초과로 인해서 접속이 끊어집니다"))}, {GATE_CLOSECONNECT, ""}};
    EXPECT_EQ(seen, expected);

    // Without a list nobody is told.
    ScopedGlobal<TUserList> none{UserList, nullptr};
    EXPECT_FALSE(userlist::SendChatMessage("Hanul", "x", 0));
    EXPECT_FALSE(userlist::InitialLayer("Nobody", connectors->GetConnectorById(2)));
}

TEST_F(UserListFixture, ExportTellsWhetherItWrote) {
    testsupport::TempDir dir;
    Login(1, "Sojin");
    EXPECT_TRUE(users->ExportUserInfo(dir.File("USERINFO.SDB"), "Gm"));
    // The heading is 36 characters plus the two of the line end, hence 38.
    EXPECT_EQ(dir.Read("USERINFO.SDB").substr(0, 38), "Name,MasterName,Guild,Map,X,Y,IpAddr\r\n");
    dir.Write("plain", "x");
    // A folder that cannot be written (here: a file in its place) gives false.
    EXPECT_FALSE(users->ExportUserInfo(dir.File("plain") + "/USERINFO.SDB", "Gm"));
}

}  // namespace

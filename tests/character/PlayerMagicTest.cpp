// The player object over its martial arts: the client windows of the arts and the power
// grade, the training messages, and what a clicked player shows of its arts.
#include "common/character/MagicTestAccess.h"
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "frame/uVyrString.h"
#include "gamedata/svDescription.h"
#include "harness/ClientMessages.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"
#include "world/ObjectIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a CP949 literal into the text a client record carries, so the expected strings below go
// through the same translation as the sent ones.
std::string T(std::string_view cp949) { return TranslateText(cp949); }

// One player logged in on connection 1 of a one-map world. Tests reach it by client message
// through Send, or by field message through Field, and read the answers with Chat.
struct PlayerMagicTest : ::testing::Test {
    PlayerWorld world;
    TManager* map1 = world.AddMap(1);
    TUser* user = nullptr;
    uint32_t tick = 1000;

    PlayerMagicTest() {
        harness::CharacterSpec spec;
        spec.Name = "Sojin";
        spec.X = spec.Y = 100;
        user = world.Login(1, harness::BuildCharacterRecord(spec));
        // Drops what the login sent, so the first Chat of a test holds only what that test caused.
        world.Messages(1);
    }
    // Each message a second after the last: no gap drops it.
    void Send(const std::vector<uint8_t>& body) {
        tick += 100;
        TickClock::SetTicks(tick);
        // The body is copied into a heap block of exactly its size, or one byte when empty, so a
        // handler reading past the end leaves the allocation, where a memory checker can see it.
        auto exact = std::make_unique<uint8_t[]>(std::max<size_t>(body.size(), 1));
        std::copy(body.begin(), body.end(), exact.get());
        user->MessageProcess(exact.get(), body.size());
    }
    // Reading takes the pending records, so each call returns only the chat since the last one and
    // an exact comparison also rules out extra messages.
    std::vector<std::string> Chat() {
        std::vector<std::string> out;
        for (const auto& r : world.Records(1))
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    // Calls the handler directly, with the player as the addressed object and the sender on the
    // player's own cell. The sub data goes in by reference, so a handler's reply can be read from
    // it afterwards.
    int32_t Field(uint16_t msg, TSubData& sub, int32_t senderId) {
        TBasicData sender;
        sender.Id = senderId;
        sender.X = user->BasicData.X;
        sender.Y = user->BasicData.Y;
        return user->FieldProc(user->BasicData.Id, msg, sender, sub);
    }
};

TEST_F(PlayerMagicTest, PowerGradeWindowIsRefusedWhereTheMapHasNoPowerLevel) {
    ASSERT_NE(user, nullptr);
    map1->boUsePowerLevel = 0;
    const int32_t grade = user->HaveMagic->GetPowerGrade();
    for (uint16_t slot : {0, 1}) {
        SCOPED_TRACE(slot);
        harness::ClickData click;
        click.Window = 16;
        click.Slot = slot;
        Send(harness::WriteClick(click));
        EXPECT_EQ(Chat(), std::vector<std::string>{T(K("원기를 사용할 수 없습니다"))});
        EXPECT_EQ(user->HaveMagic->GetPowerGrade(), grade);
    }
}

TEST_F(PlayerMagicTest, TrainingMessagesWithoutTheirArtChangeNothing) {
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->HaveMagic->AttackMagic(), nullptr);
    // 77 is a marker: a handler that stored any other training result would show, even if it
    // stored zero.
    user->TrainResult = 77;
    for (uint16_t msg : {FM_ADDATTACKEXP, FM_ADDPALMEXP, FM_ADDPROTECTEXP}) {
        SCOPED_TRACE(msg);
        TSubData sub;
        sub.ExpData.Exp = 10000;
        sub.HitData.SkillCap = 1;  // would refuse with a text if an art were there
        Field(msg, sub, 10001);
        EXPECT_TRUE(Chat().empty());
        EXPECT_EQ(user->TrainResult, 77);
    }
}

TEST_F(PlayerMagicTest, AClickedPlayerListsTheArtsInUse) {
    ASSERT_NE(user, nullptr);
    TSubData sub;
    Field(FM_CLICK, sub, 10001);
    const std::string line = T(K("사용무공: ")) + user->HaveMagic->GetUsingMagicNames() + "\r";
    EXPECT_NE(sub.Text.find(line), std::string::npos) << sub.Text;
    // Comparing two truth values checks both directions: the grade line must be present above
    // grade 0 and absent at grade 0.
    EXPECT_EQ(sub.Text.find(T(K("원기등급:  "))) != std::string::npos, user->HaveMagic->GetPowerGrade() > 0);
}

TEST_F(PlayerMagicTest, AClickOnAHeldArtTellsItsDescription) {
    ASSERT_NE(user, nullptr);
    TMagicData art;
    art.Name.Set("FENCING");
    art.MagicType = 1;
    art.SkillLevel = 4321;
    // The art goes straight into learned slot 3, so the test does not depend on how arts are
    // learned.
    THaveMagicTestAccess::Put(*user->HaveMagic, TMagicGroup::Learned, 3, art);
    const std::string description = GetMagicDataInfo(art);
    // With an empty description the told case would no longer prove that the art was described.
    ASSERT_FALSE(description.empty());
    struct Case {
        uint8_t window;
        uint16_t slot;
        bool told;
    };
    // Only window 5 with slot 3 names the art. The same slot under another window stays silent,
    // and so do the empty slot 4 and the far slots 30 and 65535.
    for (const Case c : {Case{5, 3, true}, Case{5, 4, false}, Case{4, 3, false}, Case{15, 3, false}, Case{24, 3, false},
                         Case{5, 30, false}, Case{5, 65535, false}, Case{2, 3, false}}) {
        SCOPED_TRACE(::testing::Message() << int(c.window) << "/" << c.slot);
        harness::ClickData click;
        click.Window = c.window;
        click.Slot = c.slot;
        Send(harness::WriteClick(click));
        EXPECT_EQ(Chat(), c.told ? std::vector<std::string>{description} : std::vector<std::string>{});
    }
}

}  // namespace

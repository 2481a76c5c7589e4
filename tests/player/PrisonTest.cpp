// Prisoners as players: an online one is told and closed when entered, a login of a prisoner
// starts on the prison map with the prison lines, and each minute there is served until the
// release takes the player out with his prison item.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "character/uUserSub.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svPrison.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

namespace {

// Expected texts are written in UTF-8 here but compared with what the server sends, which is
// CP949, so each literal passes through this first.
std::string C(const char* utf8) { return Cp949FromUtf8(utf8); }

// One chat message as the tests compare it: the text still in CP949, and the style number that
// ChatLines works back from the two colours. The defaulted comparison lets whole vectors be
// checked for content and order at once.
struct Line {
    std::string text;
    uint8_t style;
    bool operator==(const Line&) const = default;
};
// GoogleTest finds this by argument lookup when a comparison fails. The text goes back to UTF-8 to
// be readable, and the style is cast because a uint8_t would print as a character.
void PrintTo(const Line& l, std::ostream* os) { *os << int(l.style) << ":" << Utf8FromCp949(l.text); }

// Members are destroyed in reverse order, so the directory, declared first, is still there when
// the registry goes. Keep it above the registry.
struct PrisonPlayerTest : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};  // the registry writes its file at its end
    TManager* town = AddMap(1, 600, 600);
    TManager* prison = AddMap(3, 96, 96);
    ScopedGlobal<TPrisonClass> registry{PrisonClass, std::make_unique<TPrisonClass>()};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};

    // The target fields say where a released prisoner goes: map 1 at 500,500, which the release
    // test checks. TAG and SEAL share kind 46, so that test can tell taking one prison item from
    // taking them all.
    PrisonPlayerTest() {
        prison->boPrison = 1;
        prison->TargetServerID = 1;
        prison->TargetX = 500;
        prison->TargetY = 500;
        items->LoadItemsFromBytes("Name,ViewName,Kind,\r\nHERB,Herb,13,\r\nTAG,Tag,46,\r\nSEAL,Seal,46,\r\n");
    }

    // The chat lines of a message list with the style their colours tell.
    static std::vector<Line> ChatLines(const std::vector<ServerMessage>& ms) {
        std::vector<Line> lines;
        for (const auto& m : ms) {
            // The record is kept in a local because the pointer taken from it below is used until
            // the end of the pass.
            const harness::ServerRecord r = m.Read();
            const auto* chat = harness::As<harness::SmChatMessage>(r);
            if (!chat) continue;
            // A message carries colours and no style number, so styles 0 to 3 are tried in turn. A
            // chat line whose colours match none of them is left out of the result.
            for (uint8_t style = 0; style < 4; ++style) {
                uint16_t fore = 0, back = 0;
                ChatStyleColors(style, fore, back);
                if (fore == chat->Fore && back == chat->Back) {
                    lines.push_back({chat->Text, style});
                    // One message gives one line at most; if two styles shared their colours, the
                    // lower number would win.
                    break;
                }
            }
        }
        return lines;
    }
    // Logs in through a full character record, so that the items lie in chosen slots: the array
    // index is the slot number.
    TUser* LoginWith(uint32_t id, const std::string& name, std::array<harness::RecordItem, 30> have = {}) {
        harness::FullCharacter c;
        c.Login.Name = name;
        c.Have = have;
        return Login(id, harness::BuildFullRecord(c));
    }
};

TEST_F(PrisonPlayerTest, AnOnlinePrisonerIsToldThenClosedAnOfflineOneOnlyEntered) {
    ASSERT_NE(Login(1, "Hanul"), nullptr);
    // Drops the packets of the login itself, so that the count below covers only what the sentence
    // caused.
    AllGatePackets();
    EXPECT_EQ(PrisonClass->AddPrisoner("Hanul", "A1", "spam"), "");
    std::vector<harness::GatePacket> packets = AllGatePackets();
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[0].Msg, 3);
    // The packet's data has two bytes in front of the message; they are skipped so that ChatLines
    // can read it.
    const ServerMessage told{1, {packets[0].Data.begin() + 2, packets[0].Data.end()}};
    EXPECT_EQ(ChatLines({told}), (std::vector<Line>{{C("지금부터 유배지에 수감됩니다. 다시 접속 해 주세요"), 2}}));
    // The close must come second: a connection closed first could no longer show the notice.
    EXPECT_EQ(packets[1].Msg, GATE_CLOSECONNECT);
    EXPECT_EQ(packets[1].Id, 1u);

    // Doyun never logged in, so there is nobody to tell or close, yet he counts as the second
    // prisoner.
    EXPECT_EQ(PrisonClass->AddPrisoner("Doyun", "B1", ""), "");
    EXPECT_TRUE(AllGatePackets().empty());
    EXPECT_EQ(PrisonClass->Count(), 2);
}

TEST_F(PrisonPlayerTest, PrisonersStartOnTheFirstPrisonMapWithThePrisonLines) {
    AddMap(4, 96, 96)->boPrison = 1;  // a later prison map is never chosen
    for (const char* name : {"Doyun", "Bora", "Sojin"}) ASSERT_EQ(PrisonClass->AddPrisoner(name, "A1", ""), "");
    // The default term is 3 days, 4320 minutes. With 100 served, 4220 remain: 2 days (2880), 22
    // hours (1320) and 20 minutes, as the last expected line says.
    PrisonClass->AddElapsedTime("Doyun", 100);

    // The record places him on map 1 at 500,500; the login must override both map and cell, as
    // that cell lies outside a 96 by 96 map.
    TUser* doyun = LoginAt(1, "Doyun", 1, 500, 500);
    ASSERT_NE(doyun, nullptr);
    EXPECT_EQ(doyun->Manager, prison);
    const std::vector<ServerMessage> ms = Messages(1);
    const auto newMap =
        std::find_if(ms.begin(), ms.end(), [](const ServerMessage& m) { return m.Code() == SM_NEWMAP; });
    ASSERT_NE(newMap, ms.end());
    const harness::ServerRecord record = newMap->Read();
    const auto* shown = harness::As<harness::SmNewMap>(record);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->MapName, "map3");
    EXPECT_EQ(shown->X, 61);
    EXPECT_EQ(shown->Y, 77);
    // Only what follows the new map message counts, so prison lines sent before the map was shown
    // would fail the comparison.
    std::vector<Line> lines = ChatLines(std::vector<ServerMessage>(newMap, ms.end()));
    std::erase_if(lines, [](const Line& l) { return l.style != 0; });
    EXPECT_EQ(lines, (std::vector<Line>{{C("유배지에 수감되었습니다"), 0},
                                        {C("@수감정보 명령으로 수감시간을 확인할 수 있습니다"), 0},
                                        {C("수감시간(3일0시간0분) 남은시간(2일22시간20분)"), 0}}));

    // A prisoner who left from the prison map keeps his cell there.
    TUser* bora = LoginAt(2, "Bora", 3, 40, 41);
    ASSERT_NE(bora, nullptr);
    EXPECT_EQ(bora->Manager, prison);
    EXPECT_EQ(bora->BasicData.X, 40);
    EXPECT_EQ(bora->BasicData.Y, 41);
    // Somebody else on the prison map hears no prison lines.
    ASSERT_NE(LoginAt(3, "Hanul", 3, 50, 50), nullptr);
    for (const Line& l : ChatLines(Messages(3))) EXPECT_NE(l.text, C("유배지에 수감되었습니다"));

    // Without a prison map a prisoner starts like anybody else.
    prison->boPrison = 0;
    // Both flags must go: with only the first cleared, map 4 would be the prison map to start on.
    maps->GetManagerByServerId(4)->boPrison = 0;
    TUser* sojin = LoginAt(4, "Sojin", 1, 500, 500);
    ASSERT_NE(sojin, nullptr);
    EXPECT_EQ(sojin->Manager, town);
}

TEST_F(PrisonPlayerTest, EachMinuteIsServedAndTheReleaseTakesThePrisonItemAndEndsTheUpdate) {
    ASSERT_EQ(PrisonClass->AddPrisoner("Doyun", "A1", ""), "");
    // Cuts the term to two minutes, so the second minute served is also the release.
    ASSERT_EQ(PrisonClass->SetPrisonTime("Doyun", "2", ""), "");
    TUser* doyun = LoginWith(
        1, "Doyun", {harness::RecordItem{"HERB", 3}, harness::RecordItem{"TAG", 1}, harness::RecordItem{"SEAL", 1}});
    ASSERT_NE(doyun, nullptr);
    ASSERT_EQ(doyun->Manager, prison);
    // The times below are counted from here. A minute is 6000 ticks: 5999 serves nothing, 6000
    // serves the first minute and 12000 the second.
    const uint32_t login = CurTick();
    Messages(1);
    doyun->Update(login + 5999);
    EXPECT_EQ(PrisonClass->FindPrisoner("Doyun")->ElaspedTime, 0);
    doyun->Update(login + 6000);
    EXPECT_EQ(PrisonClass->FindPrisoner("Doyun")->ElaspedTime, 1);
    EXPECT_EQ(doyun->Manager, prison);
    Messages(1);

    // The release comes with the save due: the save waits for a later update.
    doyun->SaveTick = login + 12000 - 60000;
    doyun->Update(login + 12000);
    EXPECT_EQ(PrisonClass->FindPrisoner("Doyun"), nullptr);
    // An unchanged tick shows that the update ended with the release and did not go on to save.
    EXPECT_EQ(doyun->SaveTick, login + 12000 - 60000);
    // The release only notes the target and raises the flag; the update at 12001 carries out the
    // move, so the new map and cell are checked after that one.
    EXPECT_EQ(doyun->ServerId, 1);
    EXPECT_TRUE(doyun->boMoveMap);
    std::vector<Line> told = ChatLines(Messages(1));
    std::erase_if(told, [](const Line& l) { return l.style != 0; });  // the age the minutes gave
    EXPECT_EQ(told, (std::vector<Line>{{C("유배지에서 풀려났습니다"), 0},
                                       {C("다시 유배지에 오지 않도록 매너게임 부탁합니다"), 0}}));
    TItemData slot;
    EXPECT_TRUE(doyun->HaveItem->ViewItem(0, slot));
    // TAG in slot 1 is gone, while HERB before it and SEAL behind it, of the same kind as TAG,
    // stay in their slots.
    EXPECT_FALSE(doyun->HaveItem->ViewItem(1, slot)) << "the first prison item is taken";
    EXPECT_TRUE(doyun->HaveItem->ViewItem(2, slot));
    doyun->Update(login + 12001);
    EXPECT_EQ(doyun->Manager, town);
    EXPECT_EQ(doyun->BasicData.X, 500);
    EXPECT_EQ(doyun->BasicData.Y, 500);
}

}  // namespace

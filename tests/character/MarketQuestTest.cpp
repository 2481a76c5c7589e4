// The personal-market slots and the quest values: what the record brings is loaded, shown and
// saved back as it came, and nothing a client or an item removal does reaches the slots.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svJob.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The two rows differ on purpose: HERB stacks and has no wear data, while COAT carries the colour
// 3, shape 321 and armour 7 that the tests check against. The added attribute rows hold index
// times 4, so a loaded value of 12 can have come from row 3 and no other.
std::unique_ptr<TItemClass> Items() {
    auto t = std::make_unique<TItemClass>();
    t->LoadItemsFromBytes(MakeTable(
        "Name", TItemClass::ItemColumns(),
        {{"HERB", {{"ViewName", "Herb"}, {"Kind", "13"}, {"boDouble", "TRUE"}, {"Color", "1"}, {"Price", "10"}}},
         {"COAT",
          {{"ViewName", "Coat"},
           {"Kind", "6"},
           {"WearPos", "6"},
           {"WearShape", "16"},
           {"RoleType", "2"},
           {"Shape", "321"},
           {"Color", "3"},
           {"ArmorBody", "7"},
           {"Durability", "90"},
           {"Price", "300"}}}}));
    std::vector<FixtureRow> attrib;
    for (int r = 1; r <= 3; ++r) attrib.push_back({std::to_string(r), {{"ApproachAvoid", std::to_string(r * 4)}}});
    t->LoadAddAttribFromBytes(1, MakeTable("Index", TItemClass::AddAttribColumns(), attrib));  // worn at 6, role 2
    return t;
}

// The single upgrade row is for upgrade 2 with an ArmorBody of 100, which is the upgrade the
// market coat carries. With it the coat's base armour of 7 is expected to load as 14.
std::unique_ptr<TJobClass> Jobs() {
    auto j = std::make_unique<TJobClass>();
    j->LoadFromBytes(
        MakeTable("Index", TJobClass::GradeColumns(), {{"1", {{"Grade", "0"}}}}),
        MakeTable("Index", TJobClass::TalentColumns(), {}),
        MakeTable("Index", TJobClass::UpgradeColumns(), {{"1", {{"Upgrade", "2"}, {"ArmorBody", "100"}}}}));
    return j;
}

// The stride of one market entry in the record. Slot 3, for example, starts 108 bytes after the
// start of MarketItemArr.
constexpr size_t kMarketSlotSize = 36;

// One character on connection 1 is enough here, so the fixture inherits the world and keeps a
// plain pointer to the user that it does not own. Both tables are put in their globals while the
// fixture is built, before a login can look up an item or an upgrade.
struct MarketQuestTest : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1);
    ScopedGlobal<TItemClass> items{ItemClass, Items()};
    ScopedGlobal<TJobClass> jobs{JobClass, Jobs()};
    TUser* user = nullptr;

    static harness::FullCharacter Character() {
        harness::FullCharacter c;
        c.Login.Name = "Trader";
        c.Login.X = c.Login.Y = 100;
        // Every field of its own, a price and the upgrade and attribute that change the loaded piece.
        c.Market[3] = {"COAT", 2, 5, 90, 61, 2, 3, 123456};
        return c;
    }
    // Logs the character in and answers what the client got.
    std::vector<ServerMessage> Enter(const harness::FullCharacter& c) {
        // The login is given a freshly built record, so a test can build the same character again
        // and compare the saved bytes with that second copy.
        user = Login(1, harness::BuildFullRecord(c));
        EXPECT_NE(user, nullptr);
        return Messages(1);
    }
    // The record as the logout leaves it for the database.
    Bytes LeaveAndSave() {
        // FinalLayer writes into the connector's record, so the bytes are copied out after it has
        // run. An unknown connection gives an empty result, which callers can tell from a real
        // record by its size.
        TConnector* c = connectors->GetConnectorById(1);
        if (!c) return {};
        users->FinalLayer(c);
        return Bytes(c->Record().begin(), c->Record().end());
    }
    // The record has to be a full one, since the slot's place is computed from the start of the
    // market block without looking at the size.
    static Bytes MarketSlot(const Bytes& record, int slot) {
        const size_t at = harness::RecordOffset("MarketItemArr") + kMarketSlotSize * size_t(slot);
        return Bytes(record.begin() + long(at), record.begin() + long(at + kMarketSlotSize));
    }
    // The order of arrival is kept. The tests rely on it when they use the position in the result
    // as the slot number.
    static std::vector<ServerMessage> MarketMessages(const std::vector<ServerMessage>& ms) {
        std::vector<ServerMessage> out;
        for (const auto& m : ms)
            if (m.Code() == SM_MARKETITEM) out.push_back(m);
        return out;
    }
};

// Builds the expected message by hand, so the layout is checked independently of the server's own
// packing: code, slot, 19 name bytes, count, colour, shape and price, which is 1 + 1 + 19 + 4 + 1
// + 2 + 4 = 32 bytes.
Bytes MarketItemBytes(uint8_t slot, std::string_view viewName, uint32_t count, uint8_t color, uint16_t shape,
                      uint32_t price) {
    Bytes b{SM_MARKETITEM, slot};
    // A short name is padded with zeros and a long one is cut at 19 bytes, so the fields after it
    // stay at fixed places.
    for (size_t i = 0; i < 19; ++i) b.push_back(i < viewName.size() ? uint8_t(viewName[i]) : 0);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(count >> (8 * i)));
    b.push_back(color);
    // Numbers go low byte first. Shape 321 is 0x0141 and becomes 41 01; price 123456 is 0x0001E240
    // and becomes 40 E2 01 00.
    b.push_back(uint8_t(shape));
    b.push_back(uint8_t(shape >> 8));
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(price >> (8 * i)));
    return b;
}

TEST_F(MarketQuestTest, ASlotWithEveryFieldComesBackByteForByteAndAllTenAreShown) {
    const harness::FullCharacter c = Character();
    const Bytes in = harness::BuildFullRecord(c);
    const std::vector<ServerMessage> shown = MarketMessages(Enter(c));

    // The count has to be right before the loop indexes the messages, so a wrong one ends the test
    // here.
    ASSERT_EQ(shown.size(), 10u);
    for (uint8_t s = 0; s < 10; ++s) {
        SCOPED_TRACE(int(s));
        // The colour expected for slot 3 is the record's 5 and not the table's 3, while the shape
        // comes from the table. The other nine slots are announced too, with blank name and zeros.
        const Bytes expected =
            s == 3 ? MarketItemBytes(3, "Coat", 2, 5, 321, 123456) : MarketItemBytes(s, "", 0, 0, 0, 0);
        EXPECT_EQ(shown[s].Body, expected);
        EXPECT_EQ(shown[s].Body.size(), 32u);
    }

    // The loaded piece carries the price, its upgrade bonus and its added attribute's row.
    TItemData piece;
    ASSERT_TRUE(user->HaveMarket->ViewItem(3, piece));
    EXPECT_EQ(piece.Price, 123456);
    // Base armour 7 plus the upgrade row's 100 gives 14, a doubling.
    EXPECT_EQ(piece.LifeData.ArmorBody, 14);
    // Attribute row 3 holds 3 * 4 = 12.
    EXPECT_EQ(piece.AddAttribData.ApproachAvoid.Value, 12);
    EXPECT_FALSE(user->HaveMarket->ViewItem(4, piece));
    EXPECT_FALSE(user->IsMarketOpen());
    // No slot counts as usable although slot 3 holds a piece: loading the market does not open it
    // for use.
    EXPECT_EQ(user->HaveMarket->GetUsableSlots(), 0);

    const Bytes out = LeaveAndSave();
    // Equal sizes come first, because the slot comparison below cuts both records at the same
    // offsets.
    ASSERT_EQ(out.size(), in.size());
    for (int s = 0; s < 10; ++s) EXPECT_EQ(MarketSlot(out, s), MarketSlot(in, s)) << s;
}

// The player sees an empty slot; the record keeps the entry as it came.
TEST_F(MarketQuestTest, AnItemTheTableLacksShowsEmptyAndSavesAsItCame) {
    harness::FullCharacter c = Character();
    // The name is absent from the item table, and the price differs from the usual one so that the
    // saved bytes cannot be mistaken for the default character's.
    c.Market[3] = {"NOSUCHCOAT", 4, 5, 90, 61, 2, 3, 777};
    const Bytes in = harness::BuildFullRecord(c);
    const std::vector<ServerMessage> shown = MarketMessages(Enter(c));

    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[3].Body, MarketItemBytes(3, "", 0, 0, 0, 0));
    TItemData piece;
    EXPECT_FALSE(user->HaveMarket->ViewItem(3, piece));
    // Counted after both the login and the ViewItem above, so looking at the slot again must not
    // log the name a second time.
    EXPECT_EQ(log.Count("Item Not Found NOSUCHCOAT"), 1u);
    EXPECT_EQ(MarketSlot(LeaveAndSave(), 3), MarketSlot(in, 3));
}

TEST_F(MarketQuestTest, TheMarketMessagesChangeNothingAndSendNothing) {
    Enter(Character());
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"open or close the stall", harness::WriteMarket()},
        {"put an item up for sale", harness::WriteMyMarketItem()},
    };
    for (const auto& m : cases) {
        SCOPED_TRACE(m.what);
        TickClock::Advance(100);
        user->MessageProcess(m.body.data(), m.body.size());
        // The start messages were already read by Enter, so whatever is found here would be an
        // answer to this message.
        EXPECT_TRUE(Messages(1).empty());
        EXPECT_FALSE(user->IsMarketOpen());
        EXPECT_EQ(user->GetOpenWindow(), 0);
    }
    const Bytes in = harness::BuildFullRecord(Character());
    EXPECT_EQ(MarketSlot(LeaveAndSave(), 3), MarketSlot(in, 3));
}

TEST_F(MarketQuestTest, TakingAllOfAnItemLeavesTheMarketSlotOfIt) {
    harness::FullCharacter c = Character();
    // The same item name now lies in the inventory and in the market, so a removal by name that
    // also searched the market would be caught.
    c.Have[0] = {"COAT", 1, 3, 90, 90};
    const Bytes in = harness::BuildFullRecord(c);
    Enter(c);

    // What the script word "getsenderallitem" does: the item is removed everywhere by name.
    user->GetAllItem("COAT");
    TItemData piece;
    EXPECT_FALSE(user->HaveItem->ViewItem(0, piece));
    ASSERT_TRUE(user->HaveMarket->ViewItem(3, piece));
    // The market's count of 2 is untouched, where the inventory held 1.
    EXPECT_EQ(piece.Count, 2);
    EXPECT_EQ(MarketSlot(LeaveAndSave(), 3), MarketSlot(in, 3));
}

TEST_F(MarketQuestTest, QuestValuesLoadAtLoginAndTheirChangesReachTheRecordAtLogout) {
    harness::FullCharacter c = Character();
    // The values cover a negative number and the largest 32-bit signed one, so a field read as
    // unsigned or too narrow would show.
    c.CompleteQuest = 3;
    c.CurrentQuest = -4;
    c.QuestStr = "step two";
    c.FirstQuest = 2147483647;
    Enter(c);
    const TUserQuestClass& quest = *user->Quest;
    EXPECT_EQ(quest.GetCompleteQuest(), 3);
    EXPECT_EQ(quest.GetCurrentQuest(), -4);
    EXPECT_EQ(quest.GetQuestStr(), "step two");
    EXPECT_EQ(quest.GetFirstQuest(), 2147483647);

    user->Quest->SetCompleteQuest(7);
    user->Quest->SetCurrentQuest(8);
    // Ten Korean letters are 20 bytes: the record holds the first nine.
    const std::string korean = Cp949FromUtf8("가나다라마바사아자차");
    user->Quest->SetQuestStr(korean);
    // Nine letters of two bytes make 18. The cut already happens in the setter, so the running
    // game and the record hold the same text.
    EXPECT_EQ(quest.GetQuestStr(), korean.substr(0, 18));
    // Zero replaces the largest value, which shows that a cleared field is written over the old
    // one and not skipped.
    user->Quest->SetFirstQuest(0);

    const Bytes out = LeaveAndSave();
    ASSERT_FALSE(out.empty());
    // The saved bytes are put back into a record and read through the accessor, so the check goes
    // by field and not by offset.
    TDBRecord saved{};
    std::copy(out.begin(), out.end(), saved.begin());
    const TDBRecordAccess r(saved);
    EXPECT_EQ(r.CompleteQuest(), 7);
    EXPECT_EQ(r.CurrentQuest(), 8);
    EXPECT_EQ(r.QuestStr(), korean.substr(0, 18));
    EXPECT_EQ(r.FirstQuest(), 0);
}

}  // namespace

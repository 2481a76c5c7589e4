// The player object over its attributes, inventory and worn equipment: the record blocks
// through login, save and logout, the appearance at start, the field messages that give,
// take and refill, the locked inventory, the map's life effects, and combat on the real pools.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "frame/FrameGlobals.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "harness/FakeLinkPeer.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/ItemObj.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::ItemKey;
using harness::ItemLedger;
using harness::RecordItem;

// A small table in the loader's own text form, with CRLF after each row. NeedItem, NotHaveItem,
// DelItem and AddItem hold NAME:count pairs joined by colons, so BOX gives one REWARD and five
// HERB. QUEST and KEEPER both list a TOKEN to delete and differ in SpecialKind, and GHOST names an
// item that has no row here. The last column is the sound number that the sound tests expect as
// "31.wav" and "12.wav".
const char* const kItemTable =
    "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,WearPos,WearShape,"
    "HitType,Attribute,NeedItem,NotHaveItem,DelItem,AddItem,SpecialKind,HitMotion,SoundEvent,\r\n"
    "GOLD,Gold,0,TRUE,1,1,0,FALSE,0,0,0,0,0,0,,,,,0,0,,\r\n"
    "HERB,Herb,13,TRUE,1,10,0,FALSE,0,0,0,0,0,0,,,,,0,0,31,\r\n"
    "TOKEN,Token,0,TRUE,1,0,0,FALSE,0,0,0,0,0,0,,,,,0,0,,\r\n"
    "REWARD,Reward,0,FALSE,1,100,0,FALSE,0,0,0,0,0,0,,,,,0,0,,\r\n"
    "BOX,Box,0,FALSE,1,0,0,FALSE,0,0,0,0,0,0,,,,REWARD:1:HERB:5,0,0,,\r\n"
    "QUEST,Quest,0,FALSE,1,0,0,FALSE,0,0,0,0,0,0,TOKEN:1,,TOKEN:1,REWARD:1,0,0,,\r\n"
    "KEEPER,Keeper,0,FALSE,1,0,0,FALSE,0,0,0,0,0,0,,,TOKEN:1,REWARD:1,8,0,,\r\n"
    "BANNED,Banned,0,FALSE,1,0,0,FALSE,0,0,0,0,0,0,,REWARD:1,,,0,0,,\r\n"
    "GHOST,Ghost,0,FALSE,1,0,0,FALSE,0,0,0,0,0,0,,,,NOSUCHITEM:1,0,0,,\r\n"
    "ROBE,Robe,6,FALSE,1,100,100,FALSE,0,0,2,4,0,0,,,,,0,0,12,\r\n"
    "SWORD,Sword,6,FALSE,1,100,100,FALSE,0,0,9,3,1,0,,,,,0,1,,\r\n"
    "AMULET,Amulet,6,FALSE,1,100,100,FALSE,0,0,3,5,0,1,,,,,0,0,,\r\n"
    "PICK,Pick,27,FALSE,1,100,100,FALSE,0,0,9,6,0,0,,,,,0,0,,\r\n"
    "CANTEEN,Canteen,35,FALSE,1,10,100,TRUE,5000,10,0,0,0,0,,,,,0,0,,\r\n"
    "ELIXIR,Elixir,41,FALSE,1,10,100,TRUE,5000,10,0,0,0,0,,,,,0,0,,\r\n"
    "ARROW,Arrow,7,TRUE,1,1,0,FALSE,0,0,0,0,0,0,,,,,0,0,,\r\n";

// The colour is fixed at 1, as in the table rows, so items from a record and items taken from the
// table count as the same thing in a ledger. The current durability defaults to 0, so a canteen
// must be given its water explicitly.
RecordItem Item(std::string name, int32_t count = 1, uint16_t durability = 0, uint16_t cur = 0) {
    RecordItem r;
    r.Name = std::move(name);
    r.Count = count;
    r.Color = 1;
    r.MaxDurability = durability;
    r.CurDurability = cur;
    return r;
}

// The three trailing values are the same for every key, so the ledgers in these tests tell items
// apart by name.
ItemKey Key(std::string name) { return {std::move(name), 1, 0, 0}; }

// Expected texts pass through the same translation call as the game's texts, so a comparison does
// not depend on the language in use.
std::string T(std::string_view cp949) { return TranslateText(cp949); }

// The world is declared first because the map is created through it. Unlike a fixture with one
// user, this one can hold several characters at once, and most tests measure item movements as the
// difference of two ledgers.
struct PlayerCharacterTest : ::testing::Test {
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    TManager* map1 = world.AddMap(1);
    // Raised at each login, so characters entered in the same test never share a connection id.
    uint32_t nextId = 1;

    // The global item table is created empty with the members and filled here, before a test body
    // can offer or load an item.
    PlayerCharacterTest() { items->LoadItemsFromBytes(kItemTable); }

    static harness::FullCharacter Character(const std::string& name, std::vector<RecordItem> have = {}) {
        harness::FullCharacter c;
        c.Login.Name = name;
        c.Login.X = c.Login.Y = 100;
        // Text in the record is CP949, so the UTF-8 literal is converted first.
        c.Sex = Cp949FromUtf8("남");
        // A default entry in the list leaves its slot empty, which lets a test place an item at a
        // chosen slot. Entries beyond the record's slots are dropped.
        for (size_t i = 0; i < have.size() && i < c.Have.size(); ++i) c.Have[i] = have[i];
        // Whole pools: the life a test takes is then its own.
        c.Pools = {1000, 1000, 1000, 1000, 1000, 0, 0, 0, 1000, 1000, 1000};
        return c;
    }
    // Logs the character in; its start messages are read away.
    TUser* Enter(const harness::FullCharacter& c) {
        const uint32_t id = nextId++;
        TUser* u = world.Login(id, harness::BuildFullRecord(c));
        // A failed login is reported but does not stop the caller, because this function returns a
        // value. The tests therefore assert the pointer themselves before they use it.
        EXPECT_NE(u, nullptr) << c.Login.Name;
        // Later reads then hold just what the test itself caused.
        world.Messages(id);
        return u;
    }
    static uint32_t IdOf(const TUser* u) { return u->Connector->ConnectionId(); }
    // A snapshot by value. Subtracting an earlier one gives the net flow: 5 herbs before and 3
    // after is an entry of -2.
    static ItemLedger Held(const TUser* u) { return ItemLedger().AddInventory(*u->HaveItem); }
    // Reading takes the waiting records away, so a second call for another code would find
    // nothing. A test that needs two codes from one event fetches the records once and uses
    // TextsIn.
    std::vector<std::string> Texts(const TUser* u, uint8_t code) { return TextsIn(world.Records(IdOf(u)), code); }
    static std::vector<std::string> TextsIn(const std::vector<harness::ServerRecord>& records, uint8_t code) {
        std::vector<std::string> out;
        for (const auto& r : records) {
            // Chat and event texts arrive in two different record types, so after the filter by
            // code both are tried.
            if (harness::CodeOf(r) != code) continue;
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) out.push_back(c->Text);
            if (const auto* t = harness::As<harness::SmText>(r)) out.push_back(t->Text);
        }
        return out;
    }
    // A field message from an object beside the player, addressed to it.
    static int32_t Send(TUser* u, uint16_t msg, TSubData& sub, TBasicData sender = {}) {
        // An id of 0 means that no sender was given, and a monster standing on the player's own
        // cell is made up. A sender with its own id is used exactly as passed.
        if (sender.Id == 0) {
            sender.Id = 10001;
            sender.Race = RACE_MONSTER;
            SetFixedText(sender.Name, "Giver");
            sender.X = u->BasicData.X;
            sender.Y = u->BasicData.Y;
        }
        // The return value is the player's answer, where 0 is done and -1 is refused. The data
        // goes by reference, so changes made by the handler are visible to the caller.
        return u->FieldProc(u->BasicData.Id, msg, sender, sub);
    }
    // The item comes from the table with its full data, so its name must have a row there. Only
    // the count is set by the caller.
    static TSubData Offer(const std::string& name, int32_t count) {
        TSubData sub;
        EXPECT_TRUE(ItemClass->GetItemData(name, sub.ItemData)) << name;
        sub.ItemData.Count = count;
        return sub;
    }
    // Other kinds of object in the list fail the cast and are skipped. Added to what players hold,
    // this shows whether an item was moved, lost or duplicated.
    ItemLedger Ground() {
        ItemLedger l;
        for (int32_t i = 0; i < map1->ItemList()->Count(); ++i)
            if (auto* o = dynamic_cast<TItemObject*>(map1->ItemList()->At(i))) l.Add(o->Item());
        return l;
    }
};

// ---------------------------------------------------------------------------------------
// Giving: FM_ADDITEM checks everything before it takes anything.

TEST_F(PlayerCharacterTest, AnOfferedItemIsTakenWholeOrNotAtAll) {
    // Two tokens and 29 rewards fill the 30 slots. Taking one token for QUEST would leave the
    // other in place, so no slot would come free.
    std::vector<RecordItem> full;
    full.push_back(Item("TOKEN", 2));
    while (full.size() < 30) full.push_back(Item("REWARD"));
    // With 29 slots used there is room for the first of BOX's two entries but not for both, so
    // neither may be given.
    std::vector<RecordItem> oneFree = full;
    oneFree.pop_back();
    // Full, with a single token whose taking would free a slot.
    std::vector<RecordItem> lastToken = full;
    lastToken[0] = Item("TOKEN", 1);
    // The flow is the net change in the inventory, and an empty flow means that nothing moved.
    // Each refusal must leave it empty, including those found late, such as the unknown entry of
    // GHOST. The amount 100,000,001 lies one above a hundred million, and 0 is refused at the
    // other end.
    struct Case {
        const char* what;
        std::vector<RecordItem> have;
        std::string offered;
        int32_t count;
        bool locked;
        int32_t result;
        ItemLedger flow;
        std::string text;  // CP949 before translation; empty: none
    } cases[] = {
        {"a plain item", {}, "HERB", 3, false, 0, {{Key("HERB"), 3}}, ""},
        {"a box becomes its contents", {}, "BOX", 1, false, 0, {{Key("REWARD"), 1}, {Key("HERB"), 5}}, ""},
        {"the quest item missing", {}, "QUEST", 1, false, -1, {}, K("퀘스트 아이템이 필요합니다")},
        {"a quest item exchanged",
         {Item("TOKEN", 2)},
         "QUEST",
         1,
         false,
         0,
         {{Key("TOKEN"), -1}, {Key("REWARD"), 1}},
         ""},
        {"special kind 8 keeps the quest item", {Item("TOKEN", 2)}, "KEEPER", 1, false, 0, {{Key("REWARD"), 1}}, ""},
        {"an item it may not join", {Item("REWARD")}, "BANNED", 1, false, -1, {}, K("아이템을 가질 수 없습니다.")},
        {"a full inventory: nothing taken", full, "QUEST", 1, false, -1, {}, ""},
        {"room for one of two entries", oneFree, "BOX", 1, false, -1, {}, ""},
        {"room is judged before anything is taken", lastToken, "QUEST", 1, false, -1, {}, ""},
        {"an entry the table does not know", {}, "GHOST", 1, false, -1, {}, ""},
        {"count 0", {}, "HERB", 0, false, -1, {}, ""},
        {"count 100,000,001", {}, "HERB", 100'000'001, false, -1, {}, ""},
        {"a locked inventory", {Item("TOKEN", 2)}, "QUEST", 1, true, -1, {}, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case logs in its own character, so the starting items are exactly those listed and
        // the names G0, G1 and so on do not clash.
        TUser* u = Enter(Character("G" + std::to_string(n++), c.have));
        ASSERT_NE(u, nullptr);
        // Locked after the login, since the record has to be loaded first.
        u->HaveItem->SetLocked(c.locked);
        const ItemLedger before = Held(u);
        TSubData offer = Offer(c.offered, c.count);
        EXPECT_EQ(Send(u, FM_ADDITEM, offer), c.result);
        EXPECT_EQ(Held(u) - before, c.flow);
        // Fetched once, because both the chat text and the event text are looked for in it.
        const std::vector<harness::ServerRecord> got = world.Records(IdOf(u));
        // An empty text leaves the chat unchecked; it does not claim that the refusal was silent.
        if (!c.text.empty()) {
            EXPECT_EQ(TextsIn(got, harness::sm::ChatMessage), std::vector<std::string>{T(c.text)});
        }
        const std::vector<std::string> events = TextsIn(got, harness::sm::EventText);
        if (c.result == 0) {
            // One line is expected for the offer as a whole, also for BOX, which puts two kinds of
            // item into the inventory.
            EXPECT_EQ(events, std::vector<std::string>{TranslateFormat(
                                  K("%s %d개 획득"), {offer.ItemData.ViewName.View(), offer.ItemData.Count})});
        } else {
            EXPECT_TRUE(events.empty());
        }
        u->HaveItem->SetLocked(false);
    }
}

TEST_F(PlayerCharacterTest, ARopeTiesADeadBodyAndIsAnItemForTheLiving) {
    TUser* u = Enter(Character("Roped"));
    ASSERT_NE(u, nullptr);
    // ROPE has no row in the item table, so the data is filled in by hand and not through Offer.
    TSubData rope;
    rope.ItemData.Name.Set("ROPE");
    rope.ItemData.Count = 1;
    // State 3 is the dead state, and here it changes what the offer means.
    u->CommandChangeCharState(3);
    const ItemLedger before = Held(u);
    EXPECT_EQ(Send(u, FM_ADDITEM, rope), 0);
    // The id is that of the sender Send makes up.
    EXPECT_EQ(u->RopeCarrierId, 10001);
    // The rope was accepted with 0 and yet is not in the inventory.
    EXPECT_EQ(Held(u) - before, ItemLedger());
}

// ---------------------------------------------------------------------------------------
// Taking: slot and item removals, the room question, looting.

TEST_F(PlayerCharacterTest, RemovalsAndTheRoomQuestionAnswerByWhatTheyDid) {
    TUser* u = Enter(Character("Taker", {Item("HERB", 5), Item("REWARD")}));
    ASSERT_NE(u, nullptr);
    // The cases run in order on one player and build on each other. Five herbs less two leaves
    // three, so asking for four is refused; the single REWARD is removed once, and the same
    // request then fails. Slot 30 is one past the last slot, 29.
    struct Case {
        const char* what;
        uint16_t msg;
        int32_t slot, count;
        std::string item;  // FM_DELITEM's item
        int32_t result;
        ItemLedger flow;
    } cases[] = {
        {"two of a slot", FM_DELSLOTITEM, 0, 2, "", 0, {{Key("HERB"), -2}}},
        {"more than the slot holds", FM_DELSLOTITEM, 0, 4, "", -1, {}},
        {"count 0", FM_DELSLOTITEM, 0, 0, "", -1, {}},
        {"count -1", FM_DELSLOTITEM, 0, -1, "", -1, {}},
        {"an empty slot", FM_DELSLOTITEM, 7, 1, "", -1, {}},
        {"slot 30", FM_DELSLOTITEM, 30, 1, "", -1, {}},
        {"an item held", FM_DELITEM, 0, 1, "REWARD", 0, {{Key("REWARD"), -1}}},
        {"an item not held", FM_DELITEM, 0, 1, "REWARD", -1, {}},
        {"room while slots are free", FM_CANADDITEM, 0, 0, "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSubData sub = c.item.empty() ? TSubData{} : Offer(c.item, c.count);
        // The slot removal reads its slot from TargetId and its amount from Count, while
        // FM_DELITEM carries the item itself. Both are filled for every case.
        sub.TargetId = c.slot;
        sub.Count = c.count;
        const ItemLedger before = Held(u);
        EXPECT_EQ(Send(u, c.msg, sub), c.result);
        EXPECT_EQ(Held(u) - before, c.flow);
    }
    // With every slot taken there is no room.
    std::vector<RecordItem> full(30, Item("REWARD"));
    TUser* packed = Enter(Character("Packed", full));
    ASSERT_NE(packed, nullptr);
    TSubData sub;
    EXPECT_EQ(Send(packed, FM_CANADDITEM, sub), -1);
}

TEST_F(PlayerCharacterTest, LootingADeadPlayerMovesOneWholeStackToTheGround) {
    // The stack lies in slot 7 behind seven empty ones, so looting has to find an occupied slot
    // and cannot succeed by looking at the first.
    TUser* u = Enter(Character("Looted", {{}, {}, {}, {}, {}, {}, {}, Item("HERB", 5)}));
    ASSERT_NE(u, nullptr);
    // The looter has an id of its own, so Send does not replace it with the made-up monster.
    TBasicData looter;
    looter.Id = 1;  // a player id, given by the test
    looter.Race = RACE_USER;
    SetFixedText(looter.Name, "Looter");
    looter.X = u->BasicData.X;
    looter.Y = u->BasicData.Y;
    const ItemLedger before = Held(u);
    TSubData sub;
    // The answer is not checked for looting; what counts is that inventory and ground stay as they
    // were.
    Send(u, FM_LOOTITEM, sub, looter);
    EXPECT_EQ(Held(u) - before, ItemLedger()) << "the living keep their things";
    EXPECT_EQ(Ground(), ItemLedger());

    // From here on the player is dead, and the lock is the one thing left that can stop the
    // looting.
    u->CommandChangeCharState(3);
    u->HaveItem->SetLocked(true);
    Send(u, FM_LOOTITEM, sub, looter);
    EXPECT_EQ(Held(u) - before, ItemLedger()) << "a locked inventory gives nothing";
    EXPECT_EQ(Ground(), ItemLedger());

    u->HaveItem->SetLocked(false);
    Send(u, FM_LOOTITEM, sub, looter);
    // The whole stack of five leaves at once, and the same five must appear on the ground.
    EXPECT_EQ(Held(u) - before, ItemLedger({{Key("HERB"), -5}}));
    EXPECT_EQ(Ground(), ItemLedger({{Key("HERB"), 5}})) << "nothing made, nothing lost";
    // The five herbs are one object with a count, not five objects.
    ASSERT_EQ(map1->ItemList()->Count(), 1);
    const auto* dropped = dynamic_cast<TItemObject*>(map1->ItemList()->At(0));
    ASSERT_NE(dropped, nullptr);
    // The dropped item is marked with the looter's name, not with that of the player who lost it.
    EXPECT_EQ(dropped->Item().DropName.View(), "Looter");
    EXPECT_EQ(dropped->BasicData.X, u->BasicData.X);

    // An empty inventory shows the effect and gives nothing.
    Send(u, FM_LOOTITEM, sub, looter);
    EXPECT_EQ(map1->ItemList()->Count(), 1);
}

// Every field message that gives, takes or fills changes nothing while a window holds the
// inventory, and works again once it is released.
TEST_F(PlayerCharacterTest, ALockedInventoryIgnoresEveryFieldMessageThatMovesItems) {
    // The third item is an empty canteen, so that the filling message has something to change.
    TUser* u = Enter(Character("Locked", {Item("HERB", 5), Item("REWARD"), Item("CANTEEN", 1, 100, 0)}));
    ASSERT_NE(u, nullptr);
    // Looting works on a dead player, so without this the looting case would do nothing even when
    // unlocked.
    u->CommandChangeCharState(3);
    // A ledger of counts would miss a canteen being filled, so the count and durability are folded
    // into one number: an empty canteen gives 1000 and a full one 1100. The slots are kept in
    // order, so a mere move between slots shows as well.
    const auto record = [&] {
        THaveItemClass::TSlots slots;
        u->HaveItem->CopySlots(slots);
        std::vector<std::pair<std::string, int32_t>> out;
        for (const auto& s : slots) out.push_back({std::string(s.Name.View()), s.Count * 1000 + s.CurDurability});
        return out;
    };
    struct Case {
        const char* what;
        uint16_t msg;
        std::string item;
        int32_t slot, count;
    } cases[] = {
        {"FM_ADDITEM", FM_ADDITEM, "HERB", 0, 1},   {"FM_DELSLOTITEM", FM_DELSLOTITEM, "", 0, 1},
        {"FM_DELITEM", FM_DELITEM, "REWARD", 0, 1}, {"FM_CANADDITEM", FM_CANADDITEM, "", 0, 0},
        {"FM_FILLWATER", FM_FILLWATER, "", 0, 0},   {"FM_LOOTITEM", FM_LOOTITEM, "", 0, 0},
    };
    // The locked round goes first. It must change nothing, so the unlocked round starts with every
    // item still there.
    for (const bool locked : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (locked ? " locked" : " unlocked"));
            u->HaveItem->SetLocked(locked);
            const auto slots = record();
            const ItemLedger ground = Ground();
            TSubData sub = c.item.empty() ? TSubData{} : Offer(c.item, c.count);
            sub.TargetId = c.slot;
            sub.Count = c.count;
            const int32_t result = Send(u, c.msg, sub);
            // Released before the checks, so each case sets the lock it needs from the same state.
            u->HaveItem->SetLocked(false);
            if (locked) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(record(), slots);
                EXPECT_EQ(Ground(), ground);
            } else {
                // The messages show success in different ways: the room question answers 0 and
                // moves nothing, a filling changes a durability, and looting changes the ground.
                // Any one of these is enough.
                EXPECT_TRUE(result == 0 || record() != slots || !(Ground() == ground)) << "released, it works";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Water, refills and virtue.

TEST_F(PlayerCharacterTest, ASpringQuenchesOncePer1500TicksAndACanteenFillsToItsDurability) {
    // Two canteens of the same name, one partly and one wholly empty, to show which one a filling
    // picks.
    TUser* u = Enter(Character("Drinker", {Item("CANTEEN", 1, 100, 30), Item("CANTEEN", 1, 100, 0)}));
    ASSERT_NE(u, nullptr);
    TAttribClass& a = *u->Attrib;
    // Low starting pools leave room for both drinks.
    a.SetLife(100);
    a.SetEnergy(0);
    // The steps share one clock. The drink at 1499 ticks is refused, and one tick later, 1500
    // after the first, the next is allowed, so a refusal does not restart the wait. Kind 0 raises
    // life by the 50 of AreaRange and leaves energy alone; kind 3 raises both.
    struct Step {
        uint32_t advance;
        uint8_t kind;
        int32_t life, energy;
        std::string text;
    } steps[] = {
        {0, 0, 150, 0, K("약수를 마셔 활력을 조금 회복합니다")},
        {1499, 3, 150, 0, K("배가 불러 더 이상 약숫물을 마실 수 없습니다")},
        {1, 3, 200, 50, K("약수를 마셔 활력을 조금 회복합니다")},
    };
    for (const Step& s : steps) {
        TickClock::Advance(s.advance);
        TSubData sub;
        sub.AreaRange = 50;
        sub.AreaKind = s.kind;
        Send(u, FM_DRINKWATER, sub);
        EXPECT_EQ(a.GetLife(), s.life);
        EXPECT_EQ(a.GetEnergy(), s.energy);
        // Exactly one text for each attempt, the refused one included.
        EXPECT_EQ(Texts(u, harness::sm::ChatMessage), std::vector<std::string>{T(s.text)});
    }

    TSubData fill;
    // The first canteen goes from 30 to its full 100 in one filling.
    EXPECT_EQ(Send(u, FM_FILLWATER, fill), 0);
    EXPECT_EQ(u->HaveItem->Slots()[0].CurDurability, 100);
    EXPECT_EQ(u->HaveItem->Slots()[1].CurDurability, 0) << "one canteen a filling";
    EXPECT_TRUE(u->HaveItem->WaterFlag());
    EXPECT_EQ(Texts(u, harness::sm::ChatMessage), std::vector<std::string>{T(K("죽통에 물이 가득찼습니다"))});
    // The first canteen is full now and is passed over, so the filling reaches the second.
    EXPECT_EQ(Send(u, FM_FILLWATER, fill), 0);
    EXPECT_EQ(u->HaveItem->Slots()[1].CurDurability, 100) << "the next one, though it shares the name";
    TUser* dry = Enter(Character("Dry"));
    ASSERT_NE(dry, nullptr);
    EXPECT_EQ(Send(dry, FM_FILLWATER, fill), -1) << "no canteen";
}

TEST_F(PlayerCharacterTest, ARefillTopsEveryPoolAndTellsAtOnceAndVirtueLossIsTold) {
    TUser* u = Enter(Character("Refilled"));
    ASSERT_NE(u, nullptr);
    TAttribClass& a = *u->Attrib;
    // Three pools are lowered to 1 so that the refill has something to do. Energy is checked as
    // well, although it is not lowered here.
    a.SetLife(1);
    a.SetHeadLife(1);
    a.SetInPower(1);
    // A value other than 0, so that the reset by the refill can be seen.
    u->DieTick = 77;
    // The login and the changes above may have left messages behind, and the exact list below must
    // hold the refill's own.
    world.Messages(IdOf(u));
    TSubData sub;
    Send(u, FM_REFILL, sub);
    EXPECT_EQ(a.GetLife(), a.GetMaxLife());
    EXPECT_EQ(a.GetHeadLife(), a.GetMaxHeadLife());
    EXPECT_EQ(a.GetInPower(), a.GetMaxInPower());
    EXPECT_EQ(a.GetEnergy(), a.GetMaxEnergy());
    EXPECT_EQ(u->DieTick, 0u);
    const auto codes = world.Codes(world.Messages(IdOf(u)));
    // The refill sends both messages at once and does not leave them to the next update.
    EXPECT_EQ(codes, (std::vector<int>{SM_ATTRIBVALUES, SM_ATTRIBBASE}));
    TickClock::Advance(1);
    // One tick later the update runs. If the refill had left its changes marked as untold, the
    // same values would go out again here.
    u->Update(CurTick());
    for (int code : world.Codes(world.Messages(IdOf(u))))
        EXPECT_TRUE(code != SM_ATTRIBVALUES && code != SM_ATTRIBBASE) << "told twice: " << code;

    // Both the map's flag and the player's own switch are turned on before the change in virtue is
    // sent.
    map1->boGetExp = 1;
    a.SetExpSwitch(true);
    TSubData loss;
    // The loss is given as a negative number, but the text names the positive amount, 120.
    loss.ExpData.Exp = -120;
    Send(u, FM_ADDVIRTUEEXP, loss);
    EXPECT_EQ(Texts(u, harness::sm::ChatMessage),
              std::vector<std::string>{TranslateFormat(K("호연지기 경험치가 %d만큼 떨어졌습니다"), {120})});
}

// ---------------------------------------------------------------------------------------
// The record blocks, the appearance and the update's character steps.

TEST_F(PlayerCharacterTest, TheThreeBlocksComeBackAsTheyWentInButForThePlayTime) {
    // IsMorning is a global that other tests also see, so its value is kept and put back after the
    // loop.
    const bool wasMorning = IsMorning;
    harness::FullCharacter c = Character("Keeper");
    // Every value differs from the others, so two swapped fields would be noticed. The order
    // matters below: the first is light, the second dark, the third energy and the last, index 13,
    // virtue.
    c.Exp = {7000, 9000, 5000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100};
    c.Pools = {4000, 900, 800, 700, 1500, 10, 20, 30, 1100, 1200, 1300};
    c.Have[0] = Item("GOLD", 10000);
    c.Have[3] = Item("HERB", 5);
    c.Have[4] = Item("CANTEEN", 1, 100, 40);
    // The position in Wear is not the worn slot: index 2 is slot 2, but index 7 is slot 9.
    c.Wear[2] = Item("ROBE", 1, 100, 90);   // slot 2
    c.Wear[7] = Item("SWORD", 1, 100, 80);  // slot 9
    const size_t light = harness::RecordOffset("Exp"), dark = light + 4;
    const size_t wear = harness::RecordOffset("WearItemArr"), have = harness::RecordOffset("HaveItemArr");
    // Reads four bytes, low byte first, as unsigned values before the cast, so that a high top
    // byte gives a negative number without a signed shift.
    const auto i32 = [](const std::vector<uint8_t>& r, size_t at) {
        return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 |
                       uint32_t(r[at + 3]) << 24);
    };
    for (const bool morning : {false, true}) {
        SCOPED_TRACE(morning ? "morning" : "afternoon");
        // Set before the login, so that the whole stay falls into the same half of the day.
        IsMorning = morning;
        // A name leaves the connection list only once its record was sent for saving.
        c.Login.Name = morning ? "KeeperAm" : "KeeperPm";
        const std::vector<uint8_t> in = harness::BuildFullRecord(c);
        const uint32_t id = nextId++;
        ASSERT_NE(world.Login(id, in), nullptr);
        TConnector* conn = world.connectors->GetConnectorById(id);
        // There are 100 ticks to a second, so the remaining 34 do not count.
        TickClock::Advance(1234);  // 12 whole seconds
        world.users->FinalLayer(conn);
        const std::vector<uint8_t> out(conn->Record().begin(), conn->Record().end());
        // The play time goes to one of the two values and never to both: in the afternoon 7000
        // becomes 7012 and dark stays 9000, in the morning dark becomes 9012 and light stays 7000.
        EXPECT_EQ(i32(out, light), 7000 + (morning ? 0 : 12));
        EXPECT_EQ(i32(out, dark), 9000 + (morning ? 12 : 0));
        // The energy experience is not kept: the load makes it the points of the arts held.
        const size_t energy = dark + 4;
        // From the fourth experience value up to the magic block, so that the rest of the
        // experience and the pools are covered. The bytes are compared one by one and the failing
        // offset is printed.
        for (size_t i = energy + 4; i < harness::RecordOffset("BasicMagicExp"); ++i) ASSERT_EQ(out[i], in[i]) << i;
        // One range from the worn items through the last of the 30 inventory entries of 32 bytes
        // each.
        for (size_t i = wear; i < have + 30 * 32; ++i) ASSERT_EQ(out[i], in[i]) << i;
        // The finished connection is removed before the second round logs in under a new id and
        // name.
        world.connectors->DeleteConnect(0, id);
        EmptyGraveyard();
    }
    IsMorning = wasMorning;

    // A negative virtue loads as 0; an item the table does not know shows an empty slot and
    // stays in the record as it came.
    c.Login.Name = "KeeperLast";
    c.Exp[13] = -5;
    c.Have[5] = Item("NOSUCHITEM", 2);
    const uint32_t id = nextId++;
    ASSERT_NE(world.Login(id, harness::BuildFullRecord(c)), nullptr);
    TConnector* conn = world.connectors->GetConnectorById(id);
    world.users->FinalLayer(conn);
    // Virtue is the fourteenth value, so it lies 13 * 4 = 52 bytes after light.
    EXPECT_EQ(i32(std::vector<uint8_t>(conn->Record().begin(), conn->Record().end()), light + 13 * 4), 0);
    const std::vector<uint8_t> in = harness::BuildFullRecord(c);
    // Entry 5 is bytes 160 to 191 of the inventory block, and the whole of it is compared, not
    // just the name.
    for (size_t i = have + 5 * 32; i < have + 6 * 32; ++i) ASSERT_EQ(conn->Record()[i], in[i]) << i;
}

TEST_F(PlayerCharacterTest, TheTenMinuteSaveWritesTheBlocksWhileThePlayerStays) {
    harness::FullCharacter c = Character("Saver", {Item("HERB", 5)});
    TUser* u = Enter(c);
    ASSERT_NE(u, nullptr);
    const size_t light = harness::RecordOffset("Exp"), have = harness::RecordOffset("HaveItemArr");
    TSubData sub = Offer("REWARD", 1);
    // The herbs are in slot 0, so the reward goes to slot 1 and its entry starts 32 bytes into the
    // block.
    ASSERT_EQ(Send(u, FM_ADDITEM, sub), 0);
    // 60000 ticks at 100 to the second are 600 seconds.
    TickClock::Advance(60000);
    // No logout takes place: the record must be brought up to date by the update alone.
    u->Update(CurTick());
    const std::vector<uint8_t> r(u->Connector->Record().begin(), u->Connector->Record().end());
    EXPECT_EQ(harness::ZeroText(r, have + 32, 20), "REWARD") << "the new item is in the record";
    // Two bytes are enough for 600. The value starts at 0 and the time counts as light, so this
    // holds while IsMorning is false.
    EXPECT_EQ(int32_t(r[light] | r[light + 1] << 8), 600) << "ten minutes of play";
}

TEST_F(PlayerCharacterTest, TheAppearanceComesFromTheWornItemsAtStartAndAtEveryStateChange) {
    harness::FullCharacter c = Character("Dressed");
    c.Wear[2] = Item("ROBE", 1, 100, 100);   // slot 2
    c.Wear[7] = Item("SWORD", 1, 100, 100);  // slot 9
    TUser* u = Enter(c);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->BasicData.Race, RACE_USER);
    // Each worn slot has two bytes in the appearance and its shape is the first of them, so slot 2
    // is at index 4 and slot 9 at index 18.
    EXPECT_EQ(u->BasicData.Appearance[2 * 2], 4) << "the robe's shape";
    EXPECT_EQ(u->BasicData.Appearance[2 * 9], 3) << "the sword's shape";
    EXPECT_EQ(u->BasicData.MotionKind, 31) << "a sword swing";
    // A state change builds the appearance anew, so the robe must still be there afterwards, and
    // the posture of the attributes must follow the state.
    u->CommandChangeCharState(1);
    EXPECT_EQ(u->BasicData.State, 1);
    EXPECT_EQ(u->Attrib->GetPosture(), 1);
    EXPECT_EQ(u->BasicData.Appearance[2 * 2], 4);
    u->CommandChangeCharState(3);
    EXPECT_EQ(u->BasicData.State, 3);
    EXPECT_EQ(u->Attrib->GetPosture(), 3);
}

TEST_F(PlayerCharacterTest, TheMapTakesOrGivesLifeByItsAttributeUnlessSomethingProtects) {
    map1->boChangeLife = 1;
    map1->ChangeDelay = 100;
    // A lifeChange of -1 is a marker and not an amount: the expected loss is then worked out from
    // the player's maximum life. The other values are added to the life as they are, and a null
    // text means that no event text may arrive.
    struct Case {
        const char* what;
        int32_t attribute;
        std::vector<RecordItem> have;
        bool amulet, dead;
        int32_t lifeChange;  // -1: the percentage of the maximum
        const char* text;
    } cases[] = {
        {"draining", 1, {}, false, false, -1, "활력이 감소되었습니다"},
        {"draining, protected", 1, {}, true, false, 0, nullptr},
        {"thirst", 2, {}, false, false, -50, "활력이 감소되었습니다"},
        {"thirst with water", 2, {Item("CANTEEN", 1, 100, 50)}, false, false, 0, nullptr},
        {"thirst with an empty canteen", 2, {Item("CANTEEN", 1, 100, 0)}, false, false, -50, "활력이 감소되었습니다"},
        {"thirst, dead", 2, {}, false, true, 0, nullptr},
        {"spring with an elixir",
         3,
         {Item("ELIXIR", 1, 100, 100)},
         false,
         false,
         50,
         "오색약수 한모금을 마셔 활력을 조금 회복합니다"},
        {"spring without", 3, {}, false, false, 0, nullptr},
        {"no such attribute", 4, {}, false, false, 0, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The map is shared by all cases, so its attribute is set before the player enters.
        map1->Attribute = c.attribute;
        map1->ChangePercentage = 10;
        map1->ChangeSize = 50;
        harness::FullCharacter ch = Character("M" + std::to_string(n++), c.have);
        // The amulet's row has Attribute 1, the same as the draining map, and it is worn at slot
        // 3, which is index 6 of Wear.
        if (c.amulet) ch.Wear[6] = Item("AMULET", 1, 100, 100);  // slot 3
        TUser* u = Enter(ch);
        ASSERT_NE(u, nullptr);
        if (c.dead) u->CommandChangeCharState(3);
        // Taken after a possible change to the dead state, so the later difference is the map's
        // effect alone.
        const int32_t life = u->Attrib->GetLife();
        // One tick short of the delay of 100: the effect must not come early.
        TickClock::Advance(99);
        u->Update(CurTick());
        EXPECT_EQ(u->Attrib->GetLife(), life) << "not yet";
        TickClock::Advance(1);
        u->Update(CurTick());
        // The division comes first and drops the remainder. With a maximum of 2050 this is 20 * 10
        // = 200, not 205.
        const int32_t expected = c.lifeChange == -1 ? life - u->Attrib->GetMaxLife() / 100 * 10 : life + c.lifeChange;
        EXPECT_EQ(u->Attrib->GetLife(), expected);
        const std::vector<std::string> events = Texts(u, harness::sm::EventText);
        if (c.text) {
            EXPECT_EQ(events, std::vector<std::string>{T(Cp949FromUtf8(c.text))});
        } else {
            EXPECT_TRUE(events.empty());
        }
        if (c.dead) {
            // The dead lose nothing, but the waiting time still starts over, so a revived player
            // is not struck at once for the time spent dead.
            EXPECT_EQ(u->MapEffectTick, CurTick()) << "the clock restarts";
        }
        // The player leaves before the next case changes the map's attribute.
        world.Logout(u->Connector->ConnectionId());
    }
}

TEST_F(PlayerCharacterTest, ADrainedPlayerDiesAtLifeZero) {
    map1->boChangeLife = 1;
    map1->ChangeDelay = 10;
    map1->Attribute = 2;
    // More than the life the character has, so the result also shows that life stops at 0 and does
    // not go negative.
    map1->ChangeSize = 5000;
    TUser* u = Enter(Character("Drained"));
    ASSERT_NE(u, nullptr);
    TickClock::Advance(10);
    u->Update(CurTick());
    // The loss and the death come in the same update; no second one is needed to reach state 3.
    EXPECT_EQ(u->Attrib->GetLife(), 0);
    EXPECT_EQ(u->BasicData.State, 3);
}

TEST_F(PlayerCharacterTest, TheEndsOfHidingAndOfTheIceClearTheirAppearanceFlags) {
    TUser* u = Enter(Character("Hidden"));
    ASSERT_NE(u, nullptr);
    // Both flags are set by hand together with the timers that end them. They start on the same
    // tick, hiding for 30 and the ice for 50, so one update can end the first while the second
    // still runs.
    u->WearItem->SetFeatureFlagA(1);
    u->DelayedAction = 19;
    u->DelayedActionTick = CurTick();
    u->DelayedActionDelay = 30;
    u->WearItem->SetFeatureFlagB(1);
    u->IceStartTick = CurTick();
    u->IceDuration = 50;
    EXPECT_EQ(u->BasicData.Hidden, 1);
    EXPECT_EQ(u->BasicData.Frozen, 1);
    TickClock::Advance(30);
    u->Update(CurTick());
    EXPECT_EQ(u->BasicData.Hidden, 0);
    // -1 means that no delayed action is waiting.
    EXPECT_EQ(u->DelayedAction, -1);
    EXPECT_EQ(u->BasicData.Frozen, 1) << "the ice lasts longer";
    // 30 and 20 make the 50 ticks of the ice.
    TickClock::Advance(20);
    u->Update(CurTick());
    EXPECT_EQ(u->BasicData.Frozen, 0);
    // A start of 0 marks the ice as over, so later updates have nothing left to end.
    EXPECT_EQ(u->IceStartTick, 0u);
    // A later appearance change keeps both cleared.
    u->CommandChangeCharState(1);
    EXPECT_EQ(u->BasicData.Hidden, 0);
    EXPECT_EQ(u->BasicData.Frozen, 0);
}

TEST_F(PlayerCharacterTest, TheSoundsOfAnItemTakenAndOfAnItemPutOnAreHeardAtTheNextUpdate) {
    TUser* u = Enter(Character("Noisy", {Item("ROBE", 1, 100, 100)}));
    ASSERT_NE(u, nullptr);
    // Sounds go out as field messages to objects nearby, so a listener on the next cell collects
    // them.
    TestObject* ear = world.AddObject(map1, 10001, 101, 100);
    std::vector<std::string> heard;
    ear->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SOUND) heard.push_back(sub.Text);
    };
    TSubData herb = Offer("HERB", 2);
    ASSERT_EQ(Send(u, FM_ADDITEM, herb), 0);
    TItemData robe;
    ASSERT_TRUE(u->HaveItem->ViewItem(0, robe));
    // The piece is taken out of the inventory before it is put on, so it exists in one place at a
    // time.
    ASSERT_TRUE(u->HaveItem->DeleteItem(0, 1, robe));
    ASSERT_TRUE(u->WearItem->PutOn(robe, false));
    // Taking and putting on just queue their sounds; nothing is sent until the update.
    EXPECT_TRUE(heard.empty());
    u->Update(CurTick());
    // One update plays both queued sounds, the inventory's before the equipment's.
    EXPECT_EQ(heard, (std::vector<std::string>{"31.wav", "12.wav"}));
    u->Update(CurTick());
    EXPECT_EQ(heard.size(), 2u) << "each once";
}

// The player's update plays the queued sounds only when it knows one is queued: each way of
// queueing one is heard once, also after a window held the player when it was queued.
TEST_F(PlayerCharacterTest, EveryQueuedSoundIsHeardOnceAtTheNextUpdateThePlayerRuns) {
    // Two robes are needed: the first is put on, and the second later replaces it.
    TUser* u = Enter(Character("Noisy", {Item("ROBE", 1, 100, 100), Item("ROBE", 1, 100, 100), Item("HERB", 5)}));
    ASSERT_NE(u, nullptr);
    TestObject* ear = world.AddObject(map1, 10001, 101, 100);
    std::vector<std::string> heard;
    ear->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SOUND) heard.push_back(sub.Text);
    };
    // Worn pieces are counted too, so moving a robe between inventory and body cancels out in the
    // final comparison.
    const ItemLedger before = Held(u).AddWorn(*u->WearItem);
    // One piece out of the inventory, for the ways that put it somewhere.
    const auto take = [](TUser* p, const std::string& name) {
        TItemData item;
        const int32_t slot = p->HaveItem->FindItemSlot(name);
        EXPECT_TRUE(p->HaveItem->ViewItem(slot, item)) << name;
        // Cut to one piece before the removal, as the herbs lie in a stack.
        item.Count = 1;
        EXPECT_TRUE(p->HaveItem->DeleteItem(slot, 1, item)) << name;
        return item;
    };
    struct Way {
        const char* name;
        std::function<void(TUser*)> queue;
        std::vector<std::string> sounds;
    };
    // The order matters: the swap needs the robe that the way before it has put on. The swap is
    // expected to give 12.wav twice, once from each side.
    const std::vector<Way> ways = {
        {"an item received",
         [&](TUser* p) {
             TSubData herb = Offer("HERB", 1);
             ASSERT_EQ(Send(p, FM_ADDITEM, herb), 0);
         },
         {"31.wav"}},
        {"a piece put back into its slot",
         [&](TUser* p) {
             const TItemData herb = take(p, "HERB");
             ASSERT_TRUE(p->HaveItem->AddItemAt(29, herb));
         },
         {"31.wav"}},
        {"an item put on", [&](TUser* p) { ASSERT_TRUE(p->WearItem->PutOn(take(p, "ROBE"), false)); }, {"12.wav"}},
        {"an item put on in place of another",
         [&](TUser* p) {
             TItemData off;
             ASSERT_TRUE(p->WearItem->PutOnSwap(take(p, "ROBE"), off, false));
             ASSERT_EQ(off.Name.View(), "ROBE");
             ASSERT_TRUE(p->HaveItem->AddItem(off));
         },
         {"12.wav", "12.wav"}},  // the robe taken off went back into the inventory
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // Plays whatever the previous way or the login left queued, so that the list starts empty.
        u->Update(CurTick());
        heard.clear();
        w.queue(u);
        EXPECT_TRUE(heard.empty());
        u->Update(CurTick());
        EXPECT_EQ(heard, w.sounds);
        u->Update(CurTick());
        EXPECT_EQ(heard, w.sounds) << "once";
    }
    // Of the four ways, one brings in a new herb. The others move pieces that were already there,
    // so the net change is a single herb.
    EXPECT_EQ(Held(u).AddWorn(*u->WearItem) - before, (ItemLedger{{{Key("HERB"), 1}}}));

    // Queued while an alert holds the player: heard at the first update after it closed.
    u->Update(CurTick());
    heard.clear();
    // An open window keeps the update from playing the sound, but the item itself is still
    // accepted.
    u->ShowWindowClass->SetWindowState(WK_ALERT, WS_ALERTINFO);
    TSubData herb = Offer("HERB", 1);
    ASSERT_EQ(Send(u, FM_ADDITEM, herb), 0);
    u->Update(CurTick());
    EXPECT_TRUE(heard.empty());
    u->ShowWindowClass->CloseWindow();
    u->Update(CurTick());
    // Closing the window is not what plays the sound; the update after it does, and the sound
    // queued earlier must not be lost.
    EXPECT_EQ(heard, std::vector<std::string>{"31.wav"});
}

// ---------------------------------------------------------------------------------------
// Combat on the real pools, ammunition and tools.

TEST_F(PlayerCharacterTest, AHitLowersTheAttributesLifeAndTheClientIsToldAtTheNextUpdate) {
    TUser* u = Enter(Character("Struck"));
    ASSERT_NE(u, nullptr);
    // Pending changes are told and read away first, so that values found later come from the hit.
    u->Attrib->Update(CurTick());
    world.Messages(IdOf(u));
    const int32_t life = u->Attrib->GetLife(), head = u->Attrib->GetHeadLife();
    u->LifeData.Avoid = 0;  // every hit lands
    TSubData sub;
    sub.HitData.DamageBody = 300;
    sub.HitData.DamageHead = 40;
    sub.HitData.HitBase = 75;
    sub.HitData.AttackerRace = RACE_MONSTER;
    // Body damage comes off life and head damage off head life, each by its full amount: 300 and
    // 40.
    ASSERT_TRUE(u->TakeHit(10001, sub, 100));
    EXPECT_EQ(u->Attrib->GetLife(), life - 300);
    EXPECT_EQ(u->Attrib->GetHeadLife(), head - 40);
    u->Update(CurTick());
    const harness::SmAttribValues* values = nullptr;
    const auto got = world.Records(IdOf(u));
    // If several such records arrived, the last one counts, as it holds the newest values.
    for (const auto& r : got)
        if (const auto* v = harness::As<harness::SmAttribValues>(r)) values = v;
    ASSERT_NE(values, nullptr);
    // The message carries life in 16 bits, hence the cast.
    EXPECT_EQ(values->Life, uint16_t(life - 300));
}

TEST_F(PlayerCharacterTest, AShotTakesOneArrowAndAGatheringStrikeWearsTheTool) {
    // The archer is built by hand and not through Enter. The link is declared before it and
    // therefore outlives it, which matters because the user holds it as a plain pointer.
    auto link = std::make_unique<TConnector>(*world.connectors, 0, 900);
    harness::FullCharacter c = Character("Archer", {Item("ARROW", 3)});
    c.Wear[7] = Item("PICK", 1, 100, 100);
    const std::vector<uint8_t> bytes = harness::BuildFullRecord(c);
    // The record has to be in the link before InitialLayer runs, since the arrows and the pick are
    // loaded from it.
    std::copy(bytes.begin(), bytes.end(), link->Record().begin());
    auto archer = std::make_unique<TUser>();
    archer->Connector = link.get();
    archer->SetManagerClass(map1);
    archer->InitialLayer("Archer");
    archer->StartProcess();
    // The bow art is learned and selected as the archer's attack art.
    TMagicData bow;
    bow.Name.Set("BOW");
    bow.MagicType = 5;
    bow.SkillLevel = 100;
    ASSERT_TRUE(archer->HaveMagic->AddMagic(bow));
    // The attack art is chosen by its slot among the learned ones, so it has to be added first.
    archer->HaveMagic->SetAttackMagic(TMagicRef::Learned(archer->HaveMagic->FindMagicSlot("BOW")));
    ASSERT_NE(archer->HaveMagic->AttackMagic(), nullptr);
    TestObject* target = world.AddObject(map1, 10001, 103, 100);
    const ItemLedger before = Held(archer.get());
    archer->BowAttack(CurTick(), target->BasicData.Id, true, target->BasicData.X, target->BasicData.Y);
    // One arrow of three is used for one shot, whatever becomes of the target.
    EXPECT_EQ(Held(archer.get()) - before, ItemLedger({{Key("ARROW"), -1}}));

    // The worn pick makes a gathering spot a target to gather from, and each strike wears it.
    TestObject* spot = world.AddObject(map1, 10005, 101, 100, RACE_DYNAMICOBJECT);
    spot->BasicData.ClassKind = CLASS_MINE;
    // Shared: the world ends after this body and still tells the spot of the leaving players.
    auto gathers = std::make_shared<int>(0);
    spot->onMessage = [gathers](int32_t, uint16_t msg, TBasicData&, TSubData&) { *gathers += msg == FM_GATHER; };
    // Setting the target is enough to choose gathering: the pick in slot 9 and the kind of the
    // spot decide it.
    archer->SetTargetId(spot->BasicData.Id);
    EXPECT_EQ(archer->ActionState, AS_GATHER);
    TickClock::Advance(500);
    archer->Update(CurTick());
    EXPECT_EQ(*gathers, 1);
    TSubData ok;
    // The test object just counts the strikes and does not answer, so the test sends the spot's
    // reply itself. After that one reply the pick has gone from 100 to 99.
    archer->FieldProc(archer->BasicData.Id, FM_GATHEROK, spot->BasicData, ok);
    TItemData pick;
    ASSERT_TRUE(archer->WearItem->ViewItem(9, pick));
    EXPECT_EQ(pick.CurDurability, 99);
    // Ends what StartProcess began while the link and the map are still there.
    archer->EndProcess();
}

}  // namespace

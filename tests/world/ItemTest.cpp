/*
 * Exercises items lying on a map: dropping, guarded pickup, expiry, dyeing, transforming,
 * regeneration and, for static items, being struck down. Tests that need a world build an
 * ItemWorld, which installs a map list holding one 64 x 64 map; drops, pickups, dyes and hits then
 * travel as messages through a person's Phone, and the answer (0 accepted, -1 refused) is checked
 * against the map's item lists. Time comes from a manual clock and from the ticks given to Update,
 * and an item that is used up stays listed, marked with boAllowDelete, until an Update removes it.
 * The drop stamp is tested without a world.
 */
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "platform/Random.h"
#include "world/ItemObj.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

// Uses one text for both the internal and the shown name, so a test can compare either with the
// same string. Kind 0 is a plain item; the tests pass other kinds to reach the special rules.
TItemData Item(const char* name, int32_t count, uint8_t kind = 0) {
    TItemData d;
    d.Name.Set(name);
    d.ViewName.Set(name);
    d.Count = count;
    d.Kind = kind;
    return d;
}

// A player that takes (or refuses) what it is given.
class Taker : public TestObject {
public:
    using TestObject::TestObject;
    // The base class sees the message first, so it is processed there even when this class then
    // refuses. Its answer is replaced just for an FM_ADDITEM addressed to this very id; an item
    // message meant for another receiver keeps the base answer and adds nothing to taken.
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        int32_t r = TestObject::FieldProc(receiver, msg, s, sub);
        if (msg == FM_ADDITEM && receiver == BasicData.Id) {
            // The -1 tells the giver that the item was not taken, which is what must leave it
            // lying on the ground.
            if (!accept) return -1;
            taken.push_back(sub.ItemData.Name.Str());
            return 0;
        }
        return r;
    }
    bool accept = true;
    std::vector<std::string> taken;
};

// A map list with one map, plus the people standing on it. The list is made first and installed as
// the global one next, so it is reachable by the time the map is added; members are initialised in
// the order they are declared, so list must stay above installed.
struct ItemWorld {
    ItemWorld() : list(std::make_unique<TManagerList>()), installed(list.get()) { map = list->Add(MakeMap(1, 64, 64)); }
    // People refer to the map, so they are retired while it still exists. The list then lets go of
    // its maps, and the graveyard is emptied last to take in whatever both steps retired.
    ~ItemWorld() {
        for (auto& o : people) RetireObject(std::move(o));
        list->Clear();
        EmptyGraveyard();
    }
    // The returned pointer is borrowed and stays valid when more people are added, because the
    // vector moves the unique_ptrs and not the objects they own.
    Taker* Person(int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_USER) {
        people.push_back(std::make_unique<Taker>(map, id, x, y, race));
        people.back()->StartProcess();
        return people.back().get();
    }
    // Drops at the dropper's own cell: NextX and NextY are the requested place, and copying X and
    // Y there keeps the distance rule out of the way. The message goes to receiver 1, the map
    // side, and its answer is returned unchanged.
    int32_t Drop(TBasicObject* by, const TItemData& item, int32_t owner = 0, int32_t serverId = 1) {
        TSubData sub;
        sub.ItemData = item;
        sub.ServerId = serverId;
        // An owner id here starts the pickup guard for that person; with 0 nobody is named as
        // owner.
        sub.TargetId = owner;
        by->BasicData.NextX = by->BasicData.X;
        by->BasicData.NextY = by->BasicData.Y;
        return by->Phone->SendMessage(1, FM_ADDITEM, sub, by->BasicData);
    }
    std::unique_ptr<TManagerList> list;
    ScopedManagerList installed;
    TManager* map;
    std::vector<std::unique_ptr<Taker>> people;
};

TEST(GroundItems, DropsIntoAFullListAnswerMinusOneAndLoseNothing) {
    ScopedManualClock clock(1);
    ItemWorld w;
    Taker* player = w.Person(10000, 30, 30);
    // Fills the list to exactly kFullAbove, 3000 items, on cells inside the map: i = 61 lands on
    // (1, 1) and the last, i = 2999, on (59, 49).
    for (int i = 0; i < TItemList::kFullAbove; ++i)
        w.map->ItemList()->AddItemObject(TSubData{}, 0, 0, uint16_t(i % 60), uint16_t(i / 60 % 60));
    // The limit is "above 3000", not "3000 reached": with 3000 lying one more is accepted, and
    // with 3001 the next is refused.
    EXPECT_EQ(w.Drop(player, Item("GOLD", 5)), 0) << "the 3001st item is still placed";
    EXPECT_EQ(w.map->ItemList()->Count(), 3001);
    EXPECT_EQ(w.Drop(player, Item("GOLD", 5)), -1) << "the dropper keeps an item that found no place";
    EXPECT_EQ(w.map->ItemList()->Count(), 3001);
}

TEST(GroundItems, DropRulesAtTheMapList) {
    ScopedManualClock clock(1);
    ItemWorld w;
    Taker* player = w.Person(10000, 30, 30);
    Taker* monster = w.Person(10001, 32, 30, RACE_MONSTER);
    ScopedLogCapture log;
    struct Case {
        const char* what;
        TBasicObject* by;
        TItemData item;
        int32_t serverId;
        int32_t result;
    } cases[] = {
        {"a monster's stack of 101", monster, Item("GOLD", 101), 1, -1},
        {"a player's stack of 101", player, Item("GOLD", 101), 1, 0},
        {"a monster's stack of 100", monster, Item("GOLD", 100), 1, 0},
        {"an unknown map", player, Item("GOLD", 1), 9, -1},
        {"a static item with a count of 2", player, Item("FLAG", 2, 11), 1, -1},
        {"a guild stone without a guild list", player, Item("STONE", 1, 9), 1, -1},
    };
    // The cases share one map, and the two that answer 0 leave their items behind, which the count
    // of 2 below relies on. The player's stack of 101 is placed first and is therefore At(0).
    for (const Case& c : cases) EXPECT_EQ(w.Drop(c.by, c.item, 0, c.serverId), c.result) << c.what;
    EXPECT_TRUE(log.Contains("TManagerList.FieldProc (FM_ADDITEM) failed ServerID=9"));
    EXPECT_EQ(w.map->ItemList()->Count(), 2);
    TBasicObject* stack = w.map->ItemList()->At(0);
    // The shown name of a stack carries its count after a colon.
    EXPECT_EQ(GetFixedText(stack->BasicData.Name), "GOLD:101");
    EXPECT_FALSE(w.map->GetMaper()->GetUser(30, 30) == stack->BasicData.Id) << "items occupy no cell";
    // A player may not drop onto another map or far from itself.
    auto other = w.list->Add(MakeMap(2, 64, 64));
    (void)other;
    // Map 2 exists by now, so this refusal comes from the player standing on map 1, unlike the
    // case with map 9, where no map is found.
    EXPECT_EQ(w.Drop(player, Item("GOLD", 1), 0, 2), -1);
    TSubData sub;
    sub.ItemData = Item("GOLD", 1);
    sub.ServerId = 1;
    // The message is built by hand because Drop would overwrite NextX with the player's own cell.
    // Here the place asked for is 30 cells away, from x 30 to x 60.
    player->BasicData.NextX = 60;
    player->BasicData.NextY = 30;
    EXPECT_EQ(player->Phone->SendMessage(1, FM_ADDITEM, sub, player->BasicData), -1);
    player->BasicData.NextX = 30;
}

TEST(GroundItems, OwnerGuardPickupAndExpiry) {
    ScopedManualClock clock(1000);
    ItemWorld w;
    Taker* owner = w.Person(10000, 30, 30);
    Taker* other = w.Person(10010, 31, 30);
    ASSERT_EQ(w.Drop(owner, Item("GOLD", 3), owner->BasicData.Id), 0);
    TBasicObject* item = w.map->ItemList()->At(0);
    auto pick = [&](Taker* by) {
        TSubData sub;
        return by->Phone->SendMessage(item->BasicData.Id, FM_PICKUP, sub, by->BasicData);
    };
    // Forgets what arrived during the drop, so the FM_SYSMSG counted below can come from the
    // refused pickup alone.
    other->received.clear();
    TickClock::SetTicks(1400);
    w.map->Update(1400);
    pick(other);
    EXPECT_EQ(other->CountOf(FM_SYSMSG), 1u) << "refused while the owner's guard lasts";
    EXPECT_TRUE(other->taken.empty());
    // The clock still stands at 1400, so it is this Update that ends the guard: 400 ticks after
    // the drop it held, at 500 it is over.
    w.map->Update(1500);
    other->accept = false;
    pick(other);
    EXPECT_EQ(item->boAllowDelete, 0) << "a picker that cannot take it leaves it lying";
    other->accept = true;
    // Both picks happen before the next Update, while the item is still in the list. The first
    // marks it as gone, and that mark keeps the second from handing out a copy.
    pick(other);
    pick(owner);
    EXPECT_EQ(other->taken, (std::vector<std::string>{"GOLD"}));
    EXPECT_TRUE(owner->taken.empty()) << "the second picker in the same tick gets nothing";
    w.map->Update(1501);
    EXPECT_EQ(w.map->ItemList()->Count(), 0);
    // From here on neither item nor pick may be used, since both still refer to the removed
    // object.
    EmptyGraveyard();

    ASSERT_EQ(w.Drop(owner, Item("GOLD", 3)), 0);
    // Three minutes are 18000 ticks of 10 ms. This drop was made with the clock at 1400, so the
    // extra 600 is needed to get past its end: 19601 - 1400 = 18201. The second Update gives the
    // list a pass in which to remove what the first let expire.
    w.map->Update(1000 + 18001 + 600);
    w.map->Update(1000 + 18002 + 600);
    EXPECT_EQ(w.map->ItemList()->Count(), 0) << "gone after three minutes";
}

TEST(GroundItems, DyesAndTransformers) {
    testsupport::TempDir dir(true);
    // A transformer looks its product up in the item table, so SILK has to be listed there.
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,Kind,\r\nSILK,Silk,0,\r\nSTEEL,Steel,0,\r\n");
    ScopedManualClock clock(1);
    ItemWorld w;
    Taker* player = w.Person(10000, 30, 30);
    // The setting is global, so its old value is kept and put back at the end of the test.
    std::string savedWhite = GameIni().WHITEDRUG;
    GameIni().WHITEDRUG = "WHITE";
    TItemData cloth = Item("CLOTH", 1);
    cloth.boColoring = 1;
    cloth.Color = 200;
    ASSERT_EQ(w.Drop(player, cloth), 0);
    TBasicObject* lying = w.map->ItemList()->At(0);
    // Sends the item to the lying item's id instead of to the map, which makes it act on that item
    // and not land beside it.
    auto offer = [&](TBasicObject* target, TItemData item) {
        TSubData sub;
        sub.ItemData = item;
        return player->Phone->SendMessage(target->BasicData.Id, FM_ADDITEM, sub, player->BasicData);
    };
    TItemData white = Item("WHITE", 1, 1);
    white.Color = 100;
    EXPECT_EQ(offer(lying, white), 0);
    // The dye named by WHITEDRUG is added to the present colour in one byte: 200 + 100 = 300, and
    // 300 - 256 = 44. Other dyes, like the red one below, replace the colour.
    EXPECT_EQ(lying->BasicData.Colour, 44) << "white dye adds with byte wrap";
    TItemData red = Item("RED", 1, 1);
    red.Color = 7;
    EXPECT_EQ(offer(lying, red), 0);
    EXPECT_EQ(lying->BasicData.Colour, 7);
    red.Count = 2;
    EXPECT_EQ(offer(lying, red), -1);

    // Kind 22 turns an item named NameParam1 into one named NameParam2. The first name matches the
    // cloth, so the missing product is the reason for the refusal.
    TItemData wrongTarget = Item("WAND", 1, 22);
    wrongTarget.NameParam1.Set("CLOTH");
    wrongTarget.NameParam2.Set("NOSUCH");
    {
        ScopedLogCapture log;
        EXPECT_EQ(offer(lying, wrongTarget), -1);
    }
    EXPECT_EQ(lying->boAllowDelete, 0) << "an unknown target leaves the item as it is";
    TItemData wand = wrongTarget;
    wand.NameParam2.Set("SILK");
    EXPECT_EQ(offer(lying, wand), 0);
    EXPECT_EQ(lying->boAllowDelete, 1);
    // The cloth is marked but not yet removed, as no Update has run, so it still counts and the
    // new SILK comes second.
    ASSERT_EQ(w.map->ItemList()->Count(), 2);
    EXPECT_EQ(GetFixedText(w.map->ItemList()->At(1)->BasicData.Name), "SILK");
    GameIni().WHITEDRUG = savedWhite;
}

TEST(GroundItems, ATransformerOnAFullMapKeepsBothItems) {
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,Kind,\r\nSILK,Silk,0,\r\n");
    ScopedManualClock clock(1);
    ItemWorld w;
    Taker* player = w.Person(10000, 30, 30);
    ASSERT_EQ(w.Drop(player, Item("CLOTH", 1)), 0);
    TBasicObject* lying = w.map->ItemList()->At(0);
    // With the cloth already lying, 3000 more make 3001, one past what the list accepts, so the
    // product finds no place.
    for (int i = 0; i < TItemList::kFullAbove; ++i)
        w.map->ItemList()->AddItemObject(TSubData{}, 0, 0, uint16_t(i % 60), uint16_t(i / 60 % 60));
    TSubData sub;
    sub.ItemData = Item("WAND", 1, 22);
    sub.ItemData.NameParam1.Set("CLOTH");
    sub.ItemData.NameParam2.Set("SILK");
    EXPECT_EQ(player->Phone->SendMessage(lying->BasicData.Id, FM_ADDITEM, sub, player->BasicData), -1)
        << "the offerer keeps the transformer";
    EXPECT_EQ(lying->boAllowDelete, 0) << "the item it would have changed stays";
    EXPECT_EQ(w.map->ItemList()->Count(), TItemList::kFullAbove + 1);
}

TEST(GroundItems, RegenItemCreatesOnlyKnownItems) {
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,Kind,\r\nHERB,Herb,0,\r\n");
    ScopedManualClock clock(1);
    // A fixed seed makes the scattered positions the same on each run.
    ScopedRandomSource random(std::make_unique<Mt19937Source>(3));
    ItemWorld w;
    ScopedLogCapture log;
    for (int call = 0; call < 2; ++call) w.map->RegenItem("NOSUCH", 30, 30, 3, 5);
    EXPECT_EQ(w.map->ItemList()->Count(), 0) << "an unknown name creates nothing, however often asked";
    EXPECT_TRUE(log.Contains("Item Not Found NOSUCH"));
    w.map->RegenItem("HERB", 30, 30, 3, 1);
    EXPECT_EQ(w.map->ItemList()->Count(), 2) << "one more than the shortfall";
    w.map->RegenItem("HERB", 30, 30, 3, 1);
    EXPECT_EQ(w.map->ItemList()->Count(), 2) << "two lying, Max 1: none";
    // Two are lying and the last argument, the maximum, is 4: a shortfall of 2 plus one makes 3
    // new items, 5 in all.
    w.map->RegenItem("HERB", 30, 30, 3, 4);
    EXPECT_EQ(w.map->ItemList()->Count(), 5);
    EXPECT_EQ(GetFixedText(w.map->ItemList()->At(4)->BasicData.Name), "HERB");
}

TEST(StaticItems, StruckAwayAndPlacementRules) {
    ScopedManualClock clock(1);
    ItemWorld w;
    Taker* player = w.Person(10000, 30, 30);
    ASSERT_EQ(w.map->StaticItemList()->AddStaticItem(Item("FLAG", 1, 11), 10000, 31, 31), 0);
    EXPECT_EQ(w.map->StaticItemList()->AddStaticItem(Item("FLAG", 1, 11), 10000, 31, 31), -1) << "cell taken";
    EXPECT_EQ(w.map->StaticItemList()->AddStaticItem(Item("FLAG", 1, 11), 10000, 70, 31), -1) << "off the map";
    auto* flag = static_cast<TStaticItem*>(w.map->StaticItemList()->At(0));
    TSubData hit;
    hit.HitData.AttackKind = 0;
    player->BasicData.Dir = 3;  // facing (31, 31)
    // The flag falls at the 120th hit that faces its cell. These 119 leave it standing, the miss
    // adds nothing, and the last hit below completes the number.
    for (int i = 0; i < 119; ++i) player->Phone->SendMessage(flag->BasicData.Id, FM_HIT, hit, player->BasicData);
    player->BasicData.Dir = 2;  // a miss costs nothing
    player->Phone->SendMessage(flag->BasicData.Id, FM_HIT, hit, player->BasicData);
    w.map->Update(2);
    EXPECT_EQ(w.map->StaticItemList()->Count(), 1);
    player->BasicData.Dir = 3;
    player->Phone->SendMessage(flag->BasicData.Id, FM_HIT, hit, player->BasicData);
    w.map->Update(3);
    w.map->Update(4);
    EXPECT_EQ(w.map->StaticItemList()->Count(), 0);
}

TEST(DropStamp, DropperNames) {
    TBasicData monster;
    monster.Race = RACE_MONSTER;
    SetFixedText(monster.Name, "WOLF");
    monster.X = 5;
    TItemData item = Item("GOLD", 1);
    SetItemDropInfo(item, 2, monster, std::string(30, 'x'));
    EXPECT_EQ(item.DropName.Str(), "@WOLF");
    // Thirty characters go in and 19 are kept; longer text is cut, not refused.
    EXPECT_EQ(item.DropText.Str().size(), 19u);
    EXPECT_EQ(item.DropX, 5);
    TBasicData player;
    player.Race = RACE_USER;
    SetFixedText(player.Name, "KIM");
    SetItemDropInfo(item, 2, player, "");
    EXPECT_EQ(item.DropName.Str(), "KIM");
    TItemData none;
    // An item left at its defaults is not stamped: its server id stays 0 although 2 was passed.
    SetItemDropInfo(none, 2, player, "t");
    EXPECT_EQ(none.DropServerId, 0);
}

}  // namespace

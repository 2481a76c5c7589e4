// Selecting martial arts, the weapon swap of a double-click, use, keep and running costs, the
// breath art and the per-tick update, on a logged-in player.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "frame/uVyrString.h"

#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "harness/CharacterRecord.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/character/MagicTestAccess.h"

namespace {

using harness::As;

// Builds an art in memory without reading any table. Levels are in hundredths, so the default 100
// is level 1.00 and 9999 is 99.99. Costs, sounds and flags keep their defaults, and a test sets
// the ones it needs on the returned value.
TMagicData Art(std::string_view name, int32_t type, int32_t level = 100, int32_t magicClass = 0) {
    TMagicData m;
    m.Name.Set(name);
    m.MagicType = type;
    m.MagicClass = magicClass;
    m.SkillLevel = level;
    return m;
}

// The weapons differ by hit type, which decides the art a weapon goes with: hit type 2 belongs to
// the art in basic slot 2, and 7 is the gathering tool. No row serves the hammering art, and one
// case of the swap test depends on that gap.
std::vector<FixtureRow> ItemRows() {
    // The shared columns are written after the extras are taken over, so an extra can add a column
    // such as boPower but cannot override one of the five set here.
    auto weapon = [](std::string name, std::string hitType, std::map<std::string, std::string> more = {}) {
        more["ViewName"] = "v" + name;
        more["Kind"] = "6";
        more["WearPos"] = "9";
        more["WearShape"] = "19";
        more["HitType"] = hitType;
        return FixtureRow{std::move(name), std::move(more)};
    };
    return {
        weapon("SWORD", "2"), weapon("POWERSWORD", "2", {{"boPower", "TRUE"}}), weapon("AXE", "3"),
        weapon("PICK", "7"),  weapon("DARTS", "6", {{"boDouble", "TRUE"}}),     {"STONE", {{"Kind", "0"}}},
    };
}

// Members are initialised in the order they are declared and before the constructor body runs, so
// the map and both global tables are in place when the body fills them and logs the player in.
// Keep that order when adding members.
struct MagicUseFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1);
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magicTable{MagicClass, std::make_unique<TMagicClass>()};
    TUser* user = nullptr;
    uint32_t id = 1;

    // The tables are loaded before the login, so the player never exists without them. The closing
    // Messages call drops what the login itself sent; the tests compare whole lists of texts and
    // would otherwise find login output in them.
    MagicUseFixture() {
        map1->boGetExp = 1;  // the arts train only where the map gives experience
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), ItemRows()));
        // Only the energy consumption level table is supplied. Its single row gives 50 percent
        // from level 1 to 99999, so the palm cost in the cost test does not vary with the palm's
        // level.
        TMagicSources s;
        s.Level[mltConsumeEnergy] =
            MakeTable("Name", TMagicClass::LevelColumns(mltConsumeEnergy),
                      {{"0", {{"StartSkill", "1"}, {"EndSkill", "99999"}, {"ConsumePercent", "50"}}}});
        magicTable->LoadAllFromSources(s);
        harness::FullCharacter c;
        c.Login.Name = "Artist";
        c.Login.X = c.Login.Y = 100;
        c.Sex = "MAN";
        user = Login(id, harness::BuildFullRecord(c));
        EXPECT_NE(user, nullptr);
        Messages(id);
    }
    // The settings are a global shared by the whole test program, so they go back to their
    // defaults here and one test's changes cannot reach the next.
    void TearDown() override { GameIni() = TGameIni(); }

    THaveMagicClass& Magic() { return *user->HaveMagic; }
    TAttribClass& Attrib() { return *user->Attrib; }
    THaveItemClass& Inventory() { return *user->HaveItem; }
    TWearItemClass& Wear() { return *user->WearItem; }
    // Writes straight into the slot through the test access class, so no rule about learning an
    // art applies and a test can choose any group and slot.
    void Put(TMagicGroup group, int32_t slot, const TMagicData& m) {
        THaveMagicTestAccess::Put(Magic(), group, slot, m);
    }
    // An unknown name fails the test but still returns the item, because a fatal assertion cannot
    // be used in a function that returns a value.
    static TItemData Item(std::string_view name) {
        TItemData item;
        EXPECT_TRUE(ItemClass->GetItemData(name, item)) << name;
        return item;
    }
    // Reads the waiting records and keeps only the chat texts. Reading uses the records up, so
    // each call gives the texts since the last one, and a bare Chat() call serves to discard them.
    // A test that also wants other record kinds must walk Records itself.
    std::vector<std::string> Chat() {
        std::vector<std::string> out;
        for (const auto& r : Records(id))
            if (auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    static std::string Text(std::string_view cp949) { return TranslateText(cp949); }
    static std::string Started(std::string_view name) { return std::string(name) + " " + Text(K("시작")); }
    static std::string Stopped(std::string_view name) { return std::string(name) + " " + Text(K("종료")); }
    // Adds the worn items to the inventory in one ledger, so moving an item between the two leaves
    // it unchanged while a lost or doubled item shows up. An empty worn slot contributes the
    // default item its array entry started with.
    harness::ItemLedger Holdings() {
        std::array<TItemData, TWearItemClass::kSlotCount> worn{};
        for (int32_t s = 0; s < TWearItemClass::kSlotCount; ++s) Wear().ViewItem(s, worn[size_t(s)]);
        harness::ItemLedger l;
        l.AddInventory(Inventory()).AddSlots(worn.data(), worn.size());
        return l;
    }
    // Gives an empty string for an empty weapon slot, which lets the case tables write a bare hand
    // as "".
    std::string WornWeapon() {
        TItemData w;
        return Wear().ViewItem(TWearItemClass::kWeaponSlot, w) ? std::string(w.Name.View()) : std::string();
    }
    // Every pool at its maximum.
    void FillPools() {
        // Energy is not in this list; a test that pays for a palm sets it separately. Head life
        // matters even to tests that ignore costs, since a low head life refuses attack arts.
        for (TAttribPool p : {apInPower, apOutPower, apMagicPower, apLife, apHeadLife, apArmLife, apLegLife})
            Attrib().SetPool(p, Attrib().GetMaxPool(p));
    }
};

// --- selection ---------------------------------------------------------------------------------

TEST_F(MagicUseFixture, SelectionResultsAndToggles) {
    Put(TMagicGroup::Basic, 1, Art("FENCING", MT_FENCING));
    Put(TMagicGroup::Basic, 7, Art("RUNNING", MT_RUNNING));
    Put(TMagicGroup::Basic, 8, Art("BREATHNG", MT_BREATHNG));
    Put(TMagicGroup::Basic, 9, Art("PROTECTING", MT_PROTECTING));
    Put(TMagicGroup::Learned, 0, Art("GUARD2", MT_PROTECTING));
    FillPools();
    struct Step {
        TMagicRef ref;
        int32_t result;
        std::vector<std::string> chat;
    };
    // The steps share one player and build on each other, so their order is part of the test. The
    // order of the texts matters too: when breath and protecting displace each other the start
    // comes first, but when one protecting art replaces another the stop comes first.
    const Step steps[] = {
        {TMagicRef::Basic(1), MSR_DONE, {}},  // an attack art is chosen without a text
        {TMagicRef::Basic(7), MSR_RUNNING_STARTED, {Started("RUNNING")}},
        {TMagicRef::Basic(7), MSR_STOPPED, {Stopped("RUNNING")}},
        {TMagicRef::Basic(9), MSR_DONE, {Started("PROTECTING")}},
        // Protecting and breath exclude each other.
        {TMagicRef::Basic(8), MSR_BREATH_STARTED, {Started("BREATHNG"), Stopped("PROTECTING")}},
        {TMagicRef::Basic(9), MSR_DONE, {Started("PROTECTING"), Stopped("BREATHNG")}},
        // Another protecting art replaces; the same one again stops it.
        {TMagicRef::Learned(0), MSR_DONE, {Stopped("PROTECTING"), Started("GUARD2")}},
        {TMagicRef::Learned(0), MSR_DONE, {Stopped("GUARD2")}},
        {TMagicRef::Basic(3), MSR_DONE, {}},   // empty
        {TMagicRef::Basic(99), MSR_DONE, {}},  // outside
        {TMagicRef::Learned(-1), MSR_DONE, {}},
    };
    for (const Step& s : steps) {
        const int32_t r = s.ref.Group == TMagicGroup::Basic ? Magic().SelectBasicMagic(s.ref.Slot, false)
                                                            : Magic().SelectMagic(s.ref.Slot, false);
        EXPECT_EQ(r, s.result) << int(s.ref.Group) << ":" << s.ref.Slot;
        EXPECT_EQ(Chat(), s.chat) << int(s.ref.Group) << ":" << s.ref.Slot;
    }
    // The attack art chosen in the first step outlives all the switching of the other kinds, while
    // running, breath and protecting have each been toggled off again.
    EXPECT_EQ(Magic().AttackRef(), TMagicRef::Basic(1));
    EXPECT_TRUE(Magic().RunningRef().IsNone());
    EXPECT_TRUE(Magic().BreathRef().IsNone());
    EXPECT_TRUE(Magic().ProtectingRef().IsNone());
}

// The ratio is head life times 100 over maximum life, in whole percent. At 10 the choice is
// refused, at 11 it is accepted, and the skip argument lets it through even at 10. Basic and palm
// arts follow the same rule.
TEST_F(MagicUseFixture, HeadLifeRatioRefusesAttackArtsAtTenPercent) {
    Put(TMagicGroup::Basic, 1, Art("FENCING", MT_FENCING));
    Put(TMagicGroup::Palm, 0, Art("PALM", MT_PALM, 100, 2));
    const int64_t maxLife = Attrib().GetMaxLife();
    ASSERT_GT(maxLife, 0);
    const std::string refused = Text(K("머리활력 때문에 무공선택에 실패했습니다"));
    struct Case {
        int32_t percent;
        bool skip;
        int32_t result;
    };
    for (const Case c : {Case{10, false, MSR_REFUSED}, Case{11, false, MSR_DONE}, Case{10, true, MSR_DONE}}) {
        // The smallest head life whose ratio is the percent.
        Attrib().SetHeadLife(int32_t((maxLife * c.percent + 99) / 100));
        // Rounding up finds the smallest fitting value: with a maximum of 250, 11 percent gives
        // (2750 + 99) / 100 = 28, and 28 * 100 / 250 is 11 again. With a very small maximum one
        // point is worth several percent and the value overshoots, so the ratio is checked before
        // it is relied on.
        ASSERT_EQ(int64_t(Attrib().GetHeadLife()) * 100 / maxLife, c.percent);
        EXPECT_EQ(Magic().SelectBasicMagic(1, c.skip), c.result) << c.percent << c.skip;
        EXPECT_EQ(Magic().SelectPalmMagic(0, c.skip), c.result) << c.percent << c.skip;
        const std::vector<std::string> told =
            c.result == MSR_REFUSED ? std::vector<std::string>{refused, refused} : std::vector<std::string>{};
        EXPECT_EQ(Chat(), told);
    }
}

// The assist art depends on the current attack art, so the test walks through the attack choices
// in turn: none, one at 50.00, a palm at 99.99 and finally a weapon art at 99.99. Only the last
// accepts it.
TEST_F(MagicUseFixture, AssistNeedsAMasteredNonPalmAttackArt) {
    Put(TMagicGroup::Basic, 1, Art("FENCING", MT_FENCING, 9999));
    Put(TMagicGroup::Basic, 2, Art("SWORDSHIP", MT_SWORDSHIP, 5000));
    Put(TMagicGroup::Learned, 0, Art("HELPER", MT_ASSIST));
    Put(TMagicGroup::Palm, 0, Art("PALM", MT_PALM, 9999, 2));
    FillPools();

    EXPECT_EQ(Magic().SelectMagic(0, false), MSR_REFUSED);
    EXPECT_EQ(Chat(), std::vector<std::string>{Text(K("보조무공을 사용할 수 없습니다"))});
    Magic().SelectBasicMagic(2, false);
    EXPECT_EQ(Magic().SelectMagic(0, false), MSR_REFUSED);
    EXPECT_EQ(Chat(), std::vector<std::string>{Text(K("보조무공은 극성인 무공에만 사용될 수 있습니다"))});
    Magic().SelectPalmMagic(0, false);
    // A palm turns the assist art away with a text but still returns MSR_DONE, unlike the two
    // refusals above. The result code alone does not tell whether the art was taken, hence the
    // check of AssistRef.
    EXPECT_EQ(Magic().SelectMagic(0, false), MSR_DONE);
    EXPECT_EQ(Chat(), std::vector<std::string>{Text(K("장법에는 오선방(팔진격)을 사용할 수 없습니다"))});
    EXPECT_TRUE(Magic().AssistRef().IsNone());

    Magic().SelectBasicMagic(1, false);
    EXPECT_EQ(Magic().SelectMagic(0, false), MSR_DONE);
    EXPECT_EQ(Magic().AssistRef(), TMagicRef::Learned(0));
    Chat();
    // A weapon art below 99.99 stops the assist art.
    Magic().SelectBasicMagic(2, false);
    EXPECT_TRUE(Magic().AssistRef().IsNone());
    EXPECT_EQ(Chat(), std::vector<std::string>{Stopped("HELPER")});
}

// --- double-click and weapon swap --------------------------------------------------------------

TEST_F(MagicUseFixture, DoubleClickSwapsTheWeaponAndLosesNoItem) {
    // The palm case below needs a map that allows palms. DoubleClickAreaChecks leaves this flag
    // alone and gets the refusal text.
    map1->boUseWindMagic = 1;
    Put(TMagicGroup::Basic, 0, Art("WRESTLING", MT_WRESTLING));
    Put(TMagicGroup::Basic, 2, Art("SWORDSHIP", MT_SWORDSHIP));
    Put(TMagicGroup::Basic, 3, Art("HAMMERING", MT_HAMMERING));
    Put(TMagicGroup::Palm, 0, Art("PALM", MT_PALM, 100, 2));
    FillPools();
    struct Case {
        const char* name;
        std::vector<std::string> carried;  // the inventory from slot 0
        const char* worn;
        bool powerItems;
        TMagicRef click;
        const char* wornAfter;
        bool selected;
        std::vector<std::string> chat;
    };
    const std::string noWeapon = Text(K("해당 무공에 적합한 무기가 없습니다"));
    // One stone for each inventory slot leaves no place for a weapon that is taken off.
    std::vector<std::string> full(THaveItemClass::kSlotCount, "STONE");
    // A bare-hand art or a palm with no weapon of its own empties the hand, provided the old
    // weapon finds room. A weapon art takes the first fitting weapon from slot 0 upwards:
    // POWERSWORD is passed over where the map forbids power items and wins over SWORD where it
    // allows them. When the swap cannot be made, the worn weapon stays and the art is not
    // selected.
    const Case cases[] = {
        {"bare hand takes the sword off", {"STONE"}, "SWORD", true, TMagicRef::Basic(0), "", true, {}},
        {"bare hand, full inventory", full, "SWORD", true, TMagicRef::Basic(0), "SWORD", false, {}},
        {"palm without a palm weapon", {}, "SWORD", true, TMagicRef::Palm(0), "", true, {}},
        {"sword from the inventory", {"STONE", "SWORD"}, "AXE", true, TMagicRef::Basic(2), "SWORD", true, {}},
        {"no power item here", {"POWERSWORD", "SWORD"}, "", false, TMagicRef::Basic(2), "SWORD", true, {}},
        {"power items allowed", {"POWERSWORD", "SWORD"}, "", true, TMagicRef::Basic(2), "POWERSWORD", true, {}},
        {"no weapon for the art", {"SWORD"}, "SWORD", true, TMagicRef::Basic(3), "SWORD", false, {noWeapon}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory().DeleteAllItems();
        Wear().TakeOff(TWearItemClass::kWeaponSlot, false);
        // The cases must not inherit a selection. The first case leaves Basic(0) chosen and the
        // second clicks Basic(0) expecting it not to be taken up, so without this reset the second
        // would fail.
        Magic().SetAttackMagic(TMagicRef::None());
        for (size_t i = 0; i < c.carried.size(); ++i) {
            TItemData it = Item(c.carried[i]);
            // Each stone gets its slot number as part of its name, so it keeps a slot to itself
            // and the full inventory really is full.
            if (c.carried[i] == "STONE") it.Name.Set("STONE" + std::to_string(i));  // no stacking
            ASSERT_TRUE(Inventory().AddItemAt(int32_t(i), it));
        }
        if (*c.worn) {
            ASSERT_TRUE(Wear().PutOn(Item(c.worn), false));
        }
        map1->boUsePowerItem = c.powerItems ? 1 : 0;
        Messages(id);
        const harness::ItemLedger before = Holdings();

        if (c.click.Group == TMagicGroup::Palm) {
            Magic().DblClickPalmMagic(c.click.Slot, Inventory(), Wear());
        } else {
            Magic().DblClickBasicMagic(c.click.Slot, Inventory(), Wear());
        }

        EXPECT_EQ(WornWeapon(), c.wornAfter);
        // Compares the outcome with the expected flag, so one line covers both the cases that take
        // the art up and those that must leave it alone.
        EXPECT_EQ(Magic().AttackRef() == c.click, c.selected);
        std::vector<std::string> chat = Chat();
        std::erase_if(chat, [](const std::string& t) {  // the start and stop texts of the selection
            return t.ends_with(Text(K("시작"))) || t.ends_with(Text(K("종료")));
        });
        EXPECT_EQ(chat, c.chat);
        // Whatever the swap did or refused, inventory and worn items together must hold exactly
        // what they held before the click.
        EXPECT_EQ(Holdings(), before);
    }
}

// The weapon taken off would meet a full stack of its own before the slot the sword leaves:
// the art is not taken up and nothing moves.
TEST_F(MagicUseFixture, ASwapWhoseWeaponFindsNoPlaceSelectsNothing) {
    Put(TMagicGroup::Basic, 2, Art("SWORDSHIP", MT_SWORDSHIP));
    FillPools();
    map1->boUsePowerItem = 1;
    ASSERT_TRUE(Inventory().AddItemAt(0, Item("SWORD")));
    TItemData darts = Item("DARTS");
    // A stack at its maximum cannot take the worn DARTS, and the swap is given up even though the
    // sword would have left slot 0 free.
    darts.Count = THaveItemClass::kMaxStack;
    ASSERT_TRUE(Inventory().AddItemAt(1, darts));
    ASSERT_TRUE(Wear().PutOn(Item("DARTS"), false));
    Messages(id);
    const harness::ItemLedger before = Holdings();
    Magic().DblClickBasicMagic(2, Inventory(), Wear());
    EXPECT_EQ(WornWeapon(), "DARTS");
    EXPECT_FALSE(Magic().AttackRef() == TMagicRef::Basic(2));
    EXPECT_EQ(Holdings(), before);
}

// Each of the four double-clicks is turned away with a text of its own, in the order of the calls,
// and no attack art results. The map keeps its default flags, as setting one could turn a refusal
// into a selection.
TEST_F(MagicUseFixture, DoubleClickAreaChecks) {
    Put(TMagicGroup::Rise, 0, Art("RISEART", MT_FENCING, 100, 1));
    TMagicData guild = Art("GUILDART", MT_FENCING);
    guild.boGuildMagic = 1;
    Put(TMagicGroup::Learned, 0, guild);
    Put(TMagicGroup::Learned, 1, Art("HELPER", MT_ASSIST));
    Put(TMagicGroup::Palm, 0, Art("PALM", MT_PALM, 100, 2));
    Magic().DblClickRiseMagic(0, Inventory(), Wear());
    Magic().DblClickMagic(0, Inventory(), Wear());
    Magic().DblClickMagic(1, Inventory(), Wear());
    Magic().DblClickPalmMagic(0, Inventory(), Wear());
    EXPECT_EQ(Chat(),
              (std::vector<std::string>{
                  Text(K("상승무공을 사용할 수 없는 지역입니다")), Text(K("문파무공을 사용할 수 없는 지역입니다")),
                  Text(K("보조무공을 선택하고 들어갈 수 없습니다")), Text(K("장법을 사용할 수 없는 지역입니다"))}));
    EXPECT_TRUE(Magic().AttackRef().IsNone());
}

TEST_F(MagicUseFixture, DoubleClickAnnouncesTheArtWhateverTheResult) {
    Put(TMagicGroup::Basic, 8, Art("BREATHNG", MT_BREATHNG));
    FillPools();
    for (int i = 0; i < 2; ++i) {  // started, then stopped
        Magic().DblClickBasicMagic(8, Inventory(), Wear());
        std::vector<std::string> said, chat;
        // The records are walked directly because both the spoken art name and the chat text are
        // wanted from the same batch, and Chat() would throw the spoken one away.
        for (const auto& r : Records(id)) {
            if (auto* say = As<harness::SmSay>(r); say && say->Code == harness::sm::SayUseMagic)
                said.push_back(say->Text);
            if (auto* c = As<harness::SmChatMessage>(r)) chat.push_back(c->Text);
        }
        EXPECT_EQ(said, std::vector<std::string>{"BREATHNG"}) << i;
        EXPECT_EQ(chat, std::vector<std::string>{i == 0 ? Started("BREATHNG") : Stopped("BREATHNG")});
    }
    EXPECT_TRUE(Magic().BreathRef().IsNone());
}

TEST_F(MagicUseFixture, WeaponChangeFollowsTheHitType) {
    Put(TMagicGroup::Basic, 2, Art("SWORDSHIP", MT_SWORDSHIP));
    FillPools();
    // The player starts out gathering with a target set, so that the cleared target after the
    // weapon change is a visible effect.
    user->ActionState = AS_GATHER;
    user->TargetId = 77;
    // The first argument is the weapon's hit type, not a slot of the player's choosing. Type 2
    // leads to the art in basic slot 2, as a worn SWORD would.
    EXPECT_TRUE(Magic().SelectWeaponMagic(2, false));
    EXPECT_EQ(Magic().AttackRef(), TMagicRef::Basic(2));
    EXPECT_EQ(user->TargetId, 0);
    Chat();
    // A gathering tool drops the attack art.
    EXPECT_TRUE(Magic().SelectWeaponMagic(7, false));
    EXPECT_TRUE(Magic().AttackRef().IsNone());
    EXPECT_EQ(Chat(),
              (std::vector<std::string>{Stopped("SWORDSHIP"), Text(K("재료 채취가 가능한 상태가 되었습니다"))}));
    // A refused selection refuses the change.
    Attrib().SetHeadLife(0);
    // Head life 0 is a ratio of 0 percent, below the limit for attack arts, so the selection fails
    // and the weapon change with it. The skip argument bypasses the check and the same change
    // succeeds.
    EXPECT_FALSE(Magic().SelectWeaponMagic(2, false));
    EXPECT_TRUE(Magic().SelectWeaponMagic(2, true));
}

// A weapon of another hit type dragged onto the worn one is refused for the occupied slot
// before the arts would follow it: the art, the weapon and the messages stay as they were.
TEST_F(MagicUseFixture, ARefusedWeaponDragKeepsTheArt) {
    Put(TMagicGroup::Basic, 2, Art("SWORDSHIP", MT_SWORDSHIP));
    FillPools();
    // Passing true lets the arts follow the weapon: SWORD has hit type 2, so the art in basic slot
    // 2 becomes the attack art without being selected by hand.
    ASSERT_TRUE(Wear().PutOn(Item("SWORD"), true));
    ASSERT_EQ(Magic().AttackRef(), TMagicRef::Basic(2));
    // PICK has hit type 7, which would drop the attack art if the change went through. An art that
    // is still selected therefore shows that the refusal came first.
    ASSERT_TRUE(Inventory().AddItem(Item("PICK")));
    const int32_t slot = Inventory().FindItemSlot("PICK");
    ASSERT_GE(slot, 0);
    Chat();
    const harness::ItemLedger before = Holdings();
    TDragData drag;
    drag.SourceWindow = 1;  // the inventory
    drag.TargetWindow = 2;  // the worn items
    drag.SourceSlot = uint16_t(slot);
    drag.TargetSlot = TWearItemClass::kWeaponSlot;
    Inventory().DragItemToWear(drag);
    EXPECT_EQ(Magic().AttackRef(), TMagicRef::Basic(2));
    EXPECT_EQ(WornWeapon(), "SWORD");
    EXPECT_TRUE(Chat().empty());
    EXPECT_EQ(Holdings(), before);
}

// --- costs -------------------------------------------------------------------------------------

TEST_F(MagicUseFixture, UseCostIsAllOrNothingAndReduced) {
    FillPools();
    TMagicData m = Art("FENCING", MT_FENCING);
    m.EventCost[mcInPower] = 100;
    m.EventCost[mcLife] = 10;
    const int32_t in = Attrib().GetInPower(), life = Attrib().GetLife();
    // A reduction of 30 percent turns the costs of 100 and 10 into 70 and 7.
    user->AddAttribTotals[aaBasicValueDec] = 30;
    EXPECT_EQ(Magic().PayMagicCost(m), 1);
    EXPECT_EQ(Attrib().GetInPower(), in - 70);
    EXPECT_EQ(Attrib().GetLife(), life - 7);
    user->AddAttribTotals[aaBasicValueDec] = 0;
    // Life 9 is one short of the unreduced 10. The inner power would have covered its 100 but must
    // stay untouched, since every pool is checked before any is charged.
    Attrib().SetLife(9);
    const int32_t inBefore = Attrib().GetInPower();
    EXPECT_EQ(Magic().PayMagicCost(m), 0);
    EXPECT_EQ(Attrib().GetInPower(), inBefore);
    EXPECT_EQ(Attrib().GetLife(), 9);

    // Palm: (150 - consume percent 50) x maximum energy 10000 / 1000.
    Attrib().SetEnergyExp(10000);
    // Energy 1500 covers one palm at 1000 but not a second. The refused payment leaves the
    // remaining 500 alone and sets the amount paid back to 0, so the figure from the first palm
    // does not linger.
    Attrib().SetEnergy(1500);
    const TMagicData palm = Art("PALM", MT_PALM, 100, 2);
    EXPECT_EQ(Magic().PayMagicCost(palm), 1);
    EXPECT_EQ(Magic().GetPalmEnergyPaid(), 1000);
    EXPECT_EQ(Attrib().GetEnergy(), 500);
    EXPECT_EQ(Magic().PayMagicCost(palm), 0);
    EXPECT_EQ(Magic().GetPalmEnergyPaid(), 0);
    EXPECT_EQ(Attrib().GetEnergy(), 500);
}

TEST_F(MagicUseFixture, KeepMinimumsStopByKind) {
    TMagicData attack = Art("FENCING", MT_FENCING), running = Art("RUNNING", MT_RUNNING),
               guard = Art("PROTECTING", MT_PROTECTING);
    for (TMagicData* m : {&attack, &running, &guard}) m->FiveSecCost[mcLife] = 1;
    Put(TMagicGroup::Basic, 1, attack);
    Put(TMagicGroup::Basic, 7, running);
    Put(TMagicGroup::Basic, 9, guard);
    FillPools();
    Magic().SelectBasicMagic(1, true);
    Magic().SelectBasicMagic(7, true);
    Magic().SelectBasicMagic(9, true);
    const int32_t life = Attrib().GetLife();
    uint32_t now = 10'000;
    EXPECT_EQ(Magic().Update(now), MUR_NONE);  // each pays its keep cost once
    EXPECT_EQ(Attrib().GetLife(), life - 3);
    // A keep cost falls due only when more than 500 ticks have passed since the last payment: 500
    // is too early, and the 501 added in the loop below is just enough.
    EXPECT_EQ(Magic().Update(now + 500), MUR_NONE);  // not yet due
    struct Case {
        int32_t slot;
        int32_t result;
    };
    for (const Case c : {Case{1, MUR_ATTACK_SHORT}, Case{7, MUR_STOP_RUNNING}, Case{9, MUR_STOP_PROTECTING}}) {
        // All three minimums are cleared before one is raised beyond what the player has, so only
        // the art under test can fall short and the result code names its kind.
        for (int32_t s : {1, 7, 9})
            THaveMagicTestAccess::Change(Magic(), TMagicGroup::Basic, s, [](TMagicData& m) { m.KeepMin[mcLife] = 0; });
        THaveMagicTestAccess::Change(Magic(), TMagicGroup::Basic, c.slot,
                                     [](TMagicData& m) { m.KeepMin[mcLife] = 1'000'000; });
        now += 501;
        EXPECT_EQ(Magic().Update(now), c.result) << c.slot;
    }
    EXPECT_EQ(Magic().AttackRef(), TMagicRef::Basic(1));  // the player object decides what stops
}

// Between due ticks the update leaves the slots alone; a selection or a restarted keep clock
// in that time is still paid for when due.
TEST_F(MagicUseFixture, KeepCostsFollowSelectionsMadeBetweenDueTicks) {
    ScopedManualClock clock(10'000);
    TMagicData attack = Art("FENCING", MT_FENCING), running = Art("RUNNING", MT_RUNNING),
               guard = Art("PROTECTING", MT_PROTECTING);
    for (TMagicData* m : {&attack, &running, &guard}) m->FiveSecCost[mcLife] = 1;
    Put(TMagicGroup::Basic, 1, attack);
    Put(TMagicGroup::Basic, 7, running);
    Put(TMagicGroup::Basic, 9, guard);
    FillPools();
    const int32_t life = Attrib().GetLife();
    Magic().SetAttackMagic(TMagicRef::Basic(1));  // its keep clock starts at 10'000
    // Only 100 ticks after the attack art's clock started nothing is due, and life stays whole.
    EXPECT_EQ(Magic().Update(10'100), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life);
    // Running and protecting keep the clocks they had: due at once.
    Magic().SelectBasicMagic(7, true);
    EXPECT_EQ(Magic().Update(10'101), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life - 1);
    Magic().SelectBasicMagic(9, true);
    EXPECT_EQ(Magic().Update(10'102), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life - 2);
    // The same attack art chosen again restarts its clock at the tick of the choice.
    TickClock::SetTicks(9'000);
    Magic().SetAttackMagic(TMagicRef::Basic(1));
    // The clock now reads 9'000, so choosing the art again makes it 1103 ticks old at 10'103 and
    // due. Had the choice left the clock at 10'000, it would be 103 ticks old and nothing would be
    // paid.
    EXPECT_EQ(Magic().Update(10'103), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life - 3);
    // Running was paid at 10'101, protecting at 10'102 and the attack art at 10'103. At 10'601
    // they are 500, 499 and 498 ticks old, so none is due yet.
    EXPECT_EQ(Magic().Update(10'601), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life - 3);
    // The earliest clock comes due first: running, paid at 10'101.
    EXPECT_EQ(Magic().Update(10'602), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life - 4);
    // Protecting is now 502 ticks old and the attack art 501, so both pay in the same update and
    // life drops by two.
    EXPECT_EQ(Magic().Update(10'604), MUR_NONE);
    EXPECT_EQ(Attrib().GetLife(), life - 6);
}

TEST_F(MagicUseFixture, RunningCostGrowsWithLevel) {
    FillPools();
    TMagicData run = Art("RUNNING", MT_RUNNING, 5000);
    run.EventCost[mcInPower] = 10;
    const int32_t in = Attrib().GetInPower();
    Magic().PayRunningCost(run);
    // The base cost is raised by base * level / 5000, so at level 50.00 it doubles from 10 to 20.
    // At level 1.00 the addition would be 10 * 100 / 5000, which rounds down to 0.
    EXPECT_EQ(Attrib().GetInPower(), in - (10 + 10 * 5000 / 5000));
    // Unlike PayMagicCost, this payment is not all or nothing: with 5 left of a cost of 20 it
    // takes what there is and stops at 0.
    Attrib().SetInPower(5);
    Magic().PayRunningCost(run);
    EXPECT_EQ(Attrib().GetInPower(), 0);
}

// --- breath ------------------------------------------------------------------------------------

TEST_F(MagicUseFixture, BreathRestoresAndTrainsByThePoolsBelowMaximum) {
    TMagicData breath = Art("BREATHNG", MT_BREATHNG, 100);
    // A negative cost restores its pool. This art restores inner and outer power, and only inner
    // power is emptied below, so one of its two pools is low.
    breath.EventCost[mcInPower] = -1;
    breath.EventCost[mcOutPower] = -1;
    breath.EventCostRaw[mcInPower] = -50;
    breath.EventCostRaw[mcOutPower] = -50;
    Put(TMagicGroup::Basic, 8, breath);
    // No cost is set on this art, so it has no pool to restore.
    TMagicData dry = Art("DRYBREATH", MT_BREATHNG, 100);
    Put(TMagicGroup::Basic, 18, dry);
    FillPools();
    Attrib().SetInPower(0);
    Magic().SelectBasicMagic(8, true);
    const int32_t base = Attrib().GetBlockValue(abInPowerBase);
    // Zeroing the keep clock makes the step due at the small tick passed to Update, whatever the
    // clock read when the art was selected.
    THaveMagicTestAccess::Change(Magic(), TMagicGroup::Basic, 8, [](TMagicData& m) { m.KeepTick = 0; });
    auto held = [&] { return THaveMagicTestAccess::View(Magic(), TMagicGroup::Basic, 8); };
    int32_t level = held().SkillLevel, exp = held().SkillExp;
    // Training is scaled by the share of restored pools below their maximum: 1 * 100 / 2 is 50
    // percent of 10000. The expected level and experience are computed here, before the update
    // changes the slot.
    AddExpPercent(level, exp, 10000, 1 * 100 / 2);  // one of the two restored pools is low

    EXPECT_EQ(Magic().Update(1000), MUR_NONE);
    // Level 1.00: divisor (168000 - 1400) / 12000 + 6 = 19.
    EXPECT_EQ(Attrib().GetInPower(), std::min<int64_t>(int64_t(base) / 19 * 50 / 100, Attrib().GetMaxInPower()));
    EXPECT_EQ(held().SkillExp, exp);
    EXPECT_EQ(held().SkillLevel, level);

    // Every restored pool whole: the breath stops.
    FillPools();
    EXPECT_EQ(Magic().Update(2000), MUR_STOP_BREATH);
    // No restored pool at all: it stops at its first step.
    Magic().SetBreathMagic(TMagicRef::None());
    Magic().SelectBasicMagic(18, true);
    THaveMagicTestAccess::Change(Magic(), TMagicGroup::Basic, 18, [](TMagicData& m) { m.KeepTick = 0; });
    EXPECT_EQ(Magic().Update(3000), MUR_STOP_BREATH);
}

// Each sound an art queues is heard once, at the end of the player's update, which knows from
// the player that one is queued.
TEST_F(MagicUseFixture, EverySoundAnArtQueuesIsHeardOnceAtThePlayersUpdate) {
    // The listener stands one cell from the player, who logged in at 100, 100, and so receives the
    // sounds the player sends out.
    TestObject* ear = AddObject(map1, 10001, 101, 100);
    std::vector<std::string> heard;
    ear->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SOUND) heard.push_back(sub.Text);
    };
    TMagicData protect = Art("PROTECTING", MT_PROTECTING);
    protect.SoundStart.SoundNumber = 301;
    protect.SoundEnd.SoundNumber = 302;
    Put(TMagicGroup::Basic, 9, protect);
    TMagicData breath = Art("BREATHNG", MT_BREATHNG);
    breath.SoundEvent.SoundNumber = 303;
    Put(TMagicGroup::Basic, 8, breath);
    TMagicData running = Art("RUNNING", MT_RUNNING);
    running.SoundEvent.SoundNumber = 304;
    Put(TMagicGroup::Basic, 7, running);
    FillPools();
    struct Way {
        const char* name;
        std::function<void()> queue;
        std::string sound;
    };
    // The entries run in order and lean on each other: the second call on the protecting art stops
    // what the first started, and the last entry clears the breath so that its sound cannot mix
    // with the running one.
    const std::vector<Way> ways = {
        {"a protecting art started", [&] { Magic().SetProtectingMagic(TMagicRef::Basic(9)); }, "301.wav"},
        {"and stopped", [&] { Magic().SetProtectingMagic(TMagicRef::Basic(9)); }, "302.wav"},
        {"a breath's due step (in the update itself)",
         [&] {
             Magic().SetBreathMagic(TMagicRef::Basic(8));
             THaveMagicTestAccess::Change(Magic(), TMagicGroup::Basic, 8, [](TMagicData& m) { m.KeepTick = 0; });
         },
         Attrib().IsMale() ? "303.wav" : "304.wav"},  // a woman's breath sounds one higher
        {"a running art trained by ten steps",
         [&] {
             Magic().SetBreathMagic(TMagicRef::None());
             Magic().SetRunningMagic(TMagicRef::Basic(7));
             // Ten steps together bring a single training sound, not one for each step.
             for (int i = 0; i < 10; ++i) Magic().AddRunningExp();
         },
         "304.wav"},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // This update sends off anything still queued from the entry before, and clearing the list
        // afterwards leaves only the sound of this entry to be counted.
        user->Update(CurTick());
        heard.clear();
        w.queue();
        // Queueing alone must send nothing. The breath entry passes here as well, because it only
        // makes the step due and the sound arises inside the next update.
        EXPECT_TRUE(heard.empty());
        user->Update(CurTick());
        EXPECT_EQ(heard, std::vector<std::string>{w.sound});
        user->Update(CurTick());
        EXPECT_EQ(heard, std::vector<std::string>{w.sound}) << "once";
    }
}

TEST_F(MagicUseFixture, BreathDivisorFollowsTheLevel) {
    FillPools();
    struct Case {
        int32_t level;
        int32_t divisor;
    };
    // Both divisors fit (168000 - 14 * level) / 12000 + 6 in whole numbers: level 100 gives 13 + 6
    // = 19, and level 9999 gives 28014 / 12000 = 2, plus 6 = 8. A higher level therefore means a
    // stronger effect.
    for (const Case c : {Case{100, 19}, Case{9999, 8}}) {
        TMagicData b = Art("BREATHNG", MT_BREATHNG, c.level);
        b.EventCostRaw[mcLife] = 100;  // a positive raw value drains
        // The previous case drained life, so the pools are filled again before the starting value
        // is read.
        FillPools();
        const int32_t life = Attrib().GetLife();
        Magic().ApplyBreathEffect(b);
        EXPECT_EQ(Attrib().GetLife(), std::max(0, life - Attrib().GetBlockValue(abLifeBase) / c.divisor)) << c.level;
    }
}

// --- slot swaps --------------------------------------------------------------------------------

TEST_F(MagicUseFixture, SelectedSlotsAreNeverSwapped) {
    Put(TMagicGroup::Learned, 0, Art("A", MT_FENCING));
    Put(TMagicGroup::Learned, 1, Art("B", MT_SWORDSHIP));
    Put(TMagicGroup::Learned, 2, Art("C", MT_SPEARING));
    FillPools();
    Magic().SelectMagic(0, true);
    // Slot 0 holds the selected attack art. A selection is kept as a group and slot, so moving its
    // art away would leave the selection pointing at a different one.
    EXPECT_FALSE(Magic().SwapMagicSlots(0, 1));
    EXPECT_FALSE(Magic().SwapMagicSlots(1, 30));
    EXPECT_FALSE(Magic().SwapRiseMagicSlots(-1, 0));
    EXPECT_TRUE(Magic().SwapMagicSlots(1, 2));
    const TMagicData* one = Magic().Resolve(TMagicRef::Learned(1));
    ASSERT_NE(one, nullptr);
    // The swap of the two unselected slots went through, and the attack selection still resolves
    // to the art it was made with.
    EXPECT_EQ(one->Name.View(), "C");
    EXPECT_EQ(Magic().AttackMagic()->Name.View(), "A");
}

}  // namespace

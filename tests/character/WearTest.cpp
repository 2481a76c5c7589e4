// The worn equipment of a logged-in player: record order and round trip, covering and its send
// orders, the appearance block, totals, wearing out, repair, dyes and the put-on rules.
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
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using harness::As;

// Every row a test here wears; the names say where they go.
std::vector<FixtureRow> WearRows() {
    // Builds one table row from the four columns that each worn piece needs. The map is taken by
    // value and its extra columns stay in place, so a row can add Durability or Sex without
    // repeating the common ones. The view name is the row name with a "v" in front (SWORD gives
    // vSWORD), which lets a test tell which of the two names a message carries.
    auto wear = [](std::string name, std::string kind, std::string pos, std::string shape,
                   std::map<std::string, std::string> more = {}) {
        // The view name has to be built here, because name is moved from in the return below.
        more["ViewName"] = "v" + name;
        more["Kind"] = kind;
        more["WearPos"] = pos;
        more["WearShape"] = shape;
        return FixtureRow{std::move(name), std::move(more)};
    };
    // The third argument is the slot. Rows that share a slot serve the tests of refusal and
    // swapping: SHOES, MANONLY, WOMANONLY and POTION all go to slot 3, so what tells them apart is
    // Kind and Sex. VEST and COAT share slot 6, BELT and HOOD slot 8, and within each pair just
    // one piece covers others.
    return {
        wear("ROBE", "6", "1", "11", {{"boColoring", "TRUE"}, {"Color", "3"}}),
        wear("SHIRT", "6", "2", "12", {{"boColoring", "TRUE"}, {"ArmorBody", "5"}}),
        wear("SHOES", "27", "3", "13", {{"ArmorLeg", "2"}}),
        wear("PANTS", "6", "4", "14", {{"ArmorLeg", "4"}}),
        wear("COAT", "24", "6", "16", {{"ArmorBody", "7"}, {"Attribute", "1"}}),
        wear("VEST", "6", "6", "26", {}),
        wear("HAT", "6", "7", "17", {{"boColoring", "TRUE"}}),
        wear("HOOD", "29", "8", "18", {}),
        wear("BELT", "6", "8", "28", {{"boColoring", "TRUE"}}),
        wear("SWORD", "6", "9", "19",
             {{"HitType", "2"},
              {"HitMotion", "2"},
              {"DamageBody", "30"},
              {"Attribute", "3"},
              {"Durability", "100"},
              {"Abrasion", "10"},
              {"RepairPrice", "50"},
              {"SoundEvent", "4321"}}),
        wear("PICK", "6", "9", "29", {{"HitType", "7"}, {"HitMotion", "10"}, {"Durability", "20"}}),
        wear("FAN", "6", "9", "39", {{"HitMotion", "11"}}),
        wear("CODEBLADE", "6", "9", "69", {{"HitType", "2"}, {"Attribute", "199"}}),
        wear("ODDWEAPON", "6", "9", "49", {{"HitMotion", "7"}}),
        wear("BROKEN", "6", "9", "59", {{"Durability", "30"}, {"Abrasion", "40"}}),
        wear("NEVERFIX", "6", "3", "13", {}),
        wear("MANONLY", "6", "3", "13", {{"Sex", "1"}}),
        wear("WOMANONLY", "6", "3", "13", {{"Sex", "2"}}),
        wear("POTION", "13", "3", "13", {}),
        wear("POS0", "6", "0", "1", {}),
        wear("POS5", "6", "5", "1", {}),
        wear("POS10", "6", "10", "1", {}),
        wear("POS200", "6", "200", "1", {}),
        {"WHITEDRUG", {{"Kind", "1"}, {"Color", "2"}}},
        {"REDDYE", {{"Kind", "1"}, {"Color", "2"}}},
        {"NOTDYE", {{"Kind", "6"}, {"Color", "2"}}},
        {"GOLD", {{"Kind", "0"}, {"boDouble", "TRUE"}}},
        {"STONE", {{"Kind", "0"}}},
    };
}

// One SM_WEARITEM as the client got it: slot and view name (empty: shown empty).
struct Shown {
    int slot;
    std::string name;
    bool operator==(const Shown&) const = default;
};
// GoogleTest finds this by argument lookup, so a failed comparison of two message lists prints
// entries such as 5:vROBE instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os) { *os << s.slot << ":" << s.name; }

// Couples the player world with an item table of its own. The members are built before the
// constructor body runs, so the table exists when the rows are loaded into it. The tests then work
// in one pattern: Login, put pieces on, drop the messages, act, and read with Take what the action
// alone sent.
struct WearFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1);
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    TUser* user = nullptr;

    WearFixture() { items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), WearRows())); }
    // GameIni() hands out one shared object, so it is set back to its defaults here and changes do
    // not leak into the next test.
    void TearDown() override { GameIni() = TGameIni(); }

    // The group key 777 does not fit in one byte, so the appearance test can check both bytes of
    // its word.
    static harness::FullCharacter Character(std::string sex = "MAN") {
        harness::FullCharacter c;
        c.Login.Name = "Wearer";
        c.Login.X = c.Login.Y = 100;
        c.Sex = std::move(sex);
        c.GroupKey = 777;
        return c;
    }
    // Logs the character in and loads its worn block from the login record.
    // Each login is a new connection and name: a table of cases logs in once per case.
    TWearItemClass& Login(harness::FullCharacter c) {
        // Raised before use, so the first login is connection 1 with the name Wearer1. The helpers
        // below read id, which means they speak to the latest login.
        ++id;
        c.Login.Name += std::to_string(id);
        record = harness::BuildFullRecord(c);
        // Qualified because the fixture's own Login overloads hide the one of the base class.
        user = PlayerWorld::Login(id, record);
        EXPECT_NE(user, nullptr);
        // Drops what the login itself sent. The load below comes after this, so its messages stay
        // queued for the first Take or Messages of the test.
        Messages(id);
        Wear().LoadFromRecord(Record());
        return Wear();
    }
    TWearItemClass& Login() { return Login(Character()); }
    // Goes through user, so it follows the latest login. A reference kept from before a Logout
    // must not be used afterwards.
    TWearItemClass& Wear() { return *user->WearItem; }
    // Copies the built bytes into the fixed-size record on each call and leaves the record vector
    // untouched, so that vector can serve as the expected bytes after a load and save. The vector
    // must hold at least tdb.size() bytes.
    TDBRecord& Record() {
        std::memcpy(tdb.data(), record.data(), tdb.size());
        return tdb;
    }

    // Returns a separate copy of the table row, so a test can change durability, colour or count
    // without altering the table. It is static so that the lambdas in the case tables can call it
    // without capturing the fixture.
    static TItemData Item(std::string_view name) {
        TItemData item;
        EXPECT_TRUE(ItemClass->GetItemData(name, item)) << name;
        return item;
    }
    // Puts each on in order; messages are dropped.
    void WearAll(std::initializer_list<std::string_view> names) {
        for (auto n : names) EXPECT_TRUE(Wear().PutOn(Item(n), true)) << n;
        Messages(id);
    }

    // The messages of one action, sorted by type. The order within wear and within chat is kept,
    // but the order between the two is lost.
    struct Sent {
        std::vector<Shown> wear;
        std::vector<std::string> chat;
        int features = 0;
    };
    // Reading also empties the queue, and the tests lean on that: a bare Take() throws away
    // earlier messages, so the next one reports just what came after it.
    Sent Take() {
        Sent s;
        for (const auto& r : Records(id)) {
            if (auto* w = As<harness::SmWearItem>(r)) s.wear.push_back({w->Slot, w->ViewName});
            if (auto* c = As<harness::SmChatMessage>(r)) s.chat.push_back(c->Text);
            if (As<harness::SmChangeFeature>(r)) ++s.features;
        }
        return s;
    }

    // The block holds two bytes per slot from kPairs on, shape first and colour second. Slot 9
    // therefore has its shape at kPairs + 18 and its colour at kPairs + 19. A hidden or empty slot
    // reads 0.
    uint8_t Shape(int slot) {
        TWearFeature f;
        Wear().GetFeature(f);
        return f.Block[TWearFeature::kPairs + 2 * size_t(slot)];
    }
    uint8_t Colour(int slot) {
        TWearFeature f;
        Wear().GetFeature(f);
        return f.Block[TWearFeature::kPairs + 2 * size_t(slot) + 1];
    }

    THaveItemClass& Inventory() { return *user->HaveItem; }
    // Money is carried as the item GOLD, with the amount in Count. The messages of the gift are
    // dropped so that they do not mix with those of the action under test.
    void GiveMoney(int32_t amount) {
        TItemData gold = Item("GOLD");
        gold.Count = amount;
        ASSERT_TRUE(Inventory().AddItem(gold));
        Messages(id);
    }
    // Everything the player holds, worn or carried.
    harness::ItemLedger Holdings() {
        // The array starts out cleared and the result of ViewItem is not needed, because an empty
        // slot adds nothing to the ledger. Comparing the ledger before and after an action shows a
        // lost or doubled piece, wherever it was moved.
        std::array<TItemData, TWearItemClass::kSlotCount> worn{};
        for (int32_t s = 0; s < TWearItemClass::kSlotCount; ++s) Wear().ViewItem(s, worn[size_t(s)]);
        harness::ItemLedger l;
        l.AddInventory(Inventory()).AddSlots(worn.data(), worn.size());
        return l;
    }

    uint32_t id = 0;
    // The login record as built; the round-trip tests compare saved bytes with it.
    std::vector<uint8_t> record;
    TDBRecord tdb{};
};

// --- record ----------------------------------------------------------------------------------

TEST_F(WearFixture, RecordEntriesGoToTheirSlotsAndComeBackByteForByte) {
    harness::FullCharacter c = Character();
    // Record order 7, 8, 2, 6, 4, 1, 3, 9; no covering item, so every slot is shown.
    const char* names[8] = {"HAT", "BELT", "SHIRT", "VEST", "PANTS", "ROBE", "SHOES", "SWORD"};
    // Each entry gets values of its own, so two entries that changed places would be noticed:
    // entry 3, the vest, has colour 13, durability 53 of 103 and upgrade 3.
    for (int i = 0; i < 8; ++i) {
        c.Wear[size_t(i)].Name = names[i];
        c.Wear[size_t(i)].Color = uint8_t(10 + i);
        c.Wear[size_t(i)].MaxDurability = uint16_t(100 + i);
        c.Wear[size_t(i)].CurDurability = uint16_t(50 + i);
        c.Wear[size_t(i)].Upgrade = uint8_t(i);
    }
    Login(c);
    const Sent sent = Take();
    // Slots go out in rising order, except that slot 5 follows slot 1 directly, because the robe
    // is shown in both. The messages carry the view name and not the table name.
    EXPECT_EQ(sent.wear, (std::vector<Shown>{{1, "vROBE"},
                                             {5, "vROBE"},
                                             {2, "vSHIRT"},
                                             {3, "vSHOES"},
                                             {4, "vPANTS"},
                                             {6, "vVEST"},
                                             {7, "vHAT"},
                                             {8, "vBELT"},
                                             {9, "vSWORD"}}));
    // The slot of each record entry. Other tests use the same mapping from the entry side: entry 2
    // is slot 2, entry 5 is slot 1 and entry 7 is slot 9.
    const int slots[8] = {7, 8, 2, 6, 4, 1, 3, 9};
    for (int i = 0; i < 8; ++i) {
        TItemData it;
        ASSERT_TRUE(Wear().ViewItem(slots[i], it)) << slots[i];
        EXPECT_EQ(it.Name.View(), names[i]);
        EXPECT_EQ(it.Color, 10 + i);
        // The record's MaxDurability is called Durability in the item. Upgrade is not looked at
        // here, but the byte comparison below covers it.
        EXPECT_EQ(it.Durability, 100 + i);
        EXPECT_EQ(it.CurDurability, 50 + i);
        EXPECT_EQ(it.Count, 1);
    }
    TDBRecord out{};
    Wear().SaveToRecord(out);
    // Just the kWearCount worn entries are compared, since the login record also carries the rest
    // of the character.
    const size_t at = DBRecordLayout::kWearItemArr, size = DBRecordLayout::kWearCount * TDBItemData::kSize;
    EXPECT_EQ(0, std::memcmp(out.data() + at, record.data() + at, size));
    // The accessor form writes the same bytes.
    TDBRecord viaAccess{};
    TDBRecordAccess access(viaAccess);
    Wear().SaveToRecord(access);
    EXPECT_EQ(0, std::memcmp(viaAccess.data() + at, record.data() + at, size));
}

TEST_F(WearFixture, HostileEntriesLoadSafely) {
    harness::FullCharacter c = Character();
    c.Wear[0] = {"NOSUCHITEM", 1, 4};  // unknown: the slot shows empty, takes nothing, and is saved as it came
    c.Wear[5] = {"ROBE", 5000, 4};     // a worn piece is one piece
    // The second value is the count. A negative one ends up as 1 as well, just like the 5000 of
    // the robe, and the largest field values must not stop the sword from loading.
    c.Wear[7] = {"SWORD", -3, 0, 65535, 65535, 255, 255};
    TWearItemClass& wear = Login(c);
    TItemData it;
    EXPECT_FALSE(wear.ViewItem(7, it));
    ASSERT_TRUE(wear.ViewItem(1, it));
    EXPECT_EQ(it.Count, 1);
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.Count, 1);
    TItemData hat;
    ASSERT_TRUE(ItemClass->GetItemData("HAT", hat));
    // ViewItem reports slot 7 as empty, yet the hat is refused there. If it were let in, the next
    // save would write the hat over the unknown entry and the player would lose what it stood for.
    EXPECT_FALSE(wear.PutOn(hat, true));
    TItemData off;
    EXPECT_FALSE(wear.PutOnSwap(hat, off, true));
    TDBRecord once{};
    wear.SaveToRecord(once);
    const size_t at = DBRecordLayout::kWearItemArr;
    // Entry 0 is the one for slot 7, so the unknown item leaves exactly as it came in.
    EXPECT_EQ(0, std::memcmp(once.data() + at, record.data() + at, TDBItemData::kSize));
    EXPECT_EQ(TDBRecordAccess(once).Item(TRecordItemArr::Wear, 5).Count, 1);
    // A second load and save of what was saved gives the same bytes.
    wear.LoadFromRecord(once);
    TDBRecord twice{};
    wear.SaveToRecord(twice);
    // The first save may correct values, such as the count of 5000 that became 1. From then on the
    // record has to be stable, and here the whole of it is compared.
    EXPECT_EQ(once, twice);
}

// The worn pieces are saved through their text form into the same 16-bit fields as the carried
// ones: the durability keeps to 0..65535 on that road too.
TEST_F(WearFixture, DurabilityKeepsToTheRecordFieldsAcrossASave) {
    TWearItemClass& wear = Login();
    TItemData sword = Item("SWORD"), robe = Item("ROBE");
    // Both ends of the 16-bit field are tried. Values that were merely cut to 16 bits would come
    // back as 65531 for -5 and 4464 for 70000; the expected results are the nearest limits, 0 and
    // 65535.
    sword.Durability = 100;
    sword.CurDurability = -5;
    robe.Durability = robe.CurDurability = 70000;
    ASSERT_TRUE(wear.PutOn(sword, false));
    ASSERT_TRUE(wear.PutOn(robe, false));
    TDBRecord saved{};
    wear.SaveToRecord(saved);
    // Entry 7 belongs to slot 9 and entry 5 to slot 1.
    const TDBItemData swordEntry = TDBRecordAccess(saved).Item(TRecordItemArr::Wear, 7);
    const TDBItemData robeEntry = TDBRecordAccess(saved).Item(TRecordItemArr::Wear, 5);
    EXPECT_EQ(swordEntry.MaxDurability, 100);
    EXPECT_EQ(swordEntry.CurDurability, 0);
    EXPECT_EQ(robeEntry.MaxDurability, 65535);
    EXPECT_EQ(robeEntry.CurDurability, 65535);
    wear.LoadFromRecord(saved);
    TItemData it;
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.CurDurability, 0);
    ASSERT_TRUE(wear.ViewItem(1, it));
    EXPECT_EQ(it.Durability, 65535);
}

// --- appearance and covering -----------------------------------------------------------------

TEST_F(WearFixture, CoveringHidesSlotsAndSendsThemInOrder) {
    // The pieces in before are put on and their messages dropped. Then act runs, and sent must
    // match its messages exactly, in order, with no extra ones.
    struct Case {
        const char* what;
        std::vector<std::string_view> before;
        std::function<bool(TWearItemClass&)> act;
        std::vector<Shown> sent;
        std::vector<int> hidden, shown;  // slots whose appearance pair is (0, 0) / not
    };
    // The slot alone does not decide what is covered. COAT hides slots 2 and 4 while VEST in the
    // same slot 6 hides neither, and HOOD hides slot 7 while BELT in the same slot 8 does not.
    // Covered slots are sent before the piece that covers them, and a piece put on under a cover
    // sends no slot message.
    const Case cases[] = {
        {"a coat over shirt and pants",
         {"SHIRT", "PANTS"},
         [](TWearItemClass& w) { return w.PutOn(Item("COAT"), true); },
         {{2, ""}, {4, ""}, {6, "vCOAT"}},
         {2, 4},
         {6}},
        {"the coat taken off",
         {"SHIRT", "PANTS", "COAT"},
         [](TWearItemClass& w) { return w.TakeOff(6, true); },
         {{2, "vSHIRT"}, {4, "vPANTS"}, {6, ""}},
         {6},
         {2, 4}},
        {"a shirt put on under the coat",
         {"COAT"},
         [](TWearItemClass& w) { return w.PutOn(Item("SHIRT"), true); },
         {},
         {2},
         {6}},
        {"a hat put on under the hood",
         {"HOOD"},
         [](TWearItemClass& w) { return w.PutOn(Item("HAT"), true); },
         {},
         {7},
         {8}},
        {"a hood over the hat",
         {"HAT"},
         [](TWearItemClass& w) { return w.PutOn(Item("HOOD"), true); },
         {{7, ""}, {8, "vHOOD"}},
         {7},
         {8}},
        {"the hood taken off",
         {"HAT", "HOOD"},
         [](TWearItemClass& w) { return w.TakeOff(8, true); },
         {{7, "vHAT"}, {8, ""}},
         {8},
         {7}},
        {"a plain belt swapped for the hood",
         {"HAT", "HOOD"},
         [](TWearItemClass& w) {
             // The result also demands that the swap hands out the hood, so a swap that changed
             // the slot but lost the old piece would fail the case.
             TItemData old;
             return w.PutOnSwap(Item("BELT"), old, true) && old.Name.View() == "HOOD";
         },
         {{7, "vHAT"}, {8, "vBELT"}},
         {},
         {7, 8}},
        {"a vest swapped for the coat",
         {"SHIRT", "COAT"},
         [](TWearItemClass& w) {
             // No pants are worn in this case. Slot 4 is still sent, as empty, because uncovering
             // sends both slots the coat had hidden, whether or not they hold a piece. That is
             // also why 4 counts as hidden below.
             TItemData old;
             return w.PutOnSwap(Item("VEST"), old, true);
         },
         {{2, "vSHIRT"}, {4, ""}, {6, "vVEST"}},
         {4},
         {2, 6}},
        {"a robe, shown twice",
         {},
         [](TWearItemClass& w) { return w.PutOn(Item("ROBE"), true); },
         {{1, "vROBE"}, {5, "vROBE"}},
         {},
         {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWearItemClass& wear = Login();
        for (auto n : c.before) ASSERT_TRUE(wear.PutOn(Item(n), true)) << n;
        Messages(id);
        ASSERT_TRUE(c.act(wear));
        const Sent sent = Take();
        EXPECT_EQ(sent.wear, c.sent);
        // One action gives one appearance message, however many slots it sends: three for the
        // coat, none for the shirt put on under it.
        EXPECT_EQ(sent.features, 1);
        for (int s : c.hidden) EXPECT_EQ(Shape(s), 0) << s;
        for (int s : c.shown) EXPECT_NE(Shape(s), 0) << s;
        // The next case logs in again under a new id, so no worn piece carries over.
        Logout(id);
    }
}

TEST_F(WearFixture, AppearanceBlockAndBasicData) {
    TWearItemClass& wear = Login();
    WearAll({"ROBE", "SWORD"});
    TWearFeature f;
    wear.GetFeature(f);
    EXPECT_EQ(f.Block[TWearFeature::kRace], 1);
    EXPECT_EQ(f.Block[TWearFeature::kSex], 1);
    EXPECT_EQ(f.Block[TWearFeature::kMotion], 32);  // HitMotion 2
    EXPECT_EQ(Shape(1), 11);
    EXPECT_EQ(Colour(1), 3);
    EXPECT_EQ(Shape(5), 11);
    EXPECT_EQ(Colour(5), 3);
    // The word is stored low byte first: 777 is 9 + 3 * 256.
    EXPECT_EQ(f.Block[TWearFeature::kGroupKey] | (f.Block[TWearFeature::kGroupKey + 1] << 8), 777);
    // Three colour parts of 25, each in five bits, packed into one word: 25600 + 800 + 25 = 26425,
    // stored as the bytes 57 and 103.
    EXPECT_EQ(f.Block[TWearFeature::kColourWord] | (f.Block[TWearFeature::kColourWord + 1] << 8),
              25 * 1024 + 25 * 32 + 25);
    for (size_t i = 25; i < 40; ++i) EXPECT_EQ(f.Block[i], 0) << i;
    // Every change of clothes lands in the basic data the others draw.
    EXPECT_EQ(user->BasicData.Race, 1);
    EXPECT_EQ(user->BasicData.Appearance[2], 11);   // slot 1's shape at pair offset 2
    EXPECT_EQ(user->BasicData.Appearance[18], 19);  // slot 9
    EXPECT_EQ(user->BasicData.MotionKind, 32);

    // The posture word is the selected arts'; a change of clothes leaves it.
    user->BasicData.Posture = 4;
    ASSERT_TRUE(wear.PutOn(Item("HAT"), true));
    EXPECT_EQ(user->BasicData.Posture, 4);
    EXPECT_EQ(user->BasicData.Appearance[14], 17);  // slot 7

    // Each of these setters has to reach two places: the basic data, checked right after the call,
    // and the block that GetFeature fills, checked at the end for both flags. Flag A is Hidden
    // there, flag B is Frozen and the word is GroupKey.
    wear.SetFeatureFlagA(1);
    EXPECT_EQ(user->BasicData.Hidden, 1);
    wear.SetFeatureFlagB(1);
    EXPECT_EQ(user->BasicData.Frozen, 1);
    wear.SetFeatureWord(4242);
    EXPECT_EQ(user->BasicData.GroupKey, 4242);
    wear.SetFeatureState(2);
    wear.GetFeature(f);
    EXPECT_EQ(f.Block[TWearFeature::kState], 2);
    EXPECT_EQ(f.Block[TWearFeature::kFlagA], 1);
    EXPECT_EQ(f.Block[TWearFeature::kFlagB], 1);

    // A woman's record gives sex byte 0.
    Logout(id);
    // The man's block above had 1 in this place. The reference wear belongs to the player who
    // logged out, so the new one that Login returns is used.
    EXPECT_EQ(Login(Character("WOMAN")).GetSexByte(), 0);
}

TEST_F(WearFixture, MotionKindFollowsTheWeapon) {
    struct Case {
        const char* weapon;
        uint8_t motion;
    } cases[] = {{nullptr, 30}, {"SWORD", 32}, {"PICK", 50}, {"FAN", 52}};
    TWearItemClass& wear = Login();
    TWearFeature f;
    for (const Case& c : cases) {
        // The result is ignored because in the first round the hand is already empty and TakeOff
        // returns false. Slot 9 must be free before each PutOn, which refuses a taken slot.
        wear.TakeOff(9, false);
        if (c.weapon) {
            ASSERT_TRUE(wear.PutOn(Item(c.weapon), false));
        }
        wear.GetFeature(f);
        EXPECT_EQ(f.Block[TWearFeature::kMotion], c.motion) << (c.weapon ? c.weapon : "bare hand");
    }
    // A HitMotion with no motion of its own keeps the last one.
    wear.TakeOff(9, false);
    // The TakeOff before this brought the motion back to 30, the bare hand. The last motion is
    // therefore 30 and not the 52 of the fan.
    ASSERT_TRUE(wear.PutOn(Item("ODDWEAPON"), false));
    wear.GetFeature(f);
    EXPECT_EQ(f.Block[TWearFeature::kMotion], 30);
}

// --- totals ----------------------------------------------------------------------------------

TEST_F(WearFixture, TotalsSumTheSlotsAndTheProtectionCodeIsTheLastSlots) {
    TWearItemClass& wear = Login();
    TItemData shirt = Item("SHIRT");
    // Experience values on a worn piece must not reach the totals, so they are set to 99 here and
    // expected as 0 below.
    shirt.LifeData.DamageExp = 99;
    shirt.LifeData.ArmorExp = 99;
    // The first number is the value and the second the grade it needs. Grade 0 counts at once,
    // negative values included, while the 100 of grade 1 adds nothing for this player.
    shirt.AddAttribData.BowAvoid = {6, 0};
    shirt.AddAttribData.HandSpeed = {-5, 0};
    shirt.AddAttribData.BowAccuracy = {100, 1};  // a grade the player has not earned
    ASSERT_TRUE(wear.PutOn(shirt, true));
    ASSERT_TRUE(wear.PutOn(Item("COAT"), true));  // Attribute 1, slot 6
    EXPECT_EQ(wear.GetProtectCode(), 1);
    ASSERT_TRUE(wear.PutOn(Item("SWORD"), true));  // Attribute 3, slot 9 decides
    EXPECT_EQ(wear.GetProtectCode(), 3);
    const TLifeData& t = wear.GetWornTotals();
    EXPECT_EQ(t.ArmorBody, 12);  // 5 under the coat still counts, + 7
    TDBRecord saved{};
    wear.SaveToRecord(saved);
    EXPECT_EQ(TDBRecordAccess(saved).Item(TRecordItemArr::Wear, 2).Name, "SHIRT");  // and is saved
    EXPECT_EQ(t.DamageBody, 30);
    EXPECT_EQ(t.DamageExp, 0);
    EXPECT_EQ(t.ArmorExp, 0);
    EXPECT_EQ(wear.GetAddAttribTotals().Value[aaBowAvoid], 6);
    EXPECT_EQ(wear.GetAddAttribTotals().Value[aaHandSpeed], -5);
    EXPECT_EQ(wear.GetAddAttribTotals().Value[aaBowAccuracy], 0);
    // The sound of the sword is kept after it is put on, until ClearEquipSound sets it to 0.
    EXPECT_EQ(wear.GetEquipSound(), 4321);
    wear.ClearEquipSound();
    EXPECT_EQ(wear.GetEquipSound(), 0);
    ASSERT_TRUE(wear.TakeOff(9, true));
    // The totals are worked out again when a piece comes off: the coat in slot 6 is now the last
    // piece with a code, so its 1 returns.
    EXPECT_EQ(wear.GetProtectCode(), 1);
    EXPECT_EQ(wear.GetWornTotals().DamageBody, 0);
}

// --- queries and refusals --------------------------------------------------------------------

TEST_F(WearFixture, SlotsOutsideTheTableAndBadWearPosAreRefused) {
    TWearItemClass& wear = Login();
    WearAll({"SWORD"});
    // The values lie just below and just above the slots, far outside them, and at the lowest
    // 32-bit number. That last one is written as a subtraction because 2147483648 does not fit an
    // int literal.
    for (int32_t slot : {-1, 10, 1000, -2147483647 - 1}) {
        TItemData it;
        // Filled beforehand to prove that a refused ViewItem clears the record and does not leave
        // old contents for the caller to use.
        it.Count = 5;
        EXPECT_FALSE(wear.ViewItem(slot, it));
        EXPECT_TRUE(it.Name.Empty());
        EXPECT_EQ(it.Count, 0);
        EXPECT_EQ(wear.GetWearItemName(slot), "") << slot;
        EXPECT_FALSE(wear.TakeOff(slot, true));
        EXPECT_EQ(wear.Repair(slot, 6), REPAIR_NOITEM);
        // Gives no result to check; the sword still being in slot 9 after the loop shows that it
        // did no harm.
        wear.DecDurability(slot);
    }
    EXPECT_EQ(wear.GetWearItemName(9), "SWORD");
    EXPECT_EQ(wear.GetWearItemName(3), "");
    // 0, 10 and 200 are no wearable slots. 5 is refused too, because that slot merely shows the
    // robe of slot 1 a second time.
    for (const char* name : {"POS0", "POS5", "POS10", "POS200"}) {
        TItemData old;
        EXPECT_FALSE(wear.PutOn(Item(name), true)) << name;
        EXPECT_FALSE(wear.PutOnSwap(Item(name), old, true)) << name;
        // Each item is refused twice, by PutOn and by PutOnSwap, but its bad WearPos is logged
        // once, so a faulty table row does not flood the log.
        EXPECT_EQ(log.Count(std::string("Item \"") + name + "\" has WearPos"), 1u) << name;
    }
    EXPECT_TRUE(Take().wear.empty());
}

TEST_F(WearFixture, PutOnRules) {
    TWearItemClass& wear = Login();
    EXPECT_FALSE(wear.PutOn(TItemData{}, true));
    EXPECT_FALSE(wear.PutOn(Item("POTION"), true));
    EXPECT_FALSE(wear.PutOn(Item("WOMANONLY"), true));
    EXPECT_TRUE(wear.PutOn(Item("MANONLY"), true));
    // The swap below accepts the same shoes, which shows that the taken slot is the reason for
    // this refusal.
    EXPECT_FALSE(wear.PutOn(Item("SHOES"), true));  // slot 3 is taken
    TItemData old;
    TItemData shoes = Item("SHOES");
    // A stack of seven is handed in, but a slot holds one piece, so the worn count is 1.
    shoes.Count = 7;
    EXPECT_TRUE(wear.PutOnSwap(shoes, old, true));
    EXPECT_EQ(old.Name.View(), "MANONLY");
    EXPECT_EQ(old.Count, 1);
    TItemData now;
    ASSERT_TRUE(wear.ViewItem(3, now));
    EXPECT_EQ(now.Count, 1);
    // Into an empty slot the handed-out record is all zero.
    old = Item("SWORD");
    // old still holds a sword at this point. If the swap left it alone for an empty slot, the
    // caller would take it for a piece that came off.
    EXPECT_TRUE(wear.PutOnSwap(Item("HAT"), old, true));
    EXPECT_TRUE(old.Name.Empty());
    EXPECT_EQ(old.Kind, 0);
    // The very record handed in may be the one handed back.
    TItemData same = Item("BELT");
    // Input and output are the same object here. The swap has to copy the piece before it clears
    // the output, or the belt would vanish; the check of slot 8 shows that it arrived.
    EXPECT_TRUE(wear.PutOnSwap(same, same, true));
    EXPECT_TRUE(same.Name.Empty());
    EXPECT_EQ(wear.GetWearItemName(8), "BELT");
    EXPECT_FALSE(wear.TakeOff(1, true));  // nothing there

    Logout(id);
    TWearItemClass& woman = Login(Character("WOMAN"));
    EXPECT_FALSE(woman.PutOn(Item("MANONLY"), true));
    EXPECT_TRUE(woman.PutOn(Item("WOMANONLY"), true));
}

TEST_F(WearFixture, WeaponQueries) {
    TWearItemClass& wear = Login();
    EXPECT_EQ(wear.GetWeaponKind(), 0);
    EXPECT_EQ(wear.GetWeaponCode(), 0);
    EXPECT_EQ(wear.GetWeaponHitType(), 0);
    EXPECT_EQ(wear.CountFlaggedItems(), 0);
    TItemData sword = Item("SWORD");
    // boPower is the flag that CountFlaggedItems counts. Sword and shirt carry it and the pants do
    // not, so three worn pieces give 2.
    sword.boPower = 1;
    TItemData shirt = Item("SHIRT");
    shirt.boPower = 1;
    ASSERT_TRUE(wear.PutOn(sword, true));
    ASSERT_TRUE(wear.PutOn(shirt, true));
    ASSERT_TRUE(wear.PutOn(Item("PANTS"), true));
    EXPECT_EQ(wear.GetWeaponKind(), 6);
    EXPECT_EQ(wear.GetWeaponCode(), 3);
    EXPECT_EQ(wear.GetWeaponHitType(), 2);
    EXPECT_EQ(wear.CountFlaggedItems(), 2);

    // The attributes follow every change of a code weapon in slot 9.
    TItemData old;
    // The player's attributes keep a weapon code of their own that must not go stale. Each way of
    // changing slot 9 is tried in turn: a swap in, a swap out, a take-off, a put-on, and a
    // take-off that has to leave 0.
    ASSERT_TRUE(wear.PutOnSwap(Item("CODEBLADE"), old, true));
    EXPECT_EQ(user->Attrib->GetWeaponCode(), 199);
    ASSERT_TRUE(wear.PutOnSwap(Item("SWORD"), old, true));
    EXPECT_EQ(user->Attrib->GetWeaponCode(), 3);
    ASSERT_TRUE(wear.TakeOff(9, true));
    ASSERT_TRUE(wear.PutOn(Item("CODEBLADE"), true));
    EXPECT_EQ(user->Attrib->GetWeaponCode(), 199);
    ASSERT_TRUE(wear.TakeOff(9, true));
    EXPECT_EQ(user->Attrib->GetWeaponCode(), 0);
}

// --- wearing out, repair, dyes ---------------------------------------------------------------

TEST_F(WearFixture, ToolWearsOutAndIsGone) {
    TWearItemClass& wear = Login();
    WearAll({"PICK"});
    // The first text warns that the pickaxe has little durability left, the second says that the
    // named item can no longer be used. The second is filled with the view name, while the repair
    // message further down uses the table name.
    const std::string warning = TranslateText(K("곡괭이의 내구성이 얼마 남지 않았습니다"));
    const std::string gone = TranslateFormat(K("%s 아이템을 더 이상 쓸수없게 되었습니다"), {"vPICK"});
    wear.DecDurability(9);  // 20 -> 19
    Sent s = Take();
    EXPECT_EQ(s.chat, std::vector<std::string>{warning});
    EXPECT_TRUE(s.wear.empty());
    TItemData it;
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.CurDurability, 19);
    // Takes the pick from 19 down to 1. Each step warns again, and the Take after the loop drops
    // those warnings.
    for (int i = 0; i < 18; ++i) wear.DecDurability(9);
    Take();
    wear.DecDurability(9);  // 1 -> 0
    s = Take();
    // The last point still gives the warning first, and then the notice that the pick is gone. The
    // slot is emptied and sent as empty.
    EXPECT_EQ(s.chat, (std::vector<std::string>{warning, gone}));
    EXPECT_EQ(s.wear, (std::vector<Shown>{{9, ""}}));
    EXPECT_FALSE(wear.ViewItem(9, it));
    // An item of durability 0 never wears out.
    WearAll({"HAT"});
    // HAT has no Durability column, so it stands at 0. It must stay there: counting down would
    // give -1, and treating 0 as used up would destroy the hat.
    wear.DecDurability(7);
    EXPECT_TRUE(Take().chat.empty());
    ASSERT_TRUE(wear.ViewItem(7, it));
    EXPECT_EQ(it.CurDurability, 0);
}

TEST_F(WearFixture, RepairResultsWithoutMoney) {
    TWearItemClass& wear = Login();
    TItemData sword = Item("SWORD");
    sword.CurDurability = 40;
    // A repair costs Abrasion points of the maximum, and here 40 is more than the 30 there are.
    TItemData broken = Item("BROKEN");
    broken.CurDurability = 1;
    TItemData whole = Item("SHOES");
    whole.Durability = whole.CurDurability = 50;
    ASSERT_TRUE(wear.PutOn(sword, true));
    ASSERT_TRUE(wear.PutOn(whole, true));
    ASSERT_TRUE(wear.PutOn(Item("HAT"), true));
    Messages(id);
    // 50 is the RepairPrice of the sword; the player has no money in this test.
    const std::string tooPoor = TranslateFormat(K("수리비용은 %d전입니다. 가진 돈이 적습니다"), {50});
    struct Case {
        int32_t slot, kind, result;
        bool told;
    } cases[] = {
        {2, 6, REPAIR_NOITEM, false}, {7, 6, REPAIR_NEVER, false},
        {3, 27, REPAIR_WHOLE, false}, {9, 24, REPAIR_REFUSED, false},  // another repairer's kind: no text
        {9, 6, REPAIR_REFUSED, true},                                  // no money: the price is told, nothing changes
    };
    for (const Case& c : cases) {
        // The second argument is the item Kind that the repairer takes. The shoes are Kind 27 and
        // whole, while the sword is Kind 6 and so is refused by a repairer of Kind 24.
        EXPECT_EQ(wear.Repair(c.slot, c.kind), c.result) << c.slot;
        const Sent s = Take();
        EXPECT_EQ(s.chat, c.told ? std::vector<std::string>{tooPoor} : std::vector<std::string>{}) << c.slot;
        EXPECT_TRUE(s.wear.empty());
    }
    TItemData it;
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.Durability, 100);
    EXPECT_EQ(it.CurDurability, 40);
    // Worn out beyond repair: found before any money is asked for, once it is free.
    ASSERT_TRUE(wear.TakeOff(9, false));
    // With a price of 0 the empty purse no longer stops the repair, so the check of the remaining
    // durability is reached.
    broken.RepairPrice = 0;
    ASSERT_TRUE(wear.PutOn(broken, false));
    EXPECT_EQ(wear.Repair(9, 6), REPAIR_WORNOUT);
    // Taking off the loss is refused as well, and the maximum stays at 30 instead of becoming 30 -
    // 40 = -10.
    EXPECT_FALSE(wear.ApplyRepairLoss(9));
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.Durability, 30);
}

TEST_F(WearFixture, DyesReplaceOrAddTheirColour) {
    // slot is what the client asks for, and realSlot is where the worn piece is looked at
    // afterwards. In the refused cases that piece must still have its old colour. WHITEDRUG and
    // REDDYE have the same columns in the table, so their names alone make one add and the other
    // replace. Adding stays within one byte: 250 + 10 = 260, which becomes 4.
    struct Case {
        const char* what;
        const char* worn;
        uint8_t wornColour;
        const char* dye;
        uint8_t dyeColour;
        int32_t slot;
        bool ok;
        int32_t realSlot;
        uint8_t colour;
    } cases[] = {
        {"white adds", "SHIRT", 3, "WHITEDRUG", 2, 2, true, 2, 5},
        {"white wraps the byte", "SHIRT", 250, "WHITEDRUG", 10, 2, true, 2, 4},
        {"another dye replaces", "SHIRT", 3, "REDDYE", 2, 2, true, 2, 2},
        {"slot 5 dyes slot 1", "ROBE", 3, "REDDYE", 9, 5, true, 1, 9},
        {"slot 8 is not dyed", "BELT", 3, "REDDYE", 9, 8, false, 8, 3},
        {"an item without colouring", "PANTS", 3, "REDDYE", 9, 4, false, 4, 3},
        {"a dye must be kind 1", "SHIRT", 3, "NOTDYE", 9, 2, false, 2, 3},
        {"an empty slot", "SHIRT", 3, "REDDYE", 9, 3, false, 2, 3},
        {"slot 0", "SHIRT", 3, "REDDYE", 9, 0, false, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWearItemClass& wear = Login();
        TItemData worn = Item(c.worn);
        worn.Color = c.wornColour;
        ASSERT_TRUE(wear.PutOn(worn, true));
        Messages(id);
        TItemData dye = Item(c.dye);
        dye.Color = c.dyeColour;
        EXPECT_EQ(wear.DyeItem(c.slot, dye), c.ok);
        TItemData it;
        ASSERT_TRUE(wear.ViewItem(c.realSlot, it));
        EXPECT_EQ(it.Color, c.colour);
        const Sent s = Take();
        if (c.ok) {
            // Guards the front() below, which must not be called on an empty list.
            ASSERT_FALSE(s.wear.empty());
            // Just the first message is compared, because the robe is sent for slot 1 and again
            // for slot 5.
            EXPECT_EQ(s.wear.front(), (Shown{c.realSlot, std::string("v") + c.worn}));
            EXPECT_EQ(s.features, 1);
            EXPECT_EQ(Colour(c.realSlot), c.colour);
        } else {
            EXPECT_TRUE(s.wear.empty());
        }
        Logout(id);
    }
    // A shirt under the coat takes the dye but is not shown.
    TWearItemClass& wear = Login();
    WearAll({"SHIRT", "COAT"});
    // The dye succeeds because the piece is worn. The colour in the block stays 0 because the coat
    // hides the slot's whole pair.
    EXPECT_TRUE(wear.DyeItem(2, Item("REDDYE")));
    EXPECT_TRUE(Take().wear.empty());
    EXPECT_EQ(Colour(2), 0);
}

TEST_F(WearFixture, RepairPaysBeforeTheItemChanges) {
    TWearItemClass& wear = Login();
    TItemData sword = Item("SWORD");
    sword.CurDurability = 40;
    ASSERT_TRUE(wear.PutOn(sword, true));
    GiveMoney(120);
    // The repair costs 50 of the 120 coins and 10 points of the maximum: 100 becomes 90, and the
    // current durability is filled up to that new maximum.
    EXPECT_EQ(wear.Repair(9, 6), REPAIR_DONE);
    TItemData it;
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.Durability, 90);
    EXPECT_EQ(it.CurDurability, 90);
    EXPECT_EQ(Inventory().GetMoney(), 70);
    EXPECT_EQ(Take().chat, std::vector<std::string>{TranslateFormat(K("%s을(를) 수리했습니다"), {"SWORD"})});
    // A whole item is turned away before money is taken, so a second request costs nothing.
    EXPECT_EQ(wear.Repair(9, 6), REPAIR_WHOLE);
    EXPECT_EQ(Inventory().GetMoney(), 70);

    // A locked inventory pays nothing, so nothing is repaired.
    wear.DecDurability(9);
    Inventory().SetLocked(true);
    const harness::ItemLedger before = Holdings();
    EXPECT_EQ(wear.Repair(9, 6), REPAIR_REFUSED);
    Inventory().SetLocked(false);
    EXPECT_EQ(Holdings() - before, harness::ItemLedger{});
    ASSERT_TRUE(wear.ViewItem(9, it));
    EXPECT_EQ(it.Durability, 90);
    EXPECT_EQ(it.CurDurability, 89);
    EXPECT_EQ(Inventory().GetMoney(), 70);
    // The same call succeeds once the lock is gone, so the lock was the reason for the refusal; 70
    // - 50 leaves 20.
    EXPECT_EQ(wear.Repair(9, 6), REPAIR_DONE);
    EXPECT_EQ(Inventory().GetMoney(), 20);
}

TEST_F(WearFixture, DragToTheInventoryChecksTheDestinationFirst) {
    struct Case {
        const char* what;
        int32_t source, target;
        int32_t fill;  // inventory slots taken by stones, from 0
        bool locked;
        bool moved;
        int32_t landed;  // inventory slot of the dragged piece
    } cases[] = {
        {"into the empty target", 2, 7, 0, false, true, 7},
        {"a taken target lets the inventory choose", 2, 0, 3, false, true, 3},
        {"a target outside 0..29 too", 2, 30, 0, false, true, 0},
        {"slot 5 is slot 1", 5, 4, 0, false, true, 4},
        {"a full inventory keeps it worn", 2, 0, 30, false, false, -1},
        {"a locked inventory keeps it worn", 2, 0, 0, true, false, -1},
    };
    // The inventory has the slots 0 to 29. A usable target is taken as asked; otherwise the piece
    // lands in the first free slot, for example 3 when stones fill 0 to 2. With 30 stones there is
    // no room and the piece stays worn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWearItemClass& wear = Login();
        WearAll({"ROBE", "SHIRT"});
        for (int32_t i = 0; i < c.fill; ++i) ASSERT_TRUE(Inventory().AddItemAt(i, Item("STONE")));
        Inventory().SetLocked(c.locked);
        Messages(id);
        const harness::ItemLedger before = Holdings();
        // Slot 5 is a second picture of slot 1, so a drag from 5 moves the robe, and slot 1 is the
        // one to look at afterwards.
        const int32_t worn = c.source == 5 ? 1 : c.source;
        // Read before the drag, since a moved piece leaves its slot without a name.
        const std::string name = wear.GetWearItemName(worn);
        EXPECT_EQ(wear.DragWearToItem(c.source, c.target, *user->ShowWindowClass), c.moved);
        Inventory().SetLocked(false);
        // Whether the drag worked or not, the player holds the same pieces: none is lost between
        // the two places and none exists in both.
        EXPECT_EQ(Holdings() - before, harness::ItemLedger{});
        EXPECT_EQ(wear.GetWearItemName(worn), c.moved ? "" : name);
        TItemData it;
        if (c.moved) {
            ASSERT_TRUE(Inventory().ViewItem(c.landed, it));
            EXPECT_EQ(it.Name.View(), name);
            EXPECT_EQ(it.Count, 1);
        } else {
            // A refused drag must not tell the client that the slot changed, or it would show a
            // worn piece as gone.
            EXPECT_TRUE(Take().wear.empty());
        }
        Logout(id);
    }
}

TEST_F(WearFixture, DragNeedsNoOpenWindowAndASourceItem) {
    TWearItemClass& wear = Login();
    WearAll({"SHIRT"});
    TShowWindowClass& window = *user->ShowWindowClass;
    const harness::ItemLedger before = Holdings();
    // Another window open: the player hears which one, as with every drag refused for it.
    const struct {
        uint8_t kind;
        std::string said;
    } open[] = {{WK_SEARCH, K("탐색창이 열려 있어서 변경 할 수 없습니다")},
                {WK_HELP, K("창이 열려 있어서 변경 할 수 없습니다")}};
    for (const auto& o : open) {
        window.SetWindowState(o.kind, 0);
        // Slot 2 holds the shirt and the inventory has room, so the open window is what refuses
        // the drag. The search window has a text of its own, while the help window gets the
        // general one.
        EXPECT_FALSE(wear.DragWearToItem(2, 0, window));
        const Sent sent = Take();
        EXPECT_EQ(sent.chat, std::vector<std::string>{o.said});
        EXPECT_TRUE(sent.wear.empty());
    }
    window.SetWindowState(WK_NONE, 0);
    // With no window open, the source slot decides. An empty slot, slot 0 and a slot past the end
    // are refused without any text, unlike the refusals above.
    EXPECT_FALSE(wear.DragWearToItem(3, 0, window));  // nothing worn there
    EXPECT_FALSE(wear.DragWearToItem(0, 0, window));
    EXPECT_FALSE(wear.DragWearToItem(10, 0, window));
    EXPECT_EQ(wear.GetWearItemName(2), "SHIRT");
    const Sent sent = Take();
    EXPECT_TRUE(sent.wear.empty());
    EXPECT_TRUE(sent.chat.empty());
    EXPECT_EQ(Holdings(), before);
}

}  // namespace

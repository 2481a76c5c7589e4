// A creature's item table (the drop at death) and magic table (the special abilities and their
// cooldowns), on a real map list, with scripted draws and the UDP reports caught on loopback.
#include "creatures/uMopHave.h"

#include "common/creatures/CreatureFixture.h"
#include "creatures/ObjectReports.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"
#include "gamedata/svRandom.h"
#include "harness/FakeLinkPeer.h"
#include "platform/Random.h"
#include "platform/UdpSender.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>

namespace {

// Hands out the scripted values in order (each below the range it is drawn in, so it is the
// draw itself); past the script every draw is 0 and counted.
class ScriptedDraws final : public RandomSource {
public:
    explicit ScriptedDraws(std::deque<uint32_t> values, int* extra) : values_(std::move(values)), extra_(extra) {}
    uint32_t NextU32() override {
        if (values_.empty()) {
            ++*extra_;
            return 0;
        }
        const uint32_t v = values_.front();
        values_.pop_front();
        return v;
    }

private:
    std::deque<uint32_t> values_;
    int* extra_;
};

struct GroundItem {
    std::string name;
    int32_t count, color, x, y, owner, effect, effectKind;
    std::string dropName;
};

struct ParamRow {
    std::string magic;
    std::vector<std::string> names;  // N1..N5
    std::vector<int32_t> numbers;    // P1..P5
};

struct MopHaveWorld : ::testing::Test {
    struct GraveyardSweep {
        ~GraveyardSweep() { EmptyGraveyard(); }
    } sweep;
    testsupport::TempDir dir{true};
    ScopedManualClock clock{1000};
    ScopedLogCapture log;
    ScopedGlobal<TRandomClass> chances{RandomClass, std::make_unique<TRandomClass>()};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magic{MagicClass, std::make_unique<TMagicClass>()};
    ScopedGlobal<TMagicParamClass> params{MagicParamClass, std::make_unique<TMagicParamClass>()};
    ScopedGlobal<TManagerList> maps{ManagerList, std::make_unique<TManagerList>()};
    ObjectReports udp;
    TManager* map = nullptr;
    std::unique_ptr<PlacedCreature> mob;
    int extraDraws = 0;
    std::unique_ptr<ScopedRandomSource> draws;

    MopHaveWorld() {
        GameIni() = TGameIni();
        items->LoadItemsFromBytes(
            MakeTable("Name", TItemClass::ItemColumns(), {{"GOLD", {}}, {"HERB", {}}, {"DYE", {}}, {"ARROW", {}}}));
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(),
                            {Special("HIDE", 0),
                             Special("HIDE2", 0),
                             Special("SPLIT", 1),
                             Special("HEAL", 2),
                             Special("CHANGE", 3),
                             Special("POTION", 4),
                             Special("LOOT", 5),
                             Special("PICK", 6),
                             Special("BLAST", 7),
                             Special("CALL", 8),
                             Special("STING", 9),
                             Special("EYE", 10),
                             Special("ODD", 11),
                             Special("NOPARAM", 7),
                             {"SWORD", {{"MagicType", "1"}}}});
        magic->LoadAllFromSources(s);
        map = maps->Add(MakeMap(1, 64, 64));
        mob = std::make_unique<PlacedCreature>(map, AllocMonsterId(), 30, 30);
        mob->StartProcess();
    }
    ~MopHaveWorld() override {
        draws.reset();
        mob->EndProcess();
        RetireObject(std::move(mob));
        GameIni() = TGameIni();
    }

    static FixtureRow Special(const char* name, int function) {
        return {name, {{"MagicType", "12"}, {"Function", std::to_string(function)}}};
    }
    // The parameter rows of the creature "MOB" (and one of another creature).
    void Params(const std::vector<ParamRow>& rows) {
        std::vector<FixtureRow> table;
        int index = 0;
        for (const ParamRow& r : rows) {
            FixtureRow f{std::to_string(++index), {{"ObjectName", "MOB"}, {"MagicName", r.magic}}};
            for (size_t i = 0; i < r.names.size(); ++i) f.cells["NameParam" + std::to_string(i + 1)] = r.names[i];
            for (size_t i = 0; i < r.numbers.size(); ++i)
                f.cells["NumberParam" + std::to_string(i + 1)] = std::to_string(r.numbers[i]);
            table.push_back(std::move(f));
        }
        table.push_back({"other", {{"ObjectName", "WOLF"}, {"MagicName", "EYE"}}});
        params->LoadFromBytes(MakeTable("Index", TMagicParamClass::Columns(), table));
    }
    void Script(std::deque<uint32_t> values) {
        draws.reset();
        draws = std::make_unique<ScopedRandomSource>(std::make_unique<ScriptedDraws>(std::move(values), &extraDraws));
    }
    std::vector<GroundItem> Ground() const {
        std::vector<GroundItem> out;
        TItemList* list = map->ItemList();
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* o = static_cast<TItemObject*>(list->At(i));
            const TItemData& d = o->Item();
            out.push_back({d.Name.Str(), d.Count, d.Color, o->BasicData.X, o->BasicData.Y, o->OwnerId(),
                           o->CreateEffect, o->CreateEffectKind, d.DropName.Str()});
        }
        return out;
    }
    TMopHaveItemClass& Items() { return mob->ItemTable(); }
    TMopHaveMagicClass& Magics() { return mob->MagicTable(); }
};

// --- the item table ---------------------------------------------------------------------------

TEST_F(MopHaveWorld, TablesTakeTheFirstFreeSlotAndRefuseWhenFull) {
    for (int i = 0; i < TMopHaveItemClass::kPickedSlots; ++i) EXPECT_TRUE(Items().AddPickedItem("HERB", 1, i));
    EXPECT_FALSE(Items().AddPickedItem("GOLD", 1, 0));
    EXPECT_EQ(Items().FreePickSlotCount(), 0);
    EXPECT_EQ(Items().CountPickedItems("HERB"), 10);
    // Colour -1 takes any; a named colour only its own slot; a count at 0 or below frees it.
    EXPECT_TRUE(Items().DeletePickedItem("HERB", 7, 1));
    EXPECT_EQ(Items().PickedAt(7).Name.Str(), "");
    EXPECT_FALSE(Items().DeletePickedItem("HERB", 7, 1));
    EXPECT_TRUE(Items().DeletePickedItem("HERB", -1, 5));
    EXPECT_EQ(Items().PickedItemCount(), 8);
    EXPECT_EQ(Items().PickedAt(0).Name.Str(), "");
    EXPECT_TRUE(Items().AddPickedItem("GOLD", 3, 2));
    EXPECT_EQ(Items().PickedAt(0).Name.Str(), "GOLD");
    EXPECT_FALSE(Items().AddHaveItem("", 1));
    for (int i = 0; i < TMopHaveItemClass::kSpecialSlots; ++i) EXPECT_TRUE(Items().AddSpecialItem("ARROW", 1, 1));
    EXPECT_FALSE(Items().AddSpecialItem("ARROW", 1, 1));
    Items().Clear();
    EXPECT_EQ(Items().PickedItemCount(), 0);
    EXPECT_EQ(Items().SpecialAt(0).Name.Str(), "");
}

// Have items and special drops are reported; picked items are not. Only what the map took is
// reported (count 500 is refused for a creature), and every drop bears the stamp.
TEST_F(MopHaveWorld, DropReportsNameExactlyWhatLiesOnTheGround) {
    Items().AddHaveItem("GOLD", 5);
    Items().AddHaveItem("NOSUCH", 1);
    Items().AddHaveItem("HERB", 500);
    Items().AddPickedItem("DYE", 2, 9);
    Items().AddSpecialItem("ARROW", 4, 1);
    Items().SetSpecialDivisor(1);
    Script({1, 4, 4});  // the picked item drops; the arrow at the corpse's own cell
    EXPECT_TRUE(Items().DropItems(77));
    EXPECT_EQ(extraDraws, 0);
    const auto ground = Ground();
    ASSERT_EQ(ground.size(), 3u);
    const GroundItem want[] = {{"GOLD", 5, 0, 30, 30, 77, 0, 0, "@MOB"},
                               {"DYE", 2, 9, 30, 30, 77, 0, 0, "@MOB"},
                               {"ARROW", 4, 0, 30, 30, 77, 1, 0, "@MOB"}};
    for (size_t i = 0; i < ground.size(); ++i) {
        const GroundItem& g = ground[i];
        EXPECT_EQ(std::tie(g.name, g.count, g.color, g.x, g.y, g.owner, g.effect, g.effectKind, g.dropName),
                  std::tie(want[i].name, want[i].count, want[i].color, want[i].x, want[i].y, want[i].owner,
                           want[i].effect, want[i].effectKind, want[i].dropName))
            << i;
    }
    EXPECT_EQ(udp.Take(), (std::vector<std::string>{"Monster:MOB,1,", "Item:GOLD,5,", "Item:ARROW,4,"}));
    EXPECT_EQ(Items().PickedItemCount(), 0);
    EXPECT_EQ(Items().HaveAt(0).Name.Str(), "GOLD");  // kept for the next life
    EXPECT_TRUE(log.Contains("CheckItemData Not Found  NOSUCH"));
}

TEST_F(MopHaveWorld, SpecialDropsFallByTheDivisorDecidedOnce) {
    struct Case {
        int32_t divisor;
        std::deque<uint32_t> draws;
        size_t dropped;
    };
    const Case cases[] = {
        {0, {}, 0},               // never, and nothing drawn
        {1, {4, 4, 4, 4}, 2},     // always, nothing drawn for the decision
        {3, {1, 4, 4, 4, 4}, 2},  // one chance in 3: the draw 1 lets both fall
        {3, {2}, 0},              // any other draw keeps both
        {-2, {}, 0},
    };
    for (const Case& c : cases) {
        EmptyGraveyard();
        map->ItemList()->Clear();
        Items().Clear();
        Items().AddSpecialItem("ARROW", 1, 1);
        Items().AddSpecialItem("GOLD", 1, 1);
        Items().SetSpecialDivisor(c.divisor);
        extraDraws = 0;
        Script(c.draws);
        Items().DropItems(0);
        EXPECT_EQ(Ground().size(), c.dropped) << c.divisor;
        EXPECT_EQ(extraDraws, 0) << c.divisor;
    }
}

// Each of the times lands in own cell + [-4, +3] on both axes, the draws taken x then y.
TEST_F(MopHaveWorld, SpecialDropTimesThreeLandsAroundTheCorpse) {
    Items().AddSpecialItem("ARROW", 2, 3);
    Items().SetSpecialDivisor(1);
    Script({0, 7, 7, 0, 3, 5});
    Items().DropItems(5);
    EXPECT_EQ(extraDraws, 0);
    const auto ground = Ground();
    ASSERT_EQ(ground.size(), 3u);
    const std::pair<int32_t, int32_t> cells[] = {{26, 33}, {33, 26}, {29, 31}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::pair(ground[i].x, ground[i].y), cells[i]) << i;
        EXPECT_EQ(ground[i].effect, 1);
    }
    EXPECT_EQ(udp.Take(),
              (std::vector<std::string>{"Monster:MOB,1,", "Item:ARROW,2,", "Item:ARROW,2,", "Item:ARROW,2,"}));
    EXPECT_EQ(mob->BasicData.NextX, 30);
}

// Each picked item drops on the draw 1 of two, keeps its colour, and the table is empty after
// the drop whether it fell or not.
TEST_F(MopHaveWorld, PickedItemsDropOnTheirDrawAndAreGoneAfter) {
    Items().AddPickedItem("HERB", 1, 3);
    Items().AddPickedItem("DYE", 4, 6);
    Items().AddPickedItem("GOLD", 7, 0);
    Script({0, 1, 1});
    EXPECT_TRUE(Items().DropItems(0));
    const auto ground = Ground();
    ASSERT_EQ(ground.size(), 2u);
    EXPECT_EQ(std::tie(ground[0].name, ground[0].count, ground[0].color), std::make_tuple("DYE", 4, 6));
    EXPECT_EQ(ground[1].name, "GOLD");
    EXPECT_EQ(Items().PickedItemCount(), 0);
    EXPECT_FALSE(Items().DropItems(0));
    EXPECT_EQ(udp.Take(), (std::vector<std::string>{"Monster:MOB,1,", "Monster:MOB,1,"}));
}

// A have item's "one in N" for this creature grants exactly one drop in each run of N deaths.
TEST_F(MopHaveWorld, HaveItemsPassTheCreaturesChance) {
    chances->AddChance("HERB", "MOB", 4);
    chances->AddChance("HERB", "WOLF", 1);
    Items().AddHaveItem("HERB", 1);
    Items().AddHaveItem("GOLD", 5);
    log.Clear();
    for (int death = 0; death < 8; ++death) Items().DropItems(0);
    size_t herbs = 0, gold = 0;
    for (const auto& g : Ground()) (g.name == "HERB" ? herbs : gold) += 1;
    EXPECT_EQ(herbs, 2u);
    EXPECT_EQ(gold, 8u);  // no chance registered: always, and logged
    EXPECT_TRUE(log.Contains("Random Chance Not Found  GOLD MOB"));
    const auto reports = udp.Take();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "Item:HERB,1,"), 2);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "Monster:MOB,1,"), 8);
}

// --- the magic table --------------------------------------------------------------------------

TEST_F(MopHaveWorld, SetMagicsSwitchesKindsOn) {
    Params({{"HIDE", {}, {}},
            {"HIDE2", {}, {}},
            {"SPLIT", {}, {}},
            {"SWORD", {}, {}},
            {"ODD", {}, {}},
            {"EYE", {}, {}},
            {"STING", {}, {}},
            {"CALL", {}, {}},
            {"MISSING", {}, {}}});
    struct Case {
        const char* text;
        std::map<int32_t, int32_t> slots;  // kind -> enabling slot
    };
    const Case cases[] = {
        {"HIDE", {{0, 1}}},
        {"NOPARAM:HIDE", {{0, 2}}},     // a magic without a row for this creature is ignored
        {"HIDE:HIDE2", {{0, 2}}},       // a later one of the same kind replaces
        {"SWORD:ODD:SPLIT", {{1, 3}}},  // not type 12, or a Function past 10: nothing
        {"HIDE::SPLIT", {{0, 1}}},      // an empty name ends the list
        {"MISSING:EYE", {{10, 2}}},     // a row whose art is unknown
        {"HIDE:SPLIT:EYE:STING:HIDE2:CALL", {{0, 5}, {1, 2}, {10, 3}, {9, 4}}},  // five at most
        {"", {}},
    };
    for (const Case& c : cases) {
        Magics().SetMagics(c.text);
        for (int32_t k = 0; k < kSpecialKinds; ++k) {
            const auto it = c.slots.find(k);
            const int32_t want = it == c.slots.end() ? 0 : it->second;
            EXPECT_EQ(Magics().KindSlot(k), want) << c.text << " kind " << k;
            EXPECT_EQ(mob->HasSpecialKind(k), want != 0) << c.text << " kind " << k;
        }
    }
    Magics().SetMagics("EYE");
    ASSERT_NE(Magics().MagicOf(10), nullptr);
    EXPECT_EQ(Magics().MagicOf(10)->SkillLevel, 9999);
}

// Hiding with P1 0, P2 30: every hit at 30 percent or less; with P3 500 at most once per 500.
TEST_F(MopHaveWorld, HideByLifeWindowAndCooldown) {
    Params({{"HIDE", {}, {0, 30, 0}}, {"HIDE2", {}, {0, 30, 500}}});
    Magics().SetMagics("HIDE");
    EXPECT_FALSE(Magics().CheckHide(31));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Magics().CheckHide(30 - i));
    Magics().SetMagics("HIDE2");
    struct Step {
        uint32_t advance;
        int32_t life;
        bool fires;
    };
    const Step steps[] = {{0, 20, true}, {499, 20, false}, {1, 40, false}, {0, 20, true}, {100, 0, false}};
    for (const Step& s : steps) {
        TickClock::SetTicks(TickClock::Ticks() + s.advance);
        EXPECT_EQ(Magics().CheckHide(s.life), s.fires) << TickClock::Ticks() << " at " << s.life;
    }
}

// Splitting and calling with P2 0 happen once per life; a new start (SetMagics) allows them
// again. Calling with P2 not 0 happens every time.
TEST_F(MopHaveWorld, OncePerLifeMarksStartAnewWithEachLife) {
    Params({{"SPLIT", {}, {50, 3}}, {"CALL", {"A:2", "B:x", ":4", "", "D:9"}, {6, 0}}, {"BLAST", {"A:1"}, {0, 1}}});
    Magics().SetMagics("SPLIT:CALL");
    int32_t clones = 0, width = 0;
    std::vector<TCallMonsterPair> pairs;
    EXPECT_FALSE(Magics().CheckSplit(51, clones));
    EXPECT_TRUE(Magics().CheckSplit(50, clones));
    EXPECT_EQ(clones, 3);
    EXPECT_TRUE(Magics().GetCallMonsters(pairs, width));
    // A bad count or a blank name is skipped; reading ends at the empty N4.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(std::tie(pairs[0].Name, pairs[0].Count), std::make_tuple("A", 2));
    EXPECT_EQ(width, 6);
    TickClock::SetTicks(TickClock::Ticks() + 100000);
    EXPECT_FALSE(Magics().CheckSplit(10, clones));
    EXPECT_FALSE(Magics().GetCallMonsters(pairs, width));
    Magics().SetMagics("SPLIT:CALL");
    EXPECT_TRUE(Magics().CheckSplit(10, clones));
    EXPECT_TRUE(Magics().GetCallMonsters(pairs, width));

    // The same parameters with P2 1 call every time.
    Params({{"CALL", {"A:1"}, {2, 1}}});
    Magics().SetMagics("CALL");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Magics().GetCallMonsters(pairs, width));
}

// Kinds 2, 4 and 7 wait out their cooldown (P3, P3, P1); each check gives its amounts.
TEST_F(MopHaveWorld, CooldownChecksGiveTheirAmounts) {
    Params({{"HEAL", {"FOX", "BEAR"}, {40, 250, 300}},
            {"POTION", {"HERB"}, {60, 120, 200}},
            {"BLAST", {}, {500, 70, 3, 9, 44}}});
    Magics().SetMagics("HEAL:POTION:BLAST");
    int32_t amount = 0;
    EXPECT_FALSE(Magics().CheckHealOther("WOLF", 10, amount));
    EXPECT_FALSE(Magics().CheckHealOther("FOX", 41, amount));
    EXPECT_FALSE(Magics().CheckHealOther("", 10, amount));
    EXPECT_TRUE(Magics().CheckHealOther("BEAR", 40, amount));
    EXPECT_EQ(amount, 250);
    EXPECT_FALSE(Magics().CheckHealOther("FOX", 10, amount));

    EXPECT_FALSE(Magics().UseCarriedItem(50, Items(), amount));  // no herb carried
    Items().AddPickedItem("HERB", 2, 0);
    EXPECT_FALSE(Magics().UseCarriedItem(61, Items(), amount));
    EXPECT_TRUE(Magics().UseCarriedItem(60, Items(), amount));
    EXPECT_EQ(amount, 120);
    EXPECT_EQ(Items().PickedAt(0).Count, 1);

    TAreaAttack area;
    EXPECT_TRUE(Magics().GetAreaAttack(area));
    EXPECT_EQ(std::tie(area.Kind, area.Amount, area.Range, area.Motion, area.Effect),
              std::make_tuple(uint8_t(1), 70, 3, 9, 44));
    EXPECT_FALSE(Magics().GetAreaAttack(area));

    TickClock::SetTicks(TickClock::Ticks() + 200);
    EXPECT_TRUE(Magics().UseCarriedItem(60, Items(), amount));
    EXPECT_EQ(Items().PickedItemCount(), 0);
    EXPECT_FALSE(Magics().CheckHealOther("FOX", 10, amount));
    TickClock::SetTicks(TickClock::Ticks() + 100);
    EXPECT_TRUE(Magics().CheckHealOther("FOX", 10, amount));
    EXPECT_FALSE(Magics().GetAreaAttack(area));
    TickClock::SetTicks(TickClock::Ticks() + 200);
    EXPECT_TRUE(Magics().GetAreaAttack(area));
}

// Kinds 3, 6, 9 and 10: their answers, and the life object's check of a kind.
TEST_F(MopHaveWorld, TransformPickUpHitEffectAndSight) {
    Params({{"CHANGE", {"BIGMOB"}, {20, 1}}, {"PICK", {}, {100}}, {"STING", {}, {0x1203, 4000}}, {"EYE", {}, {}}});
    Magics().SetMagics("CHANGE:PICK:STING");
    std::string name;
    bool drop = false;
    EXPECT_FALSE(Magics().CheckTransform(21, name, drop));
    EXPECT_TRUE(Magics().CheckTransform(20, name, drop));
    EXPECT_EQ(std::tie(name, drop), std::make_tuple("BIGMOB", true));
    EXPECT_TRUE(Magics().CheckPickUp(100, "ANYTHING"));  // no names: any item
    uint8_t kind = 0;
    int32_t factor = 0;
    EXPECT_TRUE(Magics().GetHitEffect(kind, factor));
    EXPECT_EQ(std::tie(kind, factor), std::make_tuple(uint8_t(3), 4000));
    EXPECT_FALSE(Magics().CanSeeHidden());
    EXPECT_FALSE(Magics().UseSeeHidden());

    Params({{"PICK", {"HERB", "", "GOLD"}, {50}}, {"EYE", {}, {}}});
    Magics().SetMagics("PICK:EYE");
    EXPECT_TRUE(Magics().CheckPickUp(50, "GOLD"));
    EXPECT_FALSE(Magics().CheckPickUp(50, "DYE"));
    EXPECT_FALSE(Magics().CheckPickUp(51, "HERB"));
    EXPECT_TRUE(mob->HasSpecialKind(10));
    EXPECT_TRUE(Magics().UseSeeHidden());
    EXPECT_FALSE(Magics().GetHitEffect(kind, factor));
}

}  // namespace

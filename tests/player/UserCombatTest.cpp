// How players fight: the refusals of the three attack forms and of the hits taken, where a
// struck player's flinch is shown, kill orders and zone effects, the palm release out of
// range, bursts and ammunition, heavy blows that empty the pools, training, the shield and the
// stun, and the combat rules as tables. The fighters are logged-in players; their arts are
// learned and selected, their arrows carried, their pools those of their records.
#include "common/PlayerFixture.h"

#include "common/character/MagicTestAccess.h"
#include "character/uUserSub.h"

#include "frame/uVyrString.h"
#include "common/gamedata/RandomTestSupport.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace usercombat;
using harness::ItemLedger;

// Tests that need a new target for each case count up from kCreatureA in steps of 10. The first
// such id is 10011, the same as kCreatureB, so a test with that counter must not place kCreatureB
// as well.
constexpr int32_t kCreatureA = 10001, kCreatureB = 10011;
// A record without experience: life level 1.00 on the base of 20.00, and age 1.00.
constexpr int32_t kFullLife = 2200;

// The values of a row follow the order of the header, 16 to a row. The name and the colour 1 must
// agree with what AddFighter puts in the inventory and with the key in Arrow().
const char* const kItemTable =
    "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,WearPos,WearShape,"
    "HitType,HitMotion,Attribute,SpecialKind,\r\n"
    "ARROW,Arrow,7,TRUE,1,1,0,FALSE,0,0,0,0,0,0,0,0,\r\n";

// Skill levels are in hundredths, so 3500 is 35.00. The experience is set to the start of that
// level, because level and experience have to agree. Range and skill are plain values that a test
// may change before the art is learned.
TMagicData Art(const char* name, int32_t type, int32_t cls, int32_t skill) {
    TMagicData m;
    m.Name.Set(name);
    m.MagicType = type;
    m.MagicClass = cls;
    m.SkillLevel = skill;
    m.SkillExp = GetLevelStartExp(skill);
    m.MinRange = 1;
    m.MaxRange = 10;
    return m;
}

enum Form { kMelee, kBow, kPalm };
const char* FormName(Form f) { return f == kMelee ? "melee" : f == kBow ? "bow" : "palm"; }

// What a fighter learns and selects, and carries.
struct Arms {
    std::optional<TMagicData> attack, protect, assist;
    std::vector<TMagicData> alsoLearned;  // learned first, not selected
    int32_t arrows = 0;
};

// The type and class decide which attack the art belongs to: type 0 strikes the cell ahead, type 5
// shoots and needs arrows, and type 13 with class 2 is a palm art, kept in a group of its own.
Arms FormArms(Form form) {
    Arms arms;
    if (form == kMelee) arms.attack = Art("FIST", 0, 0, 100);
    if (form == kBow) arms.attack = Art("BOW", 5, 0, 100), arms.arrows = 10;
    if (form == kPalm) arms.attack = Art("PALM", 13, 2, 100);
    return arms;
}

// The ledger compares whole keys, so these values must match the arrows as AddFighter hands them
// out.
harness::ItemKey Arrow() { return {"ARROW", 1, 0, 0}; }

struct CombatFixture : ::testing::Test, PlayerWorld {
    // The item and art classes are globals. The scoped replacements give each test its own and put
    // the earlier ones back when the fixture ends.
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magics{MagicClass, std::make_unique<TMagicClass>()};
    TManager* map1 = AddMap(1, 300, 300);
    // Counts up with each fighter and also makes the name, so the fighters of one test differ in
    // connection and name even after earlier ones have left.
    uint32_t nextConnection = 100;

    CombatFixture() { items->LoadItemsFromBytes(kItemTable); }

    // A player logged in at (x, y) of map 1 with whole pools, the arms learned and selected,
    // the group key given and combat figures of 0 for the test to set.
    TUser* AddFighter(uint16_t x, uint16_t y, int16_t groupKey, const Arms& arms = {}) {
        harness::FullCharacter c;
        c.Login.Name = "F" + std::to_string(nextConnection);
        c.Login.ServerId = 1;
        c.Login.X = x;
        c.Login.Y = y;
        c.Sex = Cp949FromUtf8("남");
        c.Exp[REC_VIRTUEEXP] = 150;
        // Just the life and the lives of the body parts are filled, to their maximum. Energy is
        // filled further down, when its maximum is known.
        c.Pools = {0, 0, 0, 0, kFullLife, 0, 0, 0, kFullLife, kFullLife, kFullLife};
        if (arms.arrows > 0) {
            c.Have[0].Name = "ARROW";
            c.Have[0].Count = arms.arrows;
            c.Have[0].Color = 1;
        }
        const uint32_t id = nextConnection++;
        TUser* u = Login(id, harness::BuildFullRecord(c));
        // ASSERT_NE cannot be used in a function that returns a value. The failure is recorded
        // here, and the caller must test the pointer before using it.
        EXPECT_NE(u, nullptr);
        if (!u) return nullptr;
        // Ties the constant to the server's own calculation. If the formula for the maximum life
        // changes, this fails first, rather than the damage figures of the tests.
        EXPECT_EQ(u->Attrib->GetMaxLife(), kFullLife);
        EXPECT_EQ(u->BasicData.X, x);
        THaveMagicClass& m = *u->HaveMagic;
        // These come before the selections because selecting an assist art can require other arts
        // to be learned already.
        for (const TMagicData& art : arms.alsoLearned) Learn(u, art);
        if (arms.attack) m.SetAttackMagic(Learn(u, *arms.attack));
        if (arms.protect) m.SetProtectingMagic(Learn(u, *arms.protect));
        if (arms.assist) m.SetAssistMagic(Learn(u, *arms.assist));
        // A refused selection leaves the pointer null. Without these checks a test would go on
        // with an unarmed fighter and could pass for the wrong reason.
        EXPECT_EQ(m.AttackMagic() != nullptr, arms.attack.has_value());
        EXPECT_EQ(m.ProtectingMagic() != nullptr, arms.protect.has_value());
        EXPECT_EQ(m.AssistMagic() != nullptr, arms.assist.has_value());
        // Must come after the selections, since selecting an art sums the combat figures again and
        // would overwrite the zeros.
        u->LifeData = TLifeData{};
        u->GroupKey = groupKey;
        // A palm is paid from the energy pool, whose maximum the arts' points make.
        u->Attrib->SetEnergy(u->Attrib->GetMaxEnergy());
        // Drops what the login and the selections sent, so that the first Chat or Records call of
        // a test starts empty.
        Records(id);
        return u;
    }
    // The art in the first empty slot of its group: palm arts among the palm arts.
    static TMagicRef Learn(TUser* u, const TMagicData& art) {
        // Adding an art reports success but not the slot, so the slot is looked up by name
        // afterwards. The arts of one fighter therefore need different names. If none is found,
        // the empty reference makes the selection check in AddFighter fail.
        THaveMagicClass& m = *u->HaveMagic;
        if (art.MagicClass == 2) {
            EXPECT_TRUE(m.AddPalmMagic(art)) << art.Name.Str();
            TMagicData held;
            for (int32_t slot = 0; slot < THaveMagicClass::kSlots; ++slot)
                if (m.ViewPalmMagic(slot, held) && held.Name.View() == art.Name.View()) return TMagicRef::Palm(slot);
            return TMagicRef::None();
        }
        EXPECT_TRUE(m.AddMagic(art)) << art.Name.Str();
        return TMagicRef::Learned(m.FindMagicSlot(art.Name.View()));
    }
    // Called at the end of each case, so that the next pair of fighters can use the same cells.
    void Leave(TUser* u) { Logout(ConnectionOf(u)); }
    static uint32_t ConnectionOf(const TUser* u) { return u->Connector->ConnectionId(); }
    static int32_t Life(const TUser* u) { return u->Attrib->GetLife(); }
    static ItemLedger Held(const TUser* u) { return ItemLedger().AddInventory(*u->HaveItem); }
    // The chat lines a fighter's client got since the last look.
    std::vector<std::string> Chat(const TUser* u) {
        // Takes all waiting records and keeps the chat texts. The other records are lost, so a
        // test that wants them must read Records itself.
        std::vector<std::string> out;
        for (const auto& r : Records(ConnectionOf(u)))
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    // Expected texts go through the same translation as the server's own, so the comparison does
    // not depend on the language in use.
    static std::string Text(std::string_view cp949) { return TranslateText(cp949); }

    // One strike of the form from `a` (armed for it) at `b` as the automatic attack makes it; a
    // palm is charged, released and, once its delay has passed, lands.
    void Strike(Form form, TUser* a, TUser* b) {
        // The target and the direction are both needed: a melee blow goes to the cell ahead of the
        // attacker and misses a neighbour he is not facing.
        a->SetTargetId(b->BasicData.Id);
        a->BasicData.Dir = uint16_t(GetViewDirection(a->BasicData.X, a->BasicData.Y, b->BasicData.X, b->BasicData.Y));
        switch (form) {
        case kMelee: a->HitAttack(CurTick(), true); break;
        case kBow: a->BowAttack(CurTick(), b->BasicData.Id, true, b->BasicData.X, b->BasicData.Y); break;
        case kPalm:
            // The first call charges the palm and the second releases it. The second takes the
            // attacker's current target, so if the charge was refused and the target dropped, it
            // gets 0 and not the victim's id.
            a->PalmAttack(CurTick(), b->BasicData.Id, b->BasicData.X, b->BasicData.Y);
            a->PalmAttack(CurTick(), a->TargetId, b->BasicData.X, b->BasicData.Y);
            // A melee blow or a shot takes effect inside the call, but a palm waits in the
            // victim's queue. 200 ticks are longer than its delay, and the update then lands it.
            TickClock::Advance(200);
            b->AttackedMagic->Update(CurTick());
            break;
        }
    }
};

// ---------------------------------------------------------------------------------------

TEST_F(CombatFixture, RefusalsOfTheThreeAttackFormsAndOfTheHitsTaken) {
    // Hits are drawn at random. The fixed seed gives the same draws in each run.
    ScopedRandomSource random(Seeded(7));
    const std::string victimOff = Text(K("상대방이 단체해제중이라 공격할 수 없습니다"));
    const std::string victimOffOwn = Text(K("단체해제중이라 공격을 받지 않습니다"));
    const std::string attackerOff = Text(K("단체해제중이라 공격할 수 없습니다"));
    const std::string attackerOffOwn = Text(K("상대방이 단체해제중이라 공격을 받지 않습니다"));
    struct Case {
        const char* what;
        int16_t attackerGroup, victimGroup;
        uint8_t attackerPKOff, victimPKOff;
        int32_t victimSysop;
        uint8_t victimState;  // 0: as started
        bool notDeal;
        bool lands;
        std::string attackerText, victimText;
    };
    // Two players of group 0 may fight, since 0 means no group. The sysop rows set the limit: a
    // victim of level 100 is still hit and one of 101 is not.
    const Case cases[] = {
        {"two groups", 1, 2, 0, 0, 0, 0, false, true, "", ""},
        {"same non-zero group", 5, 5, 0, 0, 0, 0, false, false, "", ""},
        {"both of group 0", 0, 0, 0, 0, 0, 0, false, true, "", ""},
        {"victim released from its group", 1, 2, 0, 1, 0, 0, false, false, victimOff, victimOffOwn},
        {"attacker released from its group", 1, 2, 1, 0, 0, 0, false, false, attackerOff, attackerOffOwn},
        {"game master 101", 1, 2, 0, 0, 101, 0, false, false, "", ""},
        {"sysop level 100", 1, 2, 0, 0, 100, 0, false, true, "", ""},
        {"victim keeps a shop", 1, 2, 0, 0, 0, 6, false, false, "", ""},
        {"victim dead", 1, 2, 0, 0, 0, 3, false, false, "", ""},
        {"map without dealing", 1, 2, 0, 0, 0, 0, true, false, "", ""},
    };
    for (const Case& c : cases) {
        for (Form form : {kMelee, kBow, kPalm}) {
            SCOPED_TRACE(std::string(c.what) + ", " + FormName(form));
            // Set before the fighters enter and cleared after the case, because the map is shared
            // by all the cases.
            map1->boNotDeal = c.notDeal ? 1 : 0;
            TUser* a = AddFighter(100, 100, c.attackerGroup, FormArms(form));
            TUser* b = AddFighter(101, 100, c.victimGroup);
            ASSERT_TRUE(a && b);
            a->boPKOff = c.attackerPKOff;
            b->boPKOff = c.victimPKOff;
            b->SysopLevel = c.victimSysop;
            // The state is written straight into the data, without the usual change of state, so
            // the victim keeps his full life and a blow would show.
            if (c.victimState) b->BasicData.State = c.victimState;
            Strike(form, a, b);
            EXPECT_EQ(Life(b) < kFullLife, c.lands) << Life(b);
            const auto aChat = Chat(a), bChat = Chat(b);
            // The release cases are the ones with a text, one for each side. For the others the
            // chat is not compared.
            if (!c.attackerText.empty()) {
                EXPECT_EQ(aChat, std::vector<std::string>{c.attackerText});
                EXPECT_EQ(bChat, std::vector<std::string>{c.victimText});
                EXPECT_EQ(a->TargetId, 0) << "the attacker loses its target";
            }
            // Dropping a target of the own group is checked for melee and bow. For the palm it is
            // enough here that the blow does not land.
            if (c.attackerGroup != 0 && c.attackerGroup == c.victimGroup && form != kPalm) {
                EXPECT_EQ(a->TargetId, 0) << "a target of the own group is dropped";
            }
            map1->boNotDeal = 0;
            Leave(a);
            Leave(b);
        }
    }
}

// The map flag stops a creature's melee message but not its shot. A player's own bow is refused on
// such a map, as the table of refusals has it, so the source of the shot matters.
TEST_F(CombatFixture, OnAMapWithoutDealingOnlyRangedHitsLand) {
    ScopedRandomSource random(Seeded(3));
    map1->boNotDeal = 1;
    TUser* b = AddFighter(101, 100, 2);
    ASSERT_NE(b, nullptr);
    TestObject* creature = AddObject(map1, kCreatureA, 100, 100);
    for (const uint16_t msg : {FM_HIT, FM_BOW}) {
        const int32_t before = Life(b);
        TSubData sub;
        sub.TargetId = b->BasicData.Id;
        sub.HitData.DamageBody = 40;
        sub.HitData.HitBase = 75;
        // Marks the blow as a creature's, so that the rules between players, such as groups and
        // releases, do not decide the result.
        sub.HitData.AttackerRace = RACE_MONSTER;
        creature->BasicData.Dir = uint16_t(GetViewDirection(100, 100, 101, 100));
        creature->SendLocalMessage(0, msg, sub, creature->BasicData);
        EXPECT_EQ(Life(b) < before, msg == FM_BOW) << msg;
        // The victim writes back into the message: HitCount tells the sender how many it hit. The
        // refused blow must leave it at 0.
        EXPECT_EQ(sub.HitData.HitCount, msg == FM_BOW ? 1 : 0) << msg;
    }
}

// A listener the hub calls with every broadcast that reaches its sector, in view or not.
class HubListener : public TestObject {
public:
    using TestObject::TestObject;
    bool HearsOnlyItsView() const override { return false; }
};

TEST_F(CombatFixture, TheFlinchOfAPlayerStruckByAPlayerReachesTheHubUnlessTheMapAllowsHitting) {
    ScopedRandomSource random(Seeded(5));
    // Outside the victim's view but in a sector the hub reaches.
    placed.list.push_back(std::make_unique<HubListener>(map1, kCreatureB, 114, 100));
    TestObject* far = placed.list.back().get();
    // Added to the list by hand, because AddObject makes a plain TestObject, so it has to be
    // started by hand as well.
    far->StartProcess();
    // Serves twice: as the attacker of the third case and, next to the victim, as the near witness
    // in all three.
    TestObject* creature = AddObject(map1, kCreatureA, 101, 101);
    struct Case {
        const char* what;
        uint8_t boHit;
        bool byPlayer;
        bool farSees;
    } cases[] = {
        {"player attacker, no free hitting", 0, true, true},
        {"player attacker, free hitting", 1, true, false},
        {"creature attacker", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map1->boHit = c.boHit;
        TUser* a = AddFighter(100, 100, 1, FormArms(kMelee));
        TUser* b = AddFighter(101, 100, 2);
        ASSERT_TRUE(a && b);
        // Fighters start with a recovery of 0, which would give a stun of no length. The 50 makes
        // the flinch and the delay visible.
        b->LifeData.Recovery = 50;
        // Cleared after both fighters have entered, so their arrival is not mixed with the strike.
        far->received.clear();
        if (c.byPlayer) {
            Strike(kMelee, a, b);
        } else {
            TSubData sub;
            sub.HitData.DamageBody = 40;
            sub.HitData.HitBase = 75;
            sub.HitData.AttackerRace = RACE_MONSTER;
            creature->BasicData.Dir = uint16_t(GetViewDirection(101, 101, 101, 100));
            creature->SendLocalMessage(0, FM_HIT, sub, creature->BasicData);
        }
        ASSERT_LT(Life(b), kFullLife);
        EXPECT_GT(b->CanActTick, CurTick()) << "stunned: no keep value";
        // The far listener stands 13 columns from the victim, outside his view. It hears the
        // flinch only if a player struck and the map's boHit is 0.
        EXPECT_EQ(far->CountOf(FM_STRUCTED), c.farSees ? 1u : 0u);
        EXPECT_EQ(creature->CountOf(FM_STRUCTED), 1u) << "the view list sees it either way";
        creature->received.clear();
        Leave(b);
        Leave(a);
    }
}

// A zone effect reaches no player beyond its view window, however wide it is.
TEST_F(CombatFixture, KillOrdersAndZoneEffects) {
    // All distances below are counted from (103, 100). The window reaches 10 columns and 8 rows,
    // so (113, 108) is its last corner, while 114 and 109 lie just outside although the width of
    // 20 would cover them.
    TestObject* source = AddObject(map1, kCreatureA, 103, 100);
    struct Case {
        const char* what;
        uint16_t msg;
        int32_t first;
        uint8_t kind;
        int32_t sysop;
        uint16_t x, y;
        int32_t width;
        bool hurt;
        bool dies;
    } cases[] = {
        {"kill order", FM_KILL, 0, 0, 0, 101, 100, 5, true, true},
        {"kill order sparing players", FM_KILL, 1, 0, 0, 101, 100, 5, false, false},
        {"zone effect of kind 1", FM_ZONEEFFECT, 0, 1, 0, 101, 100, 5, true, false},
        {"zone effect of kind 0", FM_ZONEEFFECT, 0, 0, 0, 101, 100, 5, false, false},
        {"zone effect of kind 2", FM_ZONEEFFECT, 0, 2, 0, 101, 100, 5, false, false},
        {"zone effect on a game master", FM_ZONEEFFECT, 0, 1, 101, 101, 100, 5, false, false},
        {"zone effect beyond its width", FM_ZONEEFFECT, 0, 1, 0, 109, 100, 5, false, false},
        {"zone effect at the view window's edge", FM_ZONEEFFECT, 0, 1, 0, 113, 108, 20, true, false},
        {"zone effect a column beyond the window", FM_ZONEEFFECT, 0, 1, 0, 114, 100, 20, false, false},
        {"zone effect a row beyond the window", FM_ZONEEFFECT, 0, 1, 0, 103, 109, 20, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TUser* b = AddFighter(c.x, c.y, 2);
        ASSERT_NE(b, nullptr);
        b->SysopLevel = c.sysop;
        TSubData sub;
        // The same field has two uses. For a kill order a value of 1 spares the players; the zone
        // effects here leave it at 0.
        sub.TargetId = c.first;
        sub.AreaKind = c.kind;
        sub.AreaRange = c.width;
        sub.AreaAmount = 10;
        // The receiver 0 makes it a broadcast, so the rules of delivery by view take part in the
        // result.
        source->Phone->SendMessage(0, c.msg, sub, source->BasicData);
        EXPECT_EQ(Life(b) < kFullLife, c.hurt) << Life(b);
        if (c.msg == FM_ZONEEFFECT && c.hurt) {
            // The percentage is taken in whole numbers: 2200 / 100 = 22, times 10 is 220, which
            // leaves 1980.
            EXPECT_EQ(Life(b), kFullLife - kFullLife / 100 * 10) << "10 percent of the maximum";
        }
        // State 3 is death. A zone effect of 10 percent hurts but must not kill.
        EXPECT_EQ(b->BasicData.State == 3, c.dies);
        Leave(b);
    }
}

TEST_F(CombatFixture, ADeadPlayerAcceptsEveryHitMessageAndAShopkeeperIgnoresAllButZoneEffects) {
    ScopedRandomSource random(Seeded(29));
    TUser* b = AddFighter(101, 100, 2);
    ASSERT_NE(b, nullptr);
    TestObject* creature = AddObject(map1, kCreatureA, 100, 100);
    creature->BasicData.Dir = uint16_t(GetViewDirection(100, 100, 101, 100));
    for (const uint8_t state : {uint8_t(3), uint8_t(6)}) {
        for (const uint16_t msg : {FM_HIT, FM_BOW, FM_MAGICATTACK, FM_KILL, FM_AREADAMAGE, FM_ZONEEFFECT}) {
            SCOPED_TRACE(std::to_string(state) + ", message " + std::to_string(msg));
            b->BasicData.State = state;
            // One message is filled for all six kinds. Each kind reads the fields it needs and
            // leaves the others alone.
            TSubData sub;
            sub.TargetId = b->BasicData.Id;
            sub.HitData.DamageBody = 50;
            sub.HitData.HitBase = 75;
            sub.HitData.AttackerRace = RACE_MONSTER;
            sub.MaxRange = 5;
            sub.AreaKind = 1;
            sub.AreaRange = 5;
            sub.AreaAmount = 10;
            // Called directly on the player, so the return value can be seen and no rule of
            // delivery can keep the message away.
            const int32_t result = b->FieldProc(b->BasicData.Id, msg, creature->BasicData, sub);
            const bool zoneOnShop = state == 6 && msg == FM_ZONEEFFECT;
            // The dead player answers 0 to all six messages and the shopkeeper -1, even to the
            // zone effect that does hurt him. The return value therefore does not tell whether
            // damage was done.
            EXPECT_EQ(result, state == 3 ? 0 : -1);
            EXPECT_EQ(Life(b) < kFullLife, zoneOnShop) << Life(b);
            // A palm could be accepted now and land later. The empty queue shows that none is
            // waiting.
            EXPECT_EQ(b->AttackedMagic->PendingCount(), 0);
            // The zone effect takes life from the shopkeeper, so the life is filled up again
            // before the next message is compared with the maximum.
            b->Attrib->SetLife(kFullLife);
        }
    }
}

TEST_F(CombatFixture, APalmReleasedOutOfRangeMissesAndTellsTheAttacker) {
    ScopedRandomSource random(Seeded(9));
    Arms palm = FormArms(kPalm);
    // The fighters stand 5 cells apart, beyond this range of 3 but well within the default of 10.
    palm.attack->MaxRange = 3;
    TUser* a = AddFighter(100, 100, 1, palm);
    TUser* b = AddFighter(105, 100, 2);
    ASSERT_TRUE(a && b);
    // The victim is given a target, so that its loss through the missed palm can be seen.
    b->SetTargetId(a->BasicData.Id);
    a->SetTargetId(b->BasicData.Id);
    Chat(a);
    // The charge does not look at the distance in a way that stops it; the second call releases
    // the palm and finds the victim out of range.
    a->PalmAttack(CurTick(), b->BasicData.Id, 105, 100);
    a->PalmAttack(CurTick(), b->BasicData.Id, 105, 100);
    // Phase 2 means released. It is reached by a miss as well as by a hit.
    EXPECT_EQ(a->PalmPhase, 2);
    EXPECT_EQ(Chat(a), std::vector<std::string>{Text(K("유효거리가 맞지 않아 빗나갔습니다"))});
    EXPECT_EQ(b->TargetId, 0);
    EXPECT_EQ(b->AttackedMagic->PendingCount(), 0);
    a->PalmAttack(CurTick(), 0, 105, 100);
    EXPECT_EQ(a->PalmPhase, 0) << "the cycle starts again one call after a release";
}

// Blows far above the whole life take it to 0, never below, and the player dies of each kind;
// a creature's killing hit also costs the virtue experience it names.
TEST_F(CombatFixture, HeavyBlowsFromACreatureEmptyTheLifeAndKill) {
    ScopedRandomSource random(Seeded(11));
    map1->boGetExp = 1;  // the virtue experience changes only where experience is on
    TestObject* creature = AddObject(map1, kCreatureA, 100, 100);
    creature->BasicData.Dir = uint16_t(GetViewDirection(100, 100, 101, 100));
    for (const uint16_t msg : {FM_HIT, FM_BOW, FM_MAGICATTACK, FM_AREADAMAGE, FM_ZONEEFFECT}) {
        SCOPED_TRACE(msg);
        TUser* b = AddFighter(101, 100, 2);
        ASSERT_NE(b, nullptr);
        // Read after the login, so the loss is measured against what this fighter really has.
        const int32_t virtue = b->Attrib->GetBlockValue(abVirtueExp);
        TSubData sub;
        sub.TargetId = b->BasicData.Id;
        // Far above the 2200 of life. The result has to be held at 0, since a negative life would
        // spoil the percentage and the check for death.
        sub.HitData.DamageBody = 100000;
        sub.HitData.HitBase = 75;
        sub.HitData.AttackerRace = RACE_MONSTER;
        sub.HitData.ArtClass = 2;
        sub.HitData.ExpValue = 5;
        sub.MaxRange = 5;
        sub.AreaKind = 1;
        sub.AreaRange = 5;
        // A zone effect counts in percent of the maximum life, so 100 is all of it. The area
        // damage gets a plain large amount.
        sub.AreaAmount = msg == FM_ZONEEFFECT ? 100 : 0xFFFF;
        // A magic attack is addressed to one receiver; the other kinds are broadcast and find the
        // victim by cell or distance.
        creature->Phone->SendMessage(msg == FM_MAGICATTACK ? b->BasicData.Id : 0, msg, sub, creature->BasicData);
        // Needed for the magic attack, which lies in the queue until its delay has passed. The
        // other kinds have already taken effect.
        TickClock::Advance(200);
        b->AttackedMagic->Update(CurTick());
        EXPECT_EQ(Life(b), 0);
        EXPECT_EQ(b->BasicData.State, 3);
        EXPECT_EQ(b->BasicData.LifePercent, 0);
        const bool hit = msg == FM_HIT || msg == FM_BOW;
        if (hit) {
            EXPECT_EQ(sub.HitData.HitCount, 1) << "it was hit";
        }
        // The experience loss belongs to the direct hit and the shot. The same ExpValue of 5 is
        // set in all five messages, and the other three must ignore it.
        EXPECT_EQ(b->Attrib->GetBlockValue(abVirtueExp), hit ? virtue - 5 : virtue);
        Leave(b);
    }
}

// A shot whose cost cannot be paid never leaves, and keeps its arrow.
TEST_F(CombatFixture, ABurstHasTwoShotsBelowSkill2000AndSixAt9999AndNoneWithoutArrowsOrEnergy) {
    ScopedRandomSource random(Seeded(13));
    struct Case {
        int32_t skill;
        int32_t arrows;
        int32_t shots;
        bool noEnergy = false;  // the art costs energy the shooter does not have
    } cases[] = {{1999, 20, 2}, {2000, 20, 3}, {9999, 20, 6}, {9999, 0, 0}, {9999, 20, 0, true}};
    int32_t id = kCreatureA;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        SCOPED_TRACE(c.noEnergy ? "without energy" : "");
        Arms bow;
        bow.attack = Art("BOW", 5, 0, c.skill);
        // The art has to cost something before the lack of energy matters, and the cost must be
        // set before the art is learned.
        if (c.noEnergy) bow.attack->EventCost[mcEnergy] = 10;
        bow.arrows = c.arrows;
        TUser* a = AddFighter(100, 100, 1, bow);
        ASSERT_NE(a, nullptr);
        // AddFighter fills the energy, so it can be emptied only afterwards.
        if (c.noEnergy) a->Attrib->SetEnergy(0);
        // A new id for each case, so that nothing kept about the last target can match this one.
        TestObject* target = AddObject(map1, id += 10, 103, 100);
        a->SetTargetId(target->BasicData.Id);
        Records(ConnectionOf(a));
        const ItemLedger before = Held(a);
        // The shooter drops the target when the burst ends or cannot be paid, which ends the loop.
        // The limit of 10 lies above the longest burst of 6, so a burst that goes on too long
        // shows up in the count.
        for (int i = 0; i < 10 && a->TargetId != 0; ++i) {
            a->BowAttack(CurTick(), target->BasicData.Id, true, 103, 100);
            TickClock::Advance(1);
        }
        EXPECT_EQ(target->CountOf(FM_BOW), size_t(c.shots));
        // The difference of the two ledgers covers the whole inventory: it must hold the arrows
        // shot and nothing else. For a burst of 3 it is one entry of -3, and with no shot it is
        // empty.
        EXPECT_EQ(Held(a) - before, c.shots ? ItemLedger({{Arrow(), -c.shots}}) : ItemLedger()) << "one arrow a shot";
        if (c.arrows == 0) {
            EXPECT_TRUE(Records(ConnectionOf(a)).empty()) << "nothing fired, nothing sent";
        }
        RemoveObject(target);
        Leave(a);
    }
}

// The training a struck player sends shows in the arts it reaches: the attacker's attack art
// and the victim's protecting art gain exactly the values sent (both arts at 35.00, where a
// gain of up to 9192 is taken whole).
TEST_F(CombatFixture, AttackTrainingGoesBackOnlyForADirectHitAndProtectTrainingToTheVictim) {
    ScopedRandomSource random(Seeded(17));
    map1->boGetExp = 1;
    struct Case {
        const char* what;
        uint8_t attackKind;  // 0 the cell ahead (a direct hit), 2 the cells around
        bool protect;
        int32_t attackGain, protectGain;
    } cases[] = {
        {"direct hit", 0, false, 4444, 0},
        {"area hit", 2, false, 0, 0},
        // Ratio 2200 / 220 = 10: 10 x 10 x 10000 / 225; the protection gets the rest of 10000.
        {"direct hit on a protected player", 0, true, 4444, 10000 - 4444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arms striker;
        striker.attack = Art("FIST", 0, 0, 3500);
        if (c.attackKind != 0) {
            // The assist of the cells around needs the mastered assist of the front arc, and that
            // one a weapon art above 50.00.
            striker.alsoLearned = {Art("BLADE", 1, 0, 5001), Art("ARC", MT_ASSIST, 0, 9999)};
            // Function tells which cells an assist strikes. Entry 1 is the front arc, learned as a
            // condition; the assist selected below takes its function from the case.
            striker.alsoLearned[1].Function = 3;
            striker.assist = Art("ROUND", MT_ASSIST, 0, 5000);
            striker.assist->Function = c.attackKind;
        }
        Arms victim;
        victim.attack = Art("KICK", 0, 0, 100);
        if (c.protect) victim.protect = Art("GUARD", MT_PROTECTING, 0, 3500);
        TUser* a = AddFighter(100, 100, 1, striker);
        TUser* b = AddFighter(101, 100, 2, victim);
        ASSERT_TRUE(a && b);
        // A tenth of the maximum life for both the damage and the figure used for training, which
        // gives the ratio 2200 / 220 = 10 used in the table.
        a->LifeData.DamageBody = a->LifeData.DamageExp = kFullLife / 10;
        a->SetTargetId(b->BasicData.Id);
        // Swung around, facing away: the victim is a neighbour, not the cell ahead.
        const uint16_t x = c.attackKind != 0 ? 99 : 101;
        // For the area case the attacker looks at (99, 100), away from the victim at (101, 100). A
        // hit can then come only from the cells around him.
        a->BasicData.Dir = uint16_t(GetViewDirection(100, 100, x, 100));
        const int32_t attackExp = a->HaveMagic->AttackMagic()->SkillExp;
        const int32_t protectExp = c.protect ? b->HaveMagic->ProtectingMagic()->SkillExp : 0;
        // Called directly and not through Strike, which would turn the attacker back towards the
        // victim.
        a->HitAttack(CurTick(), true);
        // The area case expects no training, so it must first be certain that the blow landed.
        ASSERT_LT(Life(b), kFullLife);
        EXPECT_EQ(a->HaveMagic->AttackMagic()->SkillExp - attackExp, c.attackGain);
        // Without a protecting art there is no experience to read; the pointer would be null.
        if (c.protect) {
            EXPECT_EQ(b->HaveMagic->ProtectingMagic()->SkillExp - protectExp, c.protectGain);
        }
        Leave(a);
        Leave(b);
    }
}

// The shield is the vital energy of the martial arts, which power grade 2 lets hold 500.
TEST_F(CombatFixture, AFullShieldTakesTheBodyDamageButEveryPartLosesOne) {
    ScopedRandomSource random(Seeded(19));
    TUser* a = AddFighter(100, 100, 1, FormArms(kMelee));
    TUser* b = AddFighter(101, 100, 2);
    ASSERT_TRUE(a && b);
    // The order matters: the grade decides the maximum, the maximum has to be worked out again,
    // and only then can the shield be filled to 500.
    THaveMagicTestAccess::SetGrade(*b->HaveMagic, 2);
    b->HaveMagic->CalcMaxVitalEnergy();
    b->HaveMagic->SetVitalEnergy(500);
    ASSERT_EQ(b->GetShieldValue(), 500);
    // The shield pays the whole body damage, 500 - 120 = 380, and the life stays full. Head, arms
    // and legs have a damage of 0 in the attacker's figures, yet each of them loses at least 1.
    a->LifeData.DamageBody = 120;
    Strike(kMelee, a, b);
    EXPECT_EQ(b->HaveMagic->GetVitalEnergy(), 380);
    EXPECT_EQ(Life(b), kFullLife);
    EXPECT_EQ(b->Attrib->GetHeadLife(), kFullLife - 1);
    EXPECT_EQ(b->Attrib->GetArmLife(), kFullLife - 1);
    EXPECT_EQ(b->Attrib->GetLegLife(), kFullLife - 1);
}

TEST_F(CombatFixture, AStunDelaysTheVictimAndAPalmChargeWaitsForItsEnd) {
    ScopedRandomSource random(Seeded(31));
    // Stands in view of the fight and records whether the victim was shown flinching or just with
    // a new life percentage.
    TestObject* watcher = AddObject(map1, kCreatureB, 103, 102);
    struct Case {
        const char* what;
        int32_t victimType, victimClass;
        int32_t keep;
        bool stunned;
    } cases[] = {
        {"no keep value", 0, 0, 0, true},
        {"keep far above the damage: q of 50 or more", 0, 0, 1000, false},
        {"palm attack art, damage from the keep value up", 13, 2, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arms victim;
        victim.attack = Art("KICK", c.victimType, c.victimClass, 100);
        TUser* a = AddFighter(100, 100, 1, FormArms(kMelee));
        TUser* b = AddFighter(101, 100, 2, victim);
        ASSERT_TRUE(a && b);
        a->LifeData.DamageBody = 100;
        b->LifeData.KeepRecovery = c.keep;
        b->LifeData.Recovery = 200;
        b->LifeData.AttackSpeed = 30;
        // Gives the victim a target that the stun of a palm fighter has to take away.
        b->SetTargetId(a->BasicData.Id);
        watcher->received.clear();
        Strike(kMelee, a, b);
        ASSERT_EQ(Life(b), kFullLife - 100);
        // The two messages exclude each other: a stunned victim is shown flinching, any other gets
        // a plain life update.
        EXPECT_EQ(watcher->CountOf(FM_STRUCTED), c.stunned ? 1u : 0u);
        EXPECT_EQ(watcher->CountOf(FM_LIFEPERCENT), c.stunned ? 0u : 1u);
        EXPECT_EQ(b->CanActAt(CurTick()), !c.stunned);
        if (c.stunned) {
            // 8/10 of the recovery with a keep value; the palm branch and none take all of it.
            EXPECT_EQ(b->CanActTick, CurTick() + 200);
        }
        if (c.victimClass == 2) {
            // The palm is ready one attack speed, here 30 ticks, before the stun ends, so a charge
            // that waits for this tick and then takes its 30 cannot finish inside the stun.
            EXPECT_EQ(b->PalmReadyTick, b->CanActTick - 30);
            EXPECT_EQ(b->TargetId, 0);
        }
        Leave(a);
        Leave(b);
    }
}

TEST_F(CombatFixture, KeepRecoveryAddsTheColumnOfTheAttackArtsType) {
    TUser* f = AddFighter(100, 100, 1);
    ASSERT_NE(f, nullptr);
    struct Case {
        int32_t type;  // -1: no attack art
        // The totals are 1, 2 and 3, so the sum shows which of them was added to the base of 100.
        // Without an attack art the base stands alone. Type 7 belongs to none of the three and
        // gives 0, not even the base.
        int32_t keep;
    } cases[] = {{-1, 100}, {0, 101}, {4, 101}, {5, 102}, {6, 102}, {13, 103}, {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // One fighter learns all of these arts, and Learn finds them by name, so each type needs
        // its own.
        const std::string name = "ART" + std::to_string(c.type);
        f->HaveMagic->SetAttackMagic(c.type < 0 ? TMagicRef::None() : Learn(f, Art(name.c_str(), c.type, 0, 100)));
        ASSERT_EQ(f->HaveMagic->AttackMagic() != nullptr, c.type >= 0);
        // A new selection sums the figures again: the test's come after it.
        f->LifeData.KeepRecovery = 100;
        f->AddAttribTotals[aaApproachKeepRecovery] = 1;
        f->AddAttribTotals[aaBowKeepRecovery] = 2;
        f->AddAttribTotals[aaHandKeepRecovery] = 3;
        EXPECT_EQ(f->GetKeepRecovery(), c.keep);
    }
}

TEST_F(CombatFixture, TheAutomaticAttackStrikesByTheFormOfTheAttackArt) {
    ScopedRandomSource random(Seeded(23));
    struct Case {
        const char* what;
        int32_t type, cls;  // type -1: no attack art
        // The melee row at distance 3 sends nothing but keeps its target, while the row without an
        // art loses it. Not striking and giving up are different results.
        uint16_t distance;
        uint16_t expected;  // the message the target gets; 0: none
        size_t count;       // in two updates an attack interval apart
        bool keepsTarget;
    } cases[] = {
        {"melee next to the target", 0, 0, 1, FM_HIT, 2, true},
        {"melee out of reach", 0, 0, 3, 0, 0, true},
        {"ranged", 5, 0, 3, FM_BOW, 2, true},
        {"palm: charged, then released", 13, 2, 3, FM_MAGICATTACK, 1, false},
        {"no attack art", -1, 0, 1, 0, 0, false},
    };
    int32_t id = kCreatureA;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Arms arms;
        if (c.type >= 0) arms.attack = Art("ART", c.type, c.cls, 100);
        arms.arrows = 5;
        TUser* a = AddFighter(100, 100, 1, arms);
        ASSERT_NE(a, nullptr);
        TestObject* target = AddObject(map1, id += 10, uint16_t(100 + c.distance), 100);
        // Equal to the 100 ticks between the two updates, so the second one comes exactly when the
        // next attack is allowed.
        a->LifeData.AttackSpeed = 100;
        a->SetTargetId(target->BasicData.Id);
        // Setting a target is what puts the player into the attack state; without it the updates
        // would do nothing.
        ASSERT_EQ(a->GetActionState(), AS_ATTACK);
        for (int i = 0; i < 2; ++i) {
            // The base class update is named explicitly, so the player's own round of keep-alives,
            // moves and saves is left out and just the automatic attack is seen.
            a->TUserObject::Update(CurTick());
            TickClock::Advance(100);
        }
        // All three kinds are counted, so an attack of the wrong form fails as well as a missing
        // one. The palm needs one update to charge and one to release, which gives a single
        // message.
        for (uint16_t msg : {FM_HIT, FM_BOW, FM_MAGICATTACK})
            EXPECT_EQ(target->CountOf(msg), msg == c.expected ? c.count : 0u) << msg;
        EXPECT_EQ(a->TargetId != 0, c.keepsTarget);
        RemoveObject(target);
        Leave(a);
    }
}

// ---------------------------------------------------------------------------------------
// The rules as tables.

TEST(UserCombatRules, StunByKeepValue) {
    // q is (keep - total) x 100 / keep in whole numbers: for 100 and 150 it is 5000 / 150 = 33.
    // The length starts from 8/10 of the recovery and shrinks by (50 - q) / 50, so 40 x 17 / 50
    // gives 13.
    struct Case {
        int32_t total, keep, recovery;
        bool palm;
        bool stunned;
        int32_t length;
    } cases[] = {
        {100, 0, 50, false, true, 50},     // no keep value: the full recovery
        {100, 99, 50, false, true, 40},    // keep below the total: 8/10 of it
        {100, 100, 50, false, true, 40},   // q 0
        {100, 150, 50, false, true, 13},   // q 33: 40 x 17 / 50
        {100, 199, 500, false, true, 8},   // q 49: 400 x 1 / 50
        {100, 200, 50, false, false, 0},   // q 50
        {100, 1000, 50, false, false, 0},  // q 90
        {100, 101, 50, true, false, 0},    // palm: below keep, none
        {100, 100, 50, true, true, 50},    // palm: the full recovery from keep up
    };
    for (const Case& c : cases) {
        // Starts at a value the table does not contain, so the rows of 0 show that the function
        // writes the length even when there is no stun.
        int32_t length = -1;
        EXPECT_EQ(StunLength(c.total, c.keep, c.recovery, c.palm, length), c.stunned) << c.total << "/" << c.keep;
        EXPECT_EQ(length, c.length) << c.total << "/" << c.keep;
    }
}

TEST(UserCombatRules, TrainingValues) {
    // For class 0 the value is ratio x ratio x 10000 / 225, held at 10000: 4 gives 160000 / 225 =
    // 711 and 15 gives exactly 10000. Class 3 follows another curve, which falls above 15: 9066 at
    // 15, 8035 at 16, and 1102 at both 29 and 40.
    struct Attack {
        int32_t ratio, cls, value;
    } attacks[] = {
        {4, 0, 711},  {15, 0, 10000}, {16, 0, 10000}, {0, 0, 0},     {15, 3, 9066},
        {4, 3, 1635}, {29, 3, 1102},  {40, 3, 1102},  {16, 3, 8035},
    };
    for (const Attack& c : attacks) EXPECT_EQ(AttackTrainValue(c.ratio, c.cls), c.value) << c.ratio << "," << c.cls;
    // With a protecting art of the basic kind the value is what the attack left of 10000, 10000 -
    // 4444 = 5556, but not if a player struck with an art that is not basic. The other rows follow
    // q x q x 10 with q = damage x 100 / maximum life: q 10 gives 1000 and q 5 gives 250.
    struct Protect {
        bool player, attackBasic, protectBasic;
        int32_t attackValue, expDamage, maxLife, value;
    } protects[] = {
        {true, true, true, 4444, 100, 1000, 5556},   {true, false, true, 4444, 100, 1000, 0},
        {false, false, true, 4444, 100, 1000, 5556}, {false, true, false, 0, 100, 1000, 1000},  // q 10 counts as 100
        {false, true, false, 0, 50, 1000, 250},                                                 // q 5 x 10
        {false, true, false, 0, 2000, 1000, 10000},                                             // clamped
        {false, true, false, 0, 100, 0, 0},                                                     // no maximum life
    };
    for (const Protect& c : protects)
        EXPECT_EQ(ProtectTrainValue(c.player, c.attackBasic, c.protectBasic, c.attackValue, c.expDamage, c.maxLife),
                  c.value)
            << c.expDamage << "/" << c.maxLife;
}

TEST(UserCombatRules, BurstsSoundsAndPercents) {
    // The rows fit 2 + skill / 2000 in whole numbers: 1999 / 2000 = 0 gives 2, and 9999 / 2000 = 4
    // gives 6.
    for (auto [skill, shots] : {std::pair{0, 2}, {1999, 2}, {2000, 3}, {9999, 6}}) EXPECT_EQ(BurstShots(skill), shots);
    // A swing rises by 2 and then 4, a shot and a palm by 1 and then 2. For swings the limits 5000
    // and 9000 belong to the higher step, while a palm must be above them, so 5000 is not raised
    // and 5001 is. Sound 0 stays 0 at any skill, since a raised 0 would name a real sound.
    struct Sound {
        int32_t sound, skill;
        TSoundRaise kind;
        int32_t raised;
    } sounds[] = {
        {100, 4999, TSoundRaise::Swing, 100}, {100, 5000, TSoundRaise::Swing, 102},
        {100, 9000, TSoundRaise::Swing, 104}, {100, 5000, TSoundRaise::Shot, 101},
        {100, 9999, TSoundRaise::Shot, 102},  {100, 5000, TSoundRaise::Palm, 100},
        {100, 5001, TSoundRaise::Palm, 101},  {100, 9000, TSoundRaise::Palm, 101},
        {100, 9001, TSoundRaise::Palm, 102},  {0, 9999, TSoundRaise::Swing, 0},
    };
    for (const Sound& c : sounds) EXPECT_EQ(RaisedSound(c.sound, c.skill, c.kind), c.raised) << c.skill;
    // With a maximum of 0 there is nothing to divide by, and the two functions answer differently:
    // no life left, but a part counted as whole.
    EXPECT_EQ(LifePercent(5, 0), 0);
    EXPECT_EQ(PartPercent(5, 0), 100);
    EXPECT_EQ(LifePercent(2147483647, 2147483647), 100) << "no overflow";
    EXPECT_EQ(PartPercent(25, 100), 25);
    // A part at 25 percent halves the value, and one at 51 percent leaves it whole.
    EXPECT_EQ(WeakenedByPart(100, 25), 50);
    EXPECT_EQ(WeakenedByPart(100, 51), 100);
    // A part at 0 percent doubles the interval of 100, and at 50 percent it is back to the plain
    // 100.
    EXPECT_EQ(SwingInterval(100, 0), 200);
    EXPECT_EQ(SwingInterval(100, 50), 100);
}

TEST(UserCombatRules, PalmPowerAndAbsorption) {
    // Energy and bonus are added first, 1000 + 500 = 1500. The limit of 800 applies to that sum,
    // and only if the chosen grade is below the earned one.
    struct Power {
        int32_t energy, bonus, chosen, earned, limit, power;
    } powers[] = {
        {1000, 500, 3, 3, 800, 1500},  // the earned grade: no limit
        {1000, 500, 2, 3, 800, 800},   // a lower grade chosen: its limit
        {1000, 500, 2, 3, -1, 1500},   // no limit in the table
    };
    for (const Power& c : powers)
        EXPECT_EQ(PalmPower(c.energy, c.bonus, c.chosen, c.earned, c.limit), c.power) << c.chosen << "/" << c.limit;
    // The power is first cut to whole hundreds, 1599 / 100 = 15. Then 15 x 400 / 2000 = 3, and
    // with 400 + 10 added the damage is 413.
    EXPECT_EQ(PalmBodyDamage(1599, 400, 10), 15 * 400 / 2000 + 410);
    // The sum is larger than 32 bits can hold, so it has to be worked out in a wider type and cut
    // at the end.
    EXPECT_EQ(PalmBodyDamage(2000000000, 2000000000, 0), 2147483647) << "held to the range";
    // With 0 as the third argument it takes 1500 to get the 700 that 1000 gives with 1. The last
    // row lowers the first argument from 60 to 59 and nothing is absorbed, so 60 is the limit.
    EXPECT_EQ(AbsorbedPalmPower(60, 1000, 1, 9999, 5000), 700);
    EXPECT_EQ(AbsorbedPalmPower(60, 1500, 0, 9999, 5000), 700);
    EXPECT_EQ(AbsorbedPalmPower(60, 100000, 0, 9999, 5000), 5000) << "at most the maximum energy";
    EXPECT_EQ(AbsorbedPalmPower(59, 1000, 1, 9999, 5000), 0);
}

}  // namespace

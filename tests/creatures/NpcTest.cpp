// NPCs as a map's NPC list runs them: their combat values, their life from start to death and
// back, what they notice, hear and follow, and the windows they open for players.
#include "NpcFixture.h"

#include "character/uUserSubWindow.h"
#include "creatures/uAttackSkill.h"
#include "creatures/uCreatureServices.h"
#include "gamedata/svGameIni.h"
#include "harness/ServerMessages.h"
#include "world/ItemObj.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Places everything added so far.
void Place(NpcWorld& w) { w.Run(TNpc::kThinkInterval); }

}  // namespace

// An ordinary NPC adds its row to the life object's defaults; the head, arm and leg take the
// body armour unless ArmorHead is set, and then their own cells even when 0.
TEST(Npc, AnOrdinaryRowAddsItsCombatValuesToTheDefaults) {
    const std::map<std::string, std::string> common = {
        {"Damage", "10"}, {"AttackSpeed", "20"}, {"Avoid", "5"}, {"Recovery", "30"}, {"Armor", "6"}};
    auto with = [&](std::map<std::string, std::string> extra) {
        extra.insert(common.begin(), common.end());
        return extra;
    };
    NpcWorld w({NpcRow("PLAIN", with({})), NpcRow("HELMET", with({{"ArmorHead", "3"}, {"ArmorLeg", "2"}}))});
    struct Case {
        const char* name;
        int32_t head, arm, leg;
    } cases[] = {{"PLAIN", 6, 6, 6}, {"HELMET", 3, 0, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TNpc* n = w.Add(k.name);
        ASSERT_NE(n, nullptr);
        const TLifeData& l = n->LifeData;
        EXPECT_EQ(l.DamageBody, 65);
        EXPECT_EQ(l.AttackSpeed, 170);
        EXPECT_EQ(l.Avoid, 30);
        EXPECT_EQ(l.Accuracy, 25);
        EXPECT_EQ(l.Recovery, 100);
        EXPECT_EQ(l.KeepRecovery, 70);
        EXPECT_EQ(l.ArmorBody, 6);
        EXPECT_EQ(l.ArmorHead, k.head);
        EXPECT_EQ(l.ArmorArm, k.arm);
        EXPECT_EQ(l.ArmorLeg, k.leg);
        EXPECT_EQ(l.DamageExp, 65);
        EXPECT_EQ(l.ArmorExp, 6);
        n->SetAttribute();
        EXPECT_EQ(n->LifeData.DamageBody, 65) << "a second call does not add twice";
        EXPECT_EQ(n->BasicData.Race, RACE_NPC);
        EXPECT_EQ(n->BasicData.ClassKind, CLASS_NPC);
        EXPECT_EQ(n->NpcName(), k.name);
    }
}

// A battle NPC starts from its own base and adds its magic's figures at the magic's level,
// every division cut toward zero; its armour comes from all four cells.
TEST(Npc, ABattleRowTakesItsFiguresFromItsAttackMagic) {
    TGameIni saved = GameIni();
    GameIni().MagicValues.SKILL_DIV_DAMAGE = 5000;
    GameIni().MagicValues.SKILL_DIV_ATTACKSPEED = 25000;
    {
        NpcWorld w({NpcRow("FIGHTER", {{"boBattle", "TRUE"},
                                       {"Armor", "4"},
                                       {"ArmorHead", "0"},
                                       {"ArmorArm", "2"},
                                       {"ArmorLeg", "3"},
                                       {"Damage", "99"}})});
        TNpc* n = w.Add("FIGHTER");
        ASSERT_NE(n, nullptr);
        TMagicData art{};
        art.Name.Set("ART");
        art.ViewName.Set("ARTVIEW");
        art.SkillLevel = 2500;
        TLifeData& f = art.BaseLifeData;
        f.DamageBody = 30;
        f.DamageHead = 21;
        f.DamageArm = 10;
        f.DamageLeg = -7;
        f.AttackSpeed = 33;
        f.Avoid = 7;
        f.Recovery = 9;
        f.Accuracy = 11;
        f.KeepRecovery = 13;
        n->CurAttackMagic = art;
        n->SetAttribute();
        const TLifeData& l = n->LifeData;
        EXPECT_EQ(l.DamageBody, 41 + 15 + 30);
        EXPECT_EQ(l.DamageHead, 41 + 10 + 21) << "10.5 is cut to 10";
        EXPECT_EQ(l.DamageArm, 41 + 5 + 10);
        EXPECT_EQ(l.DamageLeg, 41 - 3 - 7) << "-3.5 is cut to -3";
        EXPECT_EQ(l.AttackSpeed, 70 + 33 - 3);
        EXPECT_EQ(l.Avoid, 32);
        EXPECT_EQ(l.Recovery, 59);
        EXPECT_EQ(l.Accuracy, 11);
        EXPECT_EQ(l.KeepRecovery, 13);
        EXPECT_EQ(l.ArmorBody, 4);
        EXPECT_EQ(l.ArmorHead, 0);
        EXPECT_EQ(l.ArmorArm, 2);
        EXPECT_EQ(l.ArmorLeg, 3);
        EXPECT_EQ(l.DamageExp, 86);
        ASSERT_NE(n->GetAttackSkill(), nullptr);
        EXPECT_EQ(n->GetAttackSkill()->AttackMagic.Name.View(), "ART");

        // The pick names the magic it took; with the head at 10 or less it keeps its own.
        n->HeadLife = 10;
        std::string said;
        EXPECT_TRUE(n->PickBattleMagic(said));
        EXPECT_EQ(said, "ARTVIEW");
    }
    GameIni() = saved;
}

// The magics of the AttackMagic cell are loaded at the level the AttackSkill cell names; a name
// the magic table lacks leaves its place empty.
TEST(Npc, ABattleRowLoadsItsMagicsAtItsSkillLevel) {
    NpcWorld w(
        {NpcRow("FIGHTER", {{"boBattle", "TRUE"}, {"AttackMagic", "SWORD:NONE:SWORD"}, {"AttackSkill", "5000"}})});
    TMagicSources s;
    s.Magic = MakeTable("Name", TMagicClass::MagicColumns(), {{"SWORD", {{"ViewName", "SwordArt"}}}});
    w.magic->LoadAllFromSources(s);
    TNpc* n = w.Add("FIGHTER");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->AttackMagics[0].Name.View(), "SWORD");
    EXPECT_EQ(n->AttackMagics[0].SkillLevel, 5000);
    EXPECT_TRUE(n->AttackMagics[1].Name.Empty());
    EXPECT_EQ(n->AttackMagics[2].Name.View(), "SWORD");
    EXPECT_TRUE(n->AttackMagics[3].Name.Empty());
    EXPECT_EQ(n->CurAttackMagic.Name.View(), "SWORD");
    Place(w);
    EXPECT_EQ(n->HeadLife, n->MaxLife) << "a battle NPC fills its part lives";
}

// The row's RegenInterval says only whether the NPC comes back: 6000 brings it back at the next
// think after its corpse ended, -1 never. A map that resets itself frees its corpses after 800
// ticks; a map with a negative interval keeps them.
TEST(Npc, DeathCorpseAndReturnFollowTheRowAndTheMap) {
    struct Case {
        const char* what;
        int32_t rowRegen, mapRegen;
    } cases[] = {{"back", 6000, 0}, {"never", -1, 0}, {"reset map", 6000, 600}, {"keeping map", 0, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        NpcWorld w({NpcRow("MAN", {{"RegenInterval", std::to_string(k.rowRegen)}})}, k.mapRegen);
        TNpc* n = w.Add("MAN");
        ASSERT_NE(n, nullptr);
        TestObject* slayer = w.AddObject(52, 50);
        Place(w);
        ASSERT_EQ(n->GetLifeState(), LS_NONE);
        const int32_t id = n->BasicData.Id;
        NpcWorld::Kill(n, slayer);
        ASSERT_EQ(n->GetLifeState(), LS_DIE);
        const uint32_t died = TickClock::Ticks();
        if (k.mapRegen > 0) {
            auto freed = w.RunUntil([&] { return !w.Listed(n); }, 2000);
            ASSERT_TRUE(freed);
            EXPECT_GT(*freed, TNpc::kMapResetCorpseTicks);
            EXPECT_LE(*freed, TNpc::kMapResetCorpseTicks + TNpc::kThinkInterval + 1);
            continue;
        }
        if (k.mapRegen < 0) {
            w.Run(5000);
            EXPECT_EQ(n->GetLifeState(), LS_DIE);
            EXPECT_TRUE(n->boReg);
            continue;
        }
        ASSERT_TRUE(w.RunUntil([&] { return n->GetLifeState() == LS_END; }, 2000));
        EXPECT_GT(TickClock::Ticks() - died, TNpc::kCorpseTicks);
        EXPECT_FALSE(n->boReg);
        auto back = w.RunUntil([&] { return n->boReg == 1; }, 7000);
        if (k.rowRegen < 0) {
            EXPECT_FALSE(back);
            EXPECT_EQ(n->GetLifeState(), LS_END);
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, TNpc::kThinkInterval);
        EXPECT_EQ(n->BasicData.Id, id);
        EXPECT_EQ(n->BasicData.Dir, 4);
        EXPECT_EQ(n->Life, n->MaxLife);
    }
}

// A world event holds the NPC: it leaves its map at its next think and waits; released, it
// comes back at the think after.
TEST(Npc, AHeldNpcLeavesWaitsAndComesBackWhenReleased) {
    NpcWorld w({NpcRow("HERMIT")});
    TNpc* n = w.Add("HERMIT");
    TestObject* watcher = w.AddObject(52, 50);
    Place(w);
    ASSERT_TRUE(n->boReg);
    ASSERT_TRUE(HoldCreatureForEvent(*n));
    EXPECT_EQ(n->GetLifeState(), LS_HOLD);
    w.Run(TNpc::kThinkInterval);
    EXPECT_FALSE(n->boReg);
    EXPECT_EQ(n->GetLifeState(), LS_NPCWAIT);
    EXPECT_EQ(watcher->CountOf(FM_DESTROY), 1u);
    w.Run(3000);
    EXPECT_FALSE(n->boReg);
    EXPECT_FALSE(HoldCreatureForEvent(*n)) << "a waiting NPC is not held again";
    ASSERT_TRUE(ReviveWaitingCreature(*n));
    EXPECT_EQ(n->GetLifeState(), LS_END);
    w.Run(TNpc::kThinkInterval);
    EXPECT_TRUE(n->boReg);
    EXPECT_EQ(n->GetLifeState(), LS_NONE);
}

// FM_KILL drops the row's items once, on the NPC's cell; a second kill finds a corpse.
TEST(Npc, AKillDropsTheRowsItemsOnce) {
    NpcWorld w({NpcRow("RICH", {{"HaveItem", "GOLD:7:1:HERB:2:1:NOTHING:1:1"}})});
    TNpc* n = w.Add("RICH", 60, 61);
    TestObject* slayer = w.AddObject(62, 61);
    Place(w);
    NpcWorld::Kill(n, slayer);
    NpcWorld::Kill(n, slayer);
    ASSERT_EQ(w.GroundCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto* item = static_cast<TItemObject*>(w.map->ItemList()->At(i));
        EXPECT_EQ(item->BasicData.X, 60);
        EXPECT_EQ(item->BasicData.Y, 61);
    }
    EXPECT_EQ(static_cast<TItemObject*>(w.map->ItemList()->At(0))->Item().Count, 7);
}

// A protector takes a monster that comes into view as its target, but not a good-hearted one
// and not one of Virtue 10000 or more.
TEST(Npc, AProtectorLeavesGoodHeartedAndHighVirtueMonstersAlone) {
    struct Case {
        uint8_t goodHeart;
        int32_t virtue;
        bool attacked;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, 10000, false}, {0, 9999, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.goodHeart) + "/" + std::to_string(k.virtue));
        NpcWorld w({NpcRow("GUARD", {{"boProtecter", "TRUE"}})});
        TNpc* n = w.Add("GUARD");
        Place(w);
        auto c = std::make_unique<TestCreature>(w.map, AllocMonsterId(), 53, 50, RACE_MONSTER, "MOB");
        TestCreature* mob = c.get();
        w.others.push_back(std::move(c));
        mob->WithAttackSkill()->boGoodHeart = k.goodHeart;
        mob->Virtue = k.virtue;
        mob->StartProcess();
        ASSERT_NE(n->GetAttackSkill(), nullptr);
        EXPECT_EQ(n->GetAttackSkill()->Target == mob->BasicData.Id, k.attacked);
        EXPECT_EQ(n->GetLifeState() == LS_ATTACK, k.attacked);
    }
}

// An observer hears a user strike another user far outside its view window and follows the
// attacker; an NPC that is no observer does not even hear it.
TEST(Npc, AnObserverFollowsAUserWhoStruckAnotherOutOfItsView) {
    NpcWorld w({NpcRow("WATCH", {{"boObserver", "TRUE"}}), NpcRow("IDLE")});
    TNpc* watch = w.Add("WATCH", 40, 50);
    TNpc* idle = w.Add("IDLE", 40, 52);
    Place(w);
    TUser* victim = w.AddPlayer("Victim", 60, 50);
    TUser* attacker = w.AddPlayer("Attacker", 61, 50);
    ASSERT_TRUE(victim && attacker);
    ASSERT_FALSE(watch->IsInView(victim->BasicData.X, victim->BasicData.Y));
    TSubData sub;
    sub.AttackerId = attacker->BasicData.Id;
    w.map->GetPhone()->SendMessage(0, FM_STRUCTED, sub, victim->BasicData);
    EXPECT_EQ(watch->GetLifeState(), LS_FOLLOW);
    EXPECT_EQ(watch->GetAttackSkill()->FollowName, "Attacker");
    EXPECT_EQ(idle->GetLifeState(), LS_NONE);
}

// OnHear receives the words after "name: "; only living users are heard.
TEST(Npc, OnHearGetsOnlyTheWordsOfLivingUsers) {
    ScopedEventScripts scripts({"OnHear"});
    NpcWorld w({NpcRow("LISTENER")});
    TNpc* n = w.Add("LISTENER", 50, 50, 0, 3);
    TestObject* user = w.AddObject(52, 50);
    TestCreature* mob = w.AddCreature(48, 50);
    Place(w);
    auto say = [&](TBasicObject* by, const std::string& text) {
        TSubData sub;
        sub.SetText(text);
        w.map->GetPhone()->SendMessage(0, FM_SAY, sub, by->BasicData);
    };
    say(user, "Somebody: good day to you");
    say(user, "no colon here");
    say(mob, "Mob: grr");
    user->BasicData.State = 3;
    say(user, "Ghost: boo");
    ASSERT_EQ(scripts.CountOf("OnHear"), 2u);
    EXPECT_EQ(scripts.calls[0].Argument, "good day to you");
    EXPECT_EQ(scripts.calls[0].Self, n);
    EXPECT_EQ(scripts.calls[0].Sender, user);
    EXPECT_EQ(scripts.calls[1].Argument, "");
}

// TradeWindow opens the named player's trade window (kinds 0 and 1) or shop window (3 and 4)
// with the NPC's list, title, caption, image and shape. Kind 2, an NPC without the list and a
// name nobody has open nothing.
TEST(Npc, TradeWindowOpensTheListOfItsKindForTheNamedPlayer) {
    NpcWorld w(
        {NpcRow("MERCHANT", {{"boSeller", "TRUE"}, {"boSale", "TRUE"}, {"NpcText", "MERCHANT.txt"}, {"Shape", "321"}}),
         NpcRow("PLAIN", {{"Shape", "5"}})});
    w.items->LoadItemsFromBytes(
        MakeTable("Name", TItemClass::ItemColumns(), {{"GOLD", {}}, {"HERB", {}}, {"ROPE", {}}, {"SWORD", {}}}));
    w.dir.Write("NpcSetting/MERCHANT.txt",
                "SELLTITLE:Sells\nSELLCAPTION:Fine goods\nSELLIMAGE:11\nSELLITEM:HERB\n"
                "BUYTITLE:Buys\nBUYCAPTION:We buy\nBUYIMAGE:12\nBUYITEM:ROPE\n"
                "SALETITLE:Shop\nSALECAPTION:In stock\nSALEIMAGE:13\nSALEITEM:SWORD\nSALEITEM:HERB\n");
    TNpc* merchant = w.Add("MERCHANT");
    TNpc* plain = w.Add("PLAIN", 52, 50);
    Place(w);
    TUser* buyer = w.AddPlayer("Buyer", 51, 51);
    ASSERT_TRUE(merchant && plain && buyer);
    const uint32_t conn = 1;  // the first player's connection
    ASSERT_NE(merchant->SaleSkill(), nullptr);
    merchant->SaleSkill()->AddStock("HERB", 4);
    TShowWindowClass& win = *buyer->ShowWindowClass;
    w.Records(conn);

    struct Case {
        uint8_t kind;
        const char* title;
        const char* caption;
        uint32_t image;
        const char* lines;
        uint8_t windowKind;
    } cases[] = {
        {0, "Sells", "Fine goods", 11, "HERB:0:0:0:0", WK_TRADE},
        {1, "Buys", "We buy", 12, "ROPE:0:0:0:0", WK_TRADE},
        {3, "Shop", "In stock", 13, "HERB:0:0:0:0:4", WK_SHOP},
        {4, "Shop", "In stock", 13, "SWORD:0:0:0:0:0,HERB:0:0:0:0:0", WK_SHOP},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.kind));
        merchant->TradeWindow("Buyer", k.kind);
        const auto sent = w.Records(conn);
        ASSERT_EQ(sent.size(), 2u);
        const auto* head = harness::As<harness::SmTradeWindow>(sent[0]);
        const auto* list = harness::As<harness::SmTradeList>(sent[1]);
        ASSERT_TRUE(head && list);
        EXPECT_EQ(head->ListKind, k.kind);
        EXPECT_EQ(head->Title, k.title);
        EXPECT_EQ(head->Caption, k.caption);
        EXPECT_EQ(head->Image, k.image);
        EXPECT_EQ(head->ShapeText, "z321");
        EXPECT_EQ(list->Lines, k.lines);
        EXPECT_EQ(win.GetWindowKind(), k.windowKind);
        EXPECT_EQ(win.ShopNpcId(), k.windowKind == WK_SHOP ? merchant->BasicData.Id : 0);
        win.CancelWorkWindow();
        w.Records(conn);
    }

    merchant->TradeWindow("Buyer", 2);
    merchant->TradeWindow("Nobody", 0);
    for (uint8_t kind : {0, 1, 3, 4}) plain->TradeWindow("Buyer", kind);
    EXPECT_TRUE(w.Records(conn).empty());
    EXPECT_EQ(win.GetWindowKind(), WK_NONE);
}

// A script fault in an NPC's think: marked for deletion, one line naming it, its basic data in a
// dump file.
TEST(Npc, AFaultInItsThinkIsLoggedWithADumpAndEndsTheNpc) {
    ScopedEventScripts scripts({"OnArrival"});
    scripts.answer = [](std::string_view) -> std::string { throw std::runtime_error("division by zero"); };
    NpcWorld w({NpcRow("DOIN", {{"ActionWidth", "1"}})});
    ResetDumpWriter();
    TNpc* n = w.Add("DOIN", 50, 50, 0, 1);
    ASSERT_TRUE(w.RunUntil([&] { return n->boAllowDelete != 0; }, 4000));
    EXPECT_EQ(scripts.CountOf("OnArrival"), 1u);
    EXPECT_EQ(w.log.Count("failed. Name="), 1u);
    EXPECT_TRUE(w.log.Contains("TNpc.Update failed. Name=DOIN los=2 boReg=1"));
    ASSERT_TRUE(w.dir.Exists("DUMP0.BIN"));
    EXPECT_EQ(w.dir.Read("DUMP0.BIN").size(), BasicDataLayout::kSize);
    EXPECT_FALSE(w.dir.Exists("DUMP1.BIN"));
    ResetDumpWriter();
}

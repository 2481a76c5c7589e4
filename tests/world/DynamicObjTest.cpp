// Dynamic objects on a map with real players: hits and armour, guardians, steps and their
// timers, removal and return, phrases, item events, gifts, works, names and the scripts that
// reset the map or delete the object from inside its own events.
#include "DynamicFixture.h"

#include "common/creatures/CreatureFixture.h"
#include "creatures/uAttackSkill.h"
#include "frame/uGlobal.h"
#include "platform/Random.h"

#include <algorithm>
#include "world/EventClass.h"

namespace {

struct Dynamic : ::testing::Test, DynamicWorld {
    TDynamicObject* Add(const TCreateDynamicObjectData& row) { return List().AddObject(row); }
    std::vector<TMonster*> Monsters() {
        std::vector<TMonster*> out;
        for (int32_t i = 0; i < map->MonsterList()->Count(); ++i)
            if (auto* m = dynamic_cast<TMonster*>(map->MonsterList()->At(i))) out.push_back(m);
        return out;
    }
};

TEST_F(Dynamic, ArmourTakesFromEveryHitAndAHitBelowItStillTakesOne) {
    // Armour 30 against a hit of 30 leaves nothing and costs no life, while a hit of 10 is below
    // the armour and still costs 1. Without armour the hit of 25 takes its full value from the
    // 100.
    struct Case {
        int32_t armour, damage, lifeLeft;
    } cases[] = {{30, 30, 100}, {30, 10, 99}, {0, 25, 75}};
    TUser* u = Player("Sojin", 99, 100);
    for (const Case& k : cases) {
        TCreateDynamicObjectData r = Row();
        r.ObjectData.Armor = k.armour;
        TDynamicObject* o = Add(r);
        Strike(u, o, k.damage);
        EXPECT_EQ(o->CurLife, k.lifeLeft) << k.armour << " " << k.damage;
        o->boAllowDelete = 1;
        Tick(10);
    }
}

TEST_F(Dynamic, TheFirstHitCallsTheGuardiansLaterHitsSetThemOnTheHitter) {
    TUser* a = Player("Sojin", 99, 100);
    TUser* b = Player("Bora", 101, 100);
    TCreateDynamicObjectData r = Row();
    Slot(r.DropMop[0], "BANDIT", 2);
    TDynamicObject* o = Add(r);
    // Guardians are called by a hit on an object at full life. The strike of 30 leaves 70, so
    // Bora's strike after it calls none and just makes the two present ones follow Bora.
    Strike(a, o, 30);
    ASSERT_EQ(Monsters().size(), 2u);
    ASSERT_EQ(o->Guardians().size(), 2u);
    for (TMonster* m : Monsters()) {
        EXPECT_EQ(m->GetAttackSkill()->GetDynamicObject(), o);
        EXPECT_EQ(m->GetAttackSkill()->FollowName, "Sojin");
    }
    Strike(b, o, 30);
    EXPECT_EQ(Monsters().size(), 2u) << "no new guardians below full life";
    for (TMonster* m : Monsters()) EXPECT_EQ(m->GetAttackSkill()->FollowName, "Bora");

    // A guardian removed alive gives the object its full life back: the next hit calls again.
    Monsters()[0]->boAllowDelete = 1;
    Tick(10);
    EXPECT_EQ(o->CurLife, 100);
    EXPECT_EQ(o->Guardians().size(), 1u);
    Strike(a, o, 30);
    EXPECT_EQ(Monsters().size(), 3u);

    // The object leaving its list lets its guardians go; their end later reaches nothing.
    o->boAllowDelete = 1;
    Tick(10);
    for (TMonster* m : Monsters()) EXPECT_EQ(m->GetAttackSkill()->GetDynamicObject(), nullptr);
    // The monsters outlive their object here, so clearing them checks that they no longer reach
    // for it when they end.
    map->MonsterList()->Clear();
    EmptyGraveyard();
}

TEST_F(Dynamic, AThreeStepObjectOpensThreeTimesAndOnlyTheLastStrikesAround) {
    ScopedEventScripts scripts({"OnTurnOn"});
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row();
    // The colon lists hold one frame number per step. The first pair is what an idle object shows,
    // so step 0 shows 1 to 2, step 1 starts at 3 and step 2 at 5.
    r.ObjectData.SStep[0].Set("1:3:5");
    r.ObjectData.EStep[0].Set("2:4:6");
    r.ObjectData.SStep[1].Set("7:8:9");
    r.ObjectData.EStep[1].Set("7:8:9");
    r.ObjectData.Damage = 50;
    r.ObjectData.EffectColor = 4;
    r.Script = 1;
    TDynamicObject* o = Add(r);
    TestObject* beside = AddObject(map, AllocMonsterId(), 101, 101);
    EXPECT_EQ(o->BasicData.NextX, 1);
    EXPECT_EQ(o->BasicData.NextY, 2);
    EXPECT_EQ(o->BasicData.MotionKind, 1) << "an idle animation";
    for (uint16_t step = 1; step <= 2; ++step) {
        // The strike of 200 uses up the life of 100, and the life stays at 0 between steps. The
        // next strike therefore opens a step even with little damage, which is why 1 is enough for
        // the last.
        Strike(u, o, 200);
        EXPECT_EQ(o->CurStep, step);
        EXPECT_EQ(o->OpenState, TDynamicObject::kIdle);
        EXPECT_EQ(o->CurLife, 0);
        EXPECT_EQ(o->BasicData.NextX, 2 * step + 1) << "the idle frames of the new step";
        EXPECT_EQ(scripts.CountOf("OnTurnOn"), 0u);
        EXPECT_EQ(beside->CountOf(FM_HIT), 0u);
    }
    Strike(u, o, 1);
    EXPECT_EQ(o->CurStep, 3);
    EXPECT_EQ(o->OpenState, TDynamicObject::kOn);
    EXPECT_EQ(scripts.CountOf("OnTurnOn"), 1u);
    EXPECT_EQ(beside->CountOf(FM_HIT), 1u) << "the strike around";
    RemoveObject(beside);
}

TEST_F(Dynamic, ADelayedMagicHitLandsLaterWithItsSoundAsText) {
    TUser* u = Player("Sojin", 96, 100);
    TDynamicObject* o = Add(Row());
    TestObject* ear = AddObject(map, AllocMonsterId(), 101, 101);
    std::vector<std::string> sounds;
    ear->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SOUND) sounds.push_back(sub.Text);
    };
    // The attacker stands 4 cells away, within the range of 10. FieldProc leaves the hit waiting,
    // so life is still 100 right after it; the Ticks then bring it down by 40 and the text goes
    // out as the sound.
    TSubData magic;
    magic.MaxRange = 10;
    magic.AttackerId = u->BasicData.Id;
    magic.HitData.DamageBody = 40;
    magic.SetText("1234.wav");
    o->FieldProc(o->BasicData.Id, FM_MAGICATTACK, u->BasicData, magic);
    EXPECT_EQ(o->CurLife, 100);
    Tick(200);
    EXPECT_EQ(o->CurLife, 60);
    EXPECT_EQ(sounds, (std::vector<std::string>{"1234.wav"}));
    RemoveObject(ear);
}

TEST_F(Dynamic, WithoutStepsTheFramesAreZero) {
    TCreateDynamicObjectData r = Row();
    // The steps come from the start list: an end frame without a start makes none, and TurnOn then
    // has nothing to advance to.
    r.ObjectData.SStep[0].Set("");
    r.ObjectData.EStep[0].Set("9");
    TDynamicObject* o = Add(r);
    EXPECT_TRUE(o->Steps().empty());
    EXPECT_EQ(o->BasicData.NextX, 0);
    EXPECT_EQ(o->BasicData.NextY, 0);
    o->TurnOn();
    EXPECT_EQ(o->CurStep, 0);
}

// The result is a uint8_t, so it has to be limited before it is narrowed: 1100 of 100 would be
// 1100 percent and wrap to 76. A full life of 0 or below gives 0, so the division must not be
// reached with a zero divisor.
TEST_F(Dynamic, TheLifePercentStaysWithinZeroAndAHundred) {
    struct Case {
        int32_t life, full;
        uint8_t percent;
    } cases[] = {{50, 100, 50}, {1100, 100, 100}, {10, 0, 0}, {0, 100, 0}, {-5, 100, 0}, {5, -1, 0}};
    for (const Case& k : cases) EXPECT_EQ(DynamicLifePercent(k.life, k.full), k.percent) << k.life << "/" << k.full;
}

TEST_F(Dynamic, AKeepIntervalStepsBackOneStepAMinute) {
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row("SWITCH", 1, 1);
    r.ObjectData.SStep[0].Set("1:2");
    r.ObjectData.EStep[0].Set("1:2");
    r.ObjectData.KeepInterval = 6000;
    TDynamicObject* o = Add(r);
    Strike(u, o, 10);
    Strike(u, o, 10);
    ASSERT_EQ(o->CurStep, 2);
    // Steps fall back at 6000 and 12000 ticks after the last opening, and the running sums here
    // are 5990, 6010, 11990 and 12010. The count starts anew with a step back, and the object
    // stays at step 0 once there.
    Tick(5990);
    EXPECT_EQ(o->CurStep, 2);
    Tick(20);
    EXPECT_EQ(o->CurStep, 1);
    Tick(5980);
    EXPECT_EQ(o->CurStep, 1);
    Tick(20);
    EXPECT_EQ(o->CurStep, 0);
    Tick(12000);
    EXPECT_EQ(o->CurStep, 0);
}

TEST_F(Dynamic, ARemovedObjectDropsAtTheOpenersCellAndComesBackWholeAtANewStart) {
    ScopedRandomSource random(std::make_unique<Mt19937Source>(7));
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row();
    r.ObjectData.boRemove = 1;
    r.ObjectData.OpennedInterval = 500;
    r.ObjectData.RegenInterval = 30000;
    Slot(r.DropItem[0], "STONE", 2);
    r.X[1] = 120;
    r.Y[1] = 120;
    TDynamicObject* o = Add(r);
    // The start cell is drawn from the two candidates. Starting again until it is at x 100 puts
    // the object next to the player, so the checks that follow have a fixed setting.
    while (o->BasicData.X != 100) {  // the first start of two candidates
        o->EndProcess();
        o->StartProcess();
    }
    Strike(u, o, 500);
    ASSERT_EQ(o->OpenState, TDynamicObject::kOn);
    Tick(490);
    EXPECT_TRUE(o->boReg);
    Tick(20);
    EXPECT_FALSE(o->boReg);
    EXPECT_EQ(GroundCells("STONE"), (std::vector<std::pair<uint16_t, uint16_t>>{{99, 100}}));
    std::vector<std::pair<uint16_t, uint16_t>> starts;
    for (int round = 0; round < 8; ++round) {
        Tick(30000);
        ASSERT_TRUE(o->boReg) << round;
        EXPECT_EQ(o->CurLife, 100);
        EXPECT_EQ(o->CurStep, 0);
        EXPECT_EQ(o->OpenState, TDynamicObject::kIdle);
        starts.emplace_back(o->BasicData.X, o->BasicData.Y);
        o->OpenState = TDynamicObject::kOn;  // as opened again, at once
        o->EndProcess();
        // The return is counted from StateTick, so it is set to now and the next round's 30000
        // ticks are a full interval. Eight rounds from a fixed seed give both start cells a chance
        // to come up.
        o->StateTick = CurTick();
    }
    EXPECT_NE(std::count(starts.begin(), starts.end(), std::pair<uint16_t, uint16_t>{120, 120}), 0);
    EXPECT_NE(std::count(starts.begin(), starts.end(), std::pair<uint16_t, uint16_t>{100, 100}), 0);
}

TEST_F(Dynamic, ABlockedCellHoldsTheReturnAWholeIntervalAtATime) {
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row();
    r.ObjectData.boRemove = 1;
    r.ObjectData.OpennedInterval = 100;
    r.ObjectData.RegenInterval = 1000;
    r.ObjectData.boBlock = 1;
    TDynamicObject* o = Add(r);
    Strike(u, o, 500);
    Tick(110);
    ASSERT_FALSE(o->boReg);
    TestObject* standing = AddObject(map, AllocUserId(), 100, 100, RACE_USER);
    ASSERT_FALSE(map->GetMaper()->IsMoveable(100, 100));
    // Both intervals count from the opening strike, not from the removal. The object is gone by
    // 110, its return at 1000 meets the standing user, and that try starts a new interval, so it
    // comes back at 2000; the running sums are 1110, 1990 and 2010.
    Tick(1000);
    EXPECT_FALSE(o->boReg) << "the cell is taken";
    RemoveObject(standing);
    EmptyGraveyard();
    Tick(880);
    EXPECT_FALSE(o->boReg) << "a full interval after the blocked try";
    Tick(20);
    EXPECT_TRUE(o->boReg);
}

TEST_F(Dynamic, AShowAndHideObjectTakesTurns) {
    TCreateDynamicObjectData r = Row("LAMP", 9);
    r.ObjectData.ShowInterval = 1000;
    r.ObjectData.HideInterval = 500;
    TDynamicObject* o = Add(r);
    // Ticks run, then whether it shows: 10 s shown, 5 s hidden, 10 s shown.
    const std::pair<uint32_t, bool> timeline[] = {{990, true}, {20, false}, {480, false},
                                                  {20, true},  {980, true}, {20, false}};
    // The turns change at 1000, 1500 and 2500 ticks. The running sums are 990, 1010, 1490, 1510,
    // 2490 and 2510, so each change is checked just before and just after it.
    for (const auto& [ticks, shown] : timeline) {
        Tick(ticks);
        EXPECT_EQ(o->boReg != 0, shown) << CurTick();
    }
}

TEST_F(Dynamic, APhraseNeedsASpeakerAndTheObjectIgnoresItsOwnWords) {
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row("DOOR", 4);
    r.ObjectData.EventSay.Set("open sesame");
    r.ObjectData.EventAnswer.Set("open sesame");  // would answer itself without end
    TDynamicObject* o = Add(r);
    struct Case {
        const char* text;
        size_t answers;
    } cases[] = {{"Bob: open sesame", 1}, {"open sesame", 0}, {": open sesame", 0}};
    // A spoken line has the form name, colon, words. The phrase counts only with a name before the
    // colon: a bare phrase and an empty name get no answer. The answer equals the phrase, so
    // exactly one answer shows that the object does not react to itself.
    for (const Case& k : cases) {
        TSubData said;
        said.SetText(k.text);
        o->FieldProc(0, FM_SAY, u->BasicData, said);
        EXPECT_EQ(Said(u).size(), k.answers) << k.text;
    }
}

TEST_F(Dynamic, WithoutThePhraseBitTheSpeakersWordsGoToOnHearAsOneArgument) {
    ScopedEventScripts scripts({"OnHear"});
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row("EAR", 0);
    r.Script = 1;
    TDynamicObject* o = Add(r);
    TSubData said;
    // The line break and what follows it belong to the spoken words. They must reach the script
    // inside the one argument and not as a command of their own.
    said.SetText("Sojin: hi there\nattack 1");
    o->FieldProc(0, FM_SAY, u->BasicData, said);
    ASSERT_EQ(scripts.calls.size(), 1u);
    EXPECT_EQ(scripts.calls[0].Argument, "hi there\nattack 1");
    o->Say("hello");
    EXPECT_EQ(scripts.calls.size(), 1u) << "its own words";
}

TEST_F(Dynamic, AnItemEventTakesEachItemItCountsAndNothingFromAPlayerWhoCannotGive) {
    TUser* a = Player("Sojin", 99, 100, {{"KEY", 5}, {"STONE", 1}});
    TUser* locked = Player("Bora", 101, 100, {{"KEY", 5}});
    TCreateDynamicObjectData r = Row("ALTAR", 2);
    Slot(r.ObjectData.EventItem, "KEY", 3);
    TDynamicObject* o = Add(r);
    Drop(a, o, "STONE");
    EXPECT_EQ(Held(a, "STONE"), 1) << "another name stays with the player";
    // A drop is counted only when the piece can be taken from the inventory. The locked one loses
    // nothing and leaves DropCount at 0, so the other player still has to give all three KEYs.
    locked->HaveItem->SetLocked(true);
    for (int i = 0; i < 3; ++i) Drop(locked, o, "KEY");
    locked->HaveItem->SetLocked(false);
    EXPECT_EQ(Held(locked, "KEY"), 5);
    EXPECT_EQ(o->DropCount, 0);
    for (int i = 1; i <= 2; ++i) {
        Drop(a, o, "KEY");
        EXPECT_EQ(o->DropCount, i);
        EXPECT_EQ(o->CurStep, 0);
    }
    Drop(a, o, "KEY");
    EXPECT_EQ(o->CurStep, 1);
    EXPECT_EQ(o->DropCount, 0);
    EXPECT_EQ(Held(a, "KEY"), 2);
}

TEST_F(Dynamic, AGiftThatFindsNoRoomLandsOnTheOpenersCell) {
    // ROCK does not stack and fills all 30 slots, so the GOLD cannot be put away and falls to the
    // ground. The second player has room and gets all 100, which leaves a single ground cell.
    TUser* u = Player("Sojin", 99, 100, FullBut({"ROCK", 1}));
    TUser* roomy = Player("Bora", 101, 100);
    for (TUser* who : {u, roomy}) {
        TCreateDynamicObjectData r = Row();
        Slot(r.GiveItem[0], "GOLD", 100);
        TDynamicObject* o = Add(r);
        Strike(who, o, 500);
        o->boAllowDelete = 1;
        Tick(10);
    }
    EXPECT_EQ(GroundCells("GOLD"), (std::vector<std::pair<uint16_t, uint16_t>>{{99, 100}}));
    EXPECT_EQ(Held(roomy, "GOLD"), 100);
}

TEST_F(Dynamic, RefusedOpeningsRepeatTheRefusalButTheWorldEventRunsOnce) {
    testsupport::TempDir dir{true};
    dir.Write("Init/Event.SDB", MakeTable("Index", TEventClass::EventColumns(),
                                          {{"1", {{"Kind", "1"}, {"NameParam", "CHEST"}, {"ParamCode", "9"}}}}));
    dir.Write("Init/EventParam.SDB",
              MakeTable("Index", TEventClass::ParamColumns(),
                        {{"1", {{"Code", "9"}, {"NameParam2", "X"}, {"NameParam3", "broken"}}}}));
    ScopedGlobal<TEventClass> events{EventClass, std::make_unique<TEventClass>()};
    events->LoadFromFile();
    TUser* u = Player("Sojin", 99, 100);
    TCreateDynamicObjectData r = Row();
    Slot(r.NeedItem[0], "KEY", 1);
    TDynamicObject* o = Add(r);
    size_t notices = 0, refusals = 0;
    // The player has no KEY, so each strike is refused: life drops to 0 and stays there, and the
    // step stays 0. The packets are collected inside the loop, so that each is counted once.
    for (int i = 0; i < 3; ++i) {
        Strike(u, o, 500);
        for (const auto& p : AllGatePackets()) {
            const auto record = harness::ReadFramedServerMessage(p.Data);
            const auto* chat = harness::As<harness::SmChatMessage>(record);
            if (!chat) continue;
            notices += p.Msg == 5 && chat->Text.find("broken") != std::string::npos;
            refusals += p.Msg == 3 && chat->Text.find("KEY") != std::string::npos;
        }
    }
    EXPECT_EQ(notices, 1u);
    EXPECT_EQ(refusals, 3u);
    EXPECT_EQ(o->CurStep, 0);
    EXPECT_EQ(o->CurLife, 0);
}

TEST_F(Dynamic, AWorkOfAnotherKindIsFinishedAtOnce) {
    TUser* u = Player("Sojin", 99, 100);
    TDynamicObject* o = Add(Row());
    // The sound work stands ahead of the say work. It has to leave the queue without waiting, so
    // that the words behind it are still spoken.
    o->AddWorkSet(WK_SOUND, {"bell"}, 0);
    o->AddWorkSet(WK_SAY, {"hello"}, 0);
    Tick(20);
    EXPECT_EQ(o->WorkBox.Count(), 0u);
    EXPECT_EQ(Said(u), (std::vector<std::string>{"vCHEST: hello"}));
}

TEST_F(Dynamic, ByNameOperationsCompareTheFullNameButRegenTheShownName) {
    // The name has 22 letters and the short form is its first 18. RegenByName matches the short
    // form, while the lookup, the state change and the deletion match the whole name.
    const std::string full = "ALONGCHESTNAME_OVER_18";
    TCreateDynamicObjectData r = Row(full);
    TDynamicObject* o = Add(r);
    EXPECT_EQ(List().GetObjectByName(full), o);
    EXPECT_EQ(List().GetObjectByName(full.substr(0, 18)), nullptr);
    List().ChangeStateByName(full, 1);
    EXPECT_EQ(o->CurStep, 1);
    o->EndProcess();
    List().RegenByName(full);
    EXPECT_FALSE(o->boReg) << "the full name is not the shown name";
    List().RegenByName(full.substr(0, 18));
    EXPECT_TRUE(o->boReg);
    EXPECT_EQ(o->CurStep, 0);
    EXPECT_FALSE(List().DeleteByName(full.substr(0, 18)));
    EXPECT_TRUE(List().DeleteByName(full));
    EXPECT_TRUE(o->boAllowDelete);
    EXPECT_EQ(ManagerList->FindObjectByName(RACE_DYNAMICOBJECT, full), o);
    EXPECT_TRUE(ManagerList->CheckObjectAlive("Map2", "dynamicobject", full));
}

TEST_F(Dynamic, TheMiniMapListsTheObjectsThatShowThere) {
    TCreateDynamicObjectData shown = Row("A"), hidden = Row("B");
    shown.ObjectData.boMinimapShow = 1;
    Add(shown);
    Add(hidden);
    // The first object keeps x 100 although the row is changed and used again, and the entries
    // come in the order of adding.
    shown.X[0] = 40;
    Add(shown);
    EXPECT_EQ(List().GetObjectListText(), "vA:100:100,vA:40:100");
}

// The scripts of the object reset its map or delete it from inside its own events; the object
// and its list stay whole until the main loop's pass is over.
TEST_F(Dynamic, ResetsAndDeletesFromItsOwnEventsFreeNothingUnderIt) {
    for (const char* event : {"OnDie", "OnTurnOn"}) {
        for (const char* command : {"mapregen", "setallowdelete"}) {
            SCOPED_TRACE(std::string(event) + " " + command);
            ScopedEventScripts scripts({event});
            // The handler runs inside the object's own event, while the object's code is still on
            // the call stack. It either resets map 2, the fixture's own map, or asks for the
            // object's deletion.
            WorldScriptSeam().callEvent = [&](int32_t, TBasicObject* self, TBasicObject*, std::string_view,
                                              std::string_view) -> std::string {
                if (std::string_view(command) == "mapregen") self->ScriptMapRegen(2);
                else self->SetAllowDelete("DYNAMICOBJECT", "CHEST");
                return {};
            };
            TUser* u = Player("P" + std::to_string(nextId), 99, 100);
            TCreateDynamicObjectData r = Row();
            r.ObjectData.boRemove = 1;
            r.Script = 1;
            TDynamicObject* o = Add(r);
            Strike(u, o, 500);
            Tick(100);
            // The object pointer is not used after the Tick, which has emptied the graveyard. In
            // all four pairings the list must end up empty.
            EXPECT_EQ(List().Count(), 0);
            map->ClearLists();
            Logout(nextId);
        }
    }
}

}  // namespace

// Script words that act on the monsters of the map and on a player sender: what they change on
// real monsters and a real player.
#include "ScriptWorld.h"

#include "common/PlayerFixture.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/uGuild.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "character/uUserSubAttrib.h"
#include "frame/uGlobal.h"
#include "frame/uUtil.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svMonster.h"

#include <gtest/gtest.h>

namespace {
using namespace scripttest;

std::string PrintAll(std::string_view lines) {
    std::string body;
    for (;;) {
        auto [line, rest] = SplitAtChar(lines, ';');
        body += "print('" + std::string(line) + "');";
        if (rest.empty()) return body;
        lines = rest;
    }
}

struct MonsterScripts : ::testing::Test {
    ScopedGlobal<TMonsterClass> table{MonsterClass, std::make_unique<TMonsterClass>()};
    // Self is a creature, so that the works its script queues run at its updates.
    ScriptWorld<TestCreature> w;
    TMonster* wolf = nullptr;

    void SetUp() override {
        table->LoadFromBytes(
            MakeTable("Name", TMonsterClass::Columns(), {{"WOLF", {{"Life", "200"}}}, {"GHOST", {{"Life", "300"}}}}));
        wolf = AddWolf(50, 50);
        Pass();
        ASSERT_EQ(wolf->boReg, 1);
    }
    TMonster* AddWolf(int32_t x, int32_t y) { return w.map->MonsterList()->AddMonsterEx("WOLF", x, y, 0, 0, 1); }
    // One pass of the monster list: new monsters are placed.
    void Pass() {
        TickClock::SetTicks(TickClock::Ticks() + 100);
        w.map->MonsterList()->Update(CurTick());
    }
    // Runs the lines (";" between them) as the script of `o`, with the player-like sender.
    void Run(TBasicObject* o, std::string_view lines) {
        w.Bind(o, UnitOf({Fn("onhear", "", PrintAll(lines))}));
        o->RunEvent(EV_ONHEAR, w.sender, "");
    }
    void Run(std::string_view lines) { Run(w.self, lines); }
    // Lets self's update run every queued work, one an update.
    void RunWorks() {
        while (w.self->WorkBox.Count() > 0) w.self->Update(CurTick());
    }
    std::vector<TMonster*> Named(const std::string& name) {
        std::vector<TMonster*> out;
        TMonsterList* list = w.map->MonsterList();
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* m = dynamic_cast<TMonster*>(list->At(i)); m && m->KindName() == name) out.push_back(m);
        return out;
    }
};

TEST_F(MonsterScripts, AddedMonstersTakeTheirPlaceAndRegenerationOnlyForTrueOrFalse) {
    Run("mapaddobjbyname MONSTER GHOST 60 61 3 0 false;mapaddobjbyname monster GHOST 62 63 3 0 true;"
        "mapaddobjbyname MONSTER GHOST 64 65 3 0 TRUE;mapaddobjbyname MONSTER NOBODY 60 61 3 0 true;"
        "mapaddobjbyname NPC GHOST 60 61 3 0 true");
    auto ghosts = Named("GHOST");
    ASSERT_EQ(ghosts.size(), 2u);
    EXPECT_EQ(ghosts[0]->BaseX, 60);
    EXPECT_EQ(ghosts[0]->BaseY, 61);
    EXPECT_EQ(ghosts[0]->SpawnWidth, 3);
    EXPECT_EQ(ghosts[0]->boRegen, 0);
    EXPECT_EQ(ghosts[1]->BaseX, 62);
    EXPECT_EQ(ghosts[1]->boRegen, 1);

    // The REGEN work adds the same way when it runs, not when it is queued.
    Run("mapaddobjbytick 0 GHOST 70 71 2 0 true 0;mapaddobjbytick 0 GHOST 72 73 2 0 false 0;"
        "mapaddobjbytick 0 GHOST 74 75 2 0 yes 0");
    EXPECT_EQ(Named("GHOST").size(), 2u);
    RunWorks();
    ghosts = Named("GHOST");
    ASSERT_EQ(ghosts.size(), 4u);
    EXPECT_EQ(ghosts[2]->BaseX, 70);
    EXPECT_EQ(ghosts[2]->BaseY, 71);
    EXPECT_EQ(ghosts[2]->boRegen, 1);
    EXPECT_EQ(ghosts[3]->BaseX, 72);
    EXPECT_EQ(ghosts[3]->boRegen, 0);
    EXPECT_FALSE(w.log.Contains("REGEN"));

    Pass();
    EXPECT_EQ(w.map->MonsterList()->GetLiveCountByName("GHOST"), 4);
}

TEST_F(MonsterScripts, IceAndHitFlagsChangeForEveryMonsterOfTheKind) {
    TMonster* second = AddWolf(40, 40);
    Run("mapaddobjbyname MONSTER GHOST 60 61 3 0 true");
    TMonster* ghost = Named("GHOST").at(0);
    Pass();
    const uint8_t ghostHit = ghost->boHit;
    Run("boiceallbyname WOLF MONSTER true;bohitallbyname WOLF MONSTER false");
    for (TMonster* m : {wolf, second}) {
        EXPECT_EQ(m->boIce, 1);
        EXPECT_EQ(m->boHit, 0);
    }
    EXPECT_EQ(ghost->boIce, 0);
    EXPECT_EQ(ghost->boHit, ghostHit);
    // Only monsters, and only the two words, change anything.
    Run("boiceallbyname WOLF NPC false;bohitallbyname WOLF MONSTER TRUE;boiceallbyname WOLF MONSTER no");
    EXPECT_EQ(wolf->boIce, 1);
    EXPECT_EQ(wolf->boHit, 0);
    Run("boiceallbyname WOLF monster false;bohitallbyname WOLF MONSTER true");
    EXPECT_EQ(wolf->boIce, 0);
    EXPECT_EQ(wolf->boHit, 1);
}

TEST_F(MonsterScripts, MoveSpaceMovesTheNamedMonsterOnItsOwnMap) {
    TestCreature* watcher = w.Add(AllocUserId(), 82, 90, "WATCHER", RACE_USER);
    // The map number plays no part for a creature.
    Run("directmovespace WOLF MONSTER 7 80 90");
    EXPECT_EQ(wolf->BasicData.X, 80);
    EXPECT_EQ(wolf->BasicData.Y, 90);
    EXPECT_EQ(wolf->boReg, 1);
    EXPECT_GE(watcher->CountOf(FM_CREATE), 1u) << "shown where it arrives";

    Run("movespace WOLF MONSTER 7 30 35 0");
    EXPECT_EQ(wolf->BasicData.X, 80) << "queued, not yet run";
    RunWorks();
    EXPECT_EQ(wolf->BasicData.X, 30);
    EXPECT_EQ(wolf->BasicData.Y, 35);

    // A cell off the map, an NPC and nobody leave everything where it is.
    auto hermitOwned = std::make_unique<TestCreature>(w.map, AllocMonsterId(), 20, 20, RACE_NPC, "HERMIT");
    TestCreature* hermit = hermitOwned.get();
    hermit->StartProcess();
    w.map->NpcList()->Append(std::move(hermitOwned));
    Run("directmovespace WOLF MONSTER 1 500 35;directmovespace HERMIT NPC 1 10 10;directmovespace NOBODY MONSTER 1 9 9");
    EXPECT_EQ(wolf->BasicData.X, 30);
    EXPECT_EQ(hermit->BasicData.X, 20);

    // A monster may move itself from its own script.
    Run(wolf, "directmovespace WOLF MONSTER 1 44 46");
    EXPECT_EQ(wolf->BasicData.X, 44);
    EXPECT_EQ(wolf->BasicData.Y, 46);
    Pass();
    EXPECT_EQ(w.map->MonsterList()->GetLiveCountByName("WOLF"), 1);
}

// The damage a script returns costs the player sender a share of its maximum life.
TEST(ReturnDamage, ThePlayerSenderLosesTheShareAsAPercentOfItsMaxLife) {
    PlayerWorld world;
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>()};
    TManager* map = world.AddMap(1, 600, 600);
    TScriptManager manager;
    TUser* user = world.Login(1, "Sojin");
    ASSERT_NE(user, nullptr);
    TestObject* self = world.AddObject(map, AllocMonsterId(), user->BasicData.X + 1, user->BasicData.Y);
    self->SetScript(manager.AddUnitFromText(UnitOf({Fn("onhear", "", PrintAll("returndamage 400 50"))})));

    const int32_t maxLife = user->GetMaxLife();
    ASSERT_GE(maxLife, 100);
    EXPECT_EQ(maxLife, user->Attrib->GetMaxLife());
    const int32_t before = user->Attrib->GetLife();
    const int32_t percent = 400 * 50 / 100 * 100 / maxLife;
    ASSERT_GT(percent, 0) << "the fixture's player must feel 200 points";
    self->RunEvent(EV_ONHEAR, user, "");
    EXPECT_EQ(user->Attrib->GetLife(), std::max(before - maxLife / 100 * percent, 0));

    // A sender that is no player loses nothing.
    TestObject* other = world.AddObject(map, AllocMonsterId(), 10, 10);
    const int32_t after = user->Attrib->GetLife();
    self->RunEvent(EV_ONHEAR, other, "");
    EXPECT_EQ(user->Attrib->GetLife(), after);
}

}  // namespace

// The NPC list of a map: its placement rows and resets, its budgeted rotation and its lookups.
#include "NpcFixture.h"

#include "creatures/uAttackSkill.h"
#include "creatures/uMonster.h"
#include "frame/uGlobal.h"
#include "gamedata/svMonster.h"
#include "harness/ClientMessages.h"
#include "harness/ServerMessages.h"
#include "world/GateObj.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// An NPC that notes each update it is given.
class CountedNpc : public TNpc {
public:
    explicit CountedNpc(std::vector<int>& log, int number) : log_(log), number_(number) {}
    void Update(uint32_t curTick) override {
        log_.push_back(number_);
        TNpc::Update(curTick);
    }

private:
    std::vector<int>& log_;
    int number_;
};

std::vector<CountedNpc*> AddCounted(NpcWorld& w, int n, std::vector<int>& log) {
    std::vector<CountedNpc*> out;
    for (int i = 0; i < n; ++i) {
        auto npc = std::make_unique<CountedNpc>(log, i);
        npc->SetManagerClass(w.map);
        EXPECT_TRUE(npc->Initial("MAN", 20 + i % 10, 20 + i / 10, 0, ""));
        out.push_back(npc.get());
        w.List().Append(std::unique_ptr<TNpc>(std::move(npc)));
    }
    return out;
}

std::vector<int> Range(int from, int to, int step = 1) {
    std::vector<int> v;
    for (int i = from; step > 0 ? i < to : i > to; i += step) v.push_back(i);
    return v;
}

}  // namespace

// Up to the budget every NPC is updated on every call, last first. Beyond it the budget goes
// round; a removal takes its turn and the cursor still moves on, so the NPC that moved into the
// freed place waits for the next round.
TEST(NpcList, TheBudgetRotatesAndAFreedPlaceWaitsARound) {
    ScopedBudget budget(40);
    NpcWorld w({NpcRow("MAN")});
    std::vector<int> log;
    AddCounted(w, 40, log);
    w.List().Update(TickClock::Ticks());
    EXPECT_EQ(log, Range(39, -1, -1));

    w.List().Clear();
    log.clear();
    std::vector<CountedNpc*> npcs = AddCounted(w, 41, log);
    w.List().Update(TickClock::Ticks());
    EXPECT_EQ(log, Range(0, 40));
    log.clear();
    npcs[0]->boAllowDelete = 1;
    w.List().Update(TickClock::Ticks());
    std::vector<int> second = {40};
    for (int i = 2; i < 40; ++i) second.push_back(i);
    EXPECT_EQ(log, second) << "NPC 1 moved into place 0 after the cursor had passed it";
    EXPECT_EQ(w.List().Count(), 40);
    EXPECT_FALSE(w.Listed(npcs[0]));
}

// A placement row of Count 3 makes three NPCs at one spawn point; the first stands on it, the
// others take random cells within the row's width. A script number above 0 is bound.
TEST(NpcList, ACountThreeRowMakesThreeThatSpreadWithinItsWidth) {
    ScopedEventScripts scripts({"OnLeftClick"});
    NpcWorld w({NpcRow("MAN")});
    TCreateNpcData row;
    row.NpcName.Set("MAN");
    row.X = 100;
    row.Y = 100;
    row.Width = 3;
    row.Count = 3;
    row.Notice = 4;
    TCreateNpcData unknown = row;
    unknown.NpcName.Set("NOBODY");
    w.List().LoadFromRows({row, unknown});
    ASSERT_EQ(w.List().Count(), 3) << "a name the NPC table lacks makes no NPC";
    // Two NPCs on one cell: the later ones find it taken.
    w.Run(TNpc::kThinkInterval);
    int onPoint = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const auto* n = dynamic_cast<const TNpc*>(w.List().At(i));
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(n->boReg);
        EXPECT_LE(std::abs(n->BasicData.X - 100), 3);
        EXPECT_LE(std::abs(n->BasicData.Y - 100), 3);
        EXPECT_EQ(n->BaseX, 100);
        onPoint += n->BasicData.X == 100 && n->BasicData.Y == 100;
        EXPECT_EQ(n->EventScript(EV_ONLEFTCLICK), 4);
    }
    EXPECT_EQ(onPoint, 1);
}

// By name: alive only, or dead too with the flag; the id index finds NPCs and a monster's
// line kill reaches them; the mini-map lists the NPCs shown on it.
TEST(NpcList, LookupsByNameIdAndForTheMiniMap) {
    NpcWorld w({NpcRow("MAN", {{"boMinimapShow", "TRUE"}}), NpcRow("HIDDEN")});
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    monsters->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), {{"WOLF", {{"Life", "100"}}}}));
    TNpc* first = w.Add("MAN", 30, 31);
    TNpc* second = w.Add("MAN", 40, 41);
    w.Add("HIDDEN", 50, 51);
    w.Run(TNpc::kThinkInterval);
    EXPECT_EQ(w.List().GetMinimapNpcList(), "MANView:30:31,MANView:40:41");
    EXPECT_EQ(w.List().GetLiveCount(), 3);
    EXPECT_EQ(w.List().GetNpcById(second->BasicData.Id), second);
    EXPECT_EQ(w.List().GetNpcById(12345), nullptr);

    TestObject* slayer = w.AddObject(31, 31);
    NpcWorld::Kill(first, slayer);
    EXPECT_EQ(w.List().GetNpcByName("MAN", false), second);
    EXPECT_EQ(w.List().GetNpcByName("MAN", true), first);
    TMonster* wolf = w.map->MonsterList()->AddMonster("WOLF", 10, 10, 0, 0, "");
    ASSERT_NE(wolf, nullptr);
    wolf->KillObjectAt(40, 41);
    EXPECT_EQ(second->GetLifeState(), LS_DIE);
    EXPECT_EQ(w.List().GetNpcByName("MAN", false), nullptr);
    EXPECT_EQ(w.List().GetLiveCount(), 1);
    EXPECT_EQ(w.List().GetNpcByName("man", true), nullptr) << "names are matched exactly";
}

// The reload reads the first NPC of the name only, from files named after that NPC; a name
// that would leave the setting folder builds no path at all.
TEST(NpcList, ReloadReadsTheFirstOfTheNameFromItsOwnFiles) {
    NpcWorld w({NpcRow("SELLER", {{"boSeller", "TRUE"}, {"NpcText", "SELLER.txt"}}),
                NpcRow("..SELLER", {{"boSeller", "TRUE"}})});
    w.dir.Write("NpcSetting/SELLER.txt", "SELLITEM:GOLD\r\n");
    w.dir.Write("NpcSetting/SELLER.sdb",
                "Index,boSelfSay,SayString,DelayTime,HearString,NeedItem,GiveItem,\r\n1,TRUE,hello,100,,,,\r\n");
    TNpc* first = w.Add("SELLER", 30, 30, 0, 0, "SELLER.sdb");
    TNpc* second = w.Add("SELLER", 40, 40, 0, 0, "SELLER.sdb");
    TNpc* climber = w.Add("..SELLER", 50, 50);
    ASSERT_TRUE(first && second && climber);
    EXPECT_EQ(first->BuySellSkill()->GetSellItemNames(), "GOLD");
    ASSERT_EQ(first->SpeechSkill()->Lines().size(), 1u);

    w.dir.Write("NpcSetting/SELLER.txt", "SELLITEM:HERB\r\nSELLITEM:GOLD\r\n");
    w.dir.Write("NpcSetting/SELLER.sdb",
                "Index,boSelfSay,SayString,DelayTime,HearString,NeedItem,GiveItem,\r\n"
                "1,TRUE,hello,100,,,,\r\n2,TRUE,bye,100,,,,\r\n");
    w.dir.Write("NpcSetting/..SELLER.txt", "SELLITEM:HERB\r\n");
    w.List().ReloadNpcSetting("SELLER");
    EXPECT_EQ(first->BuySellSkill()->GetSellItemNames(), "HERB,GOLD");
    EXPECT_EQ(first->SpeechSkill()->Lines().size(), 2u);
    EXPECT_EQ(second->BuySellSkill()->GetSellItemNames(), "GOLD");
    EXPECT_EQ(second->SpeechSkill()->Lines().size(), 1u);
    w.List().ReloadNpcSetting("..SELLER");
    EXPECT_EQ(climber->BuySellSkill()->GetSellItemNames(), "");
    EXPECT_EQ(climber->BuySellSkill()->FileName(), "");
    w.List().ReloadNpcSetting("NOBODY");
}

// The placement file builds the list and every reset builds it again from the file; a map
// without one has no NPCs and keeps none after a reset.
TEST(NpcList, ThePlacementFileBuildsTheListAtEachReset) {
    NpcWorld w({NpcRow("MAN")});
    TManager* empty = w.AddMap(2, 64, 64);
    w.dir.Write("Setting/CreateNpc1.SDB", "Index,NpcName,X,Y,Width,Count,Notice,BookName,\r\n1,MAN,20,20,2,2,0,,\r\n");
    w.List().LoadFromFile();
    ASSERT_EQ(w.List().Count(), 2);
    w.Run(TNpc::kThinkInterval);
    const TBasicObject* before = w.List().At(0);
    w.List().LoadFromFile();
    ASSERT_EQ(w.List().Count(), 2);
    EXPECT_NE(w.List().At(0), before) << "a reset makes new NPCs";
    EXPECT_FALSE(w.List().At(0)->boReg);

    empty->NpcList()->AddNpc("MAN", 10, 10, 0, 0, "");
    empty->NpcList()->LoadFromFile();
    EXPECT_EQ(empty->NpcList()->Count(), 0);
}

// A called NPC stands at once and follows its user; when no cell is free it is kept, waiting
// for its updates to place it.
TEST(NpcList, ACalledNpcStartsAtOnceAndIsKeptWhenItCannotStand) {
    NpcWorld w({NpcRow("GUARDIAN")});
    TNpc* called = w.List().CallNpc("GUARDIAN", 60, 60, 4, "Somebody");
    ASSERT_NE(called, nullptr);
    EXPECT_TRUE(called->boReg);
    EXPECT_EQ(called->GetLifeState(), LS_FOLLOW);
    EXPECT_EQ(called->GetAttackSkill()->FollowName, "Somebody");

    TNpc* outside = w.List().CallNpc("GUARDIAN", 5000, 5000, 0, "Somebody");
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(outside->boReg);
    EXPECT_EQ(outside->GetLifeState(), LS_INIT) << "its update tries again";
    EXPECT_TRUE(w.Listed(outside));
    EXPECT_EQ(w.List().CallNpc("NOBODY", 60, 60, 4, "Somebody"), nullptr);
}

// A player's mini-map request on a map that does not show its objects is answered with the
// NPCs shown on the mini-map; with none there is no answer. A map that shows its objects
// answers with them (there are none yet), even when empty.
TEST(NpcList, APlayersMiniMapRequestIsAnsweredWithTheShownNpcs) {
    NpcWorld w({NpcRow("MAN", {{"boMinimapShow", "TRUE"}}), NpcRow("HIDDEN")});
    ScopedDefaultGlobal<TGateList> gates(GateList);  // no gate stands on the map
    w.map->boShowMiniMap = 0;
    TUser* user = w.AddPlayer("Seer", 100, 100);
    ASSERT_NE(user, nullptr);
    const std::vector<uint8_t> ask = harness::WriteMiniMapText();
    auto answers = [&] {
        w.Records(1);
        user->MessageProcess(ask.data(), ask.size());
        std::vector<std::string> texts;
        for (const auto& r : w.Records(1))
            if (const auto* m = harness::As<harness::SmText>(r); m && m->Code == harness::sm::MiniMapText)
                texts.push_back(m->Text);
        return texts;
    };
    w.Add("HIDDEN", 40, 41);
    EXPECT_TRUE(answers().empty());
    w.Add("MAN", 30, 31);
    EXPECT_EQ(answers(), std::vector<std::string>{"MANView:30:31"});
    w.map->boShowMiniMap = 1;
    EXPECT_EQ(answers(), std::vector<std::string>{""});
}

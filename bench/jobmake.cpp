// A craftsman's work against a generated set of 5,000 recipes: one making (two materials put
// into the crafting window, the recipe looked up, the product placed, the window cleared), one
// reagent upgrade of a piece of armour, and one gathering stroke at a spot of rate 20 (a unit
// every other stroke). The gate behind the player is a sink, emptied outside the timing.
#include "PlayerBenchWorld.h"
#include "character/uUserSub.h"
#include "character/uUserSubJob.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "harness/CharacterRecord.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kRecipes = 5000;
constexpr int kMaterials = 200;

std::string MaterialName(int i) { return "MAT" + std::to_string(i); }
// Recipe i takes two materials in counts that make every key different.
int FirstMaterial(int i) { return i % 97; }
// Material and count of the first pair already identify the recipe, since i = 97 * (count - 1) +
// material. Recipe 100 takes 2 of MAT3 and 3 of MAT111. The counts run up to 52, for recipe 4999.
int FirstCount(int i) { return 1 + i / 97; }
// The range 100 to 188 keeps the second material apart from the first (0 to 96) and inside the
// kMaterials rows.
int SecondMaterial(int i) { return 100 + i % 89; }
int SecondCount(int i) { return 1 + i % 7; }

// Rows for the materials, the products and three single items. A product's Material cell lists
// name and count pairs joined by colons: PROD1 holds MAT1:1:MAT101:2. Its JobKind of 4 is the one
// the crafter's record is given in JobBench.
std::string ItemTable() {
    std::string t = "Name,ViewName,Kind,WearPos,boDouble,Grade,SuccessRate,JobKind,Material,MaxUpgrade,boUpgrade\r\n";
    for (int i = 0; i < kMaterials; ++i) t += MaterialName(i) + ",M,0,0,TRUE,0,0,0,,0,FALSE\r\n";
    for (int i = 0; i < kRecipes; ++i)
        t += "PROD" + std::to_string(i) + ",P,6,9,FALSE,5,100,4," + MaterialName(FirstMaterial(i)) + ":" +
             std::to_string(FirstCount(i)) + ":" + MaterialName(SecondMaterial(i)) + ":" +
             std::to_string(SecondCount(i)) + ",3,TRUE\r\n";
    // The Material cell is empty in these three rows, as in the materials' own, so they add
    // nothing to the recipe count that BM_MakeItem checks against kRecipes.
    t +=
        "ARMOR,A,6,1,FALSE,5,0,0,,3,TRUE\r\nITEMPROCESS1,R,0,0,TRUE,0,0,0,,0,FALSE\r\nORE,O,0,0,TRUE,0,0,0,,0,FALSE\r\n";
    return t;
}

// A gathering spot that fills every FM_GATHERITEM with one piece of its ore.
class OreSpot : public PlacedObject {
public:
    OreSpot(TManager* map, const TItemData& ore) : PlacedObject(map, 10015, 502, 500, RACE_DYNAMICOBJECT), ore_(ore) {}
    // Only the item is filled in here; the message still goes on to the base class, whose result
    // is returned.
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        if (msg == FM_GATHERITEM) sub.ItemData = ore_;
        return PlacedObject::FieldProc(receiver, msg, s, sub);
    }

private:
    TItemData ore_;
};

// The members' order matters. The tables are installed as globals before the world is built and,
// being destroyed in reverse, outlive it. Loading the items also fills the recipes table, so that
// one must be in place by then. user and job point into the world and are not owned.
struct JobBench {
    InstalledTable<TItemMaterialClass> recipes{ItemMaterialClass};
    InstalledTable<TItemClass> items{ItemClass};
    InstalledTable<TJobClass> jobs{JobClass};
    PlayerBenchWorld world{1000};
    TUser* user = nullptr;
    THaveJobClass* job = nullptr;

    JobBench() {
        items.table.LoadItemsFromBytes(ItemTable());
        jobs.table.LoadFromBytes(
            MakeTable("Index", TJobClass::GradeColumns(),
                      {{"1",
                        {{"Grade", "1"},
                         {"Startlevel", "100"},
                         {"EndLevel", "1999"},
                         {"MaxItemGrade", "1"},
                         {"5Grade", "100"}}}}),
            MakeTable("Index", TJobClass::TalentColumns(), {}),
            MakeTable("Index", TJobClass::UpgradeColumns(), {{"1", {{"Upgrade", "1"}, {"SuccessRate", "50"}}}}));
        harness::FullCharacter c;
        c.Login.Name = "Crafter";
        c.Login.X = 500;
        c.Login.Y = 500;
        c.JobKind = 4;
        world.Join(harness::BuildFullRecord(c));
        world.Flush();
        user = world.users.GetUserByIndex(0);
        // job stays null when the join gave no user, so a benchmark must test it before its first
        // Put, which uses it unchecked.
        if (user) job = user->HaveJob.get();
    }
    // Copies the named row, sets the count and offers it to a slot of the crafting window. False
    // means an unknown name or a refusal by PutToSlot; the timed loops ignore it.
    bool Put(int32_t slot, const std::string& name, int32_t count) {
        TItemData d;
        if (!items.table.GetItemData(name, d)) return false;
        d.Count = count;
        return job->PutToSlot(slot, d);
    }
};

void BM_MakeItem(benchmark::State& state) {
    JobBench b;
    if (!b.job || b.recipes.table.Count() != kRecipes) {
        state.SkipWithError("no crafter or recipes missing");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const int r = (i++ * 7919) % kRecipes;
        b.Put(0, MaterialName(FirstMaterial(r)), FirstCount(r));
        b.Put(1, MaterialName(SecondMaterial(r)), SecondCount(r));
        b.job->MakeItem();
        b.job->ClearSlots();
        state.PauseTiming();
        b.world.Drain();
        state.ResumeTiming();
    }
    // One more making, untimed and without ClearSlots, so that the product can still be read from
    // the window. Recipe 1 takes one MAT1 and two MAT101 and must give PROD1; otherwise the run is
    // reported as an error.
    TItemData made;
    b.Put(0, MaterialName(FirstMaterial(1)), FirstCount(1));
    b.Put(1, MaterialName(SecondMaterial(1)), SecondCount(1));
    b.job->MakeItem();
    if (!b.job->GetProductItem(made) || made.Name.Str() != "PROD1") state.SkipWithError("nothing made");
    state.counters["recipes"] = kRecipes;
}
BENCHMARK(BM_MakeItem);

void BM_ProcessItem(benchmark::State& state) {
    JobBench b;
    if (!b.job) {
        state.SkipWithError("no crafter");
        return;
    }
    for (auto _ : state) {
        // Each pass puts in a new reagent and an ARMOR copied fresh from the table, and ClearSlots
        // empties the window afterwards, so no upgrade carries over into the next pass.
        b.Put(0, "ITEMPROCESS1", 1);
        b.Put(4, "ARMOR", 1);
        b.job->ProcessItem();
        b.job->ClearSlots();
        state.PauseTiming();
        b.world.Drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProcessItem);

void BM_Gather(benchmark::State& state) {
    JobBench b;
    if (!b.job) {
        state.SkipWithError("no crafter");
        return;
    }
    TItemData ore;
    b.items.table.GetItemData("ORE", ore);
    OreSpot spot(b.world.map, ore);
    // The spot is handed to Gather by id, so it is started on the map first. It is a local
    // declared after the bench, ended below and destroyed while the map still exists.
    spot.StartProcess();
    TSubData ok;
    ok.HitData.GatherRate = 20;
    int64_t units = 0;
    for (auto _ : state) {
        units += b.job->Gather(spot.BasicData.Id, ok);
        state.PauseTiming();
        b.world.Drain();
        // The ore stack would outgrow a slot in a long run.
        if (units % 1000000 == 0) b.user->HaveItem->DeleteItemByName("ORE");
        state.ResumeTiming();
    }
    spot.EndProcess();
    state.counters["units"] = double(units);
}
BENCHMARK(BM_Gather);

}  // namespace

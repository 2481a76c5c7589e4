// The display refresh shows the counters of the map that "MapID" points at.
#include "FrameFixture.h"

#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "world/ItemObj.h"
#include "common/world/WorldFixture.h"
#include "world/uManager.h"

namespace {

TEST_F(FrameTest, TheDisplayShowsTheChosenMapsCreaturesAndGroundItems) {
    Start();
    ASSERT_NE(ManagerList, nullptr);
    TManager* map = ManagerList->Add(MakeMap(2, 64, 64));
    console_->SESelServer = ManagerList->Count() - 1;
    auto place = [&](TObjectList* list, int32_t id, uint8_t race) {
        auto o = std::make_unique<TestObject>(map, id, uint16_t(10 + id % 40), 10, race);
        o->StartProcess();
        list->Append(std::move(o));
    };
    for (int32_t i = 0; i < 4; ++i) place(map->ItemList(), 30001 + i, RACE_ITEM);
    place(map->MonsterList(), 10001, RACE_MONSTER);
    frm_->TimerDisplayTimer();
    EXPECT_EQ(console_->MapItem, 4);
    EXPECT_EQ(console_->MapMonster, 1);
    EXPECT_EQ(console_->MapNpc, 0);
    // A map index without a map keeps the counters.
    console_->SESelServer = ManagerList->Count();
    map->ItemList()->Clear();
    frm_->TimerDisplayTimer();
    EXPECT_EQ(console_->MapItem, 4);
    map->ClearLists();
}

}  // namespace

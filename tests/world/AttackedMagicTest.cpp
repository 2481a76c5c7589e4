/*
 * Checks how magic hits with a delay wait in five slots and land on the owner later. A hit is
 * added with its delay in ticks, counted from the manual clock, and Update is then given explicit
 * ticks; a due slot goes to the landing callback, which here records or counts it. The owner
 * decides whether a hit may land: a dead one or a busy dynamic object keeps it for a later Update.
 * A callback that throws gets the owner marked for deletion.
 */
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "world/AttackedMagic.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

TSubData Hit(int32_t delay, int32_t damage) {
    TSubData sub;
    sub.Delay = delay;
    sub.HitData.DamageBody = damage;
    sub.SetText("FIREBALL-WITH-A-VERY-LONG-NAME");
    return sub;
}

// The map must outlive the object, so it is declared first; the destructor ends the object's
// process while both still exist.
struct Owner {
    explicit Owner(uint8_t race) : map(MakeMap(1, 32, 32)), object(map.get(), 10001, 5, 5, race) {
        object.StartProcess();
    }
    ~Owner() { object.EndProcess(); }
    std::unique_ptr<TManager> map;
    TestObject object;
};

TEST(AttackedMagic, FivePendingHitsLandInSlotOrderOnTheirTicks) {
    ScopedManualClock clock(1000);
    Owner o(RACE_MONSTER);
    std::vector<int32_t> landed;
    TAttackedMagicClass magic(&o.object, [&](const TAttackedMagicSlot& s) { landed.push_back(s.DamageBody); });
    // The hits fall due at 1050, 1040, 1030, 1020 and 1010, the reverse of their slots. At 1030
    // damages 3 and 4 are both due and land as 3, 4, although 4 was due earlier.
    for (int i = 0; i < 5; ++i) magic.AddAttackedMagic(Hit(50 - 10 * i, i + 1));
    magic.AddAttackedMagic(Hit(0, 99));
    EXPECT_EQ(magic.PendingCount(), 5) << "a sixth hit is lost";
    EXPECT_EQ(std::string(magic.Slot(0).SoundName).size(), 18u);
    magic.Update(1009);
    EXPECT_TRUE(landed.empty());
    magic.Update(1019);
    EXPECT_EQ(landed, (std::vector<int32_t>{5}));
    magic.Update(1030);
    EXPECT_EQ(landed, (std::vector<int32_t>{5, 3, 4})) << "due hits land in slot order";
    magic.Update(1050);
    EXPECT_EQ(landed, (std::vector<int32_t>{5, 3, 4, 1, 2}));
    EXPECT_EQ(magic.PendingCount(), 0);
}

TEST(AttackedMagic, OwnersThatCannotTakeHitsKeepThemPending) {
    ScopedManualClock clock(1000);
    {
        Owner o(RACE_MONSTER);
        int landed = 0;
        TAttackedMagicClass magic(&o.object, [&](const TAttackedMagicSlot&) { ++landed; });
        magic.AddAttackedMagic(Hit(10, 1));
        o.object.BasicData.State = 3;
        magic.Update(2000);
        EXPECT_EQ(landed, 0) << "never while dead";
        EXPECT_EQ(magic.PendingCount(), 1);
        o.object.BasicData.State = 0;
        magic.Update(2001);
        EXPECT_EQ(landed, 1);
    }
    {
        Owner o(RACE_DYNAMICOBJECT);
        int state = 2, landed = 0;
        TAttackedMagicClass magic(
            &o.object, [&](const TAttackedMagicSlot&) { ++landed; }, [&] { return state; });
        magic.AddAttackedMagic(Hit(0, 1));
        magic.Update(1001);
        EXPECT_EQ(landed, 0) << "a dynamic object that is not idle keeps it";
        state = 0;
        magic.Update(1002);
        EXPECT_EQ(landed, 1);
    }
    {
        Owner o(RACE_NPC);
        TAttackedMagicClass magic(&o.object, [](const TAttackedMagicSlot&) { throw std::runtime_error("bad"); });
        magic.AddAttackedMagic(Hit(0, 1));
        magic.AddAttackedMagic(Hit(0, 2));
        ScopedLogCapture log;
        magic.Update(1001);
        EXPECT_TRUE(log.Contains("CommandAttackedMagic Except Error(OBJ)"));
        EXPECT_EQ(o.object.boAllowDelete, 1);
        EXPECT_EQ(magic.PendingCount(), 1) << "the marked owner's pass stops";
    }
}

}  // namespace

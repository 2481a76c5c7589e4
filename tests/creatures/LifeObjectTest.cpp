#include "CreatureFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(LifeObject, DamageTableKeepsTenAttackersAndTheEarliestOfEqualSums) {
    CreatureWorld w;
    TestCreature* c = w.AddCreature(10, 10);
    for (int32_t id = 1; id <= 10; ++id) c->AddDamage(id, 5);
    c->AddDamage(11, 500);  // an eleventh attacker still hurts but is not recorded
    EXPECT_EQ(c->GetMaxDamager(), 1);
    c->AddDamage(3, 1);
    c->AddDamage(7, 1);
    EXPECT_EQ(c->GetMaxDamager(), 3);
    for (int i = 0; i < TLifeObject::kDamageSlots; ++i) EXPECT_NE(c->DamageAt(i).AttackerId, 11);
    c->ClearDamageTable();
    EXPECT_EQ(c->GetMaxDamager(), 0);
}

}  // namespace

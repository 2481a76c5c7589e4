// The fighting half of the life object: swings and shots, hits taken, area damage, delayed
// magic hits and the rewards of the attackers.
#include "creatures/uLifeObj.h"

int32_t CreatureAttackExp(int32_t, int32_t, int32_t) { return 0; }
int32_t CreaturePalmExp(int32_t, int32_t) { return 0; }
int32_t CreatureVirtueExp(int32_t, int32_t) { return 0; }

int32_t TLifeObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    int32_t result;
    BaseFieldProc(receiver, msg, senderInfo, subData, result);
    return result;
}

void TLifeObject::CommandHit(uint32_t) {}
bool TLifeObject::CommandBow(const TMagicData&, TBasicObject*) { return false; }
bool TLifeObject::CommandHitted(int32_t, THitData&, int32_t) { return false; }
bool TLifeObject::CommandBowHitted(int32_t, THitData&, int32_t) { return false; }
void TLifeObject::CommandAttackedMagic(const TAttackedMagicSlot&) {}
void TLifeObject::TakeAreaDamage(int32_t, uint8_t, int32_t) {}
void TLifeObject::KillReward(int32_t) {}

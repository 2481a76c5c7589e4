#include "creatures/uAttackSkill.h"

void TGroupSkill::AddMember(TLifeObject* member) { Members.push_back(member); }
void TGroupSkill::RemoveMember(TLifeObject*) {}
void TGroupSkill::ReleaseMembers() { Members.clear(); }
void TGroupSkill::SetTarget(int32_t) {}
void TGroupSkill::CancelTarget(int32_t) {}

TAttackSkill::TAttackSkill(TLifeObject* owner) : Owner(owner) {}
TAttackSkill::~TAttackSkill() = default;

void TAttackSkill::OwnerGone(TLifeObject*) { Owner = nullptr; }
void TAttackSkill::SetTarget(int32_t) {}
void TAttackSkill::SetHelpTarget(int32_t) {}
void TAttackSkill::SetGroupTarget(int32_t) {}
void TAttackSkill::CancelGroupTarget(int32_t) {}
void TAttackSkill::SetEscapeTarget(int32_t) {}
void TAttackSkill::SetFollowName(std::string_view) {}
void TAttackSkill::SetMovePoint(int32_t, int32_t, int32_t, uint8_t) {}
void TAttackSkill::SetAttackMagic(const TMagicData& magic) { AttackMagic = magic; }
void TAttackSkill::SetBoss(TLifeObject* boss) { Boss = boss; }
void TAttackSkill::LeaveBoss() { Boss = nullptr; }
void TAttackSkill::CreateGroup() {}
void TAttackSkill::AddGroupMember(TLifeObject*) {}
void TAttackSkill::RemoveGroupMember(TLifeObject*) {}

int32_t TAttackSkill::AttackProcessNone(uint32_t) { return -1; }
void TAttackSkill::ProcessEscape(uint32_t) {}
bool TAttackSkill::ProcessAttack(uint32_t) { return true; }
void TAttackSkill::ProcessMoveAttack(uint32_t) {}
void TAttackSkill::ProcessFollow(uint32_t) {}
void TAttackSkill::ProcessMovePoint(uint32_t) {}
bool TAttackSkill::ProcessMoveTo(uint32_t) { return false; }
bool TAttackSkill::ProcessLineMove(uint32_t, int32_t, int32_t) { return false; }

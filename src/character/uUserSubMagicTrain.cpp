// Training, mastery, the series tables and the power grade of the player's martial arts.
#include "character/uUserSubMagic.h"

bool THaveMagicClass::AddRunningExp() { return false; }
int32_t THaveMagicClass::AddAttackExp(int32_t amount, bool multiply) {
    (void)amount, (void)multiply;
    return 0;
}
int32_t THaveMagicClass::AddPalmExp(int32_t amount, bool multiply) {
    (void)amount, (void)multiply;
    return 0;
}
int32_t THaveMagicClass::AddProtectingExp(int32_t amount, bool multiply) {
    (void)amount, (void)multiply;
    return 0;
}
int32_t THaveMagicClass::AddAssistExp(int32_t amount) {
    (void)amount;
    return 0;
}
int32_t THaveMagicClass::MagicPoints(const TMagicData& magic, TMagicGroup group) {
    (void)magic, (void)group;
    return 0;
}
void THaveMagicClass::SetSeriesSlot(TSeriesTable table, int32_t type, int32_t slot, int32_t relation) {
    (void)table, (void)type, (void)slot, (void)relation;
}
void THaveMagicClass::SetPalmSeriesSlot(int32_t relation, int32_t slot) { (void)relation, (void)slot; }
bool THaveMagicClass::IsRelationComplete(TSeriesTable table, int32_t relation) const {
    (void)table, (void)relation;
    return false;
}
bool THaveMagicClass::IsTypeComplete(TSeriesTable table, int32_t type) const {
    (void)table, (void)type;
    return false;
}
bool THaveMagicClass::IsPalmComplete() const { return false; }
int32_t THaveMagicClass::SeriesBonusPoints() const { return 0; }
std::string THaveMagicClass::GetTypeSeriesName(TSeriesTable table, int32_t type) {
    (void)table, (void)type;
    return {};
}
std::string THaveMagicClass::GetRelationSeriesName(TSeriesTable table, int32_t relation) {
    (void)table, (void)relation;
    return {};
}
bool THaveMagicClass::RaisePowerGrade() { return false; }
bool THaveMagicClass::LowerPowerGrade() { return false; }
void THaveMagicClass::AddPowerGradeBonus(TLifeData& data) const { (void)data; }
void THaveMagicClass::SendMagicInfo(int32_t windowId, int32_t slot) { (void)windowId, (void)slot; }
std::string THaveMagicClass::BuildMagicInfoText(const TMagicData& magic) const {
    (void)magic;
    return {};
}
bool THaveMagicClass::HasMagicTypeLevel(int32_t type, int32_t level) const {
    (void)type, (void)level;
    return false;
}
bool THaveMagicClass::SetMagicLevel(std::string_view name, int32_t level) {
    (void)name, (void)level;
    return false;
}
bool THaveMagicClass::SetMagicLevelEx(std::string_view name, int32_t whole, int32_t hundredths) {
    (void)name, (void)whole, (void)hundredths;
    return false;
}
void THaveMagicClass::SetPowerGradeFromPoints(int32_t points) { (void)points; }
bool THaveMagicClass::SeriesEntryMastered(TSeriesTable table, int32_t type, int32_t relation) const {
    (void)table, (void)type, (void)relation;
    return false;
}

// The level tables of the martial-art table: bonuses by skill level, consumption ranges, the
// relation table, power levels and energy limits.
#include "gamedata/svMagic.h"

#include "frame/uUtil.h"

#include <algorithm>

namespace {
// Indexed directly by TMagicLevelTable in LevelFile, so the order of the paths has to follow the
// enumerator values. Swapping two lines would feed one table's file to another table's loader.
const char* const kLevelFiles[kMagicLevelTableCount] = {
    ".\\Init\\AddDamage.SDB",        ".\\Init\\AddArmor.SDB",      ".\\Init\\AddPalmDamage.SDB",
    ".\\Init\\ConsumeEnergy.SDB",    ".\\Init\\AM&WHRelation.SDB", ".\\Init\\PowerLevel.SDB",
    ".\\Init\\EnergyLimitTable.SDB",
};

// The loader may fill entry 0, because it clamps StartSkill up to 0, but the getters treat 0 as
// out of range and answer 0 for it.
bool InSkillRange(int32_t level) { return level >= 1 && level <= 9999; }
// Guards both the load and the getters, so a row named 100 is dropped at load and level 100 reads
// as 0 or as an empty name.
bool InPowerRange(int32_t level) { return level >= 1 && level <= 99; }
}  // namespace

std::string_view TMagicClass::LevelFile(TMagicLevelTable table) { return kLevelFiles[table]; }

// The lists stand in enumerator order, like kLevelFiles. LoadLevelTable asks for cells by these
// same names, so a renamed column must change in both places. The static array lives for the whole
// program, so the returned reference stays valid.
const std::vector<std::string_view>& TMagicClass::LevelColumns(TMagicLevelTable table) {
    static const std::vector<std::string_view> columns[kMagicLevelTableCount] = {
        {"StartSkill", "EndSkill", "DamageBody", "DamageHead", "DamageArm", "DamageLeg"},
        {"StartSkill", "EndSkill", "ArmorBody", "ArmorHead", "ArmorArm", "ArmorLeg"},
        {"StartSkill", "EndSkill", "DamageBody", "DamageHead", "DamageArm", "DamageLeg", "LongAvoid"},
        {"StartSkill", "EndSkill", "ConsumePercent"},
        {"WindOfHand1", "WindOfHand2", "WindOfHand3", "WindOfHand4", "WindOfHand5", "WindOfHand6"},
        {"ViewName", "PowerValue", "Damage", "Armor", "AttackSpeed", "Recovery", "Avoid", "Accuracy", "KeepRecovery"},
        {"LimitEnergy"},
    };
    return columns[table];
}

// With sources given, the tables come only from the supplied bytes; otherwise each comes from its
// file. A table that is not supplied or does not open is skipped on its own, and the others still
// load.
void TMagicClass::LoadLevelTables(const TMagicSources* sources) {
    for (int i = 0; i < kMagicLevelTableCount; ++i) {
        const auto which = TMagicLevelTable(i);
        TTableReader t;
        if (sources) {
            // A null entry leaves that table as it was; the file on disk is not tried instead.
            if (!sources->Level[i]) continue;
            t.OpenBytes(*sources->Level[i], LevelFile(which), LevelColumns(which));
        } else if (!t.Open(LevelFile(which), LevelColumns(which))) {
            continue;
        }
        LoadLevelTable(which, t);
    }
}

// Nothing is cleared first: an entry that no row covers keeps the value it had before the call.
void TMagicClass::LoadLevelTable(TMagicLevelTable which, TTableReader& t) {
    const int32_t rows = t.Count();
    switch (which) {
    case mltAddDamage:
    case mltAddArmor:
    case mltAddPalmDamage:
        for (int32_t i = 0; i < rows; ++i) {
            const std::string row = t.RowName(i);
            if (row.empty()) continue;
            // Both ends are clamped to the array so that the fills below stay inside it. A row
            // from -5 to 100 fills entries 0 to 100.
            const int32_t s = std::max<int32_t>(t.Int(row, "StartSkill"), 0);
            const int32_t e = std::min<int32_t>(t.Int(row, "EndSkill"), kSkillEntries - 1);
            // Skips reversed ranges, such as 200 to 100, and ranges that lie wholly outside the
            // array, which the clamping above turns into reversed ones.
            if (e < s) continue;
            if (which == mltAddPalmDamage) {
                const PalmBonus v{t.Int(row, "DamageBody"), t.Int(row, "DamageHead"), t.Int(row, "DamageArm"),
                                  t.Int(row, "DamageLeg"), t.Int(row, "LongAvoid")};
                // EndSkill is inclusive, hence the + 1 on the end iterator. Where ranges overlap
                // the later row wins: after rows 1 to 100 and 50 to 150, levels 50 to 100 hold the
                // second row's values.
                std::fill(addPalmDamage_.begin() + s, addPalmDamage_.begin() + e + 1, v);
            } else {
                // The two tables differ only in the column prefix and the target array, so
                // "Damage" reads DamageBody and "Armor" reads ArmorBody into the same SkillBonus
                // layout.
                const char* const prefix = which == mltAddDamage ? "Damage" : "Armor";
                const std::string p(prefix);
                const SkillBonus v{t.Int(row, p + "Body"), t.Int(row, p + "Head"), t.Int(row, p + "Arm"),
                                   t.Int(row, p + "Leg")};
                auto& table = which == mltAddDamage ? addDamage_ : addArmor_;
                std::fill(table.begin() + s, table.begin() + e + 1, v);
            }
        }
        break;
    case mltConsumeEnergy:
        // The position in the file picks the entry here, not the row name. A row without a name
        // still uses up its index, and rows past kConsumeRows are ignored.
        for (int32_t i = 0; i < rows && i < kConsumeRows; ++i) {
            const std::string row = t.RowName(i);
            if (row.empty()) continue;
            ConsumeRow& c = consume_[size_t(i)];
            // The limits match the values GetConsumePercent accepts. A row whose end lies below
            // its start is stored but matches no value.
            c.StartSkill = std::max<int32_t>(t.Int(row, "StartSkill"), 0);
            c.EndSkill = std::min<int32_t>(t.Int(row, "EndSkill"), 999999);
            c.ConsumePercent = t.Int(row, "ConsumePercent");
        }
        break;
    case mltRelation:
        // Also stored by file position, with the columns shifted to zero-based: WindOfHand1 of the
        // first row becomes relation_[0][0].
        for (int32_t i = 0; i < rows && i < kRelationRows; ++i) {
            const std::string row = t.RowName(i);
            if (row.empty()) continue;
            for (int c = 0; c < kRelationRows; ++c)
                relation_[size_t(i)][size_t(c)] = t.Int(row, "WindOfHand" + std::to_string(c + 1));
        }
        break;
    case mltPowerLevel:
        t.ForEachRow([&](const std::string& row) {
            // The row name is the level number, so rows may come in any order. Names outside 1 to
            // 99 are ignored.
            const int32_t p = CheckedStrToInt(row);
            if (!InPowerRange(p)) return;
            PowerLevelEntry& e = powerLevels_[size_t(p)];
            t.SetText(e.ViewName, row, "ViewName");
            e.PowerValue = t.Int(row, "PowerValue");
            e.Damage = t.Int(row, "Damage");
            e.Armor = t.Int(row, "Armor");
            e.AttackSpeed = t.Int(row, "AttackSpeed");
            e.Recovery = t.Int(row, "Recovery");
            e.Avoid = t.Int(row, "Avoid");
            e.Accuracy = t.Int(row, "Accuracy");
            e.KeepRecovery = t.Int(row, "KeepRecovery");
        });
        break;
    case mltEnergyLimit:
        t.ForEachRow([&](const std::string& row) {
            const int32_t k = CheckedStrToInt(row);
            // Key 0 is valid here, unlike in the power level table.
            if (k >= 0 && k < kEnergyLimits) energyLimit_[size_t(k)] = t.Int(row, "LimitEnergy");
        });
        break;
    default: break;
    }
}

int32_t TMagicClass::GetAddDamageBody(int32_t level) const {
    return InSkillRange(level) ? addDamage_[size_t(level)].DamageBody : 0;
}
int32_t TMagicClass::GetAddArmorBody(int32_t level) const {
    // Armor values sit in the shared SkillBonus type, so the body armor is read from its
    // DamageBody field.
    return InSkillRange(level) ? addArmor_[size_t(level)].DamageBody : 0;
}
int32_t TMagicClass::GetAddPalmDamageBody(int32_t level) const {
    return InSkillRange(level) ? addPalmDamage_[size_t(level)].DamageBody : 0;
}
int32_t TMagicClass::GetAddPalmLongAvoid(int32_t level) const {
    return InSkillRange(level) ? addPalmDamage_[size_t(level)].LongAvoid : 0;
}

// Both ends of a row are inclusive and the first matching row wins. With rows 1 to 100 and 100 to
// 200, the value 100 gets the first row's percentage. A result of 0 can also mean that no row
// covers the value.
int32_t TMagicClass::GetConsumePercent(int32_t value) const {
    if (value < 1 || value > 999999) return 0;
    for (const ConsumeRow& c : consume_)
        if (c.StartSkill <= value && value <= c.EndSkill) return c.ConsumePercent;
    return 0;
}

int32_t TMagicClass::GetWindOfHand(int32_t row, int32_t column) const {
    // Row and column are zero-based, and a pair outside the table gives 0, which the caller can't
    // tell from a stored 0.
    if (row < 0 || row >= kRelationRows || column < 0 || column >= kRelationRows) return 0;
    return relation_[size_t(row)][size_t(column)];
}

std::string TMagicClass::GetPowerLevelName(int32_t level) const {
    return InPowerRange(level) ? powerLevels_[size_t(level)].ViewName.Str() : std::string();
}

// Climbs from level 1 and returns the level before the first one that is unnamed or needs more
// than the value. With PowerValue 10, 100 and 300 for levels 1 to 3, a value of 150 stops at level
// 3 and gives 2, while 5 gives 0. This relies on PowerValue rising with the level.
int32_t TMagicClass::GetPowerLevel(int32_t value) const {
    for (int32_t l = 1; l <= kPowerLevels; ++l) {
        const PowerLevelEntry& e = powerLevels_[size_t(l)];
        // An unnamed level ends the climb even if higher levels are loaded, so a gap in the table
        // caps the result just below it.
        if (e.ViewName.Empty() || e.PowerValue > value) return l - 1;
    }
    return kPowerLevels - 1;  // entry 100 is never loaded, so this is not reached
}

// Stamps out one getter per field, all with the same bounds check and a result of 0 outside 1 to
// 99.
#define SV_POWER_LOOKUP(Fn, Field) \
    int32_t TMagicClass::Fn(int32_t level) const { return InPowerRange(level) ? powerLevels_[size_t(level)].Field : 0; }
SV_POWER_LOOKUP(GetPowerLevelDamage, Damage)
SV_POWER_LOOKUP(GetPowerLevelArmor, Armor)
SV_POWER_LOOKUP(GetPowerLevelAttackSpeed, AttackSpeed)
SV_POWER_LOOKUP(GetPowerLevelRecovery, Recovery)
SV_POWER_LOOKUP(GetPowerLevelAvoid, Avoid)
SV_POWER_LOOKUP(GetPowerLevelAccuracy, Accuracy)
SV_POWER_LOOKUP(GetPowerLevelKeepRecovery, KeepRecovery)
#undef SV_POWER_LOOKUP

int32_t TMagicClass::GetLimitEnergy(int32_t key) const {
    // Here -1 marks a key outside the table, since 0 could be a real entry.
    return key >= 0 && key < kEnergyLimits ? energyLimit_[size_t(key)] : -1;
}

/*
 * Loads the grade, talent and upgrade tables into fixed arrays indexed by the row's number minus
 * one, and answers questions about crafting jobs from them. Rows whose number is out of range are
 * skipped, and the lookups check the same ranges before they index. A number without a row keeps
 * its zero or empty defaults. ApplyUpgradeBonus also needs the global ItemClass, which must exist
 * and hold its items before that call.
 */
#include "gamedata/svJob.h"

#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svTableReader.h"

namespace {
const char* const kGradeFile = ".\\Init\\JobGrade.SDB";
const char* const kTalentFile = ".\\Init\\JobTalent.SDB";
const char* const kUpgradeFile = ".\\Init\\JobUpgrade.SDB";

// The position is the job kind minus one: LoadGrades stores the tools by it and GetToolName reads
// them by it.
const char* const kToolColumns[4] = {"Alchemist", "Chemist", "Designer", "Craftsman"};
const char* const kRateColumns[10] = {"1Grade", "2Grade", "3Grade", "4Grade", "5Grade",
                                      "6Grade", "7Grade", "8Grade", "9Grade", "10Grade"};

// Percentage columns of an upgrade row in the order of TJobUpgradeData.
struct UpgradeField {
    const char* Column;
    int32_t TJobUpgradeData::*Field;
};
using U = TJobUpgradeData;
// Both UpgradeColumns and LoadUpgrades walk this list, so an entry added here is requested from
// the file and stored. ApplyUpgradeBonus names its fields itself and does not follow the list.
const UpgradeField kUpgradeFields[] = {
    {"SuccessRate", &U::SuccessRate}, {"DungeonRate", &U::DungeonRate}, {"DamageBody", &U::DamageBody},
    {"DamageHead", &U::DamageHead},   {"DamageArm", &U::DamageArm},     {"DamageLeg", &U::DamageLeg},
    {"ArmorBody", &U::ArmorBody},     {"ArmorHead", &U::ArmorHead},     {"ArmorArm", &U::ArmorArm},
    {"ArmorLeg", &U::ArmorLeg},       {"AttackSpeed", &U::AttackSpeed}, {"Avoid", &U::Avoid},
    {"Recovery", &U::Recovery},       {"Accuracy", &U::Accuracy},       {"KeepRecovery", &U::KeepRecovery},
};

// Adds the percentage to the base, with the product in 64 bits and the quotient cut toward zero. A
// base of 150 raised by 15 gives 150 + 2250 / 100 = 172. A negative base moves further from zero:
// -50 raised by 10 gives -55.
int32_t Raised(int32_t base, int32_t percent) { return int32_t(int64_t(base) + int64_t(percent) * base / 100); }
}  // namespace

const std::vector<std::string_view>& TJobClass::GradeColumns() {
    // Built once at the first call. The views point at string literals, so they stay valid for the
    // whole run.
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> c = {"Grade", "Startlevel", "EndLevel", "MaxItemGrade"};
        for (const char* r : kRateColumns) c.push_back(r);
        for (const char* t : kToolColumns) c.push_back(t);
        return c;
    }();
    return columns;
}

const std::vector<std::string_view>& TJobClass::TalentColumns() {
    static const std::vector<std::string_view> columns = {"ItemGrade", "MaxTalent"};
    return columns;
}

const std::vector<std::string_view>& TJobClass::UpgradeColumns() {
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> c = {"Upgrade"};
        for (const UpgradeField& f : kUpgradeFields) c.push_back(f.Column);
        return c;
    }();
    return columns;
}

// The three files are independent: one that does not open leaves its own array at the defaults and
// the others still load.
TJobClass::TJobClass() {
    TTableReader t;
    if (t.Open(kGradeFile, GradeColumns())) LoadGrades(t);
    if (t.Open(kTalentFile, TalentColumns())) LoadTalents(t);
    if (t.Open(kUpgradeFile, UpgradeColumns())) LoadUpgrades(t);
}

void TJobClass::LoadFromBytes(std::string_view gradeBytes, std::string_view talentBytes,
                              std::string_view upgradeBytes) {
    // One reader serves all three tables, so the rows of one must be taken before the next is
    // opened.
    TTableReader t;
    t.OpenBytes(gradeBytes, kGradeFile, GradeColumns());
    LoadGrades(t);
    t.OpenBytes(talentBytes, kTalentFile, TalentColumns());
    LoadTalents(t);
    t.OpenBytes(upgradeBytes, kUpgradeFile, UpgradeColumns());
    LoadUpgrades(t);
}

void TJobClass::LoadGrades(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        const int32_t g = t.Int(row, "Grade");
        // Keeps the array index within 0..5. If a grade appears twice, the later row overwrites
        // the earlier.
        if (g < 1 || g > 6) return;
        TJobGradeData& d = grades_[g - 1];
        // The name comes from the game settings and is copied here, so a later change there shows
        // only after another load.
        const std::string& name = GameIniGradeName(g);
        d.JobGradeName = std::string(CutCp949(name, kGradeNameWidth));
        // A shorter result means the name was cut, which is reported while the cut name stays in
        // use.
        if (d.JobGradeName.size() != name.size())
            ReportDataAlert("game.ini [JOB_SYSTEM] name of grade " + std::to_string(g) + " : text longer than " +
                            std::to_string(kGradeNameWidth) + " bytes, cut");
        d.Startlevel = t.Int(row, "Startlevel");
        d.EndLevel = t.Int(row, "EndLevel");
        d.MaxItemGrade = t.Int(row, "MaxItemGrade");
        for (int k = 0; k < 10; ++k) d.GradeRate[k] = t.Int(row, kRateColumns[k]);
        for (int kind = 0; kind < 4; ++kind) tools_[kind][g - 1] = t.Str(row, kToolColumns[kind]);
    });
}

void TJobClass::LoadTalents(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        const int32_t g = t.Int(row, "ItemGrade");
        if (g >= 1 && g <= 10) maxTalent_[g - 1] = t.Int(row, "MaxTalent");
    });
}

void TJobClass::LoadUpgrades(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        const int32_t u = t.Int(row, "Upgrade");
        if (u < 1 || u > 4) return;
        TJobUpgradeData& d = upgrades_[u - 1];
        d.Upgrade = int16_t(u);
        for (const UpgradeField& f : kUpgradeFields) d.*(f.Field) = t.Int(row, f.Column);
    });
}

// Both ends of a range belong to it: 3999 is still grade 2 and 4000 is grade 3. The top range ends
// at 9998, so 9999 gives 6.
int TJobClass::GetGradeBySkill(int32_t v) {
    if (v >= 100 && v <= 1999) return 1;
    if (v >= 2000 && v <= 3999) return 2;
    if (v >= 4000 && v <= 5999) return 3;
    if (v >= 6000 && v <= 7999) return 4;
    if (v >= 8000 && v <= 9998) return 5;
    return 6;
}

// True means only that the grade is in range. A grade the file had no row for still returns true,
// with default figures.
bool TJobClass::GetGradeData(uint8_t grade, TJobGradeData& out) const {
    if (grade < 1 || grade > 6) {
        out = TJobGradeData{};
        return false;
    }
    out = grades_[grade - 1];
    return true;
}

// A result of 0 can mean a grade out of range, a missing row or a limit of 0.
int32_t TJobClass::GetMaxTalent(int16_t itemGrade) const {
    return itemGrade >= 1 && itemGrade <= 10 ? maxTalent_[itemGrade - 1] : 0;
}

int32_t TJobClass::GetUpgradeSuccessRate(int16_t step) const {
    return step >= 1 && step <= 4 ? upgrades_[step - 1].SuccessRate : 0;
}

int32_t TJobClass::GetUpgradeDungeonRate(int16_t step) const {
    return step >= 1 && step <= 4 ? upgrades_[step - 1].DungeonRate : 0;
}

// The percentages apply to the figures of the table record, not to those the item carries, so
// repeated calls do not add up: damage 100 with 10 percent gives 110 each time. Other changes made
// to these figures earlier are overwritten. AttackSpeed and Recovery keep the item's values.
bool TJobClass::ApplyUpgradeBonus(TItemData& item) const {
    const int32_t u = item.Upgrade;
    if (u < 1 || u > 4) return false;
    TItemData def;
    // Nothing in the item has been written yet, so a false return leaves it unchanged.
    if (!ItemClass->GetItemData(item.Name.View(), def)) return false;
    const TJobUpgradeData& p = upgrades_[u - 1];
    const TLifeData& b = def.LifeData;
    TLifeData& l = item.LifeData;
    l.DamageBody = Raised(b.DamageBody, p.DamageBody);
    l.DamageHead = Raised(b.DamageHead, p.DamageHead);
    l.DamageArm = Raised(b.DamageArm, p.DamageArm);
    l.DamageLeg = Raised(b.DamageLeg, p.DamageLeg);
    l.ArmorBody = Raised(b.ArmorBody, p.ArmorBody);
    l.ArmorHead = Raised(b.ArmorHead, p.ArmorHead);
    l.ArmorArm = Raised(b.ArmorArm, p.ArmorArm);
    l.ArmorLeg = Raised(b.ArmorLeg, p.ArmorLeg);
    l.Avoid = Raised(b.Avoid, p.Avoid);
    l.Accuracy = Raised(b.Accuracy, p.Accuracy);
    l.KeepRecovery = Raised(b.KeepRecovery, p.KeepRecovery);
    return true;
}

// An empty result can mean a job kind or grade out of range, or a grade without a loaded tool.
std::string TJobClass::GetToolName(uint8_t jobKind, uint8_t grade) const {
    if (jobKind < 1 || jobKind > 4 || grade < 1 || grade > 6) return {};
    return tools_[jobKind - 1][grade - 1];
}

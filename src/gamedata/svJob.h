#pragma once
// Crafting jobs: grade rows with their names, tools and success rates, the talent limits
// per item grade, and the four upgrade steps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TItemData;

struct TJobGradeData {
    std::string JobGradeName;  // configured name at load time, at most 20 bytes
    int32_t Startlevel = 0;
    int32_t EndLevel = 0;
    int32_t MaxItemGrade = 0;
    int32_t GradeRate[10] = {};  // success percentage for item grades 1..10
};

struct TJobUpgradeData {
    int16_t Upgrade = 0;
    int32_t SuccessRate = 0;
    int32_t DungeonRate = 0;
    int32_t DamageBody = 0, DamageHead = 0, DamageArm = 0, DamageLeg = 0;
    int32_t ArmorBody = 0, ArmorHead = 0, ArmorArm = 0, ArmorLeg = 0;
    int32_t AttackSpeed = 0, Avoid = 0, Recovery = 0, Accuracy = 0, KeepRecovery = 0;
};

class TJobClass {
public:
    static constexpr size_t kGradeNameWidth = 20;

    TJobClass();  // loads the three job tables
    TJobClass(const TJobClass&) = delete;
    TJobClass& operator=(const TJobClass&) = delete;

    void LoadFromBytes(std::string_view gradeBytes, std::string_view talentBytes, std::string_view upgradeBytes);

    static int GetGradeBySkill(int32_t talentLevel);
    bool GetGradeData(uint8_t grade, TJobGradeData& out) const;
    int32_t GetMaxTalent(int16_t itemGrade) const;
    int32_t GetUpgradeSuccessRate(int16_t step) const;
    int32_t GetUpgradeDungeonRate(int16_t step) const;
    // Recomputes the item's figures from its definition and its upgrade step.
    bool ApplyUpgradeBonus(TItemData& item) const;
    std::string GetToolName(uint8_t jobKind, uint8_t grade) const;

    static const std::vector<std::string_view>& GradeColumns();
    static const std::vector<std::string_view>& TalentColumns();
    static const std::vector<std::string_view>& UpgradeColumns();

private:
    void LoadGrades(class TTableReader& t);
    void LoadTalents(class TTableReader& t);
    void LoadUpgrades(class TTableReader& t);

    TJobGradeData grades_[6];
    int32_t maxTalent_[10] = {};
    TJobUpgradeData upgrades_[4];
    std::string tools_[4][6];  // [job kind - 1][grade - 1]
};

#pragma once
// Drugs: what a drug restores per application, how often and how many times, and for the
// state kind which combat figures it sets while it lasts.
#include "gamedata/svTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TItemDrugData {
    FixedText<19> Name;  // the Name column, not the row name
    uint8_t Type = 0;    // 0 fixed amounts, 1 percent of the maxima, 2 a state
    int32_t UseInterval = 0;
    int32_t UseCount = 0;
    int32_t StillInterval = 0;
    int32_t eEnergy = 0, eInPower = 0, eOutPower = 0, eMagic = 0;
    int32_t eLife = 0, eHeadLife = 0, eArmLife = 0, eLegLife = 0;  // x 1.5 for type 0
    int32_t DamageBody = 0, DamageHead = 0, DamageArm = 0, DamageLeg = 0;
    int32_t ArmorBody = 0, ArmorHead = 0, ArmorArm = 0, ArmorLeg = 0;
    int32_t AttackSpeed = 0;  // not negated
    int32_t Avoid = 0;
    int32_t Recovery = 0;  // not negated
    int32_t Accuracy = 0;
    int32_t KeepRecovery = 0;
    int32_t LightDark = 0;
    int32_t UsedCount = 0;  // set by the player code
    int32_t StartTick = 0;  // set by the player code
};

class TItemDrugClass {
public:
    TItemDrugClass();  // loads ".\Init\ItemDrug.SDB"
    TItemDrugClass(const TItemDrugClass&) = delete;
    TItemDrugClass& operator=(const TItemDrugClass&) = delete;

    void Clear();
    void LoadFromFile();
    void LoadFromBytes(std::string_view bytes);
    // Looked up by row name.
    bool GetItemDrugData(std::string_view name, TItemDrugData& out) const;
    int32_t Count() const { return int32_t(drugs_.size()); }

    static const std::vector<std::string_view>& Columns();

private:
    void Load(class TTableReader& t);

    std::vector<TItemDrugData> drugs_;
    std::unordered_map<std::string, size_t> index_;
};

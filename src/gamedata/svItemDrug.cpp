/*
 * Keeps drug rows in a vector in file order, with a map from row name to vector position for the
 * lookup. Loading from the file or from memory first empties both containers, then passes the rows
 * through Load, which scales some life amounts once, so readers get final figures. The map holds
 * positions, so the vector may only grow between two clears. Lookups hand out copies.
 */
#include "gamedata/svItemDrug.h"

#include "frame/SVLog.h"
#include "gamedata/svTableReader.h"

namespace {
const char* const kDrugFile = ".\\Init\\ItemDrug.SDB";

// Life amounts of fixed-amount drugs count half again; the quotient is cut toward zero.
int32_t Scaled(int32_t v) { return int32_t(int64_t(v) * 15 / 10); }
}  // namespace

const std::vector<std::string_view>& TItemDrugClass::Columns() {
    static const std::vector<std::string_view> columns = {
        "Name",        "Type",      "UseInterval", "UseCount",  "StillInterval", "eEnergy",   "eInPower",
        "eOutPower",   "eMagic",    "eLife",       "eHeadLife", "eArmLife",      "eLegLife",  "DamageBody",
        "DamageHead",  "DamageArm", "DamageLeg",   "ArmorBody", "ArmorHead",     "ArmorArm",  "ArmorLeg",
        "AttackSpeed", "Avoid",     "Recovery",    "Accuracy",  "KeepRecovery",  "LightDark",
    };
    return columns;
}

TItemDrugClass::TItemDrugClass() { LoadFromFile(); }

void TItemDrugClass::Clear() {
    drugs_.clear();
    index_.clear();
}

// The old rows are dropped before the file is opened, so a failed open leaves the table empty.
void TItemDrugClass::LoadFromFile() {
    Clear();
    TTableReader t;
    if (t.Open(kDrugFile, Columns())) Load(t);
}

void TItemDrugClass::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    t.OpenBytes(bytes, kDrugFile, Columns());
    Load(t);
}

void TItemDrugClass::Load(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        TItemDrugData d{};
        t.SetText(d.Name, row, "Name");
        d.Type = uint8_t(t.Int(row, "Type"));
        d.UseInterval = t.Int(row, "UseInterval");
        d.UseCount = t.Int(row, "UseCount");
        d.StillInterval = t.Int(row, "StillInterval");
        d.eEnergy = t.Int(row, "eEnergy");
        d.eInPower = t.Int(row, "eInPower");
        d.eOutPower = t.Int(row, "eOutPower");
        d.eMagic = t.Int(row, "eMagic");
        d.eLife = t.Int(row, "eLife");
        d.eHeadLife = t.Int(row, "eHeadLife");
        d.eArmLife = t.Int(row, "eArmLife");
        d.eLegLife = t.Int(row, "eLegLife");
        // Only type 0 is scaled. For the other types these columns are not fixed amounts, so they
        // stay as read.
        if (d.Type == 0) {
            d.eLife = Scaled(d.eLife);
            d.eHeadLife = Scaled(d.eHeadLife);
            d.eArmLife = Scaled(d.eArmLife);
            d.eLegLife = Scaled(d.eLegLife);
        }
        d.DamageBody = t.Int(row, "DamageBody");
        d.DamageHead = t.Int(row, "DamageHead");
        d.DamageArm = t.Int(row, "DamageArm");
        d.DamageLeg = t.Int(row, "DamageLeg");
        d.ArmorBody = t.Int(row, "ArmorBody");
        d.ArmorHead = t.Int(row, "ArmorHead");
        d.ArmorArm = t.Int(row, "ArmorArm");
        d.ArmorLeg = t.Int(row, "ArmorLeg");
        d.AttackSpeed = t.Int(row, "AttackSpeed");
        d.Avoid = t.Int(row, "Avoid");
        d.Recovery = t.Int(row, "Recovery");
        d.Accuracy = t.Int(row, "Accuracy");
        d.KeepRecovery = t.Int(row, "KeepRecovery");
        d.LightDark = t.Int(row, "LightDark");
        drugs_.push_back(d);
        // The position is that of the record just pushed, so this must follow push_back. A row
        // with a blank name is stored and counted but cannot be looked up. Of two rows with the
        // same name the first is found, since emplace does not overwrite.
        if (!IsBlankName(row)) index_.emplace(row, drugs_.size() - 1);
    });
}

bool TItemDrugClass::GetItemDrugData(std::string_view name, TItemDrugData& out) const {
    auto it = index_.find(std::string(name));
    if (it != index_.end()) {
        out = drugs_[it->second];
        return true;
    }
    // A miss resets the caller's record, so nothing from an earlier lookup stays in it.
    out = TItemDrugData{};
    WriteLogInfo("ItemDrugData Not Found  " + std::string(name));
    return false;
}

/*
 * Turns the rows of a table into hidden objects on the maps and fires them by name. Loading copies
 * a row into a data record, bounds its Value and hands the finished object to the base list
 * through Place. Later SendZoneEffect picks the objects by exact name, and each of them broadcasts
 * through the hub it is registered with. Nothing happens on a tick; an effect goes out on request.
 */
#include "world/ZoneEffectObj.h"

#include "frame/SVLog.h"
#include "gamedata/svTableReader.h"
#include "gamedata/svTypes.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

TZoneEffectList* ZoneEffectList = nullptr;

const std::vector<std::string_view>& TZoneEffectList::Columns() {
    static const std::vector<std::string_view> columns{"Name", "MapID", "X", "Y", "Width", "Kind", "Value"};
    return columns;
}

void TZoneEffectObject::Initial(const TZoneEffectData& data) {
    data_ = data;
    InitialHidden(data.Name, data.Name, uint16_t(data.X), uint16_t(data.Y));
}

void TZoneEffectObject::SendEffect() {
    // An object of another kind, without a hub or not registered stays silent, and the caller is
    // not told: SendZoneEffect reports name matches, not broadcasts.
    if (data_.Kind != 1 || !Phone || !boReg) return;
    TSubData sub;
    sub.AreaKind = 1;
    sub.AreaRange = data_.Width;
    // The cast keeps the number because LoadRows has bounded it; an unbounded 70000 would go out
    // as 4464.
    sub.AreaAmount = uint16_t(data_.Value);
    Phone->SendMessage(0, FM_ZONEEFFECT, sub, BasicData);
}

void TZoneEffectList::LoadRows(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        TZoneEffectData d;
        FixedText<65> name;
        t.SetText(name, row, "Name");
        d.Name = name.Str();
        d.MapID = t.Int(row, "MapID");
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.Width = t.Int(row, "Width");
        d.Kind = uint8_t(t.Int(row, "Kind"));
        d.Value = t.Int(row, "Value");
        // The share of life lost travels in 16 bits: a value outside would turn into another one.
        if (d.Value < 0 || d.Value > 65535) {
            ReportDataFault(t.Name() + " row " + row + " : Value " + std::to_string(d.Value) +
                            " is outside 0..65535; " + (d.Value < 0 ? "0" : "65535") + " is used");
            d.Value = std::clamp(d.Value, 0, 65535);
        }
        auto effect = std::make_unique<TZoneEffectObject>();
        effect->Initial(d);
        Place(std::move(effect), d.MapID, d.X, d.Y, t.Name() + " row " + row);
    });
}

bool TZoneEffectList::Has(std::string_view name) const {
    for (const auto& m : members_)
        if (static_cast<const TZoneEffectObject*>(m.get())->GetData().Name == name) return true;
    return false;
}

bool TZoneEffectList::SendZoneEffect(std::string_view name) {
    // Firing can run handlers that touch the lists: walk the members as they stand now.
    std::vector<TZoneEffectObject*> matched;
    for (const auto& m : members_) {
        auto* effect = static_cast<TZoneEffectObject*>(m.get());
        if (effect->GetData().Name == name) matched.push_back(effect);
    }
    for (TZoneEffectObject* effect : matched) effect->SendEffect();
    // False means that no object bears the name, so a caller can tell a wrong name from an effect
    // that was asked for.
    return !matched.empty();
}

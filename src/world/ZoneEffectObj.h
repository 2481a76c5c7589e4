#pragma once
// Zone effects: invisible named spots that do nothing until something asks for them by name;
// then every one of that name makes the players around it lose a share of their life.
#include "world/HiddenObj.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TZoneEffectData {
    std::string Name;  // at most 64 characters
    int32_t MapID = 0;
    int32_t X = 0, Y = 0;
    int32_t Width = 0;  // range of the effect
    uint8_t Kind = 0;   // 1 = life loss; other kinds do nothing
    int32_t Value = 0;  // percent of life lost
};

class TZoneEffectObject : public THiddenObject {
public:
    void Initial(const TZoneEffectData& data);
    const TZoneEffectData& GetData() const { return data_; }
    void Update(uint32_t) override {}
    // Kind 1 broadcasts FM_ZONEEFFECT around the spot; any other kind sends nothing.
    void SendEffect();

private:
    TZoneEffectData data_;
};

class TZoneEffectList : public THiddenObjectList {
public:
    static constexpr const char* kFileName = ".\\Setting\\CreateZoneEffect.SDB";

    TZoneEffectList() : THiddenObjectList("TZoneEffectList", "CreateZoneEffect.SDB", Columns()) {}
    // The columns read besides the row name.
    static const std::vector<std::string_view>& Columns();
    // Every zone effect of exactly this name fires; true when at least one matched.
    bool SendZoneEffect(std::string_view name);
    // True when a zone effect of exactly this name stands on a map.
    bool Has(std::string_view name) const;

private:
    void LoadRows(TTableReader& table) override;
};

extern TZoneEffectList* ZoneEffectList;

/*
 * Keeps two tables as plain row lists, one giving destinations by map, the other names and
 * permissions by area number. Lookups walk the rows in file order and the first match wins, so a
 * later duplicate has no effect. The Load methods append, which is why LoadFromBytes clears first;
 * a table that does not open leaves its list empty, and lookups then report no match.
 */
#include "gamedata/svArea.h"

#include "frame/uUtil.h"
#include "gamedata/svTableReader.h"
#include "world/MapUnit.h"

namespace {
const char* const kPosByDieFile = ".\\Init\\PosByDie.SDB";
const char* const kAreaFile = ".\\Init\\AreaData.SDB";
}  // namespace

const std::vector<std::string_view>& TPosByDieClass::Columns() {
    static const std::vector<std::string_view> columns = {"Server", "DestServer", "DestX", "DestY"};
    return columns;
}

TPosByDieClass::TPosByDieClass() {
    TTableReader t;
    if (t.Open(kPosByDieFile, Columns())) Load(t);
}

void TPosByDieClass::LoadFromBytes(std::string_view bytes) {
    rows_.clear();
    TTableReader t;
    t.OpenBytes(bytes, kPosByDieFile, Columns());
    Load(t);
}

void TPosByDieClass::Load(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        TPosByDieData d;
        d.Server = t.Int(row, "Server");
        d.DestServer = t.Int(row, "DestServer");
        // The cast keeps the low 16 bits, so a cell of -1 becomes 65535.
        d.DestX = uint16_t(t.Int(row, "DestX"));
        d.DestY = uint16_t(t.Int(row, "DestY"));
        rows_.push_back(d);
    });
}

bool TPosByDieClass::GetPosByDie(int32_t serverId, int32_t& destServer, uint16_t& x, uint16_t& y) const {
    for (const TPosByDieData& d : rows_) {
        if (d.Server != serverId) continue;
        destServer = d.DestServer;
        x = d.DestX;
        y = d.DestY;
        return true;
    }
    return false;
}

const std::vector<std::string_view>& TAreaClass::Columns() {
    static const std::vector<std::string_view> columns = {"Name", "Index", "Func", "Desc"};
    return columns;
}

TAreaClass::TAreaClass() {
    TTableReader t;
    if (t.Open(kAreaFile, Columns())) Load(t);
}

void TAreaClass::LoadFromBytes(std::string_view bytes) {
    areas_.clear();
    TTableReader t;
    t.OpenBytes(bytes, kAreaFile, Columns());
    Load(t);
}

void TAreaClass::Load(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        TAreaData a{};
        t.SetText(a.Name, row, "Name");
        // Only the low 8 bits are kept: 257 in the file would answer for area 1.
        a.Index = uint8_t(t.Int(row, "Index"));
        t.SetText(a.Func, row, "Func");
        t.SetText(a.Desc, row, "Desc");
        areas_.push_back(a);
    });
}

// The result points into areas_, so it is good only until the next LoadFromBytes.
const TAreaData* TAreaClass::Find(uint8_t areaIndex) const {
    for (const TAreaData& a : areas_)
        if (a.Index == areaIndex) return &a;
    return nullptr;
}

bool TAreaClass::CanMakeGuild(uint8_t areaIndex) const {
    const TAreaData* a = Find(areaIndex);
    if (!a) return false;
    // The parts are compared as whole numbers: "2:1:5" is accepted at its second part, while
    // "11:2" is refused. An area with no function numbers is refused just like an unknown one.
    std::string_view rest = a->Func.View();
    while (!rest.empty()) {
        auto [number, next] = SplitAtChar(rest, ':');
        if (StrToIntTrim(number) == 1) return true;
        rest = next;
    }
    return false;
}

std::string TAreaClass::GetAreaName(uint8_t areaIndex) const {
    // An unknown area and one with a blank name both give an empty string.
    const TAreaData* a = Find(areaIndex);
    return a ? a->Name.Str() : std::string();
}

bool TAreaClass::CanMakeGuildAt(const TMaper& map, int32_t x, int32_t y) const {
    return CanMakeGuild(map.GetAreaIndex(x, y));
}

std::string TAreaClass::GetAreaNameAt(const TMaper& map, int32_t x, int32_t y) const {
    return GetAreaName(map.GetAreaIndex(x, y));
}

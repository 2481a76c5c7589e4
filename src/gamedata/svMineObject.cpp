/*
 * Loads four tables about gathering spots and makes the random choices that depend on them. The
 * mine, shape and tool tables are only read after loading, while each placement group also carries
 * two lists of spot names, free and used. A map's groups are cleared, filled with free names and
 * then drawn from, in that order, because a draw can only take names already added. Later moves
 * swap a used name for a free one, and separate draws pick the mine kind and the item slot.
 */
#include "gamedata/svMineObject.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svTableReader.h"
#include "platform/Random.h"

#include <algorithm>

namespace {
// Indexed by the Table enumerators, so both must keep the same order.
const char* const kFiles[] = {".\\Init\\MineObject.SDB", ".\\Init\\MineObjectShape.SDB", ".\\Init\\MineObjectAvail.SDB",
                              ".\\Init\\ToolRate.SDB"};

// The next ":"-separated field of a list cell; the rest moves past it.
std::string_view NextField(std::string_view& rest) {
    auto [field, after] = SplitAtChar(rest, ':');
    rest = after;
    return field;
}

int32_t NextNumber(std::string_view& rest) { return StrToIntTrim(NextField(rest)); }

// The result is used as an index, so callers must make sure that n is at least 1.
int32_t Draw(size_t n) { return RandomInt(int32_t(std::min<size_t>(n, INT32_MAX))); }

// Moves free position r to the used list.
void UseFreePosition(TMineGroupData& g, size_t r) {
    // The name is moved out before its emptied slot is erased. The other free names keep their
    // order.
    g.UsedPositions.push_back(std::move(g.FreePositions[r]));
    g.FreePositions.erase(g.FreePositions.begin() + std::ptrdiff_t(r));
}
}  // namespace

const std::vector<std::string_view>& TMineObjectClass::Columns(Table table) {
    static const std::vector<std::string_view> mine = {
        "Name",  "ViewName", "PickConst", "Deposits", "Item1",  "Item2", "Item3",          "Item4",  "Item5",
        "Item6", "Item7",    "Item8",     "Item9",    "Item10", "Sound", "RegenIntervals", "DropMop"};
    static const std::vector<std::string_view> shape = {"Shape", "SStep", "EStep", "GuardPos"};
    static const std::vector<std::string_view> avail = {"Name",  "GroupName", "MapID", "PositionCount", "SettingCount",
                                                        "Mine1", "Mine2",     "Mine3", "Mine4",         "Mine5"};
    static const std::vector<std::string_view> tool = {
        "Mine",    "Tool",   "SFreq1", "SFreq2", "SFreq3", "SFreq4", "SFreq5", "SFreq6", "SFreq7", "SFreq8", "SFreq9",
        "SFreq10", "EFreq1", "EFreq2", "EFreq3", "EFreq4", "EFreq5", "EFreq6", "EFreq7", "EFreq8", "EFreq9", "EFreq10"};
    switch (table) {
    case kMineObject: return mine;
    case kMineShape: return shape;
    case kMineAvail: return avail;
    case kToolRate: break;
    }
    return tool;
}

std::string_view TMineObjectClass::RowNameColumn(Table table) {
    // The shape and tool tables have no Name column of their own, so their header starts with
    // "Index".
    return (table == kMineObject || table == kMineAvail) ? "Name" : "Index";
}

// ItemClass must be set up before this runs, because loading the mine rows looks up each item name
// through it. A file that does not open leaves its list empty and the others still load.
TMineObjectClass::TMineObjectClass() {
    for (Table table : {kMineObject, kMineShape, kMineAvail, kToolRate}) {
        TTableReader t;
        if (t.Open(kFiles[table], Columns(table))) Load(table, t);
    }
}

void TMineObjectClass::LoadFromBytes(Table table, std::string_view bytes) {
    TTableReader t;
    t.OpenBytes(bytes, kFiles[table], Columns(table));
    // The loader for each table clears its own list first, so the other three tables keep their
    // rows.
    Load(table, t);
}

void TMineObjectClass::Clear() {
    mines_.clear();
    shapes_.clear();
    groups_.clear();
    toolRates_.clear();
}

int32_t TMineObjectClass::Count(Table table) const {
    switch (table) {
    case kMineObject: return int32_t(mines_.size());
    case kMineShape: return int32_t(shapes_.size());
    case kMineAvail: return int32_t(groups_.size());
    case kToolRate: break;
    }
    return int32_t(toolRates_.size());
}

void TMineObjectClass::Load(Table table, TTableReader& t) {
    switch (table) {
    case kMineObject: return LoadMineObjects(t);
    case kMineShape: return LoadShapes(t);
    case kMineAvail: return LoadGroups(t);
    case kToolRate: return LoadToolRates(t);
    }
}

void TMineObjectClass::LoadMineObjects(TTableReader& t) {
    mines_.clear();
    t.ForEachRow([&](const std::string& row) {
        TMineObjectData d{};
        t.SetText(d.Name, row, "Name");
        t.SetText(d.ViewName, row, "ViewName");
        d.PickConst = t.Int(row, "PickConst");
        std::string deposits = t.Str(row, "Deposits");
        std::string_view rest = deposits;
        for (int16_t& amount : d.Deposits) {
            std::string_view field = NextField(rest);
            // The first empty field ends the list and the remaining amounts stay 0: "30:50" fills
            // two of the five, and "30::50" only the first.
            if (field.empty()) break;
            amount = int16_t(StrToIntTrim(field));
        }
        for (int i = 0; i < 10; ++i) {
            const std::string column = "Item" + std::to_string(i + 1);
            const std::string name = t.Str(row, column);
            // An empty cell ends the item list, so items in later columns are not read.
            if (name.empty()) break;
            TItemData item;
            // Skipping without closing the gap keeps each later item at its own column number,
            // which matters because GetToolRate answers with a slot number.
            if (!ItemClass->GetItemData(name, item)) continue;  // the item table logs it
            t.SetText(d.Items[i].Name, row, column, name);
            d.Items[i].Count = 1;
        }
        ReadSoundData(d.Sound, t.Str(row, "Sound"));
        std::string regen = t.Str(row, "RegenIntervals");
        rest = regen;
        // Unlike the deposits, this always takes three fields and does not stop at an empty one.
        for (int32_t& ticks : d.RegenIntervals) ticks = NextNumber(rest);
        std::string drop = t.Str(row, "DropMop");
        rest = drop;
        // The cell alternates names and counts: "A:2:B:1" fills two slots, with counts 2 and 1. An
        // empty name ends the list.
        for (TCheckItem& slot : d.DropMop) {
            std::string_view name = NextField(rest);
            if (name.empty()) break;
            t.SetText(slot.Name, row, "DropMop", name);
            slot.Count = NextNumber(rest);
        }
        mines_.push_back(d);
    });
}

void TMineObjectClass::LoadShapes(TTableReader& t) {
    shapes_.clear();
    t.ForEachRow([&](const std::string& row) {
        TMineShapeData d{};
        d.Shape = int16_t(t.Int(row, "Shape"));
        d.SStep = uint8_t(t.Int(row, "SStep"));
        d.EStep = uint8_t(t.Int(row, "EStep"));
        std::string guard = t.Str(row, "GuardPos");
        std::string_view rest = guard;
        for (int i = 0; i < 10; ++i) {
            // The two reads happen from left to right, so x takes the first field of the pair and
            // y the second: "1:0:0:1" gives (1, 0) and (0, 1).
            const int32_t x = NextNumber(rest), y = NextNumber(rest);
            // Only a pair of two zeros ends the list, so an offset with a single zero is kept.
            // When all ten pairs are used there is no closing (0, 0), and a reader must also stop
            // at ten.
            if (x == 0 && y == 0) break;
            d.GuardX[i] = int8_t(x);
            d.GuardY[i] = int8_t(y);
        }
        shapes_.push_back(d);
    });
}

void TMineObjectClass::LoadGroups(TTableReader& t) {
    groups_.clear();
    t.ForEachRow([&](const std::string& row) {
        TMineGroupData g{};
        t.SetText(g.Name, row, "Name");
        t.SetText(g.GroupName, row, "GroupName");
        g.MapID = int16_t(t.Int(row, "MapID"));
        g.PositionCount = int16_t(t.Int(row, "PositionCount"));
        g.SettingCount = int16_t(t.Int(row, "SettingCount"));
        for (int i = 0; i < 5; ++i) {
            const std::string column = "Mine" + std::to_string(i + 1);
            const std::string cell = t.Str(row, column);
            // Each cell has the form name:start:end and the first empty one ends the list. The
            // slots left over keep the range 0 to 0, which no draw can match.
            if (cell.empty()) break;
            std::string_view rest = cell;
            t.SetText(g.MineName[i], row, column, NextField(rest));
            g.MineStart[i] = uint16_t(NextNumber(rest));
            g.MineEnd[i] = uint16_t(NextNumber(rest));
        }
        groups_.push_back(std::move(g));
    });
}

void TMineObjectClass::LoadToolRates(TTableReader& t) {
    toolRates_.clear();
    t.ForEachRow([&](const std::string& row) {
        TToolRateData d;
        // Lookups compare against this joined text, so callers must join mine and tool in the same
        // order with nothing between them.
        d.Name = t.Str(row, "Mine") + t.Str(row, "Tool");
        if (d.Name.size() > kClassicToolKeyWidth)
            ReportDataAlert(t.Name() + " : " + row + " : Mine, Tool : key longer than " +
                            std::to_string(kClassicToolKeyWidth) + " bytes, kept whole: " + d.Name);
        for (int i = 0; i < 10; ++i) {
            d.SFreq[i] = uint16_t(t.Int(row, "SFreq" + std::to_string(i + 1)));
            d.EFreq[i] = uint16_t(t.Int(row, "EFreq" + std::to_string(i + 1)));
        }
        toolRates_.push_back(std::move(d));
    });
}

// The pointer leads into mines_ and is valid only until that table is loaded again or cleared. A
// miss is logged here, while the shape and group lookups return null silently.
const TMineObjectData* TMineObjectClass::GetMineObjectData(std::string_view name) const {
    for (const TMineObjectData& d : mines_)
        if (d.Name == name) return &d;
    WriteLogInfo("MineObject Data Not Found  " + std::string(name));
    return nullptr;
}

const TMineShapeData* TMineObjectClass::GetShapeData(int32_t shape) const {
    for (const TMineShapeData& d : shapes_)
        if (d.Shape == shape) return &d;
    return nullptr;
}

// If two rows share a GroupName, only the first is reached by name, so the position lists of the
// second are not filled.
const TMineGroupData* TMineObjectClass::FindGroup(std::string_view groupName) const {
    for (const TMineGroupData& g : groups_)
        if (g.GroupName == groupName) return &g;
    return nullptr;
}

TMineGroupData* TMineObjectClass::Group(std::string_view groupName) {
    // Dropping const is sound because this method is not const itself, so the groups it reaches
    // are modifiable.
    return const_cast<TMineGroupData*>(FindGroup(groupName));
}

// Adding positions only appends, so a map that loads its spots again must clear them first or each
// name would be listed twice. Groups are matched by map, not by name, so several may be emptied.
void TMineObjectClass::ClearMapGroups(int32_t mapId) {
    for (TMineGroupData& g : groups_) {
        if (g.MapID != mapId) continue;
        g.UsedPositions.clear();
        g.FreePositions.clear();
    }
}

void TMineObjectClass::AddFreePosition(std::string_view groupName, std::string_view spotName) {
    if (TMineGroupData* g = Group(groupName)) g->FreePositions.emplace_back(spotName);
}

void TMineObjectClass::AssignRandomPositions(std::string_view groupName) {
    TMineGroupData* g = Group(groupName);
    if (!g) return;
    // Each drawn name leaves the free list, so one entry can't be drawn twice. With a
    // PositionCount of 5 and three free names, all three become used. Names already used are not
    // counted, so a second call without clearing would activate more spots than PositionCount.
    for (int32_t i = 0; i < g->PositionCount && !g->FreePositions.empty(); ++i)
        UseFreePosition(*g, size_t(Draw(g->FreePositions.size())));
}

bool TMineObjectClass::IsPositionUsed(std::string_view groupName, std::string_view spotName) const {
    const TMineGroupData* g = FindGroup(groupName);
    return g && std::find(g->UsedPositions.begin(), g->UsedPositions.end(), spotName) != g->UsedPositions.end();
}

void TMineObjectClass::MovePosition(std::string_view groupName, std::string_view spotName) {
    TMineGroupData* g = Group(groupName);
    if (!g) return;
    auto it = std::find(g->UsedPositions.begin(), g->UsedPositions.end(), spotName);
    // A name that is not in use changes nothing, and no other spot is activated for it.
    if (it == g->UsedPositions.end()) return;
    // The freed name goes back before the draw, so the free list can't be empty and the same spot
    // may be drawn again. The number of used spots stays the same. If the name is listed twice,
    // only its first entry moves.
    g->FreePositions.push_back(std::move(*it));
    g->UsedPositions.erase(it);
    UseFreePosition(*g, size_t(Draw(g->FreePositions.size())));
}

std::string TMineObjectClass::GetRandomMineName(std::string_view groupName) const {
    const TMineGroupData* g = FindGroup(groupName);
    if (!g) return {};
    // Draws 0 to 99 against ranges with an exclusive end. With 0 to 60 for the first kind and 60
    // to 90 for the second, 59 gives the first, 60 the second and 95 an empty name. Where ranges
    // overlap, the lower slot wins.
    const int32_t r = RandomInt(100);
    for (int i = 0; i < 5; ++i)
        if (g->MineStart[i] <= r && r < g->MineEnd[i]) return g->MineName[i].Str();
    return {};
}

int32_t TMineObjectClass::GetToolRate(std::string_view mineAndTool) const {
    for (const TToolRateData& d : toolRates_) {
        if (d.Name != mineAndTool) continue;
        // The ranges here are out of 10000. With 0 to 7000 in the first pair and 7000 to 9000 in
        // the second, a draw of 8000 gives slot 1 and 9500 gives -1.
        const int32_t r = RandomInt(10000);
        for (int32_t i = 0; i < 10; ++i)
            if (d.SFreq[i] <= r && r < d.EFreq[i]) return i;
        // The first row with the key decides alone: when its ranges miss, later rows with the same
        // key are not tried. The caller can't tell this -1 from that of an unknown key.
        return -1;
    }
    return -1;
}

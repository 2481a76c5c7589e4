/*
 * Reads the dynamic object table into a vector in row order and keeps a map from row name to
 * vector position for lookups. Both load routines clear the old records and end in Load, which
 * builds one record per row; ReadGuardPos and ReadEventItem unpack the cells that hold several
 * values split by colons. Lookups go by the row name, not by the Name column. The index holds
 * positions, so it stays right while the vector grows, but the two containers must be cleared
 * together.
 */
#include "gamedata/svDynamicObject.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "gamedata/svTableReader.h"

namespace {
const char* const kDynamicObjectFile = ".\\Init\\DynamicObject.Sdb";

// Object names travel in 18-byte fields elsewhere (chance owners, item slots), so a longer
// name loads but its gifts and drops are never matched.
constexpr size_t kShortNameLength = 18;

// Takes up to 20 x:y pairs and ignores what follows them. "1:0:0:-1" sets the cells (1, 0) and (0,
// -1). A 0:0 pair ends the list even when more pairs come after it.
void ReadGuardPos(TDynamicObjectData& d, std::string_view cell) {
    std::string_view rest = cell;
    for (int i = 0; i < 20; ++i) {
        auto [x, afterX] = SplitAtChar(rest, ':');
        auto [y, afterY] = SplitAtChar(afterX, ':');
        rest = afterY;
        const int32_t vx = StrToIntTrim(x), vy = StrToIntTrim(y);
        if (vx == 0 && vy == 0) return;
        // Only the low eight bits are kept, read as signed: -1 stays -1, while 200 becomes -56.
        d.GuardX[i] = int8_t(uint8_t(uint32_t(vx) & 0xFF));
        d.GuardY[i] = int8_t(uint8_t(uint32_t(vy) & 0xFF));
    }
}

// "name:count"; anything after a second ":" is ignored, an empty cell leaves the slot empty.
void ReadEventItem(TTableReader& t, TCheckItem& item, std::string_view row, std::string_view column) {
    // "key:2:9" gives the name key and the count 2; the second split cuts off the 9.
    const std::string cell = t.Str(row, column);
    if (cell.empty()) return;
    auto [name, rest] = SplitAtChar(cell, ':');
    t.SetText(item.Name, row, column, name);
    item.Count = StrToIntTrim(SplitAtChar(rest, ':').first);
}
}  // namespace

// Built once and handed out by reference. The strings must match those Load asks for, since cells
// are fetched by column name.
const std::vector<std::string_view>& TDynamicObjectClass::Columns() {
    static const std::vector<std::string_view> columns = {
        "Name",         "ViewName",        "Kind",          "Shape",        "Life",          "Armor",    "SOUNDEVENT",
        "SOUNDSPECIAL", "SoundStart",      "SoundDie",      "SStep0",       "SStep1",        "SStep2",   "EStep0",
        "EStep1",       "EStep2",          "GuardPos",      "EventItem",    "EventDropItem", "EventSay", "EventAnswer",
        "boRemove",     "OpennedInterval", "RegenInterval", "KeepInterval", "boRandom",      "Damage",   "EffectColor",
        "EventType",    "ShowInterval",    "HideInterval",  "boBlock",      "boMinimapShow",
    };
    return columns;
}

TDynamicObjectClass::TDynamicObjectClass() { LoadFromFile(kDynamicObjectFile); }

// The index points into the vector by position, so clearing one without the other would send
// lookups to wrong or absent records.
void TDynamicObjectClass::Clear() {
    objects_.clear();
    index_.clear();
}

void TDynamicObjectClass::LoadFromFile(std::string_view fileName) {
    Clear();
    TTableReader t;
    if (t.Open(fileName, Columns())) Load(t);
}

void TDynamicObjectClass::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    // No file is opened here; the usual path is passed along as the table's name.
    t.OpenBytes(bytes, kDynamicObjectFile, Columns());
    Load(t);
}

void TDynamicObjectClass::Load(TTableReader& t) {
    static const char* const kStepColumns[2][3] = {{"SStep0", "SStep1", "SStep2"}, {"EStep0", "EStep1", "EStep2"}};
    objects_.reserve(size_t(t.Count()));
    t.ForEachRow([&](const std::string& row) {
        // A fresh zeroed record for each row, so nothing carries over from the row before.
        TDynamicObjectData d{};
        const std::string name = t.Str(row, "Name");
        t.SetText(d.Name, row, "Name", name);
        // The length is that of the cell in bytes, so 18 passes and 19 is reported. A Hangul
        // syllable takes two bytes in CP949, which leaves room for nine. The row is loaded either
        // way.
        if (name.size() > kShortNameLength)
            ReportDataAlert(t.Name() + " : " + row + " : Name longer than 18 bytes; its gifts and drops never match");
        t.SetText(d.ViewName, row, "ViewName");
        // Narrowed to the low eight bits, so 258 would be stored as 2.
        d.Kind = uint8_t(t.Int(row, "Kind"));
        d.Shape = int16_t(t.Int(row, "Shape"));
        d.Life = t.Int(row, "Life");
        d.Armor = t.Int(row, "Armor");
        ReadSoundData(d.SOUNDEVENT, t.Str(row, "SOUNDEVENT"));
        ReadSoundData(d.SOUNDSPECIAL, t.Str(row, "SOUNDSPECIAL"));
        ReadSoundData(d.SoundStart, t.Str(row, "SoundStart"));
        ReadSoundData(d.SoundDie, t.Str(row, "SoundDie"));
        for (int i = 0; i < 3; ++i) {
            t.SetText(d.SStep[i], row, kStepColumns[0][i]);
            t.SetText(d.EStep[i], row, kStepColumns[1][i]);
        }
        ReadGuardPos(d, t.Str(row, "GuardPos"));
        ReadEventItem(t, d.EventItem, row, "EventItem");
        ReadEventItem(t, d.EventDropItem, row, "EventDropItem");
        t.SetText(d.EventSay, row, "EventSay");
        t.SetText(d.EventAnswer, row, "EventAnswer");
        d.boRemove = t.Bool(row, "boRemove");
        d.OpennedInterval = t.Int(row, "OpennedInterval");
        d.RegenInterval = t.Int(row, "RegenInterval");
        d.KeepInterval = t.Int(row, "KeepInterval");
        d.boRandom = t.Bool(row, "boRandom");
        d.Damage = t.Int(row, "Damage");
        d.EffectColor = t.Int(row, "EffectColor");
        d.EventType = t.Int(row, "EventType");
        d.ShowInterval = t.Int(row, "ShowInterval");
        d.HideInterval = t.Int(row, "HideInterval");
        d.boBlock = t.Bool(row, "boBlock");
        d.boMinimapShow = t.Bool(row, "boMinimapShow");
        // The record goes in first, because its index entry is the last position of the grown
        // vector. emplace keeps an existing key, so the first row of a repeated name is the one
        // found.
        objects_.push_back(d);
        // Like the keyed list: a blank or repeated row name stays in the list but is never found.
        if (!IsBlankName(row)) index_.emplace(row, objects_.size() - 1);
    });
}

// The map's keys are std::string, so the view is copied into a temporary for the search.
const TDynamicObjectData* TDynamicObjectClass::FindDynamicObject(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &objects_[it->second];
}

// The caller gets its own copy, which outlives a later reload, unlike the pointer from
// FindDynamicObject.
bool TDynamicObjectClass::GetDynamicObjectData(std::string_view name, TDynamicObjectData& out) const {
    if (const TDynamicObjectData* d = FindDynamicObject(name)) {
        out = *d;
        return true;
    }
    out = TDynamicObjectData{};
    WriteLogInfo("DynamicObjectData Not Found  " + std::string(name));
    return false;
}

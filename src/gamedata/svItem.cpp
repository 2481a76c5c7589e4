/*
 * Loads the item table, two smelting tables and the added-attribute tables, and serves copies of
 * their rows. The loaders append to vectors; for items a name index holds positions in the vector,
 * while smelting rows are searched in order and attribute rows are picked by number. The item
 * lookups share one index search, and two of them also ask the shared random object whether the
 * item is granted at all. A full load clears everything first, whereas the loads from bytes add to
 * what is there. A failed item or smelting lookup leaves a blank record in the caller's output.
 */
#include "gamedata/svItem.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svRandom.h"
#include "gamedata/svTableReader.h"

#include <fmt/format.h>

namespace {
const char* const kItemFile = ".\\Init\\Item.SDB";
const char* const kSmeltFile = ".\\Init\\SmeltItem.SDB";
const char* const kSmeltFile2 = ".\\Init\\SmeltItem2.SDB";

// Goes through unsigned arithmetic because negating INT32_MIN as a signed number is undefined;
// here it simply yields INT32_MIN again.
int32_t Negated(int32_t v) { return int32_t(0u - uint32_t(v)); }

// Table number of an item's added attributes: the letter by wear slot, the digit by role.
int AddAttribTableOf(uint8_t wearPos, uint8_t roleType) {
    // Five wear slots with four roles each give tables 0 to 19. Slot 8 with role 3 gives 1 * 4 + 2
    // = 6.
    int letter;
    switch (wearPos) {
    case 6: letter = 0; break;
    case 8: letter = 1; break;
    case 1: letter = 2; break;
    case 3: letter = 3; break;
    case 9: letter = 4; break;
    // Other slots have no added attributes; GetAddAttribData treats -1 as no data.
    default: return -1;
    }
    if (roleType < 1 || roleType > 4) return -1;
    return letter * 4 + (roleType - 1);
}

// Undoes the numbering of AddAttribTableOf: table 6 has letter 'A' + 1 and digit '1' + 2, so its
// file is ".\AdditionalAttrib\B3.SDB". The two functions must change together.
std::string AddAttribFileName(int table) {
    std::string name = ".\\AdditionalAttrib\\";
    name += char('A' + table / 4);
    name += char('1' + table % 4);
    name += ".SDB";
    return name;
}
}  // namespace

// Each name here is read by LoadItems under the same spelling, so a new column belongs in both
// places. The views point at string literals and stay valid for the whole run.
const std::vector<std::string_view>& TItemClass::ItemColumns() {
    static const std::vector<std::string_view> columns = {
        "ViewName",    "SoundEvent",   "SoundDrop",     "NeedGrade",   "Color",        "Kind",        "WearPos",
        "WearShape",   "HitMotion",    "HitType",       "DamageBody",  "DamageHead",   "DamageArm",   "DamageLeg",
        "ArmorBody",   "ArmorHead",    "ArmorArm",      "ArmorLeg",    "AttackSpeed",  "Recovery",    "Avoid",
        "Accuracy",    "KeepRecovery", "Durability",    "Abrasion",    "Price",        "BuyPrice",    "RepairPrice",
        "Shape",       "ActionImage",  "boDouble",      "boColoring",  "Sex",          "NameParam1",  "NameParam2",
        "Attribute",   "Grade",        "Material",      "boUpgrade",   "JobKind",      "MaxUpgrade",  "boDurability",
        "ToolConst",   "SuccessRate",  "Desc",          "boTalentExp", "NeedItem",     "NotHaveItem", "DelItem",
        "AddItem",     "boNotTrade",   "boNotExchange", "boNotDrop",   "boNotSSamzie", "boNotSkill",  "cLife",
        "SpecialKind", "boPower",      "DecDelay",      "DecSize",     "ServerId",     "X",           "Y",
        "RoleType",
    };
    return columns;
}

const std::vector<std::string_view>& TItemClass::SmeltColumns() {
    static const std::vector<std::string_view> columns = {"NeedItem", "Price"};
    return columns;
}

const std::vector<std::string_view>& TItemClass::AddAttribColumns() {
    // Built once from AddAttribFields, the same list LoadAddAttrib walks, so the expected columns
    // and the ones read cannot drift apart.
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> c;
        for (const TAddAttribField& f : AddAttribFields) c.push_back(f.Column);
        return c;
    }();
    return columns;
}

TItemClass::TItemClass() { LoadFromFile(); }

// Also forgets the miss counts and the wear slots already reported, so both start afresh with the
// new tables.
void TItemClass::Clear() {
    items_.clear();
    index_.clear();
    smelt_.clear();
    smelt2_.clear();
    for (auto& t : addAttrib_) t.clear();
    misses_.Clear();
    badWearPosReported_.clear();
}

// Clears first because the loaders only append. A table that does not open stays empty and the
// others still load.
void TItemClass::LoadFromFile() {
    Clear();
    TTableReader t;
    if (t.Open(kItemFile, ItemColumns())) LoadItems(t);
    if (t.Open(kSmeltFile, SmeltColumns())) LoadSmelt(t, smelt_);
    if (t.Open(kSmeltFile2, SmeltColumns())) LoadSmelt(t, smelt2_);
    for (int i = 0; i < kAddAttribTables; ++i)
        if (t.Open(AddAttribFileName(i), AddAttribColumns())) LoadAddAttrib(t, addAttrib_[i]);
}

// Does not clear: rows join the items already loaded, and a name that is present already keeps
// leading to its earlier row.
void TItemClass::LoadItemsFromBytes(std::string_view bytes) {
    TTableReader t;
    t.OpenBytes(bytes, kItemFile, ItemColumns());
    LoadItems(t);
}

// A table number out of range is ignored. Rows are appended here too, so on a filled table they
// get the numbers after the existing ones.
void TItemClass::LoadAddAttribFromBytes(int table, std::string_view bytes) {
    if (table < 0 || table >= kAddAttribTables) return;
    TTableReader t;
    t.OpenBytes(bytes, AddAttribFileName(table), AddAttribColumns());
    LoadAddAttrib(t, addAttrib_[table]);
}

// Turns each named row into an item record. Order matters in places: JobKind is read before the
// material text, since it decides on the registration, and the index entry is made after the push.
void TItemClass::LoadItems(TTableReader& t) {
    const int32_t rows = t.Count();
    // Growing the vector moves the records. The index survives that because it stores positions,
    // but a pointer from FindItem does not.
    items_.reserve(items_.size() + size_t(rows));
    for (int32_t i = 0; i < rows; ++i) {
        const std::string row = t.RowName(i);
        if (row.empty()) continue;
        if (row.size() > TItemData().Name.kMaxLength) {
            // A cut name would be found under a name it does not carry; refuse the row.
            ReportDataAlert(t.Name() + ": item name " + row + " is longer than 18 bytes; row skipped");
            continue;
        }
        TItemData d{};
        d.Name.Set(row);
        t.SetText(d.ViewName, row, "ViewName");
        ReadSoundData(d.SoundEvent, t.Str(row, "SoundEvent"));
        ReadSoundData(d.SoundDrop, t.Str(row, "SoundDrop"));
        d.NeedGrade = t.Int(row, "NeedGrade");
        d.Color = uint8_t(t.Int(row, "Color"));
        d.Kind = uint8_t(t.Int(row, "Kind"));
        d.WearPos = uint8_t(t.Int(row, "WearPos"));
        d.WearShape = uint8_t(t.Int(row, "WearShape"));
        d.HitMotion = uint8_t(t.Int(row, "HitMotion"));
        d.HitType = uint8_t(t.Int(row, "HitType"));
        TLifeData& l = d.LifeData;
        l.DamageBody = t.Int(row, "DamageBody");
        l.DamageHead = t.Int(row, "DamageHead");
        l.DamageArm = t.Int(row, "DamageArm");
        l.DamageLeg = t.Int(row, "DamageLeg");
        l.ArmorBody = t.Int(row, "ArmorBody");
        l.ArmorHead = t.Int(row, "ArmorHead");
        l.ArmorArm = t.Int(row, "ArmorArm");
        l.ArmorLeg = t.Int(row, "ArmorLeg");
        // Attack speed and recovery are stored with the sign turned, so a cell of 5 becomes -5;
        // the other combat figures keep the sign of the table.
        l.AttackSpeed = Negated(t.Int(row, "AttackSpeed"));
        l.Recovery = Negated(t.Int(row, "Recovery"));
        l.Avoid = t.Int(row, "Avoid");
        l.Accuracy = t.Int(row, "Accuracy");
        l.KeepRecovery = t.Int(row, "KeepRecovery");
        d.Durability = t.Int(row, "Durability");
        // A carried piece keeps its durability in 16 bits; a saved one would come back changed.
        if (d.Durability < 0 || d.Durability > UINT16_MAX)
            ReportDataAlert(t.Name() + " : " + row + " : Durability : " + std::to_string(d.Durability) +
                            " is outside 0..65535, saved pieces keep " + (d.Durability < 0 ? "0" : "65535"));
        // An item taken from the table starts undamaged.
        d.CurDurability = d.Durability;
        d.Abrasion = t.Int(row, "Abrasion");
        d.Price = t.Int(row, "Price");
        d.BuyPrice = t.Int(row, "BuyPrice");
        // A buy price of 0 means none was given, so Price is used; the stored value is 0 only if
        // Price is 0 as well.
        if (d.BuyPrice == 0) d.BuyPrice = d.Price;
        d.RepairPrice = t.Int(row, "RepairPrice");
        // One piece by default; GetCheckItemData and GetChanceItemData put their own count over
        // it.
        d.Count = 1;
        d.Shape = int16_t(t.Int(row, "Shape"));
        d.ActionImage = int16_t(t.Int(row, "ActionImage"));
        d.boDouble = t.Bool(row, "boDouble");
        d.boColoring = t.Bool(row, "boColoring");
        d.Sex = t.Int(row, "Sex");
        t.SetText(d.NameParam1, row, "NameParam1");
        t.SetText(d.NameParam2, row, "NameParam2");
        d.Attribute = t.Int(row, "Attribute");
        d.Grade = t.Int(row, "Grade");
        d.boUpgrade = t.Bool(row, "boUpgrade");
        d.JobKind = uint8_t(t.Int(row, "JobKind"));
        d.MaxUpgrade = uint8_t(t.Int(row, "MaxUpgrade"));
        d.boDurability = t.Bool(row, "boDurability");
        d.ToolConst = t.Int(row, "ToolConst");
        d.SuccessRate = uint8_t(t.Int(row, "SuccessRate"));
        t.SetText(d.Desc, row, "Desc");
        d.boTalentExp = t.Bool(row, "boTalentExp");
        const std::string material = t.Str(row, "Material");
        // The whole text is registered under the item's name for job kinds 1 to 4 only, and only
        // if the material registry exists by now. The list read below parses the same text into
        // the item's own slots.
        if (!material.empty() && d.JobKind >= 1 && d.JobKind <= 4 && ItemMaterialClass)
            ItemMaterialClass->Register(d.JobKind, row, material);
        t.ReadItemList(d.Material, 4, row, "Material", material);
        t.ReadItemList(d.NeedItem, 4, row, "NeedItem", t.Str(row, "NeedItem"));
        t.ReadItemList(d.NotHaveItem, 4, row, "NotHaveItem", t.Str(row, "NotHaveItem"));
        t.ReadItemList(d.DelItem, 4, row, "DelItem", t.Str(row, "DelItem"));
        t.ReadItemList(d.AddItem, 4, row, "AddItem", t.Str(row, "AddItem"));
        d.boNotTrade = t.Bool(row, "boNotTrade");
        d.boNotExchange = t.Bool(row, "boNotExchange");
        d.boNotDrop = t.Bool(row, "boNotDrop");
        d.boNotSSamzie = t.Bool(row, "boNotSSamzie");
        d.boNotSkill = t.Bool(row, "boNotSkill");
        d.cLife = t.Int(row, "cLife");
        d.SpecialKind = t.Int(row, "SpecialKind");
        d.boPower = t.Bool(row, "boPower");
        d.DecDelay = t.Int(row, "DecDelay");
        d.DecSize = t.Int(row, "DecSize");
        d.ServerId = t.Int(row, "ServerId");
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.RoleType = uint8_t(t.Int(row, "RoleType"));
        items_.push_back(d);
        // Like the keyed list: a blank or repeated name stays in the list but is never found.
        if (!IsBlankName(row) && !index_.emplace(row, int32_t(items_.size() - 1)).second)
            ReportRepeatedRow(t.Name(), row);
    }
}

// Used for both smelting tables. NeedItem is a single entry, so it is passed as a list of length
// one.
void TItemClass::LoadSmelt(TTableReader& t, std::vector<TSmeltItemData>& rows) {
    t.ForEachRow([&](const std::string& row) {
        TSmeltItemData s{};
        t.SetText(s.Name, row, "Name", row);
        t.ReadItemList(&s.NeedItem, 1, row, "NeedItem", t.Str(row, "NeedItem"));
        s.Price = t.Int(row, "Price");
        rows.push_back(s);
    });
}

// Row order carries meaning here: GetAddAttribData picks a row by its position, so dropping or
// sorting rows would change which attributes an item gets.
void TItemClass::LoadAddAttrib(TTableReader& t, std::vector<TAdditionalAttribData>& rows) {
    t.ForEachRow([&](const std::string& row) {
        TAdditionalAttribData a{};
        for (const TAddAttribField& f : AddAttribFields) {
            const std::string cell = t.Str(row, f.Column);
            // A cell reads value:grade. "12:3" gives value 12, or -12 for a field marked Negated,
            // and grade 3; anything after a second colon is dropped.
            auto [value, rest] = SplitAtChar(cell, ':');
            auto [grade, ignored] = SplitAtChar(rest, ':');
            (void)ignored;
            TAddAttribPair& p = a.*(f.Pair);
            int32_t v = StrToIntTrim(value);
            p.Value = f.Negated ? Negated(v) : v;
            p.Grade = uint8_t(StrToIntTrim(grade));
        }
        rows.push_back(a);
    });
}

// The pointer leads into the item vector and is good only until the next load or clear. Null means
// not found, and no miss is counted here.
const TItemData* TItemClass::FindItem(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &items_[size_t(it->second)];
}

bool TItemClass::GetItemData(std::string_view name, TItemData& out) const {
    if (const TItemData* d = FindItem(name)) {
        out = *d;
        return true;
    }
    // Overwrites whatever the caller had in out, so the data of an earlier item cannot be mistaken
    // for this one.
    out = TItemData{};
    // An empty name still fails but is not counted as a miss.
    if (!name.empty()) CountMiss(name);
    return false;
}

void TItemClass::CountMiss(std::string_view name) const { misses_.Count(name, TickClock::Ticks()); }

void TItemClass::LogMissCounts(uint32_t tick) const { misses_.LogCounts(tick); }

namespace {
// Scans from the front, so the first row of a repeated name wins. A miss blanks out and writes a
// log line each time, with missLine telling which of the two tables was searched.
bool FindSmelt(const std::vector<TSmeltItemData>& rows, std::string_view name, TSmeltItemData& out,
               const char* missLine) {
    for (const TSmeltItemData& s : rows) {
        if (s.Name == name) {
            out = s;
            return true;
        }
    }
    out = TSmeltItemData{};
    WriteLogInfo(missLine + std::string(name));
    return false;
}
}  // namespace

bool TItemClass::GetSmeltItemData(std::string_view name, TSmeltItemData& out) const {
    return FindSmelt(smelt_, name, out, "SmeltItemData Not Found  ");
}

bool TItemClass::GetSmeltItemData2(std::string_view name, TSmeltItemData& out) const {
    return FindSmelt(smelt2_, name, out, "SmeltItemData Not Found 2  ");
}

// Grants the item of a check slot if it exists and the chance falls well. A missing name gets its
// own log line here instead of going to the miss counter, so FindItem is used and not GetItemData.
bool TItemClass::GetCheckItemData(std::string_view objectName, const TCheckItem& slot, TItemData& out) const {
    const std::string_view name = slot.Name.View();
    const TItemData* d = FindItem(name);
    if (!d) {
        out = TItemData{};
        WriteLogInfo("CheckItemData Not Found  " + std::string(name));
        return false;
    }
    // Asked only for an item that exists. RandomClass is used without a null test, so it must be
    // set up before the first call.
    if (!RandomClass->CheckChance(name, objectName)) {
        out = TItemData{};
        return false;
    }
    out = *d;
    out.Count = slot.Count;
    return true;
}

// The text has the form name:color:count. "Sword:3:10" gives the item Sword with color 3 and a
// count of 10, replacing the color of the table and the default count of 1.
bool TItemClass::GetChanceItemData(std::string_view text, std::string_view objectName, TItemData& out) const {
    auto [name, rest] = SplitAtChar(text, ':');
    auto [color, rest2] = SplitAtChar(rest, ':');
    auto [count, ignored] = SplitAtChar(rest2, ':');
    (void)ignored;
    if (!GetItemData(name, out)) return false;
    if (!RandomClass->CheckChance(name, objectName)) {
        // The lookup has already filled out, so it is blanked again; the caller sees the same
        // result for a lost chance as for an unknown name.
        out = TItemData{};
        return false;
    }
    out.Color = uint8_t(StrToIntTrim(color));
    out.Count = StrToIntTrim(count);
    return true;
}

// Fills AddAttribData from the item's own wear slot, role and attribute number, so those must be
// set before the call. On false the item is left unchanged.
bool TItemClass::GetAddAttribData(TItemData& item) const {
    if (item.Name.Empty() || item.AddAttrib == 0) return false;
    const int table = AddAttribTableOf(item.WearPos, item.RoleType);
    if (table < 0) return false;
    const auto& rows = addAttrib_[table];
    // Also covers a table that was not loaded: with no rows, any number from 1 up is refused.
    if (rows.size() < item.AddAttrib) return false;
    // Attribute numbers start at 1 because 0 means none; number 1 is row 0.
    item.AddAttribData = rows[item.AddAttrib - 1u];
    return true;
}

// The highest attribute number that GetAddAttribData accepts for this table, or 0 when there is no
// such table.
int32_t TItemClass::AddAttribRowCount(int table) const {
    if (table < 0 || table >= kAddAttribTables) return 0;
    return int32_t(addAttrib_[table].size());
}

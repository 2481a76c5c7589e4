/*
 * Builds the table of monster kinds in memory and answers lookups by name. A load clears the
 * table, opens the reader and hands it to Load, which turns each accepted row into one boxed
 * record in records_ and points index_ at it. Item shapes come from ItemClass, attack arts from
 * MagicClass, and the HaveItem chances go to RandomClass instead of the record, so those globals
 * must be ready before a load. GetMonsterData counts failed lookups in misses_, while FindMonster
 * stays silent. AcceptKindRowName and ReadHaveItemList also serve the NPC table.
 */
#include "gamedata/svMonster.h"

#include "frame/SVLog.h"
#include "frame/uColor.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svRandom.h"
#include "gamedata/svTableReader.h"
#include "platform/TickClock.h"
#include "world/BasicData.h"

#include <algorithm>

namespace {
const char* const kMonsterFile = ".\\Init\\Monster.SDB";
constexpr int kMaxChanceSlots = 10;

namespace Layout = BasicDataLayout;
// The two feature bytes behind the state that the layout has no name for.
constexpr size_t kSexFlag = Layout::kState + 1;
constexpr size_t kMotionKind = Layout::kState + 2;
// The sex and motion bytes must lie directly before the appearance pairs; a layout change that
// moves them stops the build here instead of writing to wrong offsets.
static_assert(kMotionKind + 1 == Layout::kAppearance);
static_assert(sizeof(TMonsterLook) == Layout::kFeatureSize + 4);

constexpr uint8_t kPlainMotion = 30;

// Offsets count from the start of the basic data, but Feature begins at the feature block, hence
// the subtraction: with a block that starts at 8, offset 10 lands in Feature[2]. Callers must pass
// offsets inside the block's 48 bytes.
void PutByte(TMonsterLook& look, size_t offset, uint8_t v) { look.Feature[offset - Layout::kFeatureBlock] = v; }
// Low byte first, whatever the host's byte order: 0x1234 is stored as 0x34, then 0x12.
void PutWord(TMonsterLook& look, size_t offset, uint16_t v) {
    PutByte(look, offset, uint8_t(v & 0xFF));
    PutByte(look, offset + 1, uint8_t(v >> 8));
}

// The motion kind a player figure holding a weapon of this hit type shows.
uint8_t MotionOfHitType(uint8_t hitType) {
    switch (hitType) {
    case 0: return 31;
    case 1: return 38;
    case 2: return 37;
    case 3:
    case 4: return 33;
    case 5: return 34;
    case 6: return 32;
    case 8: return 50;
    default: return kPlainMotion;
    }
}

// Worn slot of each look column; slot 5 has no column and stays empty.
struct TWornColumn {
    std::string_view Column;
    int Slot;
    bool ItemColour;  // the item's own colour instead of the cell's
};
// The column names must match LookColumns letter for letter, since TLookColumns::Str gives an
// empty text for a name it does not find there, with no alert.
constexpr TWornColumn kWornColumns[] = {
    {"arr_body", 0, false},  {"arr_gloves", 1, false},        {"arr_upunderwear", 2, true},
    {"arr_shoes", 3, false}, {"arr_downunderwear", 4, false}, {"arr_upoverwear", 6, false},
    {"arr_hair", 7, false},  {"arr_cap", 8, false},           {"arr_weapon", 9, false},
};

// Which look columns the file has; a missing one is reported once and reads as empty.
class TLookColumns {
public:
    // Must run before the first Str call: it sizes present_, whose flags stand in the same order
    // as LookColumns.
    void Check(TTableReader& t) {
        const auto& columns = TMonsterClass::LookColumns();
        present_.assign(columns.size(), true);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (t.Db().GetFieldIndex(columns[i]) >= 0) continue;
            present_[i] = false;
            ReportDataAlert(t.Name() + " : Field Not Found : " + std::string(columns[i]));
        }
    }
    std::string Str(TTableReader& t, std::string_view row, std::string_view column) const {
        const auto& columns = TMonsterClass::LookColumns();
        const auto it = std::find(columns.begin(), columns.end(), column);
        if (it == columns.end() || !present_[size_t(it - columns.begin())]) return {};
        return t.Str(row, column);
    }

private:
    std::vector<bool> present_;
};

// Fills the look bytes of a player figure. The record starts zeroed, so a slot whose cell is empty
// or names an unknown item keeps shape and colour 0.
void BuildLook(TTableReader& t, const TLookColumns& cols, std::string_view row, TMonsterData& d) {
    TMonsterLook& look = d.MonsterLook;
    PutByte(look, Layout::kRace, RACE_MONSTER);
    PutByte(look, kSexFlag, cols.Str(t, row, "sex") == "TRUE" ? 1 : 0);
    // Set before the loop because the arr_weapon cell may replace it; a figure with no known
    // weapon keeps 30.
    PutByte(look, kMotionKind, kPlainMotion);
    for (const TWornColumn& w : kWornColumns) {
        const std::string cell = cols.Str(t, row, w.Column);
        if (cell.empty()) continue;
        const auto [name, colour] = SplitAtChar(cell, ':');
        TItemData item;
        if (!ItemClass->GetItemData(name, item)) continue;
        // Two bytes a slot, shape then colour: slot 9, the weapon, goes to kAppearance + 18 and +
        // 19.
        const size_t at = Layout::kAppearance + 2 * size_t(w.Slot);
        PutByte(look, at, item.WearShape);
        // Only the low eight bits of the cell's number are kept, so a colour of 300 becomes 44.
        PutByte(look, at + 1, w.ItemColour ? item.Color : uint8_t(StrToIntTrim(colour)));
        if (w.Column == "arr_weapon") PutByte(look, kMotionKind, MotionOfHitType(item.HitType));
    }
    const std::string groupKey = cols.Str(t, row, "GroupKey");
    // Keeps the low 16 bits: 65537 becomes 1, and -1 becomes 65535.
    PutWord(look, Layout::kGroupKey, uint16_t(uint32_t(StrToIntTrim(groupKey)) & 0xFFFF));
    PutWord(look, Layout::kColourWord, WinRGB(25, 25, 25));
    t.SetText(d.GuildName, row, "Guild", cols.Str(t, row, "Guild"));
}

void ReadFallItems(TTableReader& t, std::string_view row, TMonsterData& d) {
    constexpr int slots = int(sizeof(TMonsterData::FallItem) / sizeof(TFallItem));
    TChanceListEntry entries[slots];
    const std::string cell = t.Str(row, "FallItem");  // the entries point into it
    const int n = ReadChanceItemList(cell, entries, slots);
    for (int i = 0; i < n; ++i) {
        t.SetText(d.FallItem[i].Name, row, "FallItem", entries[i].Name);
        d.FallItem[i].Count = entries[i].Count;
        // Stays in the record, unlike the HaveItem chances, which go to RandomClass. Slots past
        // the last entry keep their zero count and chance.
        d.FallItem[i].Chance = entries[i].Chance;
    }
}

// A percent cut of the damage taken: a cell outside 0..100 is a fault of the table, and is
// taken at the nearer end so that no hit can overflow.
int32_t ReadDamageCut(TTableReader& t, std::string_view row, std::string_view column) {
    const int32_t v = t.Int(row, column);
    const int32_t kept = std::clamp(v, 0, 100);
    if (kept != v)
        ReportDataAlert(t.Name() + " : " + std::string(row) + " : " + std::string(column) + " : " + std::to_string(v) +
                        " outside 0..100, taken as " + std::to_string(kept));
    return kept;
}

void ReadAttackMagic(TTableReader& t, std::string_view row, TMonsterData& d) {
    const std::string cell = t.Str(row, "AttackMagic");
    if (cell.empty()) return;
    const auto [name, rest] = SplitAtChar(cell, ':');
    int32_t skill = 0;
    // A bad skill number is reported but does not drop the art: the lookup by name still follows.
    if (!TryStrToIntTrim(rest, skill))
        ReportDataAlert(t.Name() + " : " + std::string(row) + " : AttackMagic : skill \"" + std::string(rest) +
                        "\" is not a number, read as 0");
    MagicClass->GetMagicData(name, d.AttackMagic, skill);
}
}  // namespace

// Takes three fields a round and moves on to what follows them: "GOLD:5:10:SWORD:1:0" gives {GOLD,
// 5, 10} and {SWORD, 1, 1}. The names are views, so the text must outlive the entries in out.
int ReadChanceItemList(std::string_view text, TChanceListEntry* out, int slots) {
    int filled = 0;
    std::string_view rest = text;
    while (filled < slots && !rest.empty()) {
        const auto [name, afterName] = SplitAtChar(rest, ':');
        const auto [count, afterCount] = SplitAtChar(afterName, ':');
        const auto [chance, afterChance] = SplitAtChar(afterCount, ':');
        if (name.empty() || count.empty()) break;
        const int32_t n = StrToIntTrim(count);
        // A faulty entry ends the list instead of being skipped: "A:1:5:B:0:5:C:1:5" gives A
        // alone, as B's count is below 1 and C is not reached.
        if (n < 1 || chance.empty()) break;
        out[filled++] = TChanceListEntry{name, n, std::max<int32_t>(StrToIntTrim(chance), 1)};
        rest = afterChance;
    }
    return filled;
}

bool AcceptKindRowName(TTableReader& t, std::string_view row, bool repeated) {
    const std::string name(row);
    if (IsBlankName(row)) {
        ReportDataAlert(t.Name() + ": blank row name; row skipped");
        return false;
    }
    if (row.size() > FixedText<19>::kMaxLength) {
        ReportDataAlert(t.Name() + ": name " + name + " is longer than 18 bytes; row skipped");
        return false;
    }
    // The caller looks the name up in its own index. Without this refusal the second record would
    // join records_, yet emplace would leave the index on the first, so no lookup by name could
    // reach it.
    if (repeated) {
        ReportDataAlert(t.Name() + ": name " + name + " repeated; the first row is kept");
        return false;
    }
    return true;
}

void ReadHaveItemList(TTableReader& t, std::string_view row, TCheckItem* items, int slots) {
    TChanceListEntry entries[kMaxChanceSlots];
    const std::string cell = t.Str(row, "HaveItem");  // the entries point into it
    // Bounds both the buffer and the caller's array: a slots value of 20 reads at most 10 entries
    // and a negative one reads none. Slots past the last entry are left as they were.
    const int n = ReadChanceItemList(cell, entries, std::clamp(slots, 0, kMaxChanceSlots));
    for (int i = 0; i < n; ++i) {
        t.SetText(items[i].Name, row, "HaveItem", entries[i].Name);
        items[i].Count = entries[i].Count;
        // Registered under the stored name: the drop code asks with the slot's name.
        RandomClass->AddChance(items[i].Name.View(), row, entries[i].Chance);
    }
}

// Load fetches each of these by name, so an entry renamed here must be renamed there too.
const std::vector<std::string_view>& TMonsterClass::Columns() {
    static const std::vector<std::string_view> columns = {
        "ViewName",
        "SoundStart",
        "SoundNormal",
        "SoundAttack",
        "SoundDie",
        "SoundStructed",
        "Animate",
        "WalkSpeed",
        "Damage",
        "DamageHead",
        "DamageArm",
        "DamageLeg",
        "AttackSpeed",
        "Avoid",
        "Accuracy",
        "Recovery",
        "SpendLife",
        "Armor",
        "HitArmor",
        "Life",
        "Shape",
        "boViewHuman",
        "boAutoAttack",
        "boGoodHeart",
        "boAttack",
        "EscapeLife",
        "ViewWidth",
        "boChangeTarget",
        "boBoss",
        "boVassal",
        "VassalCount",
        "ActionWidth",
        "FallItem",
        "HaveItem",
        "AttackType",
        "AttackMagic",
        "HaveMagic",
        "SpellResistRate",
        "Virtue",
        "VirtueLevel",
        "RegenInterval",
        "boSeller",
        "boHit",
        "boNotBowHit",
        "boIce",
        "boControl",
        "boRightRemove",
        "XControl",
        "YControl",
        "boRandom",
        "boPK",
        "EventType",
        "ShortExp",
        "RiseShortExp",
        "LongExp",
        "RiseLongExp",
        "HandExp",
        "LimitSkill",
        "ArmorWHPercent",
        "EffectStart",
        "EffectStructed",
        "EffectEnd",
        "FallItemRandomCount",
        "FirstDir",
        "MonType",
    };
    return columns;
}

// Kept apart from Columns, so opening a file does not ask for these; Load checks them only when a
// row needs them. Positions matter: TLookColumns uses them to index its flags.
const std::vector<std::string_view>& TMonsterClass::LookColumns() {
    static const std::vector<std::string_view> columns = {
        "sex",      "arr_body", "arr_gloves", "arr_upunderwear", "arr_shoes", "arr_downunderwear", "arr_upoverwear",
        "arr_hair", "arr_cap",  "arr_weapon", "GroupKey",        "Guild",
    };
    return columns;
}

TMonsterClass::TMonsterClass() { LoadFromFile(); }
TMonsterClass::~TMonsterClass() = default;

// Destroys the records, so pointers and references handed out by FindMonster, GetMonsterData or
// MonsterAt dangle afterwards; index_ holds raw pointers to them and must be emptied with them.
void TMonsterClass::Clear() {
    index_.clear();
    records_.clear();
    misses_.Clear();
}

void TMonsterClass::LoadFromFile() {
    Clear();
    TTableReader t;
    // When the file cannot be opened the table stays empty, as the old rows are already gone.
    if (t.Open(kMonsterFile, Columns())) Load(t);
}

void TMonsterClass::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    t.OpenBytes(bytes, kMonsterFile, Columns());
    Load(t);
}

void TMonsterClass::Load(TTableReader& t) {
    // The look columns matter only to player-looking kinds: a file without such kinds need
    // not carry them.
    TLookColumns look;
    bool anyLook = false;
    // A separate pass, because the columns must be checked before the first BuildLook. It also
    // sees rows the main pass will refuse, and stops reading cells once one kind has a MonType
    // other than 0.
    t.ForEachRow([&](const std::string& row) { anyLook = anyLook || t.Int(row, "MonType") != 0; });
    if (anyLook) look.Check(t);

    t.ForEachRow([&](const std::string& row) {
        if (!AcceptKindRowName(t, row, index_.find(row) != index_.end())) return;
        auto rec = std::make_unique<TMonsterData>();
        TMonsterData& d = *rec;
        d.Name.Set(row);
        t.SetText(d.ViewName, row, "ViewName");
        ReadSoundData(d.SoundStart, t.Str(row, "SoundStart"));
        ReadSoundData(d.SoundNormal, t.Str(row, "SoundNormal"));
        ReadSoundData(d.SoundAttack, t.Str(row, "SoundAttack"));
        ReadSoundData(d.SoundDie, t.Str(row, "SoundDie"));
        ReadSoundData(d.SoundStructed, t.Str(row, "SoundStructed"));
        d.Animate = t.Int(row, "Animate");
        d.WalkSpeed = t.Int(row, "WalkSpeed");
        d.Damage = t.Int(row, "Damage");
        d.DamageHead = t.Int(row, "DamageHead");
        d.DamageArm = t.Int(row, "DamageArm");
        d.DamageLeg = t.Int(row, "DamageLeg");
        d.AttackSpeed = t.Int(row, "AttackSpeed");
        d.Avoid = t.Int(row, "Avoid");
        d.Accuracy = t.Int(row, "Accuracy");
        d.Recovery = t.Int(row, "Recovery");
        d.SpendLife = t.Int(row, "SpendLife");
        d.Armor = t.Int(row, "Armor");
        d.HitArmor = ReadDamageCut(t, row, "HitArmor");
        d.Life = t.Int(row, "Life");
        d.Shape = t.Int(row, "Shape");
        d.boViewHuman = t.Bool(row, "boViewHuman");
        d.boAutoAttack = t.Bool(row, "boAutoAttack");
        d.boGoodHeart = t.Bool(row, "boGoodHeart");
        d.boAttack = t.Bool(row, "boAttack");
        d.EscapeLife = t.Int(row, "EscapeLife");
        d.ViewWidth = t.Int(row, "ViewWidth");
        d.boChangeTarget = t.Bool(row, "boChangeTarget");
        d.boBoss = t.Bool(row, "boBoss");
        d.boVassal = t.Bool(row, "boVassal");
        d.VassalCount = t.Int(row, "VassalCount");
        d.ActionWidth = t.Int(row, "ActionWidth");
        ReadFallItems(t, row, d);
        ReadHaveItemList(t, row, d.HaveItem, int(std::size(d.HaveItem)));
        d.AttackType = uint8_t(t.Int(row, "AttackType"));
        ReadAttackMagic(t, row, d);
        t.SetText(d.HaveMagic, row, "HaveMagic");
        d.SpellResistRate = t.Int(row, "SpellResistRate");
        d.Virtue = t.Int(row, "Virtue");
        d.VirtueLevel = t.Int(row, "VirtueLevel");
        d.RegenInterval = t.Int(row, "RegenInterval");
        d.boSeller = t.Bool(row, "boSeller");
        d.boHit = t.Bool(row, "boHit");
        d.boNotBowHit = t.Bool(row, "boNotBowHit");
        d.boIce = t.Bool(row, "boIce");
        d.boControl = t.Bool(row, "boControl");
        d.boRightRemove = t.Bool(row, "boRightRemove");
        d.XControl = t.Int(row, "XControl");
        d.YControl = t.Int(row, "YControl");
        d.boRandom = t.Bool(row, "boRandom");
        d.boPK = t.Bool(row, "boPK");
        d.EventType = t.Int(row, "EventType");
        d.ShortExp = t.Int(row, "ShortExp");
        d.RiseShortExp = t.Int(row, "RiseShortExp");
        d.LongExp = t.Int(row, "LongExp");
        d.RiseLongExp = t.Int(row, "RiseLongExp");
        d.HandExp = t.Int(row, "HandExp");
        d.LimitSkill = t.Int(row, "LimitSkill");
        d.ArmorWHPercent = t.Int(row, "ArmorWHPercent");
        d.EffectStart = t.Int(row, "EffectStart");
        d.EffectStructed = t.Int(row, "EffectStructed");
        d.EffectEnd = t.Int(row, "EffectEnd");
        d.FallItemRandomCount = t.Int(row, "FallItemRandomCount");
        d.FirstDir = uint8_t(t.Int(row, "FirstDir"));
        d.MonType = t.Int(row, "MonType");
        // Needs MonType already read. The first pass made the same test, so look has been checked
        // by now; other kinds keep an empty look and guild name.
        if (d.MonType != 0) BuildLook(t, look, row, d);
        records_.push_back(std::move(rec));
        // rec is null after the move above, so the address is taken from the vector's last
        // element.
        index_.emplace(row, records_.back().get());
    });
}

const TMonsterData* TMonsterClass::FindMonster(std::string_view name) const {
    // Matches byte for byte, case included; the transparent hash lets a string_view be looked up
    // without building a string.
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

const TMonsterData* TMonsterClass::GetMonsterData(std::string_view name) const {
    const TMonsterData* found = FindMonster(name);
    // An empty name gives null with no line and no count. misses_ is mutable so that this const
    // lookup can count.
    if (!found && !name.empty()) misses_.Count(name, TickClock::Ticks());
    return found;
}

/*
 * Turns creation tables into lists of monster, NPC and dynamic object rows, from a file or from
 * bytes in memory. The public functions pair a column list with a row reader and hand both to
 * LoadFile or LoadBytes, which open the table and run the reader. Monster and NPC names are stored
 * as written, without a lookup. Dynamic object rows are resolved against the global game tables,
 * so the object, magic, item, monster and NPC tables must exist before those rows are read.
 */
#include "gamedata/svCreateRows.h"

#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svRandom.h"
#include "gamedata/svTableReader.h"

#include <algorithm>
#include <tuple>

namespace {
enum class NameTable { Magic, Item, Monster, Npc };

// Describes one list cell of a dynamic object row: its column, the five-slot array of the row it
// fills (as a member pointer, applied with r.*c.slots), and the table its names are checked
// against.
struct ListColumn {
    std::string_view column;
    TCheckItem (TCreateDynamicObjectData::*slots)[5];
    NameTable table;
    bool withChance;  // entries are name:count:chance
};

// The last value must agree with the cell's format. Read without chances, "A:1:50:B:2:30" would
// split into the entries A:1, 50:B and 2:30.
const ListColumn kListColumns[] = {
    {"NeedSkill", &TCreateDynamicObjectData::NeedSkill, NameTable::Magic, false},
    {"NeedItem", &TCreateDynamicObjectData::NeedItem, NameTable::Item, false},
    {"GiveItem", &TCreateDynamicObjectData::GiveItem, NameTable::Item, true},
    {"DropItem", &TCreateDynamicObjectData::DropItem, NameTable::Item, true},
    {"DropMop", &TCreateDynamicObjectData::DropMop, NameTable::Monster, false},
    {"CallNpc", &TCreateDynamicObjectData::CallNpc, NameTable::Npc, false},
};

// Martial arts and items are asked the way the rest of the server asks (a miss logs);
// creatures through their index only, so the rows a map reads again at every reset add no
// log lines for them.
bool KnownName(NameTable table, std::string_view name) {
    // The scratch records only satisfy the lookups' signatures; their contents are dropped and
    // just the found or not found result is used.
    switch (table) {
    case NameTable::Magic: {
        TMagicData scratch;
        return MagicClass->GetMagicData(name, scratch, 0);
    }
    case NameTable::Item: {
        TItemData scratch;
        return ItemClass->GetItemData(name, scratch);
    }
    case NameTable::Monster: return MonsterClass->FindMonster(name) != nullptr;
    case NameTable::Npc: return NpcClass->FindNpc(name) != nullptr;
    }
    return false;
}

// One flat ":" list into five slots: every entry takes a slot, known or not, so the data's
// slot numbers hold; an unknown or empty name leaves its slot empty and its numbers unread.
void ReadNamedList(TTableReader& t, std::string_view row, std::string_view owner, const ListColumn& c,
                   TCheckItem* slots) {
    // The cell must stay alive for the whole loop, because the name, count and chance are views
    // into its text.
    const std::string cell = t.Str(row, c.column);
    std::string_view rest = cell;
    // With chances, "Sword:1:50:Ring:2:0" fills slot 0 with Sword, count 1, and slot 1 with Ring,
    // count 2. Entries after the fifth are not read.
    for (int i = 0; i < 5 && !rest.empty(); ++i) {
        auto [name, afterName] = SplitAtChar(rest, ':');
        auto [count, afterCount] = SplitAtChar(afterName, ':');
        std::string_view chance;
        rest = afterCount;
        if (c.withChance) std::tie(chance, rest) = SplitAtChar(afterCount, ':');
        // By now rest already stands at the next entry, so skipping costs only this slot:
        // "::Ring:2" in a column without chances leaves slot 0 empty and puts Ring in slot 1.
        if (name.empty() || !KnownName(c.table, name)) continue;
        if (!slots[i].Name.Set(name)) {
            // A cut name would stand for another kind; keep the slot empty.
            slots[i] = TCheckItem{};
            t.ReportCut(row, c.column, decltype(slots[i].Name)::kMaxLength);
            continue;
        }
        slots[i].Count = StrToIntTrim(count);
        // The chance is not kept in the slot but registered with RandomClass under the item's name
        // and the object's kind. It is raised to at least 1, so a missing, zero or negative number
        // counts as 1. Without a RandomClass the slot is still filled and the chance is dropped.
        if (c.withChance && RandomClass) RandomClass->AddChance(name, owner, std::max(StrToIntTrim(chance), 1));
    }
}

// Up to five numbers; the first empty field ends the list.
void ReadPositions(int32_t (&out)[5], std::string_view cell) {
    // "10:20::40" sets the first two values and stops at the gap; the others keep what the caller
    // put there, which is 0 for a freshly made row. X and Y are read by separate calls, so a
    // shorter Y list leaves zeros beside the remaining X values.
    std::string_view rest = cell;
    for (int32_t& v : out) {
        auto [field, after] = SplitAtChar(rest, ':');
        if (field.empty()) return;
        v = StrToIntTrim(field);
        rest = after;
    }
}

void ReadMonsterRows(TTableReader& t, std::vector<TCreateMonsterData>& list) {
    // The readers clear the list themselves, so a reload replaces the old rows instead of adding
    // to them.
    list.clear();
    t.ForEachRow([&](const std::string& row) {
        TCreateMonsterData r{};
        t.SetText(r.MonsterName, row, "MonsterName");
        r.X = t.Int(row, "X");
        r.Y = t.Int(row, "Y");
        r.Width = t.Int(row, "Width");
        r.Count = t.Int(row, "Count");
        t.SetText(r.Member, row, "Member");
        r.Script = t.Int(row, "Script");
        list.push_back(r);
    });
}

void ReadNpcRows(TTableReader& t, std::vector<TCreateNpcData>& list) {
    list.clear();
    t.ForEachRow([&](const std::string& row) {
        TCreateNpcData r{};
        t.SetText(r.NpcName, row, "NpcName");
        r.X = t.Int(row, "X");
        r.Y = t.Int(row, "Y");
        r.Width = t.Int(row, "Width");
        r.Count = t.Int(row, "Count");
        r.Notice = t.Int(row, "Notice");
        t.SetText(r.BookName, row, "BookName");
        list.push_back(r);
    });
}

void ReadDynamicObjectRows(TTableReader& t, std::vector<TCreateDynamicObjectData>& list) {
    list.clear();
    t.ForEachRow([&](const std::string& row) {
        TCreateDynamicObjectData r{};
        const std::string kind = t.Str(row, "Name");
        // The definition table logs an unknown kind; the row is dropped.
        if (!DynamicObjectClass->GetDynamicObjectData(kind, r.ObjectData)) return;
        r.NeedAge = t.Int(row, "NeedAge");
        // The kind is passed as the owner of the chances, so two rows of the same kind register
        // theirs under the same owner.
        for (const ListColumn& c : kListColumns) ReadNamedList(t, row, kind, c, r.*c.slots);
        ReadPositions(r.X, t.Str(row, "X"));
        ReadPositions(r.Y, t.Str(row, "Y"));
        // The drop position is narrowed to 16 signed bits, unlike X and Y: 40000 would become
        // -25536.
        r.DropX = int16_t(t.Int(row, "DropX"));
        r.DropY = int16_t(t.Int(row, "DropY"));
        r.Script = t.Int(row, "Script");
        r.Width = t.Int(row, "Width");
        // The event type comes from the kind's definition, not from a column of this table, so it
        // can be copied only after the lookup above has filled ObjectData.
        r.EventType = r.ObjectData.EventType;
        r.boDelay = t.Bool(row, "boDelay");
        list.push_back(r);
    });
}

// Row is deduced from both the list and the reader, so a reader paired with the wrong list does
// not compile. When the file does not open the reader is not run, and the list keeps its earlier
// rows.
template <class Row>
bool LoadFile(std::string_view fileName, const std::vector<std::string_view>& columns, std::vector<Row>& list,
              void (*read)(TTableReader&, std::vector<Row>&)) {
    TTableReader t;
    if (!t.Open(fileName, columns)) return false;
    read(t, list);
    return true;
}

// Unlike LoadFile there is no early return: the reader runs in any case, so the old rows are gone
// even when the bytes hold none.
template <class Row>
void LoadBytes(std::string_view bytes, std::string_view fileName, const std::vector<std::string_view>& columns,
               std::vector<Row>& list, void (*read)(TTableReader&, std::vector<Row>&)) {
    TTableReader t;
    t.OpenBytes(bytes, fileName, columns);
    read(t, list);
}
}  // namespace

// ReadMonsterRows asks for its cells by these same names, so a column has to be renamed in both
// places. The same goes for the two lists below and their readers.
const std::vector<std::string_view>& CreateMonsterColumns() {
    static const std::vector<std::string_view> columns = {"MonsterName", "X",      "Y",     "Width",
                                                          "Count",       "Member", "Script"};
    return columns;
}

const std::vector<std::string_view>& CreateNpcColumns() {
    static const std::vector<std::string_view> columns = {"NpcName", "X", "Y", "Width", "Count", "Notice", "BookName"};
    return columns;
}

const std::vector<std::string_view>& CreateDynamicObjectColumns() {
    static const std::vector<std::string_view> columns = {
        "Name", "NeedAge", "NeedSkill", "NeedItem", "GiveItem", "DropItem", "DropMop", "CallNpc",
        "X",    "Y",       "DropX",     "DropY",    "Script",   "Width",    "boDelay",
    };
    return columns;
}

bool LoadCreateMonster(std::string_view fileName, std::vector<TCreateMonsterData>& list) {
    return LoadFile(fileName, CreateMonsterColumns(), list, ReadMonsterRows);
}

bool LoadCreateNpc(std::string_view fileName, std::vector<TCreateNpcData>& list) {
    return LoadFile(fileName, CreateNpcColumns(), list, ReadNpcRows);
}

bool LoadCreateDynamicObject(std::string_view fileName, std::vector<TCreateDynamicObjectData>& list) {
    return LoadFile(fileName, CreateDynamicObjectColumns(), list, ReadDynamicObjectRows);
}

void LoadCreateMonsterFromBytes(std::string_view bytes, std::string_view fileName,
                                std::vector<TCreateMonsterData>& list) {
    LoadBytes(bytes, fileName, CreateMonsterColumns(), list, ReadMonsterRows);
}

void LoadCreateNpcFromBytes(std::string_view bytes, std::string_view fileName, std::vector<TCreateNpcData>& list) {
    LoadBytes(bytes, fileName, CreateNpcColumns(), list, ReadNpcRows);
}

// Reads through the same reader as the file version, so it also needs the global tables and
// registers chances with RandomClass.
void LoadCreateDynamicObjectFromBytes(std::string_view bytes, std::string_view fileName,
                                      std::vector<TCreateDynamicObjectData>& list) {
    LoadBytes(bytes, fileName, CreateDynamicObjectColumns(), list, ReadDynamicObjectRows);
}

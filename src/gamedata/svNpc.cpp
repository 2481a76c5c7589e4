/*
 * Builds the table of NPC kinds and answers lookups by name, in the same way as the monster table.
 * A load clears the old rows, opens the reader and lets Load turn each accepted row into a boxed
 * record in records_ with an entry in index_. AcceptKindRowName and ReadHaveItemList come from the
 * monster code, so a change to their rules changes both tables. GetNpcData logs a failed lookup,
 * and FindNpc does not.
 */
#include "gamedata/svNpc.h"

#include "frame/SVLog.h"
#include "gamedata/svMonster.h"
#include "gamedata/svTableReader.h"

namespace {
const char* const kNpcFile = ".\\Init\\Npc.SDB";
}  // namespace

// Load reads every one of these columns by name, so rename an entry in both places.
const std::vector<std::string_view>& TNpcClass::Columns() {
    static const std::vector<std::string_view> columns = {
        "ViewName",    "Animate",      "Shape",         "Damage",        "AttackSpeed", "Avoid",
        "Recovery",    "SpendLife",    "Armor",         "ArmorHead",     "ArmorArm",    "ArmorLeg",
        "HitArmor",    "Life",         "boMinimapShow", "boSale",        "boSeller",    "boProtecter",
        "boObserver",  "boAutoAttack", "ActionWidth",   "HaveItem",      "HaveMagic",   "AttackMagic",
        "AttackSkill", "Virtue",       "VirtueLevel",   "RegenInterval", "SoundStart",  "SoundNormal",
        "SoundAttack", "SoundDie",     "SoundStructed", "boHit",         "EffectStart", "EffectStructed",
        "EffectEnd",   "boBattle",     "boRightRemove", "NpcText",
    };
    return columns;
}

TNpcClass::TNpcClass() { LoadFromFile(); }
TNpcClass::~TNpcClass() = default;

void TNpcClass::Clear() {
    // After this, pointers from FindNpc and GetNpcData no longer point to live records.
    index_.clear();
    records_.clear();
}

void TNpcClass::LoadFromFile() {
    Clear();
    TTableReader t;
    // A file that cannot be opened leaves the table empty, since Clear has already run.
    if (t.Open(kNpcFile, Columns())) Load(t);
}

void TNpcClass::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    t.OpenBytes(bytes, kNpcFile, Columns());
    Load(t);
}

void TNpcClass::Load(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        // Tested before any cell is read, so a refused row stores nothing and registers no drop
        // chance.
        if (!AcceptKindRowName(t, row, index_.find(row) != index_.end())) return;
        auto rec = std::make_unique<TNpcData>();
        TNpcData& d = *rec;
        d.Name.Set(row);
        t.SetText(d.ViewName, row, "ViewName");
        d.Animate = t.Int(row, "Animate");
        d.Shape = t.Int(row, "Shape");
        d.Damage = t.Int(row, "Damage");
        d.AttackSpeed = t.Int(row, "AttackSpeed");
        d.Avoid = t.Int(row, "Avoid");
        d.Recovery = t.Int(row, "Recovery");
        d.SpendLife = t.Int(row, "SpendLife");
        d.Armor = t.Int(row, "Armor");
        d.ArmorHead = t.Int(row, "ArmorHead");
        d.ArmorArm = t.Int(row, "ArmorArm");
        d.ArmorLeg = t.Int(row, "ArmorLeg");
        d.HitArmor = t.Int(row, "HitArmor");
        d.Life = t.Int(row, "Life");
        d.boMinimapShow = t.Bool(row, "boMinimapShow");
        d.boSale = t.Bool(row, "boSale");
        d.boSeller = t.Bool(row, "boSeller");
        d.boProtecter = t.Bool(row, "boProtecter");
        d.boObserver = t.Bool(row, "boObserver");
        d.boAutoAttack = t.Bool(row, "boAutoAttack");
        d.ActionWidth = t.Int(row, "ActionWidth");
        // HaveItem has 5 slots here, so a sixth entry in the cell is ignored; the chances go to
        // RandomClass under the item and this row's name.
        ReadHaveItemList(t, row, d.HaveItem, int(std::size(d.HaveItem)));
        t.SetText(d.HaveMagic, row, "HaveMagic");
        // Kept as text and not looked up, unlike the monster table, which gets the art's data from
        // MagicClass.
        t.SetText(d.AttackMagic, row, "AttackMagic");
        d.AttackSkill = t.Int(row, "AttackSkill");
        d.Virtue = t.Int(row, "Virtue");
        d.VirtueLevel = t.Int(row, "VirtueLevel");
        d.RegenInterval = t.Int(row, "RegenInterval");
        ReadSoundData(d.SoundStart, t.Str(row, "SoundStart"));
        ReadSoundData(d.SoundNormal, t.Str(row, "SoundNormal"));
        ReadSoundData(d.SoundAttack, t.Str(row, "SoundAttack"));
        ReadSoundData(d.SoundDie, t.Str(row, "SoundDie"));
        ReadSoundData(d.SoundStructed, t.Str(row, "SoundStructed"));
        d.boHit = t.Bool(row, "boHit");
        d.EffectStart = t.Int(row, "EffectStart");
        d.EffectStructed = t.Int(row, "EffectStructed");
        d.EffectEnd = t.Int(row, "EffectEnd");
        d.boBattle = t.Bool(row, "boBattle");
        d.boRightRemove = t.Bool(row, "boRightRemove");
        t.SetText(d.NpcText, row, "NpcText");
        records_.push_back(std::move(rec));
        // The record must be in records_ first: rec gave up ownership, and index_ only borrows the
        // pointer.
        index_.emplace(row, records_.back().get());
    });
}

const TNpcData* TNpcClass::FindNpc(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

const TNpcData* TNpcClass::GetNpcData(std::string_view name) const {
    const TNpcData* found = FindNpc(name);
    // Each miss writes its own line, an empty name included; there is no TMissLog here to count
    // repeats.
    if (!found) WriteLogInfo("NpcData Not Found  " + std::string(name));
    return found;
}

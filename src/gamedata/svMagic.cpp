/*
 * Turns table rows into martial art records, finds them by name and hands them out as copies or as
 * lasting references. A load clears the records, reads the level tables, then converts the
 * Magic.SDB rows and the guild rows with the factors of game.ini. A copy gets its experience and
 * level from GetMagicData, and its effective figures only from a later Calculate. References come
 * from a store shared by the process, so they survive the records they were made from.
 */
#include "gamedata/svMagic.h"

#include "frame/SVLog.h"
#include "frame/uKeptFiles.h"
#include "frame/uUtil.h"
#include "gamedata/svGameIni.h"
#include "gamedata/uLevelExp.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Cells and factors reach 2^31, so products are taken wide and wrapped to 32 bits like the
// life-data sums; a zero divisor (only reachable by hand-set factors) gives 0.
int32_t Wrap(__int128 v) { return int32_t(uint32_t(uint64_t(v))); }
// The product is formed before the division, so only the final result is cut, toward zero: 7 * 3 /
// 2 gives 10, where dividing first would give 7 or 9.
int32_t MulDiv(int64_t a, int64_t b, int64_t d) {
    if (d == 0) return 0;
    return Wrap(__int128(a) * b / d);
}
int32_t Plus(int64_t a, int64_t b) { return Wrap(__int128(a) + b); }

// A copy without what belongs to the copy alone.
TMagicData AsDefinition(const TMagicData& copy) {
    TMagicData def = copy;
    // These three differ from copy to copy; left in, each experience value would make its own
    // entry in the store.
    def.SkillExp = def.SkillLevel = def.KeepTick = 0;
    return def;
}

// The definitions players' slots refer to, one store for the process: a player may outlive the
// table that gave him an art, and hands his arts on in records. Nothing is freed while the
// process runs (ForgetKeptDefinitions empties it between tests), so a reference outlives any
// reload of the tables; equal definitions share one entry, so a reload of unchanged tables
// adds nothing. Only held arts come here, never every row a table load reads.
class TMagicDefinitionStore {
public:
    // The name only narrows the search; the whole record is compared. An art whose figures changed
    // in a reload therefore gets a second entry under its name, and older references still show
    // the old figures.
    const TMagicData* Keep(const TMagicData& def) {
        std::vector<const TMagicData*>& same = byName_[def.Name.Str()];
        for (const TMagicData* d : same)
            if (*d == def) return d;
        // A deque does not move its elements when it grows at the end, so pointers already handed
        // out stay valid. A vector would break them.
        same.push_back(&entries_.emplace_back(def));
        return same.back();
    }
    // Only when no slot and no table holds a definition.
    void Clear() {
        // The map points into entries_, so both must be emptied together or Keep would compare
        // against freed records.
        byName_.clear();
        entries_.clear();
    }

private:
    std::deque<TMagicData> entries_;
    std::unordered_map<std::string, std::vector<const TMagicData*>> byName_;
};

TMagicDefinitionStore& DefinitionStore() {
    static TMagicDefinitionStore store;
    return store;
}

// The rows are the per-use costs, the repeated costs and the minimums to keep running, in that
// order; ConvertRow picks them by number. Within a row the order must match TMagicCost, which
// indexes the arrays they fill.
const char* const kCostColumns[3][kMagicCostCount] = {
    {"eEnergy", "eInPower", "eOutPower", "eMagic", "eLife", "eDamageHead", "eDamageArm", "eDamageLeg"},
    {"5Energy", "5InPower", "5OutPower", "5Magic", "5Life", "5DamageHead", "5DamageArm", "5DamageLeg"},
    {"kEnergy", "kInPower", "kOutPower", "kMagic", "kLife", "kDamageHead", "kDamageArm", "kDamageLeg"},
};
}  // namespace

const std::vector<std::string_view>& TMagicClass::MagicColumns() {
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> c = {
            "ViewName",      "EnergyPoint",  "SoundStrike", "SoundSwing",    "SoundStart",    "SoundEvent",
            "SoundEnd",      "BowImage",     "BowSpeed",    "BowType",       "Shape",         "MagicType",
            "MagicRelation", "Function",     "EffectColor", "SEffectNumber", "EEffectNumber", "MinRange",
            "MaxRange",      "ShootDelay",   "EffectDelay", "AttackSpeed",   "Recovery",      "Avoid",
            "Accuracy",      "KeepRecovery", "DamageBody",  "DamageHead",    "DamageArm",     "DamageLeg",
            "ArmorBody",     "ArmorHead",    "ArmorArm",    "ArmorLeg",
        };
        // The 24 cost columns follow the 34 listed above, group by group, so the list shares its
        // names with the ones ConvertRow reads.
        for (const auto& group : kCostColumns)
            for (const char* col : group) c.push_back(col);
        return c;
    }();
    return columns;
}

const std::vector<std::string_view>& TMagicClass::GuildMagicColumns() {
    static const std::vector<std::string_view> columns = {
        "SoundEvent",  "SoundStrike", "SoundSwing",  "SoundStart", "SoundEnd",  "Shape",     "MagicType",
        "EffectColor", "Function",    "AttackSpeed", "Recovery",   "Avoid",     "Accuracy",  "KeepRecovery",
        "DamageBody",  "DamageHead",  "DamageArm",   "DamageLeg",  "ArmorBody", "ArmorHead", "ArmorArm",
        "ArmorLeg",    "EnergyPoint", "eEnergy",     "eInPower",   "eOutPower", "eMagic",    "eLife",
        "GuildName",   "kEnergy",     "kInPower",    "kOutPower",  "kMagic",    "kLife",
    };
    return columns;
}

const std::vector<std::string_view>& TMagicClass::GuildMagicOptionalColumns() {
    static const std::vector<std::string_view> columns = [] {
        std::vector<std::string_view> c;
        const auto& required = GuildMagicColumns();
        for (std::string_view col : MagicColumns()) {
            // ConvertRow does not read these five for a guild row, so they are in neither guild
            // list.
            if (col == "ViewName" || col == "MinRange" || col == "MaxRange" || col == "ShootDelay" ||
                col == "EffectDelay")
                continue;
            bool found = false;
            for (std::string_view r : required) found = found || r == col;
            if (!found) c.push_back(col);
        }
        return c;
    }();
    return columns;
}

// The bonus tables get their full size here once; Clear only overwrites their entries, so the size
// holds through every reload.
TMagicClass::TMagicClass() : addDamage_(kSkillEntries), addArmor_(kSkillEntries), addPalmDamage_(kSkillEntries) {
    // The guild arts are written back whole: a short row stays, so that no write drops it.
    guildTable_.KeepShortRows();
    LoadAll();
}

TMagicClass::~TMagicClass() { Clear(); }

// records_, kept_ and index_ are tied by position and must be emptied together. Dropping kept_
// only forgets the pointers; the definitions stay in the store for the slots that use them.
void TMagicClass::Clear() {
    records_.clear();
    kept_.clear();
    index_.clear();
    std::fill(addDamage_.begin(), addDamage_.end(), SkillBonus{});
    std::fill(addArmor_.begin(), addArmor_.end(), SkillBonus{});
    powerLevels_.fill(PowerLevelEntry{});
}

void TMagicClass::LoadAll() { LoadAllFrom(nullptr); }

void TMagicClass::LoadAllFromSources(const TMagicSources& sources) { LoadAllFrom(&sources); }

// Null `sources` means the files on disk. Each table is loaded on its own, so a missing one only
// leaves out its rows. Magic.SDB goes first, which gives its arts precedence over guild arts of
// the same name.
void TMagicClass::LoadAllFrom(const TMagicSources* sources) {
    Clear();
    LoadLevelTables(sources);
    bool open;
    if (sources) {
        open = sources->Magic.has_value();
        if (open) magicTable_.OpenBytes(*sources->Magic, kMagicFile, MagicColumns());
    } else {
        open = magicTable_.Open(kMagicFile, MagicColumns());
    }
    if (open) LoadRows(magicTable_, false);
    if (sources) {
        open = sources->GuildMagic.has_value();
        if (open) guildTable_.OpenBytes(*sources->GuildMagic, kGuildMagicFile, GuildMagicColumns());
    } else {
        open = guildTable_.Open(kGuildMagicFile, GuildMagicColumns());
        // The guild arts are written back into this file: one that could not be read is kept.
        if (!open) KeepIfUnread(kGuildMagicFile);
    }
    if (open) LoadRows(guildTable_, true);
}

void TMagicClass::LoadRows(TTableReader& t, bool guild) {
    const int32_t rows = t.Count();
    records_.reserve(records_.size() + size_t(rows));
    for (int32_t i = 0; i < rows; ++i) {
        const std::string row = t.RowName(i);
        if (row.empty()) continue;
        if (row.size() > TMagicData().Name.kMaxLength) {
            // A cut name would not come back from a character record's "name:exp:" text.
            ReportDataAlert(t.Name() + ": martial art name " + row + " is longer than 18 bytes; row skipped");
            continue;
        }
        TMagicData d{};
        ConvertRow(row, d, t, guild);
        if (guild) d.boGuildMagic = 1;
        records_.push_back(d);
        // The record stays in the list and can be reached by position, but a blank name gets no
        // index entry, so no lookup finds it.
        if (IsBlankName(row)) continue;
        // emplace does not replace an existing entry, so the first row of a name wins. The later
        // record still takes its place in records_, which keeps positions in load order.
        if (!index_.emplace(row, int32_t(records_.size() - 1)).second)
            ReportDataAlert(t.Name() + ": martial art " + row + " is defined again; the later row is never found");
    }
}

bool TMagicClass::LoadMagicRow(std::string_view row, TMagicData& rec, TTableReader& table) const {
    return ConvertRow(row, rec, table, false);
}

bool TMagicClass::LoadGuildMagicRow(std::string_view row, TMagicData& rec, TTableReader& table) const {
    return ConvertRow(row, rec, table, true);
}

// Fills `rec` from the named row. An unknown row returns before `rec` is touched; otherwise it is
// reset first, so nothing of its earlier content remains. The table is only read, and the result
// depends on the game.ini factors at the time of the call.
bool TMagicClass::ConvertRow(std::string_view row, TMagicData& rec, TTableReader& t, bool guild) const {
    if (t.Db().GetRowIndex(row) < 0) return false;
    rec = TMagicData{};
    // Guild tables may lack the columns only Magic.SDB needs; those read as blank unreported.
    auto has = [&](std::string_view col) { return t.Db().GetFieldIndex(col) >= 0; };
    auto I = [&](std::string_view col) -> int32_t { return has(col) ? t.Int(row, col) : 0; };
    auto S = [&](std::string_view col) -> std::string { return has(col) ? t.Str(row, col) : std::string(); };

    t.SetText(rec.Name, row, "Name", row);
    if (!guild) t.SetText(rec.ViewName, row, "ViewName", S("ViewName"));
    rec.EnergyPoint = I("EnergyPoint");
    ReadSoundData(rec.SoundStrike, S("SoundStrike"));
    ReadSoundData(rec.SoundSwing, S("SoundSwing"));
    ReadSoundData(rec.SoundStart, S("SoundStart"));
    ReadSoundData(rec.SoundEvent, S("SoundEvent"));
    ReadSoundData(rec.SoundEnd, S("SoundEnd"));
    rec.BowImage = I("BowImage");
    rec.BowSpeed = I("BowSpeed");
    rec.BowType = uint8_t(I("BowType"));
    rec.Shape = I("Shape");
    // One column carries both values: 203 gives kind 3 and class 2, and 7 gives kind 7 and class
    // 0.
    const int32_t type = I("MagicType");
    rec.MagicType = type % 100;
    rec.MagicClass = type / 100;
    rec.MagicRelation = I("MagicRelation");
    rec.Function = uint8_t(I("Function"));
    rec.EffectColor = uint8_t(I("EffectColor"));
    // Tested after the cast to a byte, so a cell of 256 also ends as 1.
    if (rec.EffectColor == 0) rec.EffectColor = 1;
    rec.SEffectNumber = uint16_t(I("SEffectNumber"));
    rec.EEffectNumber = uint16_t(I("EEffectNumber"));
    if (!guild) {
        rec.MinRange = I("MinRange");
        rec.MaxRange = I("MaxRange");
        rec.ShootDelay = I("ShootDelay");
        rec.EffectDelay = I("EffectDelay");
    }

    int cls = rec.MagicClass;
    // Only the choice of formulas changes here: a guild row uses the rise formulas for class 1 and
    // the basic ones for any other class. rec.MagicClass keeps the value from the column.
    if (guild) cls = cls == 1 ? 1 : 0;
    // Still true, because the row exists; the fields read so far stay filled.
    if (cls < 0 || cls > 2) return true;  // no figures and no costs
    // Classes 1 and 2 share the rise settings.
    const TMagicValues& m = cls == 0 ? GameIni().MagicValues : GameIni().RiseMagicValues;
    const int64_t D = m.MAGIC_DIV_VALUE;
    const int64_t A = m.ADD_DAMAGE;
    TLifeData& b = rec.BaseLifeData;
    // A blank or zero cell leaves the figure at 0. Without this test the formulas with an offset
    // would give an art figures its row does not name.
    auto ifSet = [&](std::string_view col, int32_t& field, auto f) {
        const int64_t v = I(col);
        if (v != 0) field = f(v);
    };
    // `scaled` takes the cell as it is, while `damage` adds the ADD_DAMAGE setting first, so that
    // the addition is scaled too.
    auto scaled = [&](int64_t mul) { return [=](int64_t v) { return MulDiv(v, mul, D); }; };
    auto damage = [&](int64_t mul) { return [=](int64_t v) { return MulDiv(v + A, mul, D); }; };

    if (cls == 2) {
        const int64_t as = I("AttackSpeed"), rc = I("Recovery");
        // These two skip ifSet, so a blank cell gives 201 and 50. Larger cells give smaller
        // figures: 50 in both columns gives 201 - 64 = 137 and 50 - 18 = 32.
        b.AttackSpeed = Wrap(201 - __int128(as) * 128 / 100);
        b.Recovery = Wrap(50 - __int128(rc) * 36 / 100);
        // The offset is added after the division: a cell of 20 gives 4 + 10 = 14.
        ifSet("Avoid", b.Avoid, [](int64_t v) { return Wrap(__int128(v) * 2 / 10 + 10); });
        ifSet("Accuracy", b.Accuracy, [](int64_t v) { return Wrap(__int128(v) * 3 / 10 + 30); });
        ifSet("KeepRecovery", b.KeepRecovery, [](int64_t v) { return Wrap(__int128(v) * 23 / 10 + 223); });
        ifSet("DamageBody", b.DamageBody, [](int64_t v) { return Wrap(__int128(v) * 168 / 100 + 328); });
    } else {
        // The cell is subtracted from this base, so a larger cell gives a smaller figure: 100
        // leaves 20 for class 0 and 30 for class 1 before scaling. A cell above the base gives a
        // negative figure.
        const int64_t base = cls == 0 ? 120 : 130;
        ifSet("AttackSpeed", b.AttackSpeed, [&](int64_t v) { return MulDiv(base - v, m.MUL_ATTACKSPEED, D); });
        ifSet("Recovery", b.Recovery, [&](int64_t v) { return MulDiv(base - v, m.MUL_RECOVERY, D); });
        ifSet("Avoid", b.Avoid, scaled(m.MUL_AVOID));
        if (cls == 0) {
            ifSet("Accuracy", b.Accuracy, scaled(m.MUL_ACCURACY));
            ifSet("KeepRecovery", b.KeepRecovery, scaled(m.MUL_KEEPRECOVERY));
        } else {
            ifSet("Accuracy", b.Accuracy, [](int64_t v) { return Wrap(__int128(v) * 6 / 10); });
            // Grows with the square of the cell: 44 gives 1936 / 22 + 70 = 158.
            ifSet("KeepRecovery", b.KeepRecovery, [](int64_t v) { return Wrap(__int128(v) * v / 22 + 70); });
        }
        ifSet("DamageBody", b.DamageBody, damage(m.MUL_DAMAGEBODY));
        ifSet("DamageHead", b.DamageHead, damage(m.MUL_DAMAGEHEAD));
        ifSet("DamageArm", b.DamageArm, damage(m.MUL_DAMAGEARM));
        ifSet("DamageLeg", b.DamageLeg, damage(m.MUL_DAMAGELEG));
    }
    // Armour needs no test for a blank cell, since there is no offset and zero stays zero.
    b.ArmorBody = MulDiv(I("ArmorBody"), m.MUL_ARMORBODY, D);
    b.ArmorHead = MulDiv(I("ArmorHead"), m.MUL_ARMORHEAD, D);
    b.ArmorArm = MulDiv(I("ArmorArm"), m.MUL_ARMORARM, D);
    b.ArmorLeg = MulDiv(I("ArmorLeg"), m.MUL_ARMORLEG, D);

    const int32_t eventMul[5] = {m.MUL_EVENTENERGY, m.MUL_EVENTINPOWER, m.MUL_EVENTOUTPOWER, m.MUL_EVENTMAGIC,
                                 m.MUL_EVENTLIFE};
    const int32_t fiveMul[5] = {m.MUL_5SECENERGY, m.MUL_5SECINPOWER, m.MUL_5SECOUTPOWER, m.MUL_5SECMAGIC,
                                m.MUL_5SECLIFE};
    // The two factor arrays hold only the five pools before mcDamageHead, so the test on k below
    // also keeps their index in range.
    for (int k = 0; k < kMagicCostCount; ++k) {
        const int32_t e = I(kCostColumns[0][k]);
        const int32_t f = I(kCostColumns[1][k]);
        // Body-part costs use a fixed factor, not a setting.
        rec.EventCost[k] = MulDiv(e, k < mcDamageHead ? eventMul[k] : 17, D);
        rec.FiveSecCost[k] = MulDiv(f, k < mcDamageHead ? fiveMul[k] : 17, D);
        rec.EventCostRaw[k] = e;
        // A fixed factor of ten with no setting involved: a cell of 5 means the art needs 50 to
        // keep running.
        rec.KeepMin[k] = MulDiv(I(kCostColumns[2][k]), 10, 1);
    }
    return true;
}

// The pointer leads into records_ and is good only until the next Clear or load; whoever holds on
// to an art uses KeepDefinition. A miss is not logged here.
const TMagicData* TMagicClass::FindMagic(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &records_[size_t(it->second)];
}

// Gives the position and not a pointer, because KeepRecord needs it to find the matching entry of
// kept_.
int32_t TMagicClass::FindLogged(std::string_view name) const {
    auto it = index_.find(name);
    if (it != index_.end()) return it->second;
    if (!name.empty()) misses_.Count(name, TickClock::Ticks());
    return -1;
}

bool TMagicClass::GetMagicData(std::string_view name, TMagicData& out, int32_t exp) const {
    const int32_t index = FindLogged(name);
    if (index < 0) {
        out = TMagicData{};
        return false;
    }
    out = records_[size_t(index)];
    out.SkillExp = exp;
    // The level is derived from the experience here and is not updated later, so code that changes
    // SkillExp must set SkillLevel again before Calculate.
    out.SkillLevel = GetLevel(exp);
    return true;
}

// For classes 0 to 2 the figures are rebuilt from BaseLifeData, so a repeated call does not add
// up. Class growth comes first, then the flat bonus, then the percentages from the level tables,
// each working on the result before it. An empty record is left alone.
void TMagicClass::Calculate(TMagicData& rec) const {
    if (rec.Name.Empty()) return;
    const TMagicValues& sd = GameIni().MagicValues;
    const TMagicValues& sr = GameIni().RiseMagicValues;
    const int64_t L = rec.SkillLevel;
    const TLifeData& b = rec.BaseLifeData;
    TLifeData& e = rec.LifeData;
    // Adds base * level / div: a base of 300 at level 5000 with a divisor of 5000 gives 600. A
    // smaller divisor means faster growth.
    auto grow = [&](int32_t base, int64_t div) { return Plus(base, MulDiv(base, L, div)); };
    // The same share is taken away: a base of 60 at level 5000 with a divisor of 15000 gives 60 -
    // 20 = 40.
    auto shrink = [&](int32_t base, int64_t div) { return Plus(base, -int64_t(MulDiv(base, L, div))); };
    // Starts near nothing and reaches the full base at level 10000: a base of 200 at level 2500
    // gives 200 - 150 = 50.
    auto rise = [&](int32_t base) { return Plus(base, -int64_t(MulDiv(10000 - L, base, 10000))); };
    switch (rec.MagicClass) {
    case 0:
        e.DamageBody = grow(b.DamageBody, sd.SKILL_DIV_DAMAGE);
        e.DamageHead = grow(b.DamageHead, sd.SKILL_DIV_DAMAGE);
        e.DamageArm = grow(b.DamageArm, sd.SKILL_DIV_DAMAGE);
        e.DamageLeg = grow(b.DamageLeg, sd.SKILL_DIV_DAMAGE);
        e.AttackSpeed = shrink(b.AttackSpeed, sd.SKILL_DIV_ATTACKSPEED);
        e.Avoid = b.Avoid;
        e.Recovery = b.Recovery;
        e.Accuracy = b.Accuracy;
        e.KeepRecovery = b.KeepRecovery;
        e.ArmorBody = grow(b.ArmorBody, sd.SKILL_DIV_ARMOR);
        e.ArmorHead = grow(b.ArmorHead, sd.SKILL_DIV_ARMOR);
        e.ArmorArm = grow(b.ArmorArm, sd.SKILL_DIV_ARMOR);
        e.ArmorLeg = grow(b.ArmorLeg, sd.SKILL_DIV_ARMOR);
        break;
    case 1:
        // Body damage has a fixed divisor while the other damage uses the rise setting: a base of
        // 300 at level 9000 gives 300 + 900 = 1200.
        e.DamageBody = grow(b.DamageBody, 3000);
        e.DamageHead = grow(b.DamageHead, sr.SKILL_DIV_DAMAGE);
        e.DamageArm = grow(b.DamageArm, sr.SKILL_DIV_DAMAGE);
        e.DamageLeg = grow(b.DamageLeg, sr.SKILL_DIV_DAMAGE);
        e.AttackSpeed = shrink(b.AttackSpeed, 15000);
        e.Avoid = b.Avoid;
        e.Recovery = b.Recovery;
        e.Accuracy = rise(b.Accuracy);
        e.KeepRecovery = rise(b.KeepRecovery);
        e.ArmorBody = grow(b.ArmorBody, sr.SKILL_DIV_ARMOR);
        e.ArmorHead = grow(b.ArmorHead, sr.SKILL_DIV_ARMOR);
        e.ArmorArm = grow(b.ArmorArm, sr.SKILL_DIV_ARMOR);
        e.ArmorLeg = grow(b.ArmorLeg, sr.SKILL_DIV_ARMOR);
        break;
    case 2:
        // At level 10000 body damage is five times its base, and head, arm and leg damage three
        // times.
        e.DamageBody = grow(b.DamageBody, 2500);
        e.DamageHead = grow(b.DamageHead, 5000);
        e.DamageArm = grow(b.DamageArm, 5000);
        e.DamageLeg = grow(b.DamageLeg, 5000);
        e.AttackSpeed = shrink(b.AttackSpeed, 50000);
        // With this divisor the figure is exactly twice its base at level 9999.
        e.Avoid = grow(b.Avoid, 9999);
        e.Recovery = b.Recovery;
        e.Accuracy = grow(b.Accuracy, 9999);
        e.KeepRecovery = grow(b.KeepRecovery, 9999);
        e.ArmorBody = grow(b.ArmorBody, sr.SKILL_DIV_ARMOR);
        e.ArmorHead = grow(b.ArmorHead, sr.SKILL_DIV_ARMOR);
        e.ArmorArm = grow(b.ArmorArm, sr.SKILL_DIV_ARMOR);
        e.ArmorLeg = grow(b.ArmorLeg, sr.SKILL_DIV_ARMOR);
        break;
    default: break;
    }
    const int32_t level = rec.SkillLevel;
    // Added before the percentages below, so the body bonus is raised with the rest: 1000 becomes
    // 1300, and a table value of 10 makes it 1430.
    if (rec.MagicType >= 0 && rec.MagicType <= 6 && rec.MagicClass == 1) {
        e.DamageBody = Plus(e.DamageBody, 300);
        e.DamageHead = Plus(e.DamageHead, 200);
        e.DamageArm = Plus(e.DamageArm, 200);
        e.DamageLeg = Plus(e.DamageLeg, 200);
        e.ArmorBody = Plus(e.ArmorBody, 100);
    }
    if (rec.MagicClass == 2) {
        e.DamageBody = Plus(e.DamageBody, MulDiv(GetAddPalmDamageBody(level), e.DamageBody, 100));
        e.LongAvoid = GetAddPalmLongAvoid(level);
    } else {
        e.DamageBody = Plus(e.DamageBody, MulDiv(GetAddDamageBody(level), e.DamageBody, 100));
    }
    // Depends on the kind alone, so it applies in every class, on top of the armour already grown
    // with the level.
    if (rec.MagicType == 9) e.ArmorBody = Plus(e.ArmorBody, MulDiv(GetAddArmorBody(level), e.ArmorBody, 100));
}

// The kept_ pointers of a live TMagicClass are not reset here and would point to freed entries, so
// that object must be cleared or destroyed first.
void TMagicClass::ForgetKeptDefinitions() { DefinitionStore().Clear(); }

// `index` must be a valid position in records_. kept_ is sized on the first call after a load, and
// each slot is filled once, so later calls for the same art skip the comparison in the store.
const TMagicData* TMagicClass::KeepRecord(int32_t index) const {
    if (kept_.size() < records_.size()) kept_.resize(records_.size());
    const TMagicData*& kept = kept_[size_t(index)];
    if (!kept) kept = DefinitionStore().Keep(records_[size_t(index)]);
    return kept;
}

const TMagicData* TMagicClass::KeepDefinition(std::string_view name) const {
    const int32_t index = FindLogged(name);
    return index < 0 ? nullptr : KeepRecord(index);
}

const TMagicData* TMagicClass::KeepDefinition(const TMagicData& copy) const {
    if (copy.Name.Empty()) return nullptr;
    auto it = index_.find(copy.Name.View());
    const TMagicData def = AsDefinition(copy);
    // An unchanged copy goes through KeepRecord and so shares the pointer cached for that record.
    // A copy that differs, or whose name the table lacks, is stored as it is, and no miss is
    // logged.
    if (it != index_.end() && def == records_[size_t(it->second)]) return KeepRecord(it->second);
    return DefinitionStore().Keep(def);
}

// The returned name is a view into `text`, which must outlive it. The number ends at the next
// colon, so "name:500:" gives 500 and whatever follows is ignored.
std::pair<std::string_view, int32_t> TMagicClass::SplitMagicString(std::string_view text) {
    auto [name, rest] = SplitAtChar(text, ':');
    int32_t exp = 0;
    TryStrToInt32(SplitAtChar(rest, ':').first, exp);
    return {name, exp};
}

bool TMagicClass::GetMagicDataByString(std::string_view text, TMagicData& out) const {
    const auto [name, exp] = SplitMagicString(text);
    return GetMagicData(name, out, exp);
}

std::string TMagicClass::GetMagicString(const TMagicData& rec) { return GetMagicString(rec.Name.View(), rec.SkillExp); }

// The counterpart of SplitMagicString: a name with experience 500 becomes "name:500:". The name is
// not escaped, so one with a colon in it would be split at that colon when read back.
std::string TMagicClass::GetMagicString(std::string_view name, int32_t exp) {
    return std::string(name) + ":" + std::to_string(exp) + ":";
}

/*
 * Keeps the process-wide game settings and fills them from game.ini. Static tables pair a section
 * and key with a default and a pointer to the member that receives the value, and one fill routine
 * walks them, taking values from a settings file or, when it gets none, the defaults alone. The
 * constructor uses the second way, so the shared object is complete before a file is loaded. A
 * load fills a separate object and then moves it over the shared one. The job and grade name
 * lookups read the shared object at each call, so they follow a reload.
 */
#include "gamedata/svGameIni.h"

#include "frame/SVLog.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <climits>

namespace {
// One row per configured string. The member pointer lets a single loop store into different
// fields, so a new string needs a field in TGameIni and a row here; without a row the field stays
// empty.
struct TextKey {
    const char* Section;
    const char* Key;
    const char* Default;
    std::string TGameIni::*Field;
};

using G = TGameIni;
// Each row names its own section, so rows of several sections share the table. The default need
// not equal the key: GUILD_STONE falls back to "GUILDSTONE".
const TextKey kStrings[] = {
    {"STRINGS", "WHO", "/WHO", &G::WHO},
    {"STRINGS", "SERCHSKILL", "@SERCHSKILL", &G::SERCHSKILL},
    {"STRINGS", "SERCHENABLE", "@SERCHENABLE", &G::SERCHENABLE},
    {"STRINGS", "SERCHUNABLE", "@SERCHUNABLE", &G::SERCHUNABLE},
    {"STRINGS", "WHITEDRUG", "WHITEDRUG", &G::WHITEDRUG},
    {"STRINGS", "ROPE", "ROPE", &G::ROPE},
    {"STRINGS", "SEX_FIELD_MAN", "MAN", &G::SEX_FIELD_MAN},
    {"STRINGS", "GUILD_STONE", "GUILDSTONE", &G::GUILD_STONE},
    {"STRINGS", "GUILD_NPCMAN_NAME", "NPCMAN", &G::GUILD_NPCMAN_NAME},
    {"STRINGS", "GUILD_NPCWOMAN_NAME", "NPCWOMAN", &G::GUILD_NPCWOMAN_NAME},
    {"STRINGS", "GUILD_NPCWHITE_NAME", "NPCWHITE", &G::GUILD_NPCWHITE_NAME},
    {"STRINGS", "GUILD_NPCBLACK_NAME", "NPCBLACK", &G::GUILD_NPCBLACK_NAME},
    {"STRINGS", "GOLD", "GOLD", &G::GOLD},
    {"DEFAULT_MAGIC", "DEF_WRESTLING", "WRESTLING", &G::DEF_WRESTLING},
    {"DEFAULT_MAGIC", "DEF_FENCING", "FENCING", &G::DEF_FENCING},
    {"DEFAULT_MAGIC", "DEF_SWORDSHIP", "SWORDSHIP", &G::DEF_SWORDSHIP},
    {"DEFAULT_MAGIC", "DEF_HAMMERING", "HAMMERING", &G::DEF_HAMMERING},
    {"DEFAULT_MAGIC", "DEF_SPEARING", "SPEARING", &G::DEF_SPEARING},
    {"DEFAULT_MAGIC", "DEF_BOWING", "BOWING", &G::DEF_BOWING},
    {"DEFAULT_MAGIC", "DEF_THROWING", "THROWING", &G::DEF_THROWING},
    {"DEFAULT_MAGIC", "DEF_RUNNING", "RUNNING", &G::DEF_RUNNING},
    {"DEFAULT_MAGIC", "DEF_BREATHNG", "BREATHNG", &G::DEF_BREATHNG},
    {"DEFAULT_MAGIC", "DEF_PROTECTING", "PROTECTING", &G::DEF_PROTECTING},
    {"DEFAULT_MAGIC", "DEF_WRESTLING2", "WRESTLING2", &G::DEF_WRESTLING2},
    {"DEFAULT_MAGIC", "DEF_FENCING2", "FENCING2", &G::DEF_FENCING2},
    {"DEFAULT_MAGIC", "DEF_SWORDSHIP2", "SWORDSHIP2", &G::DEF_SWORDSHIP2},
    {"DEFAULT_MAGIC", "DEF_HAMMERING2", "HAMMERING2", &G::DEF_HAMMERING2},
    {"DEFAULT_MAGIC", "DEF_SPEARING2", "SPEARING2", &G::DEF_SPEARING2},
    {"DEFAULT_MAGIC", "DEF_BOWING2", "BOWING2", &G::DEF_BOWING2},
    {"DEFAULT_MAGIC", "DEF_THROWING2", "THROWING2", &G::DEF_THROWING2},
    {"DEFAULT_MAGIC", "DEF_BREATHNG2", "BREATHNG2", &G::DEF_BREATHNG2},
    {"DEFAULT_MAGIC", "DEF_PROTECTING2", "PROTECTING2", &G::DEF_PROTECTING2},
    {"DIRECTION_NAMES", "NORTH", "NORTH", &G::NORTH},
    {"DIRECTION_NAMES", "NORTHEAST", "NORTHEAST", &G::NORTHEAST},
    {"DIRECTION_NAMES", "EAST", "EAST", &G::EAST},
    {"DIRECTION_NAMES", "EASTSOUTH", "EASTSOUTH", &G::EASTSOUTH},
    {"DIRECTION_NAMES", "SOUTH", "SOUTH", &G::SOUTH},
    {"DIRECTION_NAMES", "SOUTHWEST", "SOUTHWEST", &G::SOUTHWEST},
    {"DIRECTION_NAMES", "WEST", "WEST", &G::WEST},
    {"DIRECTION_NAMES", "WESTNORTH", "WESTNORTH", &G::WESTNORTH},
};

// Kept apart from kStrings because Fill reads these rows last, after the number sections.
const TextKey kJobStrings[] = {
    {"JOB_SYSTEM", "DEF_ALCHEMIST", "ALCHEMIST", &G::DEF_ALCHEMIST},
    {"JOB_SYSTEM", "DEF_CHEMIST", "CHEMIST", &G::DEF_CHEMIST},
    {"JOB_SYSTEM", "DEF_DESIGNER", "DESIGNER", &G::DEF_DESIGNER},
    {"JOB_SYSTEM", "DEF_CRAFTSMAN", "DRAFTSMAN", &G::DEF_CRAFTSMAN},
    {"JOB_SYSTEM", "DEF_NAMELESSWORKER", "NAMELESSWORKER", &G::DEF_NAMELESSWORKER},
    {"JOB_SYSTEM", "DEF_TECHNICIAN", "TECHNICIAN", &G::DEF_TECHNICIAN},
    {"JOB_SYSTEM", "DEF_SKILLEDWORKER", "SKILLEDWORKER", &G::DEF_SKILLEDWORKER},
    {"JOB_SYSTEM", "DEF_EXPERT", "EXPERT", &G::DEF_EXPERT},
    {"JOB_SYSTEM", "DEF_MASTER", "MASTER", &G::DEF_MASTER},
    {"JOB_SYSTEM", "DEF_VIRTUEMAN", "VIRTUEMAN", &G::DEF_VIRTUEMAN},
    {"JOB_SYSTEM", "DEF_ITEMPROCESS1", "ITEMPROCESS1", &G::DEF_ITEMPROCESS1},
    {"JOB_SYSTEM", "DEF_ITEMPROCESS2", "ITEMPROCESS2", &G::DEF_ITEMPROCESS2},
    {"JOB_SYSTEM", "DEF_ITEMPROCESS3", "ITEMPROCESS3", &G::DEF_ITEMPROCESS3},
    {"JOB_SYSTEM", "DEF_ITEMPROCESS4", "ITEMPROCESS4", &G::DEF_ITEMPROCESS4},
};

// One row serves both factor sections, with a default for each. Divisor marks the values that must
// stay above zero.
struct IntKey {
    const char* Key;
    int32_t MagicDefault;  // default in MAGIC_VALUES
    int32_t RiseDefault;   // default in RISEMAGIC_VALUES; kAbsent when that section lacks the key
    int32_t TMagicValues::*Field;
    bool Divisor;
};
// A marker, not a value: it stands only in the RiseDefault column, and ReadFactors tests for it
// before anything is read or stored.
constexpr int32_t kAbsent = INT32_MIN;

using M = TMagicValues;
// The two defaults differ only for head, arm and leg armor, 7 in the basic section and 8 in the
// rise section. Each row marked as a divisor has a positive MagicDefault, which ReadFactors relies
// on when it falls back.
const IntKey kMagicKeys[] = {
    {"MAGIC_DIV_VALUE", 10, 10, &M::MAGIC_DIV_VALUE, true},
    {"ADD_DAMAGE", 40, 40, &M::ADD_DAMAGE, false},
    {"MUL_ATTACKSPEED", 10, 10, &M::MUL_ATTACKSPEED, false},
    {"MUL_AVOID", 6, 6, &M::MUL_AVOID, false},
    {"MUL_RECOVERY", 10, 10, &M::MUL_RECOVERY, false},
    {"MUL_ACCURACY", 0, kAbsent, &M::MUL_ACCURACY, false},
    {"MUL_KEEPRECOVERY", 0, kAbsent, &M::MUL_KEEPRECOVERY, false},
    {"MUL_DAMAGEBODY", 23, 23, &M::MUL_DAMAGEBODY, false},
    {"MUL_DAMAGEHEAD", 17, 17, &M::MUL_DAMAGEHEAD, false},
    {"MUL_DAMAGEARM", 17, 17, &M::MUL_DAMAGEARM, false},
    {"MUL_DAMAGELEG", 17, 17, &M::MUL_DAMAGELEG, false},
    {"MUL_ARMORBODY", 7, 7, &M::MUL_ARMORBODY, false},
    {"MUL_ARMORHEAD", 7, 8, &M::MUL_ARMORHEAD, false},
    {"MUL_ARMORARM", 7, 8, &M::MUL_ARMORARM, false},
    {"MUL_ARMORLEG", 7, 8, &M::MUL_ARMORLEG, false},
    {"MUL_EVENTENERGY", 20, 20, &M::MUL_EVENTENERGY, false},
    {"MUL_EVENTINPOWER", 22, 22, &M::MUL_EVENTINPOWER, false},
    {"MUL_EVENTOUTPOWER", 22, 22, &M::MUL_EVENTOUTPOWER, false},
    {"MUL_EVENTMAGIC", 10, 10, &M::MUL_EVENTMAGIC, false},
    {"MUL_EVENTLIFE", 8, 8, &M::MUL_EVENTLIFE, false},
    {"MUL_5SECENERGY", 20, 20, &M::MUL_5SECENERGY, false},
    {"MUL_5SECINPOWER", 14, 14, &M::MUL_5SECINPOWER, false},
    {"MUL_5SECOUTPOWER", 14, 14, &M::MUL_5SECOUTPOWER, false},
    {"MUL_5SECMAGIC", 9, 9, &M::MUL_5SECMAGIC, false},
    {"MUL_5SECLIFE", 8, 8, &M::MUL_5SECLIFE, false},
    {"SKILL_DIV_DAMAGE", 5000, 5000, &M::SKILL_DIV_DAMAGE, true},
    {"SKILL_DIV_ARMOR", 5000, 5000, &M::SKILL_DIV_ARMOR, true},
    {"SKILL_DIV_ATTACKSPEED", 25000, kAbsent, &M::SKILL_DIV_ATTACKSPEED, true},
    {"SKILL_DIV_EVENT", 5000, kAbsent, &M::SKILL_DIV_EVENT, true},
};

// Taking the array by reference lets the compiler supply its length, so rows can be added without
// changing a count.
template <size_t N>
void ReadTexts(const SettingsFile* f, TGameIni& g, const TextKey (&keys)[N]) {
    for (const TextKey& k : keys) g.*(k.Field) = f ? f->ReadString(k.Section, k.Key, k.Default) : k.Default;
}

// Fills one set of factors from the named section. The rise flag only picks the default column, so
// it has to agree with the section passed in.
void ReadFactors(const SettingsFile* f, const char* section, TMagicValues& v, bool rise) {
    for (const IntKey& k : kMagicKeys) {
        // For MUL_ARMORHEAD this gives 7 with rise false and 8 with rise true.
        int32_t def = rise ? k.RiseDefault : k.MagicDefault;
        // Has to come before the read, or the marker would be passed on as a real default. In the
        // rise section SKILL_DIV_ATTACKSPEED takes 25000 this way.
        if (def == kAbsent) {
            v.*(k.Field) = k.MagicDefault;  // not a key of this section
            continue;
        }
        int32_t value = f ? f->ReadInteger(section, k.Key, def) : def;
        // SKILL_DIV_DAMAGE=0 in the file is reported and stored as 5000, while a zero for a plain
        // factor such as ADD_DAMAGE is kept. Without a file the value is already the positive
        // default, so building the defaults reports nothing.
        if (k.Divisor && value <= 0) {
            ReportDataFault("game.ini [" + std::string(section) + "] " + k.Key + "=" + std::to_string(value) +
                            " is not a usable divisor; using " + std::to_string(def));
            value = def;
        }
        v.*(k.Field) = value;
    }
}

// Sets every field of g; a null f means defaults only.
void Fill(TGameIni& g, const SettingsFile* f) {
    ReadTexts(f, g, kStrings);
    // The default stands here twice, once for a key the file lacks and once for no file at all.
    // Both must agree, or a missing key and a missing file would give different delays.
    g.HIDEPAPER_DELAY = f ? f->ReadInteger("ITEM_VALUES", "HIDEPAPER_DELAY", 15) : 15;
    g.SHOWPAPER_DELAY = f ? f->ReadInteger("ITEM_VALUES", "SHOWPAPER_DELAY", 60) : 60;
    ReadFactors(f, "MAGIC_VALUES", g.MagicValues, false);
    ReadFactors(f, "RISEMAGIC_VALUES", g.RiseMagicValues, true);
    ReadTexts(f, g, kJobStrings);
}
}  // namespace

// Touches no file, so a settings object can be built at any time.
TGameIni::TGameIni() { Fill(*this, nullptr); }

// The object is built on the first call, which makes it usable from other static initialisers too.
// It is the same object for the life of the process, so a held reference shows new values after a
// load.
TGameIni& GameIni() {
    static TGameIni settings;
    return settings;
}

void LoadGameIni(std::string_view path) {
    SettingsFile f(ResolvePath(path));
    // The shared settings stay as they were until the move below, even if reading throws.
    TGameIni fresh;
    Fill(fresh, &f);
    // Assigns into the existing object instead of replacing it. References to its fields stay
    // good, but a view or character pointer taken from one of its strings may not survive this
    // line.
    GameIni() = std::move(fresh);
}

const std::string& GameIniJobName(int kind) {
    // Gives the out-of-range case something to refer to that outlives the call.
    static const std::string empty;
    const TGameIni& g = GameIni();
    switch (kind) {
    case 1: return g.DEF_ALCHEMIST;
    case 2: return g.DEF_CHEMIST;
    case 3: return g.DEF_DESIGNER;
    case 4: return g.DEF_CRAFTSMAN;
    default: return empty;
    }
}

// Works like GameIniJobName: the result refers into the shared settings, so a caller that needs
// the old name after a reload has to copy it.
const std::string& GameIniGradeName(int grade) {
    static const std::string empty;
    const TGameIni& g = GameIni();
    switch (grade) {
    case 1: return g.DEF_NAMELESSWORKER;
    case 2: return g.DEF_TECHNICIAN;
    case 3: return g.DEF_SKILLEDWORKER;
    case 4: return g.DEF_EXPERT;
    case 5: return g.DEF_MASTER;
    case 6: return g.DEF_VIRTUEMAN;
    default: return empty;
    }
}

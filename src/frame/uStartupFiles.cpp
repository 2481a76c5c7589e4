/*
 * Decides how serious a missing or unreadable start-up file is and words the line the operator
 * gets. A fixed table pairs each file name or pattern with a severity and the consequence of its
 * absence. CheckStartupFile probes the disk and reports what it finds, and the lookups behind it
 * compare names without regard to ASCII case, slash direction or a leading ".\". A file the table
 * does not list is still reported when missing, as a warning with a general text.
 */
#include "frame/uStartupFiles.h"

#include "frame/SVLog.h"
#include "platform/Paths.h"

namespace {
using W = TIfMissing;

// Folds A to Z only, by value, so the locale plays no part and bytes above 127 must match exactly.
// Both slashes become a backslash, which the "*" branch of Matches relies on to find a separator.
char Fold(char c) {
    if (c == '/') return '\\';
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Removes one such prefix at most; "..\" stays, because its second character is a dot. Applied to
// pattern and name alike, so "init/magic.sdb" finds ".\Init\Magic.SDB".
std::string_view DropDotSlash(std::string_view s) {
    return s.size() >= 2 && s[0] == '.' && (s[1] == '\\' || s[1] == '/') ? s.substr(2) : s;
}

// "%d" matches one or more digits, "*" any run of characters without a folder separator.
bool Matches(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern.substr(0, 2) == "%d") {
        size_t n = 0;
        while (n < name.size() && name[n] >= '0' && name[n] <= '9') ++n;
        // Tries the longest run of digits first, then shorter ones in case the rest of the pattern
        // needs a digit. For "CreateNpc12.SDB" the two digits are taken and ".SDB" is left to
        // match; "CreateNpc.SDB" has none, so the loop is not entered and the match fails.
        for (size_t k = n; k >= 1; --k)
            if (Matches(pattern.substr(2), name.substr(k))) return true;
        return false;
    }
    if (pattern[0] == '*') {
        for (size_t k = 0; k <= name.size(); ++k) {
            if (Matches(pattern.substr(1), name.substr(k))) return true;
            // The test comes after the attempt at k, so the rest of the pattern may itself begin
            // with the separator while "*" never runs across it. "AdditionalAttrib\*.SDB" takes
            // "AdditionalAttrib\a.sdb" but not "AdditionalAttrib\old\a.sdb".
            if (k < name.size() && Fold(name[k]) == '\\') break;
        }
        return false;
    }
    // An ordinary character uses up one of each side. The pattern must cover the whole name, as an
    // empty pattern accepts only an empty name.
    return !name.empty() && Fold(pattern[0]) == Fold(name[0]) && Matches(pattern.substr(1), name.substr(1));
}
}  // namespace

// Built at the first call and not changed afterwards, so pointers into it stay valid for the rest
// of the run. The third column is written to follow "not found: " in a log line, so a new entry
// should state the consequence, not the cause.
const std::vector<TStartupFile>& StartupFiles() {
    // In the order start-up reads them.
    static const std::vector<TStartupFile> files = {
        {".\\svZelk.Ini", W::Warning, "the default ports, database address and codec settings are used"},
        {".\\Init\\Event.SDB", W::Warning, "no world events"},
        {".\\Init\\EventParam.SDB", W::Warning, "world events do nothing"},
        {".\\DontChar.TXT", W::Fault, "the server does not start"},
        {".\\Init\\QuestSummary.SDB", W::Warning, "no quest summaries"},
        {".\\questnotice", W::Warning, "every quest summary window is empty"},
        {".\\questnotice\\%d.txt", W::Fault, "that quest's summary window is empty"},
        {".\\Init\\AreaData.SDB", W::Warning, "no area names and no guild areas"},
        {".\\Init\\PosByDie.SDB", W::Warning, "no places of return after death"},
        {".\\Sysop.SDB", W::Warning, "no game masters"},
        {".\\game.ini", W::Warning, "every game setting takes its default"},
        {".\\Init\\Npc.SDB", W::Warning, "no NPC kinds"},
        {".\\Init\\Item.SDB", W::Warning, "no items"},
        {".\\Init\\SmeltItem.SDB", W::Warning, "no refining recipes"},
        {".\\Init\\SmeltItem2.SDB", W::Warning, "no exchange recipes"},
        {".\\AdditionalAttrib\\*.SDB", W::Warning, "no added attributes of this table"},
        {".\\Init\\JobGrade.SDB", W::Warning, "no job grades"},
        {".\\Init\\JobTalent.SDB", W::Warning, "no job talents"},
        {".\\Init\\JobUpgrade.SDB", W::Warning, "no upgrade rates"},
        {".\\Init\\DynamicObject.Sdb", W::Warning, "no dynamic object kinds"},
        {".\\Init\\MineObject.SDB", W::Warning, "no mine kinds"},
        {".\\Init\\MineObjectShape.SDB", W::Warning, "no mine shapes"},
        {".\\Init\\MineObjectAvail.SDB", W::Warning, "no mine yields"},
        {".\\Init\\ToolRate.SDB", W::Warning, "no tool rates for mining"},
        {".\\Init\\ItemDrug.SDB", W::Warning, "no drugs"},
        {".\\Init\\AddDamage.SDB", W::Warning, "no added damage by martial-art level"},
        {".\\Init\\AddArmor.SDB", W::Warning, "no added armour by martial-art level"},
        {".\\Init\\AddPalmDamage.SDB", W::Warning, "no added palm damage by martial-art level"},
        {".\\Init\\ConsumeEnergy.SDB", W::Warning, "no energy use by martial-art level"},
        {".\\Init\\AM&WHRelation.SDB", W::Warning, "no martial-art relations"},
        {".\\Init\\PowerLevel.SDB", W::Warning, "no power grades"},
        {".\\Init\\EnergyLimitTable.SDB", W::Warning, "no energy limits"},
        {".\\Init\\Magic.SDB", W::Warning, "no martial arts"},
        {".\\MagicForGuild.SDB", W::Warning, "no guild martial arts, and none can be made"},
        {".\\Init\\MagicParam.SDB", W::Warning, "no magic parameters"},
        {".\\Init\\Monster.SDB", W::Warning, "no monster kinds"},
        {".\\ItemLog\\ItemLog.BIN", W::Warning, "a new empty item storage is made"},
        {".\\Init\\AddAttribProbability.SDB", W::Warning, "no added-attribute chances"},
        {".\\Init\\AddAttribGrade.SDB", W::Warning, "no added-attribute grades"},
        {".\\Prison.SDB", W::Warning, "nobody is in prison"},
        {".\\Information.TXT", W::Warning, "no login notice"},
        {".\\help", W::Warning, "no help texts"},
        {".\\Script\\Script.SDB", W::Warning, "no scripts: every script number binds to nothing"},
        {".\\Init\\MAP.SDB", W::Fault, "the server does not start"},
        {".\\Smp\\*.SMA", W::Warning, "the map has no areas"},
        {".\\Setting\\CreateMonster%d.SDB", W::Warning, "no monsters on the map"},
        {".\\Setting\\CreateNpc%d.SDB", W::Warning, "no NPCs on the map"},
        {".\\Setting\\CreateDynamicObject%d.SDB", W::Warning, "no dynamic objects on the map"},
        {".\\Setting\\CreateMineObject%d.sdb", W::Warning, "no mines on the map"},
        {".\\Setting\\CreateVirtualObject%d.sdb", W::Warning, "no springs on the map"},
        {".\\NpcSetting\\*", W::Warning, "what names it goes without its trade lists, speech or item events"},
        {".\\Guild\\CreateGuild.SDB", W::Warning, "no guilds"},
        {".\\Guild\\*GUser.SDB", W::Warning, "the guild has no members"},
        {".\\Setting\\CreateGate.SDB", W::Warning, "no gates"},
        {".\\Setting\\CreateGateEx.SDB", W::Warning, "no extended gates"},
        {".\\Setting\\CreateGroupMove.SDB", W::Warning, "no altars"},
        {".\\Setting\\CreateMirror.SDB", W::Warning, "no mirrors"},
        {".\\Setting\\CreateZoneEffect.SDB", W::Warning, "no zone effects: the scripts that fire one fire nothing"},
        {".\\Setting\\CreateSoundObject.SDB", W::Warning, "no sound objects"},
        {".\\UserLetter.TXT", W::Warning, "no letters are waiting"},
        {".\\Notice.txt", W::Warning, "no notices"},
        {".\\Tip.txt", W::Warning, "no tips"},
    };
    return files;
}

// The first matching entry wins, so an exact name that needs its own severity must stand above a
// pattern that also covers it. The result is null for a name not listed.
const TStartupFile* FindStartupFile(std::string_view name) {
    for (const TStartupFile& f : StartupFiles())
        if (Matches(DropDotSlash(f.name), DropDotSlash(name))) return &f;
    return nullptr;
}

// True only for a file that can be read; otherwise the report has been made by the time it
// returns, and the caller need not log again.
bool CheckStartupFile(std::string_view name) {
    std::string reason;
    switch (ProbeFile(name, &reason)) {
    case TFileState::Readable: return true;
    // A file that is there but cannot be read is a fault whatever the table says: a missing
    // ".\Tip.txt" is a warning, an unreadable one is not.
    case TFileState::Unreadable: ReportDataFault(std::string(name) + " cannot be read: " + reason); return false;
    case TFileState::Missing: break;
    }
    ReportMissingStartupFile(name);
    return false;
}

// A listed name gives false without touching the disk. An unlisted file that exists but cannot be
// read gives false too, since only Missing counts.
bool AbsentUnlisted(std::string_view name) { return !FindStartupFile(name) && ProbeFile(name) == TFileState::Missing; }

// Shows the name as the caller wrote it, not the pattern: a missing ".\Setting\CreateNpc3.SDB"
// reads ".\Setting\CreateNpc3.SDB not found: no NPCs on the map".
std::string MissingStartupFileText(std::string_view name) {
    const TStartupFile* entry = FindStartupFile(name);
    return std::string(name) + " not found: " + std::string(entry ? entry->without : "its table starts empty");
}

// Does not look at the disk, so the caller must know that the file is missing. Only an entry
// marked Fault raises a fault; unlisted names fall through to the warning.
void ReportMissingStartupFile(std::string_view name) {
    const TStartupFile* entry = FindStartupFile(name);
    const std::string text = MissingStartupFileText(name);
    if (entry && entry->ifMissing == TIfMissing::Fault) ReportDataFault(text);
    else ReportDataWarning(text);
}

/*
 * Checks that the zone effects and help texts named by scripts and by the item table can be found.
 * One pass over the fixed print lines of the loaded units tests the names and also collects the
 * job kinds scripts give; the help items are then tested for those kinds, so that order must stay.
 * The manager, the lists and the item table are used without null tests and must be set up first.
 */
#include "script/uNamedTexts.h"

#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "platform/Paths.h"
#include "script/uScriptManager.h"
#include "world/ZoneEffectObj.h"

namespace {
const char* const kHelpFolder = ".\\help";

// A file or folder that exists but can't be read counts as present, so its names are still
// checked.
bool Present(const char* name) { return ProbeFile(name) != TFileState::Missing; }
}  // namespace

std::vector<std::string> CheckNamedTexts() {
    std::vector<std::string> faults;
    const bool checkEffects = Present(TZoneEffectList::kFileName);
    const bool checkHelp = Present(kHelpFolder);
    // A help item shows the page of the player's job kind: a newcomer's (0) and each kind a
    // script gives.
    bool jobKinds[kJobKindCount] = {true};
    for (const TScriptManager::TFixedLine& fixed : ScriptManager->FixedPrintLines()) {
        const TPrintedLine line = SplitScriptLine(fixed.Line, false);
        const std::string_view name = line.Arg(0);
        if (name.empty()) continue;
        if (line.Word == "sendzoneeffectmsg" && checkEffects && !ZoneEffectList->Has(name))
            faults.push_back("script " + fixed.Unit + ": " + fixed.Line +
                             ": CreateZoneEffect.SDB places no zone effect " + std::string(name));
        if ((line.Word == "showwindow" || line.Word == "startwindow") && checkHelp && !HelpFiles->Has(name))
            faults.push_back("script " + fixed.Unit + ": " + fixed.Line + ": no help text " + std::string(name));
        // Kinds outside the array are skipped before they can index it.
        if (line.Word == "setsenderjobkind")
            if (const int32_t kind = CheckedStrToInt(name); kind >= 0 && kind < kJobKindCount) jobKinds[kind] = true;
    }
    if (checkHelp)
        for (int32_t i = 0; i < ItemClass->ItemCount(); ++i) {
            const TItemData& item = ItemClass->ItemAt(i);
            if (item.Kind != kHelpItemKind) continue;
            // With job kinds 0 and 2 marked, one help item needs two texts and can give two
            // faults.
            for (int32_t job = 0; job < kJobKindCount; ++job)
                if (jobKinds[job] && !HelpFiles->Has(ItemHelpFileName(item.Name.View(), job)))
                    faults.push_back("Item.SDB : " + item.Name.Str() + " : help item without a help text " +
                                     ItemHelpFileName(item.Name.View(), job) + " (job kind " + std::to_string(job) +
                                     ")");
        }
    return faults;
}

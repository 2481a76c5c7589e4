#include "gamedata/svClass.h"

#include "character/uItemLogServices.h"
#include "frame/SVLog.h"
#include "frame/FrameGlobals.h"
#include "frame/uGlobal.h"
#include "frame/uStartupFiles.h"
#include "gamedata/svAddAttrib.h"
#include "gamedata/svArea.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svMagic.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "gamedata/svLists.h"
#include "gamedata/svMagicParam.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svPrison.h"
#include "gamedata/svQuest.h"
#include "gamedata/svQuiz.h"
#include "gamedata/svRandom.h"
#include "gamedata/svSysop.h"
#include "gamedata/svSystemAlert.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Settings.h"

#include <chrono>

std::vector<std::string>* ForbiddenNameWords = nullptr;
TRandomClass* RandomClass = nullptr;
TQuestClass* QuestClass = nullptr;
TQuestSummaryClass* QuestSummaryClass = nullptr;
TAreaClass* AreaClass = nullptr;
TPosByDieClass* PosByDieClass = nullptr;
TSysopClass* SysopClass = nullptr;
TItemMaterialClass* ItemMaterialClass = nullptr;
TItemClass* ItemClass = nullptr;
TJobClass* JobClass = nullptr;
TItemDrugClass* ItemDrugClass = nullptr;
TMagicClass* MagicClass = nullptr;
TAddAttribClass* AddAttribClass = nullptr;
TMagicParamClass* MagicParamClass = nullptr;
TNpcClass* NpcClass = nullptr;
TDynamicObjectClass* DynamicObjectClass = nullptr;
TMineObjectClass* MineObjectClass = nullptr;
TMonsterClass* MonsterClass = nullptr;
TSystemAlert* SystemAlert = nullptr;
THelpFiles* HelpFiles = nullptr;
TQuizSystem* QuizSystem = nullptr;

namespace {
const char* const kForbiddenWordsFile = ".\\DontChar.TXT";
bool gStarted = false;
}  // namespace

bool LoadForbiddenNameWords(std::vector<std::string>& words) {
    words.clear();
    std::string bytes;
    if (!ReadWholeFile(ResolvePath(kForbiddenWordsFile), bytes)) return false;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) words.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

bool ContainsForbiddenNameWord(std::string_view name) {
    for (const std::string& w : *ForbiddenNameWords)
        if (!w.empty() && name.find(w) != std::string_view::npos) return true;
    return false;
}

uint32_t SeedGameRandom() {
    SettingsFile ini(ResolvePath(".\\svZelk.Ini"));
    uint32_t seed = uint32_t(ini.ReadInteger("SERVER", "RANDOMSEED", 0));
    const bool fixed = seed != 0;
    if (!fixed) {
        const uint64_t wall = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        const uint64_t mono = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        const uint64_t mixed = wall ^ (mono * 0x9E3779B97F4A7C15ull);
        seed = uint32_t(mixed ^ (mixed >> 32));
        if (seed == 0) seed = 1;
    }
    SeedRandom(seed);
    WriteLogInfo("Random seed " + std::to_string(seed) + (fixed ? " (fixed)" : ""));
    return seed;
}

namespace {
// A table the server cannot run without: false, with a fault, when it yielded no row. The
// loader alone (tests, tools) takes a missing one as an empty table, so its warning gives way
// to the fault here; an unreadable one has had its fault from the loader.
bool RequireRows(const char* file, int32_t rows) {
    if (rows > 0) return true;
    switch (ProbeFile(file)) {
    case TFileState::Missing:
        WithdrawMissingFileWarning(file);
        ReportDataFault(std::string(file) + " not found: the server does not start");
        break;
    case TFileState::Readable: ReportDataFault(std::string(file) + " has no row: the server does not start"); break;
    case TFileState::Unreadable: break;
    }
    return false;
}
}  // namespace

bool GameDataStartup(GlobalInstances& tables) {
    if (gStarted) {
        WriteLogInfo("Game data start-up requested twice; ignored");
        return false;
    }
    CreateGameDataLists(tables);  // steps 1 and 2: the tip list and the daily deletion list, empty

    // Step 3: the one file that must exist.
    // The check of the data goes on without it, so that every other fault is named too.
    std::vector<std::string>& words = tables.Make(ForbiddenNameWords);
    const bool haveWords = CheckStartupFile(kForbiddenWordsFile) && LoadForbiddenNameWords(words);
    if (!haveWords && FileExists(kForbiddenWordsFile))
        ReportDataFault(std::string("Cannot open file ") + kForbiddenWordsFile);
    if (!haveWords && !CheckDataMode) {
        tables.Free();
        return false;
    }
    tables.Make(SystemAlert);  // step 4
    tables.Make(PrisonClass);  // step 5

    SeedGameRandom();                // step 6: before anything that draws
    tables.Make(RandomClass);        // step 7: before the loaders that register chances
    tables.Make(QuestClass);         // step 8
    tables.Make(QuestSummaryClass);  // step 9
    tables.Make(AreaClass);          // step 10
    tables.Make(PosByDieClass);      // step 11
    tables.Make(SysopClass);         // step 12
    CheckStartupFile(".\\game.ini");
    LoadGameIni(".\\game.ini");       // step 13: before the job and martial-art loaders
    tables.Make(NpcClass);            // step 14: registers its chances; looks no item up
    tables.Make(ItemMaterialClass);   // step 15: before the items, which register recipes
    tables.Make(ItemClass);           // step 16
    tables.Make(JobClass);            // step 17
    tables.Make(DynamicObjectClass);  // step 18
    tables.Make(MineObjectClass);     // step 19: after the items its spots yield
    tables.Make(ItemDrugClass);       // step 20
    tables.Make(MagicClass);          // step 21: after game.ini, whose factors it converts with
    tables.Make(MagicParamClass);     // step 22
    tables.Make(MonsterClass);        // step 23: after the items and arts its looks and attacks name
    // Without items or arts every login would be saved back with empty slots.
    const bool haveItems = RequireRows(".\\Init\\Item.SDB", ItemClass->ItemCount());
    const bool haveArts = RequireRows(".\\Init\\Magic.SDB", MagicClass->MagicCount());
    if (!(haveItems && haveArts) && !CheckDataMode) return false;

    // Step 24, the item storage (read-only while the data is only checked).
    CheckStartupFile(".\\ItemLog\\ItemLog.BIN");
    CreateItemLog(tables, ".\\ItemLog\\ItemLog.BIN", CheckDataMode);
    tables.Make(HelpFiles);   // step 25
    tables.Make(QuizSystem);  // step 26

    tables.Make(AddAttribClass);  // step 27
    gStarted = true;
    return true;
}

void GameDataShutdown(GlobalInstances& tables) {
    // The last made goes first: the item storage writes its file header back as it is freed,
    // the prison registry its file.
    tables.Free();
    gStarted = false;
}

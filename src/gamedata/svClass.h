#pragma once
// The game-data module: exactly one instance of every game-data table, created in a fixed
// order by the start-up before any window exists and freed by the shutdown. Other code
// reaches the tables through these globals.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TRandomClass;
class TQuestClass;
class TQuestSummaryClass;
class TAreaClass;
class TPosByDieClass;
class TSysopClass;
class TItemMaterialClass;
class TItemClass;
class TJobClass;
class TItemDrugClass;
class TMagicClass;
class TAddAttribClass;
class TMagicParamClass;
class TNpcClass;
class TDynamicObjectClass;
class TMineObjectClass;
class TMonsterClass;
class TSystemAlert;
class THelpFiles;
class TQuizSystem;
class GlobalInstances;

// Lines of ".\DontChar.TXT": words a guild martial-art name may not contain.
extern std::vector<std::string>* ForbiddenNameWords;
extern TRandomClass* RandomClass;
extern TQuestClass* QuestClass;
extern TQuestSummaryClass* QuestSummaryClass;
extern TAreaClass* AreaClass;
extern TPosByDieClass* PosByDieClass;
extern TSysopClass* SysopClass;
extern TItemMaterialClass* ItemMaterialClass;
extern TItemClass* ItemClass;
extern TJobClass* JobClass;
extern TItemDrugClass* ItemDrugClass;
extern TMagicClass* MagicClass;
extern TAddAttribClass* AddAttribClass;
extern TMagicParamClass* MagicParamClass;
extern TNpcClass* NpcClass;
extern TDynamicObjectClass* DynamicObjectClass;
extern TMineObjectClass* MineObjectClass;
extern TMonsterClass* MonsterClass;
extern TSystemAlert* SystemAlert;
extern THelpFiles* HelpFiles;
extern TQuizSystem* QuizSystem;

// Creates every table in order, in `tables`, which owns them. False (with the file-open error
// logged) when ".\DontChar.TXT" cannot be read: the process must stop before any window.
bool GameDataStartup(GlobalInstances& tables);
// Frees every table of `tables`, the last made first; safe to call after a failed start-up.
void GameDataShutdown(GlobalInstances& tables);

// Seeds the process generator: [SERVER] RANDOMSEED of ".\svZelk.Ini" when set and not 0,
// otherwise the clock. Logs and returns the seed.
uint32_t SeedGameRandom();

// Reads ".\DontChar.TXT" into a new list; false when it cannot be read. Blank lines are
// dropped, because an empty word would be found in every name.
bool LoadForbiddenNameWords(std::vector<std::string>& words);
// True when the name contains any forbidden word.
bool ContainsForbiddenNameWord(std::string_view name);

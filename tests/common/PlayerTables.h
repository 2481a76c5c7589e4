/*
 * Holding one object of this struct keeps a whole set of server globals filled: construction
 * installs the tables one after another in the order they are declared, and destruction takes them
 * down in reverse. Most are default-made, while a few get a factory because they need a file path,
 * a null argument or a changed setting. Tests just construct it with a folder and let it go out of
 * scope. That folder has to outlive the object, since the prison registry still saves when it is
 * destroyed.
 */
#pragma once
// The game-data tables and server lists a player's commands, windows and scripts reach, each
// empty (read from a folder without data files) and installed as its global for one scope; a
// global that already holds an instance keeps it. The item storage and the prison registry
// keep their files in the folder given.
#include "character/uItemLog.h"
#include "creatures/uGuild.h"
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "frame/uVyrString.h"
#include "gamedata/svAddAttrib.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "gamedata/svLists.h"
#include "gamedata/svMagic.h"
#include "gamedata/svNpc.h"
#include "gamedata/svPrison.h"
#include "gamedata/svQuest.h"
#include "gamedata/svQuiz.h"
#include "gamedata/svRandom.h"
#include "gamedata/svSysop.h"
#include "gamedata/svSystemAlert.h"
#include "world/GateObj.h"
#include "world/MirrorObj.h"

#include <memory>
#include <string>
#include <utility>

struct PlayerTables {
    explicit PlayerTables(const std::string& folder) : folder_(folder) {}

    // Must stay ahead of the tables: the factories of prison and storage read it while the members
    // are being built, and it is destroyed after them.
    std::string folder_;
    ScopedDefaultGlobal<TVyrStringClass> translation{VyrStringClass};
    ScopedDefaultGlobal<TItemClass> items{ItemClass};
    ScopedDefaultGlobal<TJobClass> jobs{JobClass};
    ScopedDefaultGlobal<TMagicClass> magics{MagicClass};
    ScopedDefaultGlobal<TItemDrugClass> drugs{ItemDrugClass};
    ScopedDefaultGlobal<TItemMaterialClass> materials{ItemMaterialClass};
    ScopedDefaultGlobal<TAddAttribClass> attribs{AddAttribClass};
    ScopedDefaultGlobal<TQuestSummaryClass> questTexts{QuestSummaryClass};
    ScopedDefaultGlobal<THelpFiles> helpFiles{HelpFiles};
    ScopedDefaultGlobal<TPosByDieClass> deathPlaces{PosByDieClass};
    ScopedDefaultGlobal<TSysopClass> sysops{SysopClass};
    ScopedDefaultGlobal<TStringList> tips{TipList};
    ScopedDefaultGlobal<TSystemAlert> alert{SystemAlert};
    ScopedDefaultGlobal<TRandomClass> chances{RandomClass};
    ScopedDefaultGlobal<TNpcClass> npcs{NpcClass};
    ScopedDefaultGlobal<std::vector<std::string>> forbiddenWords{ForbiddenNameWords};
    ScopedDefaultGlobal<TAreaClass> areas{AreaClass};
    ScopedDefaultGlobal<TQuizSystem> quiz{QuizSystem};
    ScopedDefaultGlobal<TStringList> artsDeletedToday{MagicDeletedTodayList};
    ScopedDefaultGlobal<TMirrorList> mirrors{MirrorList};
    ScopedDefaultGlobal<TGateList> gates{GateList};
    ScopedDefaultGlobal<TUdpReporter> reporter{UdpReporter, [] { return std::make_unique<TUdpReporter>(nullptr); }};
    // Starts without guilds, and saving on destruction is switched off so that the end of the
    // scope writes no guild file.
    ScopedDefaultGlobal<TGuildList> guilds{GuildList, [] {
                                               auto list = std::make_unique<TGuildList>(TGuildList::TEmpty{});
                                               list->SetSaveOnDestroy(false);
                                               return list;
                                           }};
    // When a PlayerWorld was made first, its login tables already hold a registry, so that one
    // stays and its file is in their own folder, not in folder_.
    ScopedDefaultGlobal<TPrisonClass> prison{
        PrisonClass, [this] { return std::make_unique<TPrisonClass>(folder_ + "/Prison.SDB"); }};
    ScopedDefaultGlobal<TItemLog> storage{
        ItemLog, [this] { return std::make_unique<TItemLog>(folder_ + "/ItemLog.BIN", kStorageRecords); }};

    // Usable by the storage initializer above because member initializers are compiled as if the
    // struct were already complete.
    static constexpr int32_t kStorageRecords = 16;
};

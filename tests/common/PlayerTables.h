#pragma once
// The game-data tables and server lists a player's commands, windows and scripts reach, each
// empty (read from a folder without data files) and installed as its global for one scope; a
// global that already holds an instance keeps it. The item storage and the prison registry
// keep their files in the folder given.
#include "character/uItemLog.h"
#include "creatures/uGuild.h"
#include "frame/uUdpReport.h"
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
#include "gamedata/svPrison.h"
#include "gamedata/svQuest.h"
#include "gamedata/svQuiz.h"
#include "world/GateObj.h"
#include "world/MirrorObj.h"

#include <memory>
#include <string>
#include <utility>

// Puts the instance in place only while the global holds none.
template <class T>
class ScopedDefaultGlobal {
public:
    template <class Make>
    ScopedDefaultGlobal(T*& slot, Make make) : slot_(slot) {
        if (slot_) return;
        own_ = make();
        slot_ = own_.get();
    }
    ~ScopedDefaultGlobal() {
        if (own_ && slot_ == own_.get()) slot_ = nullptr;
    }
    ScopedDefaultGlobal(const ScopedDefaultGlobal&) = delete;
    ScopedDefaultGlobal& operator=(const ScopedDefaultGlobal&) = delete;

private:
    T*& slot_;
    std::unique_ptr<T> own_;
};

template <class T>
std::unique_ptr<T> MakeEmpty() {
    return std::make_unique<T>();
}

struct PlayerTables {
    explicit PlayerTables(const std::string& folder) : folder_(folder) {}

    std::string folder_;
    ScopedDefaultGlobal<TItemClass> items{ItemClass, MakeEmpty<TItemClass>};
    ScopedDefaultGlobal<TJobClass> jobs{JobClass, MakeEmpty<TJobClass>};
    ScopedDefaultGlobal<TMagicClass> magics{MagicClass, MakeEmpty<TMagicClass>};
    ScopedDefaultGlobal<TItemDrugClass> drugs{ItemDrugClass, MakeEmpty<TItemDrugClass>};
    ScopedDefaultGlobal<TItemMaterialClass> materials{ItemMaterialClass, MakeEmpty<TItemMaterialClass>};
    ScopedDefaultGlobal<TAddAttribClass> attribs{AddAttribClass, MakeEmpty<TAddAttribClass>};
    ScopedDefaultGlobal<TQuestSummaryClass> questTexts{QuestSummaryClass, MakeEmpty<TQuestSummaryClass>};
    ScopedDefaultGlobal<THelpFiles> helpFiles{HelpFiles, MakeEmpty<THelpFiles>};
    ScopedDefaultGlobal<TPosByDieClass> deathPlaces{PosByDieClass, MakeEmpty<TPosByDieClass>};
    ScopedDefaultGlobal<TAreaClass> areas{AreaClass, MakeEmpty<TAreaClass>};
    ScopedDefaultGlobal<TQuizSystem> quiz{QuizSystem, MakeEmpty<TQuizSystem>};
    ScopedDefaultGlobal<TStringList> artsDeletedToday{MagicDeletedTodayList, MakeEmpty<TStringList>};
    ScopedDefaultGlobal<TMirrorList> mirrors{MirrorList, MakeEmpty<TMirrorList>};
    ScopedDefaultGlobal<TGateList> gates{GateList, MakeEmpty<TGateList>};
    ScopedDefaultGlobal<TUdpReporter> reporter{UdpReporter, [] { return std::make_unique<TUdpReporter>(nullptr); }};
    ScopedDefaultGlobal<TGuildList> guilds{GuildList, [] {
        auto list = std::make_unique<TGuildList>(TGuildList::TEmpty{});
        list->SetSaveOnDestroy(false);
        return list;
    }};
    ScopedDefaultGlobal<TPrisonClass> prison{PrisonClass,
                                             [this] { return std::make_unique<TPrisonClass>(folder_ + "/Prison.SDB"); }};
    ScopedDefaultGlobal<TItemLog> storage{ItemLog, [this] {
        return std::make_unique<TItemLog>(folder_ + "/ItemLog.BIN", kStorageRecords);
    }};

    static constexpr int32_t kStorageRecords = 16;
};

#pragma once
// The tables and world services a map's objects reach while they live (items, arts and their
// parameters, chances, monsters, NPCs, dynamic and mine objects, quests, areas, game masters, world
// events, the walk search), as the start-up makes them before any map. Each is installed
// empty for the scope where the caller has not installed one of its own.
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svQuest.h"
#include "gamedata/svRandom.h"
#include "gamedata/svSysop.h"
#include "world/EventClass.h"
#include "world/SearchPath.h"

#include <memory>

struct ScopedWorldTables {
    ScopedDefaultGlobal<TVyrStringClass> translation{VyrStringClass};
    ScopedDefaultGlobal<TRandomClass> chances{RandomClass};  // before the loaders that register chances
    ScopedDefaultGlobal<TItemClass> items{ItemClass};
    ScopedDefaultGlobal<TMagicClass> magic{MagicClass};
    ScopedDefaultGlobal<TMagicParamClass> magicParams{MagicParamClass};
    ScopedDefaultGlobal<TMonsterClass> monsters{MonsterClass};
    ScopedDefaultGlobal<TNpcClass> npcs{NpcClass};
    ScopedDefaultGlobal<TDynamicObjectClass> dynamicObjects{DynamicObjectClass};
    ScopedDefaultGlobal<TMineObjectClass> mines{MineObjectClass};
    ScopedDefaultGlobal<TQuestClass> quests{QuestClass};
    ScopedDefaultGlobal<TAreaClass> areas{AreaClass};
    ScopedDefaultGlobal<TSysopClass> sysops{SysopClass};
    ScopedDefaultGlobal<TEventClass> events{EventClass};
    ScopedDefaultGlobal<TSearchPathClass> search{SearchPathClass};
};

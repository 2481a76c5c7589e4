#pragma once
// The tables and world services a map's objects reach while they live (items, arts and their
// parameters, monsters, NPCs, dynamic and mine objects, quests, areas, game masters, world
// events, the walk search), as the start-up makes them before any map. Each is installed
// empty for the scope where the caller has not installed one of its own.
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
#include "gamedata/svSysop.h"
#include "world/EventClass.h"
#include "world/SearchPath.h"

#include <memory>

// A fresh instance in the slot while it is empty; the slot is empty again at the end.
template <class T>
class ScopedWhenMissing {
public:
    explicit ScopedWhenMissing(T*& slot) : slot_(slot) {
        if (slot_) return;
        own_ = std::make_unique<T>();
        slot_ = own_.get();
    }
    ~ScopedWhenMissing() {
        if (own_ && slot_ == own_.get()) slot_ = nullptr;
    }
    ScopedWhenMissing(const ScopedWhenMissing&) = delete;
    ScopedWhenMissing& operator=(const ScopedWhenMissing&) = delete;

private:
    T*& slot_;
    std::unique_ptr<T> own_;
};

struct ScopedWorldTables {
    ScopedWhenMissing<TItemClass> items{ItemClass};
    ScopedWhenMissing<TMagicClass> magic{MagicClass};
    ScopedWhenMissing<TMagicParamClass> magicParams{MagicParamClass};
    ScopedWhenMissing<TMonsterClass> monsters{MonsterClass};
    ScopedWhenMissing<TNpcClass> npcs{NpcClass};
    ScopedWhenMissing<TDynamicObjectClass> dynamicObjects{DynamicObjectClass};
    ScopedWhenMissing<TMineObjectClass> mines{MineObjectClass};
    ScopedWhenMissing<TQuestClass> quests{QuestClass};
    ScopedWhenMissing<TAreaClass> areas{AreaClass};
    ScopedWhenMissing<TSysopClass> sysops{SysopClass};
    ScopedWhenMissing<TEventClass> events{EventClass};
    ScopedWhenMissing<TSearchPathClass> search{SearchPathClass};
};

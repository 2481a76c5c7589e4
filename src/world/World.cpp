#include "world/World.h"

#include "script/uScriptManager.h"
#include "world/BasicObj.h"
#include "world/EventClass.h"
#include "world/SearchPath.h"
#include "world/uManager.h"

void WorldModuleStartup() {
    if (!SearchPathClass) SearchPathClass = new TSearchPathClass;
    if (!EventClass) {
        EventClass = new TEventClass;
        EventClass->LoadFromFile();
    }
    // Empty until the start-up loads the script list.
    if (!ScriptManager) ScriptManager = new TScriptManager(EventClass);
}

void WorldCreateMapList() {
    if (ManagerList) return;
    ManagerList = new TManagerList;
    ManagerList->LoadMaps(".\\Init\\MAP.SDB");
}

void WorldUpdate(uint32_t curTick) {
    ManagerList->Update(curTick);
}

void WorldAfterPass() { EmptyGraveyard(); }

void WorldFreeMapList() {
    delete ManagerList;
    ManagerList = nullptr;
    EmptyGraveyard();
}

void WorldModuleShutdown() {
    delete ScriptManager;
    ScriptManager = nullptr;
    delete SearchPathClass;
    SearchPathClass = nullptr;
    delete EventClass;
    EventClass = nullptr;
}

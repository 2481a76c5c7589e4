#include "world/World.h"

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
}

void WorldCreateMapList() {
    if (ManagerList) return;
    ManagerList = new TManagerList;
    ManagerList->LoadMaps(".\\Init\\MAP.SDB");
}

void WorldUpdate(uint32_t curTick) {
    if (ManagerList) ManagerList->Update(curTick);
}

void WorldAfterPass() { EmptyGraveyard(); }

void WorldFreeMapList() {
    delete ManagerList;
    ManagerList = nullptr;
    EmptyGraveyard();
}

void WorldModuleShutdown() {
    delete SearchPathClass;
    SearchPathClass = nullptr;
    delete EventClass;
    EventClass = nullptr;
}

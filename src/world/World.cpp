/*
 * Creates, updates and frees the world's global objects. WorldCreateMapList has to run before
 * WorldUpdate, which uses ManagerList unchecked.
 */
#include "world/World.h"

#include "frame/uGlobal.h"
#include "script/uScriptManager.h"
#include "world/BasicObj.h"
#include "world/EventClass.h"
#include "world/SearchPath.h"
#include "world/uManager.h"

void WorldModuleStartup(GlobalInstances& owner) {
    owner.Make(SearchPathClass);
    // Made before ScriptManager, which takes it as an argument.
    owner.Make(EventClass).LoadFromFile();
    // Empty until the start-up loads the script list.
    owner.Make(ScriptManager, EventClass);
}

void WorldCreateMapList(GlobalInstances& owner) { owner.Make(ManagerList).LoadMaps(".\\Init\\MAP.SDB"); }

void WorldUpdate(uint32_t curTick) { ManagerList->Update(curTick); }

void WorldAfterPass() { EmptyGraveyard(); }

void WorldFreeMapList(GlobalInstances& owner) {
    owner.Free();
    // Lists retire their members when destroyed, so the graveyard is emptied after the owner has
    // freed them.
    EmptyGraveyard();
}

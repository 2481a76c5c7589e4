/*
 * Gives hidden objects their identity and places them on maps. A loader opens the table and hands
 * it to the derived list's LoadRows, which passes its objects to Place. Place checks map and cell,
 * then starts the object and takes it into the list.
 */
#include "world/HiddenObj.h"

#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "gamedata/svTableReader.h"
#include "platform/Paths.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

void THiddenObject::InitialHidden(std::string_view name, std::string_view viewName, uint16_t x, uint16_t y) {
    TBasicObject::Initial(name, viewName);
    BasicData.Id = AllocItemId();
    BasicData.X = BasicData.NextX = x;
    BasicData.Y = BasicData.NextY = y;
    BasicData.Race = RACE_ITEM;
    BasicData.ClassKind = CLASS_HIDDEN;
    BasicData.Shape = 0;
    BasicData.Colour = 0;
}

void THiddenObject::StartProcess() {
    TBasicObject::StartProcess();
    RegisterOnMap(false);
}

void THiddenObject::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

int32_t THiddenObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    int32_t result;
    // The flag is not needed: whether or not the base settled the message, its result is the
    // answer.
    BaseFieldProc(receiver, msg, senderInfo, subData, result);
    return result;
}

bool THiddenObjectList::Place(std::unique_ptr<THiddenObject> object, int32_t mapId, int32_t x, int32_t y,
                              std::string_view where) {
    TManager* map = ManagerList->GetManagerByServerId(mapId);
    if (!map) return false;
    // Off the grid it could register nowhere, so it would hear nothing and nobody hear it.
    if (!map->GetMaper()->IsInside(x, y)) {
        ReportDataFault(std::string(where) + ": cell (" + std::to_string(x) + "," + std::to_string(y) +
                        ") is off map " + std::to_string(mapId));
        return false;
    }
    // The map is bound before the start, which registers on it. A refused object never gets this
    // far and is freed on return.
    object->SetManagerClass(map);
    object->StartProcess();
    Append(std::move(object));
    return true;
}

void THiddenObjectList::LoadFromFile(std::string_view fileName) {
    // Neither loader clears the list first, unlike the altar list.
    if (AbsentUnlisted(fileName)) return;
    TTableReader t;
    if (!t.Open(fileName, columns_)) return;
    LoadRows(t);
}

void THiddenObjectList::LoadFromBytes(std::string_view bytes) {
    TTableReader t;
    t.OpenBytes(bytes, tableName_, columns_);
    LoadRows(t);
}

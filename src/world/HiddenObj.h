#pragma once
// The invisible kinds that stand on one cell and only listen there (zone effects, sound
// objects, mirrors), and the global lists that hold them, each member bound to the map its
// table row names.
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class THiddenObject : public TBasicObject {
public:
    // Name, view name and cell; an item-like id and a class no client is ever shown.
    void InitialHidden(std::string_view name, std::string_view viewName, uint16_t x, uint16_t y);
    // The base start, registration at the cell and FM_CREATE, without a create effect.
    void StartProcess() override;
    void EndProcess() override;
    // The common filter and the base handling only.
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
};

class TTableReader;

class THiddenObjectList : public TObjectList {
public:
    // Reads the table; a missing file leaves the list as it is, without a word.
    void LoadFromFile(std::string_view fileName);
    // The rows of a table given as bytes (tests, the data check).
    void LoadFromBytes(std::string_view bytes);
    // Every member on every call.
    void Update(uint32_t curTick) { UpdateAll(curTick); }

protected:
    // `tableName` names the table in data faults; `columns` are read besides the row name.
    THiddenObjectList(std::string logName, std::string tableName, const std::vector<std::string_view>& columns)
        : TObjectList(std::move(logName)), tableName_(std::move(tableName)), columns_(columns) {}
    // One object per row, placed with Place.
    virtual void LoadRows(TTableReader& table) = 0;
    // Binds the object to the map with server id `mapId`, starts and appends it. A map that
    // does not exist skips the row silently; a cell (x, y as the row gives them) off that map
    // is a data fault (`where` names the table and row). False when the object was not placed.
    bool Place(std::unique_ptr<THiddenObject> object, int32_t mapId, int32_t x, int32_t y, std::string_view where);

private:
    std::string tableName_;
    const std::vector<std::string_view>& columns_;
};

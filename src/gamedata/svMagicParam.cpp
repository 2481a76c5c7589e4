/*
 * Reads a table of named and numbered parameters and answers lookups by object name and art name.
 * Each load empties the table, then turns every row into a record that params_ owns and index_
 * finds by the joined names. Lookups go through index_ alone and hand the caller a copy, so
 * callers hold no pointer into the table.
 */
#include "gamedata/svMagicParam.h"

#include "frame/SVLog.h"
#include "gamedata/svTableReader.h"

#include <string>

namespace {
const char* const kParamFile = ".\\Init\\MagicParam.SDB";
const char* const kNameColumns[5] = {"NameParam1", "NameParam2", "NameParam3", "NameParam4", "NameParam5"};
const char* const kNumberColumns[5] = {"NumberParam1", "NumberParam2", "NumberParam3", "NumberParam4", "NumberParam5"};
}  // namespace

const std::vector<std::string_view>& TMagicParamClass::Columns() {
    static const std::vector<std::string_view> columns = {
        "ObjectName", "MagicName",    "NameParam1",   "NameParam2",   "NameParam3",   "NameParam4",
        "NameParam5", "NumberParam1", "NumberParam2", "NumberParam3", "NumberParam4", "NumberParam5",
    };
    return columns;
}

TMagicParamClass::TMagicParamClass() { LoadFromFile(kParamFile); }

void TMagicParamClass::Clear() {
    // The index holds plain pointers to records owned by params_, so it is emptied before they are
    // freed.
    index_.Clear();
    params_.clear();
}

bool TMagicParamClass::LoadFromFile(std::string_view path) {
    Clear();
    TTableReader t;
    if (!t.Open(path, Columns())) return false;
    Load(t);
    return true;
}

void TMagicParamClass::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    t.OpenBytes(bytes, kParamFile, Columns());
    Load(t);
}

void TMagicParamClass::Load(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        // Each record has its own allocation, so the pointer given to index_ stays valid when
        // params_ grows and moves its elements.
        auto p = std::make_unique<TMagicParamData>();
        t.SetText(p->ObjectName, row, "ObjectName");
        t.SetText(p->MagicName, row, "MagicName");
        for (int i = 0; i < 5; ++i) {
            t.SetText(p->NameParam[i], row, kNameColumns[i]);
            p->NumberParam[i] = t.Int(row, kNumberColumns[i]);
        }
        // The key is built from the stored names rather than from the raw cells, so it has to
        // follow the SetText calls.
        const std::string key = p->ObjectName.Str() + p->MagicName.Str();
        // A repeated key stays in the list but is never found: the operator must hear of it.
        if (!index_.Insert(key, p.get()) && index_.Select(key))
            ReportDataAlert(t.Name() + " : " + row + " : key " + key + " already given by an earlier row");
        params_.push_back(std::move(p));
    });
}

bool TMagicParamClass::GetMagicParam(std::string_view objectName, std::string_view magicName,
                                     TMagicParamData& out) const {
    std::string key(objectName);
    key += magicName;
    if (const TMagicParamData* p = index_.Select(key)) {
        out = *p;
        return true;
    }
    // A miss resets the caller's record, so values from an earlier lookup can't be taken for this
    // one's.
    out = TMagicParamData{};
    if (!key.empty()) WriteLogInfo("Magic Param Not Found  " + key);
    return false;
}

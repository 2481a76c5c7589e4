/*
 * Looks up game-master levels by name in a loaded table. Each load ends in CheckColumn, whose
 * result GetSysopScope needs before it reads a cell.
 */
#include "gamedata/svSysop.h"

#include "frame/uStartupFiles.h"
#include "gamedata/svTableReader.h"
#include "platform/Paths.h"

namespace {
const char* const kSysopFile = ".\\Sysop.SDB";
}

const std::vector<std::string_view>& TSysopClass::Columns() {
    static const std::vector<std::string_view> columns = {"SysopScope"};
    return columns;
}

TSysopClass::TSysopClass() {
    // Without the file the table stays empty and haveColumn_ false, so every name gets level 0
    // until LoadFromBytes supplies rows.
    if (!CheckStartupFile(kSysopFile)) return;
    db_.SetShortRowsDropped(true);
    db_.LoadFromFile(ResolvePath(kSysopFile), kSysopFile);
    CheckColumn();
}

void TSysopClass::CheckColumn() {
    haveColumn_ = db_.GetFieldIndex("SysopScope") >= 0;
    if (!haveColumn_) ReportDataAlert(std::string(kSysopFile) + " : Field Not Found : SysopScope");
}

void TSysopClass::LoadFromBytes(std::string_view bytes) {
    db_.Clear();
    db_.LoadFromBytes(bytes, kSysopFile);
    CheckColumn();
}

int32_t TSysopClass::GetSysopScope(std::string_view name) {
    if (db_.Count() == 0 || !haveColumn_) return 0;
    return db_.GetFieldValueInteger(name, "SysopScope");
}

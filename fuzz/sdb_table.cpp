// Arbitrary bytes as a .SDB table: loading, walking every cell, changing, adding, deleting
// and rebuilding rows never crash.
#include "frame/SVLog.h"
#include "frame/UserSdb.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    ClearDataFaults();
    TUserStringDb db;
    db.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.sdb");
    // Both loops stop at 64, so a table with very many rows or columns costs a bounded number of
    // cell visits, at most 64 * 64 = 4096.
    for (int32_t i = 0; i < db.Count() && i < 64; ++i) {
        std::string row = db.GetIndexName(i);
        for (int32_t f = 0; f < db.FieldCount() && f < 64; ++f) {
            std::string column = db.GetFieldName(f);
            (void)db.GetFieldValueInteger(row, column);
            (void)db.SetFieldValueString(row, column, db.GetFieldValueString(row, column) + ",x");
        }
        (void)db.GetFieldValueString(row, "no such column");
    }
    // An empty table has no row to delete. Otherwise the middle one goes: index 2 of 5 rows, index
    // 0 of a single row.
    if (db.Count() > 0) (void)db.DeleteName(db.GetIndexName(db.Count() / 2));
    (void)db.AddName("added");
    db.FlushRecord();
    (void)db.GetRowText("added");
    // Cleared again so that this input's faults are not left for the next run.
    ClearDataFaults();
    return 0;
}

#pragma once
// The empty game-data tables and server lists a player's commands, windows and scripts reach,
// installed for one run (a table the target installed itself stays). The prison file lives in a
// folder of the process and goes with the run; the storage is one of the process, as opening a
// new storage file waits for the disk.
#include "FuzzTemp.h"

#include "common/PlayerTables.h"

#include <cstdio>
#include <string>

class FuzzTables {
public:
    FuzzTables() = default;
    FuzzTables(const FuzzTables&) = delete;
    FuzzTables& operator=(const FuzzTables&) = delete;

private:
    struct FolderSweep {
        std::string folder = FolderOfProcess();
        ~FolderSweep() { std::remove((folder + "/Prison.SDB").c_str()); }
        static const std::string& FolderOfProcess() {
            static const std::string folder = FuzzTempFolder("fuzz_tables");
            return folder;
        }
    } sweep_;
    struct SharedStorage {
        bool installed = !ItemLog;
        SharedStorage() {
            static TItemLog storage(FolderSweep::FolderOfProcess() + "/ItemLog.BIN", PlayerTables::kStorageRecords);
            if (installed) ItemLog = &storage;
        }
        ~SharedStorage() {
            if (installed) ItemLog = nullptr;
        }
    } storage_;
    PlayerTables tables_{sweep_.folder};
};

#pragma once
// The tables a login reads (the items and jobs of the record, the game masters, the places
// after a death, the tips and the notice shown at the start), as the start-up makes them
// before any player: each empty, made with the log muted, for one scope; a table the test put
// in place first stays.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "gamedata/svLists.h"
#include "gamedata/svSysop.h"
#include "gamedata/svSystemAlert.h"

// No log line, neither in a window nor in a file, until Restore (or the end of the scope).
class ScopedLogMute {
public:
    ScopedLogMute() : saved_(CurrentLogWindows()), files_(LogFilesEnabled()) {
        CurrentLogWindows() = LogWindows{};
        SetLogFilesEnabled(false);
    }
    ~ScopedLogMute() { Restore(); }
    ScopedLogMute(const ScopedLogMute&) = delete;
    ScopedLogMute& operator=(const ScopedLogMute&) = delete;

    void Restore() {
        if (restored_) return;
        restored_ = true;
        CurrentLogWindows() = saved_;
        SetLogFilesEnabled(files_);
    }

private:
    LogWindows saved_;
    bool files_;
    bool restored_ = false;
};

class ScopedLoginTables {
public:
    ScopedLoginTables() { mute_.Restore(); }

private:
    ScopedLogMute mute_;  // made first: the tables below are made muted
    ScopedDefaultGlobal<TVyrStringClass> translation_{VyrStringClass};
    ScopedDefaultGlobal<TItemClass> items_{ItemClass};
    ScopedDefaultGlobal<TJobClass> jobs_{JobClass};
    ScopedDefaultGlobal<TSysopClass> sysops_{SysopClass};
    ScopedDefaultGlobal<TPosByDieClass> deathPlaces_{PosByDieClass};
    ScopedDefaultGlobal<TStringList> tips_{TipList};
    ScopedDefaultGlobal<TSystemAlert> alert_{SystemAlert};
};

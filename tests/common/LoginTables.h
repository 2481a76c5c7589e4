#pragma once
// The tables a login reads (the items and jobs of the record, the game masters, the places
// after a death, the prison registry, the tips and the notice shown at the start), as the
// start-up makes them before any player: each empty, made with the log muted, for one scope; a
// table the test put in place first stays. The prison registry keeps its file in a folder of
// its own, removed after the registry's last save.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "gamedata/svLists.h"
#include "gamedata/svPrison.h"
#include "gamedata/svSysop.h"
#include "gamedata/svSystemAlert.h"

#include "common/TestSupport.h"

#include <memory>
#include <optional>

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
    std::optional<testsupport::TempDir> prisonFolder_;  // made with the registry, removed after it
    ScopedDefaultGlobal<TPrisonClass> prison_{
        PrisonClass, [this] { return std::make_unique<TPrisonClass>(prisonFolder_.emplace().File("Prison.SDB")); }};
    ScopedDefaultGlobal<TStringList> tips_{TipList};
    ScopedDefaultGlobal<TSystemAlert> alert_{SystemAlert};
};

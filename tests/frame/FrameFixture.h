#pragma once
// The smallest frame: a temporary working folder, a manual clock and calendar, a console
// model and the main window. The frame globals are at their start values, as ResetProcessState
// (before each test) leaves them.
#include "common/LoginTables.h"
#include "common/TestSupport.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uConnect.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svLists.h"
#include "gamedata/svMagic.h"
#include "gamedata/svNpc.h"
#include "gamedata/svSystemAlert.h"
#include "platform/DateTime.h"
#include "platform/EventLoop.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

inline LocalDateTime At(int y, int mo, int d, int h = 9, int mi = 0, int s = 0) {
    LocalDateTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

class FrameTest : public ::testing::Test {
protected:
    FrameTest() : dir_(true), clock_(0) {
        SetManualNow(At(2024, 3, 5));
        CreateGameDataLists(lists_);
    }
    ~FrameTest() override {
        frm_.reset();
        console_.reset();
        lists_.Free();
        SetManualNow(std::nullopt);
        SetWindowOutputEnabled(false);
    }

    // Creates the main window as the start-up does; `activate` also runs its first activation.
    TFrmMain& Start(bool activate = true, TFrmMain::Options options = {}) {
        frm_.reset();
        console_.reset();
        console_ = std::make_unique<TConsoleModel>();
        SupplyGameData();
        frm_ = std::make_unique<TFrmMain>(*console_, options);
        frm_->OnClose = [this] { ++closes_; };
        frm_->FormCreate();
        if (activate) frm_->FormActivate();
        return *frm_;
    }

public:
    // The list of names that just left, which every login asks; a test that logs a player in
    // puts a new empty one in place (the main loop then updates it too).
    void UseWaitingList() {
        waits_.reset();
        waits_.emplace(WaitPlayerList, std::make_unique<TWaitPlayerList>());
    }

protected:
    // The game data the module start-up makes before the main window (the agreement text the
    // reload reads again, the item and art tables the display refresh asks, the tables a login
    // reads, the NPC table the guild guards read), empty, made without a log line; a test that put its own in place keeps it.
    void SupplyGameData() {
        ScopedLogMute mute;
        if (!login_) login_.emplace();
        if (!magics_) magics_.emplace(MagicClass);
        if (!npcs_) npcs_.emplace(NpcClass);
    }

    testsupport::TempDir dir_;
    GlobalInstances lists_;  // the game data's text lists
    ScopedManualClock clock_;
    ScopedLogCapture log_;
    std::optional<ScopedLoginTables> login_;
    std::optional<ScopedDefaultGlobal<TMagicClass>> magics_;
    std::optional<ScopedDefaultGlobal<TNpcClass>> npcs_;
    std::optional<ScopedGlobal<TWaitPlayerList>> waits_;
    std::unique_ptr<TConsoleModel> console_;
    std::unique_ptr<TFrmMain> frm_;
    int closes_ = 0;
};

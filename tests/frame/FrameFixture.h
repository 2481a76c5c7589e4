#pragma once
// The smallest frame: a temporary working folder, a manual clock and calendar, a console
// model and the main window, with the frame globals back at their start values.
#include "common/TestSupport.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "gamedata/svLists.h"
#include "platform/DateTime.h"
#include "platform/EventLoop.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <memory>

inline LocalDateTime At(int y, int mo, int d, int h = 9, int mi = 0, int s = 0) {
    LocalDateTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

class FrameTest : public ::testing::Test {
protected:
    FrameTest() : dir_(true), clock_(0) {
        SetManualNow(At(2024, 3, 5));
        SetDateTimeForms(DateTimeForms{});
        ProcessListCount = 40;
        GameDayCount = 0;
        IsMorning = false;
        MaxConnectionCount = 0;
        SaveUserDataChecked = true;
        WeatherChecked = true;
        DiagnosticMaxima = TDiagnosticMaxima{};
        SetWindowOutputEnabled(false);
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
        frm_ = std::make_unique<TFrmMain>(*console_, options);
        frm_->OnClose = [this] { ++closes_; };
        frm_->FormCreate();
        if (activate) frm_->FormActivate();
        return *frm_;
    }

    testsupport::TempDir dir_;
    GlobalInstances lists_;  // the game data's text lists
    ScopedManualClock clock_;
    ScopedLogCapture log_;
    std::unique_ptr<TConsoleModel> console_;
    std::unique_ptr<TFrmMain> frm_;
    int closes_ = 0;
};

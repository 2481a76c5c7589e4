#pragma once
// The process frame: start-up, settings, the main loop and its timers, and the orderly
// shutdown (the main window's logic, without a toolkit). The console model shows it.
#include "frame/ConsoleModel.h"
#include "frame/FrameGlobals.h"
#include "frame/ServerSettings.h"
#include "frame/uGlobal.h"
#include "platform/DateTime.h"
#include "platform/WindowTimer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TConsoleModel;
class SettingsFile;
class TStringList;

// Whole days from the game start date text (short date form) to `today`. A text that is
// not a date counts from 2000-01-01; `valid` tells which.
int32_t ComputeGameDayCount(std::string_view startDate, const LocalDateTime& today, bool& valid);

class TFrmMain {
public:
    struct Options {
        bool checkData = false;  // load and report only: write nothing, start no timer
    };
    enum class State { Starting, Running, Closing, Draining, Ended };

    TFrmMain(TConsoleModel& console, Options options);
    ~TFrmMain();
    TFrmMain(const TFrmMain&) = delete;
    TFrmMain& operator=(const TFrmMain&) = delete;

    // Window events.
    void FormCreate();
    void FormActivate();
    void FormClick();
    void FormDestroy();

    // Menus.
    void Exit1Click();
    // Ends the server at once, after writing every record the database has not answered for
    // (the players still online end first) to the recovery folder; the answer to show. When
    // a record cannot be written, nothing ends and the stop goes on.
    std::string ExitNow();
    // Each answers what it did, or why it did nothing.
    std::string LoadBadIpAndNotice1Click();
    std::string LoadHelpFiles1Click();
    std::string MRainClick();
    std::string MDelGuildClick();
    void SEProcessListCountChange();

    // Timers.
    void TimerProcessTimer();
    void TimerDisplayTimer();
    void TimerSaveTimer();
    void TimerCloseTimer();
    void TimerRainTimer();
    void TimerRainningTimer();

    // The main window has closed: the message loop should end.
    std::function<void()> OnClose;
    // Sees every list the main loop updates, in order, with the tick it got.
    std::function<void(std::string_view list, uint32_t tick)> OnListUpdate;

    State CurrentState() const { return state_; }
    bool MapProcessingStopped() const { return mapProcessingStopped_; }
    int32_t LoopCounter() const { return loopCounter_; }
    const TStringList& NoticeLines() const { return *noticeLines_; }
    int32_t NoticeIndex() const { return noticeIndex_; }
    const TWeatherData& WeatherRecord() const { return weather_; }
    int32_t WeatherSendCount() const { return weatherSendCount_; }
    const std::string& DayText() const { return dayText_; }
    const LocalDateTime& LastExportDate() const { return lastExportDate_; }
    int LastGuildSaveHour() const { return lastGuildSaveHour_; }
    const WindowTimer& ProcessTimer() const { return timerProcess_; }
    const WindowTimer& CloseTimer() const { return timerClose_; }
    const WindowTimer& RainningTimer() const { return timerRainning_; }
    std::string StatusText() const;
    // What a stop waits for ("waiting for 3 records: the database link is down since ..."),
    // empty when nothing.
    std::string StopWaitText() const;
    // Records this stop wrote to the recovery folder (they wait there for the next start).
    size_t RecoveryRecordsWritten() const { return recoveryWritten_; }

private:
    // Creation steps, in order.
    void LogStarted();
    void StartDates();
    void ResetControls();
    void OpenSettings();
    void ReadGameStartDate();
    void ReadBufferSizes();
    void StartHugePages();
    void CountServerStart();
    void ReadAddresses();
    void ReadReportAndNoticeAddresses();
    void LoadScriptList();
    void CreateMapList();
    void CreateLists();
    void StartProcessTimer();
    void FreeLists();
    // The stores not saved with their lists, and a line naming every file that could not be written.
    void SaveStoresAtStop();

    // Main loop steps.
    template <class List>
    void UpdateList(std::string_view name, List* list, uint32_t tick);

    // Save timer steps.
    void CheckDayChange(const LocalDateTime& now);
    void ExportItemStorage(const LocalDateTime& now);
    void SetMorningFlag(const LocalDateTime& now);
    void SendNoticeLine();
    void ReportUserCount();

    // Shutdown counts.
    int32_t UserCount() const;
    int32_t ConnectorCount() const;
    int32_t SaveQueueCount() const;
    void CloseAllConnections();

    void ShowCounters();

    TConsoleModel& console_;
    Options options_;
    State state_ = State::Starting;

    std::unique_ptr<TStringList> noticeLines_;
    int32_t noticeIndex_ = 0;
    TWeatherData weather_;
    std::unique_ptr<SettingsFile> settings_;
    bool mapProcessingStopped_ = false;
    int32_t loopCounter_ = 0;

    LocalDateTime lastExportDate_;
    int lastGuildSaveHour_ = 0;
    std::string dayText_;
    int32_t weatherSendCount_ = 0;
    bool destroyed_ = false;
    uint32_t stopWaitLogTick_ = 0;
    bool stopWaitLogged_ = false;
    std::string recoveryFailure_;  // why the last "exit now" could not write the records
    // Writes the refused records no file could keep to the recovery folder when `attempt`;
    // false (the reason in recoveryFailure_) while any is not written.
    bool WriteHeldInMemoryRecords(bool attempt);
    size_t recoveryWritten_ = 0;

    // The map list, and the lists that refer to maps (gate connectors ... letters).
    GlobalInstances maps_;
    GlobalInstances lists_;

    WindowTimer timerProcess_, timerDisplay_, timerSave_, timerClose_, timerRain_, timerRainning_;
    // How long the process timer's passes took, whole, for the console.
    TPassTimes passTimes_;
};

// The main window instance while it exists.
extern TFrmMain* FrmMain;

// What the process start makes before any window exists, held by its caller until the end.
struct TModuleInstances {
    GlobalInstances frame;     // the translation table, the waiting players
    GlobalInstances world;     // the path search, the event table, the script manager
    GlobalInstances gameData;  // every game-data table, the text lists and the item storage
};

// Process start before any window exists, and its end, in unit order: the end frees what
// the start made, the last made first.
// False when the settings file is there but cannot be read, the recovery folder or its aside
// folder is there but cannot be listed, or the game data cannot start; nothing may run then.
bool ModuleInitialization(TModuleInstances& made);
void ModuleFinalization(TModuleInstances& made);

// Creates the windows, runs the message loop until the main window closes, and destroys
// the windows again. SIGTERM and SIGINT start the Exit sequence, SIGHUP runs the reload.
// `afterActivate` runs once the main window is first active (the front-end starts there).
// 0 for an orderly end; kExitRecordsInRecoveryFolder when the stop wrote records to the
// recovery folder, which the next start sends; kExitStoreFilesNotWritten (before the former)
// when a store's file (letters, prison, guilds) could not be written at the stop.
constexpr int kExitRecordsInRecoveryFolder = 3;
constexpr int kExitStoreFilesNotWritten = 4;
int RunServer(TConsoleModel& console, const std::function<void()>& afterActivate);
// The exit code of a server whose main window has been destroyed (RunServer's), each file
// that could not be written named on standard error.
int StopExitCode(const TFrmMain& frm);

// The server process's SIGTERM, SIGINT and SIGHUP, caught from before anything loads to the
// process end: a signal during the load waits for RunServer, which answers it once the loop
// runs; one after RunServer (the last saves, the end of the process) is ignored. One at a time;
// RunServer without one catches the signals only while it runs.
class TProcessSignals {
public:
    TProcessSignals();
    ~TProcessSignals();
    TProcessSignals(const TProcessSignals&) = delete;
    TProcessSignals& operator=(const TProcessSignals&) = delete;
    struct Sets;

private:
    std::unique_ptr<Sets> sets_;
};

// Loads everything the server loads at start-up, prints every data fault to standard
// output and writes nothing; non-zero when there was any fault.
int RunCheckData();

// Reads our own settings that must be in place before the first log line (date and time forms).
void ReadFrameOwnSettings();

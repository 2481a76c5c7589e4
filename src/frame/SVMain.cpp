#include "frame/SVMain.h"

#include "character/uItemLog.h"
#include "creatures/uGuild.h"
#include "frame/ConsoleModel.h"
#include "frame/FGate.h"
#include "frame/FSockets.h"
#include "frame/SVLog.h"
#include "frame/uCodec.h"
#include "frame/uKeptFiles.h"
#include "frame/uNameCheck.h"
#include "frame/uReadCursor.h"
#include "frame/uRecovery.h"
#include "frame/UserSdb.h"
#include "frame/uStartupFiles.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreatureCheck.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "gamedata/svMonster.h"
#include "gamedata/svMagic.h"
#include "gamedata/svPrison.h"
#include "gamedata/svSystemAlert.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "gamedata/svLists.h"
#include "platform/Cp949.h"
#include "platform/EventLoop.h"
#include "platform/HugePageArena.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "player/UUser.h"
#include "player/uLetter.h"
#include "script/ScriptCls.h"
#include "script/uNamedTexts.h"
#include "script/uScriptManager.h"
#include "world/DynamicObj.h"
#include "world/EventClass.h"
#include "world/GateObj.h"
#include "world/GateObjEx.h"
#include "world/GroupMoveObj.h"
#include "world/ItemObj.h"
#include "world/MirrorObj.h"
#include "world/SoundObj.h"
#include "world/World.h"
#include "world/ZoneEffectObj.h"
#include "world/uManager.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"

#include <asio/signal_set.hpp>
#include <fmt/format.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <set>

int32_t ProcessListCount = 40;
int32_t GameDayCount = 0;
bool IsMorning = false;
int32_t MaxConnectionCount = 0;
bool SaveUserDataChecked = true;
bool WeatherChecked = true;
bool CheckDataMode = false;
TDiagnosticMaxima DiagnosticMaxima;
TFrmMain* FrmMain = nullptr;

namespace {
constexpr uint32_t kProcessInterval = 10;
constexpr uint32_t kDisplayInterval = 1000;
constexpr uint32_t kSaveInterval = 30000;
constexpr uint32_t kCloseInterval = 1000;
constexpr uint32_t kDrainInterval = 5000;
constexpr uint32_t kStopWaitLogTicks = 6000;  // one minute
constexpr uint32_t kRainInterval = 1200000;
constexpr uint32_t kRainningInterval = 5000;
constexpr int32_t kRainBroadcasts = 20;  // sent while the counter is not above these
constexpr int32_t kSnowBroadcasts = 60;

const char* const kDefaultStartDate = "2000-01-01";

bool SameDate(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The text of the morning marker as players see it; the translation table maps it.
std::string TranslatedMorningMarker() { return TranslateText(K("오전")); }
}  // namespace

int32_t ComputeGameDayCount(std::string_view startDate, const LocalDateTime& today, bool& valid) {
    LocalDateTime start;
    valid = ParseShortDate(startDate, start);
    if (!valid) start.year = 2000, start.month = 1, start.day = 1;
    return int32_t(DayNumber(today.year, today.month, today.day) - DayNumber(start.year, start.month, start.day));
}

void ReadFrameOwnSettings() {
    SettingsFile ini(ResolvePath(kSettingsFileName));
    DateTimeForms forms;
    forms.shortDate = ini.ReadString("SERVER", "SHORTDATEFORM", forms.shortDate);
    forms.longTime = ini.ReadString("SERVER", "LONGTIMEFORM", forms.longTime);
    forms.morningMarker = ini.ReadString("SERVER", "MORNINGMARKER", "");
    forms.afternoonMarker = ini.ReadString("SERVER", "AFTERNOONMARKER", "");
    SetDateTimeForms(forms);
}

// ---------------------------------------------------------------------------------------
// TFrmMain

TFrmMain::TFrmMain(TConsoleModel& console, Options options)
    : console_(console),
      options_(options),
      noticeLines_(std::make_unique<TStringList>()),
      timerProcess_("TFrmMain.TimerProcessTimer", [this] { TimerProcessTimer(); }),
      timerDisplay_("TFrmMain.TimerDisplayTimer", [this] { TimerDisplayTimer(); }),
      timerSave_("TFrmMain.TimerSaveTimer", [this] { TimerSaveTimer(); }),
      timerClose_("TFrmMain.TimerCloseTimer", [this] { TimerCloseTimer(); }),
      timerRain_("TFrmMain.TimerRainTimer", [this] { TimerRainTimer(); }),
      timerRainning_("TFrmMain.TimerRainningTimer", [this] { TimerRainningTimer(); }) {
    timerProcess_.SetInterval(kProcessInterval);
    timerDisplay_.SetInterval(kDisplayInterval);
    timerSave_.SetInterval(kSaveInterval);
    timerClose_.SetInterval(kCloseInterval);
    timerRain_.SetInterval(kRainInterval);
    timerRainning_.SetInterval(kRainningInterval);

    auto& a = console_.actions;
    a.Exit = [this] { Exit1Click(); };
    a.LoadBadIpAndNotice = [this] { return LoadBadIpAndNotice1Click(); };
    a.LoadHelpFiles = [this] { return LoadHelpFiles1Click(); };
    a.Rain = [this] { return MRainClick(); };
    a.DeleteGuild = [this] { return MDelGuildClick(); };
    a.Click = [this] { FormClick(); };
    a.ProcessListCountChange = [this] { SEProcessListCountChange(); };
    a.Save = [] {};
    a.Drop100 = [] {};
    a.Status = [this] { return StatusText(); };
    a.ExitNow = [this] { return ExitNow(); };
    FrmMain = this;
}

TFrmMain::~TFrmMain() {
    FormDestroy();
    console_.actions = TConsoleModel::Actions{};
    if (FrmMain == this) FrmMain = nullptr;
}

void TFrmMain::FormCreate() {
    LogStarted();
    StartDates();
    ResetControls();
    OpenSettings();
    ReadGameStartDate();
    ReadBufferSizes();
    StartHugePages();
    CountServerStart();
    ReadAddresses();
    LoadScriptList();
    CreateMapList();
    CreateLists();
    StartProcessTimer();
}

void TFrmMain::LogStarted() { WriteLogInfo("GameServer Started (CHINA)"); }

void TFrmMain::StartDates() {
    LocalDateTime now = LocalNow();
    lastExportDate_ = now;
    lastGuildSaveHour_ = now.hour;
}

void TFrmMain::ResetControls() {
    console_.SEProcessListCount = ProcessListCount;
    mapProcessingStopped_ = false;
}

void TFrmMain::OpenSettings() {
    noticeLines_->Clear();
    settings_ = std::make_unique<SettingsFile>(ResolvePath(kSettingsFileName));
}

void TFrmMain::ReadGameStartDate() {
    ServerSettings.GameStartDate = settings_->ReadString("SERVER", "GAMESTARTDATE", kDefaultStartDate);
    bool valid = true;
    GameDayCount = ComputeGameDayCount(ServerSettings.GameStartDate, LocalNow(), valid);
    if (!valid)
        ReportDataFault(fmt::format("svZelk.Ini [SERVER] GAMESTARTDATE {} is not a date; days are counted from {}",
                                    ServerSettings.GameStartDate, kDefaultStartDate));
}

void TFrmMain::ReadBufferSizes() {
    ServerSettings.BufferSizeS2S = settings_->ReadInteger("SERVER", "BUFFERSIZES2S", 1048576);
    ServerSettings.BufferSizeS2C = settings_->ReadInteger("SERVER", "BUFFERSIZES2C", 8192);
}

// The world's objects ask for huge pages unless [SERVER] HUGEPAGES says no; the log says which.
void TFrmMain::StartHugePages() {
    if (options_.checkData) return;
    const bool wanted = settings_->ReadBool("SERVER", "HUGEPAGES", true);
    WriteLogInfo(WorldObjectArena().Start(wanted, THugePageArena::ReadKernelSetting()));
}

void TFrmMain::CountServerStart() {
    const int32_t count = settings_->ReadInteger("DATABASE", "COUNT", 0);
    if (options_.checkData) return;
    if (!settings_->WriteInteger("DATABASE", "COUNT", count + 1))
        WriteLogInfo("svZelk.Ini [DATABASE] COUNT could not be written");
}

void TFrmMain::ReadReportAndNoticeAddresses() {
    struct Row {
        const char* section;
        int32_t port;
        TNetTarget& target;
    };
    const Row rows[] = {{"UDP_ITEM", 6001, ServerSettings.UdpItem},
                        {"UDP_MOUSEEVENT", 6001, ServerSettings.UdpMouseEvent},
                        {"UDP_MONITER", 6000, ServerSettings.UdpMoniter},
                        {"UDP_CONNECT", 6022, ServerSettings.UdpConnect},
                        {"UDP_PAY", 6000, ServerSettings.UdpPay},
                        {"UDP_OBJECT", 3003, ServerSettings.UdpObject},
                        {"NOTICE_SERVER", 3020, ServerSettings.NoticeServer}};
    for (const auto& r : rows) {
        r.target.IpAddress = settings_->ReadString(r.section, "IPADDRESS", "127.0.0.1");
        r.target.Port = settings_->ReadInteger(r.section, "PORT", r.port);
    }
}

void TFrmMain::ReadAddresses() {
    ReadReportAndNoticeAddresses();
    ServerSettings.DbServer.IpAddress = settings_->ReadString("DB_SERVER", "IPADDRESS", "127.0.0.1");
    ServerSettings.DbServer.Port = settings_->ReadInteger("DB_SERVER", "PORT", 3051);
    ServerSettings.BattleServer.IpAddress = settings_->ReadString("BATTLE_SERVER", "IPADDRESS", "127.0.0.1");
    ServerSettings.BattleServer.Port = settings_->ReadInteger("BATTLE_SERVER", "PORT", 3040);
    ServerSettings.RecoveryFolder = ReadRecoveryFolderSetting(*settings_);
}

// The script list ".\Script\Script.SDB" goes into the script manager here, before the maps.
void TFrmMain::LoadScriptList() {
    constexpr const char* kScriptList = ".\\Script\\Script.SDB";
    // The world runs without scripts, but an operator must not miss that.
    if (ProbeFile(kScriptList) == TFileState::Missing) ReportMissingStartupFile(kScriptList);
    if (ScriptManager) ScriptManager->LoadFromFile(kScriptList);
}

// The map list is built from ".\Init\MAP.SDB" here; "MapID" then runs to the map count - 1.
void TFrmMain::CreateMapList() {
    WorldCreateMapList(maps_);
    console_.MapIdMax = ManagerList->Count() - 1;
}

void TFrmMain::CreateLists() {
    // In order: gate connectors, connectors, users, guilds, gates, extended gates, group
    // moves, mirrors, zone effects, sound objects, letters; freed the other way round.
    lists_.Make(GateConnectorList);
    lists_.Make(ConnectorList);
    lists_.Make(UserList);
    // A data check writes nothing, the guild file included.
    lists_.Make(GuildList).SetSaveOnDestroy(!options_.checkData);
    lists_.Make(GateList).LoadFromFile();
    lists_.Make(GateListEx).LoadFromFile();
    lists_.Make(GroupMoveList);
    lists_.Make(MirrorList).LoadFromFile(TMirrorList::kFileName);
    lists_.Make(ZoneEffectList).LoadFromFile(TZoneEffectList::kFileName);
    lists_.Make(SoundObjList).LoadFromFile(TSoundObjList::kFileName);
    TLetterManager& letters = lists_.Make(LetterManager, 7, 1000, "UserLetter.TXT");
    letters.SetSaveOnDestroy(!options_.checkData);
    if (!options_.checkData) letters.RemoveLeftoverFiles();
}

void TFrmMain::StartProcessTimer() {
    if (options_.checkData) return;
    timerDisplay_.SetEnabled(true);
    timerSave_.SetEnabled(true);
    timerRain_.SetEnabled(true);
    timerProcess_.Start(kProcessInterval);
    state_ = State::Running;
}

void TFrmMain::FormActivate() {
    SetWindowOutputEnabled(true);
    LoadBadIpAndNotice1Click();
}

void TFrmMain::FormClick() { DiagnosticMaxima = TDiagnosticMaxima{}; }

void TFrmMain::FreeLists() {
    // Every list that refers to maps goes before the maps.
    lists_.Free();
    WorldFreeMapList(maps_);
}

void TFrmMain::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    timerProcess_.Stop();
    timerSave_.Stop();
    timerDisplay_.Stop();
    timerClose_.Stop();
    timerRain_.Stop();
    timerRainning_.Stop();
    FreeLists();
    SaveStoresAtStop();
    settings_.reset();
    noticeLines_->Clear();
    state_ = State::Ended;
    WriteLogInfo("GameServer Exit");
}

void TFrmMain::SaveStoresAtStop() {
    // The letters and the guilds were saved as their lists were freed; the prison registry
    // lives as long as the game data, but is saved here, while its failure can still be seen.
    if (options_.checkData) return;
    if (PrisonClass) PrisonClass->SaveAtStop();
    const std::vector<std::string> failed = StoreFilesNotWritten();
    if (failed.empty()) return;
    std::string names;
    for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
    WriteLogInfo(
        fmt::format("Stop: {} files could not be written, and what changed in them since they were last "
                    "written is not saved: {}",
                    failed.size(), names));
}

// ---------------------------------------------------------------------------------------
// Menus

void TFrmMain::Exit1Click() {
    if (state_ != State::Running) return;  // closing cannot be started twice nor cancelled
    mapProcessingStopped_ = true;
    state_ = State::Closing;
    timerClose_.Start(kCloseInterval);
}

std::string TFrmMain::LoadBadIpAndNotice1Click() {
    std::string answer;
    auto textFile = [&answer](const char* name, TStringList* list) {
        if (CheckStartupFile(name) && list && list->LoadFromFile(name))
            answer += fmt::format("{} {} lines, ", name, list->Count());
        else answer += fmt::format("{} not read (the lines stay), ", name);
    };
    textFile("Notice.txt", noticeLines_.get());
    textFile("Tip.txt", TipList);
    if (settings_) ReadReportAndNoticeAddresses();
    // The notice link reconnects to the address just read (an open link is closed first).
    if (FrmSockets) {
        const std::pair<TUdpTarget, const TNetTarget*> targets[] = {
            {TUdpTarget::Item, &ServerSettings.UdpItem},       {TUdpTarget::MouseEvent, &ServerSettings.UdpMouseEvent},
            {TUdpTarget::Moniter, &ServerSettings.UdpMoniter}, {TUdpTarget::Connect, &ServerSettings.UdpConnect},
            {TUdpTarget::Pay, &ServerSettings.UdpPay},         {TUdpTarget::Object, &ServerSettings.UdpObject}};
        for (const auto& [target, address] : targets) FrmSockets->SetReportTarget(target, *address);
        FrmSockets->ConnectNoticeServer(ServerSettings.NoticeServer.IpAddress, ServerSettings.NoticeServer.Port);
    }
    noticeIndex_ = 0;
    // Then game.ini and the agreement or information text are read again.
    LoadGameIni();
    const std::string alert = ", " + SystemAlert->Reload();
    return answer + fmt::format("report targets and notice server {}:{} read again, game.ini read again{}",
                                ServerSettings.NoticeServer.IpAddress, ServerSettings.NoticeServer.Port, alert);
}

std::string TFrmMain::LoadHelpFiles1Click() {
    if (!HelpFiles) return "no help files reloaded: the game data is not loaded";
    HelpFiles->Reload();
    return "help files reloaded: " + HelpFiles->LastReload();
}

std::string TFrmMain::MRainClick() {
    if (!WeatherChecked) return "no rain: Weather is off (weather on turns it on)";
    TimerRainTimer();
    return fmt::format("{} starts: sent to every player every {} s, {} times", weather_.Snow ? "snow" : "rain",
                       kRainningInterval / 1000, (weather_.Snow ? kSnowBroadcasts : kRainBroadcasts) + 1);
}

std::string TFrmMain::MDelGuildClick() {
    if (!GuildList->Known())
        return "no guild deleted: Guild\\CreateGuild.SDB could not be read at start (or was kept for a fault) and "
               "is kept as it is";
    const int32_t archived = GuildList->CompactGuild();
    if (archived == 0) return "no guild deleted: no guild's durability is 0 or less";
    return std::to_string(archived) + " guild(s) archived to Guild\\DeletedGuild.SDB";
}

void TFrmMain::SEProcessListCountChange() { ProcessListCount = console_.SEProcessListCount; }

// ---------------------------------------------------------------------------------------
// Main loop

template <class List>
void TFrmMain::UpdateList(std::string_view name, List* list, uint32_t tick) {
    if (!list) return;
    if (OnListUpdate) OnListUpdate(name, tick);
    list->Update(tick);
}

namespace {
int64_t SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void TFrmMain::TimerProcessTimer() {
    const int64_t passStart = SteadyMicros();
    const TickClock::Pass pass;
    const uint32_t tick = pass.Tick();
    UpdateList("TGateConnectorList", GateConnectorList, tick);
    UpdateList("TWaitPlayerList", WaitPlayerList, tick);
    UpdateList("TPrisonClass", PrisonClass, tick);
    UpdateList("TConnectorList", ConnectorList, tick);
    UpdateList("TUserList", UserList, tick);
    if (!mapProcessingStopped_) {
        if (OnListUpdate) OnListUpdate("TManagerList", tick);
        WorldUpdate(tick);
    }
    UpdateList("TGateList", GateList, tick);
    UpdateList("TGateListEx", GateListEx, tick);
    UpdateList("TGuildList", GuildList, tick);
    UpdateList("TMirrorList", MirrorList, tick);
    UpdateList("TZoneEffectList", ZoneEffectList, tick);
    UpdateList("TSoundObjList", SoundObjList, tick);
    // The group-move altars have no timers: their list is never updated.
    UpdateList("TScriptManager", ScriptManager, tick);
    // What the pass made for the players leaves now, not at the next pass's gate pump.
    GateConnectorList->Flush();
    // Objects that left their lists during the pass are freed now that no handler runs.
    WorldAfterPass();
    ++loopCounter_;
    const int64_t passEnd = SteadyMicros();
    passTimes_.Add(passEnd, uint32_t(std::clamp<int64_t>(passEnd - passStart, 0, UINT32_MAX)));
}

// ---------------------------------------------------------------------------------------
// Display, save and weather timers

void TFrmMain::ShowCounters() {
    console_.ProcessCountPerSec = loopCounter_;
    loopCounter_ = 0;
    console_.MainLoopPass = passTimes_.Summarize(SteadyMicros());
    const int32_t connectors = ConnectorCount();
    if (connectors > MaxConnectionCount) MaxConnectionCount = connectors;
    console_.MaxConnectionCount = MaxConnectionCount;
    console_.ConnectionCount = connectors;
    if (UserList) console_.UserCount = UserList->Count();
    // The counters of the map the "MapID" edit points at stay as they were when there is none.
    if (TManager* map = ManagerList ? ManagerList->GetManagerByIndex(console_.SESelServer) : nullptr) {
        console_.MapMonster = map->MonsterList() ? map->MonsterList()->Count() : 0;
        console_.MapNpc = map->NpcList() ? map->NpcList()->Count() : 0;
        console_.MapItem = map->ItemList() ? map->ItemList()->Count() : 0;
        console_.MapDynamicObj = map->DynamicObjectList() ? map->DynamicObjectList()->Count() : 0;
        console_.MapUserCount = map->UserCount;
    }
}

void TFrmMain::TimerDisplayTimer() {
    ShowCounters();
    ItemClass->LogMissCounts(CurTick());
    MagicClass->LogMissCounts(CurTick());
    if (MonsterClass) MonsterClass->LogMissCounts(CurTick());
    const int hour = LocalNow().hour;
    if (hour != lastGuildSaveHour_) {
        GuildList->SaveHourly();
        lastGuildSaveHour_ = hour;
    }
}

void TFrmMain::CheckDayChange(const LocalDateTime& now) {
    const std::string today = ShortDateText(now);
    if (today == dayText_) return;
    dayText_ = today;
    bool valid = true;
    GameDayCount = ComputeGameDayCount(ServerSettings.GameStartDate, now, valid);
    MagicDeletedTodayList->Clear();
}

void TFrmMain::ExportItemStorage(const LocalDateTime& now) {
    if (SameDate(now, lastExportDate_)) return;
    // The file carries the date of the day that has just ended.
    const std::string name = fmt::format(".\\ItemLog\\Backup\\ItemLog{}-{:02}-{:02}.SDB", lastExportDate_.year,
                                         lastExportDate_.month, lastExportDate_.day);
    if (ItemLog && !ItemLog->SaveToSdb(name)) WriteLogInfo("ItemLog export failed " + name);
    lastExportDate_ = now;
}

void TFrmMain::SetMorningFlag(const LocalDateTime& now) {
    IsMorning = LongTimeText(now).find(TranslatedMorningMarker()) != std::string::npos;
}

void TFrmMain::SendNoticeLine() {
    if (noticeLines_->Count() == 0) return;
    if (noticeIndex_ >= noticeLines_->Count() || noticeIndex_ < 0) noticeIndex_ = 0;
    UserList->SendNoticeMessage(noticeLines_->Strings[size_t(noticeIndex_)], 3);
    ++noticeIndex_;
}

// The decimal user count goes to the UDP_MONITER collector.
void TFrmMain::ReportUserCount() {
    if (UdpReporter) UdpReporter->Report(TUdpTarget::Moniter, std::to_string(UserCount()));
}

void TFrmMain::TimerSaveTimer() {
    if (timerClose_.Enabled()) return;
    const LocalDateTime now = LocalNow();
    CheckDayChange(now);
    ExportItemStorage(now);
    SetMorningFlag(now);
    SendNoticeLine();
    ReportUserCount();
}

void TFrmMain::TimerRainTimer() {
    if (!WeatherChecked) return;
    int month = 0;
    try {
        month = LocalNow().month;
    } catch (...) {
        return;
    }
    bool snow = month == 1;
    if (month == 2 || month == 12) snow = !(RandomInt(10) > 2);
    weather_ = snow ? TWeatherData::SnowFall() : TWeatherData::Rain();
    timerRainning_.Start(kRainningInterval);
}

void TFrmMain::TimerRainningTimer() {
    if (!WeatherChecked) return;
    UserList->SendWeather(weather_);
    ++weatherSendCount_;
    if (weatherSendCount_ > (weather_.Snow ? kSnowBroadcasts : kRainBroadcasts)) {
        weatherSendCount_ = 0;
        timerRainning_.Stop();
    }
}

// ---------------------------------------------------------------------------------------
// Shutdown

int32_t TFrmMain::UserCount() const { return UserList->Count(); }
int32_t TFrmMain::ConnectorCount() const { return ConnectorList ? int32_t(ConnectorList->Count()) : 0; }
int32_t TFrmMain::SaveQueueCount() const { return int32_t(ConnectorList->SaveListCount()); }
void TFrmMain::CloseAllConnections() { ConnectorList->CloseAll(); }

void TFrmMain::TimerCloseTimer() {
    const bool due = !stopWaitLogged_ || TickElapsed(CurTick(), stopWaitLogTick_) >= kStopWaitLogTicks;
    bool done = UserCount() == 0 && ConnectorCount() == 0 && SaveQueueCount() == 0;
    // The refused records no file could keep go to the recovery folder once all else is
    // answered; a write that fails is tried again with the stop's line.
    if (done) done = WriteHeldInMemoryRecords(due);
    if (!done) {
        CloseAllConnections();
        // The operator learns why the stop does not end, once a minute.
        if (due) {
            stopWaitLogged_ = true;
            stopWaitLogTick_ = CurTick();
            // Once the records could not be written, ending at once is offered only as what it needs.
            const std::string offer =
                recoveryFailure_.empty()
                    ? "\"exit now\" or a second SIGTERM ends at once and writes them to " +
                          ServerSettings.RecoveryFolder
                    : "\"exit now\" could not end it: " + recoveryFailure_ + "; it can once that is mended";
            WriteLogInfo("The stop is " + StopWaitText() + " (" + offer + ")");
        }
        return;
    }
    if (timerClose_.Interval() == kCloseInterval) {
        // One more wait, so that the last queued packets leave the link senders.
        timerClose_.SetInterval(kDrainInterval);
        state_ = State::Draining;
        return;
    }
    timerClose_.Stop();
    timerProcess_.Stop();
    if (OnClose) OnClose();
}

bool TFrmMain::WriteHeldInMemoryRecords(bool attempt) {
    TDBLink* db = frmGate ? &frmGate->DBLink() : nullptr;
    const std::vector<TRecoveryRecord> records = db ? db->HeldInMemoryRecords() : std::vector<TRecoveryRecord>{};
    if (records.empty()) return true;
    if (!attempt) return false;
    recoveryFailure_.clear();
    if (!WriteRecoveryRecords(ServerSettings.RecoveryFolder, records, &recoveryFailure_)) return false;
    db->HeldInMemoryWritten();
    recoveryWritten_ += records.size();
    WriteLogInfo(fmt::format("Stop: {} refused records held in memory written to {}", records.size(),
                             ServerSettings.RecoveryFolder));
    return true;
}

std::string TFrmMain::StopWaitText() const {
    std::vector<std::string> parts;
    if (const int32_t players = std::max(UserCount(), ConnectorCount()); players > 0)
        parts.push_back(fmt::format("waiting for {} players to leave: their gates are asked to close them", players));
    if (const int32_t records = SaveQueueCount(); records > 0)
        parts.push_back(fmt::format("waiting for {} records: {}", records,
                                    frmGate ? DBLinkWaitReason(frmGate->DBLink()) : "there is no database link"));
    if (const size_t held = frmGate ? frmGate->DBLink().HeldInMemoryRecords().size() : 0; held > 0 && parts.empty())
        parts.push_back(
            fmt::format("writing {} refused records held in memory to {}", held, ServerSettings.RecoveryFolder));
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
    return text;
}

std::string TFrmMain::StatusText() const {
    static const char* const names[] = {"starting", "running", "closing", "draining", "ended"};
    const std::string waiting = state_ == State::Closing ? StopWaitText() : std::string();
    return fmt::format("State {}{}, GameDayCount {}, notice lines {}", names[int(state_)],
                       waiting.empty() ? "" : " (" + waiting + ")", GameDayCount, noticeLines_->Count());
}

std::string TFrmMain::ExitNow() {
    if (state_ != State::Running && state_ != State::Closing && state_ != State::Draining)
        return "the server is not running";
    Exit1Click();
    // Players still online end here, so that their records are among those written.
    ConnectorList->EndAllConnectors();
    TDBLink* db = frmGate ? &frmGate->DBLink() : nullptr;
    // The refused records held in memory are older than what the link holds of their names.
    std::vector<TRecoveryRecord> records = db ? db->HeldInMemoryRecords() : std::vector<TRecoveryRecord>{};
    if (db)
        for (TRecoveryRecord& r : db->UnansweredRecords()) records.push_back(std::move(r));
    for (const TDBRecord& r : ConnectorList->SaveQueue())
        records.push_back({CharBufToStr(reinterpret_cast<const char*>(r.data()), kDBRecordNameWidth),
                           std::vector<uint8_t>(r.begin(), r.end()),
                           {}});
    if (!WriteRecoveryRecords(ServerSettings.RecoveryFolder, records, &recoveryFailure_)) {
        const std::string line =
            fmt::format("exit now: not every record could be written to {} ({}); the server goes on with its stop",
                        ServerSettings.RecoveryFolder, recoveryFailure_);
        WriteLogInfo(line);
        return line;
    }
    if (db) {
        db->DropUnansweredRecords();
        db->HeldInMemoryWritten();
    }
    ConnectorList->DropSaveQueue();
    recoveryWritten_ += records.size();
    const std::string line = fmt::format("exit now: {} records written to {}; the server ends", records.size(),
                                         ServerSettings.RecoveryFolder);
    WriteLogInfo(line);
    timerClose_.Stop();
    timerProcess_.Stop();
    state_ = State::Draining;
    if (OnClose) OnClose();
    return line;
}

// ---------------------------------------------------------------------------------------
// Process

namespace {
bool RecoveryFolderListed(const std::string& folder) {
    const std::string fault = RecoveryFolderFault(folder);
    if (!fault.empty()) ReportDataFault(fault);
    return fault.empty();
}

// A world without maps has nowhere to put a player: the start is refused, as one without items
// (main names the fault on standard error). The check of the data names it and goes on; the
// map list names a missing table itself there.
bool RequireMaps() {
    constexpr const char* kMapTable = ".\\Init\\MAP.SDB";
    const TFileState state = ProbeFile(kMapTable);
    if (state == TFileState::Readable) {
        TUserStringDb maps;
        maps.LoadFromFile(ResolvePath(kMapTable));
        for (int32_t i = 0; i < maps.Count(); ++i)
            if (CheckedStrToInt(maps.GetIndexName(i)) > 0) return true;
        ReportDataFault(std::string(kMapTable) + " has no map: the server does not start");
    } else if (!CheckDataMode || state == TFileState::Unreadable) {
        CheckStartupFile(kMapTable);
    }
    return CheckDataMode;
}
}  // namespace

struct TProcessSignals::Sets {
    asio::signal_set stop{EventLoop::Context(), SIGTERM, SIGINT};
    asio::signal_set reload{EventLoop::Context(), SIGHUP};
};

namespace {
TProcessSignals::Sets* gProcessSignals = nullptr;

sigset_t ProcessSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    return set;
}
}  // namespace

TProcessSignals::TProcessSignals() : sets_(std::make_unique<Sets>()) { gProcessSignals = sets_.get(); }

TProcessSignals::~TProcessSignals() {
    // Held back while the catching goes, then ignored: the default action would end the process
    // before its last files are written.
    const sigset_t set = ProcessSignalSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    gProcessSignals = nullptr;
    sets_.reset();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_IGN);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool ModuleInitialization(TModuleInstances& made) {
    EventLoop::SetErrorSink([](const std::string& line) { WriteLogInfo(line); });
    // Without it every port and address takes its default: an operator must not miss that.
    // One that is there but cannot be read is no start on the defaults: the start is refused
    // (main names the fault on standard error).
    if (!CheckStartupFile(kSettingsFileName) && !CheckDataMode) {
        if (ProbeFile(kSettingsFileName) != TFileState::Missing) return false;
        std::fprintf(stderr, "warning: %s\n", MissingStartupFileText(kSettingsFileName).c_str());
    }
    ReadFrameOwnSettings();
    // Frame: link codec tables (before any link exists), translation table, name check,
    // waiting players.
    {
        SettingsFile ini(".\\svZelk.Ini");
        // Records it holds that could not be seen would be lost under the database's older
        // ones: no start then. The data check names it and goes on.
        if (!RecoveryFolderListed(ReadRecoveryFolderSetting(ini)) && !CheckDataMode) return false;
        InitLinkCodec(ReadLinkCodecSettings(ini));
        LoadScriptSettings(ini);
    }
    InitTranslation(made.frame);
    InitNameCheck();
    made.frame.Make(WaitPlayerList);
    // World: the path search. Game data: every table, in order (the text lists among them).
    WorldModuleStartup(made.world);
    return GameDataStartup(made.gameData) && RequireMaps();
}

void ModuleFinalization(TModuleInstances& made) {
    GameDataShutdown(made.gameData);
    made.world.Free();
    made.frame.Free();
    EventLoop::SetErrorSink(nullptr);
}

int RunServer(TConsoleModel& console, const std::function<void()>& afterActivate) {
    TFrmMain frm(console, TFrmMain::Options{});
    frm.OnClose = [] { EventLoop::Stop(); };
    frm.FormCreate();
    // Then the sockets window (notice link, reporter) and the gate window (database and
    // battle links, gate listener).
    TFrmSockets sockets(ServerSettings.BufferSizeS2S);
    FrmSockets = &sockets;
    sockets.FormCreate();
    TGateListener gateListener;
    GateListener = &gateListener;
    TGateWindowSettings gateSettings;
    gateSettings.BufferSizeS2S = ServerSettings.BufferSizeS2S;
    gateSettings.BufferSizeS2C = ServerSettings.BufferSizeS2C;
    gateSettings.DbHost = ServerSettings.DbServer.IpAddress;
    gateSettings.DbPort = ServerSettings.DbServer.Port;
    gateSettings.BattleHost = ServerSettings.BattleServer.IpAddress;
    gateSettings.BattlePort = ServerSettings.BattleServer.Port;
    TfrmGate gate(gateSettings);
    frmGate = &gate;
    gate.SetBattleGateOpen = [](bool open) { GateList->SetBattleGateOpen(open ? 1 : 0); };
    gate.OpenGateListener = [&] {
        gateListener.Open(ReadGateListenSettings(SettingsFile(ResolvePath(kSettingsFileName))));
    };
    gate.OnDisplay = [&console](const TfrmGate& g) {
        auto show = [](TLinkView& view, const TLinkStatsBox& box) {
            view.Present = box.Shown;
            view.SendKBytes = uint32_t(box.SendKB);
            view.RecvKBytes = uint32_t(box.RecvKB);
            view.WouldBlockCount = uint32_t(box.WouldBlock);
            view.WriteAllowed = box.WriteAllow;
        };
        for (size_t i = 0; i < g.GateBoxes().size(); ++i) show(console.Gates[i], g.GateBoxes()[i]);
        show(console.DbLink, g.DBBox());
        show(console.BattleLink, g.BattleBox());
        console.SaveListCount = int32_t(g.EtcPage().SaveListCount);
        console.ConnectorDataCount = int32_t(g.EtcPage().ConnectorCount);
        console.ConnectorNameKeyCount = int32_t(g.EtcPage().NameKeyCount);
        console.ConnectorUniqueKeyCount = int32_t(g.EtcPage().UniqueKeyCount);
    };
    // Records the last run could not save go to the database before any gate is accepted.
    gate.DBLink().AddRecoveredRecords(LoadRecoveryRecords(ServerSettings.RecoveryFolder));
    gate.DBLink().SetRecoveryFolder(ServerSettings.RecoveryFolder);
    gate.FormCreate();
    console.actions.Links = [&] {
        const std::string held = gate.DBLink().HeldStateText();
        return gate.DBLink().StateText() + "\n" + (held.empty() ? "" : held + "\n") +
               gate.BattleLink().Link().Watch().StateText() + ", " + sockets.NoticeLink().Watch().StateText();
    };

    std::optional<TProcessSignals::Sets> ownSignals;
    if (!gProcessSignals) ownSignals.emplace();
    TProcessSignals::Sets& signals = gProcessSignals ? *gProcessSignals : *ownSignals;
    asio::signal_set& stopSignals = signals.stop;
    asio::signal_set& reloadSignal = signals.reload;
    std::function<void()> waitStop, waitReload;
    waitStop = [&] {
        stopSignals.async_wait([&](const std::error_code& ec, int sig) {
            if (ec) return;
            EventLoop::Guard("signal", [&] {
                // The second stop signal ends a stop that cannot finish.
                if (frm.CurrentState() == TFrmMain::State::Closing || frm.CurrentState() == TFrmMain::State::Draining) {
                    WriteLogInfo(fmt::format("signal {} during the stop: ending now", sig));
                    frm.ExitNow();
                    return;
                }
                WriteLogInfo(fmt::format("signal {}: Exit (a second SIGTERM or SIGINT ends at once)", sig));
                frm.Exit1Click();
            });
            waitStop();
        });
    };
    waitReload = [&] {
        reloadSignal.async_wait([&](const std::error_code& ec, int) {
            if (ec) return;
            EventLoop::Guard("signal", [&] { WriteLogInfo("SIGHUP: reloaded " + frm.LoadBadIpAndNotice1Click()); });
            waitReload();
        });
    };
    waitStop();
    waitReload();

    EventLoop::Guard("TFrmMain.FormActivate", [&] { frm.FormActivate(); });
    if (afterActivate) afterActivate();
    EventLoop::Run();

    stopSignals.cancel();
    reloadSignal.cancel();
    console.actions.Links = nullptr;
    gate.FormDestroy();
    frmGate = nullptr;
    gateListener.Close();
    GateListener = nullptr;
    sockets.FormDestroy();
    FrmSockets = nullptr;
    // The closed links finish their handlers here; bounded, so that a source that stays
    // ready cannot keep the process from writing its files and ending.
    EventLoop::PollFor(2000);
    frm.FormDestroy();
    return StopExitCode(frm);
}

int StopExitCode(const TFrmMain& frm) {
    if (const std::vector<std::string> failed = StoreFilesNotWritten(); !failed.empty()) {
        // The log may be on the full disk too.
        for (const std::string& f : failed)
            std::fprintf(stderr, "stop: %s could not be written\n", Utf8FromCp949(f).c_str());
        return kExitStoreFilesNotWritten;
    }
    return frm.RecoveryRecordsWritten() > 0 ? kExitRecordsInRecoveryFolder : 0;
}

namespace {
// Every character owns the basic arts and guild arts borrow the base arts' sounds: each
// must resolve, or logins and guild-art creation fail later.
void CheckMagicNames() {
    const TGameIni& g = GameIni();
    const std::string* names[] = {&g.DEF_WRESTLING,  &g.DEF_FENCING,    &g.DEF_SWORDSHIP,  &g.DEF_HAMMERING,
                                  &g.DEF_SPEARING,   &g.DEF_BOWING,     &g.DEF_THROWING,   &g.DEF_RUNNING,
                                  &g.DEF_BREATHNG,   &g.DEF_PROTECTING, &g.DEF_WRESTLING2, &g.DEF_FENCING2,
                                  &g.DEF_SWORDSHIP2, &g.DEF_HAMMERING2, &g.DEF_SPEARING2,  &g.DEF_BOWING2,
                                  &g.DEF_THROWING2,  &g.DEF_BREATHNG2,  &g.DEF_PROTECTING2};
    TMagicData d;
    for (const std::string* n : names) MagicClass->GetMagicData(*n, d, 0);
    for (const char* base :
         {"\xB9\xAB\xB8\xED\xB1\xC7\xB9\xFD", "\xB9\xAB\xB8\xED\xB0\xCB\xB9\xFD", "\xB9\xAB\xB8\xED\xB5\xB5\xB9\xFD",
          "\xB9\xAB\xB8\xED\xC5\xF0\xB9\xFD", "\xB9\xAB\xB8\xED\xC3\xA2\xBC\xFA"})
        MagicClass->GetMagicData(TranslateText(base), d, 0);
}
}  // namespace

namespace {
// A table cut at a row's end reads as a whole one: the names the others give that it lacks are
// what tell, so one line names the table with their number (one name alone is more likely a
// misspelling where it is given).
void NameTableOfLostNames(const std::vector<std::string>& lines, std::string_view prefix, const char* file,
                          int32_t rows) {
    if (rows <= 0) return;  // an empty table has its own line
    std::set<std::string_view> names;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0 && line.find(": ", prefix.size()) == std::string::npos)
            names.insert(std::string_view(line).substr(prefix.size()));
    if (names.size() > 1)
        ReportDataFault(
            fmt::format("{} ({} rows) lacks {} names that other tables and files give: rows lost, or the "
                        "table cut short?",
                        file, rows, names.size()));
}
}  // namespace

int RunCheckData() {
    CheckDataMode = true;
    SetLogFilesEnabled(false);
    ClearDataFaults();
    // A lookup that misses while the data loads is a name the data gets wrong.
    std::vector<std::string> misses;
    auto& hooks = CurrentLogWindows();
    const auto previous = hooks.serverLog;
    hooks.serverLog = [&misses, previous](const std::string& s) {
        if (s.find("Not Found") != std::string::npos) misses.push_back(s);
        if (previous) previous(s);
    };
    TModuleInstances made;
    int32_t itemRows = 0, artRows = 0;
    if (ModuleInitialization(made)) {
        itemRows = ItemClass->ItemCount();
        artRows = MagicClass->MagicCount();
        CheckMagicNames();
        TConsoleModel console;
        TFrmMain frm(console, TFrmMain::Options{true});
        frm.FormCreate();
        for (const std::string& fault : CheckCreatureNames()) ReportDataFault(fault);
        for (const std::string& fault : CheckNamedTexts()) ReportDataFault(fault);
        for (const std::string& fault : EventClass->CheckData()) ReportDataFault(fault);
        frm.LoadBadIpAndNotice1Click();
        frm.FormDestroy();
    }
    ModuleFinalization(made);
    CurrentLogWindows().serverLog = previous;
    for (const auto& line : misses)
        if (std::find(DataFaults().begin(), DataFaults().end(), line) == DataFaults().end()) ReportDataFault(line);
    NameTableOfLostNames(misses, "Item Not Found ", ".\\Init\\Item.SDB", itemRows);
    NameTableOfLostNames(misses, "Magic Not Found  ", ".\\Init\\Magic.SDB", artRows);
    CheckDataMode = false;
    for (const auto& line : DataFaults()) std::printf("%s\n", Utf8FromCp949(line).c_str());
    // What the server can start without comes after the faults, marked, and does not fail the check.
    for (const auto& line : DataWarnings()) std::printf("warning: %s\n", Utf8FromCp949(line).c_str());
    std::fflush(stdout);
    return DataFaults().empty() ? 0 : 1;
}

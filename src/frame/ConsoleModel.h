#pragma once
// The operator console without a toolkit: the main window's counters, spin edits, check
// boxes and menus, the gate, log and trace views and the alert list. The frame writes the
// counters and binds the menu actions; a front-end (terminal screen or headless) shows
// the model and turns keys or command lines into its actions. Nothing here blocks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A scrolling text area that keeps its newest lines only.
class TLineBuffer {
public:
    explicit TLineBuffer(size_t capacity) : capacity_(capacity) {}
    void Add(std::string line);
    const std::deque<std::string>& Lines() const { return lines_; }
    size_t Capacity() const { return capacity_; }
    // Lines pushed out at the top since start.
    uint64_t Dropped() const { return dropped_; }
    void Clear() { lines_.clear(); }

private:
    size_t capacity_;
    std::deque<std::string> lines_;
    uint64_t dropped_ = 0;
};

// The durations of the main loop's passes over the last minute, summed up for the operator.
class TPassTimes {
public:
    static constexpr int64_t kWindowUs = 60'000'000;
    struct Summary {
        uint32_t Last = 0, P50 = 0, P99 = 0, Max = 0;
        size_t Count = 0;
    };
    // A pass that ended at `endUs` (a steady clock in microseconds) after `durationUs`.
    void Add(int64_t endUs, uint32_t durationUs);
    // Of the passes that ended within the minute before `nowUs`; the older ones are dropped.
    // Percentiles by nearest rank: p99 is a pass at least 99 % of the passes do not exceed.
    Summary Summarize(int64_t nowUs);

private:
    void DropBefore(int64_t nowUs);
    std::deque<std::pair<int64_t, uint32_t>> passes_;
    std::vector<uint32_t> scratch_;
    uint32_t last_ = 0;
};

enum class ConsoleView { Main, Gate, Trace, Log };
// Which area a new line went to (front-ends echo or redraw).
enum class ConsoleLine { Log, Trace, Gate, Alert, ServerLog };

// One box of the gate view's first page.
struct TLinkView {
    std::string Caption;
    uint32_t SendKBytes = 0, RecvKBytes = 0, WouldBlockCount = 0;
    bool WriteAllowed = false;
    bool Present = false;
};

class TConsoleModel {
public:
    static constexpr size_t kLogLines = 10000;
    static constexpr size_t kGateLogLines = 30;
    static constexpr size_t kAlerts = 1000;

    // Installs itself as the log, trace and alert window (and sees every server log line)
    // until destroyed; the previous windows come back then.
    TConsoleModel();
    ~TConsoleModel();
    TConsoleModel(const TConsoleModel&) = delete;
    TConsoleModel& operator=(const TConsoleModel&) = delete;

    // Main window counters.
    int32_t ProcessCountPerSec = 0, ConnectionCount = 0, MaxConnectionCount = 0, UserCount = 0;
    // Spin edits: "Process Count" (kMinProcessListCount to kMaxProcessListCount) and "MapID" (0 to MapIdMax).
    static constexpr int32_t kMinProcessListCount = 1;
    static constexpr int32_t kMaxProcessListCount = 100000;
    int32_t SEProcessListCount = 40;
    int32_t SESelServer = 1;
    int32_t MapIdMax = 0;
    // Counters of the selected map.
    int32_t MapMonster = 0, MapNpc = 0, MapItem = 0, MapDynamicObj = 0, MapUserCount = 0;
    // Gate view: up to four gates, the database and the battle links, then the Etc page.
    TLinkView Gates[4], DbLink, BattleLink;
    int32_t SaveListCount = 0, ConnectorDataCount = 0, ConnectorNameKeyCount = 0, ConnectorUniqueKeyCount = 0;
    // The main loop's passes of the last minute, in microseconds.
    TPassTimes::Summary MainLoopPass;

    TLineBuffer LogLines{kLogLines}, TraceLines{kLogLines}, GateLog{kGateLogLines}, Alerts{kAlerts},
        ServerLog{kLogLines};
    ConsoleView View = ConsoleView::Main;

    // The menus and events, bound by the main frame. An unbound action does nothing.
    struct Actions {
        std::function<void()> Exit, Save, Drop100, Click, ProcessListCountChange;
        // These answer what they did, or why they did nothing.
        std::function<std::string()> LoadBadIpAndNotice, LoadHelpFiles, Rain, DeleteGuild;
        std::function<std::string()> Status;   // extra status lines of the frame
        std::function<std::string()> ExitNow;  // ends at once; the answer to show
        std::function<std::string()> Links;    // the links' states and the records waiting
    } actions;

    // Control changes as a front-end makes them. A process count below the least is raised to
    // it; the answer tells the count taken.
    std::string SetProcessListCount(int32_t value);
    void SelectMap(int32_t index);
    // The check boxes "Save User Data" and "Weather" (the frame globals they stand for).
    void SetSaveUserData(bool on);
    void SetWeather(bool on);
    void Show(ConsoleView view);
    void Run(const std::function<void()>& action);
    // Runs an answering action; its answer, or the reason there is none.
    std::string Ask(const std::function<std::string()>& action);

    // One menu command line ("exit", "reload", "processcount 40", "weather off" ...);
    // returns the answer to show.
    std::string RunCommand(std::string_view line);
    std::string StatusText() const;
    static const char* CommandHelp();

    void AddGateLog(std::string_view text);
    // A standing problem the operator must see until it is gone (shown with the status);
    // an empty text clears it.
    void SetCondition(std::string_view key, std::string_view text);
    const std::vector<std::pair<std::string, std::string>>& Conditions() const { return conditions_; }

    // Front-ends watch new lines here.
    std::function<void(ConsoleLine, const std::string&)> OnLine;

private:
    void Added(ConsoleLine kind, TLineBuffer& buffer, std::string line);
    std::vector<std::pair<std::string, std::string>> conditions_;
    struct Saved;
    Saved* saved_;
};

// The gate window's own log of the last 30 lines (link events), in the installed console.
void WriteGateLog(std::string_view text);
// A standing problem in the installed console (TConsoleModel::SetCondition).
void SetConsoleCondition(std::string_view key, std::string_view text);

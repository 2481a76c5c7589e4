/*
 * Holds the operator console's state and turns text commands into actions. Constructing a model
 * replaces the log callbacks with its own and records the model in a file-level pointer, through
 * which the free functions reach it. A new line then passes through one path: flattened to a
 * single line, offered to the watcher, stored in a bounded buffer. Commands go the other way, from
 * RunCommand to a setter or to a bound action, and return the text to show. Destruction puts back
 * the callbacks and pointer found at construction.
 */
#include "frame/ConsoleModel.h"

#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/Settings.h"
#include "platform/TextTrim.h"

#include <fmt/format.h>

#include <algorithm>

namespace {
// Null while no model exists, and the free functions below then drop their input. Models nest like
// a stack: each destructor restores what its constructor found, so a later model has to be
// destroyed before an earlier one.
TConsoleModel* gInstalled = nullptr;

// The comma expressions assign `out` first and then yield true. Any other word, including "ON" or
// an empty one, returns false and leaves `out` untouched.
bool ParseOnOff(std::string_view s, bool& out) {
    if (s == "on" || s == "1") return out = true, true;
    if (s == "off" || s == "0") return out = false, true;
    return false;
}
}  // namespace

void TLineBuffer::Add(std::string line) {
    // Without this exit a zero capacity would make the loop below pop from an empty deque. The
    // refused line still counts as dropped.
    if (capacity_ == 0) {
        ++dropped_;
        return;
    }
    while (lines_.size() >= capacity_) {
        lines_.pop_front();
        ++dropped_;
    }
    lines_.push_back(std::move(line));
}

// Stops at the first pass young enough, which is enough because passes are appended in order of
// their end time. A pass exactly 60,000,000 us old stays.
void TPassTimes::DropBefore(int64_t nowUs) {
    while (!passes_.empty() && nowUs - passes_.front().first > kWindowUs) passes_.pop_front();
}

void TPassTimes::Add(int64_t endUs, uint32_t durationUs) {
    // Dropping here too keeps the window a minute long when nobody asks for a summary.
    DropBefore(endUs);
    passes_.emplace_back(endUs, durationUs);
    last_ = durationUs;
}

TPassTimes::Summary TPassTimes::Summarize(int64_t nowUs) {
    DropBefore(nowUs);
    Summary s;
    s.Count = passes_.size();
    // Leaves every figure at zero, and keeps the rank and maximum below from dereferencing the end
    // of an empty range.
    if (passes_.empty()) return s;
    s.Last = last_;
    scratch_.clear();
    // The durations are copied because ranking reorders them, while passes_ has to stay in time
    // order. scratch_ is a member so that its memory is reused between calls.
    for (const auto& p : passes_) scratch_.push_back(p.second);
    auto rank = [&](size_t percent) {
        // Rounds the rank up, then turns it into an index. With 10 passes p50 gives (500 + 99) /
        // 100 = 5, so index 4, and p99 gives (990 + 99) / 100 = 10, so index 9, the longest pass.
        const size_t at = (scratch_.size() * percent + 99) / 100;
        const auto nth = scratch_.begin() + long(at > 0 ? at - 1 : 0);
        // Puts only the wanted element in its sorted place, which is cheaper than a full sort. The
        // second call may start from the order the first one left.
        std::nth_element(scratch_.begin(), nth, scratch_.end());
        return *nth;
    };
    s.P50 = rank(50);
    s.P99 = rank(99);
    s.Max = *std::max_element(scratch_.begin(), scratch_.end());
    return s;
}

struct TConsoleModel::Saved {
    LogWindows windows;
    TConsoleModel* installed;
};

// The initializer copies the current callbacks and pointer before the body overwrites them; the
// destructor depends on that copy.
TConsoleModel::TConsoleModel() : saved_(new Saved{CurrentLogWindows(), gInstalled}) {
    // Whatever watched before (a test capture) still sees every line.
    auto& w = CurrentLogWindows();
    // A copy, not a reference: through a reference each new callback would find itself as the next
    // one and recurse without end.
    const LogWindows before = w;
    auto chain = [](const std::function<void(const std::string&)>& next, const std::string& s) {
        if (next) next(s);
    };
    w.log = [this, chain, before](const std::string& s) {
        Added(ConsoleLine::Log, LogLines, s);
        chain(before.log, s);
    };
    w.trace = [this, chain, before](const std::string& s) {
        Added(ConsoleLine::Trace, TraceLines, s);
        chain(before.trace, s);
    };
    w.alert = [this, chain, before](const std::string& s) {
        Added(ConsoleLine::Alert, Alerts, s);
        chain(before.alert, s);
    };
    // The console stores the formatted line, while the earlier callback gets the text as it came.
    w.serverLog = [this, chain, before](const std::string& s) {
        Added(ConsoleLine::ServerLog, ServerLog, FormatLogLine(s));
        chain(before.serverLog, s);
    };
    gInstalled = this;
}

TConsoleModel::~TConsoleModel() {
    // The installed callbacks capture `this`, so they have to be gone before the members they
    // write to are destroyed.
    CurrentLogWindows() = saved_->windows;
    gInstalled = saved_->installed;
    delete saved_;
}

void TConsoleModel::Added(ConsoleLine kind, TLineBuffer& buffer, std::string line) {
    // Whatever a line holds, it reaches the screen and standard output as one line.
    line = LogLineText(line);
    if (OnLine) {
        // A front-end that throws must not break the code that was merely logging. The exception
        // ends here and the line is still stored below.
        try {
            OnLine(kind, line);
        } catch (...) {
        }
    }
    // Stored after the callback, so a watcher that reads the buffer from inside OnLine does not
    // find the new line there yet.
    buffer.Add(std::move(line));
}

void TConsoleModel::AddGateLog(std::string_view text) { Added(ConsoleLine::Gate, GateLog, std::string(text)); }

void WriteGateLog(std::string_view text) {
    if (gInstalled) gInstalled->AddGateLog(text);
}

// Keeps one entry per key. A known key has its text replaced in place, so the status lists
// conditions in the order they first appeared. Clearing an unknown key does nothing.
void TConsoleModel::SetCondition(std::string_view key, std::string_view text) {
    auto it = std::find_if(conditions_.begin(), conditions_.end(), [&](const auto& c) { return c.first == key; });
    if (text.empty()) {
        if (it != conditions_.end()) conditions_.erase(it);
        return;
    }
    if (it != conditions_.end()) it->second = std::string(text);
    else conditions_.emplace_back(std::string(key), std::string(text));
}

void SetConsoleCondition(std::string_view key, std::string_view text) {
    if (gInstalled) gInstalled->SetCondition(key, text);
}

void TConsoleModel::Run(const std::function<void()>& action) {
    if (action) action();
}

std::string TConsoleModel::Ask(const std::function<std::string()>& action) {
    return action ? action() : "not available: the server is not running";
}

std::string TConsoleModel::SetProcessListCount(int32_t value) {
    // A budget below 1 would stop every player's, monster's, NPC's and guild's update; one far above
    // what a pass can do in its tick (the guild list makes that many steps a pass) stops the server.
    const bool raised = value < kMinProcessListCount;
    const bool lowered = value > kMaxProcessListCount;
    // Clamps rather than refuses: 0 becomes 1 and 250000 becomes 100000, and the answer then names
    // both the count in force and the one asked for. The field is set before the change handler
    // runs, so the handler can read the new value.
    SEProcessListCount = raised ? kMinProcessListCount : lowered ? kMaxProcessListCount : value;
    Run(actions.ProcessListCountChange);
    if (raised)
        return fmt::format("Process Count {} ({} asked; it is {} at least)", SEProcessListCount, value,
                           kMinProcessListCount);
    if (lowered)
        return fmt::format("Process Count {} ({} asked; it is {} at most)", SEProcessListCount, value,
                           kMaxProcessListCount);
    return fmt::format("Process Count {}", SEProcessListCount);
}

void TConsoleModel::SelectMap(int32_t index) {
    // An index out of range is ignored without a word, and the handler does not run. MapIdMax
    // starts at 0, so until it is raised only index 0 passes.
    if (index < 0 || index > MapIdMax) return;
    SESelServer = index;
    // Both spin edits share one change handler.
    Run(actions.ProcessListCountChange);
}

void TConsoleModel::SetSaveUserData(bool on) { SaveUserDataChecked = on; }

void TConsoleModel::SetWeather(bool on) { WeatherChecked = on; }

void TConsoleModel::Show(ConsoleView view) { View = view; }

const char* TConsoleModel::CommandHelp() {
    return "commands: exit, exit now, reload, helpreload, rain, delguild, resetmax, processcount N, saveuserdata on|off, "
           "weather on|off, map N, status, help";
}

std::string TConsoleModel::RunCommand(std::string_view line) {
    line = TrimBlanks(line);
    // Only a space ends the word. Without one, find returns npos and substr takes the whole line,
    // leaving the argument empty. "map 3" splits into "map" and "3".
    std::string_view word = line.substr(0, line.find(' '));
    std::string_view arg = word.size() < line.size() ? TrimBlanks(line.substr(word.size())) : std::string_view();
    // For actions that return nothing, so the answer is a fixed text. A stray argument is refused
    // before the action runs: "exit later" does not start an exit.
    auto noArg = [&](const std::function<void()>& action, const char* done) -> std::string {
        if (!arg.empty()) return fmt::format("{} takes no argument", word);
        Run(action);
        return done;
    };
    // The same argument check, for actions that report their own result.
    auto asked = [&](const std::function<std::string()>& action) -> std::string {
        if (!arg.empty()) return fmt::format("{} takes no argument", word);
        return Ask(action);
    };
    if (word.empty()) return {};
    // Has to come before the plain "exit" test, which would refuse "now" as an unwanted argument.
    if (word == "exit" && arg == "now") return actions.ExitNow ? actions.ExitNow() : "exit now is not available";
    if (word == "exit") return noArg(actions.Exit, "exit started");
    if (word == "reload") return asked(actions.LoadBadIpAndNotice);
    if (word == "helpreload") return asked(actions.LoadHelpFiles);
    if (word == "rain") return asked(actions.Rain);
    if (word == "delguild") return asked(actions.DeleteGuild);
    if (word == "resetmax") return noArg(actions.Click, "slowest-update maxima reset");
    if (word == "status") return arg.empty() ? StatusText() : "status takes no argument";
    if (word == "help") return CommandHelp();
    if (word == "processcount" || word == "map") {
        int32_t v = 0;
        if (!ParseSettingsInteger(arg, v)) return fmt::format("{} needs a number", word);
        if (word == "processcount") return SetProcessListCount(v);
        // Checked here as well because SelectMap gives no sign of a refusal, and the operator
        // should see the allowed range.
        if (v < 0 || v > MapIdMax) return fmt::format("MapID must be 0 to {}", MapIdMax);
        SelectMap(v);
        return fmt::format("MapID {} (the map of index {} in the map list, 0 to {})", v, v, MapIdMax);
    }
    if (word == "saveuserdata" || word == "weather") {
        bool on = false;
        if (!ParseOnOff(arg, on)) return fmt::format("{} needs on or off", word);
        if (word == "saveuserdata") SetSaveUserData(on);
        else SetWeather(on);
        return fmt::format("{} {}", word == "weather" ? "Weather" : "Save User Data", on ? "on" : "off");
    }
    return fmt::format("unknown command ({})", CommandHelp());
}

std::string TConsoleModel::StatusText() const {
    auto onOff = [](bool b) { return b ? "on" : "off"; };
    std::string s = fmt::format(
        "Process Count Per Sec {}, Connection Count {}, Max Connection Count {}, User Count {}\n"
        "Process Count {}, MapID {}: MONSTER {} NPC {} ITEM {} DYNAMICOBJ {} USER COUNT {}\n"
        "Save User Data {}, Weather {}\n"
        "Main loop pass (last minute, us): last {}, p50 {}, p99 {}, max {}",
        ProcessCountPerSec, ConnectionCount, MaxConnectionCount, UserCount, SEProcessListCount, SESelServer, MapMonster,
        MapNpc, MapItem, MapDynamicObj, MapUserCount, onOff(SaveUserDataChecked), onOff(WeatherChecked),
        MainLoopPass.Last, MainLoopPass.P50, MainLoopPass.P99, MainLoopPass.Max);
    // The frame's optional sections follow the fixed counters when bound. Standing conditions come
    // last, each marked with "!" and shown by its text without the key.
    if (actions.Status) s += "\n" + actions.Status();
    if (actions.Links) s += "\n" + actions.Links();
    for (const auto& condition : conditions_) s += "\n! " + condition.second;
    return s;
}

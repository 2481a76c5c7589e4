// The terminal screen: the main window's counters and check boxes, the gate, trace and
// log views, the alert list, menu keys and a command line (":" then a command).
#include "console/ConsoleFrontEnd.h"
#include "console/ScreenText.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "platform/Cp949.h"
#include "platform/EventLoop.h"
#include "platform/WindowTimer.h"

#include <asio/posix/stream_descriptor.hpp>
#include <curses.h>
#include <fmt/format.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {
// The view keys come first so that they show even on a narrow screen.
const std::vector<std::string> kKeys = {"1 main 2 gate 3 trace 4 log",
                                        "X exit",
                                        "r reload",
                                        "h help files",
                                        "w rain",
                                        "d delete guild",
                                        "c reset maxima",
                                        "+/- process count",
                                        "</> map",
                                        "s save user data",
                                        "e weather",
                                        ": command"};

// Texts are drawn as UTF-8; the character type must say so for the wide curses library.
// Without a UTF-8 locale in the environment, C.UTF-8 serves; false when none exists.
bool UseUtf8Locale() {
    auto utf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
    if (std::setlocale(LC_CTYPE, "") && utf8()) return true;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if (std::setlocale(LC_CTYPE, name) && utf8()) return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

// Empty key waits in a row after which the input counts as ended even without a hang-up
// report (a descriptor that stays readable and yields nothing).
constexpr int kEmptyWakesForEnd = 50;

class TScreenConsole final : public TConsoleFrontEnd {
public:
    explicit TScreenConsole(TConsoleModel& console)
        : console_(console), in_(EventLoop::Context()), redraw_("TScreenConsole.Redraw", [this] { Draw(); }) {}
    ~TScreenConsole() override { Stop(); }

    void Start() override {
        utf8_ = UseUtf8Locale();
        // Unlike initscr, an unknown terminal type does not end the process here.
        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) {
            const char* term = std::getenv("TERM");
            WriteLogInfo(
                fmt::format("terminal type {} cannot show the screen; no console input", term ? term : "(none)"));
            return;
        }
        set_term(screen_);
        started_ = true;
        set_escdelay(25);
        cbreak();
        noecho();
        nodelay(stdscr, TRUE);
        keypad(stdscr, TRUE);
        curs_set(0);
        console_.OnLine = [this](ConsoleLine, const std::string&) { dirty_ = true; };
        redraw_.Start(250);
        Draw();
        int fd = ::dup(STDIN_FILENO);
        std::error_code ec;
        if (fd >= 0) in_.assign(fd, ec);
        if (fd >= 0 && !ec) WaitKeys();
        else if (fd >= 0) ::close(fd);
        if (fd < 0 || ec) WriteLogInfo("terminal input cannot be watched; the screen takes no keys");
    }

    void Stop() override {
        if (!started_) return;
        started_ = false;
        redraw_.Stop();
        console_.OnLine = nullptr;
        std::error_code ec;
        in_.close(ec);
        // A terminal that hung up takes no more output.
        if (!inputEnded_) endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }

private:
    void WaitKeys() {
        in_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const std::error_code& ec) {
            if (ec || !started_ || inputEnded_) return;
            bool again = true;
            EventLoop::Guard("console keys", [&] {
                int ch, keys = 0;
                while ((ch = getch()) != ERR) {
                    ++keys;
                    Key(ch);
                }
                if (keys > 0) {
                    emptyWakes_ = 0;
                    Draw();
                } else if (HungUp() || ++emptyWakes_ >= kEmptyWakesForEnd) {
                    // Ready but nothing to read: end of input or a hang-up, which would
                    // otherwise wake this wait on every pass for ever.
                    again = false;
                    InputEnded("ended or hung up");
                }
            });
            if (again && !inputEnded_) WaitKeys();
        });
    }

    bool HungUp() {
        pollfd p{in_.native_handle(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    }

    // The server goes on as it would headless: no keys, no screen; signals still work.
    void InputEnded(const char* how) {
        inputEnded_ = true;
        redraw_.Stop();
        console_.OnLine = nullptr;
        std::error_code ec;
        in_.close(ec);
        WriteLogInfo(fmt::format("terminal input {}; the server keeps running (SIGTERM or SIGINT to stop)", how));
    }

    void Key(int ch) {
        if (commandMode_) {
            if (ch == '\n' || ch == KEY_ENTER) {
                commandMode_ = false;
                answer_ = console_.RunCommand(command_);
                command_.clear();
            } else if (ch == 27) {
                commandMode_ = false;
                command_.clear();
            } else if ((ch == KEY_BACKSPACE || ch == 127 || ch == 8) && !command_.empty()) {
                command_.pop_back();
            } else if (ch >= 32 && ch < 127 && command_.size() < 200) {
                command_ += char(ch);
            }
            return;
        }
        if (confirmExit_) {
            confirmExit_ = false;
            if (ch == 'y' || ch == 'Y') {
                console_.Run(console_.actions.Exit);
                answer_ = "exit started";
            } else {
                answer_ = "exit called off";
            }
            return;
        }
        switch (ch) {
        case 'X':
            // The exit cannot be called back once started: one stray key must not start it.
            confirmExit_ = true;
            answer_ = "Exit the server? y starts the exit, any other key calls it off";
            break;
        case 'r': answer_ = console_.Ask(console_.actions.LoadBadIpAndNotice); break;
        case 'h': answer_ = console_.Ask(console_.actions.LoadHelpFiles); break;
        case 'w': answer_ = console_.Ask(console_.actions.Rain); break;
        case 'd': answer_ = console_.Ask(console_.actions.DeleteGuild); break;
        case 'c':
            console_.Run(console_.actions.Click);
            answer_ = "slowest-update maxima reset";
            break;
        case '+': answer_ = console_.SetProcessListCount(console_.SEProcessListCount + 1); break;
        case '-': answer_ = console_.SetProcessListCount(console_.SEProcessListCount - 1); break;
        case '>': console_.SelectMap(console_.SESelServer + 1); break;
        case '<': console_.SelectMap(console_.SESelServer - 1); break;
        case 's': console_.SetSaveUserData(!SaveUserDataChecked); break;
        case 'e': console_.SetWeather(!WeatherChecked); break;
        // A view key only changes the view: the reload is "r", on purpose.
        case '1': console_.Show(ConsoleView::Main); break;
        case '2': console_.Show(ConsoleView::Gate); break;
        case '3': console_.Show(ConsoleView::Trace); break;
        case '4': console_.Show(ConsoleView::Log); break;
        case ':': commandMode_ = true; break;
        default: break;
        }
    }

    // One screen row, cut to the width: a longer line would wrap into the next row.
    void Line(int& row, const std::string& utf8) {
        if (row >= LINES || row < 0) return;
        const std::string fitted = FitColumns(utf8, COLS, !utf8_);
        mvaddnstr(row++, 0, fitted.c_str(), int(fitted.size()));
    }

    void Tail(int& row, const std::deque<std::string>& lines, int bottom, bool cp949) {
        int room = bottom - row;
        if (room <= 0) return;
        size_t start = lines.size() > size_t(room) ? lines.size() - size_t(room) : 0;
        for (size_t i = start; i < lines.size(); ++i) Line(row, cp949 ? Utf8FromCp949(lines[i]) : lines[i]);
    }

    void Draw() {
        if (!started_ || inputEnded_) return;
        erase();
        int row = 0;
        const char* view = console_.View == ConsoleView::Main    ? "Game Server"
                           : console_.View == ConsoleView::Gate  ? "Gate Accept"
                           : console_.View == ConsoleView::Trace ? "Trace"
                                                                 : "LOG";
        attron(A_BOLD);
        Line(row, view);
        attroff(A_BOLD);
        const std::string s = console_.StatusText();
        for (size_t start = 0; start < s.size();) {
            size_t nl = s.find('\n', start);
            for (const std::string& r : LayOutStatusLine(
                     Utf8FromCp949(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start)), COLS))
                Line(row, r);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        Rows(row, kKeys);
        Line(row, "");
        // The answer wraps over the last rows (half the screen at most) instead of being cut.
        std::vector<std::string> answer =
            commandMode_ ? std::vector<std::string>{":" + command_} : WrapColumns(Utf8FromCp949(answer_), COLS, !utf8_);
        if (answer.empty()) answer.emplace_back();
        answer.resize(std::min(answer.size(), size_t(std::max(1, LINES / 2))));
        const int answerTop = LINES - int(answer.size());
        const int bottom = answerTop - 3;
        switch (console_.View) {
        case ConsoleView::Main: Tail(row, console_.ServerLog.Lines(), bottom, true); break;
        case ConsoleView::Gate: {
            for (int i = 0; i < 4; ++i) LinkLine(row, fmt::format("{}", i + 1), console_.Gates[i]);
            LinkLine(row, "DB Connection", console_.DbLink);
            LinkLine(row, "Battle Connection", console_.BattleLink);
            Rows(row, {fmt::format("UserData SaveList Count {}", console_.SaveListCount),
                       fmt::format("Connector DataList Count {}", console_.ConnectorDataCount),
                       fmt::format("Connector NameKey Count {}", console_.ConnectorNameKeyCount),
                       fmt::format("Connector UniqueKey Count {}", console_.ConnectorUniqueKeyCount)});
            Tail(row, console_.GateLog.Lines(), bottom, true);
            break;
        }
        case ConsoleView::Trace: Tail(row, console_.TraceLines.Lines(), bottom, true); break;
        case ConsoleView::Log: Tail(row, console_.LogLines.Lines(), bottom, true); break;
        }
        row = bottom;
        const auto& alerts = console_.Alerts.Lines();
        for (size_t i = alerts.size() > 2 ? alerts.size() - 2 : 0; i < alerts.size(); ++i)
            Line(row, "alert: " + Utf8FromCp949(alerts[i]));
        row = answerTop;
        for (const std::string& r : answer) Line(row, r);
        refresh();
        dirty_ = false;
    }

    void LinkLine(int& row, const std::string& caption, const TLinkView& v) {
        if (!v.Present) {
            Line(row, caption + ": -");
            return;
        }
        Rows(row, {fmt::format("{}: Send Bytes {}K", caption, v.SendKBytes),
                   fmt::format("Recv Bytes {}K", v.RecvKBytes), fmt::format("WouldBlock Count {}", v.WouldBlockCount),
                   fmt::format("WouldBlock Sign {}", v.WriteAllowed ? "green" : "red")});
    }

    // Counters and keys go over as many rows as the width needs rather than being cut.
    void Rows(int& row, const std::vector<std::string>& items) {
        for (const std::string& r : LayOutItems(items, COLS)) Line(row, r);
    }

    TConsoleModel& console_;
    asio::posix::stream_descriptor in_;
    WindowTimer redraw_;
    SCREEN* screen_ = nullptr;
    bool started_ = false;
    bool dirty_ = false;
    bool commandMode_ = false;
    bool confirmExit_ = false;
    bool utf8_ = false;
    bool inputEnded_ = false;
    int emptyWakes_ = 0;
    std::string command_, answer_;
};
}  // namespace

std::unique_ptr<TConsoleFrontEnd> MakeScreenConsole(TConsoleModel& console) {
    return std::make_unique<TScreenConsole>(console);
}

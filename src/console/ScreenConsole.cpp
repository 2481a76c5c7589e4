// The terminal screen: the main window's counters and check boxes, the gate, trace and
// log views, the alert list, menu keys and a command line (":" then a command).
#include "console/ConsoleFrontEnd.h"
#include "frame/ConsoleModel.h"
#include "frame/SVMain.h"
#include "platform/Cp949.h"
#include "platform/EventLoop.h"
#include "platform/WindowTimer.h"

#include <asio/posix/stream_descriptor.hpp>
#include <curses.h>
#include <fmt/format.h>
#include <unistd.h>

#include <clocale>
#include <deque>

namespace {
const char* const kKeys =
    "X exit  r reload  h help files  w rain  d delete guild  c reset maxima  +/- process count  </> map  "
    "s save user data  e weather  1 main 2 gate 3 trace 4 log  : command";

class TScreenConsole final : public TConsoleFrontEnd {
public:
    explicit TScreenConsole(TConsoleModel& console)
        : console_(console), in_(EventLoop::Context()), redraw_("TScreenConsole.Redraw", [this] { Draw(); }) {}
    ~TScreenConsole() override { Stop(); }

    void Start() override {
        std::setlocale(LC_ALL, "");
        if (!initscr()) return;
        started_ = true;
        cbreak();
        noecho();
        nodelay(stdscr, TRUE);
        keypad(stdscr, TRUE);
        curs_set(0);
        int fd = ::dup(STDIN_FILENO);
        std::error_code ec;
        if (fd >= 0) in_.assign(fd, ec);
        if (fd >= 0 && !ec) WaitKeys();
        console_.OnLine = [this](ConsoleLine, const std::string&) { dirty_ = true; };
        redraw_.Start(250);
        Draw();
    }

    void Stop() override {
        if (!started_) return;
        started_ = false;
        redraw_.Stop();
        console_.OnLine = nullptr;
        std::error_code ec;
        in_.close(ec);
        endwin();
    }

private:
    void WaitKeys() {
        in_.async_wait(asio::posix::stream_descriptor::wait_read, [this](const std::error_code& ec) {
            if (ec || !started_) return;
            EventLoop::Guard("console keys", [this] {
                int ch;
                while ((ch = getch()) != ERR) Key(ch);
                Draw();
            });
            WaitKeys();
        });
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
        switch (ch) {
            case 'X': console_.Run(console_.actions.Exit); break;
            case 'r': console_.Run(console_.actions.LoadBadIpAndNotice); break;
            case 'h': console_.Run(console_.actions.LoadHelpFiles); break;
            case 'w': console_.Run(console_.actions.Rain); break;
            case 'd': console_.Run(console_.actions.DeleteGuild); break;
            case 'c': console_.Run(console_.actions.Click); answer_ = "slowest-update maxima reset"; break;
            case '+': console_.SetProcessListCount(console_.SEProcessListCount + 1); break;
            case '-': console_.SetProcessListCount(console_.SEProcessListCount - 1); break;
            case '>': console_.SelectMap(console_.SESelServer + 1); break;
            case '<': console_.SelectMap(console_.SESelServer - 1); break;
            case 's': console_.SetSaveUserData(!SaveUserDataChecked); break;
            case 'e': console_.SetWeather(!WeatherChecked); break;
            case '1':
                // Coming back to the main window activates it again.
                if (console_.View != ConsoleView::Main) console_.Run(console_.actions.Activate);
                console_.Show(ConsoleView::Main);
                break;
            case '2': console_.Show(ConsoleView::Gate); break;
            case '3': console_.Show(ConsoleView::Trace); break;
            case '4': console_.Show(ConsoleView::Log); break;
            case ':': commandMode_ = true; break;
            default: break;
        }
    }

    void Line(int& row, const std::string& utf8) {
        if (row >= LINES) return;
        mvaddnstr(row++, 0, utf8.c_str(), -1);
        clrtoeol();
    }

    void Tail(int& row, const std::deque<std::string>& lines, int bottom, bool cp949) {
        int room = bottom - row;
        if (room <= 0) return;
        size_t start = lines.size() > size_t(room) ? lines.size() - size_t(room) : 0;
        for (size_t i = start; i < lines.size(); ++i) Line(row, cp949 ? Utf8FromCp949(lines[i]) : lines[i]);
    }

    void Draw() {
        if (!started_) return;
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
            Line(row, Utf8FromCp949(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        Line(row, kKeys);
        Line(row, "");
        const int bottom = LINES - 4;
        switch (console_.View) {
            case ConsoleView::Main: Tail(row, console_.ServerLog.Lines(), bottom, true); break;
            case ConsoleView::Gate: {
                for (int i = 0; i < 4; ++i) LinkLine(row, fmt::format("{}", i + 1), console_.Gates[i]);
                LinkLine(row, "DB Connection", console_.DbLink);
                LinkLine(row, "Battle Connection", console_.BattleLink);
                Line(row, fmt::format("UserData SaveList Count {}  Connector DataList Count {}  Connector NameKey "
                                      "Count {}  Connector UniqueKey Count {}",
                                      console_.SaveListCount, console_.ConnectorDataCount,
                                      console_.ConnectorNameKeyCount, console_.ConnectorUniqueKeyCount));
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
        row = LINES - 1;
        Line(row, commandMode_ ? ":" + command_ : Utf8FromCp949(answer_));
        refresh();
        dirty_ = false;
    }

    void LinkLine(int& row, const std::string& caption, const TLinkView& v) {
        if (!v.Present) {
            Line(row, caption + ": -");
            return;
        }
        Line(row, fmt::format("{}: Send Bytes {}K  Recv Bytes {}K  WouldBlock Count {}  WouldBlock Sign {}", caption,
                              v.SendKBytes, v.RecvKBytes, v.WouldBlockCount, v.WriteAllowed ? "green" : "red"));
    }

    TConsoleModel& console_;
    asio::posix::stream_descriptor in_;
    WindowTimer redraw_;
    bool started_ = false;
    bool dirty_ = false;
    bool commandMode_ = false;
    std::string command_, answer_;
};
}  // namespace

std::unique_ptr<TConsoleFrontEnd> MakeScreenConsole(TConsoleModel& console) {
    return std::make_unique<TScreenConsole>(console);
}

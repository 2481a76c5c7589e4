#pragma once
// The two front-ends of the console model: a terminal screen, and headless (window lines
// to standard output, menu commands from standard input). Both run on the event loop and
// never block it; neither listens on a network port.
#include <memory>

class TConsoleModel;

class TConsoleFrontEnd {
public:
    virtual ~TConsoleFrontEnd() = default;
    // Starts showing the model and reading input (once the main window is active).
    virtual void Start() = 0;
    // Stops input and puts out what is still pending.
    virtual void Stop() = 0;
};

std::unique_ptr<TConsoleFrontEnd> MakeHeadlessConsole(TConsoleModel& console);
std::unique_ptr<TConsoleFrontEnd> MakeScreenConsole(TConsoleModel& console);
inline std::unique_ptr<TConsoleFrontEnd> MakeConsoleFrontEnd(TConsoleModel& console, bool headless) {
    return headless ? MakeHeadlessConsole(console) : MakeScreenConsole(console);
}

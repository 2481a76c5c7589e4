// Game server entry point: parses the command line, picks the console front-end and runs
// the start-up.
#include "console/ConsoleFrontEnd.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uWorkLock.h"
#include "platform/Cp949.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
const char* const kUsage =
    "usage: gameserver [--workdir DIR] [--headless] [--check-data]\n"
    "  --workdir DIR  work in DIR (every file is named relative to it)\n"
    "  --headless     no screen: window lines to standard output, commands from standard input\n"
    "  --check-data   load everything, print every data fault, write nothing, exit 1 on any fault\n";

// A server takes its working folder for itself; a data check writes nothing and needs no lock.
bool TakeWorkFolder() {
    std::string reason;
    if (LockWorkFolder(reason)) return true;
    std::fprintf(stderr, "cannot start: %s\n", reason.c_str());
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    std::string workdir;
    bool checkData = false, headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--workdir" && i + 1 < argc) workdir = argv[++i];
        else if (a == "--check-data") checkData = true;
        else if (a == "--headless") headless = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter working directory %s: %s\n", workdir.c_str(), std::strerror(errno));
        return 2;
    }
    // A dropped peer or a closed output pipe must never end the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (checkData) return RunCheckData();
    // Stop and reload signals are caught from here to the process end.
    TProcessSignals signals;
    if (!TakeWorkFolder()) return 1;

    int rc = 1;
    TModuleInstances made;
    {
        // Made first, so that the headless output has every line from the first one.
        TConsoleModel console;
        auto frontEnd = MakeConsoleFrontEnd(console, headless || !::isatty(STDOUT_FILENO));
        if (!ModuleInitialization(made)) {
            // The log holds the reason too, but an operator starting by hand looks here.
            for (const std::string& fault : DataFaults())
                std::fprintf(stderr, "cannot start: %s\n", Utf8FromCp949(fault).c_str());
        } else {
            rc = RunServer(console, [&] { frontEnd->Start(); });
        }
        frontEnd->Stop();
    }
    ModuleFinalization(made);
    return rc;
}

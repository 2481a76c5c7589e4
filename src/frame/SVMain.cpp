#include "frame/SVMain.h"

#include "frame/SVLog.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int SVMainEntry(int argc, char** argv) {
    std::string workdir;
    bool checkData = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--workdir" && i + 1 < argc) workdir = argv[++i];
        else if (a == "--check-data") checkData = true;
    }
    if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) {
        std::fprintf(stderr, "cannot enter working directory %s: %s\n", workdir.c_str(), std::strerror(errno));
        return 2;
    }
    if (checkData) return 0;
    WriteLogInfo("GameServer Started (CHINA)");
    WriteLogInfo("GameServer Exit");
    return 0;
}

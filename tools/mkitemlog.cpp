// Writes a new item storage file of free records: mkitemlog FILE [RECORDS] (64 by default).
// The demo world's storage comes from here, so no large binary is kept in the sources.
#include "character/uItemLog.h"
#include "frame/uUtil.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mkitemlog FILE [RECORDS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int32_t records = argc == 3 ? CheckedStrToInt(argv[2]) : 64;
    if (records <= 0) {
        std::fprintf(stderr, "mkitemlog: RECORDS must be a positive number\n");
        return 2;
    }
    std::remove(path.c_str());
    TItemLog log(path, records);
    if (!log.IsOpen() || log.RecordCount() != records) {
        std::fprintf(stderr, "mkitemlog: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

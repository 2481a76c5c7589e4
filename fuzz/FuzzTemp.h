#pragma once
// A fresh folder for the files a target writes at every input, made once in $TMPDIR (or /tmp):
// a run that points TMPDIR at a folder in memory spares the targets a disk's flushes.
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string FuzzTempFolder(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/" + prefix + "_XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    return folder;
}

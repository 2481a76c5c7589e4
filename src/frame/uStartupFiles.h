#pragma once
// The files the server reads while it starts, each with what the server does without it.
// Every reader of such a file asks CheckStartupFile first, so --check-data names each file
// that is missing or cannot be read, and a start without one logs a line that names it.
#include <string>
#include <string_view>
#include <vector>

enum class TIfMissing {
    Warning,  // the server starts without it (the table starts empty)
    Fault,    // the world cannot be built without it, or a table names it
};

struct TStartupFile {
    // As the data names it (".\Init\Item.SDB"); "%d" stands for a number (a map's server
    // id), "*" for any name within one folder.
    std::string_view name;
    TIfMissing ifMissing;
    std::string_view without;  // what the server goes without
};

const std::vector<TStartupFile>& StartupFiles();
// The entry whose name matches `name` (letter case and the slash's direction ignored).
const TStartupFile* FindStartupFile(std::string_view name);

// True when the file can be read. A missing file is a warning or a fault as its entry says
// (a file outside the list is a warning); something that has the name but cannot be read
// as a file (a folder, no access) is always a fault, with the system's reason.
bool CheckStartupFile(std::string_view name);
// The line of a missing file (one that is no plain file, a folder the server lists, for one).
void ReportMissingStartupFile(std::string_view name);
// True when the file is missing and is none of the list (a table a test loads under a name
// of its own), whose absence needs no line.
bool AbsentUnlisted(std::string_view name);
// Takes back the warning of a missing file that start-up then found it cannot do without
// (the caller reports the fault).
void WithdrawMissingFileWarning(std::string_view name);
// "<name> not found: <what the server goes without>".
std::string MissingStartupFileText(std::string_view name);

#pragma once
// The files that stores read at start and write back: the letters, the prison registry, the
// guilds and their member files, the guild arts, the item storage. A store's file that is
// there but could not be read in this run is kept as it is: its store neither writes over it
// nor deletes it until the server starts again (what the store takes in meanwhile is not
// saved), and the status shows it for as long as the server runs.
#include <string>
#include <string_view>
#include <vector>

// Reads a store's file at start, named as every start-up file is (CheckStartupFile). True
// with the bytes when it was read; false when it is missing (the store starts empty and may
// make it) or could not be read, which keeps it.
bool ReadStoreFile(std::string_view name, std::string& bytes);
// After a store's own read failed: a file that is there is kept (true), with the system's
// reason for its status line.
bool KeepIfUnread(std::string_view name);
// The store's file could not be read, for the reason given: keep it.
void KeepUnreadFile(std::string_view name, std::string_view why);
// True when the file could not be read in this run: it must not be written or deleted.
bool IsUnreadKept(std::string_view name);
// The outcome of a store's write of its file (or of the removal of a file it no longer needs).
// A file whose last write failed holds less than its store: the stop says so in its exit code.
void NoteStoreWrite(std::string_view name, bool written);
// The files whose last write failed, as their stores name them, in the order they failed.
std::vector<std::string> StoreFilesNotWritten();
// Tests: forgets every kept file and every write's outcome.
void ForgetKeptFiles();

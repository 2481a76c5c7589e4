#pragma once
// File names as the game data writes them (".\Init\MAP.SDB") mapped to paths below the
// working directory: backslashes become slashes, a leading ".\" is dropped, and a path
// component that does not exist in that spelling is looked up ignoring letter case.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string ResolvePath(std::string_view name);

// True when a name built from table cells or players' texts stays inside the working
// directory: not empty, not absolute, no drive letter, no ".." component.
bool IsConfinedName(std::string_view name);

bool FileExists(std::string_view name);
// Whether a file can be read: Missing when nothing has the name, Unreadable (with the
// system's reason) when something does but cannot be read as a file (a folder, no access).
enum class TFileState { Readable, Missing, Unreadable };
TFileState ProbeFile(std::string_view name, std::string* reason = nullptr);
bool ReadWholeFile(std::string_view name, std::string& out);

// The entry names of a directory (a resolved path, taken as it is) without "." and "..",
// sorted by their bytes so that every host sees them in one order. Missing when there is
// no such directory; Unreadable (with the reason) when it cannot be listed.
TFileState ListDirectory(const std::string& path, std::vector<std::string>& names, std::string* reason = nullptr);
// At most maxBytes from the start of a regular file (a resolved path, taken as it is); false
// with the reason for anything else (a folder, a pipe, a device), without ever blocking.
bool ReadFileHead(const std::string& path, size_t maxBytes, std::string& out, std::string* reason = nullptr);

// Writes the bytes to a temporary file beside the target, flushes it and renames it over
// the target, so that a crash or a full disk never leaves half a file. `mode` applies to a
// new file; an existing target keeps its own permissions, unless `mode` is owner-only (a
// private file: letters, exports, records), which it then gets whatever it had.
bool WriteFileReplacing(std::string_view name, std::string_view bytes, unsigned mode = 0644);

// Appends the bytes to the file, creating it with `mode` when missing. Never throws.
bool AppendToFile(std::string_view name, std::string_view bytes, unsigned mode = 0600);

// Creates a new file that must not exist yet, with `mode`; false when it exists or fails.
bool CreateNewFile(std::string_view name, std::string_view bytes, unsigned mode = 0600);

// Creates the missing directories of a resolved path's parent, owner-only (0700).
bool EnsureParentDirectory(std::string_view resolvedPath);

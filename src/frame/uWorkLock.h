#pragma once
// One server per working folder: a second one started on it would run on what the first had
// saved and write its own stale stores over the first one's at its stop. The start holds an
// exclusive lock on a file of the folder for as long as the process runs.
#include <string>

constexpr const char* kWorkLockFileName = "GameServer.lock";

// Locks the lock file of the current folder (made owner-only when missing) for the rest of the
// process. False when another process holds it or it cannot be made, with the reason.
bool LockWorkFolder(std::string& reason);

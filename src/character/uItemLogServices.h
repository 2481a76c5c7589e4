#pragma once
// The item storage as the start-up and the database link reach it, declared without the storage
// classes.
#include <string_view>

class TItemLog;

// The storage of the moment: made and freed with the game data.
extern TItemLog* ItemLog;

// Opens the storage file as ItemLog (a new file is made with room for the usual count of
// records); a read-only storage writes nothing, not even its header at the end.
void CreateItemLog(std::string_view fileName, bool readOnly);
// Frees ItemLog, which writes its file header back.
void FreeItemLog();

#pragma once
// The frame's globals that the other subsystems read; the start-up owns and sets them.
#include <cstdint>

extern int32_t ProcessListCount;    // members a budgeted list updates per pass; 40 at start
extern int32_t GameDayCount;        // whole days since the game start date
extern bool IsMorning;              // the local time is in the morning
extern int32_t MaxConnectionCount;  // the most connectors a display refresh has seen
extern bool SaveUserDataChecked;    // "Save User Data" check box
extern bool WeatherChecked;         // "Weather" check box
extern bool CheckDataMode;          // --check-data: load and report, write no file

// Slowest-update maxima in milliseconds (and the longest receive queue); a list writes a
// timing line when one member's update beats its maximum. The console's click resets them.
struct TDiagnosticMaxima {
    uint32_t UserUpdate = 0, ReceiveQueue = 0, UserList = 0, MonsterList = 0, NpcList = 0, GuildList = 0, GatePump = 0,
             DynamicObjectList = 0, MineList = 0;
};
extern TDiagnosticMaxima DiagnosticMaxima;

#pragma once
// Start-up, main loop, timers and shutdown of the server process.

// Runs the whole process: command line, start-up, event loop, shutdown. Returns the exit code.
int SVMainEntry(int argc, char** argv);

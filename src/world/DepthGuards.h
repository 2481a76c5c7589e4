#pragma once
// The process-wide nesting guards: event handlers, local broadcasts and field messages each
// count how deep they are nested, so that a runaway script is refused instead of overflowing
// the stack. ResetProcessState (frame/ProcessState.h) puts them back at zero.

// The world's part of ResetProcessState (world/ProcessState.cpp) calls these.
void ResetSendDepth();               // the field messages' guard (world/FieldPhone.cpp)
void ResetEventAndBroadcastDepth();  // event handlers and local broadcasts, with their snapshots

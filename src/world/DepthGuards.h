#pragma once
// The process-wide nesting guards: event handlers, local broadcasts and field messages each
// count how deep they are nested, so that a runaway script is refused instead of overflowing
// the stack. ResetProcessState (frame/ProcessState.h) puts them back at zero.

// The field messages' guard (the world's part of ResetProcessState calls it).
void ResetSendDepth();

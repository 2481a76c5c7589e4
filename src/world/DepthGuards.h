#pragma once
// The process-wide nesting guards: event handlers, local broadcasts and field messages each
// count how deep they are nested, so that a runaway script is refused instead of overflowing
// the stack.

// All of them back at zero, as at start-up; the test fixtures call it before each test.
void ResetDepthGuards();

// The field messages' guard alone (ResetDepthGuards calls it).
void ResetSendDepth();

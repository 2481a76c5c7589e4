#pragma once
// The state the whole process shares, and the one reset that puts all of it back as it is at
// start-up. State that belongs to a list or a table is a member of it; what is left here serves
// every map and list at once: the nesting guards, the graveyard, the object id counters, the
// log and its dump writer, the settings the start-up reads (game.ini, the script limits, the
// link codec, the server switches), the trade lists' setting-file cache, the date forms and the
// random source. Tests call ResetProcessState before each test, so that a test starts the same
// whatever ran before it.
void ResetProcessState();

// The parts, each in its room's ProcessState.cpp; ResetProcessState calls them all.
void ResetFrameGlobals();           // frame: the frame's globals (FrameGlobals.h)
void ResetWorldProcessState();      // world: the guards, the graveyard, the ids, the script seam
void ResetGameDataProcessState();   // gamedata: game.ini, the arts' kept definitions
void ResetScriptProcessState();     // script: the script limits
void ResetPlayerProcessState();     // player: the game master's switches and factors
void ResetCharacterProcessState();  // character: the items' shared kind records
void ResetCreatureProcessState();   // creatures: the setting-file cache

#pragma once
// The global objects, made at start-up and released at exit.
#include "platform/Services.h"

// Creates the global objects (the media controller and the speech engine). The engine's creation
// finishes on a thread of its own; awaitSpeechEngine() returns once it has.
void createGlobals(const Services& services);
void awaitSpeechEngine();
// Releases every global text and object. Runs at every end of the program.
void releaseGlobals();

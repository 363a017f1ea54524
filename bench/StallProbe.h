#pragma once
// How long the GUI thread stops answering while an action runs: a 10 ms timer ticks on it, and
// the longest gap between two ticks is the stall the operator would feel. Other sections add
// their rows with the same helper ("starting a recording", "starting a conversion", ...).
#include <functional>

// Runs the action on the GUI thread with the timer ticking, then keeps handling events for
// settleMs (so work the action left queued counts too); gives the longest gap in ms.
double longestGuiStallMs(const std::function<void()>& action, int settleMs = 500);

// Prints one row: what was done, the longest gap, and whether it meets the target (< 50 ms).
void printGuiStall(const char* what, double ms);

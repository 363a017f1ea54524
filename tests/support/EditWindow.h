#pragma once
// The script edit window, used as the operator uses it while it is open as a modal window.
#include <functional>

class ScriptEditWindow;

// Runs trigger, a click that may open the edit window. While the window is open, runs inside on
// it; a window that inside leaves open is then closed as the operator would. Gives whether the
// window opened.
bool duringEditWindow(const std::function<void()>& trigger, const std::function<void(ScriptEditWindow&)>& inside);

#pragma once
// A whole console for GUI tests: a temporary run directory with a fresh data store, the real
// services with test sinks, a scripted presenter, a recording shutdown service and a manual clock,
// the global objects and a started MainWindow.
#include "app/MainWindow.h"
#include "support/TestSupport.h"

#include <functional>
#include <memory>

class Console {
public:
    // prepare runs on the run directory before the window starts (fill the data store, place
    // files in BKMusic, ...). withDataStore false leaves the run directory without Data.db.
    explicit Console(const std::function<void(TempRunDir&)>& prepare = {}, bool withDataStore = true);
    ~Console();

    // Creates the globals and the window and runs its created event; gives its result.
    bool start();
    // Closes the window as the operator would.
    void close();
    // Ends the run as the program does once its window has closed: the window goes, then the
    // exit clean-up releases the globals.
    void end();

    MainWindow& w() { return *window; }

    TempRunDir run;
    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    Services services;
    std::unique_ptr<MainWindow> window;

private:
    bool globals_ = false;
};

// Arms the scheduled shutdown through its controls for 22:00:00 on a day whose clock already
// reads 23:00, then has the armed timer tick every 20 ms instead of every ten seconds, so that a
// timer left running asks for the shutdown at once. True when it was armed and a tick asked.
bool armShutdownThatIsDue(MainWindow& w, ManualClock& clock, RecordingShutdown& shutdown);

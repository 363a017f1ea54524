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

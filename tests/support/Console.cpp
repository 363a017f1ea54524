/*
 * Sets up and tears down a console for GUI tests. The constructor ties the test services to the
 * presenter, shutdown recorder and clock, then lets a callback prepare the run directory. start
 * creates the globals before the window, and end closes and drops the window before it releases
 * the globals.
 */
#include "support/Console.h"

#include "app/Globals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

Console::Console(const std::function<void(TempRunDir&)>& prepare, bool withDataStore)
    : run(withDataStore)
{
    services = testServices(&presenter, &shutdown, &clock);
    if (prepare)
        prepare(run);
}

Console::~Console()
{
    // end checks each step, so running it again after a test's own end does nothing more.
    end();
}

void Console::end()
{
    if (window) {
        window->close();
        window.reset();
    }
    if (globals_) {
        releaseGlobals();
        globals_ = false;
    }
}

bool Console::start()
{
    createGlobals(services);
    globals_ = true;
    window = std::make_unique<MainWindow>(run.path(), services);
    return window->start();
}

void Console::close()
{
    if (window)
        window->close();
}

bool armShutdownThatIsDue(MainWindow& w, ManualClock& clock, RecordingShutdown& shutdown)
{
    clock.current = QDateTime(clock.current.date(), QTime(23, 0));
    if (!w.选择框2->isChecked())
        w.选择框2->click();
    w.组合框4->setCurrentIndex(22);
    w.组合框5->setCurrentIndex(0);
    w.组合框6->setCurrentIndex(0);
    w.按钮_设置->click();
    // Only a timer that is running at the ten-second period counts as armed; the period is
    // shortened only after this check.
    if (!w.时钟1->isActive() || w.时钟1->interval() != 10000)
        return false;
    w.时钟1->setInterval(20);
    return waitUntil([&] { return !shutdown.requests.isEmpty(); }, 2000);
}

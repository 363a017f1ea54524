#include "app/Program.h"

#include "app/Globals.h"
#include "app/MainWindow.h"

#include <QApplication>

#include <memory>

namespace {
// Runs the exit clean-up however programEntry is left.
struct ExitCleanup {
    ~ExitCleanup() { releaseGlobals(); }
};
}

int programEntry(const Services& services, const QString& runDir)
{
    createGlobals(services);
    ExitCleanup cleanup;

    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(runDir, services);
    if (!window->start())
        return 0;
    QApplication::exec();
    window.reset();
    return 0;
}

#include "support/Console.h"

#include "app/Program.h"

Console::Console(const std::function<void(TempRunDir&)>& prepare, bool withDataStore)
    : run(withDataStore)
{
    services = testServices(&presenter, &shutdown, &clock);
    if (prepare)
        prepare(run);
}

Console::~Console()
{
    if (window) {
        window->close();
        window.reset();
    }
    if (globals_)
        releaseGlobals();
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

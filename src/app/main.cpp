// Corvala: a broadcast console. Builds the real services and runs the console from the folder of
// its executable, where the data store and the music folder live.
#include "app/Program.h"
#include "platform/Presenter.h"
#include "platform/SystemShutdown.h"

#include <QApplication>

#include <gst/gst.h>

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    prepareApplication(app);

    QtPresenter presenter;
    LogindShutdown shutdown;
    SystemClock clock;
    Services services;
    services.presenter = &presenter;
    services.shutdown = &shutdown;
    services.clock = &clock;
    return programEntry(services, QCoreApplication::applicationDirPath());
}

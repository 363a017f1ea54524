// Corvala: a broadcast console. Builds the real services and runs the console from the folder of
// its executable, where the data store and the music folder live.
#include "app/Program.h"
#include "platform/Gst.h"
#include "platform/Presenter.h"
#include "platform/SystemShutdown.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // GStreamer is set up beside the building of the window; its settings come from the
    // environment (GST_DEBUG, GST_PLUGIN_PATH, ...).
    gst::startInitialising();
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

// The tests' entry point: a QApplication drawing offscreen, GStreamer ready, then GoogleTest (or,
// in a child process a test started, the routine it names).
#include "support/ChildProcess.h"
#include "ui/Fonts.h"

#include <QApplication>

#include <gst/gst.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvala"));
    // The console's fonts, as the program sets them before its first window.
    installConsoleFonts();
    if (const int child = runChildRoutineIfNamed(); child >= 0)
        return child;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

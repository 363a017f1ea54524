// The tests' entry point: a QApplication drawing offscreen, GStreamer ready, then GoogleTest.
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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

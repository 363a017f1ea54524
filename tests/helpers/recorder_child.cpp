// A small program that records a live test tone and then waits to be killed, so that the recorder
// tests can see what a killed program leaves behind. It prints the name of the stage it reached.
//
//   recorder_child recording TARGET  records, prints "recording" and goes on recording
//   recorder_child held TARGET       records, stops, prints "held" and holds the recording
//   recorder_child saving TARGET     records, stops, saves to TARGET, prints "saving" and saves to
//                                    TARGET again with a file size limit that kills it midway
//
// The temporary folder is the one in TMPDIR.
#include "platform/Recorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

bool waitWhileBusy(Recorder& recorder)
{
    QDeadlineTimer deadline(20000);
    while (recorder.isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !recorder.isBusy();
}

void say(const char* stage)
{
    std::printf("%s\n", stage);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const char* stage = argv[1];
    const QString target = QString::fromLocal8Bit(argv[2]);

    Recorder recorder([] {
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(src, "is-live", TRUE, nullptr);
        return src;
    });
    recorder.setRecordFormat(1, 8000, 16);
    if (!recorder.startRecording() || !waitWhileBusy(recorder) || !recorder.isRecording())
        return 3;
    if (std::strcmp(stage, "recording") == 0) {
        say(stage);
        return app.exec();
    }

    QDeadlineTimer some(300);
    while (!some.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    recorder.stopRecording();
    if (!waitWhileBusy(recorder) || !recorder.hasRecording())
        return 4;
    if (std::strcmp(stage, "held") == 0) {
        say(stage);
        return app.exec();
    }

    if (std::strcmp(stage, "saving") != 0 || !recorder.saveRecording(target, true))
        return 5;
    // A write past half the recording's size ends the program (SIGXFSZ), without a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t half = rlim_t(QFileInfo(target).size() / 2);
    const rlimit limit{half, half};
    setrlimit(RLIMIT_FSIZE, &limit);
    say(stage);
    recorder.saveRecording(target, true);
    say("saved");
    return 6;
}

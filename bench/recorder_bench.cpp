// The record button: whether the window stalls while a recording starts and while it stops, and
// how long each press takes until the button shows the outcome. Measured with the test tone as the
// microphone, and with a microphone that takes 200 ms to give its first sound and to end (as a
// sound server or a USB headset can).
#include "Bench.h"
#include "StallProbe.h"
#include "app/AppState.h"
#include "app/Controls.h"
#include "support/Console.h"
#include "support/FailingMicrophone.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void measure(const char* microphoneName, const ElementFactory& microphone)
{
    Console console;
    if (microphone)
        console.services.micSource = microphone;
    if (!console.start()) {
        std::printf("the console did not start\n");
        return;
    }
    MainWindow& w = console.w();
    const auto press = [&] { w.按钮_录音->click(); };

    constexpr int kRounds = 10;
    StallProbe probe;
    double startGap = 0, stopGap = 0;
    std::vector<double> startMs, stopMs;
    for (int round = 0; round < kRounds; ++round) {
        processEventsFor(50);
        QElapsedTimer took;
        probe.start();
        took.start();
        press();
        startMs.push_back(took.nsecsElapsed() / 1e6);
        startGap = std::max(startGap, probe.stop());
        if (appState().isRecording != 1) {
            std::printf("%s: the recording did not start\n", microphoneName);
            return;
        }
        processEventsFor(300);
        // The save dialog is answered with a cancel at once.
        console.presenter.fileAnswers = {QString()};
        probe.start();
        took.start();
        press();
        stopMs.push_back(took.nsecsElapsed() / 1e6);
        stopGap = std::max(stopGap, probe.stop());
    }
    std::printf("%s: press to recording median %.1f ms, press to stopped median %.1f ms\n", microphoneName,
                median(startMs), median(stopMs));
    const QByteArray starting = QByteArray("starting a recording (") + microphoneName + ")";
    const QByteArray stopping = QByteArray("stopping a recording (") + microphoneName + ")";
    StallProbe::print(starting.constData(), startGap, kRounds);
    StallProbe::print(stopping.constData(), stopGap, kRounds);
}

void recorderBench()
{
    measure("test tone", {});
    measure("slow microphone", slowMicrophone(200));
}

} // namespace

static BenchRegistrar recorderRegistrar("recorder", recorderBench);

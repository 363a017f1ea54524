// The record button's GUI stalls: the longest gap of a 10 ms GUI timer while a press starts a
// recording and while a press stops it (the save dialog answered at once), and how long each press
// takes until the button shows the outcome. Three microphones: the test tone; one that takes
// 200 ms to give its first sound and to end; and a private sound server's monitor (pulsesrc) while
// a tone plays into its sink. Each row is the worst of a few rounds.
#include "Bench.h"
#include "core/AppState.h"
#include "platform/Recorder.h"
#include "StallProbe.h"
#include "support/Console.h"
#include "support/FailingMicrophone.h"
#include "support/PulseServer.h"
#include "ui/Controls.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 8;

// A press returns at once and goes on when the recorder reports: handles events until the
// recorder has started or stopped and the press has taken up its report.
void settle(MainWindow& w)
{
    waitUntil([&] { return !w.录音1->isBusy(); }, 20000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void measure(const std::string& microphoneName, const ElementFactory& microphone)
{
    Console console;
    if (microphone)
        console.services.micSource = microphone;
    if (!console.start()) {
        std::printf("  the console did not start\n");
        return;
    }
    MainWindow& w = console.w();
    std::vector<double> startGaps, stopGaps, startMs, stopMs;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer took;
        startGaps.push_back(longestGuiStallMs([&] {
            took.start();
            w.按钮_录音->click();
            settle(w);
            startMs.push_back(took.nsecsElapsed() / 1e6);
        }, 300));
        if (appState().isRecording != 1) {
            std::printf("  %s: the recording did not start\n", microphoneName.c_str());
            return;
        }
        // The save dialog is answered with a cancel at once.
        console.presenter.fileAnswers = {QString()};
        stopGaps.push_back(longestGuiStallMs([&] {
            took.start();
            w.按钮_录音->click();
            settle(w);
            stopMs.push_back(took.nsecsElapsed() / 1e6);
        }, 100));
    }
    const std::string starting = "starting a recording (" + microphoneName + ")";
    const std::string stopping = "stopping a recording (" + microphoneName + ")";
    printGuiStall(starting.c_str(), *std::max_element(startGaps.begin(), startGaps.end()));
    printGuiStall(stopping.c_str(), *std::max_element(stopGaps.begin(), stopGaps.end()));
    std::printf("    (%d rounds; press to recording: median %.1f ms, press to stopped: median %.1f ms)\n", kRounds,
                median(startMs), median(stopMs));
    std::fflush(stdout);
}

void recorderStallBench()
{
    measure("test tone", {});
    measure("a microphone that takes 200 ms", slowMicrophone(200));

    PulseServer server;
    if (!server.start()) {
        std::printf("  no private sound server: %s\n", qPrintable(server.error()));
        return;
    }
    GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
    g_object_set(tone, "is-live", TRUE, "freq", 1000.0, "volume", 0.3, nullptr);
    GstElement* out = server.sink()();
    GstElement* playing = gst_pipeline_new("tone into the sink");
    gst_bin_add_many(GST_BIN(playing), tone, out, nullptr);
    gst_element_link(tone, out);
    gst_element_set_state(playing, GST_STATE_PLAYING);
    const QByteArray address = server.address().toUtf8();
    const QByteArray monitor = (PulseServer::sinkName() + QStringLiteral(".monitor")).toUtf8();
    measure("the sound server's monitor", [address, monitor] {
        GstElement* src = gst_element_factory_make("pulsesrc", nullptr);
        g_object_set(src, "server", address.constData(), "device", monitor.constData(), nullptr);
        return src;
    });
    gst_element_set_state(playing, GST_STATE_NULL);
    gst_object_unref(playing);
}

} // namespace

static BenchRegistrar recorderRegistrar("recorder_gui", recorderStallBench);

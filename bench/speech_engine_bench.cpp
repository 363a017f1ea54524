// How soon speech starts, for a short and a very long text, and what a very long text costs in
// memory while it is spoken.
#include "Bench.h"

#include "platform/SpeechEngine.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An appsink that plays in real time and notes when the first sound reaches it.
struct FirstSound {
    // Holds the steady-clock ticks of the first sample since the last reset to 0; 0 means no sound
    // yet. It is atomic because the streaming thread writes it while the bench thread polls it.
    std::atomic<Clock::rep> at{0};
    // Counts all pulled buffer bytes. At 2 bytes per mono sample and 22050 Hz, 44100 bytes make
    // one second of sound.
    std::atomic<long long> bytes{0};

    // The factory captures this and passes it as callback data, so the FirstSound must outlive
    // every sink it makes.
    ElementFactory sink()
    {
        return [this] {
            GstElement* sink = gst_element_factory_make("appsink", nullptr);
            // Mono 16-bit at 22050 Hz, so the bytes received count the seconds played.
            GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,channels=1,rate=22050");
            // With sync on, the sink waits for each buffer's clock time, so samples arrive at
            // playback pace rather than as fast as they are made.
            g_object_set(sink, "sync", TRUE, "caps", caps, nullptr);
            gst_caps_unref(caps);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = [](GstAppSink* s, gpointer data) {
                auto* self = static_cast<FirstSound*>(data);
                Clock::rep expected = 0;
                // Only a stored 0 is replaced, so later samples of the same utterance keep the
                // first arrival time.
                self->at.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
                // The sample is pulled and then unreferenced, so its size is counted and it is
                // released.
                if (GstSample* sample = gst_app_sink_pull_sample(s)) {
                    self->bytes += (long long)gst_buffer_get_size(gst_sample_get_buffer(sample));
                    gst_sample_unref(sample);
                }
                return GST_FLOW_OK;
            };
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
            return sink;
        };
    }
};

// Milliseconds from speak() to the first sound at the sink, median of a few runs.
double msToFirstSound(SpeechEngine& engine, FirstSound& probe, const QString& text)
{
    std::vector<double> runs;
    // Each of the 21 runs resets the probe, polls every 200 µs for up to 5 s, then stops speech so
    // the next run starts from silence.
    for (int i = 0; i < 21; ++i) {
        probe.at = 0;
        const Clock::time_point start = Clock::now();
        engine.speak(0, text);
        QDeadlineTimer deadline(5000);
        while (probe.at.load() == 0 && !deadline.hasExpired())
            QThread::usleep(200);
        const Clock::rep at = probe.at.load();
        engine.stopSpeaking();
        // A single run with no sound makes the whole figure -1 rather than a median of fewer runs.
        if (at == 0)
            return -1;
        // Both times come from the same steady clock. For example, a start at 1,000 ms and a first
        // sound at 1,045 ms since its epoch give a 45 ms run.
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::duration(at) - start.time_since_epoch()).count());
    }
    return median(runs);
}

void firstSound()
{
    FirstSound probe;
    SpeechEngine engine(probe.sink());
    if (!engine.createEngine()) {
        std::printf("no speech engine\n");
        return;
    }
    struct Language {
        const char* name;
        const char* voicePrefix;
        QString sentence;
    };
    const Language languages[] = {
        {"Chinese", "Chinese (Mandarin", QStringLiteral("欢迎光临本店，谢谢。")},
        {"English", "English", QStringLiteral("Welcome to the shop. Thank you. ")},
    };
    for (const Language& language : languages) {
        // Voices are matched by name prefix. When none matches, the engine keeps whatever voice it
        // already had.
        for (const QString& voice : engine.listVoices()) {
            if (voice.startsWith(QString::fromUtf8(language.voicePrefix))) {
                engine.useVoice(voice);
                break;
            }
        }
        const QString shortText = repeatedTo(language.sentence, 10);
        const QString longText = repeatedTo(language.sentence, 100000);
        // This first figure is discarded so that loading the voice does not count.
        msToFirstSound(engine, probe, shortText);  // loads the voice
        const double shortMs = msToFirstSound(engine, probe, shortText);
        const double longMs = msToFirstSound(engine, probe, longText);
        // For example, a 40 ms short text and a 50 ms long text give a ratio of 1.25. A failed
        // short run yields -1, which the verdict treats as missed.
        const double ratio = shortMs > 0 ? longMs / shortMs : -1;
        std::printf("%s: speak() to first sound (median of 21): 10 characters %.2f ms (target < 100 ms: %s), "
                    "100,000 characters %.2f ms (target < 100 ms: %s), ratio %.2f (target < 1.5: %s), "
                    "difference %.2f ms\n",
                    language.name, shortMs, verdict(shortMs >= 0 && shortMs < 100), longMs,
                    verdict(longMs >= 0 && longMs < 100), ratio, verdict(ratio > 0 && ratio < 1.5),
                    longMs - shortMs);
    }
}

void memoryOfALongText()
{
    FirstSound probe;
    SpeechEngine engine(probe.sink());
    if (!engine.createEngine())
        return;
    for (const QString& voice : engine.listVoices()) {
        if (voice.startsWith(QStringLiteral("Chinese (Mandarin"))) {
            engine.useVoice(voice);
            break;
        }
    }
    // Warm up: the voice and the pipeline's libraries are loaded before the first figure.
    engine.speak(0, QStringLiteral("欢迎光临。"));
    processEventsFor(500);
    engine.stopSpeaking();

    const QString text = repeatedTo(QStringLiteral("欢迎光临本店，祝您购物愉快。Welcome, enjoy your shopping. "),
                                    1000 * 1000);
    const double before = currentResidentMB();
    // The byte count is reset after the warm-up, so only the long text's sound is counted. At
    // real-time pace, 4 s is at most about 176,400 bytes.
    probe.bytes = 0;
    double highest = before;
    engine.speak(0, text);
    QDeadlineTimer deadline(4000);
    // Resident memory is sampled roughly every 20 ms for 4 s while events are processed, and the
    // highest value is kept as the peak.
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        highest = std::max(highest, currentResidentMB());
        QThread::msleep(20);
    }
    engine.stopSpeaking();
    // Flat: what speaking holds beyond the text itself stays small.
    constexpr double kGrowthTargetMB = 10;
    std::printf("1,000,000-character text spoken for 4 s (%.1f s of sound played): resident memory before "
                "%.1f MB, highest while speaking %.1f MB, growth %.1f MB (target < %.0f MB: %s)\n",
                double(probe.bytes.load()) / (2 * 22050), before, highest, highest - before, kGrowthTargetMB,
                verdict(highest - before < kGrowthTargetMB));
}

// Registers each section under a name, so the bench can run it by that name.
const BenchRegistrar firstSoundSection("speech_first_sound", firstSound);
const BenchRegistrar memorySection("speech_memory", memoryOfALongText);

} // namespace

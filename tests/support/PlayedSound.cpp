/*
 * Plays a file through the program's MediaPlayer into an appsink and measures what comes out. Each
 * sample the sink gets is appended, under a lock, to a shared Capture, which the caller reads only
 * after the player has stopped and been destroyed. From the captured frames it derives the played
 * length, and for each channel an RMS level and a tone frequency taken from zero crossings.
 */
#include "support/PlayedSound.h"

#include "platform/MediaPlayer.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Everything an appsink received: interleaved 32-bit float samples and whether the end came.
struct Capture {
    std::mutex lock;
    std::vector<float> samples;
    // Rate and channels come from the caps of the latest sample; both stay 0 until a sample with
    // caps arrives.
    int rate = 0;
    int channels = 0;
    bool eos = false;
    // Set when a later sample's rate or channel count differs from an earlier one's; such a play
    // is then not counted as ended.
    bool mixedFormats = false;

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        // The user data is a heap copy of the shared pointer owned by the sink, so the Capture
        // lives until both the sink and the caller let it go.
        auto& self = **static_cast<std::shared_ptr<Capture>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        int rate = 0, channels = 0;
        if (GstCaps* caps = gst_sample_get_caps(sample)) {
            const GstStructure* s = gst_caps_get_structure(caps, 0);
            gst_structure_get_int(s, "rate", &rate);
            gst_structure_get_int(s, "channels", &channels);
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            std::lock_guard<std::mutex> guard(self.lock);
            // A zero rate or channel count means nothing has arrived yet, so the first sample
            // never marks a mix.
            if ((self.rate && self.rate != rate) || (self.channels && self.channels != channels))
                self.mixedFormats = true;
            self.rate = rate;
            self.channels = channels;
            // The bytes are read as floats, matching the F32LE caps the sink asks for; integer
            // division ignores any trailing partial float.
            const size_t n = map.size / sizeof(float);
            const size_t at = self.samples.size();
            self.samples.resize(at + n);
            std::memcpy(self.samples.data() + at, map.data, n * sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    static void onEos(GstAppSink*, gpointer data)
    {
        auto& self = **static_cast<std::shared_ptr<Capture>*>(data);
        std::lock_guard<std::mutex> guard(self.lock);
        self.eos = true;
    }

    // Destroy notify for the sink's user data: it deletes only the sink's copy of the shared
    // pointer.
    static void release(gpointer data) { delete static_cast<std::shared_ptr<Capture>*>(data); }
};

// An appsink that takes 32-bit float at whatever rate and channels the file has, as fast as it
// comes (no clock), into the capture.
ElementFactory captureSink(const std::shared_ptr<Capture>& capture)
{
    return [capture] {
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
        // With sync off, samples pass as fast as they are decoded rather than in real time;
        // callbacks take the place of signals.
        g_object_set(sink, "caps", caps, "sync", FALSE, "emit-signals", FALSE, nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Capture::onSample;
        callbacks.eos = &Capture::onEos;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Capture>(capture),
                                   &Capture::release);
        return sink;
    };
}

// The frequency of a tone from the rising zero crossings of one channel, each placed between its
// two samples: crossings counted over the time from the first to the last.
double toneFrequency(const std::vector<float>& samples, int channels, int channel, int rate)
{
    const size_t frames = samples.size() / size_t(channels);
    double first = -1, last = -1;
    long crossings = 0;
    // The loop starts at frame 1 so that each step compares a frame with the one before it.
    for (size_t i = 1; i < frames; ++i) {
        const double a = samples[(i - 1) * size_t(channels) + size_t(channel)];
        const double b = samples[i * size_t(channels) + size_t(channel)];
        if (a < 0 && b >= 0) {
            // Linear interpolation of the zero between the two samples: a = -0.2 and b = 0.6 at i
            // = 5 give 4 + 0.2/0.8 = 4.25.
            const double at = double(i - 1) + a / (a - b);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2 || last <= first)
        return 0;
    // crossings − 1 whole periods fit between the first and last crossing: three crossings at 10.0
    // and 46.36 at 8000 Hz give 2 × 8000 / 36.36 ≈ 440 Hz.
    return double(crossings - 1) * rate / (last - first);
}

// One channel of interleaved samples.
std::vector<float> channelOf(const std::vector<float>& samples, int channels, int channel)
{
    std::vector<float> out(samples.size() / size_t(channels));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = samples[i * size_t(channels) + size_t(channel)];
    return out;
}

} // namespace

// The RMS of a sine is its peak over √2: a peak of 0.5 gives 20·log10(0.3536) ≈ −9.03 dB.
double sineLevelDb(double amplitude) { return 20.0 * std::log10(amplitude / std::sqrt(2.0)); }

PlayedSound playThroughMediaPlayer(const QString& path, int timeoutMs)
{
    auto capture = std::make_shared<Capture>();
    PlayedSound played;
    {
        // The player lives only in this block, so it has stopped and been destroyed before the
        // capture is read below.
        MediaPlayer player(captureSink(capture));
        // Full volume is the sound as it is in the file.
        player.settings().setVolume(100);
        player.setURL(path);
        player.controls().play();
        // The player stops after the file's end, and after a file it cannot play.
        waitUntil([&] { return player.playState() == PlayStateStopped; }, timeoutMs);
    }
    // Read from the file itself after playing, apart from anything the sink received.
    played.reportedSeconds = MediaItem(path).getItemInfo(QStringLiteral("Duration")).toDouble();

    std::lock_guard<std::mutex> guard(capture->lock);
    // A change of format mid-stream counts as not ended, even when the end of stream came.
    played.ended = capture->eos && !capture->mixedFormats;
    played.rate = capture->rate;
    played.channels = capture->channels;
    // If no sample arrived, rate and channels are still 0; the result keeps zero seconds and empty
    // per-channel lists, which also avoids dividing by zero.
    if (played.rate <= 0 || played.channels <= 0)
        return played;
    // For example, 16000 floats in 2 channels at 8000 Hz are 8000 frames over 8000 Hz, so one
    // second.
    played.seconds = double(capture->samples.size() / size_t(played.channels)) / played.rate;
    for (int c = 0; c < played.channels; ++c) {
        played.levelDb << sound::levelDb(channelOf(capture->samples, played.channels, c));
        played.frequency << toneFrequency(capture->samples, played.channels, c, played.rate);
    }
    return played;
}

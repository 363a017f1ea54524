#pragma once
// Microphones for recorder tests: a steady tone, a source whose end of stream is held back, and a
// source the test feeds that then fails like a headset pulled out.
#include "platform/Gst.h"
#include "platform/Services.h"

#include <QList>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <mutex>

// A live sine of that frequency and peak (a share of full scale), in buffers of 160 samples (20 ms
// at 8000 Hz, as a sound card delivers them); its level is the peak's in dB less 3.01 dB.
inline ElementFactory toneMicrophone(double frequency = 440.0, double peak = 0.5)
{
    return [frequency, peak] {
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(src, "is-live", TRUE, "wave", 0 /* sine */, "freq", frequency, "volume", peak,
                     "samplesperbuffer", 160, nullptr);
        return src;
    };
}

// A live tone that takes its time, as a sound server or a USB headset can: its first sound and its
// end of stream are each held up for that long on their way out.
inline ElementFactory slowMicrophone(int delayMs)
{
    return [delayMs] {
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(src, "is-live", TRUE, "samplesperbuffer", 160, nullptr);
        struct Hold {
            gulong delayUs;
            std::atomic<int> buffers{0};
        };
        const gst::Pad pad = gst::Pad::adopt(gst_element_get_static_pad(src, "src"));
        gst_pad_add_probe(
            pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
            [](GstPad*, GstPadProbeInfo* info, gpointer data) {
                auto* hold = static_cast<Hold*>(data);
                const bool firstBuffer = (info->type & GST_PAD_PROBE_TYPE_BUFFER) && hold->buffers.fetch_add(1) == 0;
                const bool end = (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM)
                    && GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS;
                if (firstBuffer || end)
                    g_usleep(hold->delayUs);
                return GST_PAD_PROBE_OK;
            },
            new Hold{gulong(delayMs) * 1000}, [](gpointer data) { delete static_cast<Hold*>(data); });
        return src;
    };
}

// Keeps the end of stream from getting out of that source.
inline void dropEndOfStream(GstElement* source)
{
    const gst::Pad pad = gst::Pad::adopt(gst_element_get_static_pad(source, "src"));
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
            return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP
                                                                                  : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
}

// A microphone the test feeds: it hands over buffers of the given numbers of samples (8000 Hz,
// mono, 16 bits; 0 gives an empty buffer) and, once the test has pulled it out with unplug() and
// every buffer has gone, fails as a device that is pulled out. The test unplugs it only after the
// recording has started, so the failure never races the start. Such a source still passes the end
// of stream on, unless endsStream is false.
class FailingMicrophone {
public:
    explicit FailingMicrophone(QList<int> bufferSamples, bool endsStream = true)
        : buffers_(std::move(bufferSamples)), endsStream_(endsStream)
    {
    }
    ElementFactory factory()
    {
        return [this] {
            GstElement* src = gst_element_factory_make("appsrc", nullptr);
            const gst::Caps caps = gst::Caps::adopt(
                gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                    "interleaved", "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT, 1, nullptr));
            g_object_set(src, "caps", caps.get(), "is-live", TRUE, "format", GST_FORMAT_TIME, nullptr);
            g_signal_connect(src, "need-data", G_CALLBACK(&FailingMicrophone::onNeedData), this);
            source_ = src;
            if (!endsStream_)
                dropEndOfStream(src);
            return src;
        };
    }
    // True once the failure is on the bus; every buffer before it has then gone through to the
    // file (the source asks for more only after the previous buffer has gone downstream).
    bool hasFailed() const { return failed_.load(); }
    // Pulls the device out: it fails as soon as every buffer has gone.
    void unplug()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unplugged_ = true;
        failIfDue();
    }

private:
    static void onNeedData(GstElement* src, guint, gpointer self)
    {
        auto* mic = static_cast<FailingMicrophone*>(self);
        if (mic->next_ < mic->buffers_.size()) {
            const int samples = mic->buffers_[mic->next_++];
            GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(samples) * 2, nullptr);
            GstMapInfo map;
            gst_buffer_map(buffer, &map, GST_MAP_WRITE);
            for (gsize i = 0; i < map.size; ++i)
                map.data[i] = guint8(i * 7);
            gst_buffer_unmap(buffer, &map);
            GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(mic->sent_, GST_SECOND, 8000);
            GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples, GST_SECOND, 8000);
            mic->sent_ += samples;
            gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
            return;
        }
        std::lock_guard<std::mutex> lock(mic->mutex_);
        mic->drained_ = true;
        mic->failIfDue();
    }

    // Called with the mutex held.
    void failIfDue()
    {
        if (!unplugged_ || !drained_ || failed_.load() || !source_)
            return;
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device removed");
        gst_element_post_message(source_, gst_message_new_error(GST_OBJECT(source_), error, nullptr));
        g_error_free(error);
        failed_.store(true);
    }

    const QList<int> buffers_;
    const bool endsStream_;
    qsizetype next_ = 0;
    guint64 sent_ = 0;
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    GstElement* source_ = nullptr;
    bool drained_ = false;
    bool unplugged_ = false;
};

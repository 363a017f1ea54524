#pragma once
// An audio sink that measures what reaches it: buffers, bytes, the loudest sample and the moment
// the first buffer arrived. Header-only, so the tests and the benchmark can both use it.
#include "platform/Services.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

class SoundMeter {
public:
    std::atomic<long long> buffers{0};
    std::atomic<long long> bytes{0};
    // The loudest sample so far, on the 16-bit scale (0..32768).
    std::atomic<int> peak{0};
    // steady_clock time of the first buffer since the last reset, in nanoseconds; 0 before it.
    std::atomic<long long> firstBufferNs{0};
    // steady_clock time of the first buffer holding an audible sample (louder than 1000 on the
    // 16-bit scale, -30 dB) since the last reset; 0 before it.
    std::atomic<long long> firstAudibleNs{0};

    void reset()
    {
        buffers = 0;
        bytes = 0;
        peak = 0;
        firstBufferNs = 0;
        firstAudibleNs = 0;
    }

    static long long nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A factory of appsinks that keep time like a sound card (sync) and report into the meter.
    static ElementFactory factory(const std::shared_ptr<SoundMeter>& meter)
    {
        return [meter] {
            GstElement* sink = gst_element_factory_make("appsink", nullptr);
            g_object_set(sink, "sync", TRUE, "emit-signals", FALSE, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &SoundMeter::onSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks,
                                       new std::shared_ptr<SoundMeter>(meter), &SoundMeter::release);
            return sink;
        };
    }

private:
    static void release(gpointer data) { delete static_cast<std::shared_ptr<SoundMeter>*>(data); }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        SoundMeter& meter = **static_cast<std::shared_ptr<SoundMeter>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        long long expected = 0;
        meter.firstBufferNs.compare_exchange_strong(expected, nowNs());
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstAudioInfo info;
        const bool known = gst_audio_info_from_caps(&info, gst_sample_get_caps(sample));
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            int loudest = 0;
            if (known && GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE) {
                for (gsize i = 0; i + 1 < map.size; i += 2) {
                    int16_t v;
                    std::memcpy(&v, map.data + i, 2);
                    loudest = std::max(loudest, std::abs(int(v)));
                }
            } else if (known && GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_F32LE) {
                for (gsize i = 0; i + 3 < map.size; i += 4) {
                    float v;
                    std::memcpy(&v, map.data + i, 4);
                    loudest = std::max(loudest, int(std::min(1.0f, std::fabs(v)) * 32768.0f));
                }
            }
            if (loudest > 1000) {
                long long none = 0;
                meter.firstAudibleNs.compare_exchange_strong(none, nowNs());
            }
            int previous = meter.peak.load();
            while (loudest > previous && !meter.peak.compare_exchange_weak(previous, loudest)) {
            }
            meter.bytes += (long long)map.size;
            gst_buffer_unmap(buffer, &map);
        }
        ++meter.buffers;
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
};

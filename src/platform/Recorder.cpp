#include "platform/Recorder.h"

#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// How long capture may take to start, and the end of a recording to reach the file.
constexpr GstClockTime kStartWait = 5 * GST_SECOND;
constexpr GstClockTime kStopWait = 5 * GST_SECOND;

const char* rawFormatFor(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8: return "U8";
    case 24: return "S24LE";
    case 32: return "S32LE";
    default: return "S16LE";
    }
}

} // namespace

struct Recorder::Impl {
    ElementFactory sourceFactory;
    int channels = 1;
    int rate = 8000;
    int bits = 16;

    GstElement* pipeline = nullptr;
    bool recording = false;
    // The file the pipeline writes: a private temporary that the recorder removes when it goes.
    std::unique_ptr<QTemporaryFile> capture;
    bool held = false;
    std::atomic<bool> soundArrived{false};

    GstElement* makeSource() const
    {
        return sourceFactory ? sourceFactory() : gst_element_factory_make("autoaudiosrc", nullptr);
    }

    void teardown()
    {
        if (!pipeline)
            return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
        recording = false;
    }

    // Waits for the end of the stream to come out of the pipeline; false on an error or when it
    // does not come in time.
    bool waitForEnd(GstClockTime timeout)
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ended = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        if (msg)
            gst_message_unref(msg);
        gst_object_unref(bus);
        return ended;
    }

    // Waits until sound reaches the encoder; false on an error, an end, or when none comes in
    // time (a source that started but delivers nothing is no working microphone).
    bool waitForFirstSound(GstClockTime timeout)
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        bool failed = false;
        const GstClockTime deadline = gst_util_get_timestamp() + timeout;
        while (!soundArrived.load() && !failed) {
            const GstClockTime now = gst_util_get_timestamp();
            if (now >= deadline)
                break;
            GstMessage* msg = gst_bus_timed_pop_filtered(
                bus, std::min<GstClockTime>(deadline - now, 10 * GST_MSECOND),
                GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            if (msg) {
                failed = true;
                gst_message_unref(msg);
            }
        }
        gst_object_unref(bus);
        return !failed && soundArrived.load();
    }

    static GstPadProbeReturn onFirstBuffer(GstPad*, GstPadProbeInfo*, gpointer self)
    {
        static_cast<Impl*>(self)->soundArrived.store(true);
        return GST_PAD_PROBE_REMOVE;
    }
};

Recorder::Recorder(ElementFactory sourceFactory, QObject* parent) : QObject(parent), d(new Impl)
{
    d->sourceFactory = std::move(sourceFactory);
}

Recorder::~Recorder()
{
    d->teardown();
    // d->capture removes the temporary recording.
}

void Recorder::setRecordFormat(int channels, int samplesPerSecond, int bitsPerSample)
{
    d->channels = channels > 0 ? channels : 1;
    d->rate = samplesPerSecond > 0 ? samplesPerSecond : 8000;
    d->bits = bitsPerSample;
}

bool Recorder::startRecording()
{
    if (d->recording)
        return true;
    d->teardown();
    d->held = false;
    d->capture = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/corvala-rec-XXXXXX.wav"));
    if (!d->capture->open()) {
        d->capture.reset();
        return false;
    }
    d->capture->close();

    GstElement* source = d->makeSource();
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* encoder = gst_element_factory_make("wavenc", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    GstElement* pipeline = gst_pipeline_new("recorder");
    if (!source || !convert || !resample || !filter || !encoder || !sink || !pipeline) {
        for (GstElement* e : {source, convert, resample, filter, encoder, sink, pipeline})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        d->capture.reset();
        return false;
    }

    GstCaps* caps = gst_caps_new_simple("audio/x-raw",
                                        "format", G_TYPE_STRING, rawFormatFor(d->bits),
                                        "rate", G_TYPE_INT, d->rate,
                                        "channels", G_TYPE_INT, d->channels,
                                        nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(sink, "location", QFile::encodeName(d->capture->fileName()).constData(), nullptr);

    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, filter, encoder, sink, nullptr);
    d->pipeline = pipeline;
    if (!gst_element_link_many(source, convert, resample, filter, encoder, sink, nullptr)) {
        d->teardown();
        d->capture.reset();
        return false;
    }

    d->soundArrived.store(false);
    GstPad* encoderInput = gst_element_get_static_pad(encoder, "sink");
    gst_pad_add_probe(encoderInput, GST_PAD_PROBE_TYPE_BUFFER, &Impl::onFirstBuffer, d.get(), nullptr);
    gst_object_unref(encoderInput);

    // A missing or busy device fails the state change at once or posts an error on the bus.
    GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (ret == GST_STATE_CHANGE_ASYNC)
        ret = gst_element_get_state(pipeline, nullptr, nullptr, kStartWait);
    if (ret == GST_STATE_CHANGE_FAILURE || ret == GST_STATE_CHANGE_ASYNC
        || !d->waitForFirstSound(kStartWait)) {
        d->teardown();
        d->capture.reset();
        return false;
    }
    d->recording = true;
    return true;
}

void Recorder::stopRecording()
{
    if (!d->pipeline)
        return;
    bool finished = false;
    if (d->recording) {
        // The end of stream makes wavenc write the final sizes into the header.
        gst_element_send_event(d->pipeline, gst_event_new_eos());
        finished = d->waitForEnd(kStopWait);
    }
    d->teardown();
    d->held = finished && d->capture && QFile(d->capture->fileName()).size() > 44;
    if (!d->held)
        d->capture.reset();
}

bool Recorder::isRecording() const { return d->recording; }

bool Recorder::hasRecording() const { return d->held; }

bool Recorder::saveRecording(const QString& fileName, bool overwrite)
{
    if (!d->held || !d->capture || fileName.isEmpty())
        return false;
    if (!overwrite && QFile::exists(fileName))
        return false;
    TempBeside temp(fileName);
    if (!temp.isValid())
        return false;
    QFile from(d->capture->fileName());
    QFile to(temp.path());
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block;
    while (!(block = from.read(1 << 16)).isEmpty()) {
        if (to.write(block) != block.size())
            return false;
    }
    if (from.error() != QFileDevice::NoError || !to.flush())
        return false;
    to.close();
    return temp.publish();
}

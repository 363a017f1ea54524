#include "platform/Recorder.h"

#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// How long capture may take to start, and the end of a recording to reach the file.
constexpr GstClockTime kStartWait = 5 * GST_SECOND;
constexpr GstClockTime kStopWait = 5 * GST_SECOND;
constexpr GstClockTime kEndAfterErrorWait = 1 * GST_SECOND;

const char* rawFormatFor(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8: return "U8";
    case 24: return "S24LE";
    case 32: return "S32LE";
    default: return "S16LE";
    }
}

quint32 readLE32(const char* p) { return qFromLittleEndian<quint32>(p); }

bool writeLE32At(QFile& f, qint64 pos, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return f.seek(pos) && f.write(bytes, 4) == 4;
}

// Makes sure a recorded WAV file has a finished header; true when it holds any sound. A header the
// encoder finished is left as it is. When the writing broke off before the final sizes were put
// in, the data chunk gets the whole sample frames that follow its header (a torn last frame is cut
// off) and the RIFF chunk the rest of the file. frameBytes is used when the format chunk does not
// give the frame size.
bool finishWave(const QString& path, int frameBytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = f.size();
    const QByteArray riff = f.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;

    qint64 pos = 12;
    while (pos + 8 <= size) {
        if (!f.seek(pos))
            return false;
        const QByteArray head = f.read(8);
        if (head.size() != 8)
            return false;
        const quint32 chunkSize = readLE32(head.constData() + 4);
        if (head.startsWith("fmt ") && chunkSize >= 14) {
            // The block align: the bytes of one sample frame over all channels.
            const QByteArray format = f.read(14);
            if (format.size() == 14) {
                const int align = qFromLittleEndian<quint16>(format.constData() + 12);
                if (align > 0)
                    frameBytes = align;
            }
        } else if (head.startsWith("data")) {
            const qint64 dataStart = pos + 8;
            // Finished by the encoder (chunks after the data included).
            if (readLE32(riff.constData() + 4) == size - 8 && dataStart + chunkSize <= size)
                return chunkSize > 0;
            const qint64 limit = qint64(0xFFFFFFFFu) - 8 - dataStart;  // what the sizes can express
            qint64 dataBytes = std::min(size - dataStart, limit);
            if (frameBytes > 0)
                dataBytes -= dataBytes % frameBytes;
            if (dataBytes <= 0)
                return false;
            qint64 end = dataStart + dataBytes;
            if (!f.resize(end))
                return false;
            if (dataBytes % 2 != 0) {
                // RIFF chunks are padded to an even length.
                if (!f.seek(end) || f.write("\0", 1) != 1)
                    return false;
                ++end;
            }
            return writeLE32At(f, pos + 4, quint32(dataBytes))
                && writeLE32At(f, 4, quint32(end - 8)) && f.flush();
        }
        pos += 8 + qint64(chunkSize) + (chunkSize & 1);
    }
    return false;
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

    // Waits for the end of the stream to come out of the pipeline; true when it came in time. After an error the end is waited for only briefly: a source that fails still ends its
    // stream, and the file must not be closed while the encoder is finishing it.
    bool waitForEnd(GstClockTime timeout)
    {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstClockTime deadline = gst_util_get_timestamp() + timeout;
        bool ended = false;
        for (;;) {
            const GstClockTime now = gst_util_get_timestamp();
            if (now >= deadline)
                break;
            GstMessage* msg = gst_bus_timed_pop_filtered(
                bus, deadline - now, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (!msg)
                break;
            const bool eos = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
            gst_message_unref(msg);
            if (eos) {
                ended = true;
                break;
            }
            deadline = std::min(deadline, gst_util_get_timestamp() + kEndAfterErrorWait);
        }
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
    if (d->recording) {
        // The end of stream makes wavenc write the final sizes into the header.
        gst_element_send_event(d->pipeline, gst_event_new_eos());
        d->waitForEnd(kStopWait);
    }
    d->teardown();
    // A capture that broke off (a device pulled out) or whose end did not come in time still holds
    // the sound recorded up to then; only its header may lack the final sizes.
    d->held = d->capture && finishWave(d->capture->fileName(), d->channels * std::max(d->bits / 8, 1));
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
    SafeWrite to(fileName);
    if (!to.isValid())
        return false;
    QFile from(d->capture->fileName());
    if (!from.open(QIODevice::ReadOnly))
        return false;
    QByteArray block;
    while (!(block = from.read(1 << 16)).isEmpty()) {
        if (!to.write(block.constData(), block.size()))
            return false;
    }
    if (from.error() != QFileDevice::NoError)
        return false;
    return to.publish();
}

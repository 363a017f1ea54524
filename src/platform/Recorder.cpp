#include "platform/Recorder.h"

#include "platform/Handle.h"

#include "platform/Gst.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtEndian>

#include <gst/gst.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// How long the first sound may take to reach the file, and the end of a recording to reach it.
constexpr int kStartWaitMs = 5000;
constexpr int kStopWaitMs = 5000;
// After the source has failed, the end of its stream is waited for only briefly: a source that
// fails usually still ends its stream, and the file must not be finished while the encoder is
// still writing it.
constexpr int kEndAfterErrorWaitMs = 1000;

// The message the encoder's input posts on the bus when the first sound arrives.
constexpr const char* kFirstSound = "recorder-first-sound";

const char* rawFormatFor(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8: return "U8";
    case 24: return "S24LE";
    case 32: return "S32LE";
    default: return "S16LE";
    }
}

// A new file in that folder that has no name: it goes with its last descriptor, also when the
// program is killed. Where the file system cannot make such a file, a named one is removed right
// after it was opened.
UniqueFd openUnnamedFile(const QString& folder)
{
    const QByteArray dir = QFile::encodeName(folder);
    int fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return UniqueFd::adopt(fd);
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return {};
    QByteArray name = dir + "/.corvala-rec-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    ::unlink(name.constData());
    return UniqueFd::adopt(fd);
}

// Reads or writes (with pread or pwrite) the whole range at pos, going on after a short transfer
// or an interruption; false when it cannot go on.
template <typename Bytes, typename Transfer>
bool wholeRangeAt(int fd, qint64 pos, Bytes data, qint64 size, Transfer transfer)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size_t(size), off_t(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        pos += n;
        size -= n;
    }
    return true;
}

bool readAt(int fd, qint64 pos, char* data, qint64 size)
{
    return wholeRangeAt(fd, pos, data, size, ::pread);
}

bool writeAt(int fd, qint64 pos, const char* data, qint64 size)
{
    return wholeRangeAt(fd, pos, data, size, ::pwrite);
}

quint32 readLE32(const char* p) { return qFromLittleEndian<quint32>(p); }

bool writeLE32At(int fd, qint64 pos, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return writeAt(fd, pos, bytes, 4);
}

qint64 sizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
}

// Makes sure a recorded WAV file has a finished header; true when it holds any sound. A header the
// encoder finished is left as it is. When the writing broke off before the final sizes were put
// in, the data chunk gets the whole sample frames that follow its header (a torn last frame is cut
// off) and the RIFF chunk the rest of the file. frameBytes is used when the format chunk does not
// give the frame size.
bool finishWave(int fd, int frameBytes)
{
    const qint64 size = sizeOf(fd);
    char riff[12];
    if (size < 12 || !readAt(fd, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;

    qint64 pos = 12;
    while (pos + 8 <= size) {
        char head[8];
        if (!readAt(fd, pos, head, 8))
            return false;
        const quint32 chunkSize = readLE32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0 && chunkSize >= 14) {
            // The block align: the bytes of one sample frame over all channels.
            char format[14];
            if (pos + 8 + 14 <= size && readAt(fd, pos + 8, format, 14)) {
                const int align = qFromLittleEndian<quint16>(format + 12);
                if (align > 0)
                    frameBytes = align;
            }
        } else if (std::memcmp(head, "data", 4) == 0) {
            const qint64 dataStart = pos + 8;
            // Finished by the encoder (chunks after the data included).
            if (readLE32(riff + 4) == size - 8 && dataStart + chunkSize <= size)
                return chunkSize > 0;
            const qint64 limit = qint64(0xFFFFFFFFu) - 8 - dataStart;  // what the sizes can express
            qint64 dataBytes = std::min(size - dataStart, limit);
            if (frameBytes > 0)
                dataBytes -= dataBytes % frameBytes;
            if (dataBytes <= 0)
                return false;
            qint64 end = dataStart + dataBytes;
            if (::ftruncate(fd, off_t(end)) != 0)
                return false;
            if (dataBytes % 2 != 0) {
                // RIFF chunks are padded to an even length.
                if (!writeAt(fd, end, "\0", 1))
                    return false;
                ++end;
            }
            return writeLE32At(fd, pos + 4, quint32(dataBytes)) && writeLE32At(fd, 4, quint32(end - 8));
        }
        pos += 8 + qint64(chunkSize) + (chunkSize & 1);
    }
    return false;
}

// Copies the whole file behind fd into the new file.
bool copyAll(int fd, SafeWrite& to)
{
    const qint64 size = sizeOf(fd);
    if (size < 0)
        return false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 pos = 0; pos < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - pos);
        if (!readAt(fd, pos, block.data(), n) || !to.write(block.constData(), n))
            return false;
        pos += n;
    }
    return true;
}

// Posts the first-sound message once the first buffer has reached the pad's element.
GstPadProbeReturn onFirstSound(GstPad* pad, GstPadProbeInfo*, gpointer)
{
    if (GstElement* element = gst_pad_get_parent_element(pad)) {
        gst_element_post_message(
            element, gst_message_new_application(GST_OBJECT(element), gst_structure_new_empty(kFirstSound)));
        gst_object_unref(element);
    }
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

struct Recorder::Impl {
    explicit Impl(Recorder* owner) : q(owner), bridge(owner, [this](GstMessage* m) { onMessage(m); })
    {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, owner, [this] { onDeadline(); });
    }

    Recorder* q;
    ElementFactory sourceFactory;
    int channels = 1;
    int rate = 8000;
    int bits = 16;

    State state = State::Idle;
    gst::Element pipeline;
    // The file the pipeline writes and, once stopped, the held recording.
    UniqueFd capture;
    bool held = false;
    // What the capture's bus has told since it started: the source failed, the stream ended.
    bool failed = false;
    bool ended = false;
    // Stops a start that gets no sound and a stop whose end does not come.
    QTimer deadline;
    // Declared last, so it goes first: nothing is delivered into a half-destroyed recorder.
    gst::BusBridge bridge;

    gst::Element makeSource() const
    {
        if (sourceFactory)
            return gst::Element::adopt(sourceFactory());
        return gst::makeElement("autoaudiosrc");
    }

    void setState(State next)
    {
        if (state == next)
            return;
        state = next;
        emit q->stateChanged(next);
    }

    // Ends the pipeline; its streaming threads have stopped writing the file when this returns.
    void teardown()
    {
        deadline.stop();
        bridge.unwatch();
        if (pipeline)
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipeline.reset();
    }

    // Builds and starts the capture pipeline into the capture file; false when it cannot begin.
    bool launch()
    {
        gst::Element source = makeSource();
        gst::Element convert = gst::makeElement("audioconvert");
        gst::Element resample = gst::makeElement("audioresample");
        gst::Element filter = gst::makeElement("capsfilter");
        gst::Element encoder = gst::makeElement("wavenc");
        gst::Element sink = gst::makeElement("fdsink");
        gst::Element made = gst::Element::adopt(gst_pipeline_new("recorder"));
        if (!source || !convert || !resample || !filter || !encoder || !sink || !made)
            return false;

        GstCaps* caps = gst_caps_new_simple("audio/x-raw",
                                            "format", G_TYPE_STRING, rawFormatFor(bits),
                                            "rate", G_TYPE_INT, rate,
                                            "channels", G_TYPE_INT, channels,
                                            nullptr);
        g_object_set(filter.get(), "caps", caps, nullptr);
        gst_caps_unref(caps);
        // The file is written where the encoder puts it: the header is rewritten at the end.
        g_object_set(sink.get(), "fd", capture.get(), nullptr);

        gst_bin_add_many(GST_BIN(made.get()), source.get(), convert.get(), resample.get(), filter.get(),
                         encoder.get(), sink.get(), nullptr);
        if (!gst_element_link_many(source.get(), convert.get(), resample.get(), filter.get(), encoder.get(),
                                   sink.get(), nullptr))
            return false;

        GstPad* encoderInput = gst_element_get_static_pad(encoder.get(), "sink");
        gst_pad_add_probe(encoderInput, GST_PAD_PROBE_TYPE_BUFFER, &onFirstSound, nullptr, nullptr);
        gst_object_unref(encoderInput);

        pipeline = made;
        failed = false;
        ended = false;
        bridge.watch(pipeline.get());
        // A missing or busy device fails here at once, or later with an error on the bus.
        if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            teardown();
            return false;
        }
        deadline.start(kStartWaitMs);
        return true;
    }

    // The start did not get to sound: nothing is held.
    void abandonStart()
    {
        teardown();
        capture.reset();
        setState(State::Idle);
    }

    // The capture has ended: the sound that reached the file is held when there is any.
    void finish()
    {
        teardown();
        // A capture that broke off (a device pulled out) or whose end did not come in time still
        // holds the sound recorded up to then; only its header may lack the final sizes.
        held = capture && finishWave(capture.get(), channels * std::max(bits / 8, 1));
        if (!held)
            capture.reset();
        setState(State::Idle);
    }

    void onMessage(GstMessage* message)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_APPLICATION:
            if (state == State::Starting && gst_message_has_name(message, kFirstSound)) {
                deadline.stop();
                setState(State::Recording);
            }
            break;
        case GST_MESSAGE_ERROR:
            failed = true;
            if (state == State::Starting)
                abandonStart();
            else if (state == State::Stopping && deadline.remainingTime() > kEndAfterErrorWaitMs)
                deadline.start(kEndAfterErrorWaitMs);
            break;
        case GST_MESSAGE_EOS:
            ended = true;
            if (state == State::Starting)
                abandonStart();  // the source ended before it gave any sound
            else if (state == State::Stopping)
                finish();
            break;
        default:
            break;
        }
    }

    void onDeadline()
    {
        if (state == State::Starting)
            abandonStart();
        else if (state == State::Stopping)
            finish();
    }
};

Recorder::Recorder(ElementFactory sourceFactory, QObject* parent) : QObject(parent), d(new Impl(this))
{
    d->sourceFactory = std::move(sourceFactory);
}

Recorder::~Recorder()
{
    // The pipeline goes before the file it writes.
    d->teardown();
}

void Recorder::setRecordFormat(int channels, int samplesPerSecond, int bitsPerSample)
{
    d->channels = channels > 0 ? channels : 1;
    d->rate = samplesPerSecond > 0 ? samplesPerSecond : 8000;
    d->bits = bitsPerSample;
}

bool Recorder::startRecording()
{
    if (d->state != State::Idle)
        return true;
    d->held = false;
    d->capture = openUnnamedFile(QDir::tempPath());
    if (!d->capture)
        return false;
    if (!d->launch()) {
        d->teardown();
        d->capture.reset();
        return false;
    }
    d->setState(State::Starting);
    return true;
}

void Recorder::stopRecording()
{
    switch (d->state) {
    case State::Idle:
    case State::Stopping:
        return;
    case State::Starting:
        d->abandonStart();
        return;
    case State::Recording:
        break;
    }
    if (d->ended) {
        // The stream already ended by itself: everything there is has reached the file.
        d->finish();
        return;
    }
    // The end of stream makes wavenc write the final sizes into the header.
    gst_element_send_event(d->pipeline.get(), gst_event_new_eos());
    d->deadline.start(d->failed ? kEndAfterErrorWaitMs : kStopWaitMs);
    d->setState(State::Stopping);
}

Recorder::State Recorder::state() const { return d->state; }

bool Recorder::isBusy() const { return d->state == State::Starting || d->state == State::Stopping; }

bool Recorder::isRecording() const { return d->state == State::Recording; }

bool Recorder::hasRecording() const { return d->state == State::Idle && d->held; }

bool Recorder::saveRecording(const QString& fileName, bool overwrite)
{
    if (!hasRecording() || !d->capture || fileName.isEmpty())
        return false;
    if (!overwrite && QFile::exists(fileName))
        return false;
    SafeWrite to(fileName);
    if (!to.isValid())
        return false;
    if (!copyAll(d->capture.get(), to))
        return false;
    return to.publish(overwrite ? SafeWrite::Existing::Replace : SafeWrite::Existing::Keep);
}

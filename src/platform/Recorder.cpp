#include "platform/Recorder.h"

#include "platform/Gst.h"
#include "platform/Handle.h"
#include "platform/Log.h"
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
// After the source has failed while stopping, or the pipeline has refused to play, the end of the
// stream (or the error's message) is waited for only briefly.
constexpr int kEndAfterErrorWaitMs = 1000;

// The message the encoder's input posts on the bus when the first sound arrives.
constexpr const char* kFirstSound = "recorder-first-sound";
// The name of the element that writes the temporary file.
constexpr const char* kCaptureFile = "capture-file";

// What an error message of a pipeline says: the element that posted it, GStreamer's message and
// its debug text.
QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = QStringLiteral("%1: %2").arg(
        QString::fromUtf8(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "pipeline"),
        QString::fromUtf8(error ? error->message : "unknown error"));
    if (debug)
        text += QStringLiteral(" (%1)").arg(QString::fromUtf8(debug));
    // GStreamer says a write found the disk full in words of its own: the system's words too.
    if (error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT)
        text += QStringLiteral(": ") + errnoText(ENOSPC);
    if (error)
        g_error_free(error);
    g_free(debug);
    // One line in the log.
    return text.simplified();
}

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
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        qCWarning(lcRecorder).noquote() << "Cannot make the recording's temporary file in" << folder << ":"
                                        << errnoText(errno);
        return {};
    }
    QByteArray name = dir + "/.corvala-rec-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcRecorder).noquote() << "Cannot make the recording's temporary file in" << folder << ":"
                                        << errnoText(errno);
        return {};
    }
    ::unlink(name.constData());
    return UniqueFd::adopt(fd);
}

// Reads or writes (with pread or pwrite) the whole range at pos, going on after a short transfer
// or an interruption; false when it cannot go on, with errno saying why (EIO when the transfer
// came to a halt without an error).
template <typename Bytes, typename Transfer>
bool wholeRangeAt(int fd, qint64 pos, Bytes data, qint64 size, Transfer transfer)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size_t(size), off_t(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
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
// give the frame size. A file that cannot be read or mended is logged with the system's reason.
bool finishWave(int fd, int frameBytes)
{
    const auto failed = [](const char* what) {
        qCWarning(lcRecorder).noquote() << "Cannot" << what << "the recording's temporary file:"
                                        << errnoText(errno);
        return false;
    };
    const qint64 size = sizeOf(fd);
    if (size < 0)
        return failed("inspect");
    char riff[12];
    if (size < 12)
        return false;  // the encoder wrote nothing: no sound came
    if (!readAt(fd, 0, riff, 12))
        return failed("read");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        qCWarning(lcRecorder) << "The recording's temporary file does not hold a WAV header";
        return false;
    }

    qint64 pos = 12;
    while (pos + 8 <= size) {
        char head[8];
        if (!readAt(fd, pos, head, 8))
            return failed("read");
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
                return failed("cut the torn end off");
            if (dataBytes % 2 != 0) {
                // RIFF chunks are padded to an even length.
                if (!writeAt(fd, end, "\0", 1))
                    return failed("pad");
                ++end;
            }
            if (!writeLE32At(fd, pos + 4, quint32(dataBytes)) || !writeLE32At(fd, 4, quint32(end - 8)))
                return failed("write the sizes into the header of");
            return true;
        }
        pos += 8 + qint64(chunkSize) + (chunkSize & 1);
    }
    return false;
}

// Copies the whole file behind fd into the new file; a failure is logged with the system's reason.
bool copyAll(int fd, SafeWrite& to, const QString& target)
{
    const qint64 size = sizeOf(fd);
    if (size < 0) {
        qCWarning(lcRecorder).noquote() << "Cannot inspect the held recording:" << errnoText(errno);
        return false;
    }
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 pos = 0; pos < size;) {
        const qint64 n = std::min<qint64>(block.size(), size - pos);
        if (!readAt(fd, pos, block.data(), n)) {
            qCWarning(lcRecorder).noquote() << "Cannot read the held recording:" << errnoText(errno);
            return false;
        }
        if (!to.write(block.constData(), n)) {
            qCWarning(lcRecorder).noquote() << "Cannot write the recording into" << target << ":" << errnoText(errno);
            return false;
        }
        pos += n;
    }
    return true;
}

// Posts the first-sound message once the first buffer has reached the pad's element.
GstPadProbeReturn onFirstSound(GstPad* pad, GstPadProbeInfo*, gpointer)
{
    if (const gst::Element element = gst::Element::adopt(gst_pad_get_parent_element(pad))) {
        gst_element_post_message(element.get(), gst_message_new_application(GST_OBJECT(element.get()),
                                                                            gst_structure_new_empty(kFirstSound)));
    }
    return GST_PAD_PROBE_REMOVE;
}

// Logs why a pipeline refused to change state, from the error its elements left on its bus.
void logRefusal(GstBus* bus, const char* what)
{
    const gst::MessageRef error(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));
    if (error)
        qCWarning(lcRecorder).noquote() << what << errorText(error.get());
    else
        qCWarning(lcRecorder).noquote() << what << "the capture pipeline refused without giving a reason";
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
    // Why the last capture broke off by itself; empty when it was stopped.
    QString breakReason;
    // The folder of the temporary file.
    QString captureFolder;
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
    // Every reason it cannot is logged.
    bool launch()
    {
        const auto make = [](const char* factory) {
            gst::Element element = gst::makeElement(factory);
            if (!element)
                qCWarning(lcRecorder) << "Cannot record: GStreamer has no" << factory << "element";
            return element;
        };
        gst::Element source = makeSource();
        if (!source) {
            qCWarning(lcRecorder) << "Cannot record: no capture source could be made"
                                  << (sourceFactory ? "by the microphone's factory" : "(autoaudiosrc)");
            return false;
        }
        gst::Element convert = make("audioconvert");
        gst::Element resample = make("audioresample");
        gst::Element filter = make("capsfilter");
        gst::Element encoder = make("wavenc");
        gst::Element sink = gst::makeElement("fdsink", kCaptureFile);
        if (!sink)
            qCWarning(lcRecorder) << "Cannot record: GStreamer has no fdsink element";
        gst::Element made = gst::Element::adopt(gst_pipeline_new("recorder"));
        if (!convert || !resample || !filter || !encoder || !sink || !made)
            return false;

        const gst::Caps caps = gst::Caps::adopt(gst_caps_new_simple("audio/x-raw",
                                                                    "format", G_TYPE_STRING, rawFormatFor(bits),
                                                                    "rate", G_TYPE_INT, rate,
                                                                    "channels", G_TYPE_INT, channels,
                                                                    nullptr));
        g_object_set(filter.get(), "caps", caps.get(), nullptr);
        // The file is written where the encoder puts it: the header is rewritten at the end.
        g_object_set(sink.get(), "fd", capture.get(), nullptr);

        gst_bin_add_many(GST_BIN(made.get()), source.get(), convert.get(), resample.get(), filter.get(),
                         encoder.get(), sink.get(), nullptr);
        if (!gst_element_link_many(source.get(), convert.get(), resample.get(), filter.get(), encoder.get(),
                                   sink.get(), nullptr)) {
            qCWarning(lcRecorder).noquote()
                << "Cannot record: the microphone's sound cannot be converted to" << channels << "channel(s),"
                << rate << "Hz," << bits << "bits";
            return false;
        }

        const gst::Pad encoderInput = gst::Pad::adopt(gst_element_get_static_pad(encoder.get(), "sink"));
        if (!encoderInput) {
            qCWarning(lcRecorder) << "Cannot record: the WAV encoder has no input";
            return false;
        }
        gst_pad_add_probe(encoderInput.get(), GST_PAD_PROBE_TYPE_BUFFER, &onFirstSound, nullptr, nullptr);

        // The device is opened on the way to PAUSED (a live source gives no sound before PLAYING).
        // The bus is not handed to the bridge yet, so a refusal's reason is read from it here; what
        // else it holds by then (state changes) is dropped before the bridge takes over.
        const gst::Bus bus = gst::Bus::adopt(gst_element_get_bus(made.get()));
        if (gst_element_set_state(made.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
            logRefusal(bus.get(), "Cannot record: the microphone did not open:");
            gst_element_set_state(made.get(), GST_STATE_NULL);
            return false;
        }
        gst_bus_set_flushing(bus.get(), TRUE);
        gst_bus_set_flushing(bus.get(), FALSE);

        pipeline = made;
        bridge.watch(pipeline.get());
        if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            // Its error comes over the bus, and ends the start with the reason logged.
            qCWarning(lcRecorder) << "The capture pipeline refused to play";
            deadline.start(kEndAfterErrorWaitMs);
            return true;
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

    // The capture ended by itself while it recorded: it is finished at once with what reached the
    // file, and the break is reported with its reason.
    void breakOff(const QString& reason)
    {
        breakReason = reason;
        finish();
        emit q->brokeOff(reason);
    }

    // The capture has ended: the sound that reached the file is held when there is any.
    void finish()
    {
        teardown();
        // A capture that broke off (a device pulled out) or whose end did not come in time still
        // holds the sound recorded up to then; only its header may lack the final sizes.
        held = capture && finishWave(capture.get(), channels * std::max(bits / 8, 1));
        if (!held) {
            qCDebug(lcRecorder) << "The capture ended with no sound in its file";
            capture.reset();
        }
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
        case GST_MESSAGE_ERROR: {
            QString reason = errorText(message);
            if (GST_MESSAGE_SRC(message) && g_strcmp0(GST_MESSAGE_SRC_NAME(message), kCaptureFile) == 0)
                reason = QStringLiteral("cannot write the temporary file in %1: %2").arg(captureFolder, reason);
            switch (state) {
            case State::Starting:
                qCWarning(lcRecorder).noquote() << "The microphone failed before any sound came:" << reason;
                abandonStart();
                break;
            case State::Recording:
                qCWarning(lcRecorder).noquote() << "The recording broke off:" << reason;
                breakOff(reason);
                break;
            case State::Stopping:
                // The end of the stream may still come; it is not waited for long.
                qCWarning(lcRecorder).noquote() << "The capture failed while it was ending:" << reason;
                if (deadline.remainingTime() > kEndAfterErrorWaitMs)
                    deadline.start(kEndAfterErrorWaitMs);
                break;
            case State::Idle:
                break;
            }
            break;
        }
        case GST_MESSAGE_EOS:
            if (state == State::Starting) {
                qCWarning(lcRecorder) << "The microphone's stream ended before any sound came";
                abandonStart();
            } else if (state == State::Recording) {
                const QString reason = QStringLiteral("the microphone's stream ended");
                qCWarning(lcRecorder).noquote() << "The recording broke off:" << reason;
                breakOff(reason);
            } else if (state == State::Stopping) {
                finish();
            }
            break;
        default:
            break;
        }
    }

    void onDeadline()
    {
        if (state == State::Starting) {
            qCWarning(lcRecorder) << "No sound came from the microphone within" << kStartWaitMs << "ms";
            abandonStart();
        } else if (state == State::Stopping) {
            qCWarning(lcRecorder) << "The end of the recording did not reach its file in time;"
                                  << "the file is finished from the sound it holds";
            finish();
        }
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
    d->breakReason.clear();
    // The temporary folder; Qt gives none for a TMPDIR that is not there, which is then tried
    // (and named in the log) as it is.
    d->captureFolder = QDir::tempPath();
    if (d->captureFolder.isEmpty())
        d->captureFolder = qEnvironmentVariable("TMPDIR");
    d->capture = openUnnamedFile(d->captureFolder);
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
    // The end of stream makes wavenc write the final sizes into the header.
    gst_element_send_event(d->pipeline.get(), gst_event_new_eos());
    d->deadline.start(kStopWaitMs);
    d->setState(State::Stopping);
}

Recorder::State Recorder::state() const { return d->state; }

bool Recorder::isBusy() const { return d->state == State::Starting || d->state == State::Stopping; }

bool Recorder::isRecording() const { return d->state == State::Recording; }

bool Recorder::hasRecording() const { return d->state == State::Idle && d->held; }

QString Recorder::breakReason() const { return d->breakReason; }

bool Recorder::saveRecording(const QString& fileName, bool overwrite)
{
    if (!hasRecording() || !d->capture) {
        qCWarning(lcRecorder) << "Cannot save: no recording is held";
        return false;
    }
    if (fileName.isEmpty()) {
        qCWarning(lcRecorder) << "Cannot save the recording: no file name was given";
        return false;
    }
    if (!overwrite && QFile::exists(fileName)) {
        qCWarning(lcRecorder).noquote() << "Cannot save the recording:" << fileName << "exists and is kept";
        return false;
    }
    SafeWrite to(fileName);
    if (!to.isValid()) {
        qCWarning(lcRecorder).noquote() << "Cannot save the recording: cannot make a file beside" << fileName << ":"
                                        << errnoText(errno);
        return false;
    }
    if (!copyAll(d->capture.get(), to, fileName))
        return false;
    if (!to.publish(overwrite ? SafeWrite::Existing::Replace : SafeWrite::Existing::Keep)) {
        qCWarning(lcRecorder).noquote() << "Cannot save the recording under" << fileName << ":" << errnoText(errno);
        return false;
    }
    return true;
}

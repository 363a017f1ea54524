// The microphone recorder: a live test tone stands in for the microphone.
#include "platform/Recorder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>

namespace {

ElementFactory liveTone()
{
    return testServices(nullptr, nullptr, nullptr).micSource;
}

// A source that cannot deliver sound, made by a description such as "filesrc location=/x".
ElementFactory brokenSource(const char* description)
{
    return [description] {
        GError* error = nullptr;
        GstElement* e = gst_parse_launch(description, &error);
        if (error)
            g_error_free(error);
        return e;
    };
}

// Keeps the end of stream from getting out of that source.
void dropEndOfStream(GstElement* source)
{
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
            return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP
                                                                                  : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
}

// A live test tone whose end of stream never reaches the file.
ElementFactory toneThatNeverEnds()
{
    return [] {
        GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
        g_object_set(src, "is-live", TRUE, nullptr);
        dropEndOfStream(src);
        return src;
    };
}

// A microphone the test feeds: it hands over buffers of the given numbers of samples (8000 Hz,
// mono, 16 bits; 0 gives an empty buffer) and then fails, as a device that is pulled out. Such a
// source still passes the end of stream on, unless endsStream is false.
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
            GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE",
                                                "layout", G_TYPE_STRING, "interleaved",
                                                "rate", G_TYPE_INT, 8000, "channels", G_TYPE_INT, 1, nullptr);
            g_object_set(src, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, nullptr);
            gst_caps_unref(caps);
            g_signal_connect(src, "need-data", G_CALLBACK(&FailingMicrophone::onNeedData), this);
            if (!endsStream_)
                dropEndOfStream(src);
            return src;
        };
    }
    // True once the failure is on the bus; every buffer before it has then gone through to the
    // file (the source asks for more only after the previous buffer has gone downstream).
    bool hasFailed() const { return failed_.load(); }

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
        if (mic->failed_.load())
            return;
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device removed");
        gst_element_post_message(src, gst_message_new_error(GST_OBJECT(src), error, nullptr));
        g_error_free(error);
        mic->failed_.store(true);
    }

    const QList<int> buffers_;
    const bool endsStream_;
    qsizetype next_ = 0;
    guint64 sent_ = 0;
    std::atomic<bool> failed_{false};
};

// What a WAV file's header says about its sizes, found by walking its chunks.
struct WaveSizes {
    bool found = false;
    qint64 fileSize = 0;
    quint32 riffSize = 0;
    qint64 dataStart = 0;
    quint32 dataSize = 0;
};

WaveSizes waveSizes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const auto le32 = [&](qint64 at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    for (qint64 pos = 12; pos + 8 <= bytes.size(); pos += 8 + le32(pos + 4) + (le32(pos + 4) & 1)) {
        if (bytes.mid(pos, 4) == "data")
            return {true, bytes.size(), le32(4), pos + 8, le32(pos + 4)};
    }
    return {};
}

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records about that long from the test tone into a held recording.
bool recordFor(Recorder& recorder, int ms)
{
    if (!recorder.startRecording())
        return false;
    processEventsFor(ms);
    recorder.stopRecording();
    return recorder.hasRecording();
}

// The recorder's temporary recordings go to the folder in TMPDIR; each test gets its own.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", scratch.path().toUtf8());
    }
    void TearDown() override { qputenv("TMPDIR", oldTmp); }
    QString file(const QString& name) const { return out.path() + QLatin1Char('/') + name; }

    QTemporaryDir scratch;
    QTemporaryDir out;
    QByteArray oldTmp;
};

} // namespace

TEST_F(RecorderTest, RecordingIsSavedAsAFinishedWaveInTheChosenFormat)
{
    const struct {
        int channels;
        int rate;
        int bits;
        int subtype;
    } cases[] = {
        {1, 8000, 16, SF_FORMAT_PCM_16},
        {2, 16000, 16, SF_FORMAT_PCM_16},
        {1, 22050, 8, SF_FORMAT_PCM_U8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.bits << " bit");
        Recorder recorder(liveTone());
        recorder.setRecordFormat(c.channels, c.rate, c.bits);
        ASSERT_TRUE(recorder.startRecording());
        EXPECT_TRUE(recorder.isRecording());
        EXPECT_FALSE(recorder.hasRecording());
        processEventsFor(400);
        recorder.stopRecording();
        EXPECT_FALSE(recorder.isRecording());
        ASSERT_TRUE(recorder.hasRecording());

        const QString target = file(QStringLiteral("take-%1.wav").arg(c.rate));
        ASSERT_TRUE(recorder.saveRecording(target, true));
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | c.subtype);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplerate, c.rate);
        // The header was finished: the frames it gives fill the data that is in the file.
        ASSERT_GT(info.frames, 0);
        const qint64 dataBytes = info.frames * c.channels * (c.bits / 8);
        EXPECT_NEAR(double(QFile(target).size() - dataBytes), 44.0, 64.0);
    }
}

TEST_F(RecorderTest, SourceThatCannotStartLeavesTheRecorderIdle)
{
    const struct {
        const char* why;
        ElementFactory source;
    } cases[] = {
        {"a file source on a missing file", brokenSource("filesrc location=/nonexistent/mic.raw")},
        {"a sound server that is not there", brokenSource("pulsesrc server=unix:/nonexistent/pulse/native")},
        {"a source that delivers no sound", brokenSource("fakesrc is-live=true")},
        {"a source that ends at once", brokenSource("audiotestsrc is-live=true num-buffers=0")},
        {"no element at all", [] { return static_cast<GstElement*>(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Recorder recorder(c.source);
        recorder.setRecordFormat(1, 8000, 16);
        EXPECT_FALSE(recorder.startRecording());
        EXPECT_FALSE(recorder.isRecording());
        recorder.stopRecording();
        EXPECT_FALSE(recorder.hasRecording());
        EXPECT_FALSE(recorder.saveRecording(file(QStringLiteral("none.wav")), true));
    }
    EXPECT_TRUE(entriesOf(out.path()).isEmpty());
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
}

TEST_F(RecorderTest, SaveReplacesOnlyWhenAskedAndFailsCleanly)
{
    Recorder recorder(liveTone());
    recorder.setRecordFormat(1, 8000, 16);
    ASSERT_TRUE(recordFor(recorder, 300));

    const QString existing = file(QStringLiteral("existing.wav"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier take");
    }
    EXPECT_FALSE(recorder.saveRecording(existing, false));
    EXPECT_EQ(readAll(existing), QByteArray("an earlier take"));

    EXPECT_FALSE(recorder.saveRecording(file(QStringLiteral("no/such/folder/take.wav")), true));
    EXPECT_FALSE(recorder.saveRecording(QString(), true));
    EXPECT_EQ(entriesOf(out.path()), QStringList{QStringLiteral("existing.wav")});

    ASSERT_TRUE(recorder.saveRecording(existing, true));
    EXPECT_GT(audioLength(existing), 0.0);
    // The held recording can be saved again under another name, and the two are the same.
    ASSERT_TRUE(recorder.saveRecording(file(QStringLiteral("copy.wav")), false));
    EXPECT_EQ(readAll(file(QStringLiteral("copy.wav"))), readAll(existing));
    EXPECT_EQ(entriesOf(out.path()), (QStringList{QStringLiteral("copy.wav"), QStringLiteral("existing.wav")}));
}

TEST_F(RecorderTest, ANewRecordingReplacesTheHeldOneAndNothingStaysBehind)
{
    {
        Recorder recorder(liveTone());
        recorder.setRecordFormat(1, 8000, 16);
        ASSERT_TRUE(recordFor(recorder, 300));
        ASSERT_TRUE(recorder.saveRecording(file(QStringLiteral("first.wav")), true));
        recorder.setRecordFormat(1, 16000, 16);
        ASSERT_TRUE(recordFor(recorder, 300));
        ASSERT_TRUE(recorder.saveRecording(file(QStringLiteral("second.wav")), true));
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(file(QStringLiteral("second.wav"))).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.samplerate, 16000);
        // One held recording at a time.
        EXPECT_EQ(entriesOf(scratch.path()).size(), 1);

        // Destroyed while recording: the running capture is torn down with it.
        ASSERT_TRUE(recorder.startRecording());
    }
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
}

TEST_F(RecorderTest, CaptureThatBreaksOffKeepsTheSoundRecordedUntilThen)
{
    FailingMicrophone failing({800, 800, 800, 800, 800});
    FailingMicrophone failingForGood({800, 800, 800, 800, 800}, false);
    const struct {
        const char* why;
        ElementFactory source;
        std::function<bool()> captured;  // until when to record
        sf_count_t frames;               // 0: whatever came in the time
    } cases[] = {
        {"the device fails", failing.factory(), [&] { return failing.hasFailed(); }, 4000},
        {"the device fails and its stream never ends", failingForGood.factory(),
         [&] { return failingForGood.hasFailed(); }, 4000},
        // The recorder gives up waiting for the end after a few seconds.
        {"the end never reaches the file", toneThatNeverEnds(), [] { processEventsFor(300); return true; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Recorder recorder(c.source);
        recorder.setRecordFormat(1, 8000, 16);
        ASSERT_TRUE(recorder.startRecording());
        ASSERT_TRUE(waitUntil(c.captured));
        recorder.stopRecording();
        EXPECT_FALSE(recorder.isRecording());
        ASSERT_TRUE(recorder.hasRecording());

        const QString target = file(QStringLiteral("broken.wav"));
        ASSERT_TRUE(recorder.saveRecording(target, true));
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 8000);
        ASSERT_GT(info.frames, 0);
        if (c.frames > 0) {
            EXPECT_EQ(info.frames, c.frames);
        }

        // The header gives the sizes that are really in the file, and only sound counts as data.
        const WaveSizes sizes = waveSizes(target);
        ASSERT_TRUE(sizes.found);
        EXPECT_EQ(qint64(sizes.riffSize), sizes.fileSize - 8);
        EXPECT_LE(sizes.dataStart + sizes.dataSize, sizes.fileSize);
        EXPECT_EQ(qint64(sizes.dataSize), info.frames * 2);
        EXPECT_EQ(entriesOf(scratch.path()).size(), 1);
    }
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
}

TEST_F(RecorderTest, CaptureThatBreaksOffBeforeAnySoundHoldsNothing)
{
    FailingMicrophone silent({0});
    Recorder recorder(silent.factory());
    recorder.setRecordFormat(1, 8000, 16);
    ASSERT_TRUE(recorder.startRecording());
    ASSERT_TRUE(waitUntil([&] { return silent.hasFailed(); }));
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.hasRecording());
    EXPECT_FALSE(recorder.saveRecording(file(QStringLiteral("none.wav")), true));
    EXPECT_TRUE(entriesOf(out.path()).isEmpty());
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
}

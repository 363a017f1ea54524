// The microphone recorder: a live test tone stands in for the microphone.
#include "platform/Recorder.h"
#include "support/FailingMicrophone.h"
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
        std::function<void()> unplug;    // what breaks the capture off once it runs
        std::function<bool()> captured;  // until when to record
        sf_count_t frames;               // 0: whatever came in the time
    } cases[] = {
        {"the device fails", failing.factory(), [&] { failing.unplug(); }, [&] { return failing.hasFailed(); }, 4000},
        {"the device fails and its stream never ends", failingForGood.factory(), [&] { failingForGood.unplug(); },
         [&] { return failingForGood.hasFailed(); }, 4000},
        // The recorder gives up waiting for the end after a few seconds.
        {"the end never reaches the file", toneThatNeverEnds(), [] {}, [] { processEventsFor(300); return true; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Recorder recorder(c.source);
        recorder.setRecordFormat(1, 8000, 16);
        ASSERT_TRUE(recorder.startRecording());
        c.unplug();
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
    silent.unplug();
    ASSERT_TRUE(waitUntil([&] { return silent.hasFailed(); }));
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.hasRecording());
    EXPECT_FALSE(recorder.saveRecording(file(QStringLiteral("none.wav")), true));
    EXPECT_TRUE(entriesOf(out.path()).isEmpty());
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
}

// The microphone recorder: a live test tone stands in for the microphone.
#include "platform/Recorder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>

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

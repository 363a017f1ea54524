// The microphone recorder: a live test tone stands in for the microphone.
#include "platform/Recorder.h"
#include "support/ChildProcess.h"
#include "support/FailingMicrophone.h"
#include "support/LogLines.h"
#include "support/SmallTmpfs.h"
#include "support/TestSupport.h"
#include "support/ToneFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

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

// Starts the recorder and lets events run until it records or has given up; true when it records.
bool start(Recorder& recorder)
{
    if (!recorder.startRecording())
        return false;
    waitUntil([&] { return !recorder.isBusy(); }, 20000);
    return recorder.isRecording();
}

// Stops the recorder and lets events run until the recording is held or dropped.
void stop(Recorder& recorder)
{
    recorder.stopRecording();
    waitUntil([&] { return !recorder.isBusy(); }, 20000);
}

// Records about that long from the source into a held recording.
bool recordFor(Recorder& recorder, int ms)
{
    if (!start(recorder))
        return false;
    processEventsFor(ms);
    stop(recorder);
    return recorder.hasRecording();
}

// The descriptors a process (this one by default) holds open on files in that folder, named or not.
int descriptorsInto(const QString& folder, const QString& process = QStringLiteral("self"))
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(process);
    int count = 0;
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds + fd).startsWith(prefix))
            ++count;
    }
    return count;
}

// A process that records the test tone and waits to be killed, printing the stage it reached:
// "recording" (it records), "held" (it stopped and holds the recording), or "saving" (it saved to
// the target once and saves there again under a file size limit that kills it midway, SIGXFSZ).
// Its arguments: the stage and the target. The temporary folder is the one in TMPDIR.
int recordUntilKilled(const QStringList& args)
{
    if (args.size() != 2)
        return 2;
    const QString stage = args[0];
    const QString target = args[1];
    const auto say = [](const QString& what) {
        std::printf("%s\n", qPrintable(what));
        std::fflush(stdout);
    };
    Recorder recorder(liveTone());
    recorder.setRecordFormat(1, 8000, 16);
    if (!start(recorder))
        return 3;
    if (stage == QLatin1String("recording")) {
        say(stage);
        return QCoreApplication::exec();
    }
    processEventsFor(300);
    stop(recorder);
    if (!recorder.hasRecording())
        return 4;
    if (stage == QLatin1String("held")) {
        say(stage);
        return QCoreApplication::exec();
    }
    if (stage != QLatin1String("saving") || !recorder.saveRecording(target, true))
        return 5;
    // A write past half the recording's size ends the process, without a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t half = rlim_t(QFileInfo(target).size() / 2);
    const rlimit limit{half, half};
    setrlimit(RLIMIT_FSIZE, &limit);
    say(stage);
    recorder.saveRecording(target, true);
    say(QStringLiteral("saved"));
    return 6;
}

const ChildRoutineRegistrar recordUntilKilledRoutine(QStringLiteral("record-until-killed"), recordUntilKilled);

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

// A known tone goes in; the saved file holds it, at its frequency and level, for as long as the
// recorder recorded, in the format asked for, with a finished header.
TEST_F(RecorderTest, RecordingHoldsTheToneInTheChosenFormat)
{
    constexpr double kFrequency = 440.0;
    constexpr double kPeak = 0.5;
    const double expectedLevel = 20.0 * std::log10(kPeak / std::sqrt(2.0));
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
        Recorder recorder(toneMicrophone(kFrequency, kPeak));
        recorder.setRecordFormat(c.channels, c.rate, c.bits);
        ASSERT_TRUE(recorder.startRecording());
        // Starting goes on in the background: the call returns before any sound has come.
        EXPECT_EQ(recorder.state(), Recorder::State::Starting);
        EXPECT_FALSE(recorder.isRecording());
        ASSERT_TRUE(waitUntil([&] { return recorder.isRecording(); }));
        QElapsedTimer ran;
        ran.start();
        EXPECT_FALSE(recorder.hasRecording());
        processEventsFor(1200);
        const double seconds = ran.elapsed() / 1000.0;
        recorder.stopRecording();
        // So does stopping: the call returns before the end has reached the file.
        EXPECT_EQ(recorder.state(), Recorder::State::Stopping);
        EXPECT_FALSE(recorder.hasRecording());
        ASSERT_TRUE(waitUntil([&] { return !recorder.isBusy(); }));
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

        const ToneFacts tone = toneFacts(target);
        ASSERT_TRUE(tone.readable);
        EXPECT_NEAR(tone.seconds, seconds, 0.2);
        EXPECT_NEAR(tone.levelDb, expectedLevel, 1.0);
        EXPECT_NEAR(tone.frequency, kFrequency, kFrequency * 0.02);
        EXPECT_GT(tone.toneShare, 0.9);
    }
}

// A start that cannot get to sound leaves the recorder idle, holding nothing, with the reason in
// the log.
TEST_F(RecorderTest, SourceThatCannotStartLeavesTheRecorderIdle)
{
    const QString noFolder = scratch.path() + QStringLiteral("/gone");
    const struct {
        const char* why;
        ElementFactory source;
        QStringList logWords;  // in a corvala.recorder line
        QString tempFolder;    // empty: the test's own
    } cases[] = {
        {"a file source on a missing file", brokenSource("filesrc location=/nonexistent/mic.raw"),
         {QStringLiteral("did not open"), QStringLiteral("filesrc"), QStringLiteral("/nonexistent/mic.raw")}, {}},
        {"a sound server that is not there", brokenSource("pulsesrc server=unix:/nonexistent/pulse/native"),
         {QStringLiteral("did not open"), QStringLiteral("pulsesrc"), QStringLiteral("Connection refused")}, {}},
        {"a source that delivers no sound", brokenSource("fakesrc is-live=true"),
         {QStringLiteral("before any sound"), QStringLiteral("fakesrc")}, {}},
        {"a source that ends at once", brokenSource("audiotestsrc is-live=true num-buffers=0"),
         {QStringLiteral("stream ended before any sound")}, {}},
        {"no element at all", [] { return static_cast<GstElement*>(nullptr); },
         {QStringLiteral("no capture source")}, {}},
        {"a temporary folder that is not there", liveTone(),
         {QStringLiteral("temporary file"), noFolder, QString::fromLocal8Bit(std::strerror(ENOENT))}, noFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.tempFolder.isEmpty())
            qputenv("TMPDIR", c.tempFolder.toUtf8());
        LogLines log;
        Recorder recorder(c.source);
        recorder.setRecordFormat(1, 8000, 16);
        EXPECT_FALSE(start(recorder));
        EXPECT_TRUE(log.has(QStringLiteral("corvala.recorder"), c.logWords)) << log.dump();
        qputenv("TMPDIR", scratch.path().toUtf8());
        EXPECT_EQ(recorder.state(), Recorder::State::Idle);
        stop(recorder);
        EXPECT_EQ(recorder.state(), Recorder::State::Idle);
        EXPECT_FALSE(recorder.hasRecording());
        EXPECT_FALSE(recorder.saveRecording(file(QStringLiteral("none.wav")), true));
    }
    EXPECT_TRUE(entriesOf(out.path()).isEmpty());
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
    EXPECT_EQ(descriptorsInto(scratch.path()), 0);
}

TEST_F(RecorderTest, SaveReplacesOnlyWhenAskedAndFailsCleanly)
{
    Recorder recorder(liveTone());
    recorder.setRecordFormat(1, 8000, 16);
    ASSERT_TRUE(recordFor(recorder, 300));
    // A new start drops the held recording, and a stop before the first sound holds nothing.
    ASSERT_TRUE(recorder.startRecording());
    EXPECT_FALSE(recorder.saveRecording(file(QStringLiteral("early.wav")), true));
    stop(recorder);
    EXPECT_FALSE(recorder.hasRecording());
    ASSERT_TRUE(recordFor(recorder, 300));

    const QString existing = file(QStringLiteral("existing.wav"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier take");
    }
    EXPECT_FALSE(recorder.saveRecording(existing, false));
    EXPECT_EQ(readAll(existing), QByteArray("an earlier take"));

    EXPECT_FALSE(recorder.saveRecording(QString(), true));
    EXPECT_EQ(entriesOf(out.path()), QStringList{QStringLiteral("existing.wav")});

    // A save that cannot write the whole recording is no save: nothing is left under the name, and
    // the system's reason is in the log.
    SmallTmpfs full(64 * 1024);
    ASSERT_TRUE(full.isMounted()) << full.error().toStdString();
    ASSERT_TRUE(full.leaveFree(4096));
    const struct {
        const char* why;
        QString target;
        QString folder;
        int error;
    } failing[] = {
        {"a folder that is not there", file(QStringLiteral("no/such/folder/take.wav")), out.path(), ENOENT},
        {"a disk that fills up", full.path() + QStringLiteral("/take.wav"), full.path(), ENOSPC},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.why);
        LogLines log;
        const QStringList before = entriesOf(f.folder);
        EXPECT_FALSE(recorder.saveRecording(f.target, true));
        EXPECT_TRUE(log.has(QStringLiteral("corvala.recorder"),
                            {f.target, QString::fromLocal8Bit(std::strerror(f.error))}))
            << log.dump();
        EXPECT_EQ(entriesOf(f.folder), before);
        EXPECT_TRUE(recorder.hasRecording());
    }

    ASSERT_TRUE(recorder.saveRecording(existing, true));
    EXPECT_GT(audioLength(existing), 0.0);
    // The held recording can be saved again under another name, and the two are the same.
    ASSERT_TRUE(recorder.saveRecording(file(QStringLiteral("copy.wav")), false));
    EXPECT_EQ(readAll(file(QStringLiteral("copy.wav"))), readAll(existing));
    EXPECT_EQ(entriesOf(out.path()), (QStringList{QStringLiteral("copy.wav"), QStringLiteral("existing.wav")}));
}

// The recording in the temporary folder has no name there at any time; it is open only while the
// recorder records or holds it, one at a time.
TEST_F(RecorderTest, ANewRecordingReplacesTheHeldOneAndNothingStaysBehind)
{
    {
        Recorder recorder(liveTone());
        recorder.setRecordFormat(1, 8000, 16);
        ASSERT_TRUE(start(recorder));
        EXPECT_EQ(descriptorsInto(scratch.path()), 1);
        EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
        processEventsFor(300);
        stop(recorder);
        ASSERT_TRUE(recorder.hasRecording());
        ASSERT_TRUE(recorder.saveRecording(file(QStringLiteral("first.wav")), true));
        recorder.setRecordFormat(1, 16000, 16);
        ASSERT_TRUE(recordFor(recorder, 300));
        ASSERT_TRUE(recorder.saveRecording(file(QStringLiteral("second.wav")), true));
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(file(QStringLiteral("second.wav"))).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.samplerate, 16000);
        // One held recording at a time, and none of it under a name.
        EXPECT_EQ(descriptorsInto(scratch.path()), 1);
        EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());

        // Destroyed while recording: the running capture is torn down with it.
        ASSERT_TRUE(start(recorder));
        EXPECT_EQ(descriptorsInto(scratch.path()), 1);
    }
    EXPECT_EQ(descriptorsInto(scratch.path()), 0);
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
    EXPECT_EQ(entriesOf(out.path()), (QStringList{QStringLiteral("first.wav"), QStringLiteral("second.wav")}));
}

// A capture that breaks off while it records ends by itself, at once: the recorder is idle, says
// why, logs it, and holds the sound that reached the file until the break as a finished WAV.
TEST_F(RecorderTest, CaptureThatBreaksOffEndsAtOnceAndKeepsTheSoundRecordedUntilThen)
{
    FailingMicrophone failing({800, 800, 800, 800, 800});
    FailingMicrophone failingForGood({800, 800, 800, 800, 800}, false);
    FailingMicrophone silent({0});
    SmallTmpfs full(64 * 1024);
    ASSERT_TRUE(full.isMounted()) << full.error().toStdString();
    ASSERT_TRUE(full.leaveFree(8192));
    const struct {
        const char* why;
        ElementFactory source;
        std::function<void()> breakOff;  // what breaks the capture off once it runs
        QString tempFolder;              // empty: the test's own
        sf_count_t frames;               // held until the break; 0: nothing held
        QStringList reasonWords;         // in the reason given and in a corvala.recorder line
    } cases[] = {
        {"the device fails", failing.factory(), [&] { failing.unplug(); }, {}, 4000,
         {QStringLiteral("device removed")}},
        {"the device fails and its stream never ends", failingForGood.factory(), [&] { failingForGood.unplug(); },
         {}, 4000, {QStringLiteral("device removed")}},
        {"the device fails before any sound", silent.factory(), [&] { silent.unplug(); }, {}, 0,
         {QStringLiteral("device removed")}},
        {"the microphone's stream ends", [] {
             return gst_parse_bin_from_description(
                 "audiotestsrc is-live=true samplesperbuffer=800 num-buffers=5 ! audio/x-raw,rate=8000,channels=1",
                 TRUE, nullptr);
         },
         [] {}, {}, 4000, {QStringLiteral("stream ended")}},
        {"the temporary folder fills up", liveTone(), [] {}, full.path(), (8192 - 44) / 2,
         {QStringLiteral("temporary file"), full.path(), QString::fromLocal8Bit(std::strerror(ENOSPC))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.tempFolder.isEmpty())
            qputenv("TMPDIR", c.tempFolder.toUtf8());
        LogLines log;
        Recorder recorder(c.source);
        recorder.setRecordFormat(1, 8000, 16);
        QStringList reasons;
        QObject::connect(&recorder, &Recorder::brokeOff, [&](const QString& reason) {
            // Idle already when it is told.
            EXPECT_EQ(recorder.state(), Recorder::State::Idle);
            reasons << reason;
        });
        ASSERT_TRUE(start(recorder));
        c.breakOff();
        // No stop: the recorder ends by itself.
        ASSERT_TRUE(waitUntil([&] { return !reasons.isEmpty(); }));
        processEventsFor(100);
        ASSERT_EQ(reasons.size(), 1);
        EXPECT_EQ(recorder.breakReason(), reasons[0]);
        for (const QString& word : c.reasonWords)
            EXPECT_TRUE(reasons[0].contains(word)) << reasons[0].toStdString();
        const QStringList logged = QStringList{QStringLiteral("broke off")} + c.reasonWords;
        EXPECT_TRUE(log.has(QStringLiteral("corvala.recorder"), logged)) << log.dump();
        EXPECT_EQ(recorder.state(), Recorder::State::Idle);
        // A stop now changes nothing.
        stop(recorder);
        qputenv("TMPDIR", scratch.path().toUtf8());
        if (c.frames == 0) {
            EXPECT_FALSE(recorder.hasRecording());
            EXPECT_EQ(descriptorsInto(scratch.path()), 0);
            continue;
        }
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
        EXPECT_EQ(info.frames, c.frames);

        // The header gives the sizes that are really in the file, and only sound counts as data.
        const WaveSizes sizes = waveSizes(target);
        ASSERT_TRUE(sizes.found);
        EXPECT_EQ(qint64(sizes.riffSize), sizes.fileSize - 8);
        EXPECT_LE(sizes.dataStart + sizes.dataSize, sizes.fileSize);
        EXPECT_EQ(qint64(sizes.dataSize), info.frames * 2);
    }
    EXPECT_EQ(descriptorsInto(scratch.path()), 0);
    EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
}

// A stop whose end never reaches the file is given up after a few seconds: the file is finished
// from the sound it holds.
TEST_F(RecorderTest, AStopWhoseEndNeverComesFinishesTheFileFromWhatItHolds)
{
    LogLines log;
    Recorder recorder(toneThatNeverEnds());
    recorder.setRecordFormat(1, 8000, 16);
    ASSERT_TRUE(start(recorder));
    processEventsFor(300);
    stop(recorder);
    EXPECT_EQ(recorder.state(), Recorder::State::Idle);
    EXPECT_TRUE(recorder.breakReason().isEmpty());
    ASSERT_TRUE(recorder.hasRecording());
    EXPECT_TRUE(log.has(QStringLiteral("corvala.recorder"), {QStringLiteral("did not reach its file in time")}))
        << log.dump();

    const QString target = file(QStringLiteral("unended.wav"));
    ASSERT_TRUE(recorder.saveRecording(target, true));
    const WaveSizes sizes = waveSizes(target);
    ASSERT_TRUE(sizes.found);
    EXPECT_EQ(qint64(sizes.riffSize), sizes.fileSize - 8);
    EXPECT_EQ(sizes.dataStart + sizes.dataSize, sizes.fileSize);
    EXPECT_GT(audioFacts(target).frames, 0);
}

// A program killed while it records, while it holds a recording, or while it saves one, leaves
// nothing in the temporary folder and nothing beside the file it saves; a file saved before stays
// whole.
TEST_F(RecorderTest, AKilledProgramLeavesNoRecordingBehind)
{
    const struct {
        const char* stage;
        bool killedByTest;
        QStringList left;  // what is in the target's folder afterwards
    } cases[] = {
        {"recording", true, {}},
        {"held", true, {}},
        {"saving", false, {QStringLiteral("take.wav")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        const QString target = file(QStringLiteral("take.wav"));
        QFile::remove(target);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), scratch.path());
        child.setProcessEnvironment(env);
        prepareChild(child, QStringLiteral("record-until-killed"), {QString::fromLatin1(c.stage), target});
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(waitUntil([&] {
            said += child.readAllStandardOutput();
            return said.contains(c.stage) || child.state() == QProcess::NotRunning;
        }, 30000));
        ASSERT_TRUE(said.startsWith(c.stage)) << said.toStdString() << " exit code " << child.exitCode();
        if (c.killedByTest) {
            // While it runs, its recording is in the temporary folder, but under no name.
            EXPECT_EQ(descriptorsInto(scratch.path(), QString::number(child.processId())), 1);
            EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        said += child.readAllStandardOutput();
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << said.toStdString();
        EXPECT_FALSE(said.contains("saved"));
        EXPECT_TRUE(entriesOf(scratch.path()).isEmpty());
        EXPECT_EQ(entriesOf(out.path()), c.left);
        if (!c.left.isEmpty()) {
            const WaveSizes sizes = waveSizes(target);
            ASSERT_TRUE(sizes.found);
            EXPECT_EQ(qint64(sizes.riffSize), sizes.fileSize - 8);
            EXPECT_GT(sizes.dataSize, 0u);
        }
    }
}

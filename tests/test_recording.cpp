// The record button on the whole console: a live test tone is the microphone, the save dialog
// and the message boxes are answered by the test.
#include "core/AppState.h"
#include "platform/Gst.h"
#include "platform/Presenter.h"
#include "platform/Recorder.h"
#include "support/Console.h"
#include "support/FailingMicrophone.h"
#include "support/LogLines.h"
#include "support/PulseServer.h"
#include "support/SmallTmpfs.h"
#include "support/ToneFacts.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const QString kSaved = QStringLiteral("录音文本已导出!");
const QString kCannotStart = QStringLiteral("录音设备无法启动,无法录音!");
const QString kSaveFailed = QStringLiteral("录音文件保存失败,请重新选择保存位置!");
const QString kNothingRecorded = QStringLiteral("录音失败,没有可保存的录音!");
const QString kBrokeOff = QStringLiteral("录音意外中断!");


class RecordingTest : public ::testing::Test {
protected:
    MainWindow& w() { return console->w(); }
    void start(const ElementFactory& microphone = {})
    {
        console = std::make_unique<Console>();
        if (microphone)
            console->services.micSource = microphone;
        ASSERT_TRUE(console->start());
    }
    // A click on the record button; it returns at once, the recorder starting or stopping still.
    void click() { QTest::mouseClick(w().按钮_录音, Qt::LeftButton); }
    // A click, and the events handled until the press has gone through all its steps: the recorder
    // has started (or failed to) or stopped, and the handler has gone on from its report.
    void press()
    {
        click();
        waitUntil([&] { return !w().录音1->isBusy(); }, 20000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    bool showsPicture(const char* name) { return w().按钮_录音->picture() == pictureBytes(QString::fromLatin1(name)); }
    QString file(const QString& name) { return console->run.file(name); }
    QList<ShownMessage>& messages() { return console->presenter.messages; }

    // Records a moment of the test tone; the dialog is answered with the queued names.
    void recordAndStop(const QStringList& answers)
    {
        press();
        ASSERT_EQ(appState().isRecording, 1);
        processEventsFor(300);
        console->presenter.fileAnswers = answers;
        press();
    }

    // Records for a second and a half from when the button shows the recording, saves into
    // target, and checks that the saved file holds the tone at its frequency and level for as long.
    // The facts of the saved file go to tone.
    void expectToneRecordedInto(const QString& target, double frequency, double peak, ToneFacts& tone)
    {
        QElapsedTimer recorded;
        recorded.start();
        processEventsFor(1500);
        const double seconds = recorded.elapsed() / 1000.0;
        console->presenter.fileAnswers = {target};
        press();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].text, kSaved);

        tone = toneFacts(target);
        ASSERT_TRUE(tone.readable);
        EXPECT_EQ(tone.rate, 8000);
        EXPECT_NEAR(tone.seconds, seconds, 0.2);
        EXPECT_NEAR(tone.levelDb, 20.0 * std::log10(peak / std::sqrt(2.0)), 1.0);
        EXPECT_NEAR(tone.frequency, frequency, frequency * 0.02);
    }

    std::unique_ptr<Console> console;
};


} // namespace

TEST_F(RecordingTest, TwoPressesSaveAMonoEightKiloHertzSixteenBitWave)
{
    start();
    EXPECT_TRUE(showsPicture("record"));
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"take.wav", "take.wav"},
        {"announcement", "announcement.wav"},  // the dialog's default extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages().clear();
        press();
        EXPECT_EQ(appState().isRecording, 1);
        EXPECT_TRUE(showsPicture("recording"));
        EXPECT_EQ(w().气球提示框1->tipOf(w().按钮_录音), QStringLiteral("用耳麦录音"));
        processEventsFor(300);
        console->presenter.fileAnswers = {file(QString::fromUtf8(c.typed))};
        // The message is shown before the button shows the idle picture again.
        bool recordingPictureWhileMessage = false;
        console->presenter.whileOpen = [&] {
            if (!messages().isEmpty())
                recordingPictureWhileMessage = showsPicture("recording");
        };
        press();
        console->presenter.whileOpen = nullptr;

        EXPECT_EQ(appState().isRecording, 0);
        EXPECT_TRUE(showsPicture("record"));
        EXPECT_TRUE(recordingPictureWhileMessage);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].text, kSaved);
        EXPECT_EQ(messages()[0].flags, int(MessageInfo));

        const ShownDialog& dialog = console->presenter.dialogs.last();
        EXPECT_EQ(dialog.kind, 1);
        EXPECT_EQ(dialog.filter, QStringLiteral("*.wav|*.wav"));
        EXPECT_EQ(dialog.defaultExt, QStringLiteral(".wav"));

        const AudioFacts facts = audioFacts(file(QString::fromUtf8(c.written)));
        ASSERT_TRUE(facts.readable);
        EXPECT_EQ(facts.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(facts.channels, 1);
        EXPECT_EQ(facts.rate, 8000);
        EXPECT_GT(facts.frames, 0);
    }
    // The default extension stays on the shared dialog.
    EXPECT_EQ(w().通用对话框1->defaultExt, QStringLiteral(".wav"));
}

// What the microphone hears is what the saved file holds: a known tone at its frequency and level,
// for as long as the button showed the recording.
TEST_F(RecordingTest, TheSavedWaveHoldsWhatTheMicrophoneHeard)
{
    constexpr double kFrequency = 1000.0;
    constexpr double kPeak = 0.3;
    start(toneMicrophone(kFrequency, kPeak));
    const QString target = file(QStringLiteral("tone.wav"));
    press();
    ASSERT_EQ(appState().isRecording, 1);
    ASSERT_TRUE(showsPicture("recording"));
    ToneFacts tone;
    expectToneRecordedInto(target, kFrequency, kPeak, tone);
    // Nothing but the tone: no gap, no noise.
    EXPECT_GT(tone.toneShare, 0.9);
}

// On a sound server, as on an operator's machine: the microphone is pulsesrc on the monitor of the
// server's sink while a known tone plays into that sink; the saved file holds that tone.
TEST_F(RecordingTest, TheSavedWaveHoldsWhatTheSoundServerCarried)
{
    constexpr double kFrequency = 700.0;
    constexpr double kPeak = 0.4;
    PulseServer server;
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const gst::Element playing = gst::Element::adopt(gst_pipeline_new("tone into the sink"));
    const gst::Element tone = gst::makeElement("audiotestsrc");
    const gst::Element out = gst::Element::adopt(server.sink()());
    ASSERT_TRUE(tone && out);
    // The tone is made ahead of time into half a second of the sink's buffer, so that the sink never
    // runs dry and the monitor carries it without a gap.
    g_object_set(tone.get(), "freq", kFrequency, "volume", kPeak, nullptr);
    g_object_set(out.get(), "buffer-time", gint64(500000), nullptr);
    gst_bin_add_many(GST_BIN(playing.get()), tone.get(), out.get(), nullptr);
    ASSERT_TRUE(gst_element_link(tone.get(), out.get()));
    ASSERT_NE(gst_element_set_state(playing.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    struct StopPlaying {
        GstElement* pipeline;
        ~StopPlaying() { gst_element_set_state(pipeline, GST_STATE_NULL); }
    } stopPlaying{playing.get()};
    processEventsFor(500);

    const QByteArray address = server.address().toUtf8();
    const QByteArray monitor = (PulseServer::sinkName() + QStringLiteral(".monitor")).toUtf8();
    start([address, monitor] {
        GstElement* src = gst_element_factory_make("pulsesrc", nullptr);
        g_object_set(src, "server", address.constData(), "device", monitor.constData(), nullptr);
        return src;
    });
    const QString target = file(QStringLiteral("heard.wav"));
    press();
    ASSERT_EQ(appState().isRecording, 1);
    ASSERT_TRUE(messages().isEmpty()) << messages()[0].text.toStdString();
    ToneFacts heard;
    expectToneRecordedInto(target, kFrequency, kPeak, heard);
}

// A press while the recorder starts or stops is not taken: the press that started or stopped it
// goes on once the recorder reports, and the window handles events all the while.
TEST_F(RecordingTest, APressWhileTheRecorderStartsOrStopsIsNotTaken)
{
    start(slowMicrophone(300));
    click();
    ASSERT_EQ(w().录音1->state(), Recorder::State::Starting);
    click();
    EXPECT_EQ(appState().isRecording, 1);
    EXPECT_EQ(w().录音1->state(), Recorder::State::Starting);
    ASSERT_TRUE(waitUntil([&] { return showsPicture("recording"); }));
    EXPECT_TRUE(w().录音1->isRecording());
    EXPECT_TRUE(messages().isEmpty());

    processEventsFor(700);
    const QString target = file(QStringLiteral("slow.wav"));
    console->presenter.fileAnswers = {target};
    click();
    ASSERT_EQ(w().录音1->state(), Recorder::State::Stopping);
    EXPECT_EQ(appState().isRecording, 0);
    // Still the recording picture while the end is on its way, and no dialog yet.
    EXPECT_TRUE(showsPicture("recording"));
    click();
    EXPECT_EQ(appState().isRecording, 0);
    EXPECT_TRUE(console->presenter.dialogs.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return showsPicture("record"); }));
    EXPECT_EQ(console->presenter.dialogs.size(), 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, kSaved);
    EXPECT_GT(audioFacts(target).frames, 0);
    // The next press starts a new recording.
    click();
    EXPECT_EQ(appState().isRecording, 1);
    EXPECT_TRUE(waitUntil([&] { return showsPicture("recording"); }));
}

// The window closed (and gone, as when the program ends) while the recorder starts or stops: the
// recorder goes with it, nothing is asked or shown afterwards, and no recording stays behind.
TEST_F(RecordingTest, TheWindowCanBeClosedWhileTheRecorderStartsOrStops)
{
    const struct {
        const char* why;
        Recorder::State closedIn;
    } cases[] = {
        {"while starting", Recorder::State::Starting},
        {"while stopping", Recorder::State::Stopping},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir scratch;
        const QByteArray oldTmp = qgetenv("TMPDIR");
        start(slowMicrophone(400));
        qputenv("TMPDIR", scratch.path().toUtf8());
        console->presenter.fileAnswers = {file(QStringLiteral("never.wav"))};
        click();
        if (c.closedIn == Recorder::State::Stopping) {
            ASSERT_TRUE(waitUntil([&] { return showsPicture("recording"); }));
            click();
        }
        ASSERT_EQ(w().录音1->state(), c.closedIn);
        console->close();
        console->end();
        processEventsFor(800);
        EXPECT_TRUE(console->presenter.dialogs.isEmpty());
        EXPECT_TRUE(console->presenter.messages.isEmpty());
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("never.wav"))));
        // The recording's temporary file went with the recorder.
        int into = 0;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
            into += fd.symLinkTarget().startsWith(scratch.path()) ? 1 : 0;
        EXPECT_EQ(into, 0);
        qputenv("TMPDIR", oldTmp);
        console.reset();
    }
}

TEST_F(RecordingTest, ChoosingAnExistingFileReplacesIt)
{
    start();
    const QString target = file(QStringLiteral("old.wav"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an old take");
    }
    recordAndStop({target});
    EXPECT_EQ(messages().last().text, kSaved);
    const AudioFacts facts = audioFacts(target);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.rate, 8000);
}

TEST_F(RecordingTest, CancelledDialogSavesNothingEvenAfterAnEarlierName)
{
    start();
    // An earlier use of the shared dialog left a name in it.
    w().通用对话框1->fileName = file(QStringLiteral("earlier.txt"));
    const QStringList before = QDir(console->run.path()).entryList(QDir::Files | QDir::Hidden);
    recordAndStop({QString()});
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(console->presenter.dialogs.size(), 1);
    EXPECT_EQ(QDir(console->run.path()).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(appState().isRecording, 0);
    EXPECT_TRUE(showsPicture("record"));
}

TEST_F(RecordingTest, MicrophoneThatCannotStartShowsTheErrorAndStaysIdle)
{
    start([] {
        GError* error = nullptr;
        GstElement* e = gst_parse_launch("filesrc location=/nonexistent/microphone", &error);
        if (error)
            g_error_free(error);
        return e;
    });
    // Every press tries again and fails again; no save dialog is offered.
    for (int pressNo = 0; pressNo < 2; ++pressNo) {
        SCOPED_TRACE(pressNo);
        messages().clear();
        press();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0].text, kCannotStart);
        EXPECT_EQ(messages()[0].flags, int(MessageError));
        EXPECT_EQ(appState().isRecording, 0);
        EXPECT_TRUE(showsPicture("record"));
    }
    EXPECT_TRUE(console->presenter.dialogs.isEmpty());
}

// A capture that breaks off while it records is told at once: the button shows the idle picture
// without another press, the break is said, its reason is logged, and the sound captured until the
// break is offered for saving as after a stop; the file saved holds all of it.
TEST_F(RecordingTest, ACaptureThatBreaksOffIsToldAtOnceAndItsSoundOffered)
{
    PulseServer server;
    FailingMicrophone headset({800, 800, 800, 800, 800});
    FailingMicrophone silentHeadset({0});
    std::unique_ptr<SmallTmpfs> fullTmp;
    QElapsedTimer recorded;
    double capturedSeconds = 0;  // how long the sound before the break is, as each case knows it
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const struct {
        const char* why;
        std::function<ElementFactory()> microphone;  // set up before the console starts
        std::function<void()> prepare;               // after the console started
        std::function<void()> breakOff;              // once the button shows the recording
        double tolerance;                            // of the captured seconds
        QStringList messages;
        QStringList logWords;  // in a corvala.recorder line
    } cases[] = {
        {"the temporary folder is full",
         [&] { return toneMicrophone(1000.0, 0.3); },
         [&] {
             // A 64 KB tmpfs as the temporary folder, filled but for 16 KB: a second of sound.
             fullTmp = std::make_unique<SmallTmpfs>(64 * 1024);
             ASSERT_TRUE(fullTmp->isMounted()) << fullTmp->error().toStdString();
             ASSERT_TRUE(fullTmp->leaveFree(16 * 1024));
             qputenv("TMPDIR", fullTmp->path().toUtf8());
             capturedSeconds = (16 * 1024 - 44) / 16000.0;
         },
         [] {},
         0.02,
         {kBrokeOff, kSaved},
         {QStringLiteral("broke off"), QString::fromLocal8Bit(std::strerror(ENOSPC))}},
        {"the sound server is killed",
         [&] {
             EXPECT_TRUE(server.start()) << server.error().toStdString();
             const QByteArray address = server.address().toUtf8();
             const QByteArray monitor = (PulseServer::sinkName() + QStringLiteral(".monitor")).toUtf8();
             return ElementFactory([address, monitor] {
                 GstElement* src = gst_element_factory_make("pulsesrc", nullptr);
                 g_object_set(src, "server", address.constData(), "device", monitor.constData(), nullptr);
                 return src;
             });
         },
         [] {},
         [&] {
             processEventsFor(1500);
             capturedSeconds = recorded.elapsed() / 1000.0;
             ::kill(pid_t(server.processId()), SIGKILL);
         },
         0.3,
         {kBrokeOff, kSaved},
         {QStringLiteral("broke off"), QStringLiteral("pulsesrc")}},
        {"the headset is pulled out",
         [&] { return headset.factory(); },
         [] {},
         [&] {
             headset.unplug();
             capturedSeconds = 0.5;
         },
         0.0,
         {kBrokeOff, kSaved},
         {QStringLiteral("broke off"), QStringLiteral("device removed")}},
        {"the headset is pulled out before any sound",
         [&] { return silentHeadset.factory(); },
         [] {},
         [&] { silentHeadset.unplug(); },
         0.0,
         {kBrokeOff, kNothingRecorded},
         {QStringLiteral("broke off"), QStringLiteral("device removed")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        start(c.microphone());
        c.prepare();
        if (HasFatalFailure())
            return;
        LogLines log;
        const QString target = file(QStringLiteral("cut-short.wav"));
        console->presenter.fileAnswers = {target};
        // While the break is being told, the button shows already that nothing records.
        bool idleWhileTold = false;
        console->presenter.whileOpen = [&] {
            if (messages().size() == 1 && messages()[0].text == kBrokeOff)
                idleWhileTold = showsPicture("record") && appState().isRecording == 0;
        };
        press();
        ASSERT_TRUE(waitUntil([&] { return showsPicture("recording"); }));
        recorded.start();
        c.breakOff();
        QElapsedTimer sinceBreak;
        sinceBreak.start();
        ASSERT_TRUE(waitUntil([&] { return showsPicture("record"); }, 5000));
        const qint64 toldAfterMs = sinceBreak.elapsed();
        EXPECT_LT(toldAfterMs, 2500);
        EXPECT_EQ(appState().isRecording, 0);
        EXPECT_TRUE(idleWhileTold);
        console->presenter.whileOpen = nullptr;

        QStringList shown;
        for (const ShownMessage& m : messages()) {
            shown << m.text;
            EXPECT_EQ(m.flags, m.text == kSaved ? int(MessageInfo) : int(MessageError));
        }
        EXPECT_EQ(shown, c.messages);
        EXPECT_TRUE(log.has(QStringLiteral("corvala.recorder"), c.logWords)) << log.dump();
        if (c.messages.contains(kSaved)) {
            ASSERT_EQ(console->presenter.dialogs.size(), 1);
            EXPECT_EQ(console->presenter.dialogs[0].kind, 1);
            EXPECT_EQ(console->presenter.dialogs[0].defaultExt, QStringLiteral(".wav"));
            const AudioFacts facts = audioFacts(target);
            ASSERT_TRUE(facts.readable);
            EXPECT_EQ(facts.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            EXPECT_EQ(facts.channels, 1);
            EXPECT_EQ(facts.rate, 8000);
            EXPECT_NEAR(facts.frames / 8000.0, capturedSeconds, c.tolerance + 1e-9);
        } else {
            EXPECT_TRUE(console->presenter.dialogs.isEmpty());
            EXPECT_FALSE(QFile::exists(target));
        }
        qputenv("TMPDIR", oldTmp);
        console.reset();
        fullTmp.reset();
    }
}

TEST_F(RecordingTest, FailedSaveAsksForAnotherPlaceUntilSavedOrCancelled)
{
    start();
    const QString unwritable = file(QStringLiteral("no/such/folder/take.wav"));
    const struct {
        const char* why;
        QStringList answers;
        QStringList expectedMessages;
        const char* savedAs;  // nullptr: nothing saved
    } cases[] = {
        {"then a good place", {unwritable, unwritable, file(QStringLiteral("good.wav"))},
         {kSaveFailed, kSaveFailed, kSaved}, "good.wav"},
        {"then cancelled", {unwritable, QString()}, {kSaveFailed}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        messages().clear();
        console->presenter.dialogs.clear();
        recordAndStop(c.answers);
        QStringList shown;
        for (const ShownMessage& m : messages()) {
            shown << m.text;
            EXPECT_EQ(m.flags, m.text == kSaved ? int(MessageInfo) : int(MessageError));
        }
        EXPECT_EQ(shown, c.expectedMessages);
        ASSERT_EQ(console->presenter.dialogs.size(), c.answers.size());
        // Every dialog is the same save dialog again.
        for (const ShownDialog& d : console->presenter.dialogs) {
            EXPECT_EQ(d.kind, 1);
            EXPECT_EQ(d.filter, QStringLiteral("*.wav|*.wav"));
            EXPECT_EQ(d.defaultExt, QStringLiteral(".wav"));
        }
        if (c.savedAs) {
            EXPECT_EQ(audioFacts(file(QString::fromUtf8(c.savedAs))).rate, 8000);
        }
        EXPECT_EQ(appState().isRecording, 0);
        EXPECT_TRUE(showsPicture("record"));
    }
    EXPECT_FALSE(QDir(file(QStringLiteral("no"))).exists());
}

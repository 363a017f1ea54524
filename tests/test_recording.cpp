// The record button on the whole console: a live test tone is the microphone, the save dialog
// and the message boxes are answered by the test.
#include "core/AppState.h"
#include "platform/Gst.h"
#include "platform/Presenter.h"
#include "platform/Recorder.h"
#include "support/Console.h"
#include "support/FailingMicrophone.h"
#include "support/PulseServer.h"
#include "support/ToneFacts.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>

namespace {

const QString kSaved = QStringLiteral("录音文本已导出!");
const QString kCannotStart = QStringLiteral("录音设备无法启动,无法录音!");
const QString kSaveFailed = QStringLiteral("录音文件保存失败,请重新选择保存位置!");
const QString kNothingRecorded = QStringLiteral("录音失败,没有可保存的录音!");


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
    void press() { QTest::mouseClick(w().按钮_录音, Qt::LeftButton); }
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

// The window goes on handling events while the recorder starts and while it stops, and a press in
// that time is not taken as the next press.
TEST_F(RecordingTest, TheWindowKeepsWorkingWhileTheRecorderStartsAndStops)
{
    start(slowMicrophone(300));
    // Presses with a 10 ms timer armed that presses again; true when the timer ran before the
    // press returned. The timer goes with this call, so it never runs later.
    const auto pressWhileTimed = [&] {
        bool ranDuringPress = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ranDuringPress = true;
            press();
        });
        timer.start(10);
        press();
        return ranDuringPress;
    };

    EXPECT_TRUE(pressWhileTimed());
    EXPECT_EQ(appState().isRecording, 1);
    EXPECT_TRUE(w().录音1->isRecording());
    EXPECT_TRUE(showsPicture("recording"));
    EXPECT_TRUE(messages().isEmpty());

    processEventsFor(700);
    const QString target = file(QStringLiteral("slow.wav"));
    console->presenter.fileAnswers = {target};
    EXPECT_TRUE(pressWhileTimed());
    EXPECT_EQ(appState().isRecording, 0);
    EXPECT_TRUE(showsPicture("record"));
    EXPECT_EQ(console->presenter.dialogs.size(), 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, kSaved);
    EXPECT_GT(audioFacts(target).frames, 0);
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

TEST_F(RecordingTest, MicrophoneThatBreaksOffStillOffersWhatWasRecorded)
{
    // Half a second of sound comes, then the headset is pulled out.
    FailingMicrophone microphone({800, 800, 800, 800, 800});
    start(microphone.factory());
    press();
    ASSERT_EQ(appState().isRecording, 1);
    microphone.unplug();
    ASSERT_TRUE(waitUntil([&] { return microphone.hasFailed(); }));
    const QString target = file(QStringLiteral("cut-short.wav"));
    console->presenter.fileAnswers = {target};
    press();

    ASSERT_EQ(console->presenter.dialogs.size(), 1);
    EXPECT_EQ(console->presenter.dialogs[0].kind, 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, kSaved);
    const AudioFacts facts = audioFacts(target);
    ASSERT_TRUE(facts.readable);
    EXPECT_EQ(facts.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.rate, 8000);
    EXPECT_EQ(facts.frames, 4000);
    EXPECT_EQ(appState().isRecording, 0);
    EXPECT_TRUE(showsPicture("record"));
}

TEST_F(RecordingTest, MicrophoneThatBreaksOffBeforeAnySoundSaysNothingWasRecorded)
{
    // The capture starts, but the headset is pulled out before a single sample comes.
    FailingMicrophone microphone({0});
    start(microphone.factory());
    press();
    ASSERT_EQ(appState().isRecording, 1);
    microphone.unplug();
    ASSERT_TRUE(waitUntil([&] { return microphone.hasFailed(); }));
    press();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].text, kNothingRecorded);
    EXPECT_EQ(messages()[0].flags, int(MessageError));
    EXPECT_TRUE(console->presenter.dialogs.isEmpty());
    EXPECT_EQ(appState().isRecording, 0);
    EXPECT_TRUE(showsPicture("record"));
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

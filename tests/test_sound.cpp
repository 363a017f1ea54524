// What the operator hears, on a real sound server: the console plays into a private PulseAudio
// server's null sink, and the sink's monitor is recorded and measured. Levels, track ends,
// onsets and silencing are the sink's and the server's affair as much as the console's, so they
// are heard here rather than at a stand-in sink.
#include "test_music_fixture.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/Gst.h"
#include "platform/MediaPlayer.h"
#include "platform/SpeechEngine.h"
#include "support/ChildProcess.h"
#include "support/Console.h"
#include "support/PulseServer.h"
#include "support/ToneFacts.h"
#include "ui/Controls.h"
#include "ui/PlayerBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

#include <csignal>
#include <cstdio>

using namespace musictest;

namespace {

// The tones are sines at half of full scale: -9.03 dB at a player's full volume. A player's
// volume is on a cubic scale, as sound servers and media players show it: 50 is an eighth of full
// scale (-18.06 dB), 40 is 0.064 of it (-23.88 dB).
constexpr double kToneDb = -9.03;
constexpr double kToneAt50Db = -27.09;
constexpr double kToneAt40Db = -32.91;
constexpr double kSilenceDb = -60.0;
const QString kNoOutput = QStringLiteral("放音设备无法启动,无法播音!");

// The level, in dB of full scale, of the sine of that frequency in the samples alone: what else
// sounds beside it (a voice, another tone) hardly counts.
double toneDb(const std::vector<float>& samples, double hz)
{
    const std::vector<double> x(samples.begin(), samples.end());
    return 10.0 * std::log10(std::max(tonefacts::powerAt(x, hz, PulseServer::kRate), 1e-20));
}

// The 20 ms windows that lie inside steady sound: the two windows on either side are within
// 0.5 dB of it. The edges of a track, where it fades in or out, and the short breaks between one
// track's end and the next one's start (often shorter than two windows, so that no window of the
// break is silent and the windows beside it hold part sound, part silence) are so left out; a
// pass at another level is not.
std::vector<size_t> steadyWindows(const std::vector<double>& levels)
{
    std::vector<size_t> steady;
    for (size_t i = 2; i + 2 < levels.size(); ++i) {
        bool isSteady = levels[i] > kSilenceDb;
        for (size_t j = i - 2; j <= i + 2 && isSteady; ++j)
            isSteady = std::abs(levels[j] - levels[i]) < 0.5;
        if (isSteady)
            steady.push_back(i);
    }
    return steady;
}

// Levels of the steady 20 ms windows of the samples.
std::vector<double> soundingLevels(const std::vector<float>& samples)
{
    const std::vector<double> levels = sound::windowLevels(samples, 20);
    std::vector<double> steady;
    for (size_t i : steadyWindows(levels))
        steady.push_back(levels[i]);
    return steady;
}

// The stretches of silence between the first and the last sound of the samples, each as its first
// silent sample and the first sample sounding again, found in 10 ms windows.
std::vector<std::pair<long long, long long>> silences(const std::vector<float>& samples)
{
    const long long window = PulseServer::kRate / 100;
    const std::vector<double> levels = sound::windowLevels(samples, 10);
    std::vector<std::pair<long long, long long>> found;
    long long silentFrom = -1;
    bool heard = false;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] > kSilenceDb) {
            if (heard && silentFrom >= 0)
                found.emplace_back(silentFrom, (long long)i * window);
            heard = true;
            silentFrom = -1;
        } else if (silentFrom < 0) {
            silentFrom = (long long)i * window;
        }
    }
    return found;
}

// How long, in all, the calling thread has waited ready to run for a processor (ns): time that
// the machine's other work took from it, not time it slept or worked. 0 where the system does not
// tell.
long long runQueueWaitNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

// The GUI thread's waits for a processor, taken now and then while a test waits: (steady-clock
// moment, wait so far).
class ProcessorWaits {
public:
    void take() { taken_.emplace_back(MonitorRecording::nowNs(), runQueueWaitNs()); }
    // How long the thread waited for a processor between the two moments (ns), reckoned from the
    // last note before the first moment to the first note after the second, so that a wait that
    // kept it from taking a note is counted.
    long long between(long long fromNs, long long toNs) const
    {
        if (taken_.empty())
            return 0;
        auto before = std::find_if(taken_.rbegin(), taken_.rend(), [&](const auto& t) { return t.first <= fromNs; });
        auto after = std::find_if(taken_.begin(), taken_.end(), [&](const auto& t) { return t.first >= toNs; });
        const long long start = before == taken_.rend() ? taken_.front().second : before->second;
        const long long end = after == taken_.end() ? taken_.back().second : after->second;
        return std::max(0LL, end - start);
    }

private:
    std::vector<std::pair<long long, long long>> taken_;
};

int count(const QSignalSpy& spy, PlayState state)
{
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args[0].value<PlayState>() == state ? 1 : 0;
    return n;
}

// Starts a private sound server, says its process id, and waits to be killed.
int holdSoundServer(const QStringList&)
{
    PulseServer server;
    if (!server.start()) {
        std::printf("no server: %s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("server %lld\n", server.processId());
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
const ChildRoutineRegistrar holdSoundServerRoutine(QStringLiteral("hold-sound-server"), holdSoundServer);

// Whether that process is gone (or only waits to be reaped).
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end < 0 || line.mid(end + 2, 1) == "Z";
}

class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new PulseServer;
        if (!server->start())
            FAIL() << server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server && server->isRunning()) << "no sound server";
        recording = std::make_unique<MonitorRecording>(*server);
        ASSERT_TRUE(recording->start());
    }
    void TearDown() override
    {
        console.reset();
        recording.reset();
    }

    // A console whose speech and players sound on the server (speech at a silent stand-in when
    // speechHeard is false), with the tracks stored in its library.
    void startConsole(const QList<Track>& tracks, bool speechHeard = false, ElementFactory sink = {})
    {
        console = std::make_unique<Console>(
            [&](TempRunDir& run) { ASSERT_TRUE(storeTracks(run.dataStorePath(), tracks)); });
        console->services.playerSink = sink ? sink : server->sink();
        console->services.speechSink = sink ? sink : speechHeard ? server->sink() : fakeSink();
        ASSERT_TRUE(console->start());
        ASSERT_GE(w().组合框1->count(), 1);
        w().组合框1->setCurrentIndex(0);
    }
    MainWindow& w() { return console->w(); }

    // A looping broadcast of a blank text over the first track.
    void startLoopingAccompaniment()
    {
        w().组合框2->setCurrentIndex(0);
        w().选择框1->setChecked(true);
        w().编辑框1->setPlainText(QString());
        QTest::mouseClick(w().按钮_播放, Qt::LeftButton);
        ASSERT_EQ(appState().isSpeaking, 1);
    }

    static Track tone(qint64 id, const QString& name, double seconds, double frequency)
    {
        return {id, name, QStringLiteral("wav"), QStringLiteral("00：1"), toneBytes(seconds, frequency)};
    }

    static PulseServer* server;
    std::unique_ptr<MonitorRecording> recording;
    std::unique_ptr<Console> console;
};

PulseServer* SoundTest::server = nullptr;

TEST_F(SoundTest, TheAccompanimentKeepsItsLevelAcrossRestartsAndBroadcasts)
{
    startConsole({tone(1, QStringLiteral("a440"), 1.0, 440)});
    const double expected = kToneAt50Db;  // the player's start-up volume
    QSignalSpy states(w().播放器2->player(), &MediaPlayer::stateChanged);
    for (int broadcast = 1; broadcast <= 2; ++broadcast) {
        SCOPED_TRACE(broadcast);
        states.clear();
        const long long from = recording->position();
        startLoopingAccompaniment();
        // The first pass and five restarts.
        ASSERT_TRUE(waitUntil([&] { return count(states, PlayStateMediaEnded) >= 6; }, 20000));
        const std::vector<float> heard = recording->samples(from);
        QTest::mouseClick(w().按钮_停止, Qt::LeftButton);

        const std::vector<double> levels = soundingLevels(heard);
        ASSERT_GT(levels.size(), 200u);  // about six seconds of tone
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_NEAR(*quietest, expected, 1.0);
        EXPECT_NEAR(*loudest, expected, 1.0);
        EXPECT_NEAR(sound::dominantHz(heard, heard.size() / 2, 8192), 440.0, 10.0);
        processEventsFor(300);
    }
}

TEST_F(SoundTest, TheAccompanimentSoundsAtItsVolumeOnTheCubicScale)
{
    startConsole({tone(1, QStringLiteral("a440"), 4.0, 440)});
    ASSERT_EQ(w().滑块条3->value(), 100);
    startLoopingAccompaniment();
    struct Case {
        const char* percent;  // of the speech volume 100: the accompaniment's volume
        double expectedDb;
    };
    for (const Case c : {Case{"100", kToneDb}, Case{"50", kToneAt50Db}, Case{"40", kToneAt40Db}}) {
        SCOPED_TRACE(c.percent);
        w().编辑框5->selectAll();
        QTest::keyClick(w().编辑框5, Qt::Key_Backspace);
        QTest::keyClicks(w().编辑框5, QString::fromUtf8(c.percent));
        ASSERT_EQ(w().标签13->text(), QString::fromUtf8(c.percent));
        // What was on its way to the sink at the old volume has been heard.
        processEventsFor(800);
        const long long from = recording->position();
        ASSERT_TRUE(waitUntil([&] { return recording->position() - from >= PulseServer::kRate; }));
        const std::vector<double> levels = soundingLevels(recording->samples(from));
        ASSERT_GT(levels.size(), 20u);
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_NEAR(*quietest, c.expectedDb, 1.0);
        EXPECT_NEAR(*loudest, c.expectedDb, 1.0);
    }
    QTest::mouseClick(w().按钮_停止, Qt::LeftButton);
}

TEST_F(SoundTest, ThePanelPlaysItsSecondTrackAtTheFirstsLevel)
{
    startConsole({tone(1, QStringLiteral("a440"), 1.5, 440), tone(2, QStringLiteral("e660"), 1.5, 660)});
    QSignalSpy states(w().播放器1->player(), &MediaPlayer::stateChanged);
    const long long from = recording->position();
    doubleClickRow(w().超级列表框1, 0);
    ASSERT_TRUE(waitUntil([&] { return count(states, PlayStateMediaEnded) == 2; }, 15000));
    const std::vector<float> heard = recording->samples(from);

    // Each steady 20 ms window inside a track, told apart by its pitch.
    std::vector<double> first, second;
    const size_t window = PulseServer::kRate / 50;
    const std::vector<double> levels = sound::windowLevels(heard, 20);
    for (size_t i : steadyWindows(levels)) {
        const double hz = sound::dominantHz(heard, i * window, window);
        if (std::abs(hz - 440) < 40)
            first.push_back(levels[i]);
        else if (std::abs(hz - 660) < 40)
            second.push_back(levels[i]);
    }
    ASSERT_GT(first.size(), 40u);
    ASSERT_GT(second.size(), 40u);
    const double expected = kToneAt50Db;
    for (const std::vector<double>* track : {&first, &second}) {
        const auto [quietest, loudest] = std::minmax_element(track->begin(), track->end());
        EXPECT_NEAR(*quietest, expected, 1.0);
        EXPECT_NEAR(*loudest, expected, 1.0);
    }
}

TEST_F(SoundTest, ThePanelSoundsAtOnceAfterTheConsoleStoodIdle)
{
    startConsole({tone(1, QStringLiteral("a440"), 3.0, 440), tone(2, QStringLiteral("e660"), 1.0, 660)});
    MediaPlayer* panel = w().播放器1->player();
    const struct {
        const char* what;
        std::function<void()> before;  // brings the panel to where it stands idle
        std::function<void()> start;   // what the operator does after 15 s
    } cases[] = {
        // After a load the panel holds row 1 ready; double-clicking it plays that held item.
        {"row 1 held ready", [] {}, [&] { doubleClickRow(w().超级列表框1, 0); }},
        {"paused", [&] {
             doubleClickRow(w().超级列表框1, 0);
             ASSERT_TRUE(waitUntil([&] { return panel->playState() == PlayStatePlaying; }));
             processEventsFor(300);
             panel->controls().pause();
         },
         [&] { panel->controls().play(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitUntil([&] { return panel->playState() == PlayStateReady; }));
        c.before();
        processEventsFor(15000);

        const long long clicked = MonitorRecording::nowNs();
        c.start();
        ASSERT_TRUE(waitUntil([&] { return panel->playState() == PlayStatePlaying; }));
        processEventsFor(1500);
        const long long at = recording->positionAt(clicked);
        const long long onset = sound::onset(recording->samples(), -40.0, size_t(at));
        ASSERT_GE(onset, 0) << "nothing heard";
        EXPECT_LT(double(onset - at) / PulseServer::kRate, 1.0);
        EXPECT_NEAR(sound::dominantHz(recording->samples(onset + PulseServer::kRate / 10,
                                                         onset + PulseServer::kRate / 2)),
                    440.0, 30.0);
        // Back to row 1 held ready for the next case.
        panel->controls().stop();
        appState().mediaController->loadMusicLibrary();
    }
}

TEST_F(SoundTest, ThePanelSilencesABroadcastEveryTime)
{
    startConsole({tone(1, QStringLiteral("a440"), 8.0, 440), tone(2, QStringLiteral("e660"), 8.0, 660)},
                 /*speechHeard=*/true);
    const QString text = QStringLiteral("欢迎光临本店，今天全场商品八折优惠，请您慢慢选购。").repeated(4);
    const double panelAlone = kToneAt50Db;
    int silenced = 0;
    for (int repeat = 0; repeat < 20; ++repeat) {
        SCOPED_TRACE(repeat);
        w().组合框2->setCurrentIndex(0);
        w().编辑框1->setPlainText(text);
        const long long started = recording->position();
        QTest::mouseClick(w().按钮_播放, Qt::LeftButton);
        // The voice and the accompaniment are heard before the panel starts.
        ASSERT_TRUE(waitUntil([&] {
            return recording->position() - started > PulseServer::kRate / 2
                && sound::levelDb(recording->samples(recording->position() - PulseServer::kRate / 10)) > -40.0;
        }));
        doubleClickRow(w().超级列表框1, 1);
        ASSERT_TRUE(waitUntil([&] { return w().播放器1->player()->playState() == PlayStatePlaying; }));
        processEventsFor(700);
        const long long from = recording->position();
        ASSERT_TRUE(waitUntil([&] { return recording->position() - from >= PulseServer::kRate / 2; }));
        const std::vector<float> heard = recording->samples(from);
        // Only the panel's tone: no voice, no accompaniment under it.
        const double level = sound::levelDb(heard);
        const double hz = sound::dominantHz(heard);
        if (std::abs(level - panelAlone) < 1.0 && std::abs(hz - 660) < 15)
            ++silenced;
        else
            ADD_FAILURE() << "heard " << level << " dB at " << hz << " Hz over the panel";
        w().播放器1->player()->controls().stop();
        QTest::mouseClick(w().按钮_停止, Qt::LeftButton);
        processEventsFor(200);
    }
    EXPECT_EQ(silenced, 20);
}

TEST_F(SoundTest, ABroadcastStartedOverThePanelLeavesOnlyTheVoiceAndItsAccompaniment)
{
    // The panel's tone is pitched where a voice has next to no sound of its own (it stays below
    // -70 dB there), so that the tone alone is measured under the voice.
    QTemporaryDir dir;
    const QString high = dir.filePath(QStringLiteral("high.wav"));
    ASSERT_TRUE(writeTone(high, 8.0, 44100, 1, 8000));
    startConsole({tone(1, QStringLiteral("a440"), 8.0, 440),
                  {2, QStringLiteral("high"), QStringLiteral("wav"), QStringLiteral("00：8"), fileBytes(high)}},
                 /*speechHeard=*/true);
    const QString text = QStringLiteral("欢迎光临本店，今天全场商品八折优惠，请您慢慢选购。").repeated(4);
    MediaPlayer* panel = w().播放器1->player();
    for (const bool withAccompaniment : {false, true}) {
        SCOPED_TRACE(withAccompaniment ? "with the accompaniment" : "voice only");
        doubleClickRow(w().超级列表框1, 1);
        ASSERT_TRUE(waitUntil([&] { return panel->playState() == PlayStatePlaying; }));
        processEventsFor(700);
        long long from = recording->position();
        ASSERT_TRUE(waitUntil([&] { return recording->position() - from >= PulseServer::kRate / 2; }));
        ASSERT_NEAR(toneDb(recording->samples(from), 8000), kToneAt50Db, 1.0) << "the panel is not heard";

        w().组合框2->setCurrentIndex(withAccompaniment ? 0 : -1);
        w().编辑框1->setPlainText(text);
        QTest::mouseClick(w().按钮_播放, Qt::LeftButton);
        processEventsFor(800);
        from = recording->position();
        ASSERT_TRUE(waitUntil([&] { return recording->position() - from >= PulseServer::kRate; }));
        const std::vector<float> heard = recording->samples(from);
        EXPECT_GT(sound::levelDb(heard), -40.0) << "the voice is not heard";
        // The panel's track is no longer heard: its tone lies well below anything audible.
        EXPECT_LT(toneDb(heard, 8000), kSilenceDb);
        if (withAccompaniment) {
            EXPECT_NEAR(toneDb(heard, 440), kToneAt50Db, 1.0);
        }
        QTest::mouseClick(w().按钮_停止, Qt::LeftButton);
        panel->controls().stop();
        processEventsFor(300);
    }
}

TEST_F(SoundTest, AOneSecondAccompanimentStartsAgainFiftyTimesInARow)
{
    startConsole({tone(1, QStringLiteral("a440"), 1.0, 440)});
    QSignalSpy states(w().播放器2->player(), &MediaPlayer::stateChanged);
    const long long from = recording->position();
    ProcessorWaits waits;
    startLoopingAccompaniment();
    ASSERT_TRUE(waitUntil([&] {
        waits.take();
        return count(states, PlayStateMediaEnded) >= 50;
    }, 100000)) << count(states, PlayStateMediaEnded) << " ends";
    const std::vector<float> heard = recording->samples(from);
    QTest::mouseClick(w().按钮_停止, Qt::LeftButton);
    EXPECT_GE(count(states, PlayStatePlaying), count(states, PlayStateMediaEnded));
    // Heard all along: no restart was missed or late. A restart is the GUI thread's work; on a
    // machine so busy that this thread stood waiting for a processor around a break, the time it
    // waited is no lateness of the console's own (on a machine with processors to spare it waits
    // next to nothing).
    for (const auto& [silentFrom, soundAgain] : silences(heard)) {
        const double gapMs = double(soundAgain - silentFrom) * 1000.0 / PulseServer::kRate;
        const long long restartFrom = recording->timeAt(from + silentFrom) - 100000000LL;
        const double waitedMs = double(waits.between(restartFrom, recording->timeAt(from + soundAgain))) / 1e6;
        EXPECT_LT(gapMs, 300.0 + waitedMs) << "silent for " << gapMs << " ms at " << double(silentFrom) / PulseServer::kRate
                                           << " s; the GUI thread waited " << waitedMs << " ms for a processor";
    }
    const std::vector<double> levels = soundingLevels(heard);
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_NEAR(*quietest, kToneAt50Db, 1.0);
    EXPECT_NEAR(*loudest, kToneAt50Db, 1.0);
}

// An output that never opens: a sound server that is gone, or the automatic sink finding no device.
TEST_F(SoundTest, WithoutAnOutputABroadcastSaysSoAndReturnsToIdle)
{
    PulseServer gone;
    ASSERT_TRUE(gone.start());
    const ElementFactory goneSink = gone.sink();
    gone.stop();
    const QByteArray goneAddress = gone.address().toUtf8();

    // Whether the automatic sink finds a device here when no sound server answers.
    auto automaticFindsADevice = [&] {
        qputenv("PULSE_SERVER", goneAddress);
        gst::Element sink = gst::makeElement("autoaudiosink");
        gst_element_set_state(sink.get(), GST_STATE_READY);
        bool found = false;
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(sink.get()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            found = found || (factory && std::string(GST_OBJECT_NAME(factory)) != "fakesink");
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        gst_element_set_state(sink.get(), GST_STATE_NULL);
        return found;
    };
    const struct {
        const char* what;
        ElementFactory sink;
    } cases[] = {
        {"sound server gone", goneSink},
        {"no device for the automatic sink", [] { return gst_element_factory_make("autoaudiosink", nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool automatic = std::string(c.what).find("automatic") != std::string::npos;
        if (automatic && automaticFindsADevice()) {
            qunsetenv("PULSE_SERVER");
            std::printf("skipped: the automatic sink finds a sound device on this machine\n");
            continue;
        }
        startConsole({tone(1, QStringLiteral("a440"), 2.0, 440)}, true, c.sink);
        QSignalSpy accompaniment(w().播放器2->player(), &MediaPlayer::stateChanged);
        QSignalSpy panel(w().播放器1->player(), &MediaPlayer::stateChanged);
        w().组合框2->setCurrentIndex(0);
        w().编辑框1->setPlainText(QStringLiteral("欢迎光临本店。"));
        QTest::mouseClick(w().按钮_播放, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !console->presenter.messages.isEmpty(); }, 5000));
        processEventsFor(500);
        ASSERT_EQ(console->presenter.messages.size(), 1);
        EXPECT_EQ(console->presenter.messages[0].text, kNoOutput);
        EXPECT_EQ(console->presenter.messages[0].flags, 16);
        EXPECT_EQ(appState().isSpeaking, 0);
        EXPECT_TRUE(w().按钮_播放->isEnabled());
        EXPECT_TRUE(w().组合框1->isEnabled());
        EXPECT_TRUE(w().组合框2->isEnabled());
        EXPECT_EQ(count(accompaniment, PlayStatePlaying), 0);
        EXPECT_NE(w().播放器2->player()->playState(), PlayStatePlaying);

        // The panel does not claim to play either.
        doubleClickRow(w().超级列表框1, 0);
        ASSERT_TRUE(waitUntil([&] { return w().播放器1->player()->playState() == PlayStateStopped; }, 5000));
        processEventsFor(500);
        EXPECT_EQ(count(panel, PlayStatePlaying), 0);
        EXPECT_EQ(console->presenter.messages.size(), 1);
        console.reset();
        qunsetenv("PULSE_SERVER");
    }
}

// A test program that is killed, or crashes, before it could stop its sound server takes the
// server with it: no server is left running after the suite.
TEST(PrivateSoundServer, EndsWithTheProgramThatStartedIt)
{
    QTemporaryDir scratch;  // the killed program's temporary folders land here, not in /tmp
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    child.setProcessEnvironment(env);
    prepareChild(child, QStringLiteral("hold-sound-server"));
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(waitUntil([&] {
        said += child.readAllStandardOutput();
        return said.contains('\n') || child.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(said.startsWith("server ")) << said.toStdString();
    const qint64 server = said.mid(7).trimmed().toLongLong();
    ASSERT_GT(server, 0);
    EXPECT_FALSE(processGone(server));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    const bool gone = waitUntil([&] { return processGone(server); }, 10000);
    if (!gone)
        ::kill(pid_t(server), SIGKILL);
    EXPECT_TRUE(gone) << "the sound server outlived the program that started it";
}

} // namespace

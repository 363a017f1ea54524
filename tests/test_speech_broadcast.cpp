// The broadcast on a whole console: voices, play, the end report, the loop, pause and stop, the
// accompaniment under the voice, the speech settings and the text import. Speech and music go to
// measuring sinks, so the tests hear what the operator would.
#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/MediaPlayer.h"
#include "platform/SpeechEngine.h"
#include "speech/SpeechBroadcast.h"
#include "support/Console.h"
#include "support/SoundMeter.h"
#include "ui/Controls.h"
#include "ui/FeedbackLabel.h"
#include "ui/Pictures.h"
#include "ui/PlayerBar.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kNoVoice = QStringLiteral("操作错误，请选择发音角色后再使用本功能！");
const QString kUnreadable = QStringLiteral("操作错误，文本文件无法读取！");
const QString kShortText = QStringLiteral("欢迎光临。");
// Long enough to be still speaking after several seconds.
const QString kLongText = QStringLiteral("欢迎光临本店，今天全场商品八折优惠，请您慢慢选购。").repeated(6);
const QString kTrack = QStringLiteral("bell.wav");

// Loud enough to be speech or a tone rather than silence or dither.
constexpr int kAudible = 1000;

// Fixture for the broadcast tests: each test builds its own Console through startConsole, reads
// sound from the two meters, and reads flags from the shared app state. TearDown presses stop so
// that no broadcast or player outlives the test.
class BroadcastTest : public ::testing::Test {
protected:
    // Receives whatever the speech engine renders through services.speechSink. Tests read its peak
    // and buffer count, and call reset() between phases so that a later check measures only the
    // new phase.
    std::shared_ptr<SoundMeter> speech = std::make_shared<SoundMeter>();
    // Same as the speech meter, but fed by the players through services.playerSink. It is shared,
    // so every player's sound lands here.
    std::shared_ptr<SoundMeter> music = std::make_shared<SoundMeter>();
    // Null until startConsole runs. The table-driven accompaniment test resets it after each case,
    // so every case starts a fresh console and TearDown then finds no console.
    std::unique_ptr<Console> console;
    // An empty temporary folder. When startConsole is called with withVoices false, it becomes the
    // voice data path, so the engine finds no voices and 组合框1 stays empty.
    QTemporaryDir noVoices;

    // A started console whose speech and players play into the meters. withTrack places a short
    // tone in the music folder and the music library, and makes it the accompaniment.
    void startConsole(bool withTrack = false, bool withVoices = true)
    {
        // The callback receives the run directory. Without withTrack it leaves the directory
        // untouched, so the music folder and library hold nothing of this fixture's.
        console = std::make_unique<Console>([withTrack](TempRunDir& run) {
            if (!withTrack)
                return;
            // mkpath creates the folder and any missing parents. The tone written next lasts 0.5
            // seconds, which makes it the "half-second track" that later tests wait on to end and
            // restart.
            QDir().mkpath(run.musicFolder());
            ASSERT_TRUE(writeTone(run.musicFolder() + kTrack, 0.5));
            // Reads back the bytes just written, so the library row stores exactly the same file
            // as the folder does.
            QFile tone(run.musicFolder() + kTrack);
            ASSERT_TRUE(tone.open(QIODevice::ReadOnly));
            // toHex gives two hex digits per byte, which is the form the SQL X'…' blob literal
            // expects.
            const QString hex = QString::fromLatin1(tone.readAll().toHex());
            // Inserts the track as row id 1 of the music library. Once the console starts, the
            // window must show kTrack as item 0 of 组合框2, which the checks below require.
            ASSERT_TRUE(execSql(run.dataStorePath(),
                                QStringLiteral("INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) "
                                               "VALUES (1, 'bell', 'wav', '00：1', X'%1');")
                                    .arg(hex)));
        });
        // Both sinks are set before start(), so every buffer rendered from start-up on reaches the
        // meters.
        console->services.speechSink = SoundMeter::factory(speech);
        console->services.playerSink = SoundMeter::factory(music);
        if (!withVoices)
            console->services.voiceDataPath = noVoices.path();
        // Every later step goes through w(), so a console that fails to start ends the caller here
        // through ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(console->start());
        // With a track, the library load must leave item 0 selected. The tests treat that
        // selection as the chosen accompaniment.
        if (withTrack) {
            ASSERT_GE(w().组合框2->count(), 1);
            EXPECT_EQ(w().组合框2->currentIndex(), 0);
            EXPECT_EQ(w().组合框2->itemText(0), kTrack);
        }
    }

    // Dereferences console, so it is valid only after startConsole has run.
    MainWindow& w() { return console->w(); }
    // Returns the process-wide appState(), not a member of the console. That is why it is static
    // and still works after console.reset().
    static AppState& state() { return appState(); }

    // Clicks with the left button through the widget's own event handling, so a disabled button
    // ignores the click as it would for the operator.
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Opens the list's popup and picks an item with the keyboard, as the operator would; the
    // list reports the choice also when the item is the one it already shows.
    static void chooseFromPopup(QComboBox* list, int index)
    {
        // The popup must be open and visible; otherwise the Return key below would reach a hidden
        // view.
        list->showPopup();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(view->isVisible());
        // Moving the current index on the view only highlights the row. The Return key commits it
        // and closes the popup, which the last check confirms.
        view->setCurrentIndex(list->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_FALSE(view->isVisible());
    }

    // Chooses the first voice as the operator would, so that the engine speaks Mandarin.
    void chooseFirstVoice()
    {
        // The broadcast needs at least one voice to choose.
        ASSERT_GE(w().组合框1->count(), 1);
        // With two or more voices, Down first moves off item 0, so Home then makes a real change
        // back to 0 and the list reports it. With one voice, Down could not move, and Home alone
        // is used.
        if (w().组合框1->count() > 1)
            QTest::keyClick(w().组合框1, Qt::Key_Down);
        QTest::keyClick(w().组合框1, Qt::Key_Home);
        ASSERT_EQ(w().组合框1->currentIndex(), 0);
    }

    // Replaces the editor text, then presses play. isSpeaking must become 1 at once, or the caller
    // stops through ASSERT_NO_FATAL_FAILURE.
    void startBroadcast(const QString& text)
    {
        w().编辑框1->setPlainText(text);
        click(w().按钮_播放);
        ASSERT_EQ(state().isSpeaking, 1);
    }

    // All three of play, 组合框1 and 组合框2 enabled. The disabled check below is not the negation of
    // this one: a mix of enabled and disabled controls makes both return false.
    bool broadcastControlsEnabled()
    {
        return w().按钮_播放->isEnabled() && w().组合框1->isEnabled() && w().组合框2->isEnabled();
    }
    bool broadcastControlsDisabled()
    {
        return !w().按钮_播放->isEnabled() && !w().组合框1->isEnabled() && !w().组合框2->isEnabled();
    }

    // True when no sound reaches the meter for a while once what was under way has drained.
    static bool staysSilent(SoundMeter& meter)
    {
        // The first 400 ms lets buffers already queued drain uncounted. Only the following 800 ms
        // window must add no buffer.
        processEventsFor(400);
        const long long before = meter.buffers;
        processEventsFor(800);
        return meter.buffers == before;
    }
    // True when sound keeps reaching the meter.
    static bool keepsSounding(SoundMeter& meter)
    {
        // Requires more than three new buffers within five seconds, so one trailing buffer left
        // over from before does not count as sound going on.
        const long long before = meter.buffers;
        return waitUntil([&] { return meter.buffers > before + 3; }, 5000);
    }

    // Checks both the picture and the balloon tip of 按钮_暂停. True expects the resume picture and
    // its tip; false expects the pause picture and its tip.
    void expectPauseLook(bool resumePicture)
    {
        EXPECT_EQ(w().按钮_暂停->picture(), pictureBytes(resumePicture ? "resume" : "pause"));
        EXPECT_EQ(w().气球提示框1->tipOf(w().按钮_暂停),
                  resumePicture ? QStringLiteral("恢复播放") : QStringLiteral("暂停播放"));
    }

    // console->window is checked because startConsole can fail before a window exists, and w()
    // would then have nothing to click.
    void TearDown() override
    {
        if (console && console->window)
            click(w().按钮_停止);
    }
};

TEST_F(BroadcastTest, VoiceListShowsTheEngineVoicesAndTheOperatorsChoiceReachesTheController)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    // At least two voices are needed so that the list can be moved off item 0 and back.
    const QStringList voices = state().speechEngine->listVoices();
    ASSERT_GE(voices.size(), 2);
    ASSERT_EQ(w().组合框1->count(), voices.size());
    for (int i = 0; i < voices.size(); ++i)
        EXPECT_EQ(w().组合框1->itemText(i), voices[i]);
    EXPECT_EQ(w().组合框1->currentIndex(), 0);
    // The window tells the engine the voice it shows at start, so list and engine agree.
    EXPECT_EQ(state().mediaController->chosenVoiceName, voices[0]);

    EXPECT_EQ(state().speechEngine->currentVoice(), voices[0]);

    // A key press on the closed list changes its index directly. Both the controller's choice and
    // the engine's voice must follow each step, down and back up.
    QTest::keyClick(w().组合框1, Qt::Key_Down);
    EXPECT_EQ(state().mediaController->chosenVoiceName, voices[1]);
    EXPECT_EQ(state().speechEngine->currentVoice(), voices[1]);
    QTest::keyClick(w().组合框1, Qt::Key_Up);
    EXPECT_EQ(state().mediaController->chosenVoiceName, voices[0]);
    EXPECT_EQ(state().speechEngine->currentVoice(), voices[0]);

    // The engine's voice changed behind the list's back; choosing the item the list already shows
    // hands it to the engine again.
    ASSERT_TRUE(state().speechEngine->useVoice(voices[1]));
    // Down and Up would not help here, because the index is already 0; only the popup re-selection
    // reports the unchanged item.
    chooseFromPopup(w().组合框1, 0);
    EXPECT_EQ(w().组合框1->currentIndex(), 0);
    EXPECT_EQ(state().speechEngine->currentVoice(), voices[0]);
}

TEST_F(BroadcastTest, PlayWithoutAVoiceOnlyShowsTheMessage)
{
    // The track is present, so the only thing missing is a voice. The list count of 0 and index of
    // -1 confirm this.
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true, /*withVoices=*/false));
    EXPECT_EQ(w().组合框1->count(), 0);
    EXPECT_EQ(w().组合框1->currentIndex(), -1);

    // Two presses check that the refusal repeats, with no state carried over from the first press.
    for (int press = 0; press < 2; ++press)
        click(w().按钮_播放);

    // presenter.messages records each message shown. Each press must add exactly one, with the
    // same text and flags value 16.
    ASSERT_EQ(console->presenter.messages.size(), 2);
    for (const ShownMessage& m : console->presenter.messages) {
        EXPECT_EQ(m.text, kNoVoice);
        EXPECT_EQ(m.flags, 16);
    }
    EXPECT_EQ(state().isSpeaking, 0);
    EXPECT_TRUE(state().spokenText.isEmpty());
    EXPECT_TRUE(broadcastControlsEnabled());
    // The accompaniment was not pointed at the chosen track.
    EXPECT_TRUE(w().播放器2->player()->currentMedia().isNull());
    EXPECT_TRUE(staysSilent(*music));
    // No buffer at all since start-up, not just none in the silence window.
    EXPECT_EQ(music->buffers, 0);
}

TEST_F(BroadcastTest, PlaySpeaksTheTextTakenAtTheStartAndTheEndReportEnablesTheControls)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    // Captured before the broadcast so that a later voice change can be shown not to reach the
    // controller.
    const QString voice = state().mediaController->chosenVoiceName;
    // Records every feedback signal of 标签1. The tests count these as the engine's end reports.
    QSignalSpy reports(w().标签1, &FeedbackLabel::feedback);

    ASSERT_NO_FATAL_FAILURE(startBroadcast(kShortText));
    EXPECT_EQ(state().spokenText, kShortText);
    EXPECT_TRUE(broadcastControlsDisabled());
    // These four controls stay usable during a broadcast: pause, stop, the loop tick box 选择框1, and
    // the editor.
    for (QWidget* usable : {static_cast<QWidget*>(w().按钮_暂停), static_cast<QWidget*>(w().按钮_停止),
                            static_cast<QWidget*>(w().选择框1), static_cast<QWidget*>(w().编辑框1)})
        EXPECT_TRUE(usable->isEnabled()) << usable->objectName().toStdString();

    // Neither an edit nor a voice choice reaches the broadcast under way.
    w().编辑框1->setPlainText(QStringLiteral("另一段文字"));
    // 组合框1 is disabled at this point, as checked above, so this key press must leave
    // chosenVoiceName unchanged.
    QTest::keyClick(w().组合框1, Qt::Key_Down);
    EXPECT_EQ(state().spokenText, kShortText);
    EXPECT_EQ(state().mediaController->chosenVoiceName, voice);

    // Sound must be heard first; only then is the end awaited, for up to 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible; }));
    ASSERT_TRUE(waitUntil([&] { return broadcastControlsEnabled(); }, 30000));
    EXPECT_EQ(state().isSpeaking, 0);
    // One report per spoken text, and its first argument is 2.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0][0].toInt(), 2);
}

TEST_F(BroadcastTest, TheLoopSpeaksAgainAtEachEndUntilItIsUnticked)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    QSignalSpy reports(w().标签1, &FeedbackLabel::feedback);

    ASSERT_NO_FATAL_FAILURE(startBroadcast(kShortText));
    // Ticked during a single broadcast: it repeats from its next end on.
    click(w().选择框1);
    ASSERT_TRUE(w().选择框1->isChecked());
    // A second report means the text ended twice, yet isSpeaking stays 1 and the controls stay
    // disabled, so the end was followed by another run.
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 2; }, 30000));
    EXPECT_EQ(state().isSpeaking, 1);
    EXPECT_TRUE(broadcastControlsDisabled());
    // Each repetition is heard again.
    EXPECT_TRUE(keepsSounding(*speech));

    // Unticking lets the repetition under way finish. That adds exactly one more report, and then
    // the controls come back.
    click(w().选择框1);
    const qsizetype reportsAtUntick = reports.size();
    ASSERT_TRUE(waitUntil([&] { return broadcastControlsEnabled(); }, 30000));
    EXPECT_EQ(reports.size(), reportsAtUntick + 1);
    EXPECT_EQ(state().isSpeaking, 0);
}

TEST_F(BroadcastTest, StopSilencesAtOnceAndLeavesNoReportForTheStoppedText)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    QSignalSpy reports(w().标签1, &FeedbackLabel::feedback);

    // The long text is still speaking when stop is pressed, so stop really cuts speech short.
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible; }));
    click(w().按钮_停止);
    // Checked straight after the click with no event processing, so stop must clear the flag and
    // re-enable the controls synchronously.
    EXPECT_EQ(state().isSpeaking, 0);
    EXPECT_TRUE(broadcastControlsEnabled());
    EXPECT_TRUE(staysSilent(*speech));

    // A stale end report of the stopped text would end the next broadcast early.
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kShortText));
    ASSERT_TRUE(waitUntil([&] { return broadcastControlsEnabled(); }, 30000));
    // Only the short text's report arrives; the stopped long text added none.
    EXPECT_EQ(reports.size(), 1);

    // Stop while idle changes nothing.
    click(w().按钮_停止);
    EXPECT_EQ(state().isSpeaking, 0);
    EXPECT_TRUE(broadcastControlsEnabled());
}

TEST_F(BroadcastTest, PauseWhileIdleOnlyFlipsTheToggleSoTheNextBroadcastFirstResumes)
{
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    // Both pictures must exist and differ; otherwise expectPauseLook could pass without telling
    // the two looks apart.
    ASSERT_FALSE(pictureBytes("pause").isEmpty());
    ASSERT_NE(pictureBytes("pause"), pictureBytes("resume"));
    expectPauseLook(false);

    // Idle pause sets isPaused to 1 but keeps the pause look, so the first press in the next
    // broadcast toggles the flag back to 0.
    click(w().按钮_暂停);
    EXPECT_EQ(state().isPaused, 1);
    expectPauseLook(false);

    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible; }));
    click(w().按钮_暂停);  // resumes a running broadcast: nothing audible changes
    EXPECT_EQ(state().isPaused, 0);
    expectPauseLook(false);
    EXPECT_TRUE(keepsSounding(*speech));

    click(w().按钮_暂停);  // pauses
    EXPECT_EQ(state().isPaused, 1);
    expectPauseLook(true);
    EXPECT_TRUE(staysSilent(*speech));
    // Pausing also pauses the accompaniment player 播放器2, not just the voice.
    EXPECT_EQ(w().播放器2->player()->playState(), PlayStatePaused);
    EXPECT_TRUE(broadcastControlsDisabled());

    click(w().按钮_暂停);  // resumes voice and accompaniment
    EXPECT_EQ(state().isPaused, 0);
    expectPauseLook(false);
    EXPECT_TRUE(keepsSounding(*speech));
    // Polled, because the player's state change back to playing arrives asynchronously.
    EXPECT_TRUE(waitUntil([&] { return w().播放器2->player()->playState() == PlayStatePlaying; }));
}

TEST_F(BroadcastTest, StopWhilePausedKeepsTheResumeLookIntoTheNextBroadcast)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible; }));
    click(w().按钮_暂停);
    expectPauseLook(true);

    // Stopping ends the broadcast but keeps isPaused at 1 and the resume look. The next broadcast
    // therefore starts with a press that resumes.
    click(w().按钮_停止);
    EXPECT_EQ(state().isSpeaking, 0);
    EXPECT_TRUE(broadcastControlsEnabled());
    EXPECT_EQ(state().isPaused, 1);
    expectPauseLook(true);
    EXPECT_TRUE(staysSilent(*speech));

    // Clears the peak so the wait below measures only the new broadcast.
    speech->reset();
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible; }));
    click(w().按钮_暂停);  // first press resumes: speech goes on
    EXPECT_EQ(state().isPaused, 0);
    expectPauseLook(false);
    EXPECT_TRUE(keepsSounding(*speech));
    click(w().按钮_暂停);  // second press pauses
    expectPauseLook(true);
    EXPECT_TRUE(staysSilent(*speech));
}

TEST_F(BroadcastTest, TheAccompanimentPlaysUnderTheVoiceAndStartsAgainAtItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    // The spy records the accompaniment player's states from here on. autoStart is off before any
    // broadcast.
    QSignalSpy states(w().播放器2->player(), &MediaPlayer::stateChanged);
    EXPECT_FALSE(w().播放器2->player()->settings().autoStart());

    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible && music->peak > kAudible; }));
    // The loaded media is the file startConsole wrote: the music folder plus kTrack.
    EXPECT_EQ(w().播放器2->player()->currentMedia().path(), state().musicFolder + kTrack);

    // The half-second track ends and starts again while the voice goes on.
    const auto restarted = [&] {
        bool ended = false;
        for (const QList<QVariant>& s : states) {
            ended = ended || s[0].toInt() == PlayStateMediaEnded;
            if (ended && s[0].toInt() == PlayStatePlaying)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(restarted));
    EXPECT_EQ(state().isSpeaking, 1);
    // After a restart during a broadcast, autoStart reads true on the player.
    EXPECT_TRUE(w().播放器2->player()->settings().autoStart());
    EXPECT_TRUE(keepsSounding(*music));

    click(w().按钮_停止);
    EXPECT_TRUE(staysSilent(*music));
    // Any state other than playing is accepted after stop.
    EXPECT_NE(w().播放器2->player()->playState(), PlayStatePlaying);
}

TEST_F(BroadcastTest, TheAccompanimentStartsAgainOnlyWhileSpeakingOrLoopingWithATrackChosen)
{
    struct Case {
        const char* name;
        bool loop;
        bool broadcast;
        bool trackChosen;
        bool restarts;
    };
    // Only the first case restarts. While idle, the loop must be ticked; while speaking or
    // looping, a cleared track choice prevents the restart.
    const Case cases[] = {
        {"idle with the loop ticked", true, false, true, true},
        {"idle with the loop unticked", false, false, true, false},
        {"speaking after the list lost its choice", false, true, false, false},
        {"looping after the list lost its choice", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech->reset();
        music->reset();
        // Each case builds a fresh console; console.reset() at the end of the loop destroys it.
        ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
        QSignalSpy states(w().播放器2->player(), &MediaPlayer::stateChanged);
        // The loop is ticked before any broadcast, in both idle and speaking cases.
        if (c.loop)
            click(w().选择框1);
        if (c.broadcast) {
            ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
            ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
        } else {
            // A track left running in the accompaniment player outside a broadcast.
            w().播放器2->player()->setURL(state().musicFolder + kTrack);
            w().播放器2->player()->controls().play();
        }
        ASSERT_TRUE(waitUntil([&] { return w().播放器2->player()->playState() == PlayStatePlaying; }));
        // Cleared only after playback has begun, so the player already holds the file when it
        // ends.
        if (!c.trackChosen)
            w().组合框2->setCurrentIndex(-1);  // as a reload of the music library leaves it

        // Waits for the first end of the half-second tone.
        ASSERT_TRUE(waitUntil([&] {
            for (const QList<QVariant>& s : states)
                if (s[0].toInt() == PlayStateMediaEnded)
                    return true;
            return false;
        }));
        // Index of that first end, computed by a lambda that is called at once.
        const qsizetype endedAt = [&] {
            for (qsizetype i = 0; i < states.size(); ++i)
                if (states[i][0].toInt() == PlayStateMediaEnded)
                    return i;
            return qsizetype(-1);
        }();
        // Gives a restart one second to show up in the spy.
        processEventsFor(1000);
        bool playedAgain = false;
        // Looks only past the first end, so the initial start is not counted as a restart.
        for (qsizetype i = endedAt + 1; i < states.size(); ++i)
            playedAgain = playedAgain || states[i][0].toInt() == PlayStatePlaying;
        EXPECT_EQ(playedAgain, c.restarts);
        // autoStart must agree with whether a restart happened.
        EXPECT_EQ(w().播放器2->player()->settings().autoStart(), c.restarts);
        click(w().按钮_停止);
        console.reset();
    }
}

TEST_F(BroadcastTest, AnEndReportWithAnotherCodeChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible && music->peak > kAudible; }));

    struct Case {
        int code;
        int value;
    };
    // raiseFeedback injects reports straight into 标签1. None has first argument 2, which is what
    // the real end report carried in the play test; Case{0, 2} puts 2 in the second place only.
    for (const Case c : {Case{1, 0}, Case{0, 2}, Case{3, 0}}) {
        SCOPED_TRACE(c.code);
        w().标签1->raiseFeedback(c.code, c.value);
        processEventsFor(200);
        EXPECT_EQ(state().isSpeaking, 1);
        EXPECT_TRUE(broadcastControlsDisabled());
        // The half-second track keeps starting again under the voice.
        EXPECT_TRUE(keepsSounding(*music));
        EXPECT_TRUE(keepsSounding(*speech));
    }
}

TEST_F(BroadcastTest, ABroadcastWithoutAccompanimentLeavesItsPlayerAloneUntilAResume)
{
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    const QString track = state().musicFolder + kTrack;

    // No accompaniment chosen from the start: the player gets no file and stays silent.
    w().组合框2->setCurrentIndex(-1);
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible; }));
    EXPECT_TRUE(w().播放器2->player()->currentMedia().isNull());
    EXPECT_TRUE(staysSilent(*music));
    EXPECT_EQ(music->buffers, 0);
    click(w().按钮_停止);

    // A broadcast with the track leaves it loaded in the player.
    w().组合框2->setCurrentIndex(0);
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return music->peak > kAudible; }));
    click(w().按钮_停止);
    // After stop, the file stays loaded and is not playing. The next phase depends on this.
    ASSERT_EQ(w().播放器2->player()->currentMedia().path(), track);
    ASSERT_NE(w().播放器2->player()->playState(), PlayStatePlaying);

    // The next one without accompaniment neither replaces nor starts it...
    w().组合框2->setCurrentIndex(-1);
    // Reset so that the silence check and the later peak concern only this broadcast.
    music->reset();
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    EXPECT_EQ(w().播放器2->player()->currentMedia().path(), track);
    EXPECT_TRUE(staysSilent(*music));
    EXPECT_NE(w().播放器2->player()->playState(), PlayStatePlaying);

    // ...but a resume plays what the player holds.
    click(w().按钮_暂停);
    ASSERT_EQ(state().isPaused, 1);
    click(w().按钮_暂停);
    ASSERT_EQ(state().isPaused, 0);
    EXPECT_TRUE(waitUntil([&] { return w().播放器2->player()->playState() == PlayStatePlaying; }));
    EXPECT_TRUE(waitUntil([&] { return music->peak > kAudible; }));
}

TEST_F(BroadcastTest, TheAccompanimentPlayerIsStartedWhenItReportsReady)
{
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
    // autoStart is off, so only the handler that runs on the ready state can start playback.
    ASSERT_FALSE(w().播放器2->player()->settings().autoStart());
    QSignalSpy states(w().播放器2->player(), &MediaPlayer::stateChanged);

    // Opened, not started: the player reports itself ready, and the handler starts it.
    w().播放器2->player()->setURL(state().musicFolder + kTrack);
    ASSERT_TRUE(waitUntil([&] { return w().播放器2->player()->playState() == PlayStatePlaying; }));
    qsizetype ready = -1, playing = -1;
    // Records the first Ready and the first Playing. Playing must come later, showing that the
    // start followed the ready report.
    for (qsizetype i = 0; i < states.size(); ++i) {
        if (states[i][0].toInt() == PlayStateReady && ready < 0)
            ready = i;
        if (states[i][0].toInt() == PlayStatePlaying && playing < 0)
            playing = i;
    }
    EXPECT_GE(ready, 0);
    EXPECT_GT(playing, ready);
    EXPECT_TRUE(waitUntil([&] { return music->peak > kAudible; }));
}

// A plain test with no console, calling the static accompanimentVolume directly.
TEST(AccompanimentVolume, FollowsItsRule)
{
    struct Case {
        const char* percent;
        int speechVolume;
        int expected;
    };
    // The results fit percent times speech volume divided by 100, truncated toward zero: 40×55 =
    // 2200 gives 22; 33×50 = 1650 gives 16; 1×40 gives 0. The result is not clamped, so "150" at
    // 100 gives 150.
    const Case cases[] = {
        {"40", 100, 40}, {"40", 55, 22}, {"40", 1, 0}, {"33", 50, 16}, {"99", 99, 98},
        // The product carries a binary error just below the whole number; it must not lose one.
        {"29", 100, 29}, {"58", 50, 29}, {"70", 90, 63}, {"57", 100, 57},
        {"0", 100, 0}, {"100", 0, 0}, {"150", 100, 150}, {"250", 40, 100},
        // Negative numbers truncate toward zero.
        {"-33", 50, -16}, {"-29", 100, -29}, {"-1", 50, 0},
        // No integer in the text counts as 0.
        {"", 100, 0}, {"abc", 100, 0}, {"12abc", 100, 0}, {"4.5", 100, 0},
    };
    // The percentage is passed in as text, the form 编辑框5 holds.
    for (const Case& c : cases)
        EXPECT_EQ(SpeechBroadcast::accompanimentVolume(QString::fromUtf8(c.percent), c.speechVolume), c.expected)
            << c.percent << " at " << c.speechVolume;
}

TEST_F(BroadcastTest, SettingsShowTheirValuesAndReachTheEngineAndThePlayer)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    // Start-up hands nothing to the player: it keeps its own volume while the label shows 40.
    EXPECT_EQ(w().播放器2->player()->settings().volume(), 50);
    EXPECT_EQ(w().标签13->text(), QStringLiteral("40"));
    EXPECT_EQ(w().标签9->text(), QStringLiteral("0"));
    EXPECT_EQ(w().标签10->text(), QStringLiteral("100"));

    struct RateCase {
        int position;
        const char* shown;
    };
    // The engine rate is position minus 10, and 标签9 shows the same number: position 3 gives -7,
    // position 20 gives 10.
    for (const RateCase& c : {RateCase{20, "10"}, RateCase{3, "-7"}, RateCase{10, "0"}, RateCase{0, "-10"}}) {
        // Skipped rather than set, because setValue would clamp the position and the expected rate
        // would no longer hold.
        if (c.position < w().滑块条2->minimum())
            continue;  // the slider's range does not reach it
        w().滑块条2->setValue(c.position);
        EXPECT_EQ(w().标签9->text(), QString::fromUtf8(c.shown)) << c.position;
        EXPECT_EQ(state().speechEngine->speechRate(), c.position - 10) << c.position;
    }

    struct VolumeCase {
        int volume;
        const char* typed;
        const char* shown;
        int playerVolume;
    };
    // 标签13 shows the unclamped result. The player volume is held within 0..100: 150 gives 100, -20
    // gives 0, and empty text counts as 0.
    const VolumeCase cases[] = {
        {50, "58", "29", 29},
        {100, "29", "29", 29},
        {90, "70", "63", 63},
        // Outside 0..100 the label shows the computed value; the player holds it in its range.
        {100, "150", "150", 100},
        {100, "-20", "-20", 0},
        {100, "", "0", 0},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // The slider sets both the engine's speech volume and the label 标签10.
        w().滑块条3->setValue(c.volume);
        EXPECT_EQ(w().标签10->text(), QString::number(c.volume));
        EXPECT_EQ(state().speechEngine->speechVolume(), c.volume);
        // Select and delete empty 编辑框5 first, so the typed text is all it holds. Each keystroke
        // may recompute, and only the final state is checked.
        w().编辑框5->selectAll();
        QTest::keyClick(w().编辑框5, Qt::Key_Backspace);
        QTest::keyClicks(w().编辑框5, QString::fromUtf8(c.typed));
        EXPECT_EQ(w().编辑框5->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(w().标签13->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(w().播放器2->player()->settings().volume(), c.playerVolume);
    }

    // A volume change alone recomputes the accompaniment from the percentage shown.
    w().编辑框5->selectAll();
    QTest::keyClicks(w().编辑框5, QStringLiteral("40"));
    // 40×55/100 = 22, reaching both the label and the player.
    w().滑块条3->setValue(55);
    EXPECT_EQ(w().标签13->text(), QStringLiteral("22"));
    EXPECT_EQ(w().播放器2->player()->settings().volume(), 22);
}

TEST_F(BroadcastTest, TheVolumeSliderReachesTheSpeech)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    // At volume 0, speech still produces buffers, but its peak stays below 100.
    w().滑块条3->setValue(0);
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kShortText));
    ASSERT_TRUE(waitUntil([&] { return broadcastControlsEnabled(); }, 30000));
    EXPECT_GT(speech->buffers, 0);
    EXPECT_LT(speech->peak, 100);

    speech->reset();
    // At full volume, the same text rises above kAudible.
    w().滑块条3->setValue(100);
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kShortText));
    ASSERT_TRUE(waitUntil([&] { return broadcastControlsEnabled(); }, 30000));
    EXPECT_GT(speech->peak, kAudible);
}

TEST_F(BroadcastTest, ALoopingEmptyTextDoesNotSpin)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    QSignalSpy reports(w().标签1, &FeedbackLabel::feedback);
    // The loop is ticked before the empty text is played.
    click(w().选择框1);
    ASSERT_NO_FATAL_FAILURE(startBroadcast(QString()));
    processEventsFor(2000);
    // An empty text is reported after a short silence, so the loop turns a few times a second at
    // most instead of flooding the event queue.
    EXPECT_GE(reports.size(), 1);
    // At most eight reports in two seconds, an average gap of at least 250 ms.
    EXPECT_LE(reports.size(), 8);
    EXPECT_EQ(state().isSpeaking, 1);
    EXPECT_TRUE(broadcastControlsDisabled());
}

TEST_F(BroadcastTest, StartingThePanelPlayerInterruptsTheBroadcastUntilStop)
{
    ASSERT_NO_FATAL_FAILURE(startConsole(/*withTrack=*/true));
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    QSignalSpy reports(w().标签1, &FeedbackLabel::feedback);
    click(w().选择框1);
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    ASSERT_TRUE(waitUntil([&] { return speech->peak > kAudible && music->peak > kAudible; }));

    // Starting the other player 播放器1 must stop 播放器2 and silence the speech.
    w().播放器1->player()->setURL(state().musicFolder + kTrack);
    w().播放器1->player()->controls().play();
    ASSERT_TRUE(waitUntil([&] { return w().播放器2->player()->playState() != PlayStatePlaying; }));
    // The engine reports nothing for a stopped text, so the broadcast stays under way, silent.
    EXPECT_TRUE(staysSilent(*speech));
    // No report for the interrupted text, so the loop does not start it again and isSpeaking stays
    // 1.
    EXPECT_EQ(reports.size(), 0);
    EXPECT_EQ(state().isSpeaking, 1);
    EXPECT_TRUE(broadcastControlsDisabled());

    // Pause then resume while interrupted: the resume starts the accompaniment again.
    click(w().按钮_暂停);
    click(w().按钮_暂停);
    EXPECT_TRUE(waitUntil([&] { return w().播放器2->player()->playState() == PlayStatePlaying; }));

    // Only stop ends the interrupted broadcast and re-enables the controls.
    click(w().按钮_停止);
    EXPECT_EQ(state().isSpeaking, 0);
    EXPECT_TRUE(broadcastControlsEnabled());
}

// ---- Text import ----

class ImportTest : public BroadcastTest {
protected:
    // Holds the import files and is removed together with the fixture.
    QTemporaryDir files;

    // Returns the path even when the file fails to open; the EXPECT records the failure and the
    // test goes on.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    void importAnswering(const QString& answer)
    {
        // Queues one answer, which the next file dialog returns when the import button is pressed.
        console->presenter.fileAnswers = {answer};
        click(w().按钮_导入);
    }
};

// Writes the byte-order mark (FF FE for little-endian, FE FF for big-endian), then splits each
// 16-bit code unit into its two bytes in that order. For example, 'A' (0x0041) becomes 41 00 in
// little-endian.
QByteArray utf16(const QString& text, bool littleEndian)
{
    // The explicit length 2 takes exactly the two mark bytes.
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF", 2);
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

TEST_F(ImportTest, TheFileIsDecodedIntoTheEditor)
{
    // Mixes CJK characters, a newline and ASCII, so every decoding is tested on both scripts.
    const QString text = QStringLiteral("欢迎光临，今日特价。\nWelcome!");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"utf-8", text.toUtf8(), text},
        {"utf-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {"utf-16 little-endian", utf16(text, true), text},
        {"utf-16 big-endian", utf16(text, false), text},
        // 欢迎光临 in GBK.
        {"gbk", QByteArray("\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9 OK"), QStringLiteral("欢迎光临 OK")},
        {"plain ascii", QByteArray("Sale today"), QStringLiteral("Sale today")},
        {"a zero ends the text", QByteArray("first\0second", 12), QStringLiteral("first")},
        {"a zero in utf-16 ends the text", utf16(QStringLiteral("前") + QChar(0) + QStringLiteral("后"), true),
         QStringLiteral("前")},
        {"an empty file", QByteArray(), QString()},
    };
    ASSERT_NO_FATAL_FAILURE(startConsole());
    // Numbers the file names so that each case writes a new file.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset text that each case must replace; for the empty file, the result must be empty.
        w().编辑框1->setPlainText(QStringLiteral("旧的文字"));
        importAnswering(writeFile(QStringLiteral("t%1.txt").arg(n++), c.bytes));
        EXPECT_EQ(w().编辑框1->toPlainText(), c.expected);
    }
    // Every dialog shown uses kind 0 and the filter *.txt|*.txt.
    ASSERT_FALSE(console->presenter.dialogs.isEmpty());
    for (const ShownDialog& d : console->presenter.dialogs) {
        EXPECT_EQ(d.kind, 0);
        EXPECT_EQ(d.filter, QStringLiteral("*.txt|*.txt"));
    }
    // No decodable case shows any message.
    EXPECT_TRUE(console->presenter.messages.isEmpty());
}

TEST_F(ImportTest, CancelAndUnreadableFilesKeepTheEditorText)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    const QString kept = QStringLiteral("操作员正在编辑的文字");
    struct Case {
        const char* name;
        QString answer;
        bool complains;
    };
    // Imported before each case, so the dialog always has an earlier answer and the editor has
    // held another text.
    const QString earlier = writeFile(QStringLiteral("earlier.txt"), QByteArray("earlier"));
    const Case cases[] = {
        {"cancelled after an earlier choice", QString(), false},
        {"a folder", files.path(), true},
        {"a file that is gone", files.filePath(QStringLiteral("missing.txt")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        importAnswering(earlier);
        ASSERT_EQ(w().编辑框1->toPlainText(), QStringLiteral("earlier"));
        w().编辑框1->setPlainText(kept);
        // Cleared so that only this case's messages are counted.
        console->presenter.messages.clear();
        importAnswering(c.answer);
        EXPECT_EQ(w().编辑框1->toPlainText(), kept);
        if (c.complains) {
            ASSERT_EQ(console->presenter.messages.size(), 1);
            EXPECT_EQ(console->presenter.messages[0].text, kUnreadable);
            EXPECT_EQ(console->presenter.messages[0].flags, 16);
        } else {
            EXPECT_TRUE(console->presenter.messages.isEmpty());
        }
    }
}

TEST_F(ImportTest, AnImportDuringABroadcastIsSpokenOnlyFromTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(startConsole());
    ASSERT_NO_FATAL_FAILURE(chooseFirstVoice());
    ASSERT_NO_FATAL_FAILURE(startBroadcast(kLongText));
    // Replaces the editor text during the broadcast, while spokenText keeps the long text taken at
    // start.
    importAnswering(writeFile(QStringLiteral("next.txt"), kShortText.toUtf8()));
    EXPECT_EQ(w().编辑框1->toPlainText(), kShortText);
    EXPECT_EQ(state().spokenText, kLongText);
    EXPECT_EQ(state().isSpeaking, 1);
}

}  // namespace

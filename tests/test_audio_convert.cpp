// The audio conversion window: its form, browsing, converting both ways with a chosen codec, and
// what the operator is told.
#include "audio/AudioConvertWindow.h"
#include "expected_codecs.h"
#include "support/Console.h"
#include "support/LogLines.h"
#include "support/PlayedSound.h"
#include "support/SmallTmpfs.h"
#include "support/TestSupport.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// The three texts the window hands to the presenter. The tests compare them exactly, so the
// window's wording and these constants must change together.
const QString kNoSource = QStringLiteral("未选择音频文件!");
const QString kConverted = QStringLiteral("音频文件转换成功!");
const QString kFailed = QStringLiteral("音频文件编码异常,转换失败!");

// Each test gets a fresh temporary folder and a ScriptedPresenter. The presenter records every
// dialog and message the window asks for and answers the file dialogs from fileAnswers, in the
// order the dialogs open.
class AudioConvertTest : public ::testing::Test {
protected:
    // Joins with '/', so a name may itself hold a folder, as "plain/new.mp3" and "gone/new.mp3" do
    // below.
    QString file(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // Chooses a codec by its name, as the operator does in the list.
    void chooseCodec(AudioConvertWindow& window, const QString& name)
    {
        // findText gives -1 when no item has exactly this name. A fatal assertion in a helper
        // returns only from the helper, so the test goes on, but the failure is still recorded.
        const int row = window.组合框2->findText(name);
        ASSERT_GE(row, 0) << name.toStdString();
        window.组合框2->setCurrentIndex(row);
    }

    // Picks the mode with the keyboard, which raises the list's item-chosen event.
    static void chooseMode(AudioConvertWindow& window, int item)
    {
        // Each key click moves the open list by one row, and the loops stop once the index
        // matches. Going from 0 to 1 takes one Down. The item must be a valid row, or a key that
        // cannot move the index leaves the loop running forever.
        while (window.组合框1->currentIndex() < item)
            QTest::keyClick(window.组合框1, Qt::Key_Down);
        while (window.组合框1->currentIndex() > item)
            QTest::keyClick(window.组合框1, Qt::Key_Up);
    }

    // Browses for source and converts into target (as typed in the save dialog); returns when
    // the conversion has ended and its result has been told (at once when none was started).
    void browseAndConvert(AudioConvertWindow& window, const QString& source, const QString& typedTarget)
    {
        // Two answers are queued. The first is taken by the open dialog that 按钮1 raises. The
        // second is taken by the save dialog that the convert click raises. An empty QString
        // stands for a cancelled dialog, as the later tests use it.
        presenter.fileAnswers << source << typedTarget;
        QTest::mouseClick(window.按钮1, Qt::LeftButton);
        clickConvertAndWait(window);
    }

    static void clickConvertAndWait(AudioConvertWindow& window)
    {
        // The wait allows 120 s. Because isConverting() is already false when no conversion was
        // started, a refused or cancelled convert returns at once.
        QTest::mouseClick(window.按钮3, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !window.isConverting(); }, 120000)) << "the conversion did not end";
    }

    // Declared before the presenter, so the folder outlives nothing that refers to it. Its
    // contents are removed with the fixture.
    QTemporaryDir dir;
    ScriptedPresenter presenter;
};

} // namespace

// A minimum size equal to the maximum size fixes the window's size, so the geometries in the table
// are absolute.
TEST_F(AudioConvertTest, FormShowsItsControlsAndTheConvertersCodecs)
{
    AudioConvertWindow window(&presenter);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("音频转换"));
    EXPECT_EQ(window.minimumSize(), QSize(559, 221));
    EXPECT_EQ(window.maximumSize(), QSize(559, 221));

    // One row per control, found by object name. A pointSize of 0 means the control must keep the
    // application's family and size. A red control must also be italic, and any other control must
    // not be.
    const struct {
        const char* name;
        QRect place;
        const char* text;
        int pointSize;  // 0: the application's default font
        bool red;
    } controls[] = {
        {"标签3", {104, 8, 168, 24}, "mp3与wav格式互转。", 9, true},
        {"标签1", {8, 43, 80, 24}, "转换模式：", 12, false},
        {"组合框1", {96, 40, 192, 29}, "mp3转wav", 12, false},
        {"标签4", {8, 80, 80, 24}, "编码列表：", 12, false},
        {"组合框2", {96, 77, 208, 29}, nullptr, 12, false},
        {"标签5", {312, 80, 232, 24}, "若音频转换后无法播放可尝试更改编码.", 9, true},
        {"标签2", {8, 112, 80, 24}, "欲转音频：", 12, false},
        {"编辑框1", {96, 112, 400, 25}, "", 12, false},
        {"按钮1", {504, 112, 40, 24}, "...", 0, false},
        {"按钮3", {336, 152, 160, 32}, "转换", 12, false},
    };
    // findChild looks the control up by its object name, so renaming a control in the window
    // breaks this lookup, not just the test's wording.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* control = window.findChild<QWidget*>(QString::fromUtf8(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), c.place);
        if (c.pointSize) {
            EXPECT_EQ(control->font().pointSize(), c.pointSize);
            EXPECT_TRUE(control->font().families().contains(QStringLiteral("微软雅黑")));
        } else {
            EXPECT_EQ(control->font().family(), QApplication::font().family());
            EXPECT_DOUBLE_EQ(control->font().pointSizeF(), QApplication::font().pointSizeF());
        }
        EXPECT_EQ(control->font().italic(), c.red);
        if (c.red) {
            EXPECT_EQ(control->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        }
        // The text is read according to the control's type, and a combo box gives its current
        // item. A null text (组合框2) skips this check, because its items are checked one by one
        // below.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(control))
            text = l->text();
        else if (auto* b = qobject_cast<QPushButton*>(control))
            text = b->text();
        else if (auto* e = qobject_cast<QLineEdit*>(control))
            text = e->text();
        else if (auto* box = qobject_cast<QComboBox*>(control))
            text = box->currentText();
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
    }
    // The source field is disabled, so it can only be filled by browsing.
    EXPECT_FALSE(window.编辑框1->isEnabled());
    EXPECT_EQ(window.组合框1->count(), 2);
    EXPECT_EQ(window.组合框1->itemText(1), QStringLiteral("wav转mp3"));
    EXPECT_TRUE(window.progressBar->isHidden());
    // A dialog kind of 0 is the open dialog, and 1 is the save dialog, as the conversion tests
    // show.
    EXPECT_EQ(window.通用对话框1->kind, 0);

    // The codec list: the converter's codecs in its order, item data the index, the first chosen.
    ASSERT_EQ(window.组合框2->count(), int(std::size(kExpectedCodecs)));
    // Each item's data must equal its row, so the row number and the stored value cannot drift
    // apart.
    for (int i = 0; i < window.组合框2->count(); ++i) {
        EXPECT_EQ(window.组合框2->itemText(i), QString::fromUtf8(kExpectedCodecs[i].name));
        EXPECT_EQ(window.组合框2->itemData(i).toInt(), i);
    }
    EXPECT_EQ(window.组合框2->currentIndex(), 0);
    EXPECT_EQ(window.组合框2->currentText(), QStringLiteral("Signed 16 bit PCM"));
}

// Mode 0 is mp3 to wav and mode 1 is wav to mp3. A typed name without an extension gets the
// target's default extension, so "song-out" is written as "song-out.wav" and "jingle" as
// "jingle.mp3". "talk.wav" stays as typed.
TEST_F(AudioConvertTest, FittingCodecConvertsEitherWayAndTellsSo)
{
    const struct {
        int mode;
        const char* source;
        int channels;
        const char* codec;
        const char* typed;     // as typed in the save dialog
        const char* expected;  // what is written
        const char* browseFilter;
        const char* targetFilter;
        const char* targetExt;
        int format;
    } cases[] = {
        {0, "song.mp3", 2, "Signed 16 bit PCM", "song-out", "song-out.wav", "*.mp3|*.mp3", "*.wav|*.wav", "wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {0, "talk.mp3", 1, "U-Law", "talk.wav", "talk.wav", "*.mp3|*.mp3", "*.wav|*.wav", "wav",
         SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {1, "jingle.wav", 2, "MPEG Layer III", "jingle", "jingle.mp3", "*.wav|*.wav", "*.mp3|*.mp3", "mp3",
         SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The presenter is shared across the cases, so its records are cleared before each window
        // is made.
        presenter.messages.clear();
        presenter.dialogs.clear();
        const QString source = file(QString::fromUtf8(c.source));
        ASSERT_TRUE(writeTone(source, 2.0, 44100, c.channels));

        AudioConvertWindow window(&presenter);
        chooseMode(window, c.mode);
        chooseCodec(window, QString::fromUtf8(c.codec));
        browseAndConvert(window, source, file(QString::fromUtf8(c.typed)));

        // Exactly two dialogs open per conversion: the open dialog with the source filter, then
        // the save dialog with the target filter and default extension.
        ASSERT_EQ(presenter.dialogs.size(), 2);
        EXPECT_EQ(presenter.dialogs[0].kind, 0);
        EXPECT_EQ(presenter.dialogs[0].filter, QString::fromUtf8(c.browseFilter));
        EXPECT_EQ(presenter.dialogs[1].kind, 1);
        EXPECT_EQ(presenter.dialogs[1].filter, QString::fromUtf8(c.targetFilter));
        EXPECT_EQ(presenter.dialogs[1].defaultExt, QString::fromUtf8(c.targetExt));
        ASSERT_EQ(presenter.messages.size(), 1);
        EXPECT_EQ(presenter.messages[0].text, kConverted);
        // Success is reported with MessageInfo, while a missing source is reported with
        // MessageError.
        EXPECT_EQ(presenter.messages[0].flags, int(MessageInfo));

        const QString target = file(QString::fromUtf8(c.expected));
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.channels, c.channels);
        // The tolerance is two frames of 1152 samples at 44.1 kHz, about 52 ms. It covers the
        // padding that MP3 coding adds or drops at either end.
        EXPECT_NEAR(audioLength(target), audioLength(source), 2 * 1152.0 / 44100);

        // Nothing is reset afterwards.
        EXPECT_EQ(window.编辑框1->text(), source);
        EXPECT_EQ(window.组合框1->currentIndex(), c.mode);
        EXPECT_EQ(window.组合框2->currentText(), QString::fromUtf8(c.codec));
        EXPECT_EQ(window.音频转换1.selectedCodec(), QString::fromUtf8(c.codec));
        EXPECT_TRUE(window.按钮3->isEnabled());
        EXPECT_TRUE(window.progressBar->isHidden());
    }
}

// The window as the toolbar opens it, with the codec it chose itself: an mp3 becomes a wav and a
// wav an mp3, and the console's own player plays each with its source's tone, level and length.
TEST_F(AudioConvertTest, CodecChosenAtOpeningConvertsBothWays)
{
    // The console is started first because the window under test here is opened from its toolbar
    // and talks through console.presenter.
    Console console;
    ASSERT_TRUE(console.start());
    const double seconds = 2.0;
    const struct {
        int mode;
        const char* source;
        int rate;
        int channels;
        double frequency;
        const char* typed;
        const char* target;
    } cases[] = {
        {0, "jingle.mp3", 44100, 2, 440.0, "jingle.wav", "jingle.wav"},
        {1, "announcement.wav", 8000, 1, 1000.0, "announcement", "announcement.mp3"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(writeTone(file(QString::fromUtf8(c.source)), seconds, c.rate, c.channels, c.frequency));

    // The toolbar entry opens the window as a modal dialog, so the test cannot act after
    // clickEntry. A 5 ms timer looks for the active modal widget and drives the window from
    // inside. The assertion right after clickEntry requires that this has happened.
    QString chosenAtOpening;
    bool opened = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* window = qobject_cast<AudioConvertWindow*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopped first, because clickConvertAndWait runs events while it waits and would
        // otherwise let the timer fire into a second run of this lambda.
        watch.stop();
        opened = true;
        // Read before any mode change, so it is the codec the window chose when it opened. It is
        // expected to be the first codec.
        chosenAtOpening = window->组合框2->currentText();
        for (const auto& c : cases) {
            chooseMode(*window, c.mode);
            // The answers go to console.presenter, because the toolbar's window was built with the
            // console's presenter, not the fixture's.
            console.presenter.fileAnswers << file(QString::fromUtf8(c.source)) << file(QString::fromUtf8(c.typed));
            QTest::mouseClick(window->按钮1, Qt::LeftButton);
            clickConvertAndWait(*window);
        }
        // Closing ends the modal dialog, so clickEntry returns and the checks below run.
        window->close();
    });
    watch.start();
    console.w().工具条1->clickEntry(4);

    ASSERT_TRUE(opened);
    EXPECT_EQ(chosenAtOpening, QStringLiteral("Signed 16 bit PCM"));
    ASSERT_EQ(console.presenter.messages.size(), 2);
    for (const ShownMessage& message : console.presenter.messages)
        EXPECT_EQ(message.text, kConverted);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Each target is played through the console's player. Its rate, channels and length must
        // match the source within 20 ms, its level must be within 1 dB of a sine of amplitude 0.5,
        // and its tone within 1% (440 ± 4.4 Hz, 1000 ± 10 Hz).
        const PlayedSound played = playThroughMediaPlayer(file(QString::fromUtf8(c.target)));
        ASSERT_TRUE(played.ended);
        EXPECT_EQ(played.rate, c.rate);
        // This is a fatal assertion, because the loop below indexes levelDb and frequency by the
        // played channel count.
        ASSERT_EQ(played.channels, c.channels);
        EXPECT_NEAR(played.seconds, seconds, 0.02);
        for (int ch = 0; ch < played.channels; ++ch) {
            EXPECT_NEAR(played.levelDb[ch], sineLevelDb(0.5), 1.0);
            EXPECT_NEAR(played.frequency[ch], c.frequency, c.frequency * 0.01);
        }
    }
}

namespace {

// The system's own wording for an errno value, decoded in the local 8-bit encoding. The expected
// log words thus follow the locale that strerror uses.
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Each failure is told with the one failure message, leaves the window ready for another try and
// the folder as it was (no target, no temporary, an existing target untouched), and is logged in
// the converter's category with its reason.
TEST_F(AudioConvertTest, ConversionThatFailsSaysSoLogsWhyAndLeavesTargetsAsTheyWere)
{
    // The sources cover one case each: 96 kHz stereo, six channels, 10 s of stereo long enough to
    // outgrow the size limit, and two files that hold only text.
    const QString hiRate = file(QStringLiteral("studio.wav"));
    ASSERT_TRUE(writeTone(hiRate, 1.0, 96000, 2));
    const QString surround = file(QStringLiteral("surround.wav"));
    ASSERT_TRUE(writeTone(surround, 1.0, 48000, 6));
    const QString programme = file(QStringLiteral("programme.wav"));
    ASSERT_TRUE(writeTone(programme, 10.0, 44100, 2));
    const QString notSound = file(QStringLiteral("notes.wav"));
    const QString plainFile = file(QStringLiteral("plain"));
    for (const QString& path : {notSound, plainFile}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("only words, no sound\n");
    }
    // An existing file with known bytes serves as a target, so the test can prove that a failed
    // conversion leaves it byte for byte.
    const QString existing = file(QStringLiteral("kept.mp3"));
    const QByteArray earlier("the operator's earlier mp3");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    const struct {
        const char* what;
        QString source;
        const char* codec;
        QString target;
        QStringList reason;   // words of the log line
        // When nonzero, this is a cap on the size of any file the process writes, held only while
        // converting. At 16 KiB, the mp3 of 10 s of programme cannot fit, and EFBIG is expected in
        // the log.
        rlim_t fileSizeLimit; // 0: none
    } cases[] = {
        {"an mp3 takes no 96 kHz", hiRate, "Signed 16 bit PCM", file(QStringLiteral("new.mp3")),
         {QStringLiteral("96000 Hz")}, 0},
        {"nor at a constant bit rate", hiRate, "MPEG Layer III", existing, {QStringLiteral("96000 Hz")}, 0},
        {"an mp3 takes two channels at most", surround, "Signed 16 bit PCM", file(QStringLiteral("new.mp3")),
         {QStringLiteral("1 or 2 channels"), QStringLiteral("has 6")}, 0},
        {"a file named .wav that holds no sound", notSound, "A-Law", existing,
         {QStringLiteral("source cannot be read")}, 0},
        {"a target folder that is a plain file", programme, "Signed 16 bit PCM",
         file(QStringLiteral("plain/new.mp3")), {systemWords(ENOTDIR)}, 0},
        {"a target folder that is not there", programme, "Signed 16 bit PCM",
         file(QStringLiteral("gone/new.mp3")), {systemWords(ENOENT)}, 0},
        {"a target that cannot grow (as on a full disk)", programme, "MPEG Layer III",
         file(QStringLiteral("new.mp3")), {systemWords(EFBIG)}, 16 * 1024},
    };
    // The listing includes hidden entries, so a temporary file left behind by a failed conversion
    // would show as a difference.
    const QStringList entriesBefore
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        presenter.messages.clear();
        LogLines log;
        AudioConvertWindow window(&presenter);
        // Every case converts wav to mp3, so the open dialog filters on wav and each target is an
        // mp3.
        chooseMode(window, 1);
        chooseCodec(window, QString::fromUtf8(c.codec));
        {
            // The limit lives only in this block. It is lifted as soon as the conversion has been
            // waited for, so reading and checking the files below is not capped.
            std::unique_ptr<FileSizeLimit> limit;
            if (c.fileSizeLimit)
                limit = std::make_unique<FileSizeLimit>(c.fileSizeLimit);
            browseAndConvert(window, c.source, c.target);
        }
        ASSERT_EQ(presenter.messages.size(), 1);
        EXPECT_EQ(presenter.messages[0].text, kFailed);
        EXPECT_EQ(presenter.messages[0].flags, int(MessageInfo));
        // On failure, everything logged in the category is printed, to show what the reason
        // actually was.
        EXPECT_TRUE(log.has("corvala.convert", c.reason)) << log.of("corvala.convert").toStdString();
        // The window stays as it was, ready for another try.
        EXPECT_EQ(window.编辑框1->text(), c.source);
        EXPECT_EQ(window.组合框2->currentText(), QString::fromUtf8(c.codec));
        EXPECT_TRUE(window.组合框2->isEnabled());
        EXPECT_TRUE(window.按钮3->isEnabled());
        // Nothing new in the folder, hidden or not.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  entriesBefore);
        // This check runs in every case, including those whose target is a new name, so no case
        // may touch the kept file.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), earlier);
    }
}

TEST_F(AudioConvertTest, ConvertNeedsASourceAndATarget)
{
    AudioConvertWindow window(&presenter);
    // With no source, convert shows the error at once and opens no dialog at all.
    QTest::mouseClick(window.按钮3, Qt::LeftButton);
    ASSERT_EQ(presenter.messages.size(), 1);
    EXPECT_EQ(presenter.messages[0].text, kNoSource);
    EXPECT_EQ(presenter.messages[0].flags, int(MessageError));
    EXPECT_TRUE(presenter.dialogs.isEmpty());

    // A cancelled save dialog converts nothing and says nothing.
    const QString source = file(QStringLiteral("a.mp3"));
    ASSERT_TRUE(writeTone(source, 1.0));
    presenter.messages.clear();
    // An empty answer cancels the save dialog. Both dialogs were still opened, but nothing is
    // shown, and the folder holds only the source (files and hidden ones alike).
    browseAndConvert(window, source, QString());
    EXPECT_EQ(presenter.dialogs.size(), 2);
    EXPECT_TRUE(presenter.messages.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.mp3")});
}

TEST_F(AudioConvertTest, BrowsingAndModeChangesFillAndEmptyTheSource)
{
    AudioConvertWindow window(&presenter);
    const QString first = file(QStringLiteral("first.mp3"));
    // The second, empty answer is left queued for the cancelled browse below.
    presenter.fileAnswers << first << QString();
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    EXPECT_EQ(window.编辑框1->text(), first);
    // The dialog keeps no name after a browse, so a cancel is seen as one.
    EXPECT_TRUE(window.通用对话框1->fileName.isEmpty());

    QTest::mouseClick(window.按钮1, Qt::LeftButton);  // cancelled
    EXPECT_EQ(window.编辑框1->text(), first);

    // Switching mode empties the source, since a file of the old type no longer fits the new mode.
    chooseMode(window, 1);
    EXPECT_TRUE(window.编辑框1->text().isEmpty());

    presenter.fileAnswers << file(QStringLiteral("second.wav"));
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    // After the switch to mode 1, the browse filters on wav files.
    EXPECT_EQ(presenter.dialogs.last().filter, QStringLiteral("*.wav|*.wav"));
    EXPECT_EQ(window.编辑框1->text(), file(QStringLiteral("second.wav")));
    chooseMode(window, 0);
    EXPECT_TRUE(window.编辑框1->text().isEmpty());
}

TEST_F(AudioConvertTest, SecondConversionOffersThePreviousTarget)
{
    const QString source = file(QStringLiteral("voice.mp3"));
    ASSERT_TRUE(writeTone(source, 1.0, 22050, 1));
    const QString target = file(QStringLiteral("voice.wav"));
    AudioConvertWindow window(&presenter);
    browseAndConvert(window, source, target);
    ASSERT_EQ(presenter.messages.last().text, kConverted);

    // No browse this time, so only the save answer is queued. The save dialog offers the previous
    // target, and answering with it overwrites that file with the A-Law coding.
    chooseCodec(window, QStringLiteral("A-Law"));
    presenter.fileAnswers << target;
    clickConvertAndWait(window);
    EXPECT_EQ(presenter.dialogs.last().kind, 1);
    EXPECT_EQ(presenter.dialogs.last().currentName, target);
    EXPECT_EQ(presenter.messages.last().text, kConverted);
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(target).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_ALAW);

    // A browse after a conversion is an open dialog with the mode's filter again.
    presenter.fileAnswers << QString();
    QTest::mouseClick(window.按钮1, Qt::LeftButton);
    EXPECT_EQ(presenter.dialogs.last().kind, 0);
    EXPECT_EQ(presenter.dialogs.last().filter, QStringLiteral("*.mp3|*.mp3"));
}

// The click on "转换" returns while the conversion runs: the window handles its events meanwhile
// (its progress is drawn), shows that it is busy and refuses to close; the result is told once
// the worker is done, with the window ready again.
TEST_F(AudioConvertTest, ConversionRunsWhileTheWindowHandlesItsEventsAndTellsItsResultAtTheEnd)
{
    // Long enough that encoding takes a noticeable while.
    const QString source = file(QStringLiteral("long.wav"));
    // 30 s of stereo, so the mp3 encoding lasts long enough to observe the window mid-way.
    ASSERT_TRUE(writeTone(source, 30.0, 44100, 2));
    const QString target = file(QStringLiteral("long.mp3"));

    AudioConvertWindow window(&presenter);
    window.show();
    chooseMode(window, 1);
    chooseCodec(window, QStringLiteral("MPEG Layer III"));
    presenter.fileAnswers << source << target;
    QTest::mouseClick(window.按钮1, Qt::LeftButton);

    // Collects every conversionEnded value. Exactly one true is expected.
    QList<bool> ended;
    QObject::connect(&window, &AudioConvertWindow::conversionEnded, [&](bool converted) { ended << converted; });
    bool convertingWhenTold = true;
    bool inputWhenTold = false;
    // Runs while the result message is open, recording whether the window had already left its
    // busy state and re-enabled its inputs before telling the result.
    presenter.whileOpen = [&] {
        convertingWhenTold = window.isConverting();
        inputWhenTold = window.按钮3->isEnabled() && window.组合框1->isEnabled();
    };
    // What the progress bar showed while it was shown.
    QList<int> drawn;
    // Only values set while the bar is visible count. At least one strictly between 0 and 100
    // shows that progress was drawn mid-conversion, not just at the ends.
    QObject::connect(window.progressBar, &QProgressBar::valueChanged, [&](int value) {
        if (window.progressBar->isVisible())
            drawn << value;
    });
    // Returns with the conversion still running. The checks below hold only because the work goes
    // on in the background.
    QTest::mouseClick(window.按钮3, Qt::LeftButton);

    // Back from the click with the conversion under way.
    EXPECT_TRUE(window.isConverting());
    EXPECT_TRUE(presenter.messages.isEmpty());
    EXPECT_FALSE(window.按钮3->isEnabled());
    EXPECT_FALSE(window.按钮1->isEnabled());
    EXPECT_FALSE(window.组合框1->isEnabled());
    EXPECT_FALSE(window.组合框2->isEnabled());
    EXPECT_TRUE(window.progressBar->isVisible());
    // The close box, Escape and any other ending do nothing until the conversion has ended.
    EXPECT_FALSE(window.close());
    QTest::keyClick(&window, Qt::Key_Escape);
    window.accept();
    EXPECT_TRUE(window.isVisible());

    // Waits up to 120 s for the window's own end signal, not for a message.
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 120000));
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](int v) { return v > 0 && v < 100; }))
        << "no progress was drawn while converting";

    EXPECT_EQ(ended, QList<bool>{true});
    ASSERT_EQ(presenter.messages.size(), 1);
    EXPECT_EQ(presenter.messages[0].text, kConverted);
    EXPECT_FALSE(convertingWhenTold);
    EXPECT_TRUE(inputWhenTold);
    EXPECT_TRUE(window.progressBar->isHidden());
    EXPECT_NEAR(audioLength(target), 30.0, 2 * 1152.0 / 44100);
    // Now it closes.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());

    // A window that its owner ends while it converts waits for the conversion; nothing is told.
    const QString second = file(QStringLiteral("second.mp3"));
    {
        // Destroyed at the end of this block while still converting. The message count stays at
        // one, and the second mp3 has its full length, so the conversion still finished.
        AudioConvertWindow going(&presenter);
        chooseMode(going, 1);
        presenter.fileAnswers << source << second;
        QTest::mouseClick(going.按钮1, Qt::LeftButton);
        QTest::mouseClick(going.按钮3, Qt::LeftButton);
        ASSERT_TRUE(going.isConverting());
    }
    processEventsFor(100);
    EXPECT_EQ(presenter.messages.size(), 1);
    EXPECT_NEAR(audioLength(second), 30.0, 2 * 1152.0 / 44100);
}

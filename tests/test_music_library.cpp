// The music library as the console loads it from the data store, and the music panel's playback:
// the list, the accompaniment list, the panel playlist and the music folder after start-up, and
// what a double click and the panel player's start do.
#include "test_music_fixture.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "support/Console.h"
#include "ui/PlayerBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QUuid>

#include <gtest/gtest.h>

using namespace musictest;

TEST(MusicLibraryLoad, EmptyTableLeavesEveryMirrorEmpty)
{
    Console c;
    ASSERT_TRUE(c.start());
    MainWindow& w = c.w();
    EXPECT_EQ(w.超级列表框1->rowCount(), 0);
    EXPECT_EQ(w.组合框2->count(), 0);
    EXPECT_EQ(w.组合框2->currentIndex(), -1);
    EXPECT_TRUE(playlistPaths(w.播放器1->player()).isEmpty());
    EXPECT_TRUE(folderEntries(c.run.musicFolder()).isEmpty());
}

TEST(MusicLibraryLoad, MirrorsTheTableInIdOrderAndWritesMissingFiles)
{
    const QByteArray a = toneBytes(0.3, 330), b = toneBytes(0.3, 440, QStringLiteral("mp3")),
                     c3 = toneBytes(0.3, 550);
    Console c([&](TempRunDir& run) {
        ASSERT_TRUE(storeTracks(run.dataStorePath(),
                                {{3, QStringLiteral("c"), QStringLiteral("wav"), QStringLiteral("00：0"), c3},
                                 {1, QStringLiteral("a"), QStringLiteral("wav"), QStringLiteral("00：45"), a},
                                 {4, QStringLiteral("空白"), QStringLiteral("wav"), QStringLiteral("00：5"), {}},
                                 {2, QStringLiteral("b"), QStringLiteral("mp3"), QStringLiteral("01：01"), b}}));
    });
    ASSERT_TRUE(c.start());
    MainWindow& w = c.w();
    const QString folder = c.run.musicFolder();

    EXPECT_EQ(listColumn(w.超级列表框1, 0), QStringList({"", "", "", ""}));
    EXPECT_EQ(listColumn(w.超级列表框1, 1), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(listColumn(w.超级列表框1, 2), QStringList({"a", "b", "c", "空白"}));
    EXPECT_EQ(listColumn(w.超级列表框1, 3), QStringList({"00：45", "01：01", "未知", "00：5"}));
    EXPECT_EQ(listColumn(w.超级列表框1, 4), QStringList({"wav", "mp3", "wav", "wav"}));
    EXPECT_EQ(comboEntries(w.组合框2), QStringList({"a.wav", "b.mp3", "c.wav", "空白.wav"}));
    EXPECT_EQ(playlistPaths(w.播放器1->player()),
              QStringList({folder + "a.wav", folder + "b.mp3", folder + "c.wav", folder + "空白.wav"}));
    EXPECT_EQ(w.超级列表框1->selectedRow(), -1);

    // Each missing file is written whole from its stored bytes, an empty record as an empty file,
    // and nothing else is left in the folder (no temporary files).
    EXPECT_EQ(folderEntries(folder), QStringList({"a.wav", "b.mp3", "c.wav", "空白.wav"}));
    EXPECT_EQ(fileBytes(folder + "a.wav"), a);
    EXPECT_EQ(fileBytes(folder + "b.mp3"), b);
    EXPECT_EQ(fileBytes(folder + "c.wav"), c3);
    EXPECT_TRUE(QFileInfo(folder + "空白.wav").isFile());
    EXPECT_EQ(QFileInfo(folder + "空白.wav").size(), 0);

    // Showing "未知" leaves the stored text as it was.
    const QList<StoredRow> rows = storedRows(c.run.dataStorePath());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].duration, QStringLiteral("00：0"));
}

TEST(MusicLibraryLoad, FolderFilesAreACacheThatIsNeverOverwritten)
{
    const QByteArray first = toneBytes(0.2, 300), second = toneBytes(0.2, 600),
                     stored = toneBytes(0.2, 900), onDisk = toneBytes(0.2, 1200);
    Console c([&](TempRunDir& run) {
        ASSERT_TRUE(QDir().mkpath(run.musicFolder()));
        ASSERT_TRUE(writeBytes(run.musicFolder() + "kept.wav", onDisk));
        ASSERT_TRUE(storeTracks(run.dataStorePath(),
                                {{1, QStringLiteral("same"), QStringLiteral("wav"), QStringLiteral("00：1"), first},
                                 {2, QStringLiteral("same"), QStringLiteral("wav"), QStringLiteral("00：2"), second},
                                 {3, QStringLiteral("kept"), QStringLiteral("wav"), QStringLiteral("00：3"), stored}}));
    });
    ASSERT_TRUE(c.start());
    MainWindow& w = c.w();
    const QString folder = c.run.musicFolder();

    // Two rows of one name and extension share the file that the first of them wrote.
    EXPECT_EQ(fileBytes(folder + "same.wav"), first);
    // A file already in the folder stays as it was, although the stored bytes differ.
    EXPECT_EQ(fileBytes(folder + "kept.wav"), onDisk);
    EXPECT_EQ(comboEntries(w.组合框2), QStringList({"same.wav", "same.wav", "kept.wav"}));
    EXPECT_EQ(playlistPaths(w.播放器1->player()),
              QStringList({folder + "same.wav", folder + "same.wav", folder + "kept.wav"}));
    EXPECT_EQ(listColumn(w.超级列表框1, 1), QStringList({"1", "2", "3"}));

    // A later load with the files present writes nothing: a changed folder file stays changed.
    ASSERT_TRUE(writeBytes(folder + "same.wav", onDisk));
    appState().mediaController->loadMusicLibrary();
    EXPECT_EQ(fileBytes(folder + "same.wav"), onDisk);
    EXPECT_EQ(w.超级列表框1->rowCount(), 3);
}

TEST(MusicLibraryLoad, NamesThatWouldReachOutsideTheFolderWriteNoFile)
{
    // A unique stem, so that a file written outside the folder is found and cannot be an old one.
    const QString stem = QStringLiteral("corvala-escape-") + QUuid::createUuid().toString(QUuid::Id128);
    struct Case {
        QString name;
        QString extension;
    };
    const Case cases[] = {
        {"../" + stem, "wav"},
        {"../../" + stem, "wav"},
        {"sub/" + stem, "wav"},
        {"back\\" + stem, "wav"},
        {stem, "wav/../../" + stem},
        {"", ""},      // the folder itself
        {".", ""},     // its parent
        {"", "."},
    };
    const QByteArray bytes = toneBytes(0.2, 440);
    Console c([&](TempRunDir& run) {
        QList<Track> tracks;
        int id = 1;
        for (const Case& k : cases)
            tracks.append({id++, k.name, k.extension, QStringLiteral("00：1"), bytes});
        tracks.append({id, QStringLiteral("fine"), QStringLiteral("wav"), QStringLiteral("00：1"), bytes});
        ASSERT_TRUE(storeTracks(run.dataStorePath(), tracks));
    });
    ASSERT_TRUE(c.start());
    MainWindow& w = c.w();
    const QString folder = c.run.musicFolder();
    const QDir runDir(c.run.path());
    QDir parent = runDir;
    ASSERT_TRUE(parent.cdUp());

    // Only the sound name got its file; nothing reached the run directory, its parent or a
    // folder inside the music folder.
    EXPECT_EQ(folderEntries(folder), QStringList({"fine.wav"}));
    EXPECT_EQ(fileBytes(folder + "fine.wav"), bytes);
    for (const QDir& dir : {runDir, parent})
        EXPECT_TRUE(dir.entryList({stem + "*"}, QDir::AllEntries | QDir::Hidden).isEmpty()) << dir.path().toStdString();
    EXPECT_FALSE(QFileInfo::exists(c.run.path() + "/.wav"));

    // The rows stay as stored, so the operator still sees (and can delete) every track.
    const int n = int(std::size(cases));
    ASSERT_EQ(w.超级列表框1->rowCount(), n + 1);
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(w.超级列表框1->cellText(r, 2), cases[r].name);
        EXPECT_EQ(w.超级列表框1->cellText(r, 4), cases[r].extension);
    }
    EXPECT_EQ(w.组合框2->count(), n + 1);
}

// A library of three tracks long enough to be playing while the test looks.
class MusicPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray tone = toneBytes(6, 440);
        console = std::make_unique<Console>([&](TempRunDir& run) {
            ASSERT_TRUE(storeTracks(run.dataStorePath(),
                                    {{1, QStringLiteral("a"), QStringLiteral("wav"), QStringLiteral("00：6"), tone},
                                     {2, QStringLiteral("b"), QStringLiteral("wav"), QStringLiteral("00：6"), tone},
                                     {3, QStringLiteral("a"), QStringLiteral("mp3"), QStringLiteral("00：6"),
                                      toneBytes(6, 660, QStringLiteral("mp3"))},
                                     {4, QStringLiteral("it's"), QStringLiteral("wav"), QStringLiteral("00：6"), tone}}));
        });
        ASSERT_TRUE(console->start());
        folder = console->run.musicFolder();
    }
    void TearDown() override
    {
        if (console && console->window)
            console->w().播放器1->player()->controls().stop();
    }
    MainWindow& w() { return console->w(); }

    std::unique_ptr<Console> console;
    QString folder;
};

TEST_F(MusicPlayback, DoubleClickQueuesFromTheRowOnAndAroundToTheRowBefore)
{
    struct Case {
        int row;
        QStringList files;
    };
    const Case cases[] = {
        {0, {"a.wav", "b.wav", "a.mp3", "it's.wav"}},
        {3, {"it's.wav", "a.wav", "b.wav", "a.mp3"}},
        {1, {"b.wav", "a.mp3", "it's.wav", "a.wav"}},
    };
    for (const Case& k : cases) {
        QStringList expected;
        for (const QString& f : k.files)
            expected << folder + f;
        doubleClickRow(w().超级列表框1, k.row);
        EXPECT_EQ(playlistPaths(w().播放器1->player()), expected) << "row " << k.row;
        EXPECT_TRUE(waitUntil([&] { return w().播放器1->player()->playState() == PlayStatePlaying; })) << "row " << k.row;
        EXPECT_EQ(w().播放器1->player()->currentMedia().path(), expected.first());
        w().播放器1->player()->controls().stop();
        ASSERT_TRUE(waitUntil([&] { return w().播放器1->player()->playState() != PlayStatePlaying; }));
    }
}

TEST_F(MusicPlayback, DoubleClickStartsTheClickedRowWhileTheListIsPlaying)
{
    ListView* list = w().超级列表框1;
    MediaPlayer* player = w().播放器1->player();
    doubleClickRow(list, 0);
    ASSERT_TRUE(waitUntil([&] { return player->playState() == PlayStatePlaying; }));
    player->controls().next();
    ASSERT_TRUE(waitUntil([&] {
        return player->currentMedia().name() == QLatin1String("b") && player->playState() == PlayStatePlaying
            && list->selectedRow() == 1 && player->controls().currentPosition() > 0.3;
    }));

    // The second row plays; the first row's list puts it back in the same place, yet the first
    // track is the one that plays.
    doubleClickRow(list, 0);
    EXPECT_TRUE(waitUntil([&] {
        return player->currentMedia().name() == QLatin1String("a") && player->playState() == PlayStatePlaying
            && list->selectedRow() == 0;
    }));
    EXPECT_EQ(player->currentMedia().path(), folder + "a.wav");

    // A double click on the playing row starts it again from its start, also when it is paused.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "playing");
        ASSERT_TRUE(waitUntil([&] { return player->controls().currentPosition() > 1.0; }));
        if (paused) {
            player->controls().pause();
            ASSERT_EQ(player->playState(), PlayStatePaused);
        }
        doubleClickRow(list, 0);
        EXPECT_TRUE(waitUntil([&] {
            return player->playState() == PlayStatePlaying && player->controls().currentPosition() < 0.5;
        })) << player->controls().currentPosition();
        EXPECT_EQ(player->currentMedia().path(), folder + "a.wav");
        EXPECT_EQ(list->selectedRow(), 0);
    }
}

TEST_F(MusicPlayback, DoubleClickWithoutASelectedRowDoesNothing)
{
    const QStringList loaded = playlistPaths(w().播放器1->player());
    ASSERT_EQ(w().超级列表框1->selectedRow(), -1);
    emit w().超级列表框1->rowDoubleClicked();
    processEventsFor(300);
    EXPECT_EQ(playlistPaths(w().播放器1->player()), loaded);
    EXPECT_NE(w().播放器1->player()->playState(), PlayStatePlaying);
}

TEST_F(MusicPlayback, ThePlayingTrackIsSelectedByItsNameAndTheListTakesTheFocus)
{
    ListView* list = w().超级列表框1;
    doubleClickRow(list, 3);
    ASSERT_TRUE(waitUntil([&] { return w().播放器1->player()->playState() == PlayStatePlaying; }));
    EXPECT_EQ(list->selectedRow(), 3);

    // Moving on to the next entry (a.wav) selects its row; the focus is given to the list.
    w().按钮_添加音乐->setFocus();
    w().播放器1->player()->controls().next();
    EXPECT_TRUE(waitUntil([&] { return list->selectedRow() == 0; }));
    EXPECT_EQ(w().focusWidget(), list);

    // a.mp3 carries the same name as a.wav: the first row of that name is the one selected.
    list->setSelectedRow(1);
    doubleClickRow(list, 2);
    EXPECT_TRUE(waitUntil([&] {
        return w().播放器1->player()->playState() == PlayStatePlaying
            && w().播放器1->player()->currentMedia().path() == folder + "a.mp3" && list->selectedRow() == 0;
    }));
}

TEST_F(MusicPlayback, StartingThePanelSilencesABroadcastThatStaysInterrupted)
{
    MainWindow& mw = w();
    // An accompaniment far longer than the test's waits, so that only a stop ends it.
    ASSERT_TRUE(storeTracks(console->run.dataStorePath(),
                            {{5, QStringLiteral("long"), QStringLiteral("wav"), QStringLiteral("02：00"),
                              toneBytes(120, 220)}}));
    appState().mediaController->loadMusicLibrary();
    ASSERT_EQ(mw.组合框2->itemText(4), QStringLiteral("long.wav"));

    // A broadcast under way, looping so that it stays under way whether or not the engine
    // reports an end for the text that the panel stops.
    ASSERT_GT(mw.组合框1->count(), 0) << "no voice installed";
    mw.组合框1->setCurrentIndex(0);
    mw.组合框2->setCurrentIndex(4);
    mw.编辑框1->setPlainText(QStringLiteral("背景音乐测试。").repeated(40));
    mw.选择框1->setChecked(true);
    QTest::mouseClick(mw.按钮_播放, Qt::LeftButton);
    ASSERT_EQ(appState().isSpeaking, 1);
    ASSERT_TRUE(waitUntil([&] { return mw.播放器2->player()->playState() == PlayStatePlaying; }));

    doubleClickRow(mw.超级列表框1, 0);
    ASSERT_TRUE(waitUntil([&] { return mw.播放器1->player()->playState() == PlayStatePlaying; }));
    EXPECT_TRUE(waitUntil([&] { return mw.播放器2->player()->playState() == PlayStateStopped; }));
    // Interrupted: silent, but still under way until its own stop or end.
    EXPECT_EQ(appState().isSpeaking, 1);
    EXPECT_FALSE(mw.按钮_播放->isEnabled());
    EXPECT_FALSE(mw.组合框1->isEnabled());
    EXPECT_FALSE(mw.组合框2->isEnabled());

    QTest::mouseClick(mw.按钮_停止, Qt::LeftButton);
    EXPECT_EQ(appState().isSpeaking, 0);
    EXPECT_TRUE(mw.按钮_播放->isEnabled());
}

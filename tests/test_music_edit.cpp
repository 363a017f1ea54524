// Changing the music library from the panel: adding a file through the dialog, deleting,
// clearing and moving tracks, with the data store, the list and the music folder checked after.
#include "test_music_fixture.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "music/MusicPanel.h"
#include "support/Console.h"
#include "ui/PlayerBar.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>

#include <gtest/gtest.h>

using namespace musictest;

namespace {
// The exact prompts the panel must show, compared whole against what the scripted presenter
// records: a missing selection, the delete and clear confirmations, and the two ways an add can
// fail.
const QString kNoSelection = QStringLiteral("请选择背景音乐后再使用本功能!");
const QString kConfirmDelete = QStringLiteral("删除后将不能被恢复,请确认是否继续删除!");
const QString kConfirmClear = QStringLiteral("将清空列表,请确认是否继续操作,删除后将不能被恢复!");
const QString kUnreadable = QStringLiteral("操作错误，音乐文件无法读取，添加失败！");
const QString kNotStored = QStringLiteral("操作错误，音乐无法存入数据库，添加失败！");

// Ids of the stored rows in the order storedRows returns them, so a test can check both which ids
// exist and where each sits.
QList<qint64> storedIds(const QString& dbPath)
{
    QList<qint64> ids;
    for (const StoredRow& r : storedRows(dbPath))
        ids << r.id;
    return ids;
}

// Each stored row as name, a dot, then extension; a row stored with no extension still gets the
// dot, as "bare." shows further down.
QStringList storedNames(const QString& dbPath)
{
    QStringList names;
    for (const StoredRow& r : storedRows(dbPath))
        names << r.name + "." + r.extension;
    return names;
}
}

// The table pins the console's form as it stands: under a minute the seconds carry no leading
// zero, a whole 60 stays in the seconds field, from 61 on both fields have two digits (61 gives
// 01：01), and minutes widen past two digits (6000 gives 100：00).
TEST(MusicDurationText, FollowsTheConsolesMinutesAndSecondsForm)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00：0"},   {5, "00：5"},    {45, "00：45"},   {60, "00：60"},   {61, "01：01"},
        {150, "02：30"}, {600, "10：00"}, {3599, "59：59"}, {3600, "60：00"}, {6000, "100：00"},
        {60061, "1001：01"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(MusicPanel::durationText(k.seconds), QString::fromUtf8(k.text)) << k.seconds;
}

// A console whose library holds one stored track, and a folder of files to add.
class MusicAdding : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda seeds the data store before the console starts, so the library opens holding
        // one track with id 7; every add below is then expected to take the next id, 8, 9 and so
        // on.
        console = std::make_unique<Console>([&](TempRunDir& run) {
            ASSERT_TRUE(storeTracks(run.dataStorePath(), {{7, QStringLiteral("old"), QStringLiteral("wav"),
                                                           QStringLiteral("00：1"), toneBytes(1, 300)}}));
        });
        ASSERT_TRUE(console->start());
    }
    MainWindow& w() { return console->w(); }
    QString db() const { return console->run.dataStorePath(); }
    // A tone file of that name in the files folder.
    QString makeFile(const QString& fileName, double seconds)
    {
        // The tone is always written as source.wav and then renamed, so names such as a.flac or
        // noext still hold the same audio; an empty result tells the caller the file could not be
        // made.
        const QString wav = files.filePath(QStringLiteral("source.wav"));
        QFile::remove(wav);
        if (!writeTone(wav, seconds, 8000, 1, 500))
            return {};
        const QString path = files.filePath(fileName);
        QFile::remove(path);
        return QFile::rename(wav, path) ? path : QString();
    }
    // A failed addTrack stops the calling test here; the cancel case passes an empty path.
    void add(const QString& path) { ASSERT_TRUE(addTrack(w(), console->presenter, path)); }

    std::unique_ptr<Console> console;
    QTemporaryDir files;
};

TEST_F(MusicAdding, StoresTheTrackThenShowsItAndTheNextLoadBringsItsFile)
{
    const struct {
        const char* fileName;
        double seconds;
        const char* name;
        const char* extension;
        const char* duration;
    } cases[] = {
        {"live.at.home.wav", 2, "live.at.home", "wav", "00：2"},
        {"it's.wav", 61, "it's", "wav", "01：01"},
        {"a.flac", 1, "a", "flac", "00：1"},
        {"noext", 1, "noext", "", "00：1"},
    };
    // The music folder the next load fills, used to check that an add alone writes nothing there.
    const QString folder = console->run.musicFolder();
    int expectedRows = 1;
    qint64 expectedId = 7;
    // The player's queue before any add; each case appends its own path, so order and count are
    // checked together.
    QStringList playlist = playlistPaths(w().播放器1->player());
    for (const auto& k : cases) {
        const QString name = QString::fromUtf8(k.name), extension = QString::fromUtf8(k.extension);
        const QString path = makeFile(QString::fromUtf8(k.fileName), k.seconds);
        ASSERT_FALSE(path.isEmpty());
        add(path);
        ++expectedRows;
        ++expectedId;
        SCOPED_TRACE(k.fileName);

        // A successful add shows no message, and the last dialog recorded is the one that offered
        // the file.
        ASSERT_TRUE(console->presenter.messages.isEmpty());
        const ShownDialog dialog = console->presenter.dialogs.last();
        EXPECT_EQ(dialog.kind, 0);
        EXPECT_EQ(dialog.filter, QStringLiteral("*.mp3;*.wav|*.mp3;*.wav"));

        // Stored whole, under the name split at the last dot, last in the library's order.
        const QList<StoredRow> rows = storedRows(db());
        // One row per add: the seeded row plus one for each case so far, the newest last with an
        // id one above the one before.
        ASSERT_EQ(rows.size(), expectedRows);
        EXPECT_EQ(rows.last().id, expectedId);
        EXPECT_EQ(rows.last().name, name);
        EXPECT_EQ(rows.last().extension, extension);
        EXPECT_EQ(rows.last().duration, QString::fromUtf8(k.duration));
        // The stored bytes are the whole chosen file, byte for byte.
        EXPECT_EQ(rows.last().bytes, fileBytes(path));

        // Shown as the new last row and queued from the chosen file itself.
        ListView* list = w().超级列表框1;
        ASSERT_EQ(list->rowCount(), expectedRows);
        const int r = expectedRows - 1;
        // Column 1 numbers the rows from 1, so the new last row shows the row count; columns 2 to
        // 4 hold the name, length text and extension.
        EXPECT_EQ(list->cellText(r, 1), QString::number(expectedRows));
        EXPECT_EQ(list->cellText(r, 2), name);
        EXPECT_EQ(list->cellText(r, 3), QString::fromUtf8(k.duration));
        EXPECT_EQ(list->cellText(r, 4), extension);
        playlist << path;
        EXPECT_EQ(playlistPaths(w().播放器1->player()), playlist);
        // The accompaniment list and the folder wait for the next load.
        EXPECT_FALSE(comboEntries(w().组合框2).contains(name + "." + extension));
        EXPECT_FALSE(QFileInfo::exists(folder + name + "." + extension));
    }

    // The load writes each track as name, dot and extension, so the track stored without an
    // extension becomes "noext." while its bytes still match the source file.
    appState().mediaController->loadMusicLibrary();
    EXPECT_EQ(comboEntries(w().组合框2),
              QStringList({"old.wav", "live.at.home.wav", "it's.wav", "a.flac", "noext."}));
    EXPECT_EQ(fileBytes(folder + "live.at.home.wav"), fileBytes(files.filePath("live.at.home.wav")));
    EXPECT_EQ(fileBytes(folder + "noext."), fileBytes(files.filePath("noext")));
    EXPECT_EQ(listColumn(w().超级列表框1, 2), QStringList({"old", "live.at.home", "it's", "a", "noext"}));
}

TEST_F(MusicAdding, ALengthlessFileShowsItsStoredTextUntilTheNextLoad)
{
    // A tone of zero seconds: stored and first shown as 00：0, but after a reload the list shows a
    // different text for the missing length.
    const QString path = makeFile(QStringLiteral("silence.wav"), 0);
    add(path);
    ASSERT_EQ(w().超级列表框1->rowCount(), 2);
    EXPECT_EQ(w().超级列表框1->cellText(1, 3), QStringLiteral("00：0"));
    EXPECT_EQ(storedRows(db()).last().duration, QStringLiteral("00：0"));
    appState().mediaController->loadMusicLibrary();
    EXPECT_EQ(w().超级列表框1->cellText(1, 3), QStringLiteral("未知"));
}

// With nothing stored, the first id given out is 1 and the row is numbered 1.
TEST(MusicAddingFirst, TheFirstTrackOfAnEmptyLibraryGetsIdOne)
{
    Console c;
    ASSERT_TRUE(c.start());
    QTemporaryDir files;
    const QString path = files.filePath("first.wav");
    ASSERT_TRUE(writeTone(path, 1, 8000));
    ASSERT_TRUE(addTrack(c.w(), c.presenter, path));
    EXPECT_EQ(storedIds(c.run.dataStorePath()), QList<qint64>({1}));
    EXPECT_EQ(listColumn(c.w().超级列表框1, 1), QStringList({"1"}));
}

TEST_F(MusicAdding, ACancelledDialogOrAFailedAddChangesNothing)
{
    // A folder whose name ends in .wav, so that the extension alone cannot make it pass as a
    // track.
    const QString directory = files.filePath(QStringLiteral("folder.wav"));
    ASSERT_TRUE(QDir().mkpath(directory));
    const QString good = makeFile(QStringLiteral("good.wav"), 1);
    // Files in which no audio is found: the shared dialog may offer any of them.
    auto fileWith = [&](const char* name, const QByteArray& bytes) {
        QFile f(files.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray noise;
    // 64 KiB of bytes that vary with the index; computed rather than random, so every run sees the
    // same content.
    for (int i = 0; i < 64 * 1024; ++i)
        noise.append(char((i * 2654435761u) >> 13));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A real, readable PNG kept in memory, written out below as cover.png.
        QImage(32, 32, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    const struct {
        const char* what;
        QString path;
        std::function<void()> before;
        QString message;  // empty: no message at all
    } cases[] = {
        {"cancel", QString(), {}, QString()},
        {"missing file", files.filePath("gone.wav"), {}, kUnreadable},
        {"a folder", directory, {}, kUnreadable},
        {"0 bytes", fileWith("empty.wav", QByteArray()), {}, kUnreadable},
        {"random bytes", fileWith("noise.mp3", noise), {}, kUnreadable},
        {"a text", fileWith("notes.txt", QStringLiteral("欢迎光临本店。\n").repeated(200).toUtf8()), {}, kUnreadable},
        {"a picture", fileWith("cover.png", png), {}, kUnreadable},
        {"store refuses", good,
         [&] {
             // The trigger aborts every insert into the music table, so the file reads well but
             // storing it fails; it is dropped again once all the cases have run.
             ASSERT_TRUE(execSql(db(), "CREATE TRIGGER refuse BEFORE INSERT ON 背景音乐 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
         },
         kNotStored},
    };
    const QStringList playlist = playlistPaths(w().播放器1->player());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Only the last case needs setup; it runs before that case's add.
        if (k.before)
            k.before();
        // Cleared so each case counts only its own messages.
        console->presenter.messages.clear();
        add(k.path);
        if (k.message.isEmpty()) {
            EXPECT_TRUE(console->presenter.messages.isEmpty());
        } else {
            ASSERT_EQ(console->presenter.messages.size(), 1);
            EXPECT_EQ(console->presenter.messages[0].text, k.message);
            EXPECT_EQ(console->presenter.messages[0].flags, 16);
        }
        // Whatever went wrong, the store, the list and the queue stay exactly as they were seeded.
        EXPECT_EQ(storedNames(db()), QStringList({"old.wav"}));
        EXPECT_EQ(listColumn(w().超级列表框1, 2), QStringList({"old"}));
        EXPECT_EQ(playlistPaths(w().播放器1->player()), playlist);
    }
    // The store works again once it accepts rows, and the failed adds left no gap or leftovers.
    ASSERT_TRUE(execSql(db(), "DROP TRIGGER refuse;"));
    add(good);
    // The failed adds used up no id: the good file gets 8, one above the seeded 7.
    EXPECT_EQ(storedIds(db()), QList<qint64>({7, 8}));
    EXPECT_EQ(w().超级列表框1->rowCount(), 2);
}

// A library of tracks in a known order, for deleting, clearing and moving.
class MusicEditing : public ::testing::Test {
protected:
    void start(const QList<Track>& tracks)
    {
        // Every call builds a fresh console seeded with these tracks; replacing the unique_ptr
        // destroys the previous one, so one test can run many cases from a clean start.
        console = std::make_unique<Console>([&](TempRunDir& run) { ASSERT_TRUE(storeTracks(run.dataStorePath(), tracks)); });
        ASSERT_TRUE(console->start());
    }
    MainWindow& w() { return console->w(); }
    QString db() const { return console->run.dataStorePath(); }
    ScriptedPresenter& presenter() { return console->presenter; }
    QStringList shown() { return listColumn(w().超级列表框1, 2); }

    static Track track(qint64 id, const QString& name, const QVariant& extension = QStringLiteral("wav"))
    {
        // Every track gets the same length text, and bytes made by toneBytes with a second
        // argument that grows with the id, so the tracks built here differ in content.
        return {id, name, extension, QStringLiteral("00：1"), toneBytes(0.2, 200 + 10 * double(id))};
    }

    std::unique_ptr<Console> console;
};

TEST_F(MusicEditing, DeleteRemovesEveryStoredRowOfTheTrackAndKeepsItsFile)
{
    // Ids 1 and 2 are the same a.wav, 3 shares the name with another extension, and 5 has a null
    // extension.
    start({track(1, "a"), track(2, "a"), track(3, "a", "mp3"), track(4, "it's"), track(5, "bare", QVariant())});
    const QString folder = console->run.musicFolder();
    ASSERT_EQ(shown(), QStringList({"a", "a", "a", "it's", "bare"}));
    // An accompaniment is chosen first, so that a reload can be seen when the index drops back to
    // -1.
    w().组合框2->setCurrentIndex(0);

    // The two rows of a.wav go together; a.mp3 of the same name stays.
    clickRow(w().超级列表框1, 1);
    // The confirmation is answered with the presenter's default, and the delete goes ahead.
    QTest::mouseClick(w().按钮_删除音乐, Qt::LeftButton);
    ASSERT_EQ(presenter().messages.size(), 1);
    EXPECT_EQ(presenter().messages[0].text, kConfirmDelete);
    EXPECT_EQ(presenter().messages[0].flags, 33);
    // Only row 1 was selected, yet both a.wav rows go: deletion matches on name and extension, so
    // a.mp3 stays.
    EXPECT_EQ(storedNames(db()), QStringList({"a.mp3", "it's.wav", "bare."}));
    EXPECT_EQ(shown(), QStringList({"a", "it's", "bare"}));
    EXPECT_EQ(w().组合框2->currentIndex(), -1);
    EXPECT_EQ(w().超级列表框1->selectedRow(), -1);
    // Deleting touches only the table and the list; the file already in the folder remains.
    EXPECT_TRUE(QFileInfo::exists(folder + "a.wav"));

    // A name with an apostrophe, and a track stored without an extension.
    for (const QString& name : {QStringLiteral("it's"), QStringLiteral("bare")}) {
        // The row is looked up by name each time, because each delete moves the rows after it.
        clickRow(w().超级列表框1, int(shown().indexOf(name)));
        QTest::mouseClick(w().按钮_删除音乐, Qt::LeftButton);
        EXPECT_FALSE(shown().contains(name));
    }
    EXPECT_EQ(storedNames(db()), QStringList({"a.mp3"}));
    EXPECT_TRUE(QFileInfo::exists(folder + "it's.wav"));
}

TEST_F(MusicEditing, DeleteAsksForASelectionAndCancelsChangeNothing)
{
    start({track(1, "a"), track(2, "b")});
    const QStringList before = storedNames(db());

    // With no row selected the button shows only the no-selection message and asks nothing.
    QTest::mouseClick(w().按钮_删除音乐, Qt::LeftButton);
    ASSERT_EQ(presenter().messages.size(), 1);
    EXPECT_EQ(presenter().messages[0].text, kNoSelection);
    EXPECT_EQ(presenter().messages[0].flags, 16);

    clickRow(w().超级列表框1, 0);
    w().组合框2->setCurrentIndex(1);
    // The next two prompts, delete and then clear, are answered Cancel in that order.
    presenter().messageAnswers = {MessageCancel, MessageCancel};
    QTest::mouseClick(w().按钮_删除音乐, Qt::LeftButton);
    QTest::mouseClick(w().按钮_清空列表, Qt::LeftButton);
    // The earlier message plus one prompt from each button, and no more.
    ASSERT_EQ(presenter().messages.size(), 3);
    EXPECT_EQ(presenter().messages[1].text, kConfirmDelete);
    EXPECT_EQ(presenter().messages[2].text, kConfirmClear);
    EXPECT_EQ(presenter().messages[2].flags, 33);
    EXPECT_EQ(storedNames(db()), before);
    EXPECT_EQ(shown(), QStringList({"a", "b"}));
    // Nothing was reloaded: the selection and the chosen accompaniment stay.
    EXPECT_EQ(w().超级列表框1->selectedRow(), 0);
    EXPECT_EQ(w().组合框2->currentIndex(), 1);
}

TEST_F(MusicEditing, ClearEmptiesTheLibraryButNotTheFolder)
{
    start({track(1, "a"), track(2, "b", "mp3")});
    const QString folder = console->run.musicFolder();
    // The second round clears a library that is already empty, and it still asks first.
    for (int round = 0; round < 2; ++round) {  // the second clears an empty library
        presenter().messages.clear();
        QTest::mouseClick(w().按钮_清空列表, Qt::LeftButton);
        ASSERT_EQ(presenter().messages.size(), 1);
        EXPECT_EQ(presenter().messages[0].text, kConfirmClear);
        EXPECT_TRUE(storedRows(db()).isEmpty());
        EXPECT_EQ(w().超级列表框1->rowCount(), 0);
        EXPECT_EQ(w().组合框2->count(), 0);
        EXPECT_TRUE(playlistPaths(w().播放器1->player()).isEmpty());
    }
    // Clearing leaves the files the earlier load wrote into the folder.
    EXPECT_EQ(folderEntries(folder), QStringList({"a.wav", "b.mp3"}));
}

TEST_F(MusicEditing, MoveSwapsTheStoredIdsOfNeighboursAndFollowsTheTrack)
{
    // Direction 1 presses up and 2 presses down; the moves that cannot be made leave order,
    // selection and chosen accompaniment as they were.
    const struct {
        const char* what;
        int selected;     // -1: none
        int direction;
        QStringList order;
        int selectedAfter;
        bool reloaded;
    } cases[] = {
        {"second up", 1, 1, {"two", "one", "it's three", "four"}, 0, true},
        {"apostrophe down", 2, 2, {"one", "two", "four", "it's three"}, 3, true},
        {"last down", 3, 2, {"one", "two", "it's three", "four"}, 3, false},
        {"first up", 0, 1, {"one", "two", "it's three", "four"}, 0, false},
        {"no row up", -1, 1, {"one", "two", "it's three", "four"}, -1, false},
        {"no row down", -1, 2, {"one", "two", "it's three", "four"}, -1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case starts from ids 10, 20, 30 and 40 in that order.
        start({track(10, "one"), track(20, "two"), track(30, "it's three"), track(40, "four")});
        ListView* list = w().超级列表框1;
        if (k.selected >= 0)
            clickRow(list, k.selected);
        // An accompaniment is chosen and the focus put elsewhere, so both a reload and the move of
        // focus to the list can be seen.
        w().组合框2->setCurrentIndex(0);
        w().按钮_添加音乐->setFocus();
        QTest::mouseClick(k.direction == 1 ? w().按钮_上移 : w().按钮_下移, Qt::LeftButton);

        EXPECT_EQ(shown(), k.order);
        EXPECT_EQ(list->selectedRow(), k.selectedAfter);
        EXPECT_TRUE(presenter().messages.isEmpty());
        // The stored rows keep their place; only ids change hands, and the ids stay the four.
        QMap<QString, qint64> ids;
        // Ids keyed by name. For "second up", two must now hold 10 and one 20: the rows swapped
        // ids, and the ids stay the same four.
        for (const StoredRow& r : storedRows(db()))
            ids[r.name] = r.id;
        for (int i = 0; i < k.order.size(); ++i)
            EXPECT_EQ(ids.value(k.order[i]), 10 * (i + 1)) << k.order[i].toStdString();
        // A move reloads (no accompaniment stays chosen) and gives the list the focus; a move
        // that cannot be made does neither.
        EXPECT_EQ(w().组合框2->currentIndex(), k.reloaded ? -1 : 0);
        if (k.reloaded) {
            // After a real move the list has the focus, so the arrow keys go on from the moved
            // track.
            EXPECT_EQ(w().focusWidget(), list);
        }
    }
}

TEST_F(MusicEditing, MoveInAOneTrackListDoesNothing)
{
    start({track(5, "solo")});
    clickRow(w().超级列表框1, 0);
    w().组合框2->setCurrentIndex(0);
    QTest::mouseClick(w().按钮_上移, Qt::LeftButton);
    QTest::mouseClick(w().按钮_下移, Qt::LeftButton);
    EXPECT_EQ(storedIds(db()), QList<qint64>({5}));
    EXPECT_EQ(w().组合框2->currentIndex(), 0);
    EXPECT_EQ(w().超级列表框1->selectedRow(), 0);
}

TEST_F(MusicEditing, MoveAgainstATrackWithNoStoredRowWritesNoId)
{
    start({track(10, "one"), track(20, "two"), track(30, "three")});
    // The list goes out of step with the table behind the console's back.
    ASSERT_TRUE(execSql(db(), "DELETE FROM 背景音乐 WHERE 音乐名称 = 'two';"));
    for (int direction : {1, 2}) {
        SCOPED_TRACE(direction);
        if (direction == 2) {  // the list again holds a row that the table lacks
            ASSERT_TRUE(execSql(db(), "DELETE FROM 背景音乐 WHERE 音乐名称 = 'three';"));
        }
        // Up from three meets the missing two; down from one meets three, which the table also
        // lacks once it is deleted on the second pass.
        const int row = direction == 1 ? 2 : 0;
        clickRow(w().超级列表框1, row);
        const QString moving = w().超级列表框1->cellText(row, 2);
        QTest::mouseClick(direction == 1 ? w().按钮_上移 : w().按钮_下移, Qt::LeftButton);
        // No id was written, the list shows what is stored and the track stays selected.
        QMap<QString, qint64> ids;
        for (const StoredRow& r : storedRows(db()))
            ids[r.name] = r.id;
        if (direction == 1) {
            EXPECT_EQ(ids, (QMap<QString, qint64>{{"one", 10}, {"three", 30}}));
            EXPECT_EQ(shown(), QStringList({"one", "three"}));
        } else {
            EXPECT_EQ(ids, (QMap<QString, qint64>{{"one", 10}}));
            EXPECT_EQ(shown(), QStringList({"one"}));
        }
        // The moved track stays selected wherever the reloaded list now puts it, and the list has
        // the focus even though no id changed.
        EXPECT_EQ(w().超级列表框1->selectedRow(), int(shown().indexOf(moving)));
        EXPECT_EQ(w().focusWidget(), w().超级列表框1);
    }
}

// What the operator sees after each change made with a row selected, in a list longer than the
// view: every mirror is rebuilt from the table, numbered from 1, nothing chosen in the
// accompaniment list, and only a move leaves a row selected, the moved track, in view.
TEST_F(MusicEditing, EveryChangeWithASelectedRowLeavesTheMirrorsAsStored)
{
    enum Change { Up, Down, Delete, Clear };
    const struct {
        const char* what;
        Change change;
        int selected;
    } cases[] = {
        {"middle up", Up, 20},     {"last up", Up, 39},          {"first down", Down, 0},
        {"middle down", Down, 20}, {"first deleted", Delete, 0}, {"middle deleted", Delete, 20},
        {"last deleted", Delete, 39}, {"cleared with the middle selected", Clear, 20},
        {"cleared with the last selected", Clear, 39},
    };
    // Forty tracks, more than the view shows at once, so the moved row may have to be scrolled
    // into view.
    constexpr int kTracks = 40;
    QList<Track> tracks;
    QStringList names;
    for (int i = 0; i < kTracks; ++i) {
        // Names are zero-padded to two digits: the first track is 曲目 01.
        names << QStringLiteral("曲目 %1").arg(i + 1, 2, 10, QLatin1Char('0'));
        // Every fifth track has no length, so that the shown text must follow its own track.
        tracks << Track{10 * (i + 1), names.last(), QStringLiteral("wav"),
                        i % 5 == 0 ? QStringLiteral("00：0") : QStringLiteral("00：%1").arg(i + 1),
                        QByteArray(16, char('a' + i % 26))};
    }
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        start(tracks);
        ListView* list = w().超级列表框1;
        clickRow(list, k.selected);
        // Chosen so that every change can be seen to leave no accompaniment chosen.
        w().组合框2->setCurrentIndex(3);

        // The library as it must stand afterwards.
        QStringList order = names;
        int selectedAfter = -1;
        switch (k.change) {
        case Up:
            // The expected order is worked out before the click. For "middle up", names 19 and 20
            // swap and row 19 stays selected.
            order.swapItemsAt(k.selected - 1, k.selected);
            selectedAfter = k.selected - 1;
            QTest::mouseClick(w().按钮_上移, Qt::LeftButton);
            break;
        case Down:
            order.swapItemsAt(k.selected, k.selected + 1);
            selectedAfter = k.selected + 1;
            QTest::mouseClick(w().按钮_下移, Qt::LeftButton);
            break;
        case Delete:
            order.removeAt(k.selected);
            QTest::mouseClick(w().按钮_删除音乐, Qt::LeftButton);
            break;
        case Clear:
            order.clear();
            QTest::mouseClick(w().按钮_清空列表, Qt::LeftButton);
            break;
        }

        QStringList numbers, shownLengths, entries, paths;
        const QString folder = console->run.musicFolder();
        for (int r = 0; r < order.size(); ++r) {
            // The length text follows the track, not the row. After "first down", row 0 holds the
            // second track and shows 00：2, and row 1 holds the first, whose stored 00：0 shows as
            // the unknown text.
            const int track = int(names.indexOf(order[r]));
            numbers << QString::number(r + 1);
            shownLengths << (track % 5 == 0 ? QStringLiteral("未知") : QStringLiteral("00：%1").arg(track + 1));
            entries << order[r] + QStringLiteral(".wav");
            paths << folder + order[r] + QStringLiteral(".wav");
        }
        EXPECT_EQ(list->rowCount(), order.size());
        // Column 0 is left empty in every row.
        EXPECT_EQ(listColumn(list, 0), QStringList(order.size(), QString()));
        EXPECT_EQ(listColumn(list, 1), numbers);
        EXPECT_EQ(listColumn(list, 2), order);
        EXPECT_EQ(listColumn(list, 3), shownLengths);
        EXPECT_EQ(listColumn(list, 4), QStringList(order.size(), QStringLiteral("wav")));
        EXPECT_EQ(comboEntries(w().组合框2), entries);
        EXPECT_EQ(w().组合框2->currentIndex(), -1);
        EXPECT_EQ(playlistPaths(w().播放器1->player()), paths);
        // After a delete or a clear nothing is selected; after a move exactly one row is selected.
        EXPECT_EQ(list->selectedItems().size(), selectedAfter == -1 ? 0 : 1);
        EXPECT_EQ(list->selectedRow(), selectedAfter);
        if (selectedAfter != -1) {
            // The keys go on from the moved track, which the operator can see.
            EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), selectedAfter);
            // The centre of the selected row lies inside the viewport, so the move scrolled it
            // into sight; for "last up" that is row 38.
            EXPECT_TRUE(list->viewport()->rect().contains(
                list->visualItemRect(list->topLevelItem(selectedAfter)).center()));
            EXPECT_EQ(w().focusWidget(), list);
        }
    }
}

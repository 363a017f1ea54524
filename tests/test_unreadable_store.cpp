// A store that cannot be read to the end of a table: the handler that was reading says so with
// its message, shows no part of a list as the whole of it, and writes nothing on top of what it
// read. The damage sits where the start-up check does not look (the pages that carry the rest of
// a long value), or comes while the console runs.
#include "app/MainWindow.h"
#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/MediaPlayer.h"
#include "scripts/ScriptLibrary.h"
#include "support/Console.h"
#include "support/StoreDamage.h"
#include "support/TestSupport.h"
#include "test_music_fixture.h"
#include "ui/Controls.h"
#include "ui/PlayerBar.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace musictest;

namespace {

const QString kReadFailed = QStringLiteral("操作错误，数据库读取失败！");

// A value that runs over several pages beyond its row's own, with a marker on the first of them
// (about 4.2 KB in, past the most a row keeps on its own page). Zeroing that page cuts the chain
// of pages, so reading the value fails rather than giving zeros.
QString longText(const QString& start, const QString& marker)
{
    return start + QStringLiteral("。").repeated(1400) + marker + QStringLiteral("。").repeated(2600);
}

// Stored audio with a marker in its middle, past its row's page.
QByteArray audioWithMarker(int size, const QByteArray& marker, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& b : bytes)
        b = char(random.bounded(256));
    bytes.replace(size / 2, marker.size(), marker);
    return bytes;
}

// Overwrites the page that holds the marker with zeros; that page must be one SQLite keeps for the
// rest of a long value, which the start-up check leaves unread.
::testing::AssertionResult zeroPageHolding(const QString& store, const QString& tree, const QByteArray& marker)
{
    const int page = pageHolding(store, marker);
    if (page == 0)
        return ::testing::AssertionFailure() << "no page holds the marker";
    if (!pagesOf(store, tree, QStringLiteral("overflow")).contains(page))
        return ::testing::AssertionFailure() << "page " << page << " is not one of the value's own pages";
    if (!damagePages(store, page, page, PageFill::Zeros))
        return ::testing::AssertionFailure() << "the page could not be overwritten";
    return ::testing::AssertionSuccess();
}

QList<Track> plainTracks(int count)
{
    QList<Track> tracks;
    for (int i = 1; i <= count; ++i)
        tracks << Track{i, QStringLiteral("曲%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("wav"),
                        QStringLiteral("00：5"), audioWithMarker(20000, "track" + QByteArray::number(i), quint32(i))};
    return tracks;
}

QList<ShownMessage> messagesWith(const ScriptedPresenter& presenter, const QString& text)
{
    QList<ShownMessage> out;
    for (const ShownMessage& m : presenter.messages) {
        if (m.text == text)
            out << m;
    }
    return out;
}

} // namespace

TEST(UnreadableStore, ALibraryThatBreaksOffPartWayAtStartUpShowsNoPartOfItselfAndSaysSo)
{
    struct Case {
        const char* what;
        std::function<bool(const QString&)> fill;
        QString damagedTree;
        QByteArray marker;
        // What the console shows afterwards.
        int scriptRows;
        QStringList trackNames;
        QStringList folderFiles;
    };
    const QStringList threeTracks{QStringLiteral("曲01"), QStringLiteral("曲02"), QStringLiteral("曲03")};
    const Case cases[] = {
        {"the third of five scripts' bodies",
         [](const QString& store) {
             for (int i = 1; i <= 5; ++i) {
                 if (!execSql(store, QStringLiteral("INSERT INTO 文稿数据 VALUES ('通知%1', '%2');")
                                         .arg(i)
                                         .arg(longText(QStringLiteral("正文%1").arg(i), QStringLiteral("尾%1").arg(i)))))
                     return false;
             }
             return true;
         },
         QStringLiteral("文稿数据"), QStringLiteral("尾3").toUtf8(), 0, {}, {}},
        {"the second of three tracks' name",
         [](const QString& store) {
             QList<Track> tracks = plainTracks(3);
             tracks[1].name = longText(QStringLiteral("曲02"), QStringLiteral("名尾"));
             return storeTracks(store, tracks);
         },
         // The list is read in its order, which takes every row before the first comes.
         QStringLiteral("背景音乐"), QStringLiteral("名尾").toUtf8(), 0, {}, {}},
        // Read in the order of an index on id, the rows come one by one: the first track is read
        // whole and its file written, and still the list shows none of them.
        {"the second of three tracks' name, read in the order of an index",
         [](const QString& store) {
             QList<Track> tracks = plainTracks(3);
             tracks[1].name = longText(QStringLiteral("曲02"), QStringLiteral("名尾"));
             return storeTracks(store, tracks)
                 && execSql(store, QStringLiteral("CREATE INDEX 曲序 ON 背景音乐 (id);"));
         },
         QStringLiteral("背景音乐"), QStringLiteral("名尾").toUtf8(), 0, {}, {QStringLiteral("曲01.wav")}},
        // The list itself reads whole: every track keeps its row, and only the track whose audio
        // cannot be read gets no file.
        {"the second of three tracks' audio",
         [](const QString& store) { return storeTracks(store, plainTracks(3)); },
         QStringLiteral("背景音乐"), "track2", 0, threeTracks, {QStringLiteral("曲01.wav"), QStringLiteral("曲03.wav")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged;
        Console console([&](TempRunDir& run) {
            ASSERT_TRUE(c.fill(run.dataStorePath()));
            ASSERT_TRUE(zeroPageHolding(run.dataStorePath(), c.damagedTree, c.marker));
            damaged = fileBytesOf(run.dataStorePath());
        });
        ASSERT_TRUE(console.start());
        MainWindow& w = console.w();

        const QList<ShownMessage> shown = messagesWith(console.presenter, kReadFailed);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].flags, 16);
        EXPECT_EQ(console.presenter.messages.size(), 1);
        EXPECT_EQ(w.高级表格1->gridRowCount(), 1 + c.scriptRows);
        EXPECT_EQ(w.组合框3->count(), c.scriptRows);
        EXPECT_EQ(listColumn(w.超级列表框1, 2), c.trackNames);
        EXPECT_EQ(w.组合框2->count(), c.trackNames.size());
        EXPECT_EQ(playlistPaths(w.播放器1->player()).size(), c.trackNames.size());
        EXPECT_EQ(folderEntries(console.run.musicFolder()), c.folderFiles);
        // Reading wrote nothing into the store.
        EXPECT_EQ(fileBytesOf(console.run.dataStorePath()), damaged);
    }
}

namespace {

// A console on a library of three scripts and twelve tracks, whose store is damaged after it
// started: SQLite then reads the damaged page from the file, as it does once the store has
// changed on the disk.
class DamagedWhileRunning : public ::testing::Test {
protected:
    void SetUp() override
    {
        console = std::make_unique<Console>([](TempRunDir& run) {
            for (int i = 1; i <= 3; ++i) {
                ASSERT_TRUE(execSql(run.dataStorePath(),
                                    QStringLiteral("INSERT INTO 文稿数据 VALUES ('通知%1', '%2');")
                                        .arg(i)
                                        .arg(longText(QStringLiteral("正文%1").arg(i), QStringLiteral("尾%1").arg(i)))));
            }
            ASSERT_TRUE(storeTracks(run.dataStorePath(), plainTracks(12)));
        });
        ASSERT_TRUE(console->start());
        ASSERT_TRUE(console->presenter.messages.isEmpty());
        ASSERT_EQ(w().超级列表框1->rowCount(), 12);
    }

    MainWindow& w() { return console->w(); }
    QString store() const { return console->run.dataStorePath(); }

    // Damages a page while the console runs and gives the store's bytes afterwards.
    QByteArray damage(int page, PageFill fill)
    {
        EXPECT_TRUE(damagePages(store(), page, page, fill));
        EXPECT_TRUE(touchChangeCounter(store()));
        return fileBytesOf(store());
    }
    // The first of a table's leaf pages, far from the last one, which an added row goes to.
    int firstLeaf(const QString& table)
    {
        const QList<int> leaves = pagesOf(store(), table, QStringLiteral("leaf"));
        EXPECT_GE(leaves.size(), 3);
        return leaves.value(0);
    }

    std::unique_ptr<Console> console;
};

} // namespace

TEST_F(DamagedWhileRunning, AChosenScriptWhoseBodyCannotBeReadLeavesTheEditorAsItWas)
{
    const QByteArray damaged = [&] {
        const int page = pageHolding(store(), QStringLiteral("尾2").toUtf8());
        EXPECT_TRUE(pagesOf(store(), QStringLiteral("文稿数据"), QStringLiteral("overflow")).contains(page));
        return damage(page, PageFill::Zeros);
    }();

    // A script whose pages are sound still loads.
    QComboBox* titles = w().组合框3;
    QTest::keyClick(titles, Qt::Key_Home);
    ASSERT_EQ(titles->currentText(), QStringLiteral("通知1"));
    EXPECT_TRUE(w().编辑框1->toPlainText().startsWith(QStringLiteral("正文1")));
    EXPECT_TRUE(console->presenter.messages.isEmpty());

    w().编辑框1->setPlainText(QStringLiteral("操作员正在写的文字"));
    QTest::keyClick(titles, Qt::Key_Down);
    ASSERT_EQ(titles->currentText(), QStringLiteral("通知2"));

    ASSERT_EQ(console->presenter.messages.size(), 1);
    EXPECT_EQ(console->presenter.messages[0].text, kReadFailed);
    EXPECT_EQ(console->presenter.messages[0].flags, 16);
    EXPECT_EQ(w().编辑框1->toPlainText(), QStringLiteral("操作员正在写的文字"));
    EXPECT_EQ(fileBytesOf(store()), damaged);
}

TEST_F(DamagedWhileRunning, AScriptListThatCannotBeCountedShowsNothingAndSaysSo)
{
    // The rows still read one by one; counting them goes through the titles' index, whose page
    // is damaged.
    const QList<int> index = pagesOf(store(), QStringLiteral("sqlite_autoindex_文稿数据_1"), QStringLiteral("leaf"));
    ASSERT_EQ(index.size(), 1);
    damage(index[0], PageFill::Zeros);
    // A delete goes through the damaged index too: it is refused as a write that failed, and the
    // views keep what they showed.
    const int rowsShown = w().高级表格1->gridRowCount();
    w().高级表格1->setCursorRow(1);
    console->presenter.messageAnswers = {MessageOk};
    w().按钮_删除1->click();
    ASSERT_EQ(console->presenter.messages.size(), 2);
    EXPECT_EQ(console->presenter.messages[1].text, kStoreWriteFailed);
    EXPECT_EQ(w().高级表格1->gridRowCount(), rowsShown);

    // The next rebuild cannot count the rows: it shows none of them and says so.
    w().scriptLibrary->reloadScriptList();
    const QList<ShownMessage> shown = messagesWith(console->presenter, kReadFailed);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].flags, 16);
    EXPECT_EQ(w().高级表格1->gridRowCount(), 1);
    EXPECT_EQ(w().组合框3->count(), 0);
}

TEST_F(DamagedWhileRunning, MusicHandlersWhoseReadFailsSayItAndWriteNothing)
{
    struct Case {
        const char* what;
        std::function<void(MainWindow&, Console&)> act;
        // What is said: the read failed, or (a delete that found the damage) the change was not made.
        QString message = kReadFailed;
    };
    const QString newTrack = console->run.file(QStringLiteral("新曲.wav"));
    ASSERT_TRUE(writeTone(newTrack, 0.3));
    const Case cases[] = {
        {"moving a track up",
         [](MainWindow& w, Console&) {
             clickRow(w.超级列表框1, 6);
             QTest::mouseClick(w.按钮_上移, Qt::LeftButton);
         }},
        {"adding a track",
         [&](MainWindow& w, Console& c) {
             c.presenter.fileAnswers = {newTrack};
             QTest::mouseClick(w.按钮_添加音乐, Qt::LeftButton);
             // The file is read on a worker; the add goes on once it is read.
             ASSERT_TRUE(waitUntil([&] { return w.按钮_添加音乐->isEnabled(); }));
         }},
        // The delete meets the damaged page itself: nothing is deleted and the list stays.
        {"deleting a track",
         [](MainWindow& w, Console& c) {
             clickRow(w.超级列表框1, 6);
             c.presenter.messageAnswers = {MessageOk};
             QTest::mouseClick(w.按钮_删除音乐, Qt::LeftButton);
         },
         kStoreWriteFailed},
    };
    const QStringList rowsBefore = listColumn(w().超级列表框1, 2);
    const QByteArray damaged = damage(firstLeaf(QStringLiteral("背景音乐")), PageFill::Random);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        console->presenter.messages.clear();
        c.act(w(), *console);

        const QList<ShownMessage> shown = messagesWith(console->presenter, c.message);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].flags, 16);
        EXPECT_EQ(listColumn(w().超级列表框1, 2), rowsBefore);
        EXPECT_EQ(w().超级列表框1->rowCount(), 12);
        EXPECT_EQ(fileBytesOf(store()), damaged);
    }
}

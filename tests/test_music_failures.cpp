// The music library's failures on a whole console with a real data store: a store that another
// connection keeps locked, a disk that is full under the store or under the music folder, a track
// added a second time, a name that a deleted track's file still holds, and a music folder that is
// no folder. Each says what it must, loses nothing that is stored or shown, and logs its reason in
// its part's category.
#include "test_music_fixture.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "support/Console.h"
#include "support/LogLines.h"
#include "support/SmallTmpfs.h"
#include "support/SoundMeter.h"
#include "support/ToneFacts.h"
#include "ui/PlayerBar.h"

#include <QComboBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <cstdio>

using namespace musictest;

namespace {

const QString kSameName = QStringLiteral("操作错误，音乐列表中已有同名音乐，添加失败！");
const QString kFolderUnusable = QStringLiteral("操作错误，背景音乐文件夹无法使用：");

// Holds the store's write lock from a second connection (as another copy of the console would)
// until it goes; the console's statements wait their busy time out against it.
class StoreLock {
public:
    explicit StoreLock(const QString& dbPath)
    {
        sqlite3_open(dbPath.toUtf8().constData(), &db_);
        locked = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreLock()
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    bool locked = false;

private:
    sqlite3* db_ = nullptr;
};

// One console for a case, with the files it adds: tone.wav (440 Hz, 5 s) and, in another folder,
// a second tone.wav (880 Hz, 3 s).
struct CaseRun {
    std::unique_ptr<Console> console;
    SmallDisk disk;
    QTemporaryDir files;
    QString tone;
    QString dup;
    std::shared_ptr<SoundMeter> speech = std::make_shared<SoundMeter>();

    MainWindow& w() { return console->w(); }
    ScriptedPresenter& presenter() { return console->presenter; }
    QString db() const { return console->run.dataStorePath(); }
    QString folder() const { return console->run.musicFolder(); }
    void add(const QString& path) { ASSERT_TRUE(addTrack(w(), presenter(), path)); }
    void deleteRow(int row)
    {
        clickRow(w().超级列表框1, row);
        presenter().messageAnswers = {MessageOk};
        QTest::mouseClick(w().按钮_删除音乐, Qt::LeftButton);
    }
    void clear()
    {
        presenter().messageAnswers = {MessageOk};
        QTest::mouseClick(w().按钮_清空列表, Qt::LeftButton);
    }
};

enum class Store { Plain, OnSmallDisk };
enum class Folder { Plain, OnSmallDisk, AFile };

QStringList storedFiles(const QString& dbPath)
{
    QStringList names;
    for (const StoredRow& r : storedRows(dbPath))
        names << r.name + "." + r.extension;
    return names;
}

QList<ShownMessage> errorsShown(const ScriptedPresenter& presenter)
{
    QList<ShownMessage> out;
    for (const ShownMessage& m : presenter.messages) {
        if (m.flags != MessageQuestion)
            out << m;
    }
    return out;
}

} // namespace

TEST(MusicFailures, EachFailureIsToldLosesNothingAndLogsItsReason)
{
    const QByteArray tone440 = toneBytes(5, 440), tone880 = toneBytes(3, 880);
    const QList<Track> twoTracks = {{1, QStringLiteral("a"), QStringLiteral("wav"), QStringLiteral("00：1"), toneBytes(1, 300)},
                                    {2, QStringLiteral("b"), QStringLiteral("wav"), QStringLiteral("00：1"), toneBytes(1, 600)}};
    struct Expected {
        QString category;
        QStringList texts;  // all in one line; "{disk}" and "{store}" stand for the full disk's words
    };
    struct Case {
        const char* what;
        Store store;
        Folder folder;
        int folderKib;        // the size of the folder's small disk
        QList<Track> tracks;  // stored before the start
        std::function<void(CaseRun&)> act;
        QString message;  // the one error shown (none when empty); "{folder}" stands for the music folder
        QList<Expected> logged;
        QStringList listAfter;    // the music list's names afterwards
        QStringList storedAfter;  // the stored tracks afterwards
        std::function<void(CaseRun&)> more;  // what else must hold
    };
    const Case cases[] = {
        {"deleting while another connection holds the store", Store::Plain, Folder::Plain, 0, twoTracks,
         [](CaseRun& r) {
             StoreLock lock(r.db());
             ASSERT_TRUE(lock.locked);
             r.deleteRow(1);
         },
         kStoreWriteFailed,
         {{"corvala.store", {"database is locked"}}, {"corvala.music", {"b.wav", "not deleted"}}},
         {"a", "b"}, {"a.wav", "b.wav"}, {}},
        {"clearing while another connection holds the store", Store::Plain, Folder::Plain, 0, twoTracks,
         [](CaseRun& r) {
             StoreLock lock(r.db());
             ASSERT_TRUE(lock.locked);
             r.clear();
         },
         kStoreWriteFailed,
         {{"corvala.store", {"database is locked"}}, {"corvala.music", {"not cleared"}}},
         {"a", "b"}, {"a.wav", "b.wav"}, {}},
        // Not a failure: another copy of the console deleted it first, and the reload shows so.
        {"deleting a track that another copy of the console deleted meanwhile", Store::Plain, Folder::Plain, 0,
         twoTracks,
         [](CaseRun& r) {
             ASSERT_TRUE(execSql(r.db(), "DELETE FROM 背景音乐 WHERE 音乐名称 = 'b';"));
             r.deleteRow(1);
         },
         QString(), {{"corvala.music", {"b.wav", "no longer stored"}}}, {"a"}, {"a.wav"}, {}},
        {"deleting on a full disk", Store::OnSmallDisk, Folder::Plain, 0, twoTracks,
         [](CaseRun& r) {
             ASSERT_TRUE(r.disk.fill());
             r.deleteRow(0);
             r.disk.unfill();
         },
         kStoreWriteFailed,
         {{"corvala.store", {"{store}"}}, {"corvala.music", {"a.wav", "not deleted"}}},
         {"a", "b"}, {"a.wav", "b.wav"}, {}},
        {"clearing on a full disk", Store::OnSmallDisk, Folder::Plain, 0, twoTracks,
         [](CaseRun& r) {
             ASSERT_TRUE(r.disk.fill());
             r.clear();
             r.disk.unfill();
         },
         kStoreWriteFailed,
         {{"corvala.store", {"{store}"}}, {"corvala.music", {"not cleared"}}},
         {"a", "b"}, {"a.wav", "b.wav"}, {}},
        {"moving on a full disk", Store::OnSmallDisk, Folder::Plain, 0, twoTracks,
         [](CaseRun& r) {
             clickRow(r.w().超级列表框1, 1);
             ASSERT_TRUE(r.disk.fill());
             QTest::mouseClick(r.w().按钮_上移, Qt::LeftButton);
             r.disk.unfill();
         },
         kStoreWriteFailed,
         {{"corvala.store", {"{store}"}}, {"corvala.music", {"b.wav", "not moved"}}},
         {"a", "b"}, {"a.wav", "b.wav"},
         [](CaseRun& r) {
             // The operator's view stays: the moved track is still selected where it was.
             EXPECT_EQ(r.w().超级列表框1->selectedRow(), 1);
             EXPECT_EQ(storedRows(r.db()).value(1).id, 2);
         }},
        {"adding a track of a name and extension already stored", Store::Plain, Folder::Plain, 0, {},
         [&](CaseRun& r) {
             r.add(r.tone);
             appState().mediaController->loadMusicLibrary();
             ASSERT_EQ(fileBytes(r.folder() + "tone.wav"), tone440);
             r.presenter().messages.clear();
             r.add(r.dup);
         },
         kSameName, {{"corvala.music", {"tone.wav", "in the library already"}}},
         {"tone"}, {"tone.wav"},
         [&](CaseRun& r) {
             EXPECT_EQ(storedRows(r.db()).value(0).bytes, tone440);
             EXPECT_EQ(storedRows(r.db()).value(0).duration, QStringLiteral("00：5"));
             EXPECT_EQ(fileBytes(r.folder() + "tone.wav"), tone440);
             EXPECT_EQ(playlistPaths(r.w().播放器1->player()), QStringList({r.folder() + "tone.wav"}));
         }},
        {"adding a file in which no audio is found", Store::Plain, Folder::Plain, 0, twoTracks,
         [](CaseRun& r) {
             const QString text = r.files.filePath(QStringLiteral("notes.wav"));
             ASSERT_TRUE(writeBytes(text, QStringLiteral("欢迎光临本店。\n").repeated(200).toUtf8()));
             r.add(text);
         },
         QStringLiteral("操作错误，音乐文件无法读取，添加失败！"),
         {{"corvala.player", {"notes.wav", "not read:", "This appears to be a text file"}},
          {"corvala.music", {"notes.wav", "holds no audio"}}},
         {"a", "b"}, {"a.wav", "b.wav"}, {}},
        {"adding a track whose name a deleted track's file holds", Store::Plain, Folder::Plain, 0, {},
         [&](CaseRun& r) {
             r.add(r.tone);
             appState().mediaController->loadMusicLibrary();
             r.deleteRow(0);
             // Deleting leaves the file in place.
             ASSERT_EQ(fileBytes(r.folder() + "tone.wav"), tone440);
             r.add(r.dup);
         },
         QString(), {}, {"tone"}, {"tone.wav"},
         [&](CaseRun& r) {
             // The folder holds the new track's audio, also after a reload, and the panel opens it.
             const QString file = r.folder() + "tone.wav";
             EXPECT_EQ(fileBytes(file), tone880);
             appState().mediaController->loadMusicLibrary();
             EXPECT_EQ(fileBytes(file), tone880);
             EXPECT_NEAR(toneFacts(file).frequency, 880, 5);
             doubleClickRow(r.w().超级列表框1, 0);
             EXPECT_TRUE(waitUntil([&] { return r.w().播放器1->player()->playState() == PlayStatePlaying; }));
             EXPECT_EQ(r.w().播放器1->player()->currentMedia().path(), file);
             r.w().播放器1->player()->controls().stop();
         }},
        {"adding a track whose name a deleted track's file holds, on a full folder", Store::Plain,
         Folder::OnSmallDisk, 256, {},
         [&](CaseRun& r) {
             r.add(r.tone);
             appState().mediaController->loadMusicLibrary();
             r.deleteRow(0);
             ASSERT_EQ(fileBytes(r.folder() + "tone.wav"), tone440);
             ASSERT_TRUE(r.disk.fill());
             r.add(r.dup);
             r.disk.unfill();
         },
         "{folder}",
         {{"corvala.music", {"tone.wav", "not written anew", "{disk}"}},
          {"corvala.music", {"tone.wav", "removed instead"}}},
         {"tone"}, {"tone.wav"},
         [&](CaseRun& r) {
             // The deleted track's audio is gone, the new track is stored whole, and the next load
             // brings its file.
             EXPECT_FALSE(QFileInfo::exists(r.folder() + "tone.wav"));
             EXPECT_EQ(storedRows(r.db()).value(0).bytes, tone880);
             appState().mediaController->loadMusicLibrary();
             EXPECT_EQ(fileBytes(r.folder() + "tone.wav"), tone880);
         }},
        {"a music folder that is a plain file", Store::Plain, Folder::AFile, 0, twoTracks,
         [](CaseRun& r) {
             // A reload does not say it again.
             appState().mediaController->loadMusicLibrary();
         },
         "{folder}", {{"corvala.music", {"BKMusic", "cannot be used", "Not a directory"}}},
         {"a", "b"}, {"a.wav", "b.wav"},
         [](CaseRun& r) {
             // Scripts and speech work on.
             EXPECT_EQ(r.w().组合框3->count(), 1);
             ASSERT_GT(r.w().组合框1->count(), 0) << "no voice installed";
             r.w().编辑框1->setPlainText(QStringLiteral("欢迎光临本店。"));
             QTest::mouseClick(r.w().按钮_播放, Qt::LeftButton);
             EXPECT_EQ(appState().isSpeaking, 1);
             EXPECT_TRUE(waitUntil([&] { return r.speech->peak > 1000; }));
             QTest::mouseClick(r.w().按钮_停止, Qt::LeftButton);
         }},
        {"a music folder too small for the library's files", Store::Plain, Folder::OnSmallDisk, 64,
         {{1, QStringLiteral("long"), QStringLiteral("wav"), QStringLiteral("00：5"), tone440},
          {2, QStringLiteral("more"), QStringLiteral("wav"), QStringLiteral("00：5"), tone440}},
         [](CaseRun& r) { appState().mediaController->loadMusicLibrary(); },
         "{folder}", {{"corvala.music", {"BKMusic", "did not take", "{disk}"}}},
         {"long", "more"}, {"long.wav", "more.wav"},
         [](CaseRun& r) { EXPECT_EQ(comboEntries(r.w().组合框2), QStringList({"long.wav", "more.wav"})); }},
    };

    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CaseRun r;
        // A full music folder needs a disk of its own; the file size limit would fail the store too.
        if (k.folder == Folder::OnSmallDisk && !r.disk.mounting()) {
            std::printf("  [ skipped ] %s: no small disk can be mounted here\n", k.what);
            continue;
        }
        r.tone = r.files.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(writeTone(r.tone, 5, 8000, 1, 440));
        ASSERT_TRUE(QDir().mkpath(r.files.filePath(QStringLiteral("dup"))));
        r.dup = r.files.filePath(QStringLiteral("dup/tone.wav"));
        ASSERT_TRUE(writeTone(r.dup, 3, 8000, 1, 880));

        r.console = std::make_unique<Console>([&](TempRunDir& run) {
            if (k.store == Store::OnSmallDisk) {
                // The store moves onto a small disk of its own that fills the run folder.
                ASSERT_TRUE(r.disk.mountAt(run.path(), 512 * 1024, {run.dataStorePath()}));
            }
            if (k.folder == Folder::OnSmallDisk) {
                ASSERT_TRUE(r.disk.mountAt(run.musicFolder(), k.folderKib * 1024));
            } else if (k.folder == Folder::AFile) {
                ASSERT_TRUE(writeBytes(run.file(QStringLiteral("BKMusic")), "not a folder"));
            }
            ASSERT_TRUE(storeTracks(run.dataStorePath(), k.tracks));
            ASSERT_TRUE(execSql(run.dataStorePath(), "INSERT INTO 文稿数据 (标题, 正文) VALUES ('开门', '欢迎光临。');"));
        });
        r.console->services.speechSink = SoundMeter::factory(r.speech);
        LogLines log;
        ASSERT_TRUE(r.console->start());
        k.act(r);

        QString folderShown = r.folder();
        folderShown.chop(1);
        auto expand = [&](QString text) {
            return text.replace(QStringLiteral("{folder}"), kFolderUnusable + folderShown)
                .replace(QStringLiteral("{disk}"), r.disk.fileReason())
                .replace(QStringLiteral("{store}"), r.disk.storeReason());
        };
        const QList<ShownMessage> shown = errorsShown(r.presenter());
        if (k.message.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
        } else {
            EXPECT_EQ(shown.size(), 1) << log.dump();
            if (!shown.isEmpty()) {
                EXPECT_EQ(shown[0].text, expand(k.message));
                EXPECT_EQ(shown[0].flags, 16);
            }
        }
        for (const Expected& e : k.logged) {
            QStringList texts;
            for (const QString& t : e.texts)
                texts << expand(t);
            EXPECT_TRUE(log.has(e.category, texts))
                << e.category.toStdString() << " " << texts.join(" | ").toStdString() << "\n"
                << log.dump();
        }
        EXPECT_EQ(listColumn(r.w().超级列表框1, 2), k.listAfter);
        EXPECT_EQ(storedFiles(r.db()), k.storedAfter);
        if (k.more)
            k.more(r);
    }
}

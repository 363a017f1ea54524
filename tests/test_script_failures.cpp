// The script library when the store does not take a write: a store another program keeps locked,
// a full disk, a store replaced while the console runs, a list that another copy of the console changed meanwhile, a title already taken.
// Each is told with its own message, nothing stored or shown is lost, the edit window keeps the
// operator's text, and the log says why. And the start-up: every reason a store is refused keeps
// the operator's one message while the log names the reason.
#include "core/AppState.h"
#include "platform/DataStore.h"
#include "platform/SqliteHandles.h"
#include "scripts/ScriptEditWindow.h"
#include "support/Console.h"
#include "support/EditWindow.h"
#include "support/LogLines.h"
#include "support/SmallTmpfs.h"
#include "support/StoreDamage.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kStore = QStringLiteral("corvala.store");

// ---------------------------------------------------------------------------------------------
// What holds the store meanwhile.

// A second connection, as another program on the store, holding it locked for writing and reading
// until it is released.
class StoreLock {
public:
    explicit StoreLock(const QString& path)
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(raw);
        held_ = db_ && sqlite3_exec(db_.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~StoreLock() { release(); }
    bool held() const { return held_; }
    void release()
    {
        if (held_)
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
        db_.reset();
    }

private:
    SqliteDb db_;
    bool held_ = false;
};

// What SQLite says when it cannot write: a full disk, or a write beyond the file size limit that
// stands in for it where nothing can be mounted.
QString diskFullReason(const SmallDisk& disk)
{
    return disk.mounting() ? QStringLiteral("database or disk is full (extended code 13)")
                           : QStringLiteral("disk I/O error (extended code 778)");
}

// ---------------------------------------------------------------------------------------------
// The console with three scripts.

struct Script {
    QString title;
    QString body;
};
using Rows = QList<QStringList>;

const QList<Script> kThree = {
    {QStringLiteral("开门通知"), QStringLiteral("欢迎光临，本店现已开始营业。")},
    {QStringLiteral("店长's \"特别\" 通知"), QStringLiteral("第一行\n第二行 'quoted'\n\n第四行")},
    {QStringLiteral("打烊通知"), QStringLiteral("本店即将打烊，请带好随身物品。")},
};

const QString kTitleTaken = QStringLiteral("提交失败,疑似文稿标题重复!");
const QString kScriptGone = QStringLiteral("提交失败,原文稿已不存在!");

QStringList storedOf(const QList<Script>& scripts)
{
    QStringList out;
    for (const Script& s : scripts)
        out << s.title + QLatin1Char('=') + s.body;
    return out;
}

Rows rowsOf(const QList<Script>& scripts)
{
    Rows rows;
    for (const Script& s : scripts)
        rows << QStringList{QString::number(rows.size() + 1), s.title, s.body};
    return rows;
}

QStringList stored(const QString& store)
{
    return queryColumn(store, QStringLiteral("SELECT 标题 || '=' || 正文 FROM 文稿数据 ORDER BY rowid"));
}

Rows gridRows(MainWindow& w)
{
    Rows rows;
    for (int r = 1; r < w.高级表格1->gridRowCount(); ++r)
        rows << QStringList{w.高级表格1->cellText(r, 0), w.高级表格1->cellText(r, 1), w.高级表格1->cellText(r, 2)};
    return rows;
}

QStringList titleItems(MainWindow& w)
{
    QStringList items;
    for (int i = 0; i < w.组合框3->count(); ++i)
        items << w.组合框3->itemText(i);
    return items;
}

QString rawText(const QPlainTextEdit* edit)
{
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

TEST(ScriptFailures, AWriteTheStoreDoesNotTakeIsToldTrulyAndLosesNothing)
{
    enum class Meanwhile { Locked, DiskFull, Replaced, Renamed, Deleted, Nothing };
    enum class Act { Add, Change, Delete };
    struct Case {
        const char* what;
        Meanwhile meanwhile;
        Act act;
        QString title;    // typed into the window; a change is made to grid row 2
        QString message;  // shown with the error icon
        QString reason;   // in the log line beside the handler's words; empty: the full disk's
    };
    const QString locked = QStringLiteral("database is locked (extended code 5)");
    const QString duplicate = QStringLiteral("UNIQUE constraint failed: 文稿数据.标题 (extended code 2067)");
    const QString gone = QStringLiteral("no stored script has that title any more");
    const QString moved = QStringLiteral("attempt to write a readonly database (extended code 1032)");
    const Case cases[] = {
        {"store locked, add", Meanwhile::Locked, Act::Add, QStringLiteral("午间通知"), kStoreWriteFailed, locked},
        {"store locked, change", Meanwhile::Locked, Act::Change, QStringLiteral("改名通知"), kStoreWriteFailed, locked},
        {"store locked, delete", Meanwhile::Locked, Act::Delete, {}, kStoreWriteFailed, locked},
        {"disk full, add", Meanwhile::DiskFull, Act::Add, QStringLiteral("午间通知"), kStoreWriteFailed, {}},
        {"disk full, change", Meanwhile::DiskFull, Act::Change, QStringLiteral("改名通知"), kStoreWriteFailed, {}},
        {"disk full, delete", Meanwhile::DiskFull, Act::Delete, {}, kStoreWriteFailed, {}},
        {"store replaced by a copy, add", Meanwhile::Replaced, Act::Add, QStringLiteral("午间通知"), kStoreWriteFailed,
         moved},
        {"store replaced by a copy, delete", Meanwhile::Replaced, Act::Delete, {}, kStoreWriteFailed, moved},
        {"renamed by another console, change", Meanwhile::Renamed, Act::Change, kThree[1].title, kScriptGone, gone},
        {"deleted by another console, change", Meanwhile::Deleted, Act::Change, QStringLiteral("改名通知"),
         kScriptGone, gone},
        {"title taken, add", Meanwhile::Nothing, Act::Add, kThree[0].title, kTitleTaken, duplicate},
        {"title taken, change", Meanwhile::Nothing, Act::Change, kThree[2].title, kTitleTaken, duplicate},
    };
    // Long enough to need pages of its own.
    const QString body = QStringLiteral("操作员写的正文 'a' \"b\"\n第二行") + QStringLiteral("。").repeated(3000);
    const QString renamed = QStringLiteral("别处改过的标题");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SmallDisk> disk;
        auto console = std::make_unique<Console>([&](TempRunDir& run) {
            if (c.meanwhile == Meanwhile::DiskFull) {
                // The run folder, with the store, on a small disk of its own (1 MB); where nothing
                // can be mounted, a limit of 1 KB on the size of every file this process writes,
                // so that no page of the store or its journal can be written.
                disk = std::make_unique<SmallDisk>(1024);
                ASSERT_FALSE(fileBytesOf(run.dataStorePath()).isEmpty());
                ASSERT_TRUE(disk->mountAt(run.path(), 1024 * 1024, {run.dataStorePath()}));
            }
            Connection connection;
            ASSERT_TRUE(connection.openDatabase(run.dataStorePath(), QString()));
            for (const Script& s : kThree)
                ASSERT_TRUE(connection.executeStatement(QStringLiteral("INSERT INTO 文稿数据 VALUES (?, ?)"),
                                                        {s.title, s.body}));
        });
        const QString store = console->run.dataStorePath();
        [&] {
            ASSERT_TRUE(console->start());
            MainWindow& w = console->w();
            ScriptedPresenter& presenter = console->presenter;
            ASSERT_EQ(gridRows(w), rowsOf(kThree));

            // The operator has a script in the editor, chosen from the list, and has typed on.
            QTest::keyClick(w.组合框3, Qt::Key_End);
            ASSERT_EQ(w.组合框3->currentIndex(), 2);
            w.编辑框1->moveCursor(QTextCursor::End);
            QTest::keyClicks(w.编辑框1, QStringLiteral(" more"));
            const QString editorBefore = rawText(w.编辑框1);
            w.高级表格1->setCursorRow(2);
            const QString oldTitle = kThree[1].title;

            // What another copy of the console does after this one filled its lists.
            QList<Script> storedAfter = kThree;
            if (c.meanwhile == Meanwhile::Renamed) {
                ASSERT_TRUE(execSql(store, QStringLiteral("UPDATE 文稿数据 SET 标题 = '%1' WHERE rowid = 2").arg(renamed)));
                storedAfter[1].title = renamed;
            } else if (c.meanwhile == Meanwhile::Deleted) {
                ASSERT_TRUE(execSql(store, QStringLiteral("DELETE FROM 文稿数据 WHERE rowid = 2")));
                storedAfter.removeAt(1);
            }
            if (c.meanwhile == Meanwhile::Replaced) {
                // A copy is put in its place: the console's writes would go to a file no one reads.
                const QString copy = store + QStringLiteral(".copy");
                ASSERT_TRUE(QFile::copy(store, copy));
                ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(store).constData()), 0);
            }
            std::unique_ptr<StoreLock> lock;
            if (c.meanwhile == Meanwhile::Locked) {
                lock = std::make_unique<StoreLock>(store);
                ASSERT_TRUE(lock->held());
            }
            if (disk) {
                ASSERT_TRUE(disk->fill());
            }

            LogLines log;
            QString logged;
            if (c.act == Act::Delete) {
                presenter.messageAnswers = {MessageOk};
                w.按钮_删除1->click();
                logged = QStringLiteral("script \"%1\" not deleted").arg(oldTitle);
                ASSERT_EQ(presenter.messages.size(), 2);
                EXPECT_EQ(presenter.messages[0].flags, int(MessageQuestion));
            } else {
                bool stayedOpen = false;
                QString titleShown, bodyShown;
                const bool opened = duringEditWindow(
                    [&] { (c.act == Act::Add ? w.按钮_添加1 : w.按钮_修改1)->click(); },
                    [&](ScriptEditWindow& window) {
                        window.编辑框1->setText(c.title);
                        window.编辑框2->setPlainText(body);
                        window.按钮_提交->click();
                        stayedOpen = window.isVisible();
                        titleShown = window.编辑框1->text();
                        bodyShown = rawText(window.编辑框2);
                    });
                ASSERT_TRUE(opened);
                EXPECT_TRUE(stayedOpen);
                EXPECT_EQ(titleShown, c.title);
                EXPECT_EQ(bodyShown, body);
                logged = c.act == Act::Add ? QStringLiteral("script \"%1\" not added").arg(c.title)
                                           : QStringLiteral("script \"%1\" not changed").arg(oldTitle);
                ASSERT_EQ(presenter.messages.size(), 1);
                if (c.act == Act::Change) {
                    EXPECT_EQ(appState().editRow, 2);
                    EXPECT_EQ(appState().editOldTitle, oldTitle);
                }
            }
            EXPECT_EQ(presenter.messages.last().text, c.message);
            EXPECT_EQ(presenter.messages.last().flags, int(MessageError));
            const QString reason = c.reason.isEmpty() ? diskFullReason(*disk) : c.reason;
            EXPECT_TRUE(log.has(kStore, {logged, reason})) << log.dump();

            if (lock)
                lock->release();
            if (disk)
                disk->unfill();
            // Nothing stored, and nothing shown, is lost or changed.
            EXPECT_EQ(stored(store), storedOf(storedAfter));
            EXPECT_EQ(gridRows(w), rowsOf(kThree));
            EXPECT_EQ(titleItems(w), (QStringList{kThree[0].title, kThree[1].title, kThree[2].title}));
            EXPECT_EQ(rawText(w.编辑框1), editorBefore);
            EXPECT_EQ(w.组合框3->currentIndex(), 2);
            EXPECT_EQ(w.高级表格1->cursorRow(), 2);
        }();
        console->end();
        disk.reset();
        console.reset();
    }
}

namespace {

// Makes a file or folder one this process may not write: by permissions, or for root, which
// permissions do not stop, by the immutable flag. Gives the errno a write then meets, 0 when
// neither could be set.
int makeReadOnly(const QString& path, QFile::Permissions readable)
{
    if (::geteuid() != 0)
        return QFile::setPermissions(path, readable) ? EACCES : 0;
    return setImmutable(path, true) ? EPERM : 0;
}

void makeWritable(const QString& path, QFile::Permissions writable)
{
    if (::geteuid() == 0)
        setImmutable(path, false);
    else
        QFile::setPermissions(path, writable);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool replaceStore(const QString& store, const QString& schema)
{
    return QFile::remove(store) && execSql(store, schema);
}

} // namespace

TEST(ScriptFailures, EveryReasonAStoreIsRefusedAtStartUpIsLoggedBehindTheSameMessage)
{
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadUser | QFile::ExeOwner | QFile::ExeUser;
    const QFile::Permissions writable = readable | QFile::WriteOwner | QFile::WriteUser;
    struct Case {
        const char* what;
        // Makes the run folder's store unusable; gives the reason the log must name.
        std::function<QString(TempRunDir&)> spoil;
        std::function<void(TempRunDir&)> undo;
        bool locked = false;
    };
    const Case cases[] = {
        {"another program holds the store locked",
         [](TempRunDir&) { return QStringLiteral("database is locked (extended code 5)"); }, {}, true},
        {"no store",
         [](TempRunDir& run) {
             EXPECT_TRUE(QFile::remove(run.dataStorePath()));
             return errnoText(ENOENT);
         }, {}},
        {"a file that is no store",
         [](TempRunDir& run) {
             QFile file(run.dataStorePath());
             EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, 'x'));
             return QStringLiteral("file is not a database (extended code 26)");
         }, {}},
        {"a store whose pages are damaged",
         [](TempRunDir& run) {
             EXPECT_TRUE(damagePages(run.dataStorePath(), 2, pageCountOf(run.dataStorePath()), PageFill::Random));
             return QStringLiteral("database disk image is malformed (extended code 11)");
         }, {}},
        {"a store the console may only read",
         [&](TempRunDir& run) {
             const int error = makeReadOnly(run.dataStorePath(), readable);
             EXPECT_NE(error, 0);
             return QStringLiteral("the file may only be read: ") + errnoText(error);
         },
         [&](TempRunDir& run) { makeWritable(run.dataStorePath(), writable); }},
        {"a folder that takes no journal",
         [&](TempRunDir& run) {
             const int error = makeReadOnly(run.path(), readable);
             EXPECT_NE(error, 0);
             return QStringLiteral("takes no new file: ") + errnoText(error);
         },
         [&](TempRunDir& run) { makeWritable(run.path(), writable); }},
        {"a store without the music table",
         [](TempRunDir& run) {
             EXPECT_TRUE(replaceStore(run.dataStorePath(),
                                      QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT NOT NULL UNIQUE, 正文 TEXT);")));
             return QStringLiteral("the table 背景音乐 is missing");
         }, {}},
        {"a music table without its length column",
         [](TempRunDir& run) {
             EXPECT_TRUE(replaceStore(run.dataStorePath(),
                                      QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT NOT NULL UNIQUE, 正文 TEXT);"
                                                     "CREATE TABLE 背景音乐 (id INTEGER, 音乐名称 TEXT, 文件后缀 TEXT, 背景音乐 BLOB);")));
             return QStringLiteral("the table 背景音乐 has no column 音轨长度");
         }, {}},
        {"titles that are not kept unique",
         [](TempRunDir& run) {
             EXPECT_TRUE(replaceStore(run.dataStorePath(),
                                      QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT, 正文 TEXT);"
                                                     "CREATE TABLE 背景音乐 (id INTEGER, 音乐名称 TEXT, 文件后缀 TEXT,"
                                                     " 音轨长度 TEXT, 背景音乐 BLOB);")));
             return QStringLiteral("are not kept unique");
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString reason;
        Console console([&](TempRunDir& run) { reason = c.spoil(run); });
        std::unique_ptr<StoreLock> lock;
        if (c.locked) {
            lock = std::make_unique<StoreLock>(console.run.dataStorePath());
            ASSERT_TRUE(lock->held());
        }
        // The store is made usable again however the case ends, so its folder can be removed.
        const struct Undo {
            std::function<void()> run;
            ~Undo()
            {
                if (run)
                    run();
            }
        } undo{c.undo ? std::function<void()>([&] { c.undo(console.run); }) : std::function<void()>()};
        LogLines log;
        EXPECT_FALSE(console.start());

        ASSERT_EQ(console.presenter.messages.size(), 1);
        EXPECT_EQ(console.presenter.messages[0].text, QStringLiteral("操作错误，数据库不存在，无法运行本工具！"));
        EXPECT_EQ(console.presenter.messages[0].flags, int(MessageError));
        EXPECT_FALSE(QDir(console.run.musicFolder()).exists());
        const QString store = console.run.dataStorePath();
        EXPECT_TRUE(log.has(kStore, {QStringLiteral("store %1 not opened: ").arg(store), reason})) << log.dump();
        EXPECT_TRUE(log.has(kStore, {QStringLiteral("start-up ends"), store})) << log.dump();
        if (lock)
            lock->release();
        console.end();
    }
}

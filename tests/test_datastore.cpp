// The data store: opening only a real store, statements with bound parameters, transactions, and
// the recordset's cursor, fields, export and adding of records, on a fresh SQLite store.
#include "platform/DataStore.h"
#include "support/StoreDamage.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <unistd.h>
#include <functional>

#include <gtest/gtest.h>

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DataStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(connection.openDatabase(run.dataStorePath(), QString()));
        recordset.attachRecordset(&connection);
    }

    QStringList column(const QString& sql) { return queryColumn(run.dataStorePath(), sql); }

    TempRunDir run;
    Connection connection;
    Recordset recordset;
};

} // namespace

TEST(DataStoreOpen, OpensOnlyAnExistingStoreHoldingBothTables)
{
    TempRunDir run(false);
    const QString good = run.file(QStringLiteral("good.db"));
    ASSERT_TRUE(createDataStore(good));

    const QString missingTable = run.file(QStringLiteral("scripts-only.db"));
    ASSERT_TRUE(execSql(missingTable, QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT, 正文 TEXT);")));

    const QString random = run.file(QStringLiteral("random.db"));
    ASSERT_TRUE(writeFile(random, randomBytes(64 * 1024, 7)));

    // A store whose header is intact but whose pages after it are overwritten.
    const QString damaged = run.file(QStringLiteral("damaged.db"));
    QByteArray store = readFile(good);
    ASSERT_GT(store.size(), 200);
    store = store.left(100) + randomBytes(store.size() - 100, 11);
    ASSERT_TRUE(writeFile(damaged, store));

    const QString empty = run.file(QStringLiteral("empty.db"));
    ASSERT_TRUE(writeFile(empty, QByteArray()));

    struct Case {
        const char* name;
        QString path;
        bool opens;
    };
    const Case cases[] = {
        {"fresh store", good, true},
        {"missing file", run.file(QStringLiteral("nothing-here.db")), false},
        {"folder", run.path(), false},
        {"random bytes", random, false},
        {"damaged pages", damaged, false},
        {"empty file", empty, false},
        {"store without the music table", missingTable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection;
        EXPECT_EQ(connection.openDatabase(c.path, QString()), c.opens);
        EXPECT_EQ(connection.isOpen(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(connection.handle(), nullptr);
            EXPECT_FALSE(connection.executeStatement(QStringLiteral("SELECT 1")));
        }
    }
    // Opening never makes a store, and never turns an empty file into one.
    EXPECT_FALSE(QFile::exists(run.file(QStringLiteral("nothing-here.db"))));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST(DataStoreOpen, AStoreThatCannotBeWrittenIsNotTakenAsOpen)
{
    TempRunDir run;
    const QString path = run.dataStorePath();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    bool immutable = false;
    if (::access(path.toUtf8().constData(), W_OK) == 0) {
        immutable = setImmutable(path, true);
        if (!immutable)
            GTEST_SKIP() << "this file system cannot make the store read-only for this user";
    }
    Connection connection;
    EXPECT_FALSE(connection.openDatabase(path, QString()));
    EXPECT_FALSE(connection.isOpen());
    if (immutable)
        setImmutable(path, false);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(connection.openDatabase(path, QString()));
}

TEST(DataStoreOpen, AFailedOpenClosesTheStoreOpenedBefore)
{
    TempRunDir run;
    Connection connection;
    ASSERT_TRUE(connection.openDatabase(run.dataStorePath(), QString()));
    EXPECT_FALSE(connection.openDatabase(run.file(QStringLiteral("missing.db")), QString()));
    EXPECT_FALSE(connection.isOpen());
}

TEST_F(DataStoreTest, EmptyTableReadsNothingInEveryKindOfOpen)
{
    struct Case {
        const char* name;
        std::function<bool(Recordset&)> open;
    };
    const Case cases[] = {
        {"query", [](Recordset& r) { return r.openRecordset(QStringLiteral("SELECT * FROM 文稿数据"), 1); }},
        {"table", [](Recordset& r) { return r.openRecordset(QStringLiteral("背景音乐"), 2); }},
        {"sorted table", [](Recordset& r) { return r.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open(recordset));
        EXPECT_TRUE(recordset.isOpen());
        EXPECT_EQ(recordset.recordCount(), 0);
        EXPECT_EQ(recordset.readTextField(QStringLiteral("标题")), QString());
        EXPECT_EQ(recordset.readIntField(QStringLiteral("id")), 0);
        EXPECT_TRUE(recordset.readBytesField(QStringLiteral("背景音乐")).isEmpty());
        EXPECT_EQ(recordset.exportBytesField(QStringLiteral("背景音乐"), run.file(QStringLiteral("x.mp3"))),
                  Recordset::Export::NotWritten);
        recordset.moveNext();
        recordset.closeRecordset();
        EXPECT_FALSE(recordset.isOpen());
        EXPECT_EQ(recordset.recordCount(), 0);
    }
    EXPECT_FALSE(QFile::exists(run.file(QStringLiteral("x.mp3"))));
}

TEST_F(DataStoreTest, CloseWithNothingOpenAndOpensThatFailReportNothing)
{
    recordset.closeRecordset();
    recordset.closeRecordset();
    EXPECT_FALSE(recordset.isOpen());
    EXPECT_EQ(recordset.recordCount(), 0);

    EXPECT_FALSE(recordset.openRecordset(QStringLiteral("SELECT * FROM 没有这张表"), 1));
    EXPECT_FALSE(recordset.openRecordset(QStringLiteral("没有这张表"), 2));
    EXPECT_FALSE(recordset.openSortedTable(QStringLiteral("没有这张表"), QStringLiteral("id ASC")));
    EXPECT_FALSE(recordset.isOpen());
    EXPECT_EQ(recordset.recordCount(), 0);
    EXPECT_EQ(recordset.readTextField(QStringLiteral("标题")), QString());
}

TEST_F(DataStoreTest, BoundTextsAreStoredAndFoundExactly)
{
    const QString texts[] = {
        QStringLiteral("店长's \"特别\" 通知"),
        QStringLiteral("'; DROP TABLE 文稿数据; --"),
        QStringLiteral("第一行\n第二行\r\n第三行\t缩进"),
        QStringLiteral("  前后空格  "),
        QStringLiteral("50% off_now \\ back\\slash ? ?1 :name"),
        QStringLiteral("emoji 🎵 and 中文标点，。！"),
    };
    int n = 0;
    for (const QString& title : texts) {
        SCOPED_TRACE(title.toStdString());
        const QString body = title + QStringLiteral("\n正文 ") + QString::number(++n);
        ASSERT_TRUE(connection.executeStatement(
            QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES (?, ?)"), {title, body}));
        ASSERT_TRUE(recordset.openRecordset(
            QStringLiteral("SELECT 正文 FROM 文稿数据 WHERE 标题 = ?"), 1, {title}));
        EXPECT_EQ(recordset.recordCount(), 1);
        EXPECT_EQ(recordset.readTextField(QStringLiteral("正文")), body);
        recordset.closeRecordset();
    }
    // Outside the program, the store holds the same texts.
    EXPECT_EQ(column(QStringLiteral("SELECT 标题 FROM 文稿数据 ORDER BY rowid")),
              QStringList(std::begin(texts), std::end(texts)));

    // Deleting by such a title removes exactly that row.
    EXPECT_TRUE(connection.executeStatement(QStringLiteral("DELETE FROM 文稿数据 WHERE 标题 = ?"),
                                            {texts[0]}));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM 文稿数据")), QStringList{QStringLiteral("5")});
}

TEST_F(DataStoreTest, TheStoreRefusesASecondRowWithTheSameTitle)
{
    const QString insert = QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES (?, ?)");
    ASSERT_TRUE(connection.executeStatement(insert, {QStringLiteral("早间"), QStringLiteral("甲")}));
    ASSERT_TRUE(connection.executeStatement(insert, {QStringLiteral("晚间"), QStringLiteral("乙")}));

    struct Case {
        const char* name;
        QString sql;
        QVariantList params;
        bool ok;
        bool duplicate;  // refused as a taken title, and for no other reason
    };
    const Case cases[] = {
        {"insert of a taken title", insert, {QStringLiteral("早间"), QStringLiteral("丙")}, false, true},
        {"rename onto a taken title",
         QStringLiteral("UPDATE 文稿数据 SET 标题 = ?, 正文 = ? WHERE 标题 = ?"),
         {QStringLiteral("早间"), QStringLiteral("丁"), QStringLiteral("晚间")}, false, true},
        // Right after a refusal: a failure of another kind is not told as that refusal.
        {"a statement with the wrong number of parameters", insert, {QStringLiteral("只有标题")}, false, false},
        // Titles compare exactly: letter case and blanks make another title.
        {"title differing in case", insert, {QStringLiteral("Morning"), QStringLiteral("m")}, true, false},
        {"title differing in case again", insert, {QStringLiteral("MORNING"), QStringLiteral("M")}, true, false},
        {"title with a trailing blank", insert, {QStringLiteral("早间 "), QStringLiteral("戊")}, true, false},
        {"not a statement", QStringLiteral("INSERT INTO"), {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = column(QStringLiteral("SELECT 标题 || '=' || 正文 FROM 文稿数据 ORDER BY rowid"));
        EXPECT_EQ(connection.executeStatement(c.sql, c.params), c.ok);
        EXPECT_EQ(connection.lastErrorIsDuplicate(), c.duplicate);
        EXPECT_EQ(connection.lastError() != 0, !c.ok);
        EXPECT_EQ(connection.lastErrorText().isEmpty(), c.ok);
        const QStringList after = column(QStringLiteral("SELECT 标题 || '=' || 正文 FROM 文稿数据 ORDER BY rowid"));
        if (c.ok)
            EXPECT_EQ(after.size(), before.size() + 1);
        else
            EXPECT_EQ(after, before);
    }

    // A store whose titles are its primary key refuses a taken title with another code, which is
    // the same refusal.
    const QString keyed = run.file(QStringLiteral("keyed.db"));
    ASSERT_TRUE(execSql(keyed, QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT PRIMARY KEY, 正文 TEXT);"
                                              "CREATE TABLE 背景音乐 (id INTEGER, 音乐名称 TEXT, 文件后缀 TEXT,"
                                              " 音轨长度 TEXT, 背景音乐 BLOB);")));
    Connection keyedStore;
    ASSERT_TRUE(keyedStore.openDatabase(keyed, QString()));
    ASSERT_TRUE(keyedStore.executeStatement(insert, {QStringLiteral("早间"), QStringLiteral("甲")}));
    EXPECT_FALSE(keyedStore.executeStatement(insert, {QStringLiteral("早间"), QStringLiteral("乙")}));
    EXPECT_TRUE(keyedStore.lastErrorIsDuplicate());
}

TEST_F(DataStoreTest, TransactionKeepsAllOrNothing)
{
    const QString insert = QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES (?, ?)");
    ASSERT_TRUE(connection.executeStatement(insert, {QStringLiteral("已有"), QStringLiteral("x")}));

    struct Case {
        const char* name;
        std::function<bool()> work;
        bool committed;
    };
    const Case cases[] = {
        {"work gives up", [&] {
             connection.executeStatement(insert, {QStringLiteral("甲"), QStringLiteral("1")});
             return false;
         }, false},
        {"a statement fails though the work goes on", [&] {
             connection.executeStatement(insert, {QStringLiteral("乙"), QStringLiteral("1")});
             connection.executeStatement(insert, {QStringLiteral("已有"), QStringLiteral("2")});
             return true;
         }, false},
        {"a nested part fails", [&] {
             connection.executeStatement(insert, {QStringLiteral("丙"), QStringLiteral("1")});
             connection.inTransaction([] { return false; });
             return true;
         }, false},
        {"all statements run", [&] {
             return connection.executeStatement(insert, {QStringLiteral("丁"), QStringLiteral("1")})
                 && connection.inTransaction([&] {
                        return connection.executeStatement(insert, {QStringLiteral("戊"), QStringLiteral("1")});
                    });
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = column(QStringLiteral("SELECT 标题 FROM 文稿数据 ORDER BY rowid"));
        EXPECT_EQ(connection.inTransaction(c.work), c.committed);
        const QStringList after = column(QStringLiteral("SELECT 标题 FROM 文稿数据 ORDER BY rowid"));
        if (c.committed)
            EXPECT_EQ(after, (before + QStringList{QStringLiteral("丁"), QStringLiteral("戊")}));
        else
            EXPECT_EQ(after, before);
        // The connection is back in its own per-statement transactions.
        EXPECT_TRUE(connection.executeStatement(QStringLiteral("DELETE FROM 文稿数据 WHERE 标题 = '无'")));
    }
}

TEST_F(DataStoreTest, SortedTableWalksEveryRowInOrderWithItsOwnBytes)
{
    // Two rows share an id for a moment while a track is moved; both must be walked.
    struct Row {
        int id;
        QString name;
    };
    const Row rows[] = {{3, QStringLiteral("丙")}, {1, QStringLiteral("甲")},
                        {2, QStringLiteral("乙一")}, {2, QStringLiteral("乙二")}};
    int seed = 0;
    for (const Row& row : rows) {
        ASSERT_TRUE(connection.executeStatement(
            QStringLiteral("INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) VALUES (?, ?, ?, ?, ?)"),
            {row.id, row.name, QStringLiteral("mp3"), QStringLiteral("3：05"),
             randomBytes(1000 + row.id, quint32(++seed))}));
    }

    ASSERT_TRUE(recordset.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC")));
    const int count = recordset.recordCount();
    ASSERT_EQ(count, 4);
    QList<int> ids;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        ids << int(recordset.readIntField(QStringLiteral("id")));
        const QString name = recordset.readTextField(QStringLiteral("音乐名称"));
        names << name;
        EXPECT_EQ(recordset.readTextField(QStringLiteral("音轨长度")), QStringLiteral("3：05"));
        // The bytes are those stored with this very row.
        const int stored = int(std::find_if(std::begin(rows), std::end(rows),
                                            [&](const Row& r) { return r.name == name; })
                               - std::begin(rows));
        EXPECT_EQ(recordset.readBytesField(QStringLiteral("背景音乐")),
                  randomBytes(1000 + rows[stored].id, quint32(stored + 1)));
        recordset.moveNext();
    }
    EXPECT_EQ(ids, (QList<int>{1, 2, 2, 3}));
    EXPECT_EQ(names.first(), QStringLiteral("甲"));
    EXPECT_EQ(names.last(), QStringLiteral("丙"));
    // Past the end every field reads empty.
    EXPECT_EQ(recordset.readTextField(QStringLiteral("音乐名称")), QString());
    EXPECT_TRUE(recordset.readBytesField(QStringLiteral("背景音乐")).isEmpty());
    recordset.closeRecordset();

    ASSERT_TRUE(recordset.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id DESC")));
    EXPECT_EQ(recordset.readIntField(QStringLiteral("id")), 3);
    recordset.closeRecordset();
}

TEST_F(DataStoreTest, NullAndMissingFieldsReadEmpty)
{
    ASSERT_TRUE(execSql(run.dataStorePath(),
                        QStringLiteral("INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) "
                                       "VALUES (NULL, NULL, NULL, NULL, NULL);")));
    struct Case {
        const char* name;
        std::function<bool(Recordset&)> open;
    };
    const Case cases[] = {
        {"query", [](Recordset& r) { return r.openRecordset(QStringLiteral("SELECT * FROM 背景音乐"), 1); }},
        {"table", [](Recordset& r) { return r.openRecordset(QStringLiteral("背景音乐"), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.open(recordset));
        ASSERT_EQ(recordset.recordCount(), 1);
        for (const char* field : {"id", "音乐名称", "背景音乐", "没有这一列"}) {
            SCOPED_TRACE(field);
            const QString name = QString::fromUtf8(field);
            EXPECT_EQ(recordset.readTextField(name), QString());
            EXPECT_EQ(recordset.readIntField(name), 0);
            EXPECT_TRUE(recordset.readBytesField(name).isEmpty());
        }
        recordset.closeRecordset();
    }
}

TEST_F(DataStoreTest, AddedRecordTakesItsBytesFromAFileAndExportsThemBack)
{
    // Not a multiple of the chunk size, so the last chunk is a short one.
    const QByteArray audio = randomBytes(3 * 1024 * 1024 + 12345, 42);
    const QString source = run.file(QStringLiteral("source.mp3"));
    ASSERT_TRUE(writeFile(source, audio));

    ASSERT_TRUE(recordset.openRecordset(QStringLiteral("背景音乐"), 2));
    recordset.addRecord();
    recordset.writeIntField(QStringLiteral("id"), 1);
    recordset.writeTextField(QStringLiteral("音乐名称"), QStringLiteral("晨曲 'a\" b"));
    recordset.writeTextField(QStringLiteral("文件后缀"), QStringLiteral("mp3"));
    recordset.writeTextField(QStringLiteral("音轨长度"), QStringLiteral("00：0"));
    EXPECT_FALSE(recordset.writeBytesFieldFromFile(QStringLiteral("背景音乐"), run.file(QStringLiteral("no.mp3"))));
    ASSERT_TRUE(recordset.writeBytesFieldFromFile(QStringLiteral("背景音乐"), source));
    ASSERT_TRUE(recordset.saveRecord());
    recordset.closeRecordset();

    EXPECT_EQ(column(QStringLiteral("SELECT 音乐名称 || '|' || length(背景音乐) FROM 背景音乐")),
              QStringList{QStringLiteral("晨曲 'a\" b|%1").arg(audio.size())});

    const QString folder = run.file(QStringLiteral("BKMusic"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(recordset.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC")));
    ASSERT_EQ(recordset.recordCount(), 1);
    const QString target = folder + QStringLiteral("/晨曲.mp3");
    ASSERT_EQ(recordset.exportBytesField(QStringLiteral("背景音乐"), target), Recordset::Export::Written);
    EXPECT_EQ(readFile(target), audio);
    EXPECT_EQ(recordset.readBytesField(QStringLiteral("背景音乐")), audio);
    recordset.closeRecordset();

    // The same bytes through a query that selects the column itself.
    ASSERT_TRUE(recordset.openRecordset(QStringLiteral("SELECT 背景音乐 FROM 背景音乐 WHERE id = ?"), 1, {1}));
    const QString viaQuery = folder + QStringLiteral("/copy.mp3");
    ASSERT_EQ(recordset.exportBytesField(QStringLiteral("背景音乐"), viaQuery), Recordset::Export::Written);
    EXPECT_EQ(readFile(viaQuery), audio);
    recordset.closeRecordset();

    // Only the two finished files are in the folder: no temporary file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("copy.mp3"), QStringLiteral("晨曲.mp3")}));
}

TEST_F(DataStoreTest, AFailedExportLeavesNoFileUnderTheFinalName)
{
    ASSERT_TRUE(connection.executeStatement(
        QStringLiteral("INSERT INTO 背景音乐 (id, 音乐名称, 背景音乐) VALUES (1, 'a', ?)"),
        {randomBytes(100000, 3)}));
    ASSERT_TRUE(recordset.openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC")));
    // A folder that does not exist cannot take the file.
    const QString target = run.file(QStringLiteral("nofolder/a.mp3"));
    EXPECT_EQ(recordset.exportBytesField(QStringLiteral("背景音乐"), target), Recordset::Export::NotWritten);
    EXPECT_FALSE(QFile::exists(target));
    recordset.closeRecordset();
}

TEST_F(DataStoreTest, RecordsAreAddedOnlyWhenTheWholeRecordIsStored)
{
    const QByteArray bytes = randomBytes(600 * 1024, 5);
    const QString source = run.file(QStringLiteral("shrinks.wav"));
    ASSERT_TRUE(writeFile(source, bytes));

    ASSERT_TRUE(recordset.openRecordset(QStringLiteral("背景音乐"), 2));
    recordset.addRecord();
    recordset.writeIntField(QStringLiteral("id"), 1);
    recordset.writeTextField(QStringLiteral("音乐名称"), QStringLiteral("shrinks"));
    ASSERT_TRUE(recordset.writeBytesFieldFromFile(QStringLiteral("背景音乐"), source));
    // The file loses its tail between choosing and saving: the record is not stored at all.
    ASSERT_TRUE(writeFile(source, bytes.left(1000)));
    EXPECT_FALSE(recordset.saveRecord());
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM 背景音乐")), QStringList{QStringLiteral("0")});

    // A record with bytes from memory is stored, and the recordset counts it.
    recordset.addRecord();
    recordset.writeIntField(QStringLiteral("id"), 2);
    recordset.writeTextField(QStringLiteral("音乐名称"), QStringLiteral("memory"));
    recordset.writeBytesField(QStringLiteral("背景音乐"), bytes);
    EXPECT_TRUE(recordset.saveRecord());
    EXPECT_EQ(recordset.recordCount(), 1);
    recordset.closeRecordset();
    EXPECT_EQ(column(QStringLiteral("SELECT 音乐名称 || length(背景音乐) FROM 背景音乐")),
              QStringList{QStringLiteral("memory%1").arg(bytes.size())});

    // A recordset opened on a query takes no new records.
    ASSERT_TRUE(recordset.openRecordset(QStringLiteral("SELECT * FROM 背景音乐"), 1));
    recordset.addRecord();
    recordset.writeTextField(QStringLiteral("音乐名称"), QStringLiteral("refused"));
    EXPECT_FALSE(recordset.saveRecord());
    recordset.closeRecordset();
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM 背景音乐")), QStringList{QStringLiteral("1")});
}

TEST_F(DataStoreTest, RecordCountIsExactForAQueryWithParameters)
{
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(connection.executeStatement(
            QStringLiteral("INSERT INTO 背景音乐 (id, 音乐名称) VALUES (?, ?)"),
            {i, QStringLiteral("曲%1").arg(i)}));
    }
    ASSERT_TRUE(recordset.openRecordset(
        QStringLiteral("SELECT 音乐名称 FROM 背景音乐 WHERE id >= ? ORDER BY id DESC;"), 1, {20}));
    const int count = recordset.recordCount();
    EXPECT_EQ(count, 5);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << recordset.readTextField(QStringLiteral("音乐名称"));
        recordset.moveNext();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("曲24"), QStringLiteral("曲23"), QStringLiteral("曲22"),
                                  QStringLiteral("曲21"), QStringLiteral("曲20")}));
    recordset.closeRecordset();
}

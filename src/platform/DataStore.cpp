#include "platform/DataStore.h"

#include "platform/Handle.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes moved per step when a stored bytes field is streamed to or from a file: large enough that
// each step costs little beside the bytes it moves, small enough that memory stays flat.
constexpr qint64 kChunkBytes = 1024 * 1024;
// How long a statement waits for a lock that another process holds.
constexpr int kBusyTimeoutMs = 5000;

const QString kScripts = QStringLiteral("文稿数据");
const QString kMusic = QStringLiteral("背景音乐");

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Every row's text in one column of a PRAGMA or query; false when it could not be read whole, with
// SQLite's reason in why.
bool readColumn(sqlite3* db, const QString& sql, int column, QStringList* out, QString* why)
{
    Statement query(db, sql);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        out->append(query.columnText(column));
    if (rc != SQLITE_DONE)
        *why = storeError(db, rc);
    return rc == SQLITE_DONE;
}

bool hasColumns(sqlite3* db, const QString& table, const QStringList& needed, QString* why)
{
    QStringList columns;
    if (!readColumn(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)), 1,
                    &columns, why))
        return false;
    if (columns.isEmpty()) {
        *why = QStringLiteral("the table %1 is missing").arg(table);
        return false;
    }
    for (const QString& name : needed) {
        if (!columns.contains(name, Qt::CaseInsensitive)) {
            *why = QStringLiteral("the table %1 has no column %2").arg(table, name);
            return false;
        }
    }
    return true;
}

struct IndexInfo {
    QString name;
    bool unique = false;
    bool partial = false;
};

bool indexesOf(sqlite3* db, const QString& table, std::vector<IndexInfo>* out, QString* why)
{
    Statement list(db, QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdentifier(table)));
    int rc;
    while ((rc = list.step()) == SQLITE_ROW)
        out->push_back({list.columnText(1), list.columnInt(2) != 0, list.columnInt(4) != 0});
    if (rc != SQLITE_DONE)
        *why = storeError(db, rc);
    return rc == SQLITE_DONE;
}

// The store refuses a second script of the same title only through a unique index on 标题 alone;
// without one, a second script would be stored where the operator must be told of the duplicate.
bool titlesAreUnique(sqlite3* db, const std::vector<IndexInfo>& indexes, QString* why)
{
    QString unread;
    for (const IndexInfo& index : indexes) {
        if (!index.unique || index.partial)
            continue;
        QStringList columns;
        if (readColumn(db, QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdentifier(index.name)),
                       2, &columns, &unread)
            && columns.size() == 1 && columns.front().compare(QStringLiteral("标题"), Qt::CaseInsensitive) == 0)
            return true;
    }
    // An index that could not be read is the reason when no other one keeps the titles unique.
    *why = !unread.isEmpty()
        ? unread
        : QStringLiteral("the titles of %1 are not kept unique (no unique index on 标题 alone)").arg(kScripts);
    return false;
}

// Steps a query through to its end; false when any step fails, with SQLite's reason in why.
bool runsThrough(sqlite3* db, const QString& sql, QString* why)
{
    Statement query(db, sql);
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        *why = storeError(db, rc);
    return rc == SQLITE_DONE;
}

// Walks every page of the table's tree and of each of its indexes' trees, as SQLite loads them,
// so a page that is zeroed or overwritten (a wrong page kind, cells outside the page) fails here.
// Counting visits the pages without reading the records' values, so the pages that hold the rest
// of a long value (the stored audio) are not read and the cost grows with the number of rows,
// not with the bytes stored.
bool treesAreSound(sqlite3* db, const QString& table, const std::vector<IndexInfo>& indexes, QString* why)
{
    const QString quoted = quoteIdentifier(table);
    if (!runsThrough(db, QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(quoted), why))
        return false;
    for (const IndexInfo& index : indexes) {
        // A partial index cannot be walked whole by a query; the console makes none.
        if (index.partial)
            continue;
        // rowid is in every index entry, so this walks the index alone, entry by entry.
        if (!runsThrough(db, QStringLiteral("SELECT count(*) FROM %1 INDEXED BY %2 WHERE rowid IS NOT NULL")
                                 .arg(quoted, quoteIdentifier(index.name)),
                         why))
            return false;
    }
    return true;
}

// The checks that make a store one the console can run on (see openDatabase); false with the
// reason in why.
bool isSoundStore(sqlite3* db, QString* why)
{
    // Pages are checked as they are loaded, from here on for the whole run: a page whose cells
    // do not fit it is an error, never a misread record.
    if (!runsThrough(db, QStringLiteral("PRAGMA cell_size_check = ON"), why))
        return false;
    // The schema is the first read of the file: a file that is no SQLite store fails here, and so
    // does a store that another program keeps locked past the busy timeout.
    if (!hasColumns(db, kScripts, {QStringLiteral("标题"), QStringLiteral("正文")}, why)
        || !hasColumns(db, kMusic,
                       {QStringLiteral("id"), QStringLiteral("音乐名称"), QStringLiteral("文件后缀"),
                        QStringLiteral("音轨长度"), QStringLiteral("背景音乐")},
                       why))
        return false;
    std::vector<IndexInfo> scriptIndexes;
    std::vector<IndexInfo> musicIndexes;
    if (!indexesOf(db, kScripts, &scriptIndexes, why) || !indexesOf(db, kMusic, &musicIndexes, why))
        return false;
    return titlesAreUnique(db, scriptIndexes, why) && treesAreSound(db, kScripts, scriptIndexes, why)
        && treesAreSound(db, kMusic, musicIndexes, why);
}

// Why the file at path may not be written, in the system's words; empty when it may.
QString fileWriteRefusal(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const UniqueFd fd = UniqueFd::adopt(::open(file.constData(), O_RDWR | O_CLOEXEC));
    if (!fd)
        return errnoText(errno);
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection() = default;

Connection::~Connection()
{
    closeDatabase();
}

bool Connection::openDatabase(const QString& path, const QString& password)
{
    Q_UNUSED(password);
    closeDatabase();
    changedRows_ = 0;
    lastError_ = 0;
    lastErrorText_.clear();
    const auto refuse = [&](const QString& why) {
        lastErrorText_ = why;
        qCWarning(lcStore).noquote() << QStringLiteral("store %1 not opened: %2").arg(path, why);
        return false;
    };

    // SQLite would make a new empty store for a missing path only with SQLITE_OPEN_CREATE; the
    // check here also keeps a folder or a device from being taken for the store.
    const QByteArray file = QFile::encodeName(path);
    struct stat facts {};
    if (::stat(file.constData(), &facts) != 0)
        return refuse(errnoText(errno));
    if (!S_ISREG(facts.st_mode))
        return refuse(S_ISDIR(facts.st_mode) ? errnoText(EISDIR) : QStringLiteral("not a plain file"));
    // Every change goes through a journal that SQLite makes beside the store; in a folder that
    // takes no new file, every change the operator makes would fail.
    const QString folder = QFileInfo(path).absolutePath();
    errno = 0;
    if (!folderTakesNewFiles(folder)) {
        const int error = errno;
        return refuse(QStringLiteral("its folder %1 takes no new file: %2")
                          .arg(folder, error ? errnoText(error) : QStringLiteral("refused")));
    }

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        return refuse(storeError(db.get(), rc));
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // SQLite falls back to reading only when the file may not be written; such a store would
    // refuse every change the operator makes, so it is not taken as open.
    if (sqlite3_db_readonly(db.get(), "main") != 0) {
        const QString why = fileWriteRefusal(path);
        return refuse(QStringLiteral("the file may only be read: %1")
                          .arg(why.isEmpty() ? QStringLiteral("SQLite opened it read-only") : why));
    }
    QString why;
    if (!isSoundStore(db.get(), &why))
        return refuse(why);

    db_ = std::move(db);
    transactionDepth_ = 0;
    transactionFailed_ = false;
    return true;
}

bool Connection::executeStatement(const QString& sql, const QVariantList& params)
{
    sqlite3* db = db_.get();
    Statement statement(db, sql, params);
    const bool ok = statement.run();
    changedRows_ = ok ? sqlite3_changes64(db) : 0;
    // Taken while the statement is still alive: its failure is the connection's last error.
    lastError_ = ok ? SQLITE_OK : (db ? sqlite3_extended_errcode(db) : SQLITE_MISUSE);
    // A statement whose values could not be bound failed without an error of SQLite's own.
    if (!ok && lastError_ == SQLITE_OK)
        lastError_ = SQLITE_MISUSE;
    lastErrorText_ = ok ? QString()
                        : storeError(db && sqlite3_extended_errcode(db) == lastError_ ? db : nullptr, lastError_);
    if (!ok && transactionDepth_ > 0)
        transactionFailed_ = true;
    return ok;
}

bool Connection::lastErrorIsDuplicate() const
{
    return lastError_ == SQLITE_CONSTRAINT_UNIQUE || lastError_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

bool Connection::inTransaction(const std::function<bool()>& work)
{
    sqlite3* db = db_.get();
    if (!db)
        return false;
    if (transactionDepth_ > 0) {
        // Inside an outer transaction: the outer one decides, and a failure here undoes it all.
        const bool ok = work();
        if (!ok)
            transactionFailed_ = true;
        return ok && !transactionFailed_;
    }
    if (const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        qCWarning(lcStore).noquote() << "transaction not begun:" << storeError(db, rc);
        return false;
    }
    transactionDepth_ = 1;
    transactionFailed_ = false;
    const bool worked = work();
    transactionDepth_ = 0;
    bool committed = false;
    if (worked && !transactionFailed_) {
        const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        committed = rc == SQLITE_OK;
        if (!committed)
            qCWarning(lcStore).noquote() << "transaction not committed:" << storeError(db, rc);
    }
    if (!committed && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    transactionFailed_ = false;
    return committed;
}

void Connection::closeDatabase()
{
    // A recordset still open keeps its statement; SQLite finishes closing when it is finalized.
    db_.reset();
    transactionDepth_ = 0;
    transactionFailed_ = false;
}

bool Connection::isOpen() const { return db_ != nullptr; }
sqlite3* Connection::handle() const { return db_.get(); }

// ---------------------------------------------------------------------------------------------
// Recordset
//
// The cursor is one prepared statement that is stepped record by record; nothing but the current
// record is held. A table opened whole reads its rowid and its plain columns through the cursor;
// its bytes columns (declared BLOB) are left out of the statement and read from the row only when
// asked for, so walking a table of stored audio reads no audio. The cursor carries their lengths,
// which SQLite knows from the record's header without reading the bytes.

struct Recordset::Impl {
    struct PendingField {
        QString name;
        QVariant value;
        QString filePath;  // when set, the bytes come from this file at save time
        qint64 fileSize = 0;
    };

    Connection* connection = nullptr;
    Statement cursor;
    bool open = false;
    bool onRecord = false;
    mutable bool failed = false;

    // How recordCount counts the open recordset.
    QString countSql;
    QVariantList countParams;

    // A table opened whole: its name, the bytes columns read from the row on demand, and the
    // cursor columns that hold their lengths.
    QString table;
    QStringList lazyColumns;
    QHash<QString, int> lengthColumns;

    QHash<QString, int> columns;  // field name -> cursor column

    bool adding = false;
    std::vector<PendingField> pending;

    // The buffer an export moves its chunks through, and the handle it reads the stored bytes
    // through, kept from one record to the next while the recordset is open.
    mutable QByteArray chunk;
    mutable std::unique_ptr<Blob> reader;
    mutable QString readerColumn;

    sqlite3* db() const { return connection ? connection->handle() : nullptr; }

    void reset()
    {
        reader.reset();
        readerColumn.clear();
        cursor = Statement();
        open = false;
        onRecord = false;
        countSql.clear();
        countParams.clear();
        table.clear();
        lazyColumns.clear();
        lengthColumns.clear();
        columns.clear();
        adding = false;
        pending.clear();
    }

    // Steps the cursor; at the end the statement is reset, so it holds no read lock meanwhile. A
    // step that fails ends the records too, and marks the read as failed.
    void step()
    {
        const int rc = cursor.step();
        onRecord = rc == SQLITE_ROW;
        if (!onRecord) {
            if (rc != SQLITE_DONE)
                failed = true;
            cursor.reset();
        }
    }

    void mapColumns(int first, int last)
    {
        columns.clear();
        for (int i = first; i < last; ++i) {
            const QString name = cursor.columnName(i);
            if (!columns.contains(name))
                columns.insert(name, i);
        }
    }

    // The cursor column of a field; -1 when the recordset has none of that name. Field names
    // are matched exactly first, then regardless of letter case as SQL does.
    static int find(const QHash<QString, int>& in, const QString& field)
    {
        const auto exact = in.constFind(field);
        if (exact != in.constEnd())
            return exact.value();
        for (auto it = in.constBegin(); it != in.constEnd(); ++it) {
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return -1;
    }
    int columnOf(const QString& field) const { return find(columns, field); }

    QString lazyColumnOf(const QString& field) const
    {
        for (const QString& name : lazyColumns) {
            if (name.compare(field, Qt::CaseInsensitive) == 0)
                return name;
        }
        return {};
    }

    // A field written twice before saving keeps its last value.
    void setPending(PendingField field)
    {
        for (auto& existing : pending) {
            if (existing.name == field.name) {
                existing = std::move(field);
                return;
            }
        }
        pending.push_back(std::move(field));
    }

    qint64 rowid() const { return cursor.columnInt(0); }

    // Where a field of the current record stands: a column of the cursor, or of a one-row
    // statement fetched for a column the cursor leaves out. column is -1 when the record has no
    // such field, or when fetching it failed (which marks the read as failed).
    struct FieldAt {
        int column = -1;
        bool isFetched = false;
        Statement fetched;
        const Statement& in(const Statement& cursor) const { return isFetched ? fetched : cursor; }
    };
    FieldAt locate(const QString& field) const
    {
        FieldAt at;
        at.column = columnOf(field);
        if (at.column >= 0 || !onRecord)
            return at;
        const QString lazy = lazyColumnOf(field);
        if (lazy.isEmpty())
            return at;
        at.fetched = Statement(db(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                         .arg(quoteIdentifier(lazy), quoteIdentifier(table)),
                               {rowid()});
        const int rc = at.fetched.step();
        if (rc == SQLITE_ROW) {
            at.column = 0;
            at.isFetched = true;
        } else if (rc != SQLITE_DONE) {
            failed = true;
        }
        return at;
    }

    bool openTable(const QString& tableName, const QString& order)
    {
        sqlite3* handle = db();
        if (!handle || tableName.isEmpty())
            return false;
        // The table's columns, in their order; bytes columns are read on demand.
        Statement info(handle, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(tableName)));
        QStringList plain;
        QStringList bytes;
        int rc;
        while ((rc = info.step()) == SQLITE_ROW) {
            const QString name = info.columnText(1);
            (info.columnText(2).contains(QLatin1String("BLOB"), Qt::CaseInsensitive) ? bytes : plain) << name;
        }
        if (rc != SQLITE_DONE || (plain.isEmpty() && bytes.isEmpty()))
            return false;  // unreadable, or no such table

        QStringList selected{QStringLiteral("rowid")};
        for (const QString& name : plain)
            selected << quoteIdentifier(name);
        for (const QString& name : bytes)
            selected << QStringLiteral("length(%1)").arg(quoteIdentifier(name));
        QString sql = QStringLiteral("SELECT %1 FROM %2")
                          .arg(selected.join(QStringLiteral(", ")), quoteIdentifier(tableName));
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order;
        cursor = Statement(handle, sql);
        if (!cursor.isValid())
            return false;
        mapColumns(1, 1 + int(plain.size()));
        lengthColumns.clear();
        for (int i = 0; i < bytes.size(); ++i)
            lengthColumns.insert(bytes[i], 1 + int(plain.size()) + i);
        table = tableName;
        lazyColumns = bytes;
        countSql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(tableName));
        open = true;
        step();
        return true;
    }

    // A read handle on the current record's bytes column; null when it cannot be opened, with the
    // error in *error.
    Blob* blobOf(const QString& column, int* error) const
    {
        if (reader && readerColumn == column && reader->reopen(rowid())) {
            *error = SQLITE_OK;
            return reader.get();
        }
        reader = std::make_unique<Blob>(db(), table, column, rowid(), false);
        readerColumn = column;
        *error = reader->openError();
        if (reader->isValid())
            return reader.get();
        reader.reset();
        return nullptr;
    }

    // Writes bytes held in memory (a query's column, or a fetched one).
    static Recordset::Export writeValue(const char* data, qint64 size, const QString& path,
                                        SafeWrite::Existing existing, SafeWrite::Durability durability)
    {
        SafeWrite out(path);
        return out.write(data, size) && out.publish(existing, durability)
            ? Recordset::Export::Written
            : Recordset::Export::NotWritten;
    }
};

Recordset::Recordset() : d(new Impl) {}

Recordset::~Recordset()
{
    d->reset();
}

void Recordset::attachRecordset(Connection* connection)
{
    d->reset();
    d->connection = connection;
}

bool Recordset::openRecordset(const QString& text, int kind, const QVariantList& params)
{
    closeRecordset();
    d->failed = false;
    bool opened = false;
    if (kind == Table) {
        opened = d->openTable(text, QString());
    } else if (kind == Query) {
        d->cursor = Statement(d->db(), text, params);
        if (d->cursor.isValid()) {
            d->mapColumns(0, d->cursor.columnCount());
            // Counting wraps the same query, so it needs the query without a closing semicolon.
            QString inner = text.trimmed();
            while (inner.endsWith(QLatin1Char(';')))
                inner = inner.chopped(1).trimmed();
            d->countSql = QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(inner);
            d->countParams = params;
            d->open = true;
            d->step();
            opened = true;
        }
    }
    if (!opened)
        d->failed = true;
    return opened;
}

bool Recordset::openSortedTable(const QString& table, const QString& order)
{
    closeRecordset();
    d->failed = false;
    const bool opened = d->openTable(table, order);
    if (!opened)
        d->failed = true;
    return opened;
}

int Recordset::recordCount() const
{
    if (!d->open)
        return 0;
    Statement count(d->db(), d->countSql, d->countParams);
    if (count.step() != SQLITE_ROW) {
        d->failed = true;
        return 0;
    }
    return int(qBound<qint64>(0, count.columnInt(0), qint64(INT_MAX)));
}

QString Recordset::readTextField(const QString& field) const
{
    const Impl::FieldAt at = d->locate(field);
    return d->onRecord && at.column >= 0 ? at.in(d->cursor).columnText(at.column) : QString();
}

qint64 Recordset::readIntField(const QString& field) const
{
    const Impl::FieldAt at = d->locate(field);
    return d->onRecord && at.column >= 0 ? at.in(d->cursor).columnInt(at.column) : 0;
}

QByteArray Recordset::readBytesField(const QString& field) const
{
    const Impl::FieldAt at = d->locate(field);
    return d->onRecord && at.column >= 0 ? at.in(d->cursor).columnBytes(at.column) : QByteArray();
}

qint64 Recordset::bytesFieldLength(const QString& field) const
{
    if (!d->onRecord)
        return -1;
    const int length = Impl::find(d->lengthColumns, field);
    if (length >= 0)
        return d->cursor.columnInt(length);
    const int column = d->columnOf(field);
    if (column < 0)
        return -1;
    qint64 size = 0;
    d->cursor.columnData(column, &size);
    return size;
}

std::optional<QByteArray> Recordset::readBytesFieldPart(const QString& field, qint64 offset,
                                                        qint64 count) const
{
    if (!d->onRecord || offset < 0 || count <= 0)
        return QByteArray();
    const QString lazy = d->lazyColumnOf(field);
    if (lazy.isEmpty() || d->columnOf(field) >= 0)
        return readBytesField(field).mid(offset, count);
    // Only the pages that hold the part asked for are read.
    int error = SQLITE_OK;
    const Blob* blob = d->blobOf(lazy, &error);
    if (!blob) {
        if (error != SQLITE_ERROR)
            return std::nullopt;
        // A value that is not bytes (NULL, a number) is read whole; it is never long.
        Statement value(d->db(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                                     .arg(quoteIdentifier(lazy), quoteIdentifier(d->table)),
                        {d->rowid()});
        if (value.step() != SQLITE_ROW)
            return std::nullopt;
        return value.columnBytes(0).mid(offset, count);
    }
    const qint64 n = qMax<qint64>(0, qMin(count, blob->size() - offset));
    QByteArray part(n, Qt::Uninitialized);
    if (n > 0 && blob->read(part.data(), int(n), offset) != SQLITE_OK)
        return std::nullopt;
    return part;
}

Recordset::Export Recordset::exportBytesField(const QString& field, const QString& filePath,
                                              SafeWrite::Existing existing,
                                              SafeWrite::Durability durability) const
{
    if (!d->onRecord || filePath.isEmpty())
        return Export::NotWritten;
    const int column = d->columnOf(field);
    if (column >= 0) {
        qint64 size = 0;
        const char* data = d->cursor.columnData(column, &size);
        return Impl::writeValue(data, size, filePath, existing, durability);
    }

    const QString lazy = d->lazyColumnOf(field);
    if (lazy.isEmpty())
        return Export::NotWritten;

    // Stream the stored bytes straight from the row, a chunk at a time.
    int error = SQLITE_OK;
    Blob* blob = d->blobOf(lazy, &error);
    if (!blob) {
        // A field that holds no bytes value (NULL, a number) cannot be streamed; its value is
        // written. Any other error is a store that cannot be read.
        if (error != SQLITE_ERROR)
            return Export::Unreadable;
        const Impl::FieldAt at = d->locate(field);
        if (at.column < 0)
            return Export::Unreadable;
        qint64 size = 0;
        const char* data = at.in(d->cursor).columnData(at.column, &size);
        return Impl::writeValue(data, size, filePath, existing, durability);
    }
    SafeWrite out(filePath);
    if (!out.isValid())
        return Export::NotWritten;
    const qint64 size = blob->size();
    QByteArray& chunk = d->chunk;
    if (chunk.size() < qMin(kChunkBytes, size))
        chunk.resize(qMin(kChunkBytes, size));
    for (qint64 at = 0; at < size; at += kChunkBytes) {
        const int n = int(qMin(kChunkBytes, size - at));
        if (blob->read(chunk.data(), n, at) != SQLITE_OK)
            return Export::Unreadable;
        if (!out.write(chunk.constData(), n))
            return Export::NotWritten;
    }
    return out.publish(existing, durability) ? Export::Written : Export::NotWritten;
}

void Recordset::moveNext()
{
    if (d->onRecord)
        d->step();
}

bool Recordset::failed() const
{
    return d->failed;
}

void Recordset::addRecord()
{
    d->pending.clear();
    d->adding = d->open && !d->table.isEmpty();
}

void Recordset::writeTextField(const QString& field, const QString& value)
{
    if (d->adding)
        d->setPending({field, QVariant(value), {}, 0});
}

void Recordset::writeIntField(const QString& field, qint64 value)
{
    if (d->adding)
        d->setPending({field, QVariant(value), {}, 0});
}

void Recordset::writeBytesField(const QString& field, const QByteArray& value)
{
    if (d->adding)
        d->setPending({field, QVariant(value), {}, 0});
}

bool Recordset::writeBytesFieldFromFile(const QString& field, const QString& filePath)
{
    if (!d->adding)
        return false;
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    d->setPending({field, QVariant(), filePath, file.size()});
    return true;
}

bool Recordset::saveRecord()
{
    Connection* connection = d->connection;
    sqlite3* db = d->db();
    if (!d->adding || !db || d->pending.empty())
        return false;

    const auto pending = d->pending;
    const QString table = d->table;
    const bool stored = connection->inTransaction([&] {
        QStringList names;
        QStringList places;
        QVariantList params;
        for (const auto& field : pending) {
            names << quoteIdentifier(field.name);
            if (field.filePath.isEmpty()) {
                places << QStringLiteral("?");
                params << field.value;
            } else {
                // Room for the file's bytes, filled below in chunks.
                places << QStringLiteral("zeroblob(?)");
                params << field.fileSize;
            }
        }
        const bool inserted =
            Statement(db,
                      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoteIdentifier(table), names.join(QStringLiteral(", ")),
                               places.join(QStringLiteral(", "))),
                      params)
                .run();
        if (!inserted)
            return false;
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);

        for (const auto& field : pending) {
            if (field.filePath.isEmpty())
                continue;
            QFile file(field.filePath);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            Blob blob(db, table, field.name, rowid, true);
            if (!blob.isValid())
                return false;
            qint64 at = 0;
            bool ok = true;
            while (ok && at < field.fileSize) {
                const QByteArray chunk = file.read(qMin(kChunkBytes, field.fileSize - at));
                ok = !chunk.isEmpty() && blob.write(chunk.constData(), int(chunk.size()), at) == SQLITE_OK;
                at += chunk.size();
            }
            // The file must still hold exactly the bytes it had when it was chosen.
            ok = ok && at == field.fileSize && file.atEnd();
            if (blob.close() != SQLITE_OK || !ok)
                return false;
        }
        return true;
    });
    if (stored) {
        d->adding = false;
        d->pending.clear();
    }
    return stored;
}

void Recordset::closeRecordset()
{
    const auto connection = d->connection;
    d->reset();
    d->connection = connection;
}

bool Recordset::isOpen() const { return d->open; }

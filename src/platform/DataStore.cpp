#include "platform/DataStore.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <sqlite3.h>

#include <climits>
#include <vector>

namespace {

// Bytes moved per step when a stored bytes field is streamed to or from a file.
constexpr qint64 kChunkBytes = 256 * 1024;
// How long a statement waits for a lock that another process holds.
constexpr int kBusyTimeoutMs = 5000;

QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(stmt, index, 0) == SQLITE_OK;
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble()) == SQLITE_OK;
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

// Prepares one statement and binds its parameters in order; nullptr when either fails.
sqlite3_stmt* prepareBound(sqlite3* db, const QString& sql, const QVariantList& params)
{
    if (!db)
        return nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK
        || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    for (int i = 0; i < params.size(); ++i) {
        if (!bindValue(stmt, i + 1, params[i])) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

// Runs a query that yields one integer; fallback when it yields none.
qint64 queryInteger(sqlite3* db, const QString& sql, const QVariantList& params, qint64 fallback)
{
    sqlite3_stmt* stmt = prepareBound(db, sql, params);
    if (!stmt)
        return fallback;
    qint64 result = fallback;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        result = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return result;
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

    // SQLite would make a new empty store for a missing path only with SQLITE_OPEN_CREATE; the
    // check here also keeps a folder or a device from being taken for the store.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;

    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // Reading the schema is the first read of the file: a file that is no SQLite database, or
    // whose schema is damaged, fails here. Both tables must be there.
    const qint64 tables = queryInteger(
        db,
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN (?, ?)"),
        {QStringLiteral("文稿数据"), QStringLiteral("背景音乐")}, -1);
    if (tables != 2) {
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    transactionDepth_ = 0;
    transactionFailed_ = false;
    return true;
}

bool Connection::executeStatement(const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* stmt = prepareBound(db_, sql, params);
    bool ok = stmt != nullptr;
    if (ok) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        ok = rc == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    if (!ok && transactionDepth_ > 0)
        transactionFailed_ = true;
    return ok;
}

bool Connection::inTransaction(const std::function<bool()>& work)
{
    if (!db_)
        return false;
    if (transactionDepth_ > 0) {
        // Inside an outer transaction: the outer one decides, and a failure here undoes it all.
        const bool ok = work();
        if (!ok)
            transactionFailed_ = true;
        return ok && !transactionFailed_;
    }
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    transactionDepth_ = 1;
    transactionFailed_ = false;
    const bool worked = work();
    transactionDepth_ = 0;
    bool committed = false;
    if (worked && !transactionFailed_)
        committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!committed && !sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    transactionFailed_ = false;
    return committed;
}

void Connection::closeDatabase()
{
    if (!db_)
        return;
    // A recordset still open keeps its statement; SQLite finishes closing when it is finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    transactionDepth_ = 0;
    transactionFailed_ = false;
}

bool Connection::isOpen() const { return db_ != nullptr; }
sqlite3* Connection::handle() const { return db_; }

// ---------------------------------------------------------------------------------------------
// Recordset
//
// The cursor is one prepared statement that is stepped record by record; nothing but the current
// record is held. A table opened whole reads its rowid and its plain columns through the cursor;
// its bytes columns (declared BLOB) are left out of the statement and read from the row only when
// asked for, so walking a table of stored audio reads no audio.

struct Recordset::Impl {
    struct PendingField {
        QString name;
        QVariant value;
        QString filePath;  // when set, the bytes come from this file at save time
        qint64 fileSize = 0;
    };

    Connection* connection = nullptr;
    sqlite3_stmt* cursor = nullptr;
    bool open = false;
    bool onRecord = false;

    // How recordCount counts the open recordset.
    QString countSql;
    QVariantList countParams;

    // A table opened whole: its name, and the bytes columns read from the row on demand.
    QString table;
    QStringList lazyColumns;

    QHash<QString, int> columns;  // field name -> cursor column

    bool adding = false;
    std::vector<PendingField> pending;

    sqlite3* db() const { return connection ? connection->handle() : nullptr; }

    void reset()
    {
        if (cursor)
            sqlite3_finalize(cursor);
        cursor = nullptr;
        open = false;
        onRecord = false;
        countSql.clear();
        countParams.clear();
        table.clear();
        lazyColumns.clear();
        columns.clear();
        adding = false;
        pending.clear();
    }

    // Steps the cursor; at the end the statement is reset, so it holds no read lock meanwhile.
    void step()
    {
        if (!cursor) {
            onRecord = false;
            return;
        }
        onRecord = sqlite3_step(cursor) == SQLITE_ROW;
        if (!onRecord)
            sqlite3_reset(cursor);
    }

    void mapColumns(int first)
    {
        columns.clear();
        const int n = sqlite3_column_count(cursor);
        for (int i = first; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(cursor, i));
            if (!columns.contains(name))
                columns.insert(name, i);
        }
    }

    // The cursor column of a field; -1 when the recordset has none of that name. Field names
    // are matched exactly first, then regardless of letter case as SQL does.
    int columnOf(const QString& field) const
    {
        const auto exact = columns.constFind(field);
        if (exact != columns.constEnd())
            return exact.value();
        for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
            if (it.key().compare(field, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return -1;
    }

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

    qint64 rowid() const { return sqlite3_column_int64(cursor, 0); }

    // A statement reading one column of the current row of the opened table.
    sqlite3_stmt* fetchLazy(const QString& column) const
    {
        sqlite3_stmt* stmt = prepareBound(
            db(),
            QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                .arg(quoteIdentifier(column), quoteIdentifier(table)),
            {rowid()});
        if (stmt && sqlite3_step(stmt) != SQLITE_ROW) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }

    bool openTable(const QString& tableName, const QString& order)
    {
        sqlite3* handle = db();
        if (!handle || tableName.isEmpty())
            return false;
        // The table's columns, in their order; bytes columns are read on demand.
        sqlite3_stmt* info = prepareBound(
            handle, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(tableName)), {});
        if (!info)
            return false;
        QStringList plain;
        QStringList bytes;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
            const QString type =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)));
            (type.contains(QLatin1String("BLOB"), Qt::CaseInsensitive) ? bytes : plain) << name;
        }
        sqlite3_finalize(info);
        if (plain.isEmpty() && bytes.isEmpty())
            return false;  // no such table

        QStringList selected{QStringLiteral("rowid")};
        for (const QString& name : plain)
            selected << quoteIdentifier(name);
        QString sql = QStringLiteral("SELECT %1 FROM %2")
                          .arg(selected.join(QStringLiteral(", ")), quoteIdentifier(tableName));
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order;
        cursor = prepareBound(handle, sql, {});
        if (!cursor)
            return false;
        mapColumns(1);
        table = tableName;
        lazyColumns = bytes;
        countSql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(tableName));
        open = true;
        step();
        return true;
    }

    // Writes the bytes of a value held in memory (a query's column, or a fetched one).
    static bool writeValueToFile(sqlite3_stmt* stmt, int column, const QString& path)
    {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        const qint64 size = sqlite3_column_bytes(stmt, column);
        for (qint64 at = 0; at < size; at += kChunkBytes) {
            const qint64 n = qMin(kChunkBytes, size - at);
            if (out.write(data + at, n) != n) {
                out.cancelWriting();
                return false;
            }
        }
        return out.commit();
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
    if (kind == Table)
        return d->openTable(text, QString());
    if (kind != Query)
        return false;

    d->cursor = prepareBound(d->db(), text, params);
    if (!d->cursor)
        return false;
    d->mapColumns(0);
    // Counting wraps the same query, so it needs the query without a closing semicolon.
    QString inner = text.trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    d->countSql = QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(inner);
    d->countParams = params;
    d->open = true;
    d->step();
    return true;
}

bool Recordset::openSortedTable(const QString& table, const QString& order)
{
    closeRecordset();
    return d->openTable(table, order);
}

int Recordset::recordCount() const
{
    if (!d->open)
        return 0;
    const qint64 n = queryInteger(d->db(), d->countSql, d->countParams, 0);
    return int(qBound<qint64>(0, n, qint64(INT_MAX)));
}

QString Recordset::readTextField(const QString& field) const
{
    if (!d->onRecord)
        return {};
    sqlite3_stmt* stmt = d->cursor;
    int column = d->columnOf(field);
    sqlite3_stmt* fetched = nullptr;
    if (column < 0) {
        const QString lazy = d->lazyColumnOf(field);
        if (lazy.isEmpty() || !(fetched = d->fetchLazy(lazy)))
            return {};
        stmt = fetched;
        column = 0;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const QString value = text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
    sqlite3_finalize(fetched);
    return value;
}

qint64 Recordset::readIntField(const QString& field) const
{
    if (!d->onRecord)
        return 0;
    const int column = d->columnOf(field);
    if (column >= 0)
        return sqlite3_column_int64(d->cursor, column);
    const QString lazy = d->lazyColumnOf(field);
    sqlite3_stmt* fetched = lazy.isEmpty() ? nullptr : d->fetchLazy(lazy);
    const qint64 value = fetched ? sqlite3_column_int64(fetched, 0) : 0;
    sqlite3_finalize(fetched);
    return value;
}

QByteArray Recordset::readBytesField(const QString& field) const
{
    if (!d->onRecord)
        return {};
    sqlite3_stmt* stmt = d->cursor;
    int column = d->columnOf(field);
    sqlite3_stmt* fetched = nullptr;
    if (column < 0) {
        const QString lazy = d->lazyColumnOf(field);
        if (lazy.isEmpty() || !(fetched = d->fetchLazy(lazy)))
            return {};
        stmt = fetched;
        column = 0;
    }
    const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    const QByteArray value = data ? QByteArray(data, sqlite3_column_bytes(stmt, column)) : QByteArray();
    sqlite3_finalize(fetched);
    return value;
}

bool Recordset::exportBytesField(const QString& field, const QString& filePath) const
{
    if (!d->onRecord || filePath.isEmpty())
        return false;
    const int column = d->columnOf(field);
    if (column >= 0)
        return Impl::writeValueToFile(d->cursor, column, filePath);

    const QString lazy = d->lazyColumnOf(field);
    if (lazy.isEmpty())
        return false;
    sqlite3* db = d->db();
    if (!db)
        return false;

    // Stream the stored bytes straight from the row, a chunk at a time.
    sqlite3_blob* blob = nullptr;
    const QByteArray table = d->table.toUtf8();
    const QByteArray column8 = lazy.toUtf8();
    if (sqlite3_blob_open(db, "main", table.constData(), column8.constData(), d->rowid(), 0, &blob)
        != SQLITE_OK) {
        sqlite3_blob_close(blob);
        // A field that holds no bytes value (NULL, a number) cannot be streamed; write its value.
        sqlite3_stmt* fetched = d->fetchLazy(lazy);
        const bool ok = fetched && Impl::writeValueToFile(fetched, 0, filePath);
        sqlite3_finalize(fetched);
        return ok;
    }
    QSaveFile out(filePath);
    bool ok = out.open(QIODevice::WriteOnly);
    const qint64 size = sqlite3_blob_bytes(blob);
    QByteArray chunk;
    for (qint64 at = 0; ok && at < size; at += kChunkBytes) {
        const int n = int(qMin(kChunkBytes, size - at));
        chunk.resize(n);
        ok = sqlite3_blob_read(blob, chunk.data(), n, int(at)) == SQLITE_OK
             && out.write(chunk.constData(), n) == n;
    }
    sqlite3_blob_close(blob);
    if (!ok) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void Recordset::moveNext()
{
    if (d->onRecord)
        d->step();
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
        sqlite3_stmt* insert = prepareBound(
            db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoteIdentifier(table), names.join(QStringLiteral(", ")),
                     places.join(QStringLiteral(", "))),
            params);
        const bool inserted = insert && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_finalize(insert);
        if (!inserted)
            return false;
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(db);

        const QByteArray table8 = table.toUtf8();
        for (const auto& field : pending) {
            if (field.filePath.isEmpty())
                continue;
            QFile file(field.filePath);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            sqlite3_blob* blob = nullptr;
            const QByteArray column8 = field.name.toUtf8();
            if (sqlite3_blob_open(db, "main", table8.constData(), column8.constData(), rowid, 1,
                                  &blob) != SQLITE_OK) {
                sqlite3_blob_close(blob);
                return false;
            }
            qint64 at = 0;
            bool ok = true;
            while (ok && at < field.fileSize) {
                const QByteArray chunk = file.read(qMin(kChunkBytes, field.fileSize - at));
                ok = !chunk.isEmpty()
                     && sqlite3_blob_write(blob, chunk.constData(), int(chunk.size()), int(at))
                            == SQLITE_OK;
                at += chunk.size();
            }
            // The file must still hold exactly the bytes it had when it was chosen.
            ok = ok && at == field.fileSize && file.atEnd();
            if (sqlite3_blob_close(blob) != SQLITE_OK || !ok)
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

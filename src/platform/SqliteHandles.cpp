/*
 * Implements the handle owners declared in the header. A Statement compiles SQL, binds a list of
 * QVariant values through bindValue, is stepped and read column by column, and is finalized on
 * destruction. A Blob opens one row's column for piecewise reading or writing and can be moved to
 * other rows. Both drop to a null handle once anything fails, and the members that step or read
 * check for it, so they answer SQLITE_MISUSE, zero or empty values instead of handing SQLite a
 * null handle. storeError turns a failure into log text for both.
 */
#include "platform/SqliteHandles.h"

#include "platform/Log.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace {

// Maps a QVariant onto a SQLite type: invalid or null becomes NULL, a byte array a blob, every
// integer type (bool as 0 or 1) a 64-bit integer, float and double a real, and anything else its
// string form as UTF-8 text. SQLITE_TRANSIENT makes SQLite copy the bytes, which matters because
// the local QByteArray dies when the function returns.
bool bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // An empty array is bound explicitly as a zero-length blob.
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

} // namespace

// With a connection, the code and the message are that connection's last ones, so rc is only used
// when db is null.
QString storeError(sqlite3* db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const char* message = db && code == sqlite3_extended_errcode(db) ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return QStringLiteral("%1 (extended code %2)").arg(QString::fromUtf8(message)).arg(code);
}

void SqliteCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(sqlite3* db, const QString& sql, const QVariantList& params)
{
    if (!db)
        return;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // The tail pointer is null, so only the first statement in sql is compiled; any text after it
    // is ignored.
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    // From here the statement is ours, whatever follows.
    stmt_ = stmt;
    // The parameter count must equal the list's size, so "?, ?" given three values fails instead
    // of running. An empty or comment-only SQL gives SQLITE_OK with no statement, which also fails
    // here.
    bool ok = rc == SQLITE_OK && stmt_ && sqlite3_bind_parameter_count(stmt_) == params.size();
    for (int i = 0; ok && i < params.size(); ++i)
        ok = bindValue(stmt_, i + 1, params[i]);
    if (!ok) {
        if (rc != SQLITE_OK)
            qCWarning(lcStore).noquote() << "statement not compiled:" << storeError(db, rc) << "-" << sql;
        else
            qCWarning(lcStore).noquote() << "statement's values not bound:" << sql;
        // Finalizing a null statement does nothing, so this is also safe when prepare produced
        // none.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

// The source is left null, so its destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Without this check a self-move would finalize the very handle it then keeps.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

int Statement::step()
{
    if (!stmt_)
        return SQLITE_MISUSE;
    const int rc = sqlite3_step(stmt_);
    // SQLITE_ROW and SQLITE_DONE are normal outcomes; only other codes are logged, with the
    // connection's message and the statement's SQL.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        qCWarning(lcStore).noquote() << "statement failed:" << storeError(sqlite3_db_handle(stmt_), rc)
                                     << "-" << sqlite3_sql(stmt_);
    return rc;
}

bool Statement::run()
{
    int rc;
    // Rows are discarded; the loop stops at the first result that is not a row.
    while ((rc = step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

void Statement::reset()
{
    // Bindings survive a reset, so the statement can be stepped again with the same values.
    if (stmt_)
        sqlite3_reset(stmt_);
}

int Statement::columnCount() const
{
    return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

QString Statement::columnName(int column) const
{
    return stmt_ ? QString::fromUtf8(sqlite3_column_name(stmt_, column)) : QString();
}

qint64 Statement::columnInt(int column) const
{
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

QString Statement::columnText(int column) const
{
    if (!stmt_)
        return {};
    // The text is fetched before its byte count, so the count is of the UTF-8 form. Passing the
    // length keeps any embedded NUL characters.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column)) : QString();
}

QByteArray Statement::columnBytes(int column) const
{
    qint64 size = 0;
    const char* data = columnData(column, &size);
    return data ? QByteArray(data, size) : QByteArray();
}

const char* Statement::columnData(int column, qint64* size) const
{
    *size = 0;
    if (!stmt_)
        return nullptr;
    // A NULL column or a zero-length blob gives a null pointer, which columnBytes turns into an
    // empty array.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    *size = data ? sqlite3_column_bytes(stmt_, column) : 0;
    return data;
}

// ---------------------------------------------------------------------------------------------
// Blob

Blob::Blob(sqlite3* db, const QString& table, const QString& column, qint64 rowid, bool writable)
{
    if (!db) {
        openError_ = SQLITE_MISUSE;
        return;
    }
    const QByteArray table8 = table.toUtf8();
    const QByteArray column8 = column.toUtf8();
    sqlite3_blob* blob = nullptr;
    // Only the "main" database is searched for the table.
    openError_ = sqlite3_blob_open(db, "main", table8.constData(), column8.constData(), rowid,
                                   writable ? 1 : 0, &blob);
    blob_ = blob;
    if (openError_ != SQLITE_OK) {
        // A handle that failed to open is given back at once.
        close();
    }
}

Blob::~Blob()
{
    close();
}

qint64 Blob::size() const
{
    return blob_ ? sqlite3_blob_bytes(blob_) : 0;
}

int Blob::read(void* into, int n, qint64 offset) const
{
    // The offset is checked before it is narrowed to SQLite's int. For example, an offset of
    // 3,000,000,000 returns SQLITE_MISUSE instead of wrapping to a negative value.
    if (!blob_ || offset < 0 || offset > INT_MAX)
        return SQLITE_MISUSE;
    return sqlite3_blob_read(blob_, into, n, int(offset));
}

int Blob::write(const void* from, int n, qint64 offset)
{
    if (!blob_ || offset < 0 || offset > INT_MAX)
        return SQLITE_MISUSE;
    return sqlite3_blob_write(blob_, from, n, int(offset));
}

bool Blob::reopen(qint64 rowid)
{
    // After a failed reopen, SQLite allows only closing the handle, so the handle is closed here
    // and blob_ is cleared.
    openError_ = blob_ ? sqlite3_blob_reopen(blob_, rowid) : SQLITE_MISUSE;
    if (openError_ != SQLITE_OK)
        close();
    return openError_ == SQLITE_OK;
}

int Blob::close()
{
    // Closing a null handle does nothing, so a second close or the destructor after a failure is
    // harmless.
    const int rc = sqlite3_blob_close(blob_);
    blob_ = nullptr;
    return rc;
}

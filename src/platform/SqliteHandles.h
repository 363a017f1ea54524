#pragma once
// Owners of SQLite's handles: each is made in its constructor and given back to SQLite in its
// destructor, so no path through the data store can leak one or free one twice.
#include <QString>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_blob;

// SQLite's own words for the last failure on that connection, with its extended code, for the log.
// Without a connection, the words for the result code rc.
QString storeError(sqlite3* db, int rc);

// Closes a connection; a statement or blob still open keeps it alive until it is finalized.
struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// One compiled statement with its parameters bound in order: compiled and bound in the
// constructor, finalized in the destructor. A statement that does not compile, or whose
// parameters do not match, is not valid and every step of it fails.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const QString& sql, const QVariantList& params = {});
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    // One step: SQLITE_ROW, SQLITE_DONE or the error that stopped it (SQLITE_MISUSE when the
    // statement is not valid).
    int step();
    // Steps to the end; true when the statement ran through to SQLITE_DONE.
    bool run();
    // Back to before the first step, so the statement holds no read lock meanwhile.
    void reset();

    // Columns of the current row.
    int columnCount() const;
    QString columnName(int column) const;
    qint64 columnInt(int column) const;
    QString columnText(int column) const;
    QByteArray columnBytes(int column) const;
    // The bytes of a column without copying them; valid until the next step.
    const char* columnData(int column, qint64* size) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// An open handle on one stored bytes value (a table's column in one row): opened in the
// constructor, closed in the destructor.
class Blob {
public:
    Blob(sqlite3* db, const QString& table, const QString& column, qint64 rowid, bool writable);
    ~Blob();
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    bool isValid() const { return blob_ != nullptr; }
    // The error that kept it from opening, SQLITE_OK when it opened.
    int openError() const { return openError_; }
    qint64 size() const;
    // Both give SQLITE_OK or the error of the read or the write.
    int read(void* into, int n, qint64 offset) const;
    int write(const void* from, int n, qint64 offset);
    // Points the open handle at the same column of another row, far cheaper than opening a new
    // one. On failure the handle is closed, and openError() tells why.
    bool reopen(qint64 rowid);
    // Closes now and gives the result: a write is only sure when this gives SQLITE_OK.
    int close();

private:
    sqlite3_blob* blob_ = nullptr;
    int openError_ = 0;
};

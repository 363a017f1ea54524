#pragma once
// The data store: one SQLite connection and one recordset over it. Every text a statement carries
// travels as a bound parameter.
#include "platform/SafeWrite.h"
#include "platform/SqliteHandles.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing store (never creates one). True only when the store can be read and
    // written: the file and its folder take changes (SQLite makes its journal beside the file),
    // the tables 文稿数据 and 背景音乐 hold the columns the console reads and writes, titles are
    // unique, and every page of the tables' and their indexes' trees is sound. The pages of long
    // stored values (the audio) are not read here, so the check costs the same for any amount of
    // stored audio; a damaged one is found when it is read. Nothing is written to the file. The
    // password is accepted and unused. A store that is refused is logged with the reason (the
    // file's errno text, or SQLite's words and extended code), which lastErrorText() also gives.
    bool openDatabase(const QString& path, const QString& password);
    // Runs one statement with its parameters bound in order; true when it ran. A statement that
    // fails is logged with SQLite's reason.
    bool executeStatement(const QString& sql, const QVariantList& params = {});
    // How many rows the last executeStatement changed (0 when it failed).
    qint64 changedRows() const { return changedRows_; }
    // SQLite's extended result code of the last executeStatement: 0 (SQLITE_OK) when it ran.
    int lastError() const { return lastError_; }
    // True when the last executeStatement was refused because a unique column (a script's title)
    // already holds its value; every other failure (a busy store, a full disk, an I/O error) is not.
    bool lastErrorIsDuplicate() const;
    // Why the last executeStatement or openDatabase failed, in SQLite's words with the extended
    // code (or the file's errno text); empty when it did not fail.
    QString lastErrorText() const { return lastErrorText_; }
    // Runs the work inside one transaction: committed when it returns true, rolled back otherwise.
    bool inTransaction(const std::function<bool()>& work);
    void closeDatabase();
    bool isOpen() const;
    sqlite3* handle() const;

private:
    SqliteDb db_;
    int transactionDepth_ = 0;     // inTransaction calls under way
    bool transactionFailed_ = false; // a statement failed inside the current transaction
    qint64 changedRows_ = 0;
    int lastError_ = 0;
    QString lastErrorText_;
};

class Recordset {
public:
    enum Kind { Query = 1, Table = 2 };

    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    void attachRecordset(Connection* connection);

    // kind 1: an SQL query with bound params; kind 2: a table name, the whole table, open for
    // adding records. Positioned on the first record.
    bool openRecordset(const QString& text, int kind, const QVariantList& params = {});
    // The whole table in the given order ("id ASC"), on its first record.
    bool openSortedTable(const QString& table, const QString& order);
    // The exact number of records of the open recordset; 0 when none or not open.
    int recordCount() const;

    // The current record's field; a field without a value gives "", 0 or no bytes.
    QString readTextField(const QString& field) const;
    qint64 readIntField(const QString& field) const;
    QByteArray readBytesField(const QString& field) const;
    // The length in bytes of the current record's bytes field, known without reading the bytes;
    // 0 for a field without a value, -1 when the record has no such field.
    qint64 bytesFieldLength(const QString& field) const;
    // Up to count bytes of the current record's bytes field, from offset on, reading only the
    // pages that hold them; nothing when the stored bytes could not be read.
    std::optional<QByteArray> readBytesFieldPart(const QString& field, qint64 offset, qint64 count) const;

    enum class Export {
        Written,     // the file holds the field's bytes
        NotWritten,  // the file could not be made (or one was there and is kept)
        Unreadable,  // the stored bytes could not be read; no file was made
    };
    // Streams the current record's bytes field into the file, a large chunk at a time, so memory
    // stays flat however large the bytes. The name shows only the whole file (SafeWrite).
    Export exportBytesField(const QString& field, const QString& filePath,
                            SafeWrite::Existing existing = SafeWrite::Existing::Keep,
                            SafeWrite::Durability durability = SafeWrite::Durability::Synced) const;
    void moveNext();

    // True when a read of the recordset last opened failed: it could not be opened, its count or
    // a step to the next record failed (a damaged page, an I/O error, a store kept busy), or a
    // field could not be fetched. The records after a failed step are never reached, so what was
    // read is only part of what is stored. Stays set after closing, until the next open.
    bool failed() const;

    // Adding a record to a table opened with kind 2.
    void addRecord();
    void writeTextField(const QString& field, const QString& value);
    void writeIntField(const QString& field, qint64 value);
    void writeBytesField(const QString& field, const QByteArray& value);
    // Takes the bytes of a whole file, streamed into the record when it is saved. False when the
    // file cannot be read.
    bool writeBytesFieldFromFile(const QString& field, const QString& filePath);
    bool saveRecord();

    void closeRecordset();
    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

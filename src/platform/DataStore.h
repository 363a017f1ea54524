#pragma once
// The data store: one SQLite connection and one recordset over it. Every text a statement carries
// travels as a bound parameter.
#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

struct sqlite3;

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an existing store (never creates one). True only when the file is a readable SQLite
    // database holding the tables 文稿数据 and 背景音乐. The password is accepted and unused.
    bool openDatabase(const QString& path, const QString& password);
    // Runs one statement with its parameters bound in order; true when it ran.
    bool executeStatement(const QString& sql, const QVariantList& params = {});
    // Runs the work inside one transaction: committed when it returns true, rolled back otherwise.
    bool inTransaction(const std::function<bool()>& work);
    void closeDatabase();
    bool isOpen() const;
    sqlite3* handle() const;

private:
    sqlite3* db_ = nullptr;
    int transactionDepth_ = 0;     // inTransaction calls under way
    bool transactionFailed_ = false; // a statement failed inside the current transaction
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
    // Streams the current record's bytes field into a file, written under a temporary name and
    // renamed into place; memory stays flat however large the bytes. True when written.
    bool exportBytesField(const QString& field, const QString& filePath) const;
    void moveNext();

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

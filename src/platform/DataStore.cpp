#include "platform/DataStore.h"

Connection::Connection() = default;
Connection::~Connection() = default;
bool Connection::openDatabase(const QString&, const QString&) { return false; }
bool Connection::executeStatement(const QString&, const QVariantList&) { return false; }
bool Connection::inTransaction(const std::function<bool()>&) { return false; }
void Connection::closeDatabase() {}
bool Connection::isOpen() const { return false; }
sqlite3* Connection::handle() const { return db_; }

struct Recordset::Impl {};
Recordset::Recordset() : d(new Impl) {}
Recordset::~Recordset() = default;
void Recordset::attachRecordset(Connection*) {}
bool Recordset::openRecordset(const QString&, int, const QVariantList&) { return false; }
bool Recordset::openSortedTable(const QString&, const QString&) { return false; }
int Recordset::recordCount() const { return 0; }
QString Recordset::readTextField(const QString&) const { return {}; }
qint64 Recordset::readIntField(const QString&) const { return 0; }
QByteArray Recordset::readBytesField(const QString&) const { return {}; }
bool Recordset::exportBytesField(const QString&, const QString&) const { return false; }
void Recordset::moveNext() {}
void Recordset::addRecord() {}
void Recordset::writeTextField(const QString&, const QString&) {}
void Recordset::writeIntField(const QString&, qint64) {}
void Recordset::writeBytesField(const QString&, const QByteArray&) {}
bool Recordset::writeBytesFieldFromFile(const QString&, const QString&) { return false; }
bool Recordset::saveRecord() { return false; }
void Recordset::closeRecordset() {}
bool Recordset::isOpen() const { return false; }

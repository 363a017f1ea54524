/*
 * Reads a SQLite store's raw bytes and header to find pages, by the position of some bytes, by
 * SQLite's dbstat account of a table or index, or by count, and then overwrites them or moves the
 * header's change counter in place. The page size is always taken from the 100-byte header, so
 * each offset follows the store's own layout. setImmutable works on any file through the file
 * system's flags instead.
 */
#include "support/StoreDamage.h"

#include "platform/SqliteHandles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Opens the store read-only, so that finding pages never writes to the file being damaged.
struct ReadOnlyStore {
    explicit ReadOnlyStore(const QString& path)
    {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        db.reset(raw);
    }
    SqliteDb db;
};

// The page size is the big-endian 16-bit value at byte 16 of the 100-byte header, where 1 stands
// for 65536; a shorter header gives 0, which every caller treats as not a store.
int pageSizeOf(const QByteArray& header)
{
    if (header.size() < 100)
        return 0;
    const int size = qFromBigEndian<quint16>(header.constData() + 16);
    return size == 1 ? 65536 : size;
}

} // namespace

QByteArray fileBytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Page numbers count from 1: with 4096-byte pages, bytes first found at offset 5000 lie on page
// 5000 / 4096 + 1 = 2.
int pageHolding(const QString& dbPath, const QByteArray& bytes)
{
    const QByteArray store = fileBytesOf(dbPath);
    const int pageSize = pageSizeOf(store);
    const qsizetype at = store.indexOf(bytes);
    return pageSize > 0 && at >= 0 ? int(at / pageSize) + 1 : 0;
}

QList<int> pagesOf(const QString& dbPath, const QString& name, const QString& kind)
{
    ReadOnlyStore store(dbPath);
    Statement pages(store.db.get(),
                    QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno"),
                    {name, kind});
    QList<int> out;
    while (pages.step() == SQLITE_ROW)
        out << int(pages.columnInt(0));
    return out;
}

// Whole pages only: a 12288-byte file with 4096-byte pages gives 3.
int pageCountOf(const QString& dbPath)
{
    const QByteArray store = fileBytesOf(dbPath);
    const int pageSize = pageSizeOf(store);
    return pageSize > 0 ? int(store.size() / pageSize) : 0;
}

bool damagePages(const QString& dbPath, int first, int last, PageFill fill, int keepLeading)
{
    QFile file(dbPath);
    if (first < 1 || last < first || !file.open(QIODevice::ReadWrite))
        return false;
    // The page size is read from the header before anything is written, so damage to page 1 cannot
    // change the size used for the later pages.
    const int pageSize = pageSizeOf(file.read(100));
    if (pageSize == 0 || keepLeading < 0 || keepLeading >= pageSize)
        return false;
    // The seed depends only on first and last, so the same range always gets the same random bytes
    // and a test run can be repeated.
    QRandomGenerator random(quint32(first * 7919 + last));
    for (int page = first; page <= last; ++page) {
        QByteArray bytes(pageSize - keepLeading, '\0');
        if (fill == PageFill::Random) {
            for (char& b : bytes)
                b = char(random.bounded(256));
        }
        // Page 3 with 4096-byte pages and keepLeading 8 is written from offset 2 * 4096 + 8 =
        // 8200, with 4088 bytes.
        if (!file.seek(qint64(page - 1) * pageSize + keepLeading) || file.write(bytes) != bytes.size())
            return false;
    }
    return file.flush();
}

bool touchChangeCounter(const QString& dbPath)
{
    QFile file(dbPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray header = file.read(100);
    if (header.size() < 100)
        return false;
    // The change counter, and the number of the change for which the page count is valid.
    for (int at : {24, 92})
        qToBigEndian<quint32>(qFromBigEndian<quint32>(header.constData() + at) + 1, header.data() + at);
    return file.seek(0) && file.write(header) == 100 && file.flush();
}

bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first, so only the immutable bit changes and the others are
    // written back as they were.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

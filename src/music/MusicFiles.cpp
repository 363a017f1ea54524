#include "music/MusicFiles.h"

#include "platform/DataStore.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {
const QString kBytesField = QStringLiteral("背景音乐");
// How much of each end of a short file is compared with the stored bytes.
constexpr qint64 kCompareBytes = 64 * 1024;

// True when the file's first and last bytes are the stored bytes at the same places, as in a
// copy cut short; an older file of the same name that the operator's library once held differs.
// Empty when the stored bytes could not be read.
std::optional<bool> holdsStoredBeginning(const Recordset& record, const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 n = qMin(size, kCompareBytes);
    const QByteArray head = file.read(n);
    if (!file.seek(size - n))
        return false;
    const QByteArray tail = file.read(n);
    if (head.size() != n || tail.size() != n)
        return false;
    const std::optional<QByteArray> storedHead = record.readBytesFieldPart(kBytesField, 0, n);
    if (!storedHead)
        return std::nullopt;
    if (*storedHead != head)
        return false;
    const std::optional<QByteArray> storedTail = record.readBytesFieldPart(kBytesField, size - n, n);
    if (!storedTail)
        return std::nullopt;
    return *storedTail == tail;
}
} // namespace

TrackName trackNameOf(const QString& path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString filePart = path.mid(cut + 1);
    const qsizetype dot = filePart.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {filePart, QString()};
    return {filePart.left(dot), filePart.mid(dot + 1)};
}

QString trackFileName(const QString& name, const QString& extension)
{
    return name + QLatin1Char('.') + extension;
}

bool isSafeTrackFile(const QString& /*musicFolder*/, const QString& name, const QString& extension)
{
    // One path component other than "." and ".." names a direct child of the folder, whatever
    // the folder is: a separator or a NUL is what could make it reach anywhere else. Checked on
    // the text alone, so a library of many tracks costs no path work per track.
    const QString fileName = trackFileName(name, extension);
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName.contains(QChar(0)))
        return false;
    return fileName != QLatin1String(".") && fileName != QLatin1String("..");
}

bool cacheTrackFile(const Recordset& record, const QString& musicFolder, const QString& name,
                    const QString& extension)
{
    if (!isSafeTrackFile(musicFolder, name, extension))
        return true;
    const QString path = musicFolder + trackFileName(name, extension);
    // One look at the name itself: a link counts as a file, also when it points nowhere, so
    // nothing is written through it.
    struct stat existing;
    if (::lstat(QFile::encodeName(path).constData(), &existing) != 0) {
        if (errno != ENOENT)
            return true;
        return record.exportBytesField(kBytesField, path, SafeWrite::Existing::Keep,
                                       SafeWrite::Durability::Unsynced)
            != Recordset::Export::Unreadable;
    }
    if (!S_ISREG(existing.st_mode) || existing.st_size >= record.bytesFieldLength(kBytesField))
        return true;
    const std::optional<bool> cutShort = holdsStoredBeginning(record, path, existing.st_size);
    if (!cutShort)
        return false;
    if (!*cutShort)
        return true;
    return record.exportBytesField(kBytesField, path, SafeWrite::Existing::Replace,
                                   SafeWrite::Durability::Unsynced)
        != Recordset::Export::Unreadable;
}

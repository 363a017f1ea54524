#include "music/MusicFiles.h"

#include "platform/DataStore.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes the current record's bytes to the path. The system's reason for a file not written is
// taken at once, before anything else can change it.
TrackFile exportTrack(const Recordset& record, const QString& path, SafeWrite::Existing existing,
                      SafeWrite::Durability durability)
{
    errno = 0;
    const Recordset::Export result = record.exportBytesField(kBytesField, path, existing, durability);
    const int error = errno;
    switch (result) {
    case Recordset::Export::Written:
        return {};
    case Recordset::Export::Unreadable:
        return {TrackFile::Unreadable, 0};
    case Recordset::Export::NotWritten:
        break;
    }
    // A file of that name that came meanwhile is kept, as one that was there before would be.
    if (existing == SafeWrite::Existing::Keep && error == EEXIST)
        return {};
    return {TrackFile::NotWritten, error};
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

QString musicFolderMessage(const QString& musicFolder)
{
    QString shown = musicFolder;
    while (shown.size() > 1 && shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return QStringLiteral("操作错误，背景音乐文件夹无法使用：") + shown;
}

TrackFile cacheTrackFile(const Recordset& record, const QString& musicFolder, const QString& name,
                         const QString& extension)
{
    if (!isSafeTrackFile(musicFolder, name, extension))
        return {};
    const QString path = musicFolder + trackFileName(name, extension);
    // One look at the name itself: a link counts as a file, also when it points nowhere, so
    // nothing is written through it.
    struct stat existing;
    if (::lstat(QFile::encodeName(path).constData(), &existing) != 0) {
        if (errno != ENOENT)
            return {TrackFile::NotWritten, errno};
        return exportTrack(record, path, SafeWrite::Existing::Keep, SafeWrite::Durability::Unsynced);
    }
    if (!S_ISREG(existing.st_mode) || existing.st_size >= record.bytesFieldLength(kBytesField))
        return {};
    const std::optional<bool> cutShort = holdsStoredBeginning(record, path, existing.st_size);
    if (!cutShort)
        return {TrackFile::Unreadable, 0};
    if (!*cutShort)
        return {};
    return exportTrack(record, path, SafeWrite::Existing::Replace, SafeWrite::Durability::Unsynced);
}

void makeMusicFolder(const QString& musicFolder)
{
    if (QDir(musicFolder).exists())
        return;
    if (::mkdir(QFile::encodeName(musicFolder).constData(), 0777) != 0) {
        const int error = errno;
        qCWarning(lcMusic).noquote() << "music folder" << musicFolder << "not made:" << errnoText(error);
    }
}

int musicFolderError(const QString& musicFolder)
{
    struct stat folder;
    if (::stat(QFile::encodeName(musicFolder).constData(), &folder) != 0)
        return errno;
    return S_ISDIR(folder.st_mode) ? 0 : ENOTDIR;
}

bool holdsTrackFile(const QString& musicFolder, const QString& name, const QString& extension)
{
    if (!isSafeTrackFile(musicFolder, name, extension))
        return false;
    struct stat existing;
    return ::lstat(QFile::encodeName(musicFolder + trackFileName(name, extension)).constData(), &existing) == 0
        && !S_ISDIR(existing.st_mode);
}

LeftFile renewLeftTrackFile(const Recordset& record, const QString& musicFolder, const QString& name,
                            const QString& extension)
{
    // Nothing that can be reached there (or a folder of that name) plays no other track's audio.
    if (!holdsTrackFile(musicFolder, name, extension))
        return LeftFile::Renewed;
    const QString path = musicFolder + trackFileName(name, extension);
    const QByteArray encoded = QFile::encodeName(path);
    // The file takes the place of the old one in one step and is on the disk before it does, so
    // the name shows the old audio or the new, whole.
    const TrackFile renewed =
        exportTrack(record, path, SafeWrite::Existing::Replace, SafeWrite::Durability::Synced);
    if (renewed.outcome == TrackFile::Present)
        return LeftFile::Renewed;
    qCWarning(lcMusic).noquote() << "track file" << path << "left by a deleted track not written anew:"
                                 << (renewed.outcome == TrackFile::Unreadable
                                         ? QStringLiteral("the stored bytes could not be read")
                                         : errnoText(renewed.error));
    if (::unlink(encoded.constData()) == 0 || errno == ENOENT) {
        qCWarning(lcMusic).noquote() << "track file" << path
                                     << "removed instead; the next load writes it from the store";
        return LeftFile::Removed;
    }
    const int error = errno;
    qCWarning(lcMusic).noquote() << "track file" << path << "left by a deleted track not removed:"
                                 << errnoText(error);
    return LeftFile::Stuck;
}

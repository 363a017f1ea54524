#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// An unnamed file is named through its link in /proc; without /proc it could never get a name.
bool procFdAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Errors with which a folder says that it cannot hold an unnamed file at all (as opposed to
// refusing this user or being read-only).
bool unnamedUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR;
}

int openUnnamed(const QString& folder)
{
    int fd;
    do {
        fd = ::open(encoded(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A fresh hidden name beside the target: ".NAME.XXXXXXXX.part".
QString hiddenBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath()
        + QStringLiteral("/.%1.%2.part")
              .arg(info.fileName())
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool syncFolder(const QString& path)
{
    const int dir = ::open(encoded(QFileInfo(path).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

} // namespace

SafeWrite::SafeWrite(const QString& target) : target_(target)
{
    const QString folder = QFileInfo(target).absolutePath();
    if (procFdAvailable()) {
        fd_ = openUnnamed(folder);
        if (fd_ >= 0 || !unnamedUnsupported(errno))
            return;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = hiddenBeside(target);
        fd_ = ::open(encoded(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            hidden_ = candidate;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

SafeWrite::~SafeWrite()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!hidden_.isEmpty() && !published_)
        ::unlink(encoded(hidden_).constData());
}

bool SafeWrite::write(const char* data, qint64 size)
{
    if (fd_ < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool SafeWrite::publish(Existing existing, Durability durability)
{
    if (fd_ < 0 || published_)
        return false;
    const bool synced = durability == Durability::Synced;
    if (synced && ::fdatasync(fd_) != 0)
        return false;
    const QByteArray target = encoded(target_);

    if (!hidden_.isEmpty()) {
        const QByteArray hidden = encoded(hidden_);
        if (existing == Existing::Keep) {
            // A second link fails when the name is taken, so nothing there is replaced.
            if (::link(hidden.constData(), target.constData()) != 0)
                return false;
            ::unlink(hidden.constData());
        } else if (std::rename(hidden.constData(), target.constData()) != 0) {
            return false;
        }
    } else {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW)
            != 0) {
            if (errno != EEXIST || existing == Existing::Keep)
                return false;
            // A file of that name is there: the new one gets a hidden name for a moment and is
            // renamed over it, so the name always shows one whole file or the other.
            QByteArray hidden;
            for (int attempt = 0; attempt < 16 && hidden.isEmpty(); ++attempt) {
                const QByteArray candidate = encoded(hiddenBeside(target_));
                if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                             AT_SYMLINK_FOLLOW) == 0)
                    hidden = candidate;
                else if (errno != EEXIST)
                    return false;
            }
            if (hidden.isEmpty())
                return false;
            if (std::rename(hidden.constData(), target.constData()) != 0) {
                ::unlink(hidden.constData());
                return false;
            }
        }
    }
    published_ = true;
    ::close(fd_);
    fd_ = -1;
    // The new name is in the folder's own data: without this a crash could lose the name even
    // though the content reached the disk.
    return !synced || syncFolder(target_);
}

bool folderTakesNewFiles(const QString& folder)
{
    const int fd = openUnnamed(folder);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (!unnamedUnsupported(errno))
        return false;
    return ::access(encoded(folder).constData(), W_OK | X_OK) == 0;
}

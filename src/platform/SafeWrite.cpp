#include "platform/SafeWrite.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

int openRetrying(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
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

UniqueFd openUnnamed(const QString& folder)
{
    return UniqueFd::adopt(openRetrying(encoded(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
}

// The hidden name's tail: a dot, eight lowercase hex digits, ".part".
constexpr int kRandomDigits = 8;
constexpr char kHiddenSuffix[] = ".part";

// A fresh hidden name beside the target: ".NAME.XXXXXXXX.part".
QString hiddenBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath()
        + QStringLiteral("/.%1.%2%3")
              .arg(info.fileName())
              .arg(QRandomGenerator::global()->generate(), kRandomDigits, 16, QLatin1Char('0'))
              .arg(QLatin1String(kHiddenSuffix));
}

// Whether a folder entry's name has exactly the form hiddenBeside gives.
bool isHiddenTemporaryName(const char* name)
{
    const size_t length = std::strlen(name);
    const size_t suffix = sizeof kHiddenSuffix - 1;
    // ".", at least one character of the target's name, ".", the digits, the suffix.
    if (length < 1 + 1 + 1 + kRandomDigits + suffix || name[0] != '.')
        return false;
    if (std::strcmp(name + length - suffix, kHiddenSuffix) != 0)
        return false;
    const char* digits = name + length - suffix - kRandomDigits;
    for (int i = 0; i < kRandomDigits; ++i) {
        const char c = digits[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return digits[-1] == '.';
}

// The files that living writers of this process hold, by device and inode. A writer's lock on
// its file keeps the writers of other processes off it; this keeps off those of this process
// also where the file system's locks do not tell one descriptor of a process from another.
std::mutex& heldMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::set<std::pair<quint64, quint64>>& heldFiles()
{
    static std::set<std::pair<quint64, quint64>> held;
    return held;
}

// Removes the hidden files that killed writers left in the folder. A file is taken only when it
// is a plain file of exactly the hidden name's form, its writer's lock is free (a living writer,
// in any process, holds its file locked from its making to its end) and no writer of this process
// holds it.
struct DirTraits {
    using Value = DIR*;
    static DIR* invalid() { return nullptr; }
    static void drop(DIR* dir) { ::closedir(dir); }
};
using Listing = Handle<DirTraits>;

void removeStaleTemporaries(const QString& folder)
{
    UniqueFd opened = UniqueFd::adopt(openRetrying(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        return;
    const Listing listing = Listing::adopt(::fdopendir(opened.get()));
    if (!listing)
        return;
    const int dir = ::dirfd(listing.get());
    opened.release();  // the listing closes it
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!isHiddenTemporaryName(entry->d_name))
            continue;
        struct stat named{};
        if (::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
            continue;
        const UniqueFd file
            = UniqueFd::adopt(::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held{};
        if (!file || ::fstat(file.get(), &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
            continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;  // its writer lives (or the file system keeps no locks: then nothing is taken)
        std::lock_guard<std::mutex> lock(heldMutex());
        if (heldFiles().count({quint64(held.st_dev), quint64(held.st_ino)}))
            continue;
        // The name must still be this file at the moment it goes.
        struct stat now{};
        if (::fstatat(dir, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev
            && now.st_ino == held.st_ino)
            ::unlinkat(dir, entry->d_name, 0);
    }
}

bool syncFolder(const QString& path)
{
    const UniqueFd dir = UniqueFd::adopt(openRetrying(encoded(QFileInfo(path).absolutePath()).constData(),
                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir && ::fsync(dir.get()) == 0;
}

} // namespace

SafeWrite::SafeWrite(const QString& target) : target_(target)
{
    const QString folder = QFileInfo(target).absolutePath();
    removeStaleTemporaries(folder);

    // Registers the file as held, and locks it, so that no other writer takes it for stale.
    const auto hold = [this] {
        struct stat st{};
        if (::fstat(fd_.get(), &st) != 0)
            return false;
        device_ = quint64(st.st_dev);
        inode_ = quint64(st.st_ino);
        {
            std::lock_guard<std::mutex> lock(heldMutex());
            heldFiles().insert({device_, inode_});
        }
        // A file system that keeps no locks gives an error here; its stale files are then never
        // taken, since no lock can be had on them either.
        while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        return true;
    };

    if (procFdAvailable()) {
        fd_ = openUnnamed(folder);
        const int error = errno;
        if (fd_) {
            if (!hold()) {
                fail(QStringLiteral("cannot read the new file in"), folder, errno);
                fd_.reset();
            }
            return;
        }
        if (!unnamedUnsupported(error)) {
            fail(QStringLiteral("cannot make a file in"), folder, error);
            return;
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = hiddenBeside(target);
        fd_ = UniqueFd::adopt(
            openRetrying(encoded(candidate).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd_) {
            if (errno == EEXIST)
                continue;
            fail(QStringLiteral("cannot make a file in"), folder, errno);
            return;
        }
        struct stat st{};
        if (!hold() || ::fstat(fd_.get(), &st) != 0) {
            fail(QStringLiteral("cannot read the new file"), candidate, errno);
            ::unlink(encoded(candidate).constData());
            fd_.reset();
            return;
        }
        if (st.st_nlink == 0) {
            // Taken for stale by another writer between its making and its lock: make another.
            std::lock_guard<std::mutex> lock(heldMutex());
            heldFiles().erase({device_, inode_});
            device_ = inode_ = 0;
            fd_.reset();
            continue;
        }
        hidden_ = candidate;
        return;
    }
    if (!fd_)
        fail(QStringLiteral("cannot make a file of a fresh name in"), folder, EEXIST);
}

SafeWrite::~SafeWrite()
{
    // The hidden name goes while the file is still held; the descriptor is closed after it.
    if (!hidden_.isEmpty() && !published_)
        ::unlink(encoded(hidden_).constData());
    if (device_ || inode_) {
        std::lock_guard<std::mutex> lock(heldMutex());
        heldFiles().erase({device_, inode_});
    }
}

bool SafeWrite::fail(const QString& what, const QString& path, int error)
{
    error_ = QStringLiteral("%1 %2: %3").arg(what, path, errnoText(error));
    return false;
}

bool SafeWrite::write(const char* data, qint64 size)
{
    if (!fd_)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(fd_.get(), data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("cannot write the new file for"), target_, errno);
        }
        data += n;
        size -= n;
    }
    return true;
}

bool SafeWrite::publish(Existing existing, Durability durability)
{
    if (!fd_ || published_)
        return false;
    const bool synced = durability == Durability::Synced;
    if (synced && ::fdatasync(fd_.get()) != 0)
        return fail(QStringLiteral("cannot bring to the disk the new file for"), target_, errno);
    const QByteArray target = encoded(target_);

    if (!hidden_.isEmpty()) {
        const QByteArray hidden = encoded(hidden_);
        if (existing == Existing::Keep) {
            // A second link fails when the name is taken, so nothing there is replaced.
            if (::link(hidden.constData(), target.constData()) != 0)
                return fail(QStringLiteral("cannot name"), target_, errno);
            ::unlink(hidden.constData());
        } else if (std::rename(hidden.constData(), target.constData()) != 0) {
            return fail(QStringLiteral("cannot name"), target_, errno);
        }
    } else {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_.get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW)
            != 0) {
            if (errno != EEXIST || existing == Existing::Keep)
                return fail(QStringLiteral("cannot name"), target_, errno);
            // A file of that name is there: the new one gets a hidden name for a moment and is
            // renamed over it, so the name always shows one whole file or the other.
            QByteArray hidden;
            for (int attempt = 0; attempt < 16 && hidden.isEmpty(); ++attempt) {
                const QByteArray candidate = encoded(hiddenBeside(target_));
                if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(),
                             AT_SYMLINK_FOLLOW) == 0)
                    hidden = candidate;
                else if (errno != EEXIST)
                    return fail(QStringLiteral("cannot name"), QFile::decodeName(candidate), errno);
            }
            if (hidden.isEmpty())
                return fail(QStringLiteral("cannot find a fresh name beside"), target_, EEXIST);
            if (std::rename(hidden.constData(), target.constData()) != 0) {
                const int error = errno;
                ::unlink(hidden.constData());
                return fail(QStringLiteral("cannot name"), target_, error);
            }
        }
    }
    published_ = true;
    fd_.reset();
    // The new name is in the folder's own data: without this a crash could lose the name even
    // though the content reached the disk.
    if (synced && !syncFolder(target_))
        return fail(QStringLiteral("cannot bring to the disk the folder of"), target_, errno);
    return true;
}

bool folderTakesNewFiles(const QString& folder)
{
    const UniqueFd probe = openUnnamed(folder);
    if (probe)
        return true;
    if (!unnamedUnsupported(errno))
        return false;
    return ::access(encoded(folder).constData(), W_OK | X_OK) == 0;
}

#pragma once
// Small file systems for writes to run out of space on.
//
// SmallTmpfs: one tmpfs of a set size, on a folder of its own or mounted over a given folder, for
// the life of the object, so that writes into it fail as on a full disk (ENOSPC). Mounting needs
// the right to mount (root): when it is refused, isMounted() is false and error() says why.
//
// FileSizeLimit: while it lives, no file of this process grows past a set size; a write past it
// fails with "File too large" (EFBIG) as one on a full disk fails with "No space left on device".
//
// SmallDisk: folders put on SmallTmpfs's that a test fills up, with FileSizeLimit standing in for
// the full disks where this process may not mount.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

class SmallTmpfs {
public:
    // On a folder of its own.
    explicit SmallTmpfs(qint64 bytes) : own_(std::make_unique<QTemporaryDir>())
    {
        if (!own_->isValid()) {
            error_ = QStringLiteral("no folder to mount on");
            return;
        }
        mount(own_->path(), bytes);
    }
    // Over that folder (made when missing): what it held is hidden while the tmpfs is there.
    SmallTmpfs(const QString& folder, qint64 bytes)
    {
        if (!QDir().mkpath(folder)) {
            error_ = QStringLiteral("no folder to mount on");
            return;
        }
        mount(folder, bytes);
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return path_; }

    // The bytes a file can still take there.
    qint64 freeBytes() const
    {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(path_).constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // Fills it with a file of its own until only that many bytes are free; false when it cannot.
    bool leaveFree(qint64 bytes)
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const qint64 fill = freeBytes() - bytes;
        if (fill < 0)
            return false;
        if (filler.write(QByteArray(int(fill), 'x')) != fill || !filler.flush())
            return false;
        filler.close();
        return freeBytes() == bytes;
    }
    // From now on no new byte fits.
    bool fill() { return leaveFree(0); }
    // Room again: the filler goes.
    void unfill() { QFile::remove(fillerPath()); }

private:
    void mount(const QString& at, qint64 bytes)
    {
        path_ = at;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    QString fillerPath() const { return path_ + QStringLiteral("/filler"); }

    std::unique_ptr<QTemporaryDir> own_;
    QString path_;
    bool mounted_ = false;
    QString error_;
};

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (set_)
            ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const { return set_; }

private:
    rlimit before_{};
    void (*signal_)(int) = nullptr;
    bool set_ = false;
};

class SmallDisk {
public:
    // standInLimit: how large a file may still grow while the stand-in for a full disk is on.
    explicit SmallDisk(rlim_t standInLimit = 0) : standInLimit_(standInLimit) {}
    ~SmallDisk() { unmount(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Whether a tmpfs can be mounted here.
    static bool canMount()
    {
        SmallTmpfs probe(64 * 1024);
        return probe.isMounted();
    }
    bool mounting() const { return mounting_; }

    // Mounts a tmpfs of that many bytes over the folder (made when missing). What the folder held
    // is hidden then: the files in keep (paths in that folder) are copied onto the new disk, and
    // anything else that must be there is written after. Without the right to mount nothing is
    // mounted, and fill() sets the file size limit instead.
    bool mountAt(const QString& folder, qint64 bytes, const QStringList& keep = {})
    {
        if (!mounting_)
            return true;
        QList<QByteArray> kept;
        for (const QString& path : keep) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            kept << file.readAll();
        }
        disks_.push_back(std::make_unique<SmallTmpfs>(folder, bytes));
        if (!disks_.back()->isMounted())
            return false;
        for (int i = 0; i < keep.size(); ++i) {
            QFile file(keep[i]);
            if (!file.open(QIODevice::WriteOnly) || file.write(kept[i]) != kept[i].size())
                return false;
        }
        return true;
    }
    // From now on no new byte fits (the fillers take what is left, or the file size limit is set).
    bool fill()
    {
        if (!mounting_) {
            limit_ = std::make_unique<FileSizeLimit>(standInLimit_);
            return limit_->isSet();
        }
        for (const auto& disk : disks_) {
            if (!disk->fill())
                return false;
        }
        return true;
    }
    // Room again, for the checks afterwards.
    void unfill()
    {
        limit_.reset();
        for (const auto& disk : disks_)
            disk->unfill();
    }
    // After everything on the disks has been closed; the last mounted goes first.
    void unmount()
    {
        unfill();
        while (!disks_.empty())
            disks_.pop_back();
    }

    // The system's words for a write that did not fit, and SQLite's.
    QString fileReason() const
    {
        return mounting_ ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    }
    QString storeReason() const
    {
        return mounting_ ? QStringLiteral("database or disk is full") : QStringLiteral("disk I/O error");
    }

private:
    const bool mounting_ = canMount();
    rlim_t standInLimit_;
    std::vector<std::unique_ptr<SmallTmpfs>> disks_;
    std::unique_ptr<FileSizeLimit> limit_;
};

#pragma once
// A small tmpfs mounted on a folder of its own for the life of the object, so that writes into it
// fail as on a full disk (ENOSPC). Mounting needs the right to mount (root): when it is refused,
// isMounted() is false and error() says why.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes)
    {
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no folder to mount on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool isMounted() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return dir_.path(); }

    // The bytes a file can still take there.
    qint64 freeBytes() const
    {
        struct statvfs st {};
        if (::statvfs(QFile::encodeName(dir_.path()).constData(), &st) != 0)
            return -1;
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // Fills it with a file of its own until only that many bytes are free; false when it cannot.
    bool leaveFree(qint64 bytes)
    {
        QFile filler(dir_.path() + QStringLiteral("/filler"));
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

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString error_;
};

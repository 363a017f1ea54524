#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

TempBeside::TempBeside(const QString& target) : target_(target)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.%1.%2.part")
            .arg(info.fileName())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // 0666 lets the umask decide, as for any new file the operator makes.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path_ = candidate;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

TempBeside::~TempBeside()
{
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
}

bool TempBeside::publish()
{
    if (path_.isEmpty())
        return false;
    const QByteArray temp = QFile::encodeName(path_);
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        return false;
    if (std::rename(temp.constData(), QFile::encodeName(target_).constData()) != 0)
        return false;
    path_.clear();
    return true;
}

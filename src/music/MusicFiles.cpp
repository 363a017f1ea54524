#include "music/MusicFiles.h"

#include <QDir>
#include <QFileInfo>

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

bool isSafeTrackFile(const QString& musicFolder, const QString& name, const QString& extension)
{
    const QString fileName = trackFileName(name, extension);
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName.contains(QChar(0)))
        return false;
    if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    // The file must resolve to a direct child of the folder.
    const QString folder = QDir::cleanPath(musicFolder);
    const QFileInfo target(QDir::cleanPath(musicFolder + QLatin1Char('/') + fileName));
    return target.absolutePath() == QFileInfo(folder).absoluteFilePath()
        && target.fileName() == fileName;
}

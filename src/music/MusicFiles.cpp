#include "music/MusicFiles.h"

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

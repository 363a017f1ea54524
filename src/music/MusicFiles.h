#pragma once
// How a track's name, extension and folder file relate: the name and extension a chosen file is
// stored under, and the file in the music folder that a stored track is written to and played from.
#include <QString>

struct TrackName {
    QString name;       // the file name before its last dot (the whole name when it has none)
    QString extension;  // after the last dot, without it (empty when there is no dot)
};

// Splits a chosen file's path into the track name and extension it is stored under. Both "/" and
// "\" end a folder part, so a stored name never holds a separator.
TrackName trackNameOf(const QString& path);

// The track's file name in the music folder: name + "." + extension.
QString trackFileName(const QString& name, const QString& extension);

// True when the track's file would lie directly inside the music folder. A stored name or
// extension that holds a separator, or that would make the file name "." or "..", would reach
// outside it (or be the folder itself): such a track's file is never written.
bool isSafeTrackFile(const QString& musicFolder, const QString& name, const QString& extension);

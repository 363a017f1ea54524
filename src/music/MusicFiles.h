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

class Recordset;

// Writes the current record's track file into the music folder, which is a cache of the stored
// bytes. A missing file is written. A file there that is shorter than the stored bytes and holds
// their beginning was cut short (the program or the computer stopped before the system had
// written it out) and is written again. Every other file there, and any link, stays as it is:
// the folder's files are never overwritten otherwise. A file gets its name only when whole, and
// is not synced to the disk one by one, since a copy cut short is found by its length at the next
// load. A name that would reach outside the folder gets no file. False only when the stored bytes
// could not be read.
bool cacheTrackFile(const Recordset& record, const QString& musicFolder, const QString& name,
                    const QString& extension);

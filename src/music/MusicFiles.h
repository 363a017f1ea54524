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

// What became of a track's file in the music folder.
struct TrackFile {
    enum Outcome {
        Present,     // the file is there (written now or before), or the track gets none
        NotWritten,  // the folder did not take the file; error holds the system's reason (errno)
        Unreadable,  // the stored bytes could not be read
    };
    Outcome outcome = Present;
    int error = 0;
};

// Writes the current record's track file into the music folder, which is a cache of the stored
// bytes. A missing file is written. A file there that is shorter than the stored bytes and holds
// their beginning was cut short (the program or the computer stopped before the system had
// written it out) and is written again. Every other file there, and any link, stays as it is:
// the folder's files are never overwritten otherwise. A file gets its name only when whole, and
// is not synced to the disk one by one, since a copy cut short is found by its length at the next
// load. A name that would reach outside the folder gets no file.
TrackFile cacheTrackFile(const Recordset& record, const QString& musicFolder, const QString& name,
                         const QString& extension);

// Makes the music folder when it is missing; a failure is logged with its reason.
void makeMusicFolder(const QString& musicFolder);

// Why the music folder cannot hold the tracks' files (errno: it is missing, or no folder); 0 when
// it is a folder.
int musicFolderError(const QString& musicFolder);

// True when something other than a folder stands in the music folder under the track's file name.
bool holdsTrackFile(const QString& musicFolder, const QString& name, const QString& extension);

// What became of a file left in the folder under a new track's file name.
enum class LeftFile {
    Renewed,  // written anew, or there was none to renew
    Removed,  // not written; removed instead
    Stuck,    // neither written nor removed: it would be played as this track
};
// For a track just stored whose file name is held in the folder by a file that no stored track
// owns (a deleted track's file, which deleting leaves in place): that file is written anew from
// the current record's bytes, replacing it in one step, so the track never plays another's audio.
// When it cannot be written it is removed, and the next load writes it from the store. Both
// failures are logged with their reasons. A track whose file is not there is left to the load.
LeftFile renewLeftTrackFile(const Recordset& record, const QString& musicFolder, const QString& name,
                            const QString& extension);

// What the operator is shown (flags 16) when the music folder cannot be used; it names the folder.
QString musicFolderMessage(const QString& musicFolder);

// The media controller's music operations: rebuilding the music list, the accompaniment list and
// the panel playlist from the table 背景音乐, and queuing the panel player from a row.
#include "core/AppState.h"
#include "core/MediaController.h"
#include "music/MusicFiles.h"
#include "platform/DataStore.h"
#include "platform/Log.h"
#include "platform/MediaPlayer.h"
#include "platform/Presenter.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QFileInfo>

namespace {
// The stored duration text of a track without a length, and what the list shows for it.
const QString kNoLength = QStringLiteral("00：0");
const QString kUnknown = QStringLiteral("未知");
}

bool MediaController::reportMusicFolderFault()
{
    if (musicFolderFaultReported)
        return false;
    musicFolderFaultReported = true;
    if (presenter)
        presenter->messageBox(window, musicFolderMessage(appState().musicFolder), MessageError);
    return true;
}

void MediaController::loadMusicLibrary()
{
    const QString& folder = appState().musicFolder;

    Playlist playlist = panelPlayer->currentPlaylist();
    const auto emptyMirrors = [&] {
        playlist.clear();
        accompanimentList->clear();
        musicList->deleteAllRows();
    };
    emptyMirrors();

    recordset->openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC"));
    const int count = recordset->recordCount();
    // The list's rows and the accompaniment entries are gathered while the table is read and
    // handed to their controls at once, each in one insertion.
    QList<QStringList> rows;
    QStringList entries;
    rows.reserve(count);
    entries.reserve(count);
    bool unreadableTrack = false;
    // A folder that is no folder takes no file; otherwise each missing file is tried, and the
    // first reason one was not taken is kept for the log.
    const int folderError = musicFolderError(folder);
    int filesNotWritten = 0;
    int writeError = 0;
    QString firstNotWritten;
    for (int j = 0; j < count && !recordset->failed(); ++j) {
        const QString name = recordset->readTextField(QStringLiteral("音乐名称"));
        const QString duration = recordset->readTextField(QStringLiteral("音轨长度"));
        const QString extension = recordset->readTextField(QStringLiteral("文件后缀"));
        const QString fileName = trackFileName(name, extension);
        const QString path = folder + fileName;
        const QString shown = duration == kNoLength ? kUnknown : duration;

        // Only a missing file (or one cut short) reads its stored bytes. A track whose file gets
        // no name in the folder keeps its row, so the operator still sees it and can delete it.
        if (!folderError) {
            const TrackFile file = cacheTrackFile(*recordset, folder, name, extension);
            if (file.outcome == TrackFile::Unreadable) {
                unreadableTrack = true;
            } else if (file.outcome == TrackFile::NotWritten && filesNotWritten++ == 0) {
                writeError = file.error;
                firstNotWritten = fileName;
            }
        }

        rows.append({QString(), QString::number(j + 1), name, shown, extension});
        playlist.appendItem(panelPlayer->newMedia(path));
        entries.append(fileName);
        recordset->moveNext();
    }
    // A table that could not be read to its end shows no part of itself as the library.
    const bool listUnread = recordset->failed();
    recordset->closeRecordset();
    if (listUnread) {
        emptyMirrors();
    } else {
        musicList->appendRows(rows);
        accompanimentList->addItems(entries);
    }
    // A combo box makes its first entry current by itself; after a load none is chosen, so a
    // broadcast plays no accompaniment until the operator picks one.
    accompanimentList->setCurrentIndex(-1);
    panelPlayer->setCurrentPlaylist(playlist);
    if (listUnread || unreadableTrack)
        qCWarning(lcMusic).noquote() << (listUnread ? "music library not loaded:" : "track files not written:")
                                     << "the store could not be read";
    if ((listUnread || unreadableTrack) && presenter)
        presenter->messageBox(window, kStoreReadFailed, MessageError);
    // The console runs on without the folder: the list shows the tracks, but what is not in the
    // folder plays nothing, and the operator is told so once.
    if (folderError) {
        qCWarning(lcMusic).noquote() << "music folder" << folder << "cannot be used:" << errnoText(folderError);
        reportMusicFolderFault();
    } else if (filesNotWritten > 0) {
        qCWarning(lcMusic).noquote() << "music folder" << folder << "did not take" << filesNotWritten
                                     << "track file(s), the first" << firstNotWritten << "-"
                                     << errnoText(writeError);
        reportMusicFolderFault();
    }
}

void MediaController::playFrom(int startRow, int playFlag)
{
    const QString& folder = appState().musicFolder;
    Playlist playlist = panelPlayer->currentPlaylist();
    playlist.clear();
    const int n = musicList->rowCount();
    auto queue = [&](int r) {
        const QString path = folder + trackFileName(musicList->cellText(r, 2), musicList->cellText(r, 4));
        playlist.appendItem(panelPlayer->newMedia(path));
    };
    for (int r = startRow; r < n; ++r)
        queue(r);
    for (int r = 0; r < startRow; ++r)
        queue(r);
    panelPlayer->setCurrentPlaylist(playlist);
    if (playFlag == 1)
        panelPlayer->controls().play();
}

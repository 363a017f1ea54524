// The media controller's music operations: rebuilding the music list, the accompaniment list and
// the panel playlist from the table 背景音乐, and queuing the panel player from a row.
#include "app/AppState.h"
#include "app/Controls.h"
#include "app/MediaController.h"
#include "music/MusicFiles.h"
#include "platform/DataStore.h"
#include "platform/MediaPlayer.h"

#include <QComboBox>
#include <QFileInfo>

namespace {
// The stored duration text of a track without a length, and what the list shows for it.
const QString kNoLength = QStringLiteral("00：0");
const QString kUnknown = QStringLiteral("未知");
}

void MediaController::loadMusicLibrary()
{
    const QString& folder = appState().musicFolder;

    Playlist playlist = panelPlayer->currentPlaylist();
    playlist.clear();
    accompanimentList->clear();
    musicList->deleteAllRows();

    recordset->openSortedTable(QStringLiteral("背景音乐"), QStringLiteral("id ASC"));
    const int count = recordset->recordCount();
    // The list's rows and the accompaniment entries are gathered while the table is read and
    // handed to their controls at once, each in one insertion.
    QList<QStringList> rows;
    QStringList entries;
    rows.reserve(count);
    entries.reserve(count);
    for (int j = 0; j < count; ++j) {
        const QString name = recordset->readTextField(QStringLiteral("音乐名称"));
        const QString duration = recordset->readTextField(QStringLiteral("音轨长度"));
        const QString extension = recordset->readTextField(QStringLiteral("文件后缀"));
        const QString fileName = trackFileName(name, extension);
        const QString path = folder + fileName;
        const QString shown = duration == kNoLength ? kUnknown : duration;

        // The folder is a cache of the stored files: only a missing file is written, and only
        // then are its stored bytes read (streamed into a temporary file renamed into place). A
        // name that would reach outside the folder gets no file; its row stays, so the operator
        // still sees the track and can delete it. A link already at the path counts as a file,
        // also when it points nowhere, so nothing is ever written through it.
        const QFileInfo existing(path);
        if (isSafeTrackFile(folder, name, extension) && !existing.exists() && !existing.isSymLink())
            recordset->exportBytesField(QStringLiteral("背景音乐"), path);

        rows.append({QString(), QString::number(j + 1), name, shown, extension});
        playlist.appendItem(panelPlayer->newMedia(path));
        entries.append(fileName);
        recordset->moveNext();
    }
    recordset->closeRecordset();
    musicList->appendRows(rows);
    accompanimentList->addItems(entries);
    // A combo box makes its first entry current by itself; after a load none is chosen, so a
    // broadcast plays no accompaniment until the operator picks one.
    accompanimentList->setCurrentIndex(-1);
    panelPlayer->setCurrentPlaylist(playlist);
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

#include "music/MusicPanel.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "music/MusicFiles.h"
#include "platform/DataStore.h"
#include "platform/Log.h"
#include "platform/MediaPlayer.h"
#include "platform/Presenter.h"
#include "platform/SpeechEngine.h"
#include "ui/Controls.h"
#include "ui/FormHelpers.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {
const QString kTable = QStringLiteral("背景音乐");
const QString kNoSelection = QStringLiteral("请选择背景音乐后再使用本功能!");
const QString kConfirmDelete = QStringLiteral("删除后将不能被恢复,请确认是否继续删除!");
const QString kConfirmClear = QStringLiteral("将清空列表,请确认是否继续操作,删除后将不能被恢复!");
const QString kUnreadable = QStringLiteral("操作错误，音乐文件无法读取，添加失败！");
const QString kNotStored = QStringLiteral("操作错误，音乐无法存入数据库，添加失败！");
const QString kSameName = QStringLiteral("操作错误，音乐列表中已有同名音乐，添加失败！");

// A list row stands for the stored rows with its name and extension; an absent stored text
// equals an empty one.
const QString kSameTrack = QStringLiteral("IFNULL(音乐名称, '') = ? AND IFNULL(文件后缀, '') = ?");
}

MusicPanel::MusicPanel(const MusicPanelControls& controls, const Services& services)
    : ui(controls), services(services)
{
    connect(ui.超级列表框1, &ListView::rowDoubleClicked, this, [this] { onListDoubleClicked(); });
    connect(ui.播放器1, &MediaPlayer::stateChanged, this,
            [this](PlayState state) { onPanelStateChange(state); });
    connect(ui.按钮_添加音乐, &QAbstractButton::clicked, this, [this] { onAddClicked(); });
    connect(&reading, &QFutureWatcherBase::finished, this, [this] { finishAdd(); });
    connect(ui.按钮_删除音乐, &QAbstractButton::clicked, this, [this] { onDeleteClicked(); });
    connect(ui.按钮_清空列表, &QAbstractButton::clicked, this, [this] { onClearClicked(); });
    connect(ui.按钮_上移, &QAbstractButton::clicked, this, [this] { moveTrack(1); });
    connect(ui.按钮_下移, &QAbstractButton::clicked, this, [this] { moveTrack(2); });
}

void MusicPanel::onListDoubleClicked()
{
    const int row = ui.超级列表框1->selectedRow();
    if (row == -1)
        return;
    appState().mediaController->playFrom(row, 1);
}

void MusicPanel::onPanelStateChange(PlayState state)
{
    if (state != PlayStatePlaying)
        return;
    // The panel and a broadcast never sound together. The broadcast's own flags and disabled
    // controls stay as they are until its stop button or its end-of-speaking report resets them.
    appState().speechEngine->stopSpeaking();
    ui.播放器2->controls().stop();
    const QString playing = ui.播放器1->currentMedia().name();
    ListView* list = ui.超级列表框1;
    const int n = list->rowCount();
    for (int r = 0; r < n; ++r) {
        if (list->cellText(r, 2) == playing) {
            list->setSelectedRow(r);
            list->setFocus();
            break;
        }
    }
}

QString MusicPanel::durationText(double seconds)
{
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
    if (s > 60) {
        const qint64 m = s / 60;
        const qint64 r = s - 60 * m;
        return form::twoDigits(m) + QStringLiteral("：") + form::twoDigits(r);
    }
    return QStringLiteral("00：") + QString::number(s);
}

void MusicPanel::onAddClicked()
{
    if (reading.isRunning())
        return;
    FileDialog& dialog = *ui.通用对话框1;
    dialog.kind = 0;
    dialog.filter = QStringLiteral("*.mp3;*.wav|*.mp3;*.wav");
    dialog.show();
    const QString path = dialog.fileName;
    if (path.isEmpty())
        return;

    const QFileInfo chosen(path);
    if (!chosen.isFile() || !chosen.isReadable()) {
        qCWarning(lcMusic).noquote() << "track not added:" << path << "is no readable file";
        services.presenter->messageBox(ui.window, kUnreadable, MessageError);
        return;
    }

    // The file is read on a worker while the window stays responsive; the add is busy (its button
    // disabled) until the answer is there, and goes on from it.
    addingPath = path;
    ui.按钮_添加音乐->setEnabled(false);
    reading.setFuture(readAudioFile(path));
}

void MusicPanel::finishAdd()
{
    ui.按钮_添加音乐->setEnabled(true);
    const QString path = std::exchange(addingPath, QString());
    const AudioFileFacts facts = reading.future().resultCount() > 0 ? reading.result() : AudioFileFacts();
    Presenter* presenter = services.presenter;
    Connection& db = *ui.数据库连接1;
    if (!db.isOpen()) {
        // The window was closed while the file was read.
        qCWarning(lcMusic).noquote() << "track not added:" << path << "- the console was closed meanwhile";
        return;
    }

    // A file in which no audio is found (an empty file, an image, a text) is no track; one that
    // decodes but does not tell its length is stored without one.
    if (!facts.hasAudio) {
        qCWarning(lcMusic).noquote() << "track not added:" << path << "holds no audio that can be decoded";
        presenter->messageBox(ui.window, kUnreadable, MessageError);
        return;
    }
    const TrackName track = trackNameOf(path);
    const MediaItem item = ui.播放器1->newMedia(path);
    const QString duration = durationText(std::round(facts.seconds));
    const QString fileName = trackFileName(track.name, track.extension);

    // The track is stored first, as one transaction: whether a track of that name and extension
    // is stored and the new id are read inside it, so the row lands last in the library's order
    // and no second row of one track is stored; the file's bytes are streamed into the record.
    Recordset& rs = *ui.记录集1;
    bool unreadable = false;
    bool storeUnread = false;
    bool sameTrack = false;
    LeftFile left = LeftFile::Renewed;
    const bool stored = db.inTransaction([&] {
        // The stored tracks whose folder file has this file name, and among them this very track.
        const bool checked = rs.openRecordset(
            QStringLiteral("SELECT COUNT(*) AS owners, COALESCE(SUM(") + kSameTrack
                + QStringLiteral("), 0) AS same FROM 背景音乐 WHERE IFNULL(音乐名称, '') || '.' || "
                                 "IFNULL(文件后缀, '') = ?"),
            Recordset::Query, {track.name, track.extension, fileName});
        const qint64 owners = rs.readIntField(QStringLiteral("owners"));
        sameTrack = rs.readIntField(QStringLiteral("same")) > 0;
        storeUnread = rs.failed();
        rs.closeRecordset();
        if (!checked || storeUnread || sameTrack)
            return false;

        const bool opened =
            rs.openRecordset(QStringLiteral("SELECT MAX(id) AS ID FROM 背景音乐"), Recordset::Query);
        const qint64 newId = rs.readIntField(QStringLiteral("ID")) + 1;
        // An id that could not be read would store the track at a place it does not belong.
        storeUnread = rs.failed();
        rs.closeRecordset();
        if (!opened || storeUnread)
            return false;
        if (!rs.openRecordset(kTable, Recordset::Table))
            return false;
        rs.addRecord();
        if (!rs.writeBytesFieldFromFile(kTable, path)) {
            unreadable = true;
            rs.closeRecordset();
            return false;
        }
        rs.writeTextField(QStringLiteral("音乐名称"), track.name);
        rs.writeTextField(QStringLiteral("文件后缀"), track.extension);
        rs.writeTextField(QStringLiteral("音轨长度"), duration);
        rs.writeIntField(QStringLiteral("id"), newId);
        const bool saved = rs.saveRecord();
        rs.closeRecordset();
        if (!saved || owners > 0 || !holdsTrackFile(appState().musicFolder, track.name, track.extension))
            return saved;

        // No stored track owns the file of this name that a deleted track may have left in the
        // folder: it is written anew from the stored bytes, so that this track never plays the
        // old audio. A file that can be neither written nor removed keeps the track from being
        // stored.
        const bool reread = rs.openRecordset(
            QStringLiteral("SELECT 背景音乐 FROM 背景音乐 WHERE id = ?"), Recordset::Query, {newId});
        if (!reread || rs.recordCount() == 0 || rs.failed()) {
            storeUnread = true;
            rs.closeRecordset();
            return false;
        }
        left = renewLeftTrackFile(rs, appState().musicFolder, track.name, track.extension);
        rs.closeRecordset();
        return left != LeftFile::Stuck;
    });
    rs.closeRecordset();
    if (!stored) {
        QString message = kNotStored;
        if (sameTrack) {
            message = kSameName;
            qCWarning(lcMusic).noquote() << "track not added:" << fileName << "is in the library already";
        } else if (left == LeftFile::Stuck) {
            message = musicFolderMessage(appState().musicFolder);
            qCWarning(lcMusic).noquote() << "track not added:" << fileName
                                         << "- the file a deleted track left in the music folder stays";
        } else if (unreadable) {
            message = kUnreadable;
            qCWarning(lcMusic).noquote() << "track not added:" << path << "could not be read";
        } else if (storeUnread) {
            message = kStoreReadFailed;
            qCWarning(lcMusic).noquote() << "track not added:" << fileName << "- the store could not be read";
        } else {
            qCWarning(lcMusic).noquote() << "track not added:" << fileName << "- the store did not take it";
        }
        presenter->messageBox(ui.window, message, MessageError);
        return;
    }

    // Only a stored track is shown. It plays from the chosen file until the next reload of the
    // library copies it into the music folder and the accompaniment list.
    Playlist playlist = ui.播放器1->currentPlaylist();
    playlist.appendItem(item);
    ListView* list = ui.超级列表框1;
    list->appendRow();
    const int row = list->rowCount() - 1;
    list->setCellText(row, 1, QString::number(list->rowCount()));
    list->setCellText(row, 2, track.name);
    list->setCellText(row, 3, duration);
    list->setCellText(row, 4, track.extension);
    ui.播放器1->setCurrentPlaylist(playlist);
    // The folder did not take the track's file: the operator hears of it once in a run.
    if (left == LeftFile::Removed)
        appState().mediaController->reportMusicFolderFault();
}

void MusicPanel::onDeleteClicked()
{
    Presenter* presenter = services.presenter;
    ListView* list = ui.超级列表框1;
    const int row = list->selectedRow();
    if (row == -1) {
        presenter->messageBox(ui.window, kNoSelection, MessageError);
        return;
    }
    if (presenter->messageBox(ui.window, kConfirmDelete, MessageQuestion) != MessageOk)
        return;
    const QString name = list->cellText(row, 2);
    const QString extension = list->cellText(row, 4);
    Connection& db = *ui.数据库连接1;
    // A delete that the store did not take changes no list: the row stays where the operator
    // sees it.
    if (!db.executeStatement(QStringLiteral("DELETE FROM 背景音乐 WHERE ") + kSameTrack, {name, extension})) {
        qCWarning(lcMusic).noquote() << "track" << trackFileName(name, extension)
                                     << "not deleted: the store did not take the change";
        presenter->messageBox(ui.window, kStoreWriteFailed, MessageError);
        return;
    }
    if (db.changedRows() == 0) {
        // Deleted meanwhile (by another copy of the console): the reload shows what is stored.
        qCWarning(lcMusic).noquote() << "track" << trackFileName(name, extension)
                                     << "was no longer stored; the list is reloaded as stored";
    }
    list->deleteRow(row);
    appState().mediaController->loadMusicLibrary();
}

void MusicPanel::onClearClicked()
{
    Presenter* presenter = services.presenter;
    if (presenter->messageBox(ui.window, kConfirmClear, MessageQuestion) != MessageOk)
        return;
    // The list is emptied only once the store has taken the change.
    if (!ui.数据库连接1->executeStatement(QStringLiteral("DELETE FROM 背景音乐"))) {
        qCWarning(lcMusic).noquote() << "library not cleared: the store did not take the change";
        presenter->messageBox(ui.window, kStoreWriteFailed, MessageError);
        return;
    }
    ui.超级列表框1->deleteAllRows();
    appState().mediaController->loadMusicLibrary();
}

std::optional<qint64> MusicPanel::storedId(int row, bool* unread) const
{
    Recordset& rs = *ui.记录集1;
    rs.openRecordset(QStringLiteral("SELECT id FROM 背景音乐 WHERE ") + kSameTrack
                         + QStringLiteral(" ORDER BY id"),
                     Recordset::Query, {ui.超级列表框1->cellText(row, 2), ui.超级列表框1->cellText(row, 4)});
    std::optional<qint64> id;
    if (rs.recordCount() > 0)
        id = rs.readIntField(QStringLiteral("id"));
    if (rs.failed())
        *unread = true;
    rs.closeRecordset();
    return id;
}

void MusicPanel::moveTrack(int direction)
{
    ListView* list = ui.超级列表框1;
    const int selected = list->selectedRow();
    if (selected == -1)
        return;
    const int bound = direction == 1 ? 0 : list->rowCount() - 1;
    if (selected == bound)
        return;
    const int neighbour = direction == 1 ? selected - 1 : selected + 1;
    const QString name = list->cellText(selected, 2);
    const QString extension = list->cellText(selected, 4);
    const QString otherName = list->cellText(neighbour, 2);
    const QString otherExtension = list->cellText(neighbour, 4);

    // Both ids are read from stored rows before either is written, and the two updates are one
    // transaction. When either track has no stored row, nothing is written.
    Connection& db = *ui.数据库连接1;
    bool unread = false;
    bool outOfStep = false;
    const bool moved = db.inTransaction([&] {
        const std::optional<qint64> selectedId = storedId(selected, &unread);
        const std::optional<qint64> neighbourId = storedId(neighbour, &unread);
        if (unread)
            return false;
        if (!selectedId || !neighbourId) {
            outOfStep = true;
            return false;
        }
        const QString update = QStringLiteral("UPDATE 背景音乐 SET id = ? WHERE ") + kSameTrack;
        return db.executeStatement(update, {*neighbourId, name, extension})
            && db.executeStatement(update, {*selectedId, otherName, otherExtension});
    });
    // Ids that could not be read write nothing; the list stays as it was.
    if (unread) {
        qCWarning(lcMusic).noquote() << "track" << trackFileName(name, extension)
                                     << "not moved: the store could not be read";
        services.presenter->messageBox(ui.window, kStoreReadFailed, MessageError);
        return;
    }
    // Updates that the store did not take change nothing either.
    if (!moved && !outOfStep) {
        qCWarning(lcMusic).noquote() << "track" << trackFileName(name, extension)
                                     << "not moved: the store did not take the change";
        services.presenter->messageBox(ui.window, kStoreWriteFailed, MessageError);
        return;
    }

    appState().mediaController->loadMusicLibrary();
    int target = neighbour;
    if (!moved) {
        // The list was out of step with the table: the reload shows what is stored, and the
        // selection stays on the track the operator had chosen, wherever it now stands.
        target = -1;
        for (int r = 0; r < list->rowCount(); ++r) {
            if (list->cellText(r, 2) == name && list->cellText(r, 4) == extension) {
                target = r;
                break;
            }
        }
    }
    list->setSelectedRow(target);
    list->setFocus();
}

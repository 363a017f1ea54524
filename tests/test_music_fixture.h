#pragma once
// Small pieces shared by the music library's tests: stored tracks written straight into a data
// store file (with their audio bytes bound as blobs), tones as bytes, and readers of what the
// console shows (list columns, accompaniment entries, panel playlist).
#include "app/MainWindow.h"
#include "platform/MediaPlayer.h"
#include "support/TestSupport.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <sqlite3.h>

namespace musictest {

struct Track {
    QVariant id;        // a null QVariant stores no id
    QVariant name;      // a null QVariant stores no value
    QVariant extension;
    QString duration;
    QByteArray bytes;
};

struct StoredRow {
    qint64 id = 0;
    QString name;
    QString extension;
    QString duration;
    QByteArray bytes;
};

inline void bindText(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    const QByteArray utf8 = value.toString().toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Stores the tracks in that order (so rows with equal ids keep it) into the store file.
inline bool storeTracks(const QString& dbPath, const QList<Track>& tracks)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) "
                                 "VALUES (?, ?, ?, ?, ?)",
                                 -1, &stmt, nullptr) == SQLITE_OK;
    for (const Track& t : tracks) {
        if (!ok)
            break;
        sqlite3_reset(stmt);
        if (t.id.isNull())
            sqlite3_bind_null(stmt, 1);
        else
            sqlite3_bind_int64(stmt, 1, t.id.toLongLong());
        bindText(stmt, 2, t.name);
        bindText(stmt, 3, t.extension);
        bindText(stmt, 4, t.duration);
        sqlite3_bind_blob(stmt, 5, t.bytes.constData(), int(t.bytes.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

// Every stored track in the store's own row order.
inline QList<StoredRow> storedRows(const QString& dbPath)
{
    QList<StoredRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, 音乐名称, 文件后缀, 音轨长度, 背景音乐 FROM 背景音乐 ORDER BY rowid",
                           -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            StoredRow r;
            r.id = sqlite3_column_int64(stmt, 0);
            auto text = [&](int c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                return t ? QString::fromUtf8(t) : QString();
            };
            r.name = text(1);
            r.extension = text(2);
            r.duration = text(3);
            r.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 4)),
                                 sqlite3_column_bytes(stmt, 4));
            rows << r;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The bytes of a tone file ("wav" or "mp3"), small and distinct by frequency.
inline QByteArray toneBytes(double seconds, double frequency, const QString& extension = QStringLiteral("wav"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.") + extension);
    if (!writeTone(path, seconds, 8000, 1, frequency))
        return {};
    return fileBytes(path);
}

inline QStringList listColumn(ListView* list, int column)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->cellText(r, column);
    return out;
}

inline QStringList comboEntries(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline QStringList playlistPaths(MediaPlayer* player)
{
    QStringList out;
    const Playlist list = player->currentPlaylist();
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i).path();
    return out;
}

// Every entry of a folder (files and folders, hidden ones too), by name.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Selects a row and double-clicks it as the operator would.
inline void doubleClickRow(ListView* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Adds a file through the add button as the operator would (the dialog answers with the path, or
// cancels for an empty one) and waits until the add has finished: the file is read on a worker
// and the button stays disabled until the add goes on from the answer.
inline bool addTrack(MainWindow& w, ScriptedPresenter& presenter, const QString& path)
{
    presenter.fileAnswers = {path};
    QTest::mouseClick(w.按钮_添加音乐, Qt::LeftButton);
    return waitUntil([&] { return w.按钮_添加音乐->isEnabled(); });
}

// Clicks a row as the operator would, making it the selected row.
inline void clickRow(ListView* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

}  // namespace musictest

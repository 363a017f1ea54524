#pragma once
// The music panel: playing from a row, the panel player's play-state handling, adding, deleting,
// clearing and moving tracks.
#include "platform/MediaPlayer.h"
#include "platform/Services.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <optional>

class QWidget;

class Connection;
class FileDialog;
class ListView;
class PictureButton;
class Recordset;

// The controls the music panel's handlers work with.
struct MusicPanelControls {
    QWidget* window = nullptr;  // where messages and the file dialog show
    ListView* 超级列表框1 = nullptr;
    MediaPlayer* 播放器1 = nullptr;  // the panel's player
    MediaPlayer* 播放器2 = nullptr;  // the accompaniment, silenced when the panel plays
    PictureButton* 按钮_添加音乐 = nullptr;
    PictureButton* 按钮_删除音乐 = nullptr;
    PictureButton* 按钮_清空列表 = nullptr;
    PictureButton* 按钮_上移 = nullptr;
    PictureButton* 按钮_下移 = nullptr;
    FileDialog* 通用对话框1 = nullptr;
    Connection* 数据库连接1 = nullptr;
    Recordset* 记录集1 = nullptr;
};

class MusicPanel : public QObject {
    Q_OBJECT
public:
    // Connects every handler below to its control.
    MusicPanel(const MusicPanelControls& controls, const Services& services);

    void onListDoubleClicked();
    void onPanelStateChange(PlayState state);
    // Asks for a file and starts reading it; the add goes on in finishAdd once the file is read,
    // with the add button disabled until then.
    void onAddClicked();
    void onDeleteClicked();
    void onClearClicked();
    void moveTrack(int direction);  // 1 up, 2 down

    // A track's length as its display text ("00：0" for none, "01：01", ...).
    static QString durationText(double seconds);

private:
    // Stores and shows the track whose file the worker has read.
    void finishAdd();

    // The stored id of the track a list row stands for (its first stored row by name and
    // extension); nothing when the table holds no such row. unread is set when the table could
    // not be read.
    std::optional<qint64> storedId(int row, bool* unread) const;

    MusicPanelControls ui;
    Services services;
    // The file of the add under way and its read.
    QString addingPath;
    QFutureWatcher<AudioFileFacts> reading;
};

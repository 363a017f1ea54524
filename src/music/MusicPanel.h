#pragma once
// The music panel: playing from a row, the panel player's play-state handling, adding, deleting,
// clearing and moving tracks.
#include "platform/MediaPlayer.h"

#include <QString>

#include <optional>

class MainWindow;

class MusicPanel {
public:
    explicit MusicPanel(MainWindow& window);

    void onListDoubleClicked();
    void onPanelStateChange(PlayState state);
    void onAddClicked();
    void onDeleteClicked();
    void onClearClicked();
    void moveTrack(int direction);  // 1 up, 2 down

    // A track's length as its display text ("00：0" for none, "01：01", ...).
    static QString durationText(double seconds);

private:
    // The stored id of the track a list row stands for (its first stored row by name and
    // extension); nothing when the table holds no such row. unread is set when the table could
    // not be read.
    std::optional<qint64> storedId(int row, bool* unread) const;

    MainWindow& w;
};

#pragma once
// A media player's control bar: play, pause, stop, previous and next, the position of the medium
// and the volume. It shows a playback object and drives it; the player goes on without it.
#include <QPointer>
#include <QWidget>

class QSlider;
class QToolButton;

class MediaPlayer;

class PlayerBar : public QWidget {
    Q_OBJECT
public:
    // The bar over that player, which it does not own.
    explicit PlayerBar(MediaPlayer* player, QWidget* parent = nullptr);

    MediaPlayer* player() const { return player_; }

private:
    // Buttons that can act now are enabled.
    void refreshButtons();
    // The position slider follows the medium, except while the operator holds it.
    void showProgress(qint64 positionMs, qint64 lengthMs);
    void showVolume(int volume);

    QPointer<MediaPlayer> player_;
    QToolButton* playButton_ = nullptr;
    QToolButton* pauseButton_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QSlider* position_ = nullptr;
    QSlider* volume_ = nullptr;
};

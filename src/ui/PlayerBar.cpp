#include "ui/PlayerBar.h"

#include "platform/MediaPlayer.h"
#include "ui/FormHelpers.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

PlayerBar::PlayerBar(MediaPlayer* player, QWidget* parent) : QWidget(parent), player_(player)
{
    // The bar's own buttons carry no tips: the console's tips are the ones it attaches itself.
    // Their glyphs are the console's own pictures, the same on every desktop; the style's media
    // icons would be looked up in the desktop's icon themes, a search through their folders at
    // every start.
    auto button = [this](const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(form::iconOf(QStringLiteral("bar_") + QLatin1String(name)));
        b->setAutoRaise(true);
        b->setFixedSize(26, 24);
        b->setIconSize(QSize(16, 16));
        return b;
    };
    playButton_ = button("play");
    pauseButton_ = button("pause");
    stopButton_ = button("stop");
    previousButton_ = button("previous");
    nextButton_ = button("next");

    position_ = new QSlider(Qt::Horizontal, this);
    position_->setObjectName(QStringLiteral("position"));
    position_->setRange(0, 0);
    position_->setFixedHeight(20);

    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setRange(0, 100);
    volume_->setValue(player_->volume());
    volume_->setMinimumWidth(40);
    volume_->setFixedHeight(20);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(1);
    for (QToolButton* b : {playButton_, pauseButton_, stopButton_, previousButton_, nextButton_})
        buttons->addWidget(b);
    buttons->addSpacing(6);
    buttons->addWidget(volume_, 1);

    auto* bar = new QVBoxLayout(this);
    bar->setContentsMargins(3, 3, 3, 3);
    bar->setSpacing(2);
    bar->addWidget(position_);
    bar->addLayout(buttons);
    bar->addStretch(1);

    // The operator's input goes to the player.
    MediaPlayer* p = player_;
    connect(playButton_, &QToolButton::clicked, p, &MediaPlayer::play);
    connect(pauseButton_, &QToolButton::clicked, p, &MediaPlayer::pause);
    connect(stopButton_, &QToolButton::clicked, p, &MediaPlayer::stop);
    connect(previousButton_, &QToolButton::clicked, p, &MediaPlayer::previous);
    connect(nextButton_, &QToolButton::clicked, p, &MediaPlayer::next);
    connect(volume_, &QSlider::valueChanged, p, &MediaPlayer::setVolume);
    // Dragging seeks on release; clicks beside the handle and keys seek at once.
    connect(position_, &QSlider::sliderReleased, p,
            [this, p] { p->setCurrentPosition(position_->value() / 1000.0); });
    connect(position_, &QSlider::actionTriggered, p, [this, p](int action) {
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            p->setCurrentPosition(position_->sliderPosition() / 1000.0);
    });

    // What the player reports, the bar shows.
    connect(p, &MediaPlayer::commandsChanged, this, &PlayerBar::refreshButtons);
    connect(p, &MediaPlayer::progressChanged, this, &PlayerBar::showProgress);
    connect(p, &MediaPlayer::volumeChanged, this, &PlayerBar::showVolume);
    refreshButtons();
}

void PlayerBar::refreshButtons()
{
    playButton_->setEnabled(player_->canPlay());
    pauseButton_->setEnabled(player_->canPause());
    stopButton_->setEnabled(player_->canStop());
    previousButton_->setEnabled(player_->hasPrevious());
    nextButton_->setEnabled(player_->hasNext());
}

void PlayerBar::showProgress(qint64 positionMs, qint64 lengthMs)
{
    QSignalBlocker block(position_);
    if (positionMs == 0 && lengthMs == 0) {
        // The medium was closed.
        position_->setRange(0, 0);
        return;
    }
    if (position_->isSliderDown())
        return;
    if (lengthMs > 0)
        position_->setRange(0, int(lengthMs));
    if (positionMs >= 0)
        position_->setValue(int(positionMs));
}

void PlayerBar::showVolume(int volume)
{
    if (volume_->value() == volume)
        return;
    QSignalBlocker block(volume_);
    volume_->setValue(volume);
}

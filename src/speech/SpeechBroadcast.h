#pragma once
// The broadcast: the voice list's choice, play, pause and stop, the end-of-speaking report, the
// accompaniment player, the speech settings and the text import.
#include "platform/MediaPlayer.h"
#include "platform/Services.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QWidget;

class BalloonTip;
class FeedbackLabel;
class FileDialog;
class PictureButton;
class SpinEdit;

// The controls the broadcast's handlers work with.
struct BroadcastControls {
    QWidget* window = nullptr;  // where messages and the file dialog show
    FeedbackLabel* 标签1 = nullptr;
    QComboBox* 组合框1 = nullptr;
    QComboBox* 组合框2 = nullptr;
    PictureButton* 按钮_播放 = nullptr;
    PictureButton* 按钮_暂停 = nullptr;
    PictureButton* 按钮_停止 = nullptr;
    PictureButton* 按钮_导入 = nullptr;
    QPlainTextEdit* 编辑框1 = nullptr;
    QCheckBox* 选择框1 = nullptr;
    QSlider* 滑块条2 = nullptr;
    QLabel* 标签9 = nullptr;
    QSlider* 滑块条3 = nullptr;
    QLabel* 标签10 = nullptr;
    SpinEdit* 编辑框5 = nullptr;
    QLabel* 标签13 = nullptr;
    MediaPlayer* 播放器1 = nullptr;  // the music panel's player, silenced when a broadcast starts
    MediaPlayer* 播放器2 = nullptr;  // the accompaniment
    BalloonTip* 气球提示框1 = nullptr;
    FileDialog* 通用对话框1 = nullptr;
};

class SpeechBroadcast : public QObject {
    Q_OBJECT
public:
    // Connects every handler below to its control.
    SpeechBroadcast(const BroadcastControls& controls, const Services& services);

    void onVoiceChosen();
    void onPlayClicked();
    void onPauseClicked();
    void onStopClicked();
    void onFeedback(int code, int value);
    // The speech engine's output did not open or broke off during a broadcast.
    void onOutputFailed();
    void onAccompanimentStateChange(PlayState state);
    void onRateChanged();
    void onVolumeChanged();
    void onPercentChanged();
    void onImportClicked();

    // The accompaniment's volume for a percentage text and a speech volume.
    static int accompanimentVolume(const QString& percentText, int speechVolume);

    // The text held in the bytes of an imported file: a byte-order mark (UTF-8, UTF-16 LE or BE)
    // decides the encoding; without one, valid UTF-8 is read as UTF-8 and anything else as
    // GB18030 (which covers GBK). The text ends at its first zero character.
    static QString decodeText(const QByteArray& bytes);

private:
    // Enables or disables the play button and the two lists, in that order.
    void setBroadcastControlsEnabled(bool enabled);

    BroadcastControls ui;
    Services services;
};

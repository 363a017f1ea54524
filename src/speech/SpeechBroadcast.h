#pragma once
// The broadcast: the voice list's choice, play, pause and stop, the end-of-speaking report, the
// accompaniment player, the speech settings and the text import.
#include "platform/MediaPlayer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class MainWindow;

class SpeechBroadcast {
public:
    // Connects every handler below to its control of the window.
    explicit SpeechBroadcast(MainWindow& window);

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

    MainWindow& w;
    // The context of every connection: they end with this object, not only with the controls,
    // so no control's signal reaches handlers that are gone.
    QObject connections_;
};

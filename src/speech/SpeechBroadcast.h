#pragma once
// The broadcast: the voice list's choice, play, pause and stop, the end-of-speaking report, the
// accompaniment player, the speech settings and the text import.
#include <QString>

class MainWindow;

class SpeechBroadcast {
public:
    explicit SpeechBroadcast(MainWindow& window);

    void onVoiceChosen();
    void onPlayClicked();
    void onPauseClicked();
    void onStopClicked();
    void onFeedback(int code, int value);
    void onAccompanimentStateChange(int state);
    void onRateChanged();
    void onVolumeChanged();
    void onPercentChanged();
    void onImportClicked();

    // The accompaniment's volume for a percentage text and a speech volume.
    static int accompanimentVolume(const QString& percentText, int speechVolume);

private:
    MainWindow& w;
};

#include "speech/SpeechBroadcast.h"

#include "app/MainWindow.h"

SpeechBroadcast::SpeechBroadcast(MainWindow& window) : w(window) {}

void SpeechBroadcast::onVoiceChosen() {}
void SpeechBroadcast::onPlayClicked() {}
void SpeechBroadcast::onPauseClicked() {}
void SpeechBroadcast::onStopClicked() {}
void SpeechBroadcast::onFeedback(int, int) {}
void SpeechBroadcast::onAccompanimentStateChange(int) {}
void SpeechBroadcast::onRateChanged() {}
void SpeechBroadcast::onVolumeChanged() {}
void SpeechBroadcast::onPercentChanged() {}
void SpeechBroadcast::onImportClicked() {}
int SpeechBroadcast::accompanimentVolume(const QString&, int) { return 0; }

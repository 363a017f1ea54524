#include "audio/MicrophoneRecording.h"

#include "app/MainWindow.h"

MicrophoneRecording::MicrophoneRecording(MainWindow& window) : w(window) {}

void MicrophoneRecording::onRecordClicked() {}

#pragma once
// The record button: start, stop and save a microphone recording.
class MainWindow;

class MicrophoneRecording {
public:
    explicit MicrophoneRecording(MainWindow& window);
    void onRecordClicked();

private:
    MainWindow& w;
};

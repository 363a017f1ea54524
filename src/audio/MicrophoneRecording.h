#pragma once
// The record button: start, stop and save a microphone recording.
class MainWindow;

class MicrophoneRecording {
public:
    explicit MicrophoneRecording(MainWindow& window);
    void onRecordClicked();

private:
    // Lets the window go on handling events until the recorder has started or stopped. False when
    // the program is ending meanwhile: the press then ends without another step.
    bool waitForRecorder();

    MainWindow& w;
    // A press while the recorder is starting or stopping is not taken.
    bool waiting_ = false;
};

#pragma once
// The record button: start, stop and save a microphone recording.
#include "platform/Services.h"

#include <QObject>

class QWidget;

class FileDialog;
class PictureButton;
class Recorder;

// The controls the record button's handler works with.
struct RecordingControls {
    QWidget* window = nullptr;  // where its messages show
    PictureButton* 按钮_录音 = nullptr;
    Recorder* 录音1 = nullptr;
    FileDialog* 通用对话框1 = nullptr;
};

class MicrophoneRecording : public QObject {
    Q_OBJECT
public:
    // Connects the handler to the record button.
    MicrophoneRecording(const RecordingControls& controls, const Services& services);
    void onRecordClicked();

private:
    // Lets the window go on handling events until the recorder has started or stopped. False when
    // the program is ending meanwhile: the press then ends without another step.
    bool waitForRecorder();

    RecordingControls ui;
    Services services;
    // A press while the recorder is starting or stopping is not taken.
    bool waiting_ = false;
};

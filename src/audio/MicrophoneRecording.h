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

// The recorder starts and stops in the background. A press that starts or stops it ends at once,
// and the rest of its steps run when the recorder reports that it has started or stopped; until
// then a further press is not taken. A capture that breaks off by itself is told as soon as the
// recorder reports it.
class MicrophoneRecording : public QObject {
    Q_OBJECT
public:
    // Connects the handler to the record button and to the recorder.
    MicrophoneRecording(const RecordingControls& controls, const Services& services);
    void onRecordClicked();

private:
    // What a press is waiting for the recorder to finish.
    enum class Waiting { Nothing, Start, Stop };

    // Goes on with the press that waits, once the recorder is neither starting nor stopping.
    void onRecorderStateChanged();
    void onCaptureBrokeOff();
    void afterStart();
    // The end of a recording: the held sound is offered for saving. brokeOff: it ended by itself.
    void afterEnd(bool brokeOff);

    RecordingControls ui;
    Services services;
    Waiting waiting_ = Waiting::Nothing;
};

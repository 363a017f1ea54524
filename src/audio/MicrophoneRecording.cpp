#include "audio/MicrophoneRecording.h"

#include "core/AppState.h"
#include "platform/Presenter.h"
#include "platform/Recorder.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <utility>

namespace {

const QString kCannotStart = QStringLiteral("录音设备无法启动,无法录音!");
const QString kBrokeOff = QStringLiteral("录音意外中断!");
const QString kNothingRecorded = QStringLiteral("录音失败,没有可保存的录音!");
const QString kSaved = QStringLiteral("录音文本已导出!");
const QString kSaveFailed = QStringLiteral("录音文件保存失败,请重新选择保存位置!");

} // namespace

MicrophoneRecording::MicrophoneRecording(const RecordingControls& controls, const Services& services)
    : ui(controls), services(services)
{
    connect(ui.按钮_录音, &QToolButton::clicked, this, [this] { onRecordClicked(); });
    // Queued: the steps that follow (message boxes, the save dialog) run from the window's own
    // event handling, never inside the recorder's report, which may then go with the window.
    connect(ui.录音1, &Recorder::stateChanged, this, &MicrophoneRecording::onRecorderStateChanged,
            Qt::QueuedConnection);
    connect(ui.录音1, &Recorder::brokeOff, this, &MicrophoneRecording::onCaptureBrokeOff, Qt::QueuedConnection);
}

void MicrophoneRecording::onRecordClicked()
{
    // A press while the recorder is starting or stopping is not taken.
    if (waiting_ != Waiting::Nothing)
        return;
    AppState& state = appState();
    state.isRecording = state.isRecording == 0 ? 1 : 0;
    Recorder& recorder = *ui.录音1;

    if (state.isRecording == 1) {
        recorder.setRecordFormat(1, 8000, 16);
        recorder.startRecording();
        if (recorder.isBusy())
            waiting_ = Waiting::Start;
        else
            afterStart();
        return;
    }

    recorder.stopRecording();
    if (recorder.isBusy())
        waiting_ = Waiting::Stop;
    else
        afterEnd(!recorder.breakReason().isEmpty());
}

void MicrophoneRecording::onRecorderStateChanged()
{
    if (waiting_ == Waiting::Nothing || ui.录音1->isBusy())
        return;
    const Waiting done = std::exchange(waiting_, Waiting::Nothing);
    if (done == Waiting::Start)
        afterStart();
    else
        afterEnd(!ui.录音1->breakReason().isEmpty());
}

void MicrophoneRecording::afterStart()
{
    Recorder& recorder = *ui.录音1;
    if (recorder.isRecording()) {
        ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("recording")));
        return;
    }
    AppState& state = appState();
    state.isRecording = 0;
    if (!recorder.breakReason().isEmpty()) {
        // It started and broke off again before the start was taken up.
        afterEnd(true);
        return;
    }
    // No microphone: say so and stay idle, so the next press tries to start again.
    ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("record")));
    services.presenter->messageBox(ui.window, kCannotStart, MessageError);
}

void MicrophoneRecording::onCaptureBrokeOff()
{
    // A press that stopped it meanwhile has told the break already.
    AppState& state = appState();
    if (waiting_ != Waiting::Nothing || state.isRecording != 1)
        return;
    state.isRecording = 0;
    afterEnd(true);
}

void MicrophoneRecording::afterEnd(bool brokeOff)
{
    Presenter* presenter = services.presenter;
    Recorder& recorder = *ui.录音1;
    if (brokeOff) {
        // The operator did not end it: the button shows at once that nothing records any more,
        // and the sound captured until the break is offered for saving as after a stop.
        ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("record")));
        presenter->messageBox(ui.window, kBrokeOff, MessageError);
    }
    if (!recorder.hasRecording()) {
        // Not a single sample was captured before the capture ended: there is nothing to save.
        presenter->messageBox(ui.window, kNothingRecorded, MessageError);
        ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("record")));
        return;
    }
    FileDialog& dialog = *ui.通用对话框1;
    for (;;) {
        dialog.filter = QStringLiteral("*.wav|*.wav");
        dialog.defaultExt = QStringLiteral(".wav");
        dialog.kind = 1;
        dialog.show();
        if (dialog.fileName.isEmpty())
            break;
        if (recorder.saveRecording(dialog.fileName, true)) {
            presenter->messageBox(ui.window, kSaved, MessageInfo);
            break;
        }
        // The recording is still held: let the operator choose another place.
        presenter->messageBox(ui.window, kSaveFailed, MessageError);
    }
    ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("record")));
}

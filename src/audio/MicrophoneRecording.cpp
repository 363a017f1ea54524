#include "audio/MicrophoneRecording.h"

#include "core/AppState.h"
#include "platform/Presenter.h"
#include "platform/Recorder.h"
#include "ui/Controls.h"
#include "ui/Pictures.h"

#include <QEventLoop>

MicrophoneRecording::MicrophoneRecording(const RecordingControls& controls, const Services& services)
    : ui(controls), services(services)
{
    connect(ui.按钮_录音, &QToolButton::clicked, this, [this] { onRecordClicked(); });
}

bool MicrophoneRecording::waitForRecorder()
{
    Recorder& recorder = *ui.录音1;
    if (recorder.isBusy()) {
        QEventLoop loop;
        QObject::connect(&recorder, &Recorder::stateChanged, &loop, [&] {
            if (!recorder.isBusy())
                loop.quit();
        });
        waiting_ = true;
        loop.exec();
        waiting_ = false;
    }
    // The loop also ends when the program quits.
    return !recorder.isBusy();
}

void MicrophoneRecording::onRecordClicked()
{
    if (waiting_)
        return;
    AppState& state = appState();
    Presenter* presenter = services.presenter;
    state.isRecording = state.isRecording == 0 ? 1 : 0;

    if (state.isRecording == 1) {
        ui.录音1->setRecordFormat(1, 8000, 16);
        ui.录音1->startRecording();
        if (!waitForRecorder())
            return;
        if (!ui.录音1->isRecording()) {
            // No microphone: say so and stay idle, so the next press tries to start again.
            state.isRecording = 0;
            ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("record")));
            presenter->messageBox(ui.window, QStringLiteral("录音设备无法启动,无法录音!"), MessageError);
            return;
        }
        ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("recording")));
        return;
    }

    ui.录音1->stopRecording();
    if (!waitForRecorder())
        return;
    if (!ui.录音1->hasRecording()) {
        // Not a single sample was captured before the capture broke off: there is nothing to
        // save. (Sound captured before a break is held and offered for saving like any take.)
        presenter->messageBox(ui.window, QStringLiteral("录音失败,没有可保存的录音!"), MessageError);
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
        if (ui.录音1->saveRecording(dialog.fileName, true)) {
            presenter->messageBox(ui.window, QStringLiteral("录音文本已导出!"), MessageInfo);
            break;
        }
        // The recording is still held: let the operator choose another place.
        presenter->messageBox(ui.window, QStringLiteral("录音文件保存失败,请重新选择保存位置!"), MessageError);
    }
    ui.按钮_录音->setPicture(pictureBytes(QStringLiteral("record")));
}

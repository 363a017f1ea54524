#include "speech/SpeechBroadcast.h"

#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/MediaPlayer.h"
#include "platform/Presenter.h"
#include "platform/SpeechEngine.h"
#include "ui/Controls.h"
#include "ui/FeedbackLabel.h"
#include "ui/Pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStringDecoder>

#include <cmath>

namespace {
const QString kNoVoiceMessage = QStringLiteral("操作错误，请选择发音角色后再使用本功能！");
const QString kUnreadableMessage = QStringLiteral("操作错误，文本文件无法读取！");
const QString kNoOutputMessage = QStringLiteral("放音设备无法启动,无法播音!");
const QString kPauseTip = QStringLiteral("暂停播放");
const QString kResumeTip = QStringLiteral("恢复播放");
const QString kTextFilter = QStringLiteral("*.txt|*.txt");
}

SpeechBroadcast::SpeechBroadcast(const BroadcastControls& controls, const Services& services)
    : ui(controls), services(services)
{
    // Only the operator's own choice in the voice list changes the engine's voice; making an
    // item current from the program does not.
    connect(ui.组合框1, &QComboBox::activated, this, [this](int) { onVoiceChosen(); });
    connect(ui.按钮_播放, &QAbstractButton::clicked, this, [this] { onPlayClicked(); });
    connect(ui.按钮_暂停, &QAbstractButton::clicked, this, [this] { onPauseClicked(); });
    connect(ui.按钮_停止, &QAbstractButton::clicked, this, [this] { onStopClicked(); });
    // The engine's end of a text comes to the broadcast as the feedback event of 标签1, code 2;
    // that event is what runs the end-of-speaking handling.
    SpeechEngine* engine = appState().speechEngine;
    connect(engine, &SpeechEngine::finished, this, [this] { ui.标签1->raiseFeedback(2, 0); });
    connect(ui.标签1, &FeedbackLabel::feedback, this,
            [this](int code, int value) { onFeedback(code, value); });
    connect(engine, &SpeechEngine::outputFailed, this, [this] { onOutputFailed(); });
    connect(ui.播放器2, &MediaPlayer::stateChanged, this,
            [this](PlayState state) { onAccompanimentStateChange(state); });
    connect(ui.滑块条2, &QSlider::valueChanged, this, [this](int) { onRateChanged(); });
    connect(ui.滑块条3, &QSlider::valueChanged, this, [this](int) { onVolumeChanged(); });
    // Every change of the percentage's text counts, also one that leaves no number (an emptied
    // box), so listen to the edit line itself rather than to the spin box's value.
    if (QLineEdit* line = ui.编辑框5->findChild<QLineEdit*>())
        connect(line, &QLineEdit::textChanged, this, [this](const QString&) { onPercentChanged(); });
    connect(ui.按钮_导入, &QAbstractButton::clicked, this, [this] { onImportClicked(); });
}

void SpeechBroadcast::onVoiceChosen()
{
    appState().mediaController->selectVoice();
}

void SpeechBroadcast::setBroadcastControlsEnabled(bool enabled)
{
    ui.按钮_播放->setEnabled(enabled);
    ui.组合框2->setEnabled(enabled);
    ui.组合框1->setEnabled(enabled);
}

void SpeechBroadcast::onPlayClicked()
{
    AppState& state = appState();
    if (ui.组合框1->currentIndex() == -1) {
        services.presenter->messageBox(ui.window, kNoVoiceMessage, MessageError);
        return;
    }
    ui.播放器1->controls().stop();
    state.spokenText = ui.编辑框1->toPlainText();
    const int track = ui.组合框2->currentIndex();
    if (track != -1) {
        ui.播放器2->setURL(state.musicFolder + ui.组合框2->itemText(track));
        ui.播放器2->controls().play();
    }
    state.isSpeaking = 1;
    setBroadcastControlsEnabled(false);
    state.speechEngine->speak(0, state.spokenText);
}

void SpeechBroadcast::onFeedback(int code, int)
{
    if (code != 2)
        return;
    AppState& state = appState();
    if (ui.选择框1->isChecked() && state.isSpeaking == 1) {
        // The loop: the text taken at the start is spoken again from its beginning.
        state.speechEngine->speak(0, state.spokenText);
        return;
    }
    ui.播放器2->controls().stop();
    state.isSpeaking = 0;
    setBroadcastControlsEnabled(true);
}

void SpeechBroadcast::onOutputFailed()
{
    AppState& state = appState();
    if (state.isSpeaking != 1)
        return;
    // Nothing can be heard: the broadcast ends as a stop would end it, and the operator is told,
    // rather than the controls staying disabled over silence.
    ui.播放器2->controls().stop();
    state.isSpeaking = 0;
    setBroadcastControlsEnabled(true);
    services.presenter->messageBox(ui.window, kNoOutputMessage, MessageError);
}

void SpeechBroadcast::onPauseClicked()
{
    AppState& state = appState();
    // The toggle flips on every press, also while nothing is spoken, so the next broadcast's
    // first press may resume rather than pause.
    state.isPaused = 1 - (state.isPaused & 1);
    if (state.isSpeaking != 1)
        return;
    const bool paused = state.isPaused == 1;
    if (paused) {
        state.speechEngine->pauseSpeaking();
        ui.播放器2->controls().pause();
    } else {
        state.speechEngine->resumeSpeaking();
        ui.播放器2->controls().play();
    }
    ui.按钮_暂停->setPicture(pictureBytes(paused ? QStringLiteral("resume") : QStringLiteral("pause")));
    ui.气球提示框1->attachTip(ui.按钮_暂停, paused ? kResumeTip : kPauseTip, -1);
}

void SpeechBroadcast::onStopClicked()
{
    appState().speechEngine->stopSpeaking();
    ui.播放器2->controls().stop();
    appState().isSpeaking = 0;
    setBroadcastControlsEnabled(true);
}

void SpeechBroadcast::onAccompanimentStateChange(PlayState state)
{
    if (state == PlayStateMediaEnded) {
        const int track = ui.组合框2->currentIndex();
        if (track == -1)
            return;
        if (!ui.选择框1->isChecked() && appState().isSpeaking != 1)
            return;
        ui.播放器2->setURL(appState().musicFolder + ui.组合框2->itemText(track));
        ui.播放器2->controls().play();
        ui.播放器2->settings().setAutoStart(true);
    } else if (state == PlayStateReady) {
        ui.播放器2->controls().play();
    }
}

void SpeechBroadcast::onRateChanged()
{
    const int rate = ui.滑块条2->value() - 10;
    ui.标签9->setText(QString::number(rate));
    appState().speechEngine->setSpeechRate(rate);
}

void SpeechBroadcast::onVolumeChanged()
{
    const int volume = ui.滑块条3->value();
    ui.标签10->setText(QString::number(volume));
    appState().speechEngine->setSpeechVolume(volume);
    const int accompaniment = accompanimentVolume(ui.编辑框5->text(), volume);
    ui.播放器2->settings().setVolume(accompaniment);
    ui.标签13->setText(QString::number(accompaniment));
}

void SpeechBroadcast::onPercentChanged()
{
    const int accompaniment = accompanimentVolume(ui.编辑框5->text(), ui.滑块条3->value());
    ui.播放器2->settings().setVolume(accompaniment);
    ui.标签13->setText(QString::number(accompaniment));
}

int SpeechBroadcast::accompanimentVolume(const QString& percentText, int speechVolume)
{
    // A text that holds no integer (an emptied box, pasted words) counts as 0.
    bool ok = false;
    int percent = percentText.trimmed().toInt(&ok);
    if (!ok)
        percent = 0;
    const double fraction = percent / 100.0;
    double volume = fraction * speechVolume;
    // Rounding to hundredths first takes away the binary error of the product (0.29 * 100 is
    // 28.999...), so the whole number that the operator expects survives the truncation.
    volume = std::round(volume * 100.0) / 100.0;
    return int(std::trunc(volume));
}

QString SpeechBroadcast::decodeText(const QByteArray& bytes)
{
    // Stateless: a sequence cut off at the end of the file counts as an error rather than being
    // held back for more input that never comes.
    const auto decode = [](QStringDecoder decoder, QByteArrayView data, bool* failed = nullptr) {
        QString text = decoder.decode(data);
        if (failed)
            *failed = decoder.hasError();
        return text;
    };
    const QStringConverter::Flags flags = QStringConverter::Flag::Stateless;
    const QByteArrayView data(bytes);
    QString text;
    if (data.startsWith("\xEF\xBB\xBF")) {
        text = decode(QStringDecoder(QStringConverter::Utf8, flags), data.sliced(3));
    } else if (data.startsWith("\xFF\xFE")) {
        text = decode(QStringDecoder(QStringConverter::Utf16LE, flags), data.sliced(2));
    } else if (data.startsWith("\xFE\xFF")) {
        text = decode(QStringDecoder(QStringConverter::Utf16BE, flags), data.sliced(2));
    } else {
        bool notUtf8 = false;
        text = decode(QStringDecoder(QStringConverter::Utf8, flags), data, &notUtf8);
        if (notUtf8)
            text = decode(QStringDecoder("GB18030", flags), data);
    }
    const qsizetype end = text.indexOf(QChar(0));
    if (end >= 0)
        text.truncate(end);
    return text;
}

void SpeechBroadcast::onImportClicked()
{
    FileDialog& dialog = *ui.通用对话框1;
    dialog.filter = kTextFilter;
    dialog.kind = 0;
    dialog.show();
    const QString path = dialog.fileName;
    if (path.isEmpty())
        return;
    QFile file(path);
    QByteArray bytes;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = file.readAll();
        readable = file.error() == QFileDevice::NoError;
    }
    if (!readable) {
        // The editor keeps what it holds: a failed read must not cost the operator their text.
        services.presenter->messageBox(ui.window, kUnreadableMessage, MessageError);
        return;
    }
    ui.编辑框1->setPlainText(decodeText(bytes));
}

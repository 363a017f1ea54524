#include "audio/AudioConvertWindow.h"

#include "platform/Presenter.h"
#include "ui/Fonts.h"
#include "ui/FormHelpers.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>

namespace {

QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width)
{
    QLabel* shown = form::label(parent, name, text, left, top, width, 24);
    shown->setFont(yaHeiFont(12));
    return shown;
}

// A note in small red italics.
QLabel* redLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width)
{
    QLabel* shown = form::label(parent, name, text, left, top, width, 24);
    shown->setFont(yaHeiFont(9, true));
    form::redText(shown);
    return shown;
}

} // namespace

AudioConvertWindow::AudioConvertWindow(Presenter* presenter, QWidget* parent)
    : QDialog(parent), presenter_(presenter)
{
    buildForm();
    onCreated();
}

AudioConvertWindow::~AudioConvertWindow()
{
    // A window that goes while converting (its owner ends it) waits for the worker, which reads
    // nothing of the window but posts to it.
    if (worker_.joinable())
        worker_.join();
}

void AudioConvertWindow::buildForm()
{
    setWindowTitle(QStringLiteral("音频转换"));
    setFixedSize(559, 221);
    setModal(true);

    标签3 = redLabel(this, QStringLiteral("标签3"), QStringLiteral("mp3与wav格式互转。"), 104, 8, 168);
    标签1 = label(this, QStringLiteral("标签1"), QStringLiteral("转换模式："), 8, 43, 80);
    组合框1 = form::place(new QComboBox(this), QStringLiteral("组合框1"), 96, 40, 192, 29);
    组合框1->setFont(yaHeiFont(12));
    组合框1->addItems({QStringLiteral("mp3转wav"), QStringLiteral("wav转mp3")});
    组合框1->setCurrentIndex(0);
    标签4 = label(this, QStringLiteral("标签4"), QStringLiteral("编码列表："), 8, 80, 80);
    组合框2 = form::place(new QComboBox(this), QStringLiteral("组合框2"), 96, 77, 208, 29);
    组合框2->setFont(yaHeiFont(12));
    标签5 = redLabel(this, QStringLiteral("标签5"), QStringLiteral("若音频转换后无法播放可尝试更改编码."), 312, 80,
                     232);
    标签2 = label(this, QStringLiteral("标签2"), QStringLiteral("欲转音频："), 8, 112, 80);
    编辑框1 = form::place(new QLineEdit(this), QStringLiteral("编辑框1"), 96, 112, 400, 25);
    编辑框1->setFont(yaHeiFont(12));
    编辑框1->setEnabled(false);
    按钮1 = form::button(this, QStringLiteral("按钮1"), QStringLiteral("..."), 504, 112, 40, 24);
    按钮1->setAutoDefault(false);
    按钮3 = form::button(this, QStringLiteral("按钮3"), QStringLiteral("转换"), 336, 152, 160, 32);
    按钮3->setFont(yaHeiFont(12));
    按钮3->setAutoDefault(false);

    progressBar = form::place(new QProgressBar(this), QStringLiteral("progressBar"), 96, 158, 232, 20);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->hide();

    通用对话框1 = std::make_unique<FileDialog>(presenter_, this);
    通用对话框1->kind = 0;

    connect(组合框1, &QComboBox::activated, this, [this] { onModeChosen(); });
    connect(按钮1, &QPushButton::clicked, this, [this] { onBrowseClicked(); });
    connect(按钮3, &QPushButton::clicked, this, [this] { onConvertClicked(); });
}

void AudioConvertWindow::onCreated()
{
    音频转换1.initConverter();
    组合框2->clear();
    for (int i = 0; i < 音频转换1.codecCount(); ++i)
        组合框2->addItem(音频转换1.codecName(i), i);
    if (组合框2->count() > 0)
        组合框2->setCurrentIndex(0);
}

void AudioConvertWindow::onModeChosen()
{
    编辑框1->clear();
}

void AudioConvertWindow::onBrowseClicked()
{
    FileDialog& dialog = *通用对话框1;
    dialog.kind = 0;
    dialog.filter = 组合框1->currentIndex() == 0 ? QStringLiteral("*.mp3|*.mp3") : QStringLiteral("*.wav|*.wav");
    dialog.show();
    if (!dialog.fileName.isEmpty())
        编辑框1->setText(dialog.fileName);
    dialog.fileName.clear();
}

void AudioConvertWindow::onConvertClicked()
{
    // One conversion at a time; the button is disabled meanwhile.
    if (converting_)
        return;
    if (编辑框1->text().isEmpty()) {
        presenter_->messageBox(this, QStringLiteral("未选择音频文件!"), MessageError);
        return;
    }
    const QString extension = 组合框1->currentIndex() == 0 ? QStringLiteral("wav") : QStringLiteral("mp3");
    FileDialog& dialog = *通用对话框1;
    dialog.kind = 1;
    dialog.defaultExt = extension;
    dialog.filter = QStringLiteral("*.") + extension + QStringLiteral("|*.") + extension;
    dialog.show();
    const QString target = dialog.fileName;
    if (target.isEmpty())
        return;

    const QString codecName = 组合框2->currentText();
    const int codecIndex = 组合框2->currentIndex() < 0 ? -1 : 组合框2->currentData().toInt();
    音频转换1.selectCodec(codecName);
    startConversion(编辑框1->text(), target, codecIndex);
}

void AudioConvertWindow::startConversion(const QString& source, const QString& target, int codecIndex)
{
    converting_ = true;
    setInputEnabled(false);
    progressBar->setValue(0);
    progressBar->show();

    // The worker converts with a copy of the converter and tells the window of its progress and
    // its end by queued calls, which the window handles in its own event loop.
    worker_ = std::thread([this, converter = 音频转换1, source, target, codecIndex] {
        std::atomic<int> lastPercent{-1};
        const bool converted = converter.convertAudio(source, target, codecIndex, [&](double fraction) {
            const int percent = int(fraction * 100.0);
            if (lastPercent.exchange(percent) == percent)
                return;
            QMetaObject::invokeMethod(this, [this, percent] { progressBar->setValue(percent); },
                                      Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, converted] { onConversionEnded(converted); }, Qt::QueuedConnection);
    });
}

void AudioConvertWindow::onConversionEnded(bool converted)
{
    // The worker's last act was to post this call.
    worker_.join();
    progressBar->hide();
    setInputEnabled(true);
    converting_ = false;
    presenter_->messageBox(this, converted ? QStringLiteral("音频文件转换成功!") : QStringLiteral("音频文件编码异常,转换失败!"),
                           MessageInfo);
    emit conversionEnded(converted);
}

void AudioConvertWindow::setInputEnabled(bool enabled)
{
    组合框1->setEnabled(enabled);
    组合框2->setEnabled(enabled);
    按钮1->setEnabled(enabled);
    按钮3->setEnabled(enabled);
}

void AudioConvertWindow::done(int result)
{
    // Escape, the close box or any other ending while converting: the conversion finishes first.
    if (converting_)
        return;
    QDialog::done(result);
}

void AudioConvertWindow::closeEvent(QCloseEvent* event)
{
    if (converting_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

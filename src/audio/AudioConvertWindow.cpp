#include "audio/AudioConvertWindow.h"

#include "platform/Presenter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace {

QFont consoleFont(int pointSize, bool italic = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(pointSize);
    font.setItalic(italic);
    return font;
}

template <typename T>
T* place(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    T* control = new T(parent);
    control->setObjectName(QString::fromUtf8(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height)
{
    QLabel* l = place<QLabel>(parent, name, left, top, width, height);
    l->setText(text);
    l->setFont(consoleFont(12));
    return l;
}

QLabel* redLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height)
{
    QLabel* l = label(parent, name, text, left, top, width, height);
    l->setFont(consoleFont(9, true));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    l->setPalette(palette);
    return l;
}

} // namespace

AudioConvertWindow::AudioConvertWindow(Presenter* presenter, QWidget* parent)
    : QDialog(parent), presenter_(presenter)
{
    buildForm();
    onCreated();
}

AudioConvertWindow::~AudioConvertWindow() = default;

void AudioConvertWindow::buildForm()
{
    setWindowTitle(QStringLiteral("音频转换"));
    setFixedSize(559, 221);
    setModal(true);

    标签3 = redLabel(this, "标签3", QStringLiteral("mp3与wav格式互转。"), 104, 8, 168, 24);
    标签1 = label(this, "标签1", QStringLiteral("转换模式："), 8, 43, 80, 24);
    组合框1 = place<QComboBox>(this, "组合框1", 96, 40, 192, 29);
    组合框1->setFont(consoleFont(12));
    组合框1->addItems({QStringLiteral("mp3转wav"), QStringLiteral("wav转mp3")});
    组合框1->setCurrentIndex(0);
    标签4 = label(this, "标签4", QStringLiteral("编码列表："), 8, 80, 80, 24);
    组合框2 = place<QComboBox>(this, "组合框2", 96, 77, 208, 29);
    组合框2->setFont(consoleFont(12));
    标签5 = redLabel(this, "标签5", QStringLiteral("若音频转换后无法播放可尝试更改编码."), 312, 80, 232, 24);
    标签2 = label(this, "标签2", QStringLiteral("欲转音频："), 8, 112, 80, 24);
    编辑框1 = place<QLineEdit>(this, "编辑框1", 96, 112, 400, 25);
    编辑框1->setFont(consoleFont(12));
    编辑框1->setEnabled(false);
    按钮1 = place<QPushButton>(this, "按钮1", 504, 112, 40, 24);
    按钮1->setText(QStringLiteral("..."));
    按钮1->setAutoDefault(false);
    按钮3 = place<QPushButton>(this, "按钮3", 336, 152, 160, 32);
    按钮3->setText(QStringLiteral("转换"));
    按钮3->setFont(consoleFont(12));
    按钮3->setAutoDefault(false);

    progressBar = place<QProgressBar>(this, "progressBar", 96, 158, 232, 20);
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
    const bool converted = convertInBackground(编辑框1->text(), target, codecIndex);
    presenter_->messageBox(this, converted ? QStringLiteral("音频文件转换成功!") : QStringLiteral("音频文件编码异常,转换失败!"),
                           MessageInfo);
}

bool AudioConvertWindow::convertInBackground(const QString& source, const QString& target, int codecIndex)
{
    converting_ = true;
    setInputEnabled(false);
    progressBar->setValue(0);
    progressBar->show();

    QEventLoop loop;
    std::atomic<bool> result{false};
    std::atomic<int> lastPercent{-1};
    // The converter is only read while it converts; the window waits here until the thread ends.
    std::thread worker([&] {
        result = 音频转换1.convertAudio(source, target, codecIndex, [&](double fraction) {
            const int percent = int(fraction * 100.0);
            if (lastPercent.exchange(percent) == percent)
                return;
            QMetaObject::invokeMethod(this, [this, percent] { progressBar->setValue(percent); },
                                      Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    progressBar->hide();
    setInputEnabled(true);
    converting_ = false;
    return result;
}

void AudioConvertWindow::setInputEnabled(bool enabled)
{
    组合框1->setEnabled(enabled);
    组合框2->setEnabled(enabled);
    按钮1->setEnabled(enabled);
    按钮3->setEnabled(enabled);
}

void AudioConvertWindow::reject()
{
    // Escape or the close box while converting: the conversion finishes first.
    if (converting_)
        return;
    QDialog::reject();
}

void AudioConvertWindow::closeEvent(QCloseEvent* event)
{
    if (converting_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

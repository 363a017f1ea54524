#pragma once
// The audio conversion window: mp3 to wav or wav to mp3 with a chosen codec. Built afresh at every
// opening and shown modal over the main window.
#include "platform/AudioConverter.h"

#include <QDialog>

#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class FileDialog;
class Presenter;

class AudioConvertWindow : public QDialog {
    Q_OBJECT
public:
    AudioConvertWindow(Presenter* presenter, QWidget* parent = nullptr);
    ~AudioConvertWindow() override;

    // The window's handlers: created (run by the constructor), mode chosen, browse, convert.
    void onCreated();
    void onModeChosen();
    void onBrowseClicked();
    void onConvertClicked();

    // Whether a conversion is running; the window then shows its progress, takes no input and
    // does not close.
    bool isConverting() const { return converting_; }

    QLabel* 标签3 = nullptr;
    QLabel* 标签1 = nullptr;
    QComboBox* 组合框1 = nullptr;
    QLabel* 标签4 = nullptr;
    QComboBox* 组合框2 = nullptr;
    QLabel* 标签5 = nullptr;
    QLabel* 标签2 = nullptr;
    QLineEdit* 编辑框1 = nullptr;
    QPushButton* 按钮1 = nullptr;
    QPushButton* 按钮3 = nullptr;
    std::unique_ptr<FileDialog> 通用对话框1;
    AudioConverter 音频转换1;
    // Shown only while a conversion runs.
    QProgressBar* progressBar = nullptr;

    void done(int result) override;

signals:
    // A conversion has ended and the operator has been told its result.
    void conversionEnded(bool converted);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    // Starts the conversion on a worker thread and returns at once; the window shows its progress
    // meanwhile, and onConversionEnded goes on when the worker is done.
    void startConversion(const QString& source, const QString& target, int codecIndex);
    void onConversionEnded(bool converted);
    void setInputEnabled(bool enabled);

    Presenter* presenter_;
    bool converting_ = false;
    std::thread worker_;
};

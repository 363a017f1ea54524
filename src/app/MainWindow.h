#pragma once
// The console's main window: the toolbar, the three tab pages, the music panel, and the
// non-visual controls (timer, dialog, recorder, data store). The window owns its controls; the
// handlers of each part of the program live in that part's own class, which connects itself.
#include "platform/Services.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;

class BalloonTip;
class Connection;
class FeedbackLabel;
class FileDialog;
class Grid;
class ListView;
class PictureButton;
class PlayerBar;
class Recorder;
class Recordset;
class SpinEdit;
class ToolBar;

class ToolbarNavigation;
class SpeechBroadcast;
class MusicPanel;
class ScriptLibrary;
class ScheduledShutdown;
class MicrophoneRecording;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(const QString& runDir, const Services& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's created event: opens the data store (or shows its message and gives false, and
    // the program ends), fills the lists, lays the window out and shows it.
    bool start();
    // The will-be-destroyed handling: stops the shutdown timer, closes the recordset and the
    // connection. Runs when the window closes; running it again does nothing harmful.
    void finish();

    void attachTooltips();
    void layoutMainWindow();

    const QString& runDir() const { return runDir_; }
    const Services& services() const { return services_; }

    // Window level.
    ToolBar* 工具条1 = nullptr;
    QTabWidget* 高级选择夹1 = nullptr;
    QGroupBox* 分组框4 = nullptr;
    PlayerBar* 播放器2 = nullptr;  // the accompaniment player, hidden

    // Page 0, "即时播音".
    FeedbackLabel* 标签1 = nullptr;
    QComboBox* 组合框1 = nullptr;
    QLabel* 标签2 = nullptr;
    QComboBox* 组合框2 = nullptr;
    PictureButton* 按钮_播放 = nullptr;
    PictureButton* 按钮_暂停 = nullptr;
    PictureButton* 按钮_停止 = nullptr;
    PictureButton* 按钮_导出mp3 = nullptr;
    PictureButton* 按钮_录音 = nullptr;
    PictureButton* 按钮_导入 = nullptr;
    QGroupBox* 分组框3 = nullptr;
    QLabel* 标签3 = nullptr;
    QComboBox* 组合框3 = nullptr;
    QLabel* 标签15 = nullptr;
    QPlainTextEdit* 编辑框1 = nullptr;
    QCheckBox* 选择框1 = nullptr;

    // Page 1, "文稿维护".
    QPushButton* 按钮_添加1 = nullptr;
    QPushButton* 按钮_修改1 = nullptr;
    QPushButton* 按钮_删除1 = nullptr;
    Grid* 高级表格1 = nullptr;

    // Page 2, "功能设置".
    QGroupBox* 分组框1 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QCheckBox* 选择框2 = nullptr;
    QComboBox* 组合框4 = nullptr;
    QLabel* 标签4 = nullptr;
    QComboBox* 组合框5 = nullptr;
    QLabel* 标签5 = nullptr;
    QComboBox* 组合框6 = nullptr;
    QLabel* 标签6 = nullptr;
    QPushButton* 按钮_设置 = nullptr;
    QTimer* 时钟1 = nullptr;
    QLabel* 标签7 = nullptr;
    QSlider* 滑块条2 = nullptr;
    QLabel* 标签9 = nullptr;
    QLabel* 标签8 = nullptr;
    QSlider* 滑块条3 = nullptr;
    QLabel* 标签10 = nullptr;
    QLabel* 标签11 = nullptr;
    SpinEdit* 编辑框5 = nullptr;
    QLabel* 标签12 = nullptr;
    QLabel* 标签13 = nullptr;

    // The music panel, in 分组框4.
    QLabel* 标签14 = nullptr;
    QCheckBox* 选择框3 = nullptr;
    PlayerBar* 播放器1 = nullptr;  // the panel player
    ListView* 超级列表框1 = nullptr;
    PictureButton* 按钮_添加音乐 = nullptr;
    PictureButton* 按钮_删除音乐 = nullptr;
    PictureButton* 按钮_清空列表 = nullptr;
    PictureButton* 按钮_上移 = nullptr;
    PictureButton* 按钮_下移 = nullptr;

    // Not seen at run time.
    BalloonTip* 气球提示框1 = nullptr;
    std::unique_ptr<FileDialog> 通用对话框1;
    Recorder* 录音1 = nullptr;
    std::unique_ptr<Connection> 数据库连接1;
    std::unique_ptr<Recordset> 记录集1;

    // The handlers of each part of the program, each given the controls it works with.
    //
    // Connection lifetimes follow one rule everywhere: the object whose handler a connection runs
    // is the connection's context (every handler object is a QObject and passes itself), so the
    // connection ends with that object. The handlers are members of the window and go before the
    // window's controls, its child widgets, so no control's signal reaches a handler that is gone.
    std::unique_ptr<ToolbarNavigation> toolbarNavigation;
    std::unique_ptr<SpeechBroadcast> speechBroadcast;
    std::unique_ptr<MusicPanel> musicPanel;
    std::unique_ptr<ScriptLibrary> scriptLibrary;
    std::unique_ptr<ScheduledShutdown> scheduledShutdown;
    std::unique_ptr<MicrophoneRecording> microphoneRecording;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();

    QString runDir_;
    Services services_;
    bool finished_ = false;
};

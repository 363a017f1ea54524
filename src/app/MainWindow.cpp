#include "app/MainWindow.h"

#include "app/Globals.h"
#include "app/ToolbarNavigation.h"
#include "app/WelcomeText.h"
#include "audio/MicrophoneRecording.h"
#include "core/AppState.h"
#include "core/MediaController.h"
#include "music/MusicFiles.h"
#include "music/MusicPanel.h"
#include "platform/DataStore.h"
#include "platform/Log.h"
#include "platform/MediaPlayer.h"
#include "platform/Presenter.h"
#include "platform/Recorder.h"
#include "scripts/ScriptLibrary.h"
#include "shutdown/ScheduledShutdown.h"
#include "speech/SpeechBroadcast.h"
#include "ui/Controls.h"
#include "ui/FeedbackLabel.h"
#include "ui/Fonts.h"
#include "ui/FormHelpers.h"
#include "ui/Pictures.h"
#include "ui/PlayerBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

MainWindow::MainWindow(const QString& runDir, const Services& services, QWidget* parent)
    : QWidget(parent), runDir_(runDir), services_(services)
{
    buildForm();
}

MainWindow::~MainWindow()
{
    finish();
}

void MainWindow::buildForm()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Corvala"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFont(yaHeiFont(12));
    move(50, 50);
    setFixedSize(1225, 730);

    // The toolbar. Its entries carry 32 x 32 pictures beside their texts, which need more height
    // than the stored 28 pixels; it takes the height its entries ask for.
    工具条1 = new ToolBar(this);
    工具条1->setObjectName(QStringLiteral("工具条1"));
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_live")), QStringLiteral("  即时语音  "));
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_scripts")), QStringLiteral("文稿维护"));
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_settings")), QStringLiteral("功能设置"));
    工具条1->addSeparatorEntry();
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_convert")), QStringLiteral("音频转换"));
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_mix")), QStringLiteral("混合音频"));
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_chain")), QStringLiteral("音频接龙"));
    工具条1->addSeparatorEntry();
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_voices")), QStringLiteral("人声下载"));
    工具条1->addEntry(form::iconOf(QStringLiteral("toolbar_about")), QStringLiteral("关于我们"));
    工具条1->setGeometry(0, 0, 1220, qMax(28, 工具条1->sizeHint().height()));

    // The tab control and its three pages.
    高级选择夹1 = form::place(new QTabWidget(this), QStringLiteral("高级选择夹1"), 8, 64, 899, 631);
    高级选择夹1->tabBar()->setFont(simSunFont(9));
    auto* page0 = new QWidget();
    auto* page1 = new QWidget();
    auto* page2 = new QWidget();
    page0->setObjectName(QStringLiteral("page0"));
    page1->setObjectName(QStringLiteral("page1"));
    page2->setObjectName(QStringLiteral("page2"));
    高级选择夹1->addTab(page0, QStringLiteral("即时播音"));
    高级选择夹1->addTab(page1, QStringLiteral("文稿维护"));
    高级选择夹1->addTab(page2, QStringLiteral("功能设置"));
    高级选择夹1->setCurrentIndex(0);
    // The stored height is that of the pages; the tab captions come on top, so that the pages'
    // bottom rows (the loop box, the grid's last line) are not cut off.
    高级选择夹1->resize(高级选择夹1->width(),
                        高级选择夹1->height() + 高级选择夹1->tabBar()->sizeHint().height());

    分组框4 = form::groupBox(this, QStringLiteral("分组框4"), QStringLiteral("背景音乐"), 912, 56, 301, 640);
    // Each player's control bar is the form's control; the window owns the players themselves.
    播放器2 = form::place(new PlayerBar(new MediaPlayer(services_.playerSink, this), this),
                          QStringLiteral("播放器2"), 360, 552, 200, 56);

    // Page 0, the broadcast.
    标签1 = form::place(new FeedbackLabel(QStringLiteral("发音角色："), page0),
                        QStringLiteral("标签1"), 16, 10, 80, 24);
    组合框1 = form::dropDown(page0, QStringLiteral("组合框1"), 104, 10, 288, 29);
    组合框1->setFont(yaHeiFont(9));
    标签2 = form::label(page0, QStringLiteral("标签2"), QStringLiteral("背景音乐："), 416, 10, 80, 24);
    组合框2 = form::dropDown(page0, QStringLiteral("组合框2"), 496, 8, 184, 29);
    按钮_播放 = form::pictureButton(page0, QStringLiteral("按钮_播放"), QStringLiteral("play"), 688, 8, 28);
    按钮_暂停 = form::pictureButton(page0, QStringLiteral("按钮_暂停"), QStringLiteral("pause"), 715, 8, 28);
    按钮_停止 = form::pictureButton(page0, QStringLiteral("按钮_停止"), QStringLiteral("stop"), 743, 8, 28);
    按钮_导出mp3 = form::pictureButton(page0, QStringLiteral("按钮_导出mp3"),
                                       QStringLiteral("export_mp3"), 771, 8, 28);
    按钮_录音 = form::pictureButton(page0, QStringLiteral("按钮_录音"), QStringLiteral("record"), 799, 8, 28);
    按钮_导入 = form::pictureButton(page0, QStringLiteral("按钮_导入"), QStringLiteral("import"), 840, 8, 28);

    分组框3 = form::groupBox(page0, QStringLiteral("分组框3"), QStringLiteral("文稿数据"), 8, 40, 862, 584);
    标签3 = form::label(分组框3, QStringLiteral("标签3"), QStringLiteral("文稿标题："), 16, 32, 80, 24);
    组合框3 = form::dropDown(分组框3, QStringLiteral("组合框3"), 96, 24, 756, 29);
    标签15 = form::label(分组框3, QStringLiteral("标签15"), QStringLiteral("文稿正文："), 16, 64, 80, 24);
    编辑框1 = form::place(new QPlainTextEdit(分组框3), QStringLiteral("编辑框1"), 96, 64, 756, 480);
    编辑框1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    编辑框1->setPlainText(welcomeText());
    选择框1 = form::checkBox(分组框3, QStringLiteral("选择框1"), QStringLiteral("循环播放"), 757, 551, 96, 24);

    // Page 1, the script maintenance.
    按钮_添加1 = form::button(page1, QStringLiteral("按钮_添加1"), QStringLiteral("添加"), 8, 8, 80, 32);
    按钮_修改1 = form::button(page1, QStringLiteral("按钮_修改1"), QStringLiteral("修改"), 96, 8, 80, 32);
    按钮_删除1 = form::button(page1, QStringLiteral("按钮_删除1"), QStringLiteral("删除"), 184, 8, 80, 32);
    for (QPushButton* small : {按钮_添加1, 按钮_修改1, 按钮_删除1})
        small->setFont(yaHeiFont(9));
    高级表格1 = form::place(new Grid(page1), QStringLiteral("高级表格1"), 8, 48, 862, 576);
    高级表格1->setFont(QApplication::font());
    高级表格1->horizontalHeader()->setFont(QApplication::font());

    // Page 2, the settings.
    分组框1 = form::groupBox(page2, QStringLiteral("分组框1"), QStringLiteral("定时关机"), 8, 8, 456, 96);
    分组框2 = form::groupBox(page2, QStringLiteral("分组框2"), QStringLiteral("角色播音设置"), 8,
                             120, 456, 152);

    选择框2 = form::checkBox(分组框1, QStringLiteral("选择框2"), QStringLiteral("允许定时关机"), 16,
                             26, 120, 24);
    组合框4 = form::dropDown(分组框1, QStringLiteral("组合框4"), 37, 56, 64, 29);
    标签4 = form::label(分组框1, QStringLiteral("标签4"), QStringLiteral("时"), 108, 60, 24, 24);
    组合框5 = form::dropDown(分组框1, QStringLiteral("组合框5"), 132, 56, 64, 29);
    标签5 = form::label(分组框1, QStringLiteral("标签5"), QStringLiteral("分"), 204, 60, 24, 24);
    组合框6 = form::dropDown(分组框1, QStringLiteral("组合框6"), 228, 56, 64, 29);
    标签6 = form::label(分组框1, QStringLiteral("标签6"), QStringLiteral("秒"), 300, 60, 24, 24);
    按钮_设置 = form::button(分组框1, QStringLiteral("按钮_设置"), QStringLiteral("设置"), 372, 57, 70, 29);
    时钟1 = new QTimer(this);
    时钟1->setObjectName(QStringLiteral("时钟1"));
    时钟1->setInterval(0);

    标签7 = form::label(分组框2, QStringLiteral("标签7"), QStringLiteral("语速设置："), 16, 32, 88, 24);
    滑块条2 = form::slider(分组框2, QStringLiteral("滑块条2"), 112, 32, 20, 10, 1);
    标签9 = form::valueLabel(分组框2, QStringLiteral("标签9"), QStringLiteral("0"), 400, 32);
    标签8 = form::label(分组框2, QStringLiteral("标签8"), QStringLiteral("音量设置："), 16, 72, 88, 24);
    滑块条3 = form::slider(分组框2, QStringLiteral("滑块条3"), 112, 72, 100, 100, 5);
    标签10 = form::valueLabel(分组框2, QStringLiteral("标签10"), QStringLiteral("100"), 400, 72);
    标签11 = form::label(分组框2, QStringLiteral("标签11"), QStringLiteral("背景音乐是播放音量的"),
                         120, 114, 168, 24);
    编辑框5 = form::place(new SpinEdit(分组框2), QStringLiteral("编辑框5"), 288, 112, 48, 25);
    编辑框5->setText(QStringLiteral("40"));
    标签12 = form::label(分组框2, QStringLiteral("标签12"), QStringLiteral("%"), 360, 112, 24, 24);
    标签13 = form::valueLabel(分组框2, QStringLiteral("标签13"), QStringLiteral("40"), 400, 112);

    // The music panel.
    标签14 = form::label(分组框4, QStringLiteral("标签14"),
                         QStringLiteral("描述：背景音乐，用于调节气氛。"), 10, 28, 238, 24);
    标签14->setFont(yaHeiFont(10.5));
    form::redText(标签14);
    选择框3 = form::checkBox(分组框4, QStringLiteral("选择框3"), QStringLiteral("列表循环"), 8, 60, 96, 24);
    播放器1 = form::place(new PlayerBar(new MediaPlayer(services_.playerSink, this), 分组框4),
                          QStringLiteral("播放器1"), 8, 89, 284, 61);
    超级列表框1 = form::place(new ListView(分组框4), QStringLiteral("超级列表框1"), 8, 150, 284, 434);
    超级列表框1->setFont(yaHeiFont(10.5));
    超级列表框1->setColumnCount(5);
    超级列表框1->setHeaderLabels({QString(), QStringLiteral("序号"), QStringLiteral("歌曲名称"),
                                  QStringLiteral("时长"), QStringLiteral("文件后缀")});
    // Columns 0 and 4 hold data but are not seen.
    超级列表框1->header()->setMinimumSectionSize(0);
    超级列表框1->header()->setStretchLastSection(false);
    const int widths[] = {0, 50, 150, 80, 0};
    for (int c = 0; c < 5; ++c)
        超级列表框1->setColumnWidth(c, widths[c]);
    按钮_添加音乐 = form::pictureButton(分组框4, QStringLiteral("按钮_添加音乐"),
                                        QStringLiteral("add_music"), 8, 593, 38);
    按钮_删除音乐 = form::pictureButton(分组框4, QStringLiteral("按钮_删除音乐"),
                                        QStringLiteral("delete_music"), 54, 593, 38);
    按钮_清空列表 = form::pictureButton(分组框4, QStringLiteral("按钮_清空列表"),
                                        QStringLiteral("clear_list"), 100, 593, 38);
    按钮_上移 = form::pictureButton(分组框4, QStringLiteral("按钮_上移"), QStringLiteral("move_up"),
                                    208, 593, 38);
    按钮_下移 = form::pictureButton(分组框4, QStringLiteral("按钮_下移"),
                                    QStringLiteral("move_down"), 254, 593, 38);

    // The controls that are not seen.
    气球提示框1 = new BalloonTip(this);
    气球提示框1->setObjectName(QStringLiteral("气球提示框1"));
    通用对话框1 = std::make_unique<FileDialog>(services_.presenter, this);
    通用对话框1->kind = 1;
    录音1 = new Recorder(services_.micSource, this);
    录音1->setObjectName(QStringLiteral("录音1"));
    数据库连接1 = std::make_unique<Connection>();
    记录集1 = std::make_unique<Recordset>();

    // The handlers of each part of the program; each connects its own.
    toolbarNavigation = std::make_unique<ToolbarNavigation>(
        ToolbarControls{.window = this, .工具条1 = 工具条1, .高级选择夹1 = 高级选择夹1}, services_);
    speechBroadcast = std::make_unique<SpeechBroadcast>(
        BroadcastControls{.window = this,
                          .标签1 = 标签1,
                          .组合框1 = 组合框1,
                          .组合框2 = 组合框2,
                          .按钮_播放 = 按钮_播放,
                          .按钮_暂停 = 按钮_暂停,
                          .按钮_停止 = 按钮_停止,
                          .按钮_导入 = 按钮_导入,
                          .编辑框1 = 编辑框1,
                          .选择框1 = 选择框1,
                          .滑块条2 = 滑块条2,
                          .标签9 = 标签9,
                          .滑块条3 = 滑块条3,
                          .标签10 = 标签10,
                          .编辑框5 = 编辑框5,
                          .标签13 = 标签13,
                          .播放器1 = 播放器1->player(),
                          .播放器2 = 播放器2->player(),
                          .气球提示框1 = 气球提示框1,
                          .通用对话框1 = 通用对话框1.get()},
        services_);
    musicPanel = std::make_unique<MusicPanel>(
        MusicPanelControls{.window = this,
                           .超级列表框1 = 超级列表框1,
                           .播放器1 = 播放器1->player(),
                           .播放器2 = 播放器2->player(),
                           .按钮_添加音乐 = 按钮_添加音乐,
                           .按钮_删除音乐 = 按钮_删除音乐,
                           .按钮_清空列表 = 按钮_清空列表,
                           .按钮_上移 = 按钮_上移,
                           .按钮_下移 = 按钮_下移,
                           .通用对话框1 = 通用对话框1.get(),
                           .数据库连接1 = 数据库连接1.get(),
                           .记录集1 = 记录集1.get()},
        services_);
    scriptLibrary = std::make_unique<ScriptLibrary>(
        ScriptControls{.window = this,
                       .组合框3 = 组合框3,
                       .编辑框1 = 编辑框1,
                       .按钮_添加1 = 按钮_添加1,
                       .按钮_修改1 = 按钮_修改1,
                       .按钮_删除1 = 按钮_删除1,
                       .高级表格1 = 高级表格1,
                       .数据库连接1 = 数据库连接1.get(),
                       .记录集1 = 记录集1.get()},
        services_);
    scheduledShutdown = std::make_unique<ScheduledShutdown>(
        ShutdownControls{.window = this,
                         .选择框2 = 选择框2,
                         .组合框4 = 组合框4,
                         .组合框5 = 组合框5,
                         .组合框6 = 组合框6,
                         .按钮_设置 = 按钮_设置,
                         .时钟1 = 时钟1},
        services_);
    microphoneRecording = std::make_unique<MicrophoneRecording>(
        RecordingControls{.window = this,
                          .按钮_录音 = 按钮_录音,
                          .录音1 = 录音1,
                          .通用对话框1 = 通用对话框1.get()},
        services_);
}

bool MainWindow::start()
{
    AppState& state = appState();
    state.musicFolder = runDir_ + QStringLiteral("/BKMusic/");

    const QString storePath = runDir_ + QStringLiteral("/Data.db");
    if (!数据库连接1->openDatabase(storePath, QString())) {
        // The store has logged why it refused; the operator's message is the same for every reason.
        qCWarning(lcStore).noquote() << QStringLiteral("start-up ends: the console cannot run without its data store %1")
                                            .arg(storePath);
        services_.presenter->messageBox(this, QStringLiteral("操作错误，数据库不存在，无法运行本工具！"),
                                        MessageError);
        return false;
    }

    // A folder that cannot be made is logged here and told by the music library's load.
    makeMusicFolder(state.musicFolder);

    记录集1->attachRecordset(数据库连接1.get());
    state.mediaController->bindRecordset(记录集1.get());
    state.mediaController->bindPresenter(services_.presenter, this);
    播放器2->hide();
    state.mediaController->bindControls(组合框1, 组合框2, 超级列表框1, 播放器1->player());
    // The voice list is the engine's first use: its creation (begun with the globals) is
    // finished by now.
    awaitSpeechEngine();
    state.mediaController->loadVoices();
    state.mediaController->loadMusicLibrary();
    attachTooltips();
    layoutMainWindow();
    scriptLibrary->reloadScriptList();
    show();
    QCoreApplication::processEvents();
    return true;
}

void MainWindow::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (时钟1) {
        时钟1->stop();
        时钟1->setInterval(0);
    }
    if (记录集1)
        记录集1->closeRecordset();
    if (数据库连接1)
        数据库连接1->closeDatabase();
}

void MainWindow::attachTooltips()
{
    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {组合框1, "选择播音员"},
        {组合框2, "文稿播放时的背景音乐"},
        {按钮_播放, "播放文稿"},
        {按钮_暂停, "暂停播放"},
        {按钮_停止, "停止播放"},
        {按钮_导出mp3, "把文稿数据转换成MP3格式"},
        {按钮_录音, "用耳麦录音"},
        {按钮_导入, "导入文稿数据"},
        {按钮_添加音乐, "添加背景音乐"},
        {按钮_删除音乐, "删除背景音乐"},
        {按钮_清空列表, "清空列表"},
        {按钮_上移, "上移"},
        {按钮_下移, "下移"},
    };
    for (const auto& t : tips)
        气球提示框1->attachTip(t.control, QString::fromUtf8(t.tip), -1);
}

void MainWindow::layoutMainWindow()
{
    // Tabs that do not fit scroll instead of wrapping into a second row.
    高级选择夹1->setUsesScrollButtons(true);

    // The tab control gives up some width and the music panel moves in beside it; the window
    // ends at the panel's right edge plus a margin.
    高级选择夹1->resize(高级选择夹1->width() - 22, 高级选择夹1->height());
    分组框4->move(高级选择夹1->x() + 高级选择夹1->width() + 8, 分组框4->y());
    setFixedSize(分组框4->x() + 分组框4->width() + 12, height());

    工具条1->setPressed(0, true);

    for (int h = 0; h < 24; ++h)
        组合框4->addItem(form::twoDigits(h));
    for (int m = 0; m < 60; ++m) {
        组合框5->addItem(form::twoDigits(m));
        组合框6->addItem(form::twoDigits(m));
    }

    组合框5->setCurrentIndex(0);
    组合框6->setCurrentIndex(0);
    组合框4->setCurrentIndex(22);
    组合框1->setCurrentIndex(组合框1->count() > 0 ? 0 : -1);
    // Setting the current item is not the operator's choice, so the engine is told here; the list
    // and the engine then agree on the first voice from the start.
    if (组合框1->count() > 0)
        appState().mediaController->selectVoice();
    组合框2->setCurrentIndex(组合框2->count() > 0 ? 0 : -1);

    高级表格1->setColumnWidth(0, 50);
    高级表格1->setColumnWidth(1, 200);
    高级表格1->setColumnWidth(2, 590);
    高级表格1->setCellText(0, 0, QStringLiteral("编号"));
    高级表格1->setCellText(0, 1, QStringLiteral("文稿标题"));
    高级表格1->setCellText(0, 2, QStringLiteral("文稿正文"));
    // The header row is centred.
    高级表格1->alignRange(0, 0, 0, 2, 1);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    finish();
    event->accept();
}

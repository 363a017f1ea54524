// The main window: its form as the operator first sees it, the start-up layout, the tips, the
// toolbar's navigation with its modal windows and about box, the voice download window, and
// closing.
#include "app/Globals.h"
#include "app/MainWindow.h"
#include "app/VoiceDownloadWindow.h"
#include "audio/AudioConvertWindow.h"
#include "core/AppState.h"
#include "core/MediaController.h"
#include "platform/DataStore.h"
#include "platform/MediaPlayer.h"
#include "platform/Recorder.h"
#include "support/Console.h"
#include "support/SoundMeter.h"
#include "ui/Controls.h"
#include "ui/FeedbackLabel.h"
#include "ui/PlayerBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QSet>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QStringList twoDigitTexts(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return texts;
}

// The entries that carry the pressed mark.
QList<int> pressedEntries(const ToolBar* bar)
{
    QList<int> pressed;
    for (int i = 0; i < bar->entryCount(); ++i) {
        if (bar->isPressed(i))
            pressed << i;
    }
    return pressed;
}

// Whether a font resolves to one that holds Chinese glyphs.
bool drawsChinese(const QFont& font)
{
    const QString family = QFontInfo(font).family();
    return family.contains(QStringLiteral("CJK")) || family.contains(QStringLiteral("WenQuanYi"))
        || family.contains(QStringLiteral("文泉"));
}

// Closes the modal window that the next action opens, once it shows; inspect sees it first.
// Returns the watching timer, which ends with its owner.
std::unique_ptr<QTimer> closeModalWhenShown(const std::function<void(QWidget*)>& inspect)
{
    auto watch = std::make_unique<QTimer>();
    watch->setInterval(5);
    QTimer* timer = watch.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        inspect(modal);
        modal->close();
    });
    timer->start();
    return watch;
}

const char* const kWelcomeFirstLine = "您好，欢迎使用Corvala，本播音系统具有以下功能：";
const char* const kWelcomeLastLine = "15，支持音频接龙功能。";

} // namespace

// The form before start-up: what the stored controls hold.
TEST(MainWindowForm, StoredControlsHoldTheirTextsAndSettings)
{
    Console console;
    createGlobals(console.services);
    MainWindow w(console.run.path(), console.services);

    EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvala"));
    EXPECT_FALSE(w.isVisible());
    // The operator cannot resize it.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());

    // Every control is found under its own name.
    for (QObject* control : std::initializer_list<QObject*>{
             w.工具条1, w.高级选择夹1, w.分组框4, w.播放器2, w.标签1, w.组合框1, w.按钮_播放,
             w.按钮_暂停, w.按钮_导入, w.编辑框1, w.选择框1, w.高级表格1, w.组合框4, w.时钟1,
             w.滑块条2, w.编辑框5, w.标签14, w.播放器1, w.超级列表框1, w.按钮_下移, w.录音1,
             w.气球提示框1}) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(w.findChild<QObject*>(control->objectName()), control)
            << control->objectName().toStdString();
    }
    EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("组合框3")), w.组合框3);

    // The editor's welcome text: sixteen lines, no break after the last.
    const QStringList lines = w.编辑框1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines.first(), QString::fromUtf8(kWelcomeFirstLine));
    EXPECT_EQ(lines.last(), QString::fromUtf8(kWelcomeLastLine));
    EXPECT_EQ(lines[9], QStringLiteral("9，支持气氛背景音乐循环播放。"));

    // Drop-down lists the operator cannot type into, stored empty.
    for (QComboBox* box : {w.组合框1, w.组合框2, w.组合框3, w.组合框4, w.组合框5, w.组合框6}) {
        EXPECT_FALSE(box->isEditable()) << box->objectName().toStdString();
        EXPECT_EQ(box->count(), 0);
        EXPECT_EQ(box->currentIndex(), -1);
    }

    // Settings as stored: rate 0..20 at 10, volume 0..100 at 100, percentage 40.
    EXPECT_EQ(w.滑块条2->minimum(), 0);
    EXPECT_EQ(w.滑块条2->maximum(), 20);
    EXPECT_EQ(w.滑块条2->value(), 10);
    EXPECT_EQ(w.滑块条2->pageStep(), 1);
    EXPECT_EQ(w.滑块条3->maximum(), 100);
    EXPECT_EQ(w.滑块条3->value(), 100);
    EXPECT_EQ(w.滑块条3->pageStep(), 5);
    EXPECT_EQ(w.编辑框5->text(), QStringLiteral("40"));
    EXPECT_EQ(w.标签9->text(), QStringLiteral("0"));
    EXPECT_EQ(w.标签10->text(), QStringLiteral("100"));
    EXPECT_EQ(w.标签13->text(), QStringLiteral("40"));
    for (QCheckBox* box : {w.选择框1, w.选择框2, w.选择框3})
        EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(w.时钟1->isActive());
    EXPECT_EQ(w.通用对话框1->kind, 1);
    EXPECT_TRUE(w.通用对话框1->fileName.isEmpty());

    // The music list: five columns, the first and last hidden at width 0 but holding data.
    const QStringList heads = {QString(), QStringLiteral("序号"), QStringLiteral("歌曲名称"),
                               QStringLiteral("时长"), QStringLiteral("文件后缀")};
    const int widths[] = {0, 50, 150, 80, 0};
    ASSERT_EQ(w.超级列表框1->columnCount(), 5);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(w.超级列表框1->headerItem()->text(c), heads[c]) << c;
        EXPECT_EQ(w.超级列表框1->columnWidth(c), widths[c]) << c;
    }
    w.超级列表框1->appendRow();
    w.超级列表框1->setCellText(0, 4, QStringLiteral("mp3"));
    EXPECT_EQ(w.超级列表框1->cellText(0, 4), QStringLiteral("mp3"));
    EXPECT_EQ(w.超级列表框1->selectedRow(), -1);

    // The picture buttons carry their pictures.
    for (PictureButton* button : {w.按钮_播放, w.按钮_暂停, w.按钮_停止, w.按钮_导出mp3, w.按钮_录音,
                                  w.按钮_导入, w.按钮_添加音乐, w.按钮_删除音乐, w.按钮_清空列表,
                                  w.按钮_上移, w.按钮_下移})
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();

    releaseGlobals();
}

TEST(MainWindowForm, EveryTextDrawsInAChineseFontAtItsSize)
{
    Console console;
    createGlobals(console.services);
    MainWindow w(console.run.path(), console.services);

    struct Case {
        QWidget* control;
        double pointSize;
    };
    const Case cases[] = {
        {w.标签1, 12},       {w.编辑框1, 12},    {w.分组框3, 12},      {w.选择框1, 12},
        {w.按钮_设置, 12},   {w.标签11, 12},     {w.工具条1, 12},      {w.组合框1, 9},
        {w.按钮_添加1, 9},   {w.按钮_修改1, 9},  {w.按钮_删除1, 9},    {w.标签14, 10.5},
        {w.超级列表框1, 10.5}, {w.高级选择夹1->tabBar(), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        EXPECT_TRUE(drawsChinese(c.control->font())) << QFontInfo(c.control->font()).family().toStdString();
        EXPECT_DOUBLE_EQ(c.control->font().pointSizeF(), c.pointSize);
    }
    EXPECT_EQ(w.标签1->font().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(w.高级选择夹1->tabBar()->font().family(), QStringLiteral("SimSun"));
    // The grid keeps the default font.
    EXPECT_EQ(w.高级表格1->font(), QApplication::font());

    // Value labels and the panel's note are red; other texts are not.
    const QColor red(Qt::red);
    for (QLabel* label : {w.标签9, w.标签10, w.标签13, w.标签14}) {
        label->ensurePolished();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), red) << label->objectName().toStdString();
    }
    w.标签11->ensurePolished();
    EXPECT_NE(w.标签11->palette().color(QPalette::WindowText), red);

    releaseGlobals();
}

// Start-up with a data store: the window is laid out, filled and shown.
TEST(MainWindowStart, LaysOutFillsAndShowsTheWindow)
{
    Console console;
    ASSERT_TRUE(console.start());
    MainWindow& w = console.w();

    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(console.presenter.messages.isEmpty());
    EXPECT_EQ(w.高级选择夹1->width(), 877);
    EXPECT_EQ(w.分组框4->x(), 893);
    EXPECT_EQ(w.width(), 1206);
    EXPECT_EQ(w.height(), 730);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // The music panel fits inside the window.
    EXPECT_LE(w.分组框4->geometry().right(), w.width());
    EXPECT_FALSE(w.播放器2->isVisible());
    EXPECT_TRUE(w.播放器1->isVisible());

    EXPECT_EQ(appState().musicFolder, console.run.path() + QStringLiteral("/BKMusic/"));
    EXPECT_TRUE(QDir(console.run.musicFolder()).exists());
    EXPECT_TRUE(w.数据库连接1->isOpen());
    EXPECT_EQ(appState().mediaController->voiceList, w.组合框1);
    EXPECT_EQ(appState().mediaController->accompanimentList, w.组合框2);
    EXPECT_EQ(appState().mediaController->musicList, w.超级列表框1);
    EXPECT_EQ(appState().mediaController->panelPlayer, w.播放器1->player());

    // Page 0 with entry 0 marked.
    EXPECT_EQ(w.高级选择夹1->currentIndex(), 0);
    EXPECT_EQ(pressedEntries(w.工具条1), QList<int>{0});

    // The shutdown time lists: two digits each, "22", "00", "00" current, nothing armed.
    EXPECT_EQ(itemsOf(w.组合框4), twoDigitTexts(24));
    EXPECT_EQ(itemsOf(w.组合框5), twoDigitTexts(60));
    EXPECT_EQ(itemsOf(w.组合框6), twoDigitTexts(60));
    EXPECT_EQ(w.组合框4->currentText(), QStringLiteral("22"));
    EXPECT_EQ(w.组合框5->currentText(), QStringLiteral("00"));
    EXPECT_EQ(w.组合框6->currentText(), QStringLiteral("00"));
    EXPECT_FALSE(w.时钟1->isActive());
    EXPECT_FALSE(w.选择框2->isChecked());

    // The script grid's heads, centred, and its widths, with no scripts stored.
    EXPECT_EQ(w.高级表格1->cellText(0, 0), QStringLiteral("编号"));
    EXPECT_EQ(w.高级表格1->cellText(0, 1), QStringLiteral("文稿标题"));
    EXPECT_EQ(w.高级表格1->cellText(0, 2), QStringLiteral("文稿正文"));
    const int gridWidths[] = {50, 200, 590};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(w.高级表格1->columnWidth(c), gridWidths[c]) << c;
        EXPECT_TRUE(Qt::Alignment(w.高级表格1->horizontalHeaderItem(c)->textAlignment())
                    & Qt::AlignHCenter) << c;
    }

    // The voice list and the engine agree: either the first voice is current and chosen, or
    // there is no voice and nothing is current.
    if (w.组合框1->count() > 0) {
        EXPECT_EQ(w.组合框1->currentIndex(), 0);
        EXPECT_EQ(appState().mediaController->chosenVoiceName, w.组合框1->itemText(0));
    } else {
        EXPECT_EQ(w.组合框1->currentIndex(), -1);
    }
    // An empty music library leaves no accompaniment current.
    EXPECT_EQ(w.组合框2->count(), 0);
    EXPECT_EQ(w.组合框2->currentIndex(), -1);
    // The editor still holds the welcome text.
    EXPECT_TRUE(w.编辑框1->toPlainText().startsWith(QString::fromUtf8(kWelcomeFirstLine)));
}

TEST(MainWindowStart, LeavesAnExistingMusicFolderAsItIs)
{
    Console console([](TempRunDir& run) {
        QDir().mkdir(run.musicFolder());
        QFile kept(run.musicFolder() + QStringLiteral("keep.txt"));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
    });
    ASSERT_TRUE(console.start());
    QFile kept(console.run.musicFolder() + QStringLiteral("keep.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

TEST(MainWindowStart, WithoutADataStoreShowsTheMessageAndNothingElse)
{
    Console console({}, false);
    EXPECT_FALSE(console.start());
    ASSERT_EQ(console.presenter.messages.size(), 1);
    EXPECT_EQ(console.presenter.messages[0].text,
              QStringLiteral("操作错误，数据库不存在，无法运行本工具！"));
    EXPECT_EQ(console.presenter.messages[0].flags, 16);
    EXPECT_FALSE(console.w().isVisible());
    EXPECT_FALSE(QDir(console.run.musicFolder()).exists());
    // Closing what never opened does no harm, also twice.
    console.w().finish();
    console.w().finish();
    EXPECT_FALSE(console.w().数据库连接1->isOpen());
}

TEST(MainWindowTips, ThirteenControlsCarryTheirTipsAndNoOtherControlHasOne)
{
    Console console;
    ASSERT_TRUE(console.start());
    MainWindow& w = console.w();

    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {w.组合框1, "选择播音员"},
        {w.组合框2, "文稿播放时的背景音乐"},
        {w.按钮_播放, "播放文稿"},
        {w.按钮_暂停, "暂停播放"},
        {w.按钮_停止, "停止播放"},
        {w.按钮_导出mp3, "把文稿数据转换成MP3格式"},
        {w.按钮_录音, "用耳麦录音"},
        {w.按钮_导入, "导入文稿数据"},
        {w.按钮_添加音乐, "添加背景音乐"},
        {w.按钮_删除音乐, "删除背景音乐"},
        {w.按钮_清空列表, "清空列表"},
        {w.按钮_上移, "上移"},
        {w.按钮_下移, "下移"},
    };
    QSet<QWidget*> tipped;
    for (const auto& t : tips) {
        EXPECT_EQ(w.气球提示框1->tipOf(t.control), QString::fromUtf8(t.tip))
            << t.control->objectName().toStdString();
        tipped.insert(t.control);
    }
    // Every other widget of the window, named or not, holds no tip. The toolbar's buttons are
    // checked by hovering below; the players' own control bars name their buttons, as a media
    // player control does, and are the players' own business.
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        if (!tipped.contains(widget) && !w.工具条1->isAncestorOf(widget)
            && !w.播放器1->isAncestorOf(widget) && !w.播放器2->isAncestorOf(widget)) {
            EXPECT_TRUE(widget->toolTip().isEmpty()) << widget->objectName().toStdString() << " "
                                                     << widget->metaObject()->className();
        }
    }
    EXPECT_TRUE(w.toolTip().isEmpty());

    // Resting the pointer on the pause button shows its tip; on a toolbar entry, nothing.
    const auto hover = [](QWidget* widget) {
        QToolTip::hideText();
        EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));
        QHelpEvent event(QEvent::ToolTip, widget->rect().center(),
                         widget->mapToGlobal(widget->rect().center()));
        QApplication::sendEvent(widget, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(w.按钮_暂停), QStringLiteral("暂停播放"));
    EXPECT_EQ(hover(w.按钮_导出mp3), QStringLiteral("把文稿数据转换成MP3格式"));
    for (int i = 0; i < w.工具条1->entryCount(); ++i) {
        if (w.工具条1->isSeparator(i))
            continue;
        QWidget* entry = w.工具条1->widgetForAction(w.工具条1->entryAction(i));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(hover(entry), QString()) << i;
    }
    QToolTip::hideText();
}

TEST(Toolbar, EntriesInOrderWithTheirTextsAndPictures)
{
    Console console;
    createGlobals(console.services);
    MainWindow w(console.run.path(), console.services);
    const QStringList texts = {QStringLiteral("  即时语音  "), QStringLiteral("文稿维护"),
                               QStringLiteral("功能设置"), QString(), QStringLiteral("音频转换"),
                               QStringLiteral("混合音频"), QStringLiteral("音频接龙"), QString(),
                               QStringLiteral("人声下载"), QStringLiteral("关于我们")};
    ASSERT_EQ(w.工具条1->entryCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const bool separator = texts[i].isEmpty();
        EXPECT_EQ(w.工具条1->isSeparator(i), separator);
        if (separator)
            continue;
        EXPECT_EQ(w.工具条1->entryText(i), texts[i]);
        const QIcon icon = w.工具条1->entryAction(i)->icon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
        EXPECT_TRUE(w.工具条1->entryAction(i)->isEnabled());
    }
    releaseGlobals();
}

// Clicks on the page entries and the entries that open nothing: the mark follows the click.
TEST(Toolbar, TheClickedEntryAloneCarriesTheMarkAndPageEntriesShowTheirPages)
{
    struct Step {
        int click;           // -1: the operator picks a page by its tab instead
        int tab;             // the tab picked when click is -1
        int expectedMark;
        int expectedPage;
    };
    struct Case {
        const char* what;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"scripts then back to live", {{1, 0, 1, 1}, {0, 0, 0, 0}}},
        {"the marked entry again", {{2, 0, 2, 2}, {2, 0, 2, 2}}},
        {"mix and chain only move the mark", {{1, 0, 1, 1}, {5, 0, 5, 1}, {6, 0, 6, 1}}},
        {"a tab choice leaves the mark", {{-1, 2, 0, 2}, {-1, 1, 0, 1}}},
        {"a tab choice after a click", {{6, 0, 6, 0}, {-1, 2, 6, 2}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        ASSERT_TRUE(console.start());
        MainWindow& w = console.w();
        for (const Step& step : c.steps) {
            if (step.click >= 0)
                w.工具条1->clickEntry(step.click);
            else
                w.高级选择夹1->tabBar()->setCurrentIndex(step.tab);
            EXPECT_EQ(pressedEntries(w.工具条1), QList<int>{step.expectedMark}) << step.click;
            EXPECT_EQ(w.高级选择夹1->currentIndex(), step.expectedPage) << step.click;
        }
        EXPECT_TRUE(console.presenter.messages.isEmpty());
    }
}

// Entries that open a window: modal over the main window, and afterwards the mark stays on the
// entry while the page shown before is still shown.
TEST(Toolbar, WindowEntriesOpenModalAndLeaveThePageAsItWas)
{
    struct Case {
        int entry;
        const char* className;  // nullptr: the about box, a message
    };
    const Case cases[] = {
        {4, "AudioConvertWindow"},
        {8, "VoiceDownloadWindow"},
        {9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Console console;
        ASSERT_TRUE(console.start());
        MainWindow& w = console.w();
        w.工具条1->clickEntry(1);  // page 1 shown before

        bool seen = false;
        std::unique_ptr<QTimer> watch;
        if (c.className) {
            watch = closeModalWhenShown([&](QWidget* modal) {
                seen = true;
                EXPECT_STREQ(modal->metaObject()->className(), c.className);
                EXPECT_EQ(modal->parentWidget(), &w);
                EXPECT_TRUE(modal->isModal());
                // The main window takes no input meanwhile, and the mark is already moved.
                EXPECT_TRUE(QApplication::activeModalWidget() == modal);
                EXPECT_EQ(pressedEntries(w.工具条1), QList<int>{c.entry});
            });
        } else {
            console.presenter.whileOpen = [&] {
                seen = true;
                EXPECT_EQ(pressedEntries(w.工具条1), QList<int>{c.entry});
            };
        }
        w.工具条1->clickEntry(c.entry);

        EXPECT_TRUE(seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(pressedEntries(w.工具条1), QList<int>{c.entry});
        EXPECT_EQ(w.高级选择夹1->currentIndex(), 1);
        if (c.className) {
            EXPECT_TRUE(console.presenter.messages.isEmpty());
        } else {
            ASSERT_EQ(console.presenter.messages.size(), 1);
            EXPECT_EQ(console.presenter.messages[0].text, QStringLiteral("Corvala"));
            EXPECT_EQ(console.presenter.messages[0].flags, 64);
        }
    }
}

TEST(VoiceDownload, FourLabelledLinksToTheDebianPagesOfTheirVoices)
{
    VoiceDownloadWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("人声下载"));
    EXPECT_EQ(window.size(), QSize(261, 173));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    // Each row leads to the Debian 12 page of the package that holds its voice: espeak-ng's own
    // Mandarin and Cantonese voices, MBROLA's Mandarin female voice cn1, and the mbrola program
    // that an MBROLA voice speaks through.
    struct Row {
        QLabel* label;
        QLabel* link;
        QString labelText;
        QRect labelPlace;
        QRect linkPlace;
        QString address;
    };
    const Row rows[] = {
        {window.标签1, window.超级链接框1, QStringLiteral("中文清晰女声1："), {8, 8, 128, 24}, {136, 8, 104, 24},
         QStringLiteral("https://packages.debian.org/bookworm/espeak-ng-data")},
        {window.标签2, window.超级链接框2, QStringLiteral("中文清晰女声2："), {8, 40, 128, 24}, {136, 40, 104, 24},
         QStringLiteral("https://packages.debian.org/bookworm/mbrola-cn1")},
        {window.标签3, window.超级链接框3, QStringLiteral("中文清晰女声3："), {8, 72, 128, 24}, {136, 72, 104, 24},
         QStringLiteral("https://packages.debian.org/bookworm/mbrola")},
        {window.标签4, window.超级链接框4, QStringLiteral("粤语女声："), {24, 104, 80, 24}, {136, 104, 104, 24},
         QStringLiteral("https://packages.debian.org/bookworm/espeak-ng-data")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.labelText.toStdString());
        EXPECT_EQ(row.label->text(), row.labelText);
        EXPECT_EQ(row.label->geometry(), row.labelPlace);
        EXPECT_EQ(row.link->geometry(), row.linkPlace);
        EXPECT_TRUE(drawsChinese(row.label->font()));
        EXPECT_EQ(row.label->font().pointSize(), 12);
        // A link that the label itself opens in the browser.
        EXPECT_TRUE(row.link->openExternalLinks());
        EXPECT_TRUE(row.link->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        QTextDocument shown;
        shown.setHtml(row.link->text());
        EXPECT_EQ(shown.toPlainText(), QStringLiteral("点击下载"));
        EXPECT_EQ(VoiceDownloadWindow::linkAddress(row.link), row.address);
    }
}

// Closing while a script is being read from the store, a shutdown is armed and due, and a text
// is being spoken: the timer stops, the store is released, and the run's end silences the speech.
TEST(MainWindowClose, StopsTheArmedTimerReleasesTheStoreAndTheRunsEndSilencesTheSpeech)
{
    auto speech = std::make_shared<SoundMeter>();
    Console console([](TempRunDir& run) {
        ASSERT_TRUE(execSql(run.dataStorePath(),
                            QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES "
                                           "('早间', '欢迎光临。'), ('晚间', '谢谢惠顾。');")));
    });
    console.services.speechSink = SoundMeter::factory(speech);
    ASSERT_TRUE(console.start());
    MainWindow& w = console.w();
    const QString store = console.run.dataStorePath();
    const QString takeWholeStore = QStringLiteral("BEGIN EXCLUSIVE; COMMIT;");

    ASSERT_TRUE(armShutdownThatIsDue(w, console.clock, console.shutdown));

    // The recordset stands on the first of two records, which holds the store for reading.
    ASSERT_TRUE(w.记录集1->openRecordset(QStringLiteral("SELECT 标题 FROM 文稿数据 ORDER BY 标题"),
                                          Recordset::Query));
    ASSERT_TRUE(w.记录集1->isOpen());
    ASSERT_FALSE(execSql(store, takeWholeStore));

    ASSERT_GE(w.组合框1->count(), 1);
    w.编辑框1->setPlainText(QStringLiteral("欢迎光临本店，今天全场商品八折优惠，请您慢慢选购。").repeated(10));
    w.按钮_播放->click();
    ASSERT_EQ(appState().isSpeaking, 1);
    ASSERT_TRUE(waitUntil([&] { return speech->buffers > 0; }));

    console.shutdown.requests.clear();
    EXPECT_TRUE(w.close());

    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(console.presenter.messages.isEmpty());
    EXPECT_FALSE(w.时钟1->isActive());
    EXPECT_EQ(w.时钟1->interval(), 0);
    // The armed timer ticked every 20 ms before the close; now it asks nothing.
    processEventsFor(200);
    EXPECT_TRUE(console.shutdown.requests.isEmpty()) << console.shutdown.requests.size();

    EXPECT_FALSE(w.记录集1->isOpen());
    EXPECT_FALSE(w.数据库连接1->isOpen());
    // Nothing of the program holds the store any more: another connection can take all of it.
    EXPECT_TRUE(execSql(store, takeWholeStore));

    // The run ends as the program's does, and the speech ends with it.
    console.end();
    const long long heard = speech->buffers;
    processEventsFor(300);
    EXPECT_EQ(speech->buffers, heard);
}

namespace {

// One notch of the wheel turned down with the pointer over the middle of a widget, handed to its
// window as the window system hands it: the window finds the widget under the pointer, and the
// application applies the widgets' focus policies and passes an ignored notch on to the parent.
void turnWheelOver(QWidget* widget)
{
    QWidget* window = widget->window();
    const QPointF atWindow = widget->mapTo(window, QPointF(widget->width() / 2.0, widget->height() / 2.0));
    QWheelEvent notch(atWindow, window->mapToGlobal(atWindow), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked as the window system's own, and handed over by notify(): sendEvent() would mark it as
    // the program's own, which Qt delivers without its focus policies.
    QSpontaneKeyEvent::setSpontaneous(&notch);
    qApp->notify(window->windowHandle(), &notch);
}

} // namespace

TEST(MainWindowLists, AWheelTurnsAListOnlyWhenItHasTheFocus)
{
    Console console([](TempRunDir& run) {
        ASSERT_TRUE(execSql(run.dataStorePath(),
                            QStringLiteral("INSERT INTO 文稿数据 VALUES ('开门', '欢迎光临'), ('关门', '本店即将打烊');")));
    });
    ASSERT_TRUE(console.start());
    MainWindow& w = console.w();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The music library is empty: two entries give the accompaniment list somewhere to turn to.
    w.组合框2->addItem(QStringLiteral("a.mp3"));
    w.组合框2->addItem(QStringLiteral("b.mp3"));
    w.组合框2->setCurrentIndex(0);

    QComboBox* const lists[] = {w.组合框1, w.组合框2, w.组合框3, w.组合框4, w.组合框5, w.组合框6};
    for (QComboBox* list : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        ASSERT_GE(list->count(), 2);
        for (int page = 0; page < w.高级选择夹1->count(); ++page) {
            if (w.高级选择夹1->widget(page)->isAncestorOf(list))
                w.高级选择夹1->setCurrentIndex(page);
        }
        ASSERT_TRUE(list->isVisible());
        const QString typed = QStringLiteral("正在输入的通知");
        w.编辑框1->setPlainText(typed);
        w.高级选择夹1->setFocus();
        const int before = list->currentIndex();

        // The pointer merely crosses the closed list: nothing is chosen, nothing takes the focus.
        turnWheelOver(list);
        EXPECT_EQ(list->currentIndex(), before);
        EXPECT_FALSE(list->hasFocus());
        EXPECT_EQ(w.编辑框1->toPlainText(), typed);

        // The operator has put the focus on the list: the wheel turns it to the next item.
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        turnWheelOver(list);
        EXPECT_EQ(list->currentIndex(), before + 1);
        if (list == w.组合框3) {
            // Turned with the focus, the title list chose its first title as a click would.
            EXPECT_EQ(list->currentText(), QStringLiteral("开门"));
            EXPECT_EQ(w.编辑框1->toPlainText(), QStringLiteral("欢迎光临"));
        }
    }
}

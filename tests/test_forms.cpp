// The forms: every control of each window at its place and size, under the control that holds it,
// with its stored text, font and colour. One table a window, one row a control, written out from
// the forms themselves, so a control that moves, a text that changes or a font that is lost shows
// up here.
#include "app/MainWindow.h"
#include "app/VoiceDownloadWindow.h"
#include "audio/AudioConvertWindow.h"
#include "core/AppState.h"
#include "platform/MediaPlayer.h"
#include "scripts/ScriptEditWindow.h"
#include "scripts/ScriptLibrary.h"
#include "support/Console.h"
#include "ui/Controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kYaHei = QStringLiteral("微软雅黑");
// The application's own font, for controls the forms leave in the default font.
const char* const kDefaultFace = "";

struct FontSpec {
    const char* family;  // nullptr: the control shows no text, its font is not checked
    double points = 0;
    bool italic = false;
};

enum class Colour { Unchecked, Black, Red };

// One control of a form.
struct Row {
    const char* name;
    const char* parent;   // the control that holds it: the window's name, "page0".."page2" for
                          // the tab pages, or a group box
    const char* kind;     // the Qt class it is (or derives from)
    QRect place;          // left, top, width, height within the parent
    const char* text;     // what it shows as stored; nullptr where the form stores nothing to
                          // compare (filled at start), "" for no text; lists join items with "|"
    FontSpec font;
    Colour colour = Colour::Unchecked;
    QSize picture = {};   // picture buttons: the size of their picture
};

// The text a control shows, by kind.
QString shownText(QWidget* control)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        return captions.join(QLatin1Char('|'));
    }
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // A link shows its text, not its markup.
        if (label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            QTextDocument shown;
            shown.setHtml(label->text());
            return shown.toPlainText();
        }
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->title();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    if (auto* spin = qobject_cast<SpinEdit*>(control))
        return spin->text();
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        return edit->toPlainText();
    return QString();
}

// The font a control's text is drawn in; a tab control's captions are its tab bar's.
QFont textFont(QWidget* control)
{
    if (auto* tabs = qobject_cast<QTabWidget*>(control))
        return tabs->tabBar()->font();
    return control->font();
}

// The palette role a control draws its text with.
QPalette::ColorRole textRole(QWidget* control)
{
    if (qobject_cast<QAbstractButton*>(control) && !qobject_cast<QCheckBox*>(control))
        return QPalette::ButtonText;
    if (qobject_cast<QComboBox*>(control))
        return QPalette::ButtonText;
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)
        || qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QAbstractItemView*>(control))
        return QPalette::Text;
    return QPalette::WindowText;
}

// Whether a font resolves to an installed face that holds Chinese glyphs.
bool drawsChinese(const QFont& font)
{
    const QString family = QFontInfo(font).family();
    return family.contains(QStringLiteral("CJK")) || family.contains(QStringLiteral("WenQuanYi"))
        || family.contains(QStringLiteral("文泉"));
}

// The form's type words: a widget named with one of them is a control of the form.
bool hasFormName(const QObject* object)
{
    static const QStringList words = {
        QStringLiteral("标签"),     QStringLiteral("组合框"),   QStringLiteral("按钮"),
        QStringLiteral("编辑框"),   QStringLiteral("选择框"),   QStringLiteral("分组框"),
        QStringLiteral("滑块条"),   QStringLiteral("播放器"),   QStringLiteral("超级列表框"),
        QStringLiteral("高级表格"), QStringLiteral("高级选择夹"), QStringLiteral("工具条"),
        QStringLiteral("超级链接框"),
    };
    for (const QString& word : words) {
        if (object->objectName().startsWith(word))
            return true;
    }
    return false;
}

// Checks every row of a form against the window; parentOf resolves a row's parent name.
void checkForm(QWidget& window, const QList<Row>& rows,
               const std::function<QWidget*(const QString&)>& parentOf)
{
    QSet<QString> listed;
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        SCOPED_TRACE(row.name);
        listed.insert(name);

        // Names are unique within a window, and the control stands in its parent.
        ASSERT_EQ(window.findChildren<QWidget*>(name).size(), 1);
        QWidget* parent = parentOf(QString::fromUtf8(row.parent));
        ASSERT_NE(parent, nullptr) << row.parent;
        QWidget* control = parent->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr) << "not in " << row.parent;
        EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();

        EXPECT_EQ(control->geometry(), row.place);
        // Nothing of it is cut off by its parent's edges.
        if (parent->isVisible() && control->isVisibleTo(parent)) {
            // The toolbar keeps its stored 1220 in a window narrowed at start; its entries, on
            // the left, must all be in view.
            const QRect drawn = qobject_cast<QToolBar*>(control)
                ? control->childrenRect().translated(control->pos())
                : control->geometry();
            EXPECT_TRUE(parent->rect().contains(drawn))
                << "parent " << parent->width() << " x " << parent->height();
        }

        if (row.text) {
            EXPECT_EQ(shownText(control), QString::fromUtf8(row.text));
        }

        if (row.font.family) {
            const QFont font = textFont(control);
            if (QString::fromUtf8(row.font.family).isEmpty()) {
                EXPECT_EQ(font.family(), QApplication::font().family());
                EXPECT_DOUBLE_EQ(font.pointSizeF(), QApplication::font().pointSizeF());
            } else {
                EXPECT_EQ(font.family(), QString::fromUtf8(row.font.family));
                EXPECT_DOUBLE_EQ(font.pointSizeF(), row.font.points);
                EXPECT_TRUE(drawsChinese(font)) << QFontInfo(font).family().toStdString();
            }
            EXPECT_EQ(font.italic(), row.font.italic);
        }

        if (row.colour != Colour::Unchecked) {
            // A tab control's captions are drawn by its tab bar.
            auto* tabs = qobject_cast<QTabWidget*>(control);
            QWidget* drawing = tabs ? tabs->tabBar() : control;
            drawing->ensurePolished();
            const QColor expected = row.colour == Colour::Red ? QColor(255, 0, 0) : QColor(0, 0, 0);
            const QColor drawn = drawing->palette().color(QPalette::Active, textRole(drawing));
            EXPECT_EQ(drawn, expected) << drawn.name().toStdString();
        }

        if (row.picture.isValid()) {
            auto* button = qobject_cast<PictureButton*>(control);
            ASSERT_NE(button, nullptr);
            // Only the picture shows, at its own size.
            EXPECT_EQ(QImage::fromData(button->picture(), "PNG").size(), row.picture);
            EXPECT_EQ(button->iconSize(), row.picture);
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
    }

    // No control of the form is missing from the table, nor named twice.
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (hasFormName(widget)) {
            EXPECT_TRUE(listed.contains(widget->objectName()))
                << "not in the form: " << widget->objectName().toStdString();
        }
    }
}

// The editor's content at start, line by line.
const char* const kWelcomeLines[] = {
    "您好，欢迎使用Corvala，本播音系统具有以下功能：",
    "1，win7及以上系统内置人声引擎，无需单独下载即可体验本软件。",
    "2，可以朗读任意的中文、英文、韩文、日文等文字内容，效果清晰、流畅、自然。",
    "3，支持文稿语音播放，暂停及停止功能。",
    "4，背景音乐可以自由更换、让朗读效果更具特色。",
    "5，支持文稿数据导出为mp3音频文件。",
    "6，支持录音功能。",
    "7，支持文本文件的导入。",
    "8，支持文稿循环朗读功能。",
    "9，支持气氛背景音乐循环播放。",
    "10，支持文稿维护功能。",
    "11，支持定时关机功能。",
    "12，支持语速与音量自定义调节功能。",
    "13，支持常见音频转换功能。",
    "14，支持混合音频功能。",
    "15，支持音频接龙功能。",
};

} // namespace

// The main window as the operator first sees it: after start-up, with the layout applied.
TEST(Forms, MainWindowEveryControlAtItsPlaceWithItsTextFontAndColour)
{
    Console console;
    ASSERT_TRUE(console.start());
    MainWindow& w = console.w();

    // The plain-text editor keeps each line break as one "\n".
    QStringList welcome;
    for (const char* line : kWelcomeLines)
        welcome << QString::fromUtf8(line);
    const QByteArray welcomeText = welcome.join(QLatin1Char('\n')).toUtf8();

    // The toolbar's entries carry 32 x 32 pictures with their texts beside them, which need more
    // than the stored 28 pixels: it is as high as its entries ask, never lower than stored.
    const int toolbarHeight = qMax(28, w.工具条1->sizeHint().height());
    // The stored 631 is the pages' height; the tab captions come on top of it, so the bottom rows
    // of the pages are not cut off.
    const int tabsHeight = 631 + w.高级选择夹1->tabBar()->sizeHint().height();

    const FontSpec yaHei12{"微软雅黑", 12};
    const FontSpec yaHei9{"微软雅黑", 9};
    const FontSpec yaHei105{"微软雅黑", 10.5};
    const FontSpec noText{nullptr};
    const Colour black = Colour::Black;
    const Colour red = Colour::Red;

    const QList<Row> rows = {
        // Window level. The tab control gives up 22 of its stored 899 at start, and the music
        // panel moves in beside it from its stored left 912 (8 + 877 + 8).
        {"工具条1", "MainWindow", "QToolBar", {0, 0, 1220, toolbarHeight}, nullptr, yaHei12},
        {"高级选择夹1", "MainWindow", "QTabWidget", {8, 64, 877, tabsHeight},
         "即时播音|文稿维护|功能设置", {"SimSun", 9}, black},
        {"分组框4", "MainWindow", "QGroupBox", {893, 56, 301, 640}, "背景音乐", yaHei12, black},
        {"播放器2", "MainWindow", "PlayerBar", {360, 552, 200, 56}, nullptr, noText},

        // Page 0, "即时播音".
        {"标签1", "page0", "QLabel", {16, 10, 80, 24}, "发音角色：", yaHei12, black},
        {"组合框1", "page0", "QComboBox", {104, 10, 288, 29}, nullptr, yaHei9, black},
        {"标签2", "page0", "QLabel", {416, 10, 80, 24}, "背景音乐：", yaHei12, black},
        {"组合框2", "page0", "QComboBox", {496, 8, 184, 29}, nullptr, yaHei12, black},
        {"按钮_播放", "page0", "QToolButton", {688, 8, 28, 28}, "", noText, Colour::Unchecked, {24, 24}},
        {"按钮_暂停", "page0", "QToolButton", {715, 8, 28, 28}, "", noText, Colour::Unchecked, {24, 24}},
        {"按钮_停止", "page0", "QToolButton", {743, 8, 28, 28}, "", noText, Colour::Unchecked, {24, 24}},
        {"按钮_导出mp3", "page0", "QToolButton", {771, 8, 28, 28}, "", noText, Colour::Unchecked, {22, 23}},
        {"按钮_录音", "page0", "QToolButton", {799, 8, 28, 28}, "", noText, Colour::Unchecked, {24, 24}},
        {"按钮_导入", "page0", "QToolButton", {840, 8, 28, 28}, "", noText, Colour::Unchecked, {24, 24}},
        {"分组框3", "page0", "QGroupBox", {8, 40, 862, 584}, "文稿数据", yaHei12, black},
        {"标签3", "分组框3", "QLabel", {16, 32, 80, 24}, "文稿标题：", yaHei12, black},
        {"组合框3", "分组框3", "QComboBox", {96, 24, 756, 29}, nullptr, yaHei12, black},
        {"标签15", "分组框3", "QLabel", {16, 64, 80, 24}, "文稿正文：", yaHei12, black},
        {"编辑框1", "分组框3", "QPlainTextEdit", {96, 64, 756, 480}, welcomeText.constData(), yaHei12, black},
        {"选择框1", "分组框3", "QCheckBox", {757, 551, 96, 24}, "循环播放", yaHei12, black},

        // Page 1, "文稿维护". The grid's heads are written at start.
        {"按钮_添加1", "page1", "QPushButton", {8, 8, 80, 32}, "添加", yaHei9, black},
        {"按钮_修改1", "page1", "QPushButton", {96, 8, 80, 32}, "修改", yaHei9, black},
        {"按钮_删除1", "page1", "QPushButton", {184, 8, 80, 32}, "删除", yaHei9, black},
        {"高级表格1", "page1", "QTableWidget", {8, 48, 862, 576}, nullptr, {kDefaultFace}, black},

        // Page 2, "功能设置". The time lists are filled at start.
        {"分组框1", "page2", "QGroupBox", {8, 8, 456, 96}, "定时关机", yaHei12, black},
        {"分组框2", "page2", "QGroupBox", {8, 120, 456, 152}, "角色播音设置", yaHei12, black},
        {"选择框2", "分组框1", "QCheckBox", {16, 26, 120, 24}, "允许定时关机", yaHei12, black},
        {"组合框4", "分组框1", "QComboBox", {37, 56, 64, 29}, nullptr, yaHei12, black},
        {"标签4", "分组框1", "QLabel", {108, 60, 24, 24}, "时", yaHei12, black},
        {"组合框5", "分组框1", "QComboBox", {132, 56, 64, 29}, nullptr, yaHei12, black},
        {"标签5", "分组框1", "QLabel", {204, 60, 24, 24}, "分", yaHei12, black},
        {"组合框6", "分组框1", "QComboBox", {228, 56, 64, 29}, nullptr, yaHei12, black},
        {"标签6", "分组框1", "QLabel", {300, 60, 24, 24}, "秒", yaHei12, black},
        {"按钮_设置", "分组框1", "QPushButton", {372, 57, 70, 29}, "设置", yaHei12, black},
        {"标签7", "分组框2", "QLabel", {16, 32, 88, 24}, "语速设置：", yaHei12, black},
        {"滑块条2", "分组框2", "QSlider", {112, 32, 280, 32}, nullptr, noText},
        {"标签9", "分组框2", "QLabel", {400, 32, 40, 24}, "0", yaHei12, red},
        {"标签8", "分组框2", "QLabel", {16, 72, 88, 24}, "音量设置：", yaHei12, black},
        {"滑块条3", "分组框2", "QSlider", {112, 72, 280, 32}, nullptr, noText},
        {"标签10", "分组框2", "QLabel", {400, 72, 40, 24}, "100", yaHei12, red},
        {"标签11", "分组框2", "QLabel", {120, 114, 168, 24}, "背景音乐是播放音量的", yaHei12, black},
        {"编辑框5", "分组框2", "QAbstractSpinBox", {288, 112, 48, 25}, "40", yaHei12, black},
        {"标签12", "分组框2", "QLabel", {360, 112, 24, 24}, "%", yaHei12, black},
        {"标签13", "分组框2", "QLabel", {400, 112, 40, 24}, "40", yaHei12, red},

        // The music panel, in 分组框4.
        {"标签14", "分组框4", "QLabel", {10, 28, 238, 24}, "描述：背景音乐，用于调节气氛。", yaHei105, red},
        {"选择框3", "分组框4", "QCheckBox", {8, 60, 96, 24}, "列表循环", yaHei12, black},
        {"播放器1", "分组框4", "PlayerBar", {8, 89, 284, 61}, nullptr, noText},
        {"超级列表框1", "分组框4", "QTreeWidget", {8, 150, 284, 434}, nullptr, yaHei105, black},
        {"按钮_添加音乐", "分组框4", "QToolButton", {8, 593, 38, 38}, "", noText, Colour::Unchecked, {32, 32}},
        {"按钮_删除音乐", "分组框4", "QToolButton", {54, 593, 38, 38}, "", noText, Colour::Unchecked, {30, 31}},
        {"按钮_清空列表", "分组框4", "QToolButton", {100, 593, 38, 38}, "", noText, Colour::Unchecked, {32, 32}},
        {"按钮_上移", "分组框4", "QToolButton", {208, 593, 38, 38}, "", noText, Colour::Unchecked, {32, 32}},
        {"按钮_下移", "分组框4", "QToolButton", {254, 593, 38, 38}, "", noText, Colour::Unchecked, {32, 32}},
    };

    checkForm(w, rows, [&](const QString& parent) -> QWidget* {
        if (parent == QStringLiteral("MainWindow"))
            return &w;
        if (parent.startsWith(QStringLiteral("page")))
            return w.高级选择夹1->widget(parent.mid(4).toInt());
        return w.findChild<QWidget*>(parent);
    });

    // The window itself: stored at 50, 50 and 730 high; its width is recomputed at start to end
    // 12 pixels right of the music panel (893 + 301 + 12).
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvala"));
    EXPECT_EQ(w.pos(), QPoint(50, 50));
    EXPECT_EQ(w.size(), QSize(1206, 730));
    EXPECT_EQ(w.font().family(), kYaHei);
    EXPECT_DOUBLE_EQ(w.font().pointSizeF(), 12);
    // The toolbar leaves the tab control and the music panel uncovered.
    EXPECT_LE(w.工具条1->geometry().bottom(), 56);
}

// The script edit window as it opens for a new script.
TEST(Forms, ScriptEditWindowEveryControlAtItsPlaceWithItsTextAndFont)
{
    Console console;
    ASSERT_TRUE(console.start());
    appState().editMode = QStringLiteral("添加");
    ScriptEditWindow window(console.w().scriptLibrary->controls(), console.services);
    window.show();

    const FontSpec yaHei12{"微软雅黑", 12};
    const QList<Row> rows = {
        {"标签1", "ScriptEditWindow", "QLabel", {8, 8, 80, 24}, "文稿标题：", yaHei12},
        {"编辑框1", "ScriptEditWindow", "QLineEdit", {96, 8, 504, 25}, "", yaHei12},
        {"标签2", "ScriptEditWindow", "QLabel", {8, 40, 80, 24}, "文稿正文：", yaHei12},
        {"编辑框2", "ScriptEditWindow", "QPlainTextEdit", {96, 40, 504, 400}, "", yaHei12},
        {"按钮_提交", "ScriptEditWindow", "QPushButton", {520, 448, 80, 32}, "提交", {"微软雅黑", 9}},
    };
    checkForm(window, rows, [&](const QString&) -> QWidget* { return &window; });

    EXPECT_EQ(window.windowTitle(), QStringLiteral("文稿维护"));
    EXPECT_EQ(window.size(), QSize(617, 519));
    // The body is multi-line without scroll bars.
    EXPECT_EQ(window.编辑框2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window.编辑框2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// The audio conversion window as it opens.
TEST(Forms, AudioConvertWindowEveryControlAtItsPlaceWithItsTextFontAndColour)
{
    ScriptedPresenter presenter;
    AudioConvertWindow window(&presenter);
    window.show();

    const FontSpec yaHei12{"微软雅黑", 12};
    const FontSpec note{"微软雅黑", 9, true};
    const char* const self = "AudioConvertWindow";
    const QList<Row> rows = {
        {"标签3", self, "QLabel", {104, 8, 168, 24}, "mp3与wav格式互转。", note, Colour::Red},
        {"标签1", self, "QLabel", {8, 43, 80, 24}, "转换模式：", yaHei12, Colour::Black},
        {"组合框1", self, "QComboBox", {96, 40, 192, 29}, "mp3转wav|wav转mp3", yaHei12},
        {"标签4", self, "QLabel", {8, 80, 80, 24}, "编码列表：", yaHei12, Colour::Black},
        // The codecs are read from the converter when the window is created.
        {"组合框2", self, "QComboBox", {96, 77, 208, 29}, nullptr, yaHei12},
        {"标签5", self, "QLabel", {312, 80, 232, 24}, "若音频转换后无法播放可尝试更改编码.", note, Colour::Red},
        {"标签2", self, "QLabel", {8, 112, 80, 24}, "欲转音频：", yaHei12, Colour::Black},
        {"编辑框1", self, "QLineEdit", {96, 112, 400, 25}, "", yaHei12},
        {"按钮1", self, "QPushButton", {504, 112, 40, 24}, "...", {kDefaultFace}},
        {"按钮3", self, "QPushButton", {336, 152, 160, 32}, "转换", yaHei12},
    };
    checkForm(window, rows, [&](const QString&) -> QWidget* { return &window; });

    EXPECT_EQ(window.windowTitle(), QStringLiteral("音频转换"));
    EXPECT_EQ(window.size(), QSize(559, 221));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.组合框1->currentIndex(), 0);
    // The source field is filled by browsing only.
    EXPECT_FALSE(window.编辑框1->isEnabled());
}

// The voice download window: four rows of a label and a link.
TEST(Forms, VoiceDownloadWindowEveryControlAtItsPlaceWithItsTextFontAndColour)
{
    VoiceDownloadWindow window;
    window.show();

    const FontSpec yaHei12{"微软雅黑", 12};
    const char* const self = "VoiceDownloadWindow";
    const QList<Row> rows = {
        {"标签1", self, "QLabel", {8, 8, 128, 24}, "中文清晰女声1：", yaHei12, Colour::Black},
        {"超级链接框1", self, "QLabel", {136, 8, 104, 24}, "点击下载", yaHei12},
        {"标签2", self, "QLabel", {8, 40, 128, 24}, "中文清晰女声2：", yaHei12, Colour::Black},
        {"超级链接框2", self, "QLabel", {136, 40, 104, 24}, "点击下载", yaHei12},
        {"标签3", self, "QLabel", {8, 72, 128, 24}, "中文清晰女声3：", yaHei12, Colour::Black},
        {"超级链接框3", self, "QLabel", {136, 72, 104, 24}, "点击下载", yaHei12},
        {"标签4", self, "QLabel", {24, 104, 80, 24}, "粤语女声：", yaHei12, Colour::Black},
        {"超级链接框4", self, "QLabel", {136, 104, 104, 24}, "点击下载", yaHei12},
    };
    checkForm(window, rows, [&](const QString&) -> QWidget* { return &window; });

    EXPECT_EQ(window.windowTitle(), QStringLiteral("人声下载"));
    EXPECT_EQ(window.size(), QSize(261, 173));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    // Each link is underlined and drawn in a link colour rather than the labels' black.
    for (QLabel* link : {window.超级链接框1, window.超级链接框2, window.超级链接框3, window.超级链接框4}) {
        SCOPED_TRACE(link->objectName().toStdString());
        QTextDocument shown;
        shown.setHtml(link->text());
        const QTextCharFormat format = shown.begin().begin().fragment().charFormat();
        EXPECT_TRUE(format.isAnchor());
        EXPECT_TRUE(format.fontUnderline());
        const QColor drawn = format.hasProperty(QTextFormat::ForegroundBrush)
            ? format.foreground().color()
            : link->palette().color(QPalette::Link);
        EXPECT_NE(drawn, QColor(Qt::black));
    }
}

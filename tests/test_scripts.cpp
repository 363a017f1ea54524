// The script library on the whole console: the grid and the title list, loading a chosen script,
// deleting, and the script edit window for adding and changing scripts.
#include "core/AppState.h"
#include "platform/DataStore.h"
#include "scripts/ScriptEditWindow.h"
#include "scripts/ScriptLibrary.h"
#include "support/Console.h"
#include "support/EditWindow.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <QTextDocument>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as readable UTF-8.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One script as a title and a body. The same list seeds the store in start() and builds the
// expected grid rows (rowsOf) and stored strings (storedOf), so the expectations always follow the
// seeded order.
struct Script {
    QString title;
    QString body;
};

using Rows = QList<QStringList>;

// The two placeholders are bound in order, title then body. Each script is inserted in list order,
// so a fresh table gives rowids that follow kThree's order, which stored() sorts by.
const QString kInsert = QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES (?, ?)");

// Three scripts as the store returns them, one with quotation marks and a body of several lines.
const QList<Script> kThree = {
    {QStringLiteral("开门通知"), QStringLiteral("欢迎光临，本店现已开始营业。")},
    {QStringLiteral("店长's \"特别\" 通知"), QStringLiteral("第一行\n第二行 'quoted' \"twice\"\n\n第四行")},
    {QStringLiteral("打烊通知"), QStringLiteral("本店即将打烊，请带好随身物品。")},
};

// Each test calls start() before touching the window. The console is held by pointer, so looping
// tests can reset it and start a new one for every case.
class ScriptsTest : public ::testing::Test {
protected:
    // Starts the console on a store that holds these scripts.
    void start(const QList<Script>& scripts)
    {
        // The callback opens the run's data store, passing an empty string as the second argument,
        // and inserts every given script. An empty list leaves the table empty.
        console = std::make_unique<Console>([&](TempRunDir& run) {
            Connection connection;
            // Inside this void lambda, a failing ASSERT returns only from the lambda, so no
            // scripts are inserted and the failure is recorded for the test.
            ASSERT_TRUE(connection.openDatabase(run.dataStorePath(), QString()));
            for (const Script& s : scripts)
                ASSERT_TRUE(connection.executeStatement(kInsert, {s.title, s.body}));
        });
        // A failure here returns from start() only; the calling test goes on with the failure
        // already recorded.
        ASSERT_TRUE(console->start());
    }

    void TearDown() override
    {
        // Every test closes what it opened: no window may still be up.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Resetting an already empty pointer does nothing, so this is harmless after tests that
        // reset the console at the end of each case.
        console.reset();
    }

    MainWindow& w() { return console->w(); }
    ScriptedPresenter& presenter() { return console->presenter; }

    // The data rows of the grid, below its header row.
    Rows gridRows()
    {
        Rows rows;
        // Row 0 is the header, so data starts at row 1. With an empty store gridRowCount() is 1
        // and no rows are returned. Columns 0 to 2 hold the number, the title and the body, as the
        // header test shows.
        for (int r = 1; r < w().高级表格1->gridRowCount(); ++r) {
            rows << QStringList{w().高级表格1->cellText(r, 0), w().高级表格1->cellText(r, 1),
                                w().高级表格1->cellText(r, 2)};
        }
        return rows;
    }

    QStringList header()
    {
        return {w().高级表格1->cellText(0, 0), w().高级表格1->cellText(0, 1),
                w().高级表格1->cellText(0, 2)};
    }

    QStringList titleItems()
    {
        QStringList items;
        // Items are read in list order, index 0 first, so comparisons also check their order.
        for (int i = 0; i < w().组合框3->count(); ++i)
            items << w().组合框3->itemText(i);
        return items;
    }

    // The store's scripts, as "title=body", in the order they were stored.
    QStringList stored()
    {
        // The SQL concatenation gives, for example, "打烊通知=本店即将打烊，请带好随身物品。" for each row. storedOf
        // builds the same form, so the two lists compare directly.
        return queryColumn(console->run.dataStorePath(),
                           QStringLiteral("SELECT 标题 || '=' || 正文 FROM 文稿数据 ORDER BY rowid"));
    }

    static Rows rowsOf(const QList<Script>& scripts)
    {
        Rows rows;
        // The number is taken before the append, so the first row gets "1". For kThree the rows
        // are numbered "1", "2" and "3", matching the grid's renumbered column 0.
        for (const Script& s : scripts)
            rows << QStringList{QString::number(rows.size() + 1), s.title, s.body};
        return rows;
    }

    static QStringList storedOf(const QList<Script>& scripts)
    {
        QStringList out;
        for (const Script& s : scripts)
            out << s.title + QLatin1Char('=') + s.body;
        return out;
    }

    // Chooses the title at that position from the list with the keyboard, as the operator does.
    void chooseTitle(int index)
    {
        QComboBox* list = w().组合框3;
        // Home first puts the list on item 0 whatever was chosen before; then index Down presses
        // follow. Index 2 gives Home to 0, then 0 to 1 to 2.
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        // Fails the test at once if the keys did not land on the wanted item, for example when the
        // list has fewer items than index + 1.
        ASSERT_EQ(list->currentIndex(), index);
    }

    // The main window's editor text exactly as it holds it (non-breaking spaces included).
    QString editorText()
    {
        // toPlainText() would turn non-breaking spaces into plain spaces; toRawText() keeps them,
        // but separates blocks with U+2029.
        QString text = w().编辑框1->document()->toRawText();
        // With paragraph separators made '\n', a body such as "行一\n行二" compares equal to what was
        // typed or stored.
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }

    void typeIntoEditor(const QString& text)
    {
        w().编辑框1->setFocus();
        QTest::keyClicks(w().编辑框1, text);
    }

    // Double-clicks a cell of a data row of the grid, as the operator does.
    void doubleClickGridRow(int row)
    {
        // Page 1 holds the grid, so it must be the current page for the click positions to fall on
        // the visible grid.
        w().高级选择夹1->setCurrentIndex(1);
        Grid* grid = w().高级表格1;
        // The model has no header row, so grid row r is model row r - 1. Grid row 3 is model row
        // 2. Column 1 is the title cell.
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Opens the window with a click, types the title and body, and clicks "提交"; gives whether the
    // window closed by itself.
    bool submitThrough(QPushButton* button, const QString& title, const QString& body)
    {
        bool closedBySubmit = false;
        // The first lambda opens the window and the second works on it while it is shown. The
        // returned flag is what the callers check to see whether the window opened at all.
        const bool opened = duringEditWindow([&] { button->click(); }, [&](ScriptEditWindow& window) {
            window.编辑框1->setText(title);
            window.编辑框2->setPlainText(body);
            window.按钮_提交->click();
            // Read inside the callback, right after the click, while the window object is still in
            // reach.
            closedBySubmit = !window.isVisible();
        });
        EXPECT_TRUE(opened);
        return closedBySubmit;
    }

    // Empty until start() is called; looping tests reset it between cases.
    std::unique_ptr<Console> console;
};

} // namespace

TEST_F(ScriptsTest, AnEmptyTableLeavesOnlyTheHeaderAndNoTitles)
{
    start({});
    EXPECT_EQ(w().高级表格1->gridRowCount(), 1);
    EXPECT_EQ(header(), (QStringList{QStringLiteral("编号"), QStringLiteral("文稿标题"), QStringLiteral("文稿正文")}));
    EXPECT_EQ(w().组合框3->count(), 0);
    // -1 means no item is chosen, as expected when the list has no items.
    EXPECT_EQ(w().组合框3->currentIndex(), -1);
}

TEST_F(ScriptsTest, ScriptsAreListedInStoreOrderAndRebuildsNeverDoubleThem)
{
    start(kThree);
    const QStringList head = header();
    // Pass 0 checks the lists as filled at start; passes 1 and 2 reload them. Equal rows every
    // time prove that each reload clears before it refills.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        SCOPED_TRACE(rebuild);
        if (rebuild > 0)
            w().scriptLibrary->reloadScriptList();
        EXPECT_EQ(gridRows(), rowsOf(kThree));
        EXPECT_EQ(titleItems(), (QStringList{kThree[0].title, kThree[1].title, kThree[2].title}));
        EXPECT_EQ(w().组合框3->currentIndex(), -1);
        EXPECT_EQ(header(), head);
    }
}

TEST_F(ScriptsTest, ChoosingATitleLoadsItsBodyOverWhateverTheEditorHeld)
{
    start(kThree);
    typeIntoEditor(QStringLiteral("operator typed this"));
    // The order goes back to an earlier title and repeats one, so each load must replace the text
    // rather than append to it. The first load also replaces the typed text.
    for (int i : {1, 0, 2, 1}) {
        SCOPED_TRACE(i);
        chooseTitle(i);
        EXPECT_EQ(w().编辑框1->toPlainText(), kThree[i].body);
    }
    // Rebuilding the lists leaves the editor alone.
    w().scriptLibrary->reloadScriptList();
    // Title 1 was the last one chosen in the loop, so its body must still be shown after the
    // reload.
    EXPECT_EQ(w().编辑框1->toPlainText(), kThree[1].body);
}

TEST_F(ScriptsTest, DeletingAsksFirstAndRemovesOnlyTheRowOfTheCursor)
{
    struct Case {
        const char* name;
        int cursorRow;  // 0: no cursor row
        // The answers given, in order, to the message boxes the delete click raises.
        QList<int> answers;
        QList<ShownMessage> shown;
        bool deleted;
    };
    // Compared exactly with the shown text, punctuation included.
    const QString question = QStringLiteral("请确认是否继续删除,删除后将不能被恢复!");
    const Case cases[] = {
        {"no cursor row", 0, {},
         {{QStringLiteral("请选择需要删除的行号后再使用本功能!"), MessageError}}, false},
        {"cancelled", 2, {MessageCancel}, {{question, MessageQuestion}}, false},
        {"confirmed, a title with quotation marks", 2, {MessageOk}, {{question, MessageQuestion}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts on a fresh store of the three scripts; the console is reset at the end
        // of the case.
        start(kThree);
        // The editor shows another script, chosen from the list.
        chooseTitle(0);
        if (c.cursorRow > 0)
            w().高级表格1->setCursorRow(c.cursorRow);
        // With no row set, the grid reports -1.
        ASSERT_EQ(w().高级表格1->cursorRow(), c.cursorRow > 0 ? c.cursorRow : -1);
        presenter().messageAnswers = c.answers;

        w().按钮_删除1->click();

        ASSERT_EQ(presenter().messages.size(), c.shown.size());
        for (int i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(presenter().messages[i].text, c.shown[i].text);
            EXPECT_EQ(presenter().messages[i].flags, c.shown[i].flags);
        }
        if (c.deleted) {
            // Cursor row 2 is kThree[1], the title with quotation marks. What is left is
            // renumbered 1 and 2 in the grid.
            const QList<Script> left = {kThree[0], kThree[2]};
            EXPECT_EQ(stored(), storedOf(left));
            EXPECT_EQ(gridRows(), rowsOf(left));
            EXPECT_EQ(titleItems(), (QStringList{kThree[0].title, kThree[2].title}));
            EXPECT_EQ(w().编辑框1->toPlainText(), QString());
            EXPECT_EQ(w().组合框3->currentIndex(), -1);
        } else {
            // Nothing changed, and the lists were not rebuilt: the chosen title is still chosen.
            EXPECT_EQ(stored(), storedOf(kThree));
            EXPECT_EQ(gridRows(), rowsOf(kThree));
            EXPECT_EQ(w().编辑框1->toPlainText(), kThree[0].body);
            EXPECT_EQ(w().组合框3->currentIndex(), 0);
        }
        // Destroys this case's console before the next start() builds another, so two never exist
        // at the same time.
        console.reset();
    }
}

TEST_F(ScriptsTest, EditingNeedsACursorRowAndADoubleClickWithoutOneDoesNothing)
{
    start(kThree);
    ASSERT_EQ(w().高级表格1->cursorRow(), -1);

    // The window must not open without a cursor row; the click gives exactly one error message.
    const bool byButton = duringEditWindow([&] { w().按钮_修改1->click(); }, [](ScriptEditWindow&) {});
    EXPECT_FALSE(byButton);
    ASSERT_EQ(presenter().messages.size(), 1);
    EXPECT_EQ(presenter().messages[0].text, QStringLiteral("请选择需要修改的行号后再使用本功能!"));
    EXPECT_EQ(presenter().messages[0].flags, int(MessageError));

    const bool byDoubleClick =
        duringEditWindow([&] { emit w().高级表格1->gridDoubleClicked(); }, [](ScriptEditWindow&) {});
    EXPECT_FALSE(byDoubleClick);
    EXPECT_EQ(presenter().messages.size(), 1);
}

TEST_F(ScriptsTest, TheEditWindowIsBuiltAsDescribedAndAddingStartsEmpty)
{
    start(kThree);
    // A cursor row is set on purpose: adding must ignore it and open with both fields empty.
    w().高级表格1->setCursorRow(2);
    const bool opened = duringEditWindow([&] { w().按钮_添加1->click(); }, [&](ScriptEditWindow& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("文稿维护"));
        EXPECT_EQ(window.size(), QSize(617, 519));
        EXPECT_TRUE(window.isModal());
        struct Place {
            const char* name;
            QRect rect;
            int points;
            QString text;
        };
        // Each rect is x, y, width, height relative to the window, with the font size in points
        // and the starting text.
        const Place places[] = {
            {"标签1", {8, 8, 80, 24}, 12, QStringLiteral("文稿标题：")},
            {"编辑框1", {96, 8, 504, 25}, 12, QString()},
            {"标签2", {8, 40, 80, 24}, 12, QStringLiteral("文稿正文：")},
            {"编辑框2", {96, 40, 504, 400}, 12, QString()},
            {"按钮_提交", {520, 448, 80, 32}, 9, QStringLiteral("提交")},
        };
        for (const Place& p : places) {
            SCOPED_TRACE(p.name);
            // Controls are looked up by object name, so each name in the table must match a
            // child's objectName exactly.
            auto* control = window.findChild<QWidget*>(QString::fromUtf8(p.name));
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->geometry(), p.rect);
            EXPECT_EQ(control->font().pointSize(), p.points);
            QString text;
            // A control of none of these types leaves text empty, which only matches an entry
            // whose text is empty.
            if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            else if (auto* line = qobject_cast<QLineEdit*>(control))
                text = line->text();
            else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
                text = edit->toPlainText();
            else if (auto* button = qobject_cast<QPushButton*>(control))
                text = button->text();
            EXPECT_EQ(text, p.text);
        }
        EXPECT_EQ(window.编辑框2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(window.编辑框2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Neither field limits the length of its text.
        const QString longTitle(40000, QLatin1Char('x'));
        window.编辑框1->setText(longTitle);
        EXPECT_EQ(window.编辑框1->text(), longTitle);
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(appState().editMode, QStringLiteral("添加"));
    // The window was left without a submit, so the store still holds only the three seeded
    // scripts.
    EXPECT_EQ(stored(), storedOf(kThree));
}

TEST_F(ScriptsTest, AddingRefusesEmptyFieldsAndKeepsWhatWasTyped)
{
    start({});
    struct Case {
        QString title;
        QString body;
        QString message;
    };
    const Case cases[] = {
        {QString(), QString(), QStringLiteral("文稿标题不能为空!")},
        {QString(), QStringLiteral("正文"), QStringLiteral("文稿标题不能为空!")},
        {QStringLiteral("标题"), QString(), QStringLiteral("文稿正文不能为空!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.title.toStdString());
        // Cleared before every case, so message 0 is always this case's own.
        presenter().messages.clear();
        bool stayedOpen = false;
        duringEditWindow([&] { w().按钮_添加1->click(); }, [&](ScriptEditWindow& window) {
            window.编辑框1->setText(c.title);
            window.编辑框2->setPlainText(c.body);
            window.按钮_提交->click();
            stayedOpen = window.isVisible();
            EXPECT_EQ(window.编辑框1->text(), c.title);
            EXPECT_EQ(window.编辑框2->toPlainText(), c.body);
        });
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(presenter().messages.size(), 1);
        EXPECT_EQ(presenter().messages[0].text, c.message);
        EXPECT_EQ(presenter().messages[0].flags, int(MessageError));
        EXPECT_TRUE(stored().isEmpty());
    }
    // Blanks are text: nothing is trimmed.
    EXPECT_TRUE(submitThrough(w().按钮_添加1, QStringLiteral(" "), QStringLiteral("  ")));
    // Stored as " =  ": one blank, the separator, two blanks.
    EXPECT_EQ(stored(), QStringList{QStringLiteral(" =  ")});
}

TEST_F(ScriptsTest, AnAddedScriptIsStoredExactlyAndLoadsBackTheSameBody)
{
    start(kThree);
    chooseTitle(2);
    // Changes the editor after the load, so the check after adding proves the editor is left as
    // the operator had it.
    typeIntoEditor(QStringLiteral(" more"));
    const QString editorBefore = w().编辑框1->toPlainText();

    const Script added{QStringLiteral("It's \"新\" 的'标题'"),
                       QStringLiteral("行一 'a'\n行二 \"b\"\n\n\t行四\u00a0不换行空格 ")};
    EXPECT_TRUE(submitThrough(w().按钮_添加1, added.title, added.body));

    const QList<Script> all = kThree + QList<Script>{added};
    EXPECT_EQ(stored(), storedOf(all));
    EXPECT_EQ(gridRows(), rowsOf(all));
    EXPECT_EQ(titleItems().last(), added.title);
    // Adding keeps the editor's text; the rebuilt list has no title chosen.
    EXPECT_EQ(w().编辑框1->toPlainText(), editorBefore);
    EXPECT_EQ(w().组合框3->currentIndex(), -1);

    // The new script is stored fourth, so its title sits at index 3 of the rebuilt list.
    chooseTitle(3);
    // editorText() is used because the non-breaking space in the body would read back as a plain
    // space through toPlainText().
    EXPECT_EQ(editorText(), added.body);
}

TEST_F(ScriptsTest, LineBreaksTypedWithEnterOrShiftEnterAreStoredAsLineBreaks)
{
    start({});
    const bool opened = duringEditWindow([&] { w().按钮_添加1->click(); }, [&](ScriptEditWindow& window) {
        window.编辑框1->setText(QStringLiteral("breaks"));
        window.编辑框2->setFocus();
        QTest::keyClicks(window.编辑框2, QStringLiteral("one"));
        QTest::keyClick(window.编辑框2, Qt::Key_Return);
        QTest::keyClicks(window.编辑框2, QStringLiteral("two"));
        QTest::keyClick(window.编辑框2, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(window.编辑框2, QStringLiteral("three"));
        window.按钮_提交->click();
    });
    EXPECT_TRUE(opened);
    // Both Return and Shift+Return must end up as a plain '\n' in the stored body.
    EXPECT_EQ(stored(), storedOf({{QStringLiteral("breaks"), QStringLiteral("one\ntwo\nthree")}}));
}

TEST_F(ScriptsTest, AddingATakenTitleIsRefusedUntilTheTitleIsChanged)
{
    start(kThree);
    chooseTitle(0);
    int submits = 0;
    bool stayedOpen = false;
    bool closedAfterRename = false;
    duringEditWindow([&] { w().按钮_添加1->click(); }, [&](ScriptEditWindow& window) {
        // Takes kThree[1]'s title, which is already stored, so this first submit must be refused.
        window.编辑框1->setText(kThree[1].title);
        window.编辑框2->setPlainText(QStringLiteral("另一段正文"));
        window.按钮_提交->click();
        ++submits;
        stayedOpen = window.isVisible();
        EXPECT_EQ(stored(), storedOf(kThree));
        // The lists were not rebuilt by the refused submit, so title 0 is still chosen.
        EXPECT_EQ(w().组合框3->currentIndex(), 0);
        // Titles compare exactly: another letter case is another title.
        window.编辑框1->setText(kThree[1].title.toUpper());
        window.按钮_提交->click();
        closedAfterRename = !window.isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(closedAfterRename);
    ASSERT_EQ(presenter().messages.size(), 1);
    EXPECT_EQ(presenter().messages[0].text, QStringLiteral("提交失败,疑似文稿标题重复!"));
    EXPECT_EQ(presenter().messages[0].flags, int(MessageError));
    EXPECT_EQ(stored().size(), 4);
    // The accepted script is stored last, with the upper-cased title and the body typed before the
    // refusal.
    EXPECT_EQ(stored().last(), kThree[1].title.toUpper() + QStringLiteral("=另一段正文"));
}

TEST_F(ScriptsTest, EditingShowsTheCursorRowAndStoresByItsOldTitle)
{
    struct Case {
        const char* name;
        int row;
        bool byDoubleClick;
        QString title;  // empty: keep what the window shows
        QString body;   // empty: keep what the window shows
        QList<Script> after;
    };
    const QString newBody = QStringLiteral("新的正文\n第二行 'x'");
    const Case cases[] = {
        {"row 3 stored unchanged", 3, false, {}, {}, kThree},
        {"body only", 2, false, {}, newBody,
         {kThree[0], {kThree[1].title, newBody}, kThree[2]}},
        {"rename by a double click", 1, true, QStringLiteral("营业通知"), {},
         {{QStringLiteral("营业通知"), kThree[0].body}, kThree[1], kThree[2]}},
    };
    // Cases cover an unchanged submit, a body-only change, and a rename opened by a double click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(kThree);
        chooseTitle(1);
        w().高级表格1->setCursorRow(c.row);
        QString shownTitle, shownBody;
        bool closedBySubmit = false;
        const bool opened = duringEditWindow(
            [&] {
                if (c.byDoubleClick)
                    doubleClickGridRow(c.row);
                else
                    w().按钮_修改1->click();
            },
            [&](ScriptEditWindow& window) {
                shownTitle = window.编辑框1->text();
                shownBody = window.编辑框2->toPlainText();
                if (!c.title.isEmpty())
                    window.编辑框1->setText(c.title);
                if (!c.body.isEmpty())
                    window.编辑框2->setPlainText(c.body);
                window.按钮_提交->click();
                closedBySubmit = !window.isVisible();
            });
        ASSERT_TRUE(opened);
        // Grid row r shows kThree[r - 1]: row 2 is the title with quotation marks.
        EXPECT_EQ(shownTitle, kThree[c.row - 1].title);
        EXPECT_EQ(shownBody, kThree[c.row - 1].body);
        EXPECT_EQ(appState().editMode, QStringLiteral("修改"));
        EXPECT_EQ(appState().editRow, c.row);
        // The old title is what the store update is matched by, so a renamed title can still find
        // its row.
        EXPECT_EQ(appState().editOldTitle, kThree[c.row - 1].title);
        EXPECT_TRUE(closedBySubmit);
        EXPECT_TRUE(presenter().messages.isEmpty());
        // The renamed script keeps its place in rowid order, so the change updates the row in
        // place rather than adding a new one.
        EXPECT_EQ(stored(), storedOf(c.after));
        EXPECT_EQ(gridRows(), rowsOf(c.after));
        // A stored change empties the editor and leaves no title chosen.
        EXPECT_EQ(w().编辑框1->toPlainText(), QString());
        EXPECT_EQ(w().组合框3->currentIndex(), -1);
        console.reset();
    }
}

TEST_F(ScriptsTest, RenamingOntoAnotherTitleChangesNothingAndKeepsTheWindowOpen)
{
    start(kThree);
    chooseTitle(2);
    typeIntoEditor(QStringLiteral("!"));
    const QString editorBefore = w().编辑框1->toPlainText();
    w().高级表格1->setCursorRow(2);
    bool stayedOpen = false;
    duringEditWindow([&] { w().按钮_修改1->click(); }, [&](ScriptEditWindow& window) {
        // Renaming row 2 onto kThree[0]'s title must be refused, just as adding a taken title is.
        window.编辑框1->setText(kThree[0].title);
        window.编辑框2->setPlainText(QStringLiteral("改过的正文"));
        window.按钮_提交->click();
        stayedOpen = window.isVisible();
        EXPECT_EQ(window.编辑框1->text(), kThree[0].title);
        EXPECT_EQ(window.编辑框2->toPlainText(), QStringLiteral("改过的正文"));
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(presenter().messages.size(), 1);
    EXPECT_EQ(presenter().messages[0].text, QStringLiteral("提交失败,疑似文稿标题重复!"));
    EXPECT_EQ(stored(), storedOf(kThree));
    EXPECT_EQ(gridRows(), rowsOf(kThree));
    EXPECT_EQ(w().编辑框1->toPlainText(), editorBefore);
    EXPECT_EQ(w().组合框3->currentIndex(), 2);
    // The refusal keeps the state the window was opened with, so a corrected submit still targets
    // row 2 by its old title.
    EXPECT_EQ(appState().editRow, 2);
    EXPECT_EQ(appState().editOldTitle, kThree[1].title);
}

TEST_F(ScriptsTest, ClosingTheWindowStoresNothingAndTheNextOpeningStartsAfresh)
{
    start(kThree);
    chooseTitle(0);
    w().高级表格1->setCursorRow(3);
    struct Case {
        const char* name;
        QPushButton* button;
        QString titleAtOpening;
    };
    const Case cases[] = {
        {"adding", w().按钮_添加1, QString()},
        {"editing", w().按钮_修改1, kThree[2].title},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two openings per button. The second must show the same title as the first, so nothing
        // typed before the close carries over.
        for (int opening = 0; opening < 2; ++opening) {
            QString shownTitle;
            ASSERT_TRUE(duringEditWindow([&] { c.button->click(); }, [&](ScriptEditWindow& window) {
                shownTitle = window.编辑框1->text();
                QTest::keyClicks(window.编辑框1, QStringLiteral("typed"));
                window.编辑框2->setPlainText(QStringLiteral("typed body"));
                // Closed without a submit; the asserted result shows that the window did open.
                window.close();
            }));
            EXPECT_EQ(shownTitle, c.titleAtOpening);
        }
        EXPECT_EQ(stored(), storedOf(kThree));
        EXPECT_EQ(gridRows(), rowsOf(kThree));
        // The editor and the chosen title from before the openings are untouched.
        EXPECT_EQ(w().编辑框1->toPlainText(), kThree[0].body);
        EXPECT_EQ(w().组合框3->currentIndex(), 0);
    }
    EXPECT_TRUE(presenter().messages.isEmpty());
}

TEST_F(ScriptsTest, DeletingAScriptGoneMeanwhileEmptiesTheEditorAndRebuildsAsAnyDeletion)
{
    start(kThree);
    chooseTitle(0);
    w().高级表格1->setCursorRow(2);
    // Another copy of the console deleted the script after this one filled its lists.
    ASSERT_TRUE(execSql(console->run.dataStorePath(), QStringLiteral("DELETE FROM 文稿数据 WHERE rowid = 2")));
    presenter().messageAnswers = {MessageOk};
    w().按钮_删除1->click();

    // Only the question: what the operator asked for holds, so nothing is told as a failure.
    ASSERT_EQ(presenter().messages.size(), 1);
    EXPECT_EQ(presenter().messages[0].flags, int(MessageQuestion));
    const QList<Script> left = {kThree[0], kThree[2]};
    EXPECT_EQ(stored(), storedOf(left));
    EXPECT_EQ(gridRows(), rowsOf(left));
    EXPECT_EQ(w().编辑框1->toPlainText(), QString());
    // As in an ordinary deletion, the editor is emptied and the rebuilt list has no title chosen.
    EXPECT_EQ(w().组合框3->currentIndex(), -1);
}

#include "scripts/ScriptLibrary.h"

#include "app/MainWindow.h"
#include "core/AppState.h"
#include "platform/DataStore.h"
#include "platform/Presenter.h"
#include "scripts/ScriptEditWindow.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

ScriptLibrary::ScriptLibrary(MainWindow& window) : w(window)
{
    if (w.组合框3) {
        // Only the operator's choice loads a script; filling the list chooses nothing.
        QObject::connect(w.组合框3, &QComboBox::activated, w.组合框3,
                         [this](int index) { onTitleChosen(index); });
    }
    if (w.按钮_删除1)
        QObject::connect(w.按钮_删除1, &QPushButton::clicked, w.按钮_删除1, [this] { onDeleteClicked(); });
    if (w.按钮_添加1)
        QObject::connect(w.按钮_添加1, &QPushButton::clicked, w.按钮_添加1, [this] { onAddClicked(); });
    if (w.按钮_修改1)
        QObject::connect(w.按钮_修改1, &QPushButton::clicked, w.按钮_修改1, [this] { onEditClicked(); });
    if (w.高级表格1)
        QObject::connect(w.高级表格1, &Grid::gridDoubleClicked, w.高级表格1, [this] { onGridDoubleClicked(); });
}

void ScriptLibrary::reloadScriptList()
{
    Grid* grid = w.高级表格1;
    QComboBox* titles = w.组合框3;
    Recordset& records = *w.记录集1;

    titles->clear();
    // Every data row goes at once; the header row is the grid's own and stays.
    grid->setUpdatesEnabled(false);
    grid->setRowCount(0);

    records.openRecordset(QStringLiteral("SELECT * FROM 文稿数据"), Recordset::Query);
    const int count = records.recordCount();
    // The rows are made in one step and then filled: row r holds the r-th record.
    grid->setRowCount(count);
    QStringList titleItems;
    titleItems.reserve(count);
    for (int r = 1; r <= count && !records.failed(); ++r) {
        const QString title = records.readTextField(QStringLiteral("标题"));
        const QString body = records.readTextField(QStringLiteral("正文"));
        grid->setItem(r - 1, 0, new QTableWidgetItem(QString::number(r)));
        grid->setItem(r - 1, 1, new QTableWidgetItem(title));
        grid->setItem(r - 1, 2, new QTableWidgetItem(body));
        titleItems << title;
        records.moveNext();
    }
    // A table that could not be read to its end shows no part of itself as the library.
    const bool unread = records.failed();
    records.closeRecordset();
    if (unread) {
        grid->setRowCount(0);
        titleItems.clear();
    }
    grid->setUpdatesEnabled(true);

    titles->addItems(titleItems);
    titles->setCurrentIndex(-1);
    if (unread)
        w.services().presenter->messageBox(&w, kStoreReadFailed, MessageError);
}

void ScriptLibrary::onTitleChosen(int)
{
    const int chosen = w.组合框3->currentIndex();
    if (chosen == -1)
        return;
    const QString title = w.组合框3->itemText(chosen);
    Recordset& records = *w.记录集1;
    records.openRecordset(QStringLiteral("SELECT 正文 FROM 文稿数据 WHERE 标题 = ?"),
                          Recordset::Query, {title});
    // No matching row leaves the body empty, and the editor is emptied. A body that could not be
    // read replaces nothing: the editor keeps its text.
    const QString body = records.readTextField(QStringLiteral("正文"));
    const bool unread = records.failed();
    records.closeRecordset();
    if (unread) {
        w.services().presenter->messageBox(&w, kStoreReadFailed, MessageError);
        return;
    }
    w.编辑框1->setPlainText(body);
}

void ScriptLibrary::onDeleteClicked()
{
    Presenter* presenter = w.services().presenter;
    // The grid keeps its cursor off the header row, so a row here is always a script's row.
    const int row = w.高级表格1->cursorRow();
    if (row < 1) {
        presenter->messageBox(&w, QStringLiteral("请选择需要删除的行号后再使用本功能!"), MessageError);
        return;
    }
    if (presenter->messageBox(&w, QStringLiteral("请确认是否继续删除,删除后将不能被恢复!"),
                              MessageQuestion)
        != MessageOk)
        return;
    const QString title = w.高级表格1->cellText(row, 1);
    w.数据库连接1->executeStatement(QStringLiteral("DELETE FROM 文稿数据 WHERE 标题 = ?"), {title});
    w.编辑框1->setPlainText(QString());
    w.组合框3->setCurrentIndex(-1);
    reloadScriptList();
}

void ScriptLibrary::onAddClicked()
{
    appState().editMode = QStringLiteral("添加");
    openEditWindow();
}

void ScriptLibrary::onEditClicked()
{
    if (w.高级表格1->cursorRow() < 1) {
        w.services().presenter->messageBox(
            &w, QStringLiteral("请选择需要修改的行号后再使用本功能!"), MessageError);
        return;
    }
    appState().editMode = QStringLiteral("修改");
    openEditWindow();
}

void ScriptLibrary::onGridDoubleClicked()
{
    // Where the double click landed does not matter: the cursor row decides.
    if (w.高级表格1->cursorRow() < 1)
        return;
    appState().editMode = QStringLiteral("修改");
    openEditWindow();
}

void ScriptLibrary::openEditWindow()
{
    ScriptEditWindow window(w, *this);
    window.exec();
}

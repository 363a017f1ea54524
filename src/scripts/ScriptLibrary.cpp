#include "scripts/ScriptLibrary.h"

#include "core/AppState.h"
#include "platform/DataStore.h"
#include "platform/Log.h"
#include "platform/Presenter.h"
#include "scripts/ScriptEditWindow.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

ScriptLibrary::ScriptLibrary(const ScriptControls& controls, const Services& services)
    : ui(controls), services(services)
{
    if (ui.组合框3) {
        // Only the operator's choice loads a script; filling the list chooses nothing.
        connect(ui.组合框3, &QComboBox::activated, this, [this](int index) { onTitleChosen(index); });
    }
    if (ui.按钮_删除1)
        connect(ui.按钮_删除1, &QPushButton::clicked, this, [this] { onDeleteClicked(); });
    if (ui.按钮_添加1)
        connect(ui.按钮_添加1, &QPushButton::clicked, this, [this] { onAddClicked(); });
    if (ui.按钮_修改1)
        connect(ui.按钮_修改1, &QPushButton::clicked, this, [this] { onEditClicked(); });
    if (ui.高级表格1)
        connect(ui.高级表格1, &Grid::gridDoubleClicked, this, [this] { onGridDoubleClicked(); });
}

void ScriptLibrary::reloadScriptList()
{
    Grid* grid = ui.高级表格1;
    QComboBox* titles = ui.组合框3;
    Recordset& records = *ui.记录集1;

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
        services.presenter->messageBox(ui.window, kStoreReadFailed, MessageError);
}

void ScriptLibrary::onTitleChosen(int)
{
    const int chosen = ui.组合框3->currentIndex();
    if (chosen == -1)
        return;
    const QString title = ui.组合框3->itemText(chosen);
    Recordset& records = *ui.记录集1;
    records.openRecordset(QStringLiteral("SELECT 正文 FROM 文稿数据 WHERE 标题 = ?"),
                          Recordset::Query, {title});
    // No matching row leaves the body empty, and the editor is emptied. A body that could not be
    // read replaces nothing: the editor keeps its text.
    const QString body = records.readTextField(QStringLiteral("正文"));
    const bool unread = records.failed();
    records.closeRecordset();
    if (unread) {
        services.presenter->messageBox(ui.window, kStoreReadFailed, MessageError);
        return;
    }
    ui.编辑框1->setPlainText(body);
}

void ScriptLibrary::onDeleteClicked()
{
    Presenter* presenter = services.presenter;
    // The grid keeps its cursor off the header row, so a row here is always a script's row.
    const int row = ui.高级表格1->cursorRow();
    if (row < 1) {
        presenter->messageBox(ui.window, QStringLiteral("请选择需要删除的行号后再使用本功能!"), MessageError);
        return;
    }
    if (presenter->messageBox(ui.window, QStringLiteral("请确认是否继续删除,删除后将不能被恢复!"),
                              MessageQuestion)
        != MessageOk)
        return;
    const QString title = ui.高级表格1->cellText(row, 1);
    Connection& store = *ui.数据库连接1;
    if (!store.executeStatement(QStringLiteral("DELETE FROM 文稿数据 WHERE 标题 = ?"), {title})) {
        // The script is still stored: the editor, the grid and the title list stay as they are.
        qCWarning(lcStore).noquote()
            << QStringLiteral("script \"%1\" not deleted: %2").arg(title, store.lastErrorText());
        presenter->messageBox(ui.window, kStoreWriteFailed, MessageError);
        return;
    }
    // No row of that title: another copy of the console deleted or renamed it meanwhile. What the
    // operator asked for holds, so this is no failure; the lists are rebuilt as after any deletion.
    if (store.changedRows() == 0)
        qCDebug(lcStore).noquote()
            << QStringLiteral("script \"%1\" was no longer stored when it was deleted").arg(title);
    ui.编辑框1->setPlainText(QString());
    ui.组合框3->setCurrentIndex(-1);
    reloadScriptList();
}

void ScriptLibrary::onAddClicked()
{
    appState().editMode = QStringLiteral("添加");
    openEditWindow();
}

void ScriptLibrary::onEditClicked()
{
    if (ui.高级表格1->cursorRow() < 1) {
        services.presenter->messageBox(
            ui.window, QStringLiteral("请选择需要修改的行号后再使用本功能!"), MessageError);
        return;
    }
    appState().editMode = QStringLiteral("修改");
    openEditWindow();
}

void ScriptLibrary::onGridDoubleClicked()
{
    // Where the double click landed does not matter: the cursor row decides.
    if (ui.高级表格1->cursorRow() < 1)
        return;
    appState().editMode = QStringLiteral("修改");
    openEditWindow();
}

void ScriptLibrary::openEditWindow()
{
    ScriptEditWindow window(ui, services);
    connect(&window, &ScriptEditWindow::scriptStored, this, [this] { reloadScriptList(); });
    window.exec();
}

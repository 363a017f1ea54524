#include "scripts/ScriptEditWindow.h"

#include "core/AppState.h"
#include "platform/DataStore.h"
#include "platform/Log.h"
#include "platform/Presenter.h"
#include "ui/Controls.h"
#include "ui/Fonts.h"
#include "ui/FormHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <climits>

namespace {

// A title that another stored script already has.
const QString kTitleTaken = QStringLiteral("提交失败,疑似文稿标题重复!");
// A change whose script is no longer stored under the title it was opened with.
const QString kScriptGone = QStringLiteral("提交失败,原文稿已不存在!");

// The editor's text exactly as typed: toPlainText would turn non-breaking spaces into blanks.
QString exactText(const QPlainTextEdit* edit)
{
    QString text = edit->document()->toRawText();
    // Enter ends a paragraph and Shift+Enter a line; both are a line break in the stored body.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

ScriptEditWindow::ScriptEditWindow(const ScriptControls& controls, const Services& services)
    : QDialog(controls.window), ui(controls), services(services)
{
    setObjectName(QStringLiteral("ScriptEditWindow"));
    setWindowTitle(QStringLiteral("文稿维护"));
    setFixedSize(617, 519);
    setModal(true);

    // Created in tab order: the title, the body, the button; the labels take no focus.
    标签1 = form::label(this, QStringLiteral("标签1"), QStringLiteral("文稿标题："), 8, 8, 80, 24);
    标签1->setFont(yaHeiFont(12));
    编辑框1 = form::place(new QLineEdit(this), QStringLiteral("编辑框1"), 96, 8, 504, 25);
    编辑框1->setFont(yaHeiFont(12));
    编辑框1->setMaxLength(INT_MAX);
    标签2 = form::label(this, QStringLiteral("标签2"), QStringLiteral("文稿正文："), 8, 40, 80, 24);
    标签2->setFont(yaHeiFont(12));
    编辑框2 = form::place(new QPlainTextEdit(this), QStringLiteral("编辑框2"), 96, 40, 504, 400);
    编辑框2->setFont(yaHeiFont(12));
    编辑框2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    编辑框2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    编辑框2->setTabChangesFocus(true);
    按钮_提交 = form::button(this, QStringLiteral("按钮_提交"), QStringLiteral("提交"), 520, 448, 80, 32);
    按钮_提交->setFont(yaHeiFont(9));
    // Enter in the title field does not store the script: only the button does.
    按钮_提交->setAutoDefault(false);
    按钮_提交->setDefault(false);
    setTabOrder(编辑框1, 编辑框2);
    setTabOrder(编辑框2, 按钮_提交);

    connect(按钮_提交, &QPushButton::clicked, this, [this] { onSubmitClicked(); });

    // The created event: edit mode shows the script of the grid's cursor row; adding starts empty.
    if (appState().editMode == QStringLiteral("修改"))
        fillScriptEditor();
}

ScriptEditWindow::~ScriptEditWindow() = default;

void ScriptEditWindow::fillScriptEditor()
{
    AppState& state = appState();
    state.editRow = ui.高级表格1->cursorRow();
    const QString title = ui.高级表格1->cellText(state.editRow, 1);
    const QString body = ui.高级表格1->cellText(state.editRow, 2);
    编辑框1->setText(title);
    编辑框2->setPlainText(body);
    state.editOldTitle = title;
}

void ScriptEditWindow::onSubmitClicked()
{
    Presenter* presenter = services.presenter;
    const QString title = 编辑框1->text();
    if (title.isEmpty()) {
        presenter->messageBox(this, QStringLiteral("文稿标题不能为空!"), MessageError);
        return;
    }
    const QString body = exactText(编辑框2);
    if (body.isEmpty()) {
        presenter->messageBox(this, QStringLiteral("文稿正文不能为空!"), MessageError);
        return;
    }

    const AppState& state = appState();
    const bool editing = state.editMode == QStringLiteral("修改");
    const bool adding = state.editMode == QStringLiteral("添加");
    // The openers always set one of the two modes; any other text stores nothing, as before.
    if (!adding && !editing) {
        presenter->messageBox(this, kTitleTaken, MessageError);
        return;
    }
    Connection& store = *ui.数据库连接1;
    // The store's unique title refuses a duplicate; that refusal is the only check made of it.
    const bool ran = adding
        ? store.executeStatement(QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES (?, ?)"), {title, body})
        : store.executeStatement(QStringLiteral("UPDATE 文稿数据 SET 标题 = ?, 正文 = ? WHERE 标题 = ?"),
                                 {title, body, state.editOldTitle});
    // On every failure below nothing was stored: the lists, the main editor and the fields here
    // stay as they are, and the window stays open.
    const QString what = adding ? QStringLiteral("script \"%1\" not added: %2")
                                : QStringLiteral("script \"%1\" not changed: %2");
    if (!ran) {
        qCWarning(lcStore).noquote() << what.arg(editing ? state.editOldTitle : title, store.lastErrorText());
        // Only a title another script holds is told as a duplicate; a busy store, a full disk or
        // an I/O error is a failed write.
        presenter->messageBox(this, store.lastErrorIsDuplicate() ? kTitleTaken : kStoreWriteFailed,
                              MessageError);
        return;
    }
    // The statement addresses one row. A change by the old title that found none was made on a
    // list that is out of date: another copy of the console renamed or deleted that script.
    if (store.changedRows() != 1) {
        if (editing) {
            qCWarning(lcStore).noquote()
                << what.arg(state.editOldTitle,
                            QStringLiteral("no stored script has that title any more (renamed or deleted meanwhile)"));
            presenter->messageBox(this, kScriptGone, MessageError);
        } else {
            qCWarning(lcStore).noquote()
                << what.arg(title, QStringLiteral("the store took the statement but added no row"));
            presenter->messageBox(this, kStoreWriteFailed, MessageError);
        }
        return;
    }
    if (editing) {
        ui.编辑框1->setPlainText(QString());
        ui.组合框3->setCurrentIndex(-1);
    }
    emit scriptStored();
    accept();
}

#pragma once
// The script edit window: a title, a body and the button "提交", for writing a new script
// ("添加") or changing the one on the grid's cursor row ("修改"). Built afresh at every opening and
// shown modal over the main window.
#include "platform/Services.h"
#include "scripts/ScriptControls.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ScriptEditWindow : public QDialog {
    Q_OBJECT
public:
    // Shown over the controls' window; works on its grid, editor, title list and data store.
    ScriptEditWindow(const ScriptControls& controls, const Services& services);
    ~ScriptEditWindow() override;

    // In edit mode: the grid's cursor row into the fields, and its title kept as the key.
    void fillScriptEditor();
    // Stores the script, reports it stored (the lists are rebuilt then) and closes the window; on
    // an empty field, a title already taken, a failed write or a change whose script is no longer
    // stored under its old title it shows the message, changes nothing, and the window stays
    // open with the operator's text.
    void onSubmitClicked();

    QLabel* 标签1 = nullptr;
    QLineEdit* 编辑框1 = nullptr;
    QLabel* 标签2 = nullptr;
    QPlainTextEdit* 编辑框2 = nullptr;
    QPushButton* 按钮_提交 = nullptr;

signals:
    // A script was stored: the lists that show the scripts are out of date.
    void scriptStored();

private:
    ScriptControls ui;
    Services services;
};

#pragma once
// Message boxes and file dialogs go through a presenter, so that tests can answer them.
#include <QString>

class QWidget;

// Message box flags, as the console's handlers pass them.
enum MessageFlags {
    MessageError = 16,     // error icon, OK
    MessageQuestion = 33,  // question icon, OK and Cancel
    MessageInfo = 64,      // information icon, OK
};
// Result of a message box: OK is 0, Cancel 1.
enum MessageResult { MessageOk = 0, MessageCancel = 1 };

// What a handler shows (flags 16) when the data store could not be read while it was reading.
inline const QString kStoreReadFailed = QStringLiteral("操作错误，数据库读取失败！");
// What a handler shows (flags 16) when a change could not be written to the data store; nothing
// the operator sees has changed.
inline const QString kStoreWriteFailed = QStringLiteral("操作错误，数据库写入失败！");

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows a modal box with the platform's default title; returns MessageOk or MessageCancel.
    virtual int messageBox(QWidget* parent, const QString& text, int flags) = 0;
    // Shows a modal open (kind 0) or save (kind 1) dialog in folder, with currentName (when there
    // is one) offered. filter is the console's "desc|pattern" form; defaultExt may carry a
    // leading dot or not. Returns the chosen full path, or an empty text when the operator cancels.
    virtual QString askFileName(QWidget* parent, int kind, const QString& filter,
                                const QString& defaultExt, const QString& currentName,
                                const QString& folder) = 0;
};

// The real presenter: QMessageBox and Qt's own QFileDialog, whose file list gives sizes and dates
// in the console's language, in columns as wide as their text.
class QtPresenter : public Presenter {
public:
    int messageBox(QWidget* parent, const QString& text, int flags) override;
    QString askFileName(QWidget* parent, int kind, const QString& filter,
                        const QString& defaultExt, const QString& currentName,
                        const QString& folder) override;
};

// Turns "desc|pattern|desc|pattern" (patterns joined by ';') into a Qt name filter list
// ("desc (p1 p2);;desc2 (p3)").
QString toQtNameFilter(const QString& filter);

// A file dialog whose kind, filter, default extension, file name and folder persist between uses,
// as a window's one dialog control does.
class FileDialog {
public:
    // The first showing opens in the user's home folder.
    FileDialog(Presenter* presenter, QWidget* parent);
    int kind = 1;  // 0 open, 1 save
    QString filter;
    QString defaultExt;
    QString fileName;
    // The folder the dialog opens in: the home folder until a file is chosen, then the folder of
    // the file chosen last (a cancel leaves it).
    QString folder;
    // Shows the dialog modally. Afterwards fileName is the chosen full path, or empty when the
    // operator cancelled (also when an earlier use had left a name). A saved name without an
    // extension gets the default extension.
    void show();

private:
    Presenter* presenter_;
    QWidget* parent_;
};

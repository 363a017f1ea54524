#include "platform/Presenter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

int QtPresenter::messageBox(QWidget* parent, const QString& text, int flags)
{
    QMessageBox box(parent);
    box.setText(text);
    switch (flags) {
    case MessageError:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageQuestion:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    default:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    return box.exec() == QMessageBox::Ok ? MessageOk : MessageCancel;
}

QString toQtNameFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

QString QtPresenter::askFileName(QWidget* parent, int kind, const QString& filter,
                                 const QString& defaultExt, const QString& currentName,
                                 const QString& folder)
{
    QFileDialog dialog(parent);
    // Qt's own dialog, not the desktop's: it speaks the console's language whatever the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(kind == 0 ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind == 0 ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QString nameFilter = toQtNameFilter(filter);
    if (!nameFilter.isEmpty())
        dialog.setNameFilter(nameFilter);
    QString suffix = defaultExt;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Never the program's working folder: the folder the caller keeps, else that of the offered
    // name, else home.
    QString start = folder;
    if (start.isEmpty() && !currentName.isEmpty())
        start = QFileInfo(currentName).absolutePath();
    dialog.setDirectory(start.isEmpty() ? QDir::homePath() : start);
    if (!currentName.isEmpty())
        dialog.selectFile(QFileInfo(currentName).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

FileDialog::FileDialog(Presenter* presenter, QWidget* parent)
    : folder(QDir::homePath()), presenter_(presenter), parent_(parent)
{
}

void FileDialog::show()
{
    const QString previous = fileName;
    QString chosen = presenter_->askFileName(parent_, kind, filter, defaultExt, previous, folder);
    if (!chosen.isEmpty() && kind == 1 && !defaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) {
        QString suffix = defaultExt;
        if (!suffix.startsWith(QLatin1Char('.')))
            suffix.prepend(QLatin1Char('.'));
        chosen += suffix;
    }
    // A cancelled dialog leaves no name behind, whatever an earlier use chose; the folder stays.
    fileName = chosen;
    if (!chosen.isEmpty())
        folder = QFileInfo(chosen).absolutePath();
}

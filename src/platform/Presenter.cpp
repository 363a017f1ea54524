#include "platform/Presenter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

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

namespace {

// The columns of Qt's file list.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// The file dialog's list with its sizes and dates written in the console's language (the
// application's default locale, Chinese), whatever the machine's: Qt's own list writes them in
// the system's locale, which is "C" on a minimal system and in many service launches ("48 bytes",
// "15 Dec"). Sizes count in units of 1024 named as Chinese software names them (KB, MB, GB).
class ConsoleLanguageFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()
            || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale language;
        if (index.column() == kDateColumn)
            return language.toString(files->lastModified(source), QLocale::ShortFormat);
        // A folder has no size in the list, as in Qt's own.
        if (files->isDir(source))
            return QString();
        return language.formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
    }
};

// Widens (or narrows) the list's size and date columns to their widest text and header, once for
// each burst of changes: the dialog fills its list a little at a time, and the sizes arrive after
// the names.
void keepTextColumnsWhole(QTreeView* view)
{
    auto* fit = new QTimer(view);
    fit->setSingleShot(true);
    fit->setInterval(0);
    QObject::connect(fit, &QTimer::timeout, view, [view] {
        view->resizeColumnToContents(kSizeColumn);
        view->resizeColumnToContents(kDateColumn);
    });
    const auto refit = [fit] { fit->start(); };
    QAbstractItemModel* list = view->model();
    QObject::connect(list, &QAbstractItemModel::rowsInserted, fit, refit);
    QObject::connect(list, &QAbstractItemModel::dataChanged, fit, refit);
    QObject::connect(list, &QAbstractItemModel::layoutChanged, fit, refit);
    QObject::connect(list, &QAbstractItemModel::modelReset, fit, refit);
}

} // namespace

QString QtPresenter::askFileName(QWidget* parent, int kind, const QString& filter,
                                 const QString& defaultExt, const QString& currentName,
                                 const QString& folder)
{
    QFileDialog dialog(parent);
    // Qt's own dialog, not the desktop's: it speaks the console's language whatever the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(kind == 0 ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind == 0 ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    auto* list = new ConsoleLanguageFileList(&dialog);
    dialog.setProxyModel(list);
    // The size and date columns are made as wide as their widest text whenever the list changes
    // (Qt's own widths fit an English date, not a Chinese one).
    for (QTreeView* view : dialog.findChildren<QTreeView*>()) {
        if (view->model() == list)
            keepTextColumnsWhole(view);
    }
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

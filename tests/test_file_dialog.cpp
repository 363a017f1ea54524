// The shared file dialog: what a use leaves behind for the next one; and the real dialog's file
// list, which reads in Chinese and in full whatever the machine's locale.
#include "app/Program.h"
#include "platform/Presenter.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdio>

TEST(FileDialog, CancelLeavesNoNameEvenAfterAnEarlierChoice)
{
    ScriptedPresenter presenter;
    FileDialog dialog(&presenter, nullptr);
    dialog.kind = 0;
    dialog.filter = QStringLiteral("*.txt|*.txt");
    presenter.fileAnswers = {QStringLiteral("/tmp/a.txt"), QString()};
    dialog.show();
    EXPECT_EQ(dialog.fileName, QStringLiteral("/tmp/a.txt"));
    dialog.show();
    EXPECT_TRUE(dialog.fileName.isEmpty());
    // The second showing offered the earlier name.
    ASSERT_EQ(presenter.dialogs.size(), 2);
    EXPECT_EQ(presenter.dialogs[1].currentName, QStringLiteral("/tmp/a.txt"));
}

TEST(FileDialog, SaveAddsTheDefaultExtensionOnlyToANameWithoutOne)
{
    struct Case {
        int kind;
        QString defaultExt;
        QString typed;
        QString expected;
    };
    const Case cases[] = {
        {1, QStringLiteral(".wav"), QStringLiteral("/tmp/rec"), QStringLiteral("/tmp/rec.wav")},
        {1, QStringLiteral("mp3"), QStringLiteral("/tmp/song"), QStringLiteral("/tmp/song.mp3")},
        {1, QStringLiteral(".wav"), QStringLiteral("/tmp/rec.wav"), QStringLiteral("/tmp/rec.wav")},
        {1, QStringLiteral(".wav"), QStringLiteral("/tmp/take.one.wav"), QStringLiteral("/tmp/take.one.wav")},
        {1, QString(), QStringLiteral("/tmp/plain"), QStringLiteral("/tmp/plain")},
        {0, QStringLiteral(".wav"), QStringLiteral("/tmp/notes"), QStringLiteral("/tmp/notes")},
    };
    for (const Case& c : cases) {
        ScriptedPresenter presenter;
        FileDialog dialog(&presenter, nullptr);
        dialog.kind = c.kind;
        dialog.defaultExt = c.defaultExt;
        presenter.fileAnswers = {c.typed};
        dialog.show();
        EXPECT_EQ(dialog.fileName, c.expected) << c.typed.toStdString();
    }
}

TEST(FileDialog, FilterTurnsIntoQtNameFilters)
{
    EXPECT_EQ(toQtNameFilter(QStringLiteral("*.txt|*.txt")), QStringLiteral("*.txt (*.txt)"));
    EXPECT_EQ(toQtNameFilter(QStringLiteral("*.mp3;*.wav|*.mp3;*.wav")),
              QStringLiteral("*.mp3;*.wav (*.mp3 *.wav)"));
    EXPECT_EQ(toQtNameFilter(QStringLiteral("A|*.a|B|*.b")), QStringLiteral("A (*.a);;B (*.b)"));
}

// The first showing opens in the user's home folder, never in the program's working folder;
// afterwards in the folder of the file chosen last, which a cancel leaves as it was.
TEST(FileDialog, OpensFirstAtHomeThenWhereTheLastFileWasChosen)
{
    QTemporaryDir work;
    const QString previousWorkingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    ASSERT_NE(QDir::homePath(), QDir::currentPath());

    ScriptedPresenter presenter;
    FileDialog dialog(&presenter, nullptr);
    dialog.kind = 0;
    presenter.fileAnswers = {QStringLiteral("/tmp/scripts/notice.txt"), QString(), QString()};
    dialog.show();
    dialog.show();  // cancelled
    dialog.kind = 1;
    dialog.show();  // cancelled again, as a save dialog now
    ASSERT_EQ(presenter.dialogs.size(), 3);
    EXPECT_EQ(presenter.dialogs[0].folder, QDir::homePath());
    EXPECT_EQ(presenter.dialogs[1].folder, QStringLiteral("/tmp/scripts"));
    EXPECT_EQ(presenter.dialogs[2].folder, QStringLiteral("/tmp/scripts"));

    // The real dialog opens where it is told, and at home when the console's dialog is new.
    QtPresenter real;
    FileDialog shared(&real, nullptr);
    shared.kind = 0;
    shared.filter = QStringLiteral("*.txt|*.txt");
    QString openedIn;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            openedIn = shown->directory().absolutePath();
            shown->reject();
        }
    });
    watch.start();
    shared.show();
    EXPECT_EQ(openedIn, QDir(QDir::homePath()).absolutePath());
    shared.folder = work.path();
    shared.show();
    EXPECT_EQ(openedIn, QDir(work.path()).absolutePath());
    watch.stop();
    EXPECT_TRUE(shared.fileName.isEmpty());
    QDir::setCurrent(previousWorkingFolder);
}

namespace {

// The files of the folder the list is read in: name, size in bytes, and what the size column
// reads for it.
struct ListedFile {
    const char* name;
    qint64 bytes;
    const char* sizeText;
};
const ListedFile kListedFiles[] = {
    {"notice.txt", 48, "48 字节"},
    {"jingle.wav", 3 * 1024 * 1024, "3.00 MB"},
    {"long show.mp3", 1073000000, "1,023.29 MB"},  // the widest size text there is
};
// Every file there was last changed then (local time), which the date column reads as below.
const QDateTime kChanged(QDate(2024, 12, 15), QTime(14, 5));
const QString kChangedText = QStringLiteral("2024/12/15 14:05");

// In a process of its own, started in the locale the test chose: readies the application as the
// program does, opens the real open dialog in the folder given, and once its list holds every
// file with its size, writes one line per file: name, size text, date text, then for the size and
// the date column the column's width and the width that text needs to be drawn whole.
int reportFileList(const QStringList& args)
{
    prepareApplication(*qApp);
    const int fileCount = int(std::size(kListedFiles));
    QTimer watch;
    watch.setInterval(5);
    QDeadlineTimer deadline(20000);
    QElapsedTimer settled;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view || !view->model())
            return;
        const QAbstractItemModel* list = view->model();
        const QModelIndex root = view->rootIndex();
        bool complete = list->rowCount(root) == fileCount;
        for (int row = 0; complete && row < fileCount; ++row)
            complete = !list->index(row, 1, root).data().toString().isEmpty();
        // Complete, then a moment for the dialog to lay its list out.
        if (!complete && !deadline.hasExpired()) {
            settled.invalidate();
            return;
        }
        if (!settled.isValid())
            settled.start();
        if (settled.elapsed() < 200 && !deadline.hasExpired())
            return;
        // What a cell leaves for its text: the column's width less the margin on either side.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QFontMetrics metrics(view->font());
        for (int row = 0; row < list->rowCount(root); ++row) {
            const QString size = list->index(row, 1, root).data().toString();
            const QString date = list->index(row, 3, root).data().toString();
            std::printf("%s\t%s\t%s\t%d\t%d\t%d\t%d\n",
                        list->index(row, 0, root).data().toString().toUtf8().constData(),
                        size.toUtf8().constData(), date.toUtf8().constData(),
                        view->header()->sectionSize(1), metrics.horizontalAdvance(size) + 2 * margin,
                        view->header()->sectionSize(3), metrics.horizontalAdvance(date) + 2 * margin);
        }
        std::fflush(stdout);
        watch.stop();
        dialog->reject();
    });
    watch.start();
    QtPresenter presenter;
    presenter.askFileName(nullptr, 0, QStringLiteral("*.*|*.*"), QString(), QString(), args.value(0));
    return 0;
}

const ChildRoutineRegistrar fileListChild(QStringLiteral("file-dialog-list"), reportFileList);

} // namespace

// The console speaks Chinese, also where the machine's locale is "C" (a minimal system, a
// service's launch): the real dialog's list gives sizes and dates in Chinese, and its size and
// date columns are wide enough for the whole text.
TEST(FileDialog, ListReadsSizesAndDatesInChineseInFullWhateverTheLocale)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const ListedFile& f : kListedFiles) {
        QFile file(folder.filePath(QString::fromUtf8(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(f.bytes));  // sparse: no disk taken
        ASSERT_TRUE(file.setFileTime(kChanged, QFileDevice::FileModificationTime));
    }

    const struct {
        const char* locale;
        const char* lang;
        const char* lcAll;
    } locales[] = {
        {"LANG=C.UTF-8", "C.UTF-8", nullptr},
        {"LC_ALL=C.UTF-8 over a Chinese LANG", "zh_CN.UTF-8", "C.UTF-8"},
        {"LANG=zh_CN.UTF-8", "zh_CN.UTF-8", nullptr},
    };
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale);
        QTemporaryDir config;  // the dialog's remembered layout starts afresh, and is thrown away
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys()) {
            if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") || name.startsWith(QLatin1String("LC_")))
                env.remove(name);
        }
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(l.lang));
        if (l.lcAll)
            env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(l.lcAll));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        QProcess child;
        child.setProcessEnvironment(env);
        prepareChild(child, QStringLiteral("file-dialog-list"), {folder.path()});
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            FAIL() << "the dialog's process did not end";
        }
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), int(std::size(kListedFiles)));
        for (const ListedFile& f : kListedFiles) {
            SCOPED_TRACE(f.name);
            QStringList fields;
            for (const QString& line : lines) {
                if (line.startsWith(QString::fromUtf8(f.name) + QLatin1Char('\t')))
                    fields = line.split(QLatin1Char('\t'));
            }
            ASSERT_EQ(fields.size(), 7);
            EXPECT_EQ(fields[1].toStdString(), f.sizeText);
            EXPECT_EQ(fields[2].toStdString(), kChangedText.toStdString());
            EXPECT_GE(fields[3].toInt(), fields[4].toInt()) << "size column cuts off " << fields[1].toStdString();
            EXPECT_GE(fields[5].toInt(), fields[6].toInt()) << "date column cuts off " << fields[2].toStdString();
        }
    }
}

// The shared file dialog: what a use leaves behind for the next one.
#include "platform/Presenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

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

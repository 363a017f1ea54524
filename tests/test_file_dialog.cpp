// The shared file dialog: what a use leaves behind for the next one.
#include "platform/Presenter.h"
#include "support/TestSupport.h"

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

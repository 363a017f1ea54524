// The music folder as a cache of the stored tracks: at start-up a missing file is written, a file
// cut short (a crash or a power loss before the system wrote it out) is written again whole, and
// every other file there stays as it is.
#include "app/MainWindow.h"
#include "support/Console.h"
#include "test_music_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace musictest;

namespace {

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

} // namespace

TEST(MusicFolder, AFileCutShortIsWrittenAgainAndEveryOtherFileStays)
{
    const QByteArray stored = randomBytes(200000, 1);
    const QByteArray other = randomBytes(200000, 2);
    struct Case {
        const char* name;
        std::optional<QByteArray> before;  // nothing: no file there
        QByteArray after;
    };
    const Case cases[] = {
        {"missing", std::nullopt, stored},
        {"cut short", stored.left(150000), stored},
        {"cut before its first byte", QByteArray(), stored},
        // An older file of the same name, which the operator's library once held.
        {"shorter with other sound", other.left(150000), other.left(150000)},
        {"shorter with the same beginning but other sound", stored.left(70000) + other.mid(70000, 80000),
         stored.left(70000) + other.mid(70000, 80000)},
        {"shorter with another beginning but the same sound after it", other.left(70000) + stored.mid(70000, 80000),
         other.left(70000) + stored.mid(70000, 80000)},
        {"longer", stored + other.left(10), stored + other.left(10)},
        {"as long with other sound", other, other},
    };
    const QString cutCopy = QStringLiteral("elsewhere.wav");
    Console console([&](TempRunDir& run) {
        ASSERT_TRUE(QDir().mkpath(run.musicFolder()));
        QList<Track> tracks;
        int id = 0;
        for (const Case& c : cases) {
            tracks << Track{++id, QString::fromUtf8(c.name), QStringLiteral("wav"), QStringLiteral("00：5"), stored};
            if (c.before) {
                ASSERT_TRUE(writeBytes(run.musicFolder() + QString::fromUtf8(c.name) + QStringLiteral(".wav"), *c.before));
            }
        }
        // A link is never written through, also when what it points at was cut short.
        tracks << Track{++id, QStringLiteral("link"), QStringLiteral("wav"), QStringLiteral("00：5"), stored};
        ASSERT_TRUE(writeBytes(run.file(cutCopy), stored.left(1000)));
        ASSERT_TRUE(QFile::link(run.file(cutCopy), run.musicFolder() + QStringLiteral("link.wav")));
        ASSERT_TRUE(storeTracks(run.dataStorePath(), tracks));
    });
    ASSERT_TRUE(console.start());
    EXPECT_TRUE(console.presenter.messages.isEmpty());

    QStringList expected{QStringLiteral("link.wav")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = console.run.musicFolder() + QString::fromUtf8(c.name) + QStringLiteral(".wav");
        EXPECT_EQ(fileBytes(file), c.after);
        expected << QString::fromUtf8(c.name) + QStringLiteral(".wav");
    }
    EXPECT_TRUE(QFileInfo(console.run.musicFolder() + QStringLiteral("link.wav")).isSymLink());
    EXPECT_EQ(fileBytes(console.run.file(cutCopy)), stored.left(1000));
    // Nothing else is left in the folder.
    expected.sort();
    EXPECT_EQ(folderEntries(console.run.musicFolder()), expected);
}

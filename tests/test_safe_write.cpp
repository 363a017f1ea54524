// Files written so that no name ever shows a part of one: the content has no name until it is
// whole, a file left unpublished leaves nothing, and a conversion killed midway leaves nothing in
// the target's folder.
#include "platform/AudioConverter.h"
#include "platform/SafeWrite.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Every entry of the folder, hidden ones too.
QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(SafeWrite, TheTargetNameShowsOnlyAWholeFileAndOnlyAsAsked)
{
    using Existing = SafeWrite::Existing;
    using Durability = SafeWrite::Durability;
    struct Case {
        const char* what;
        QByteArray before;  // empty: no file at the target
        Existing existing;
        Durability durability;
        bool published;
    };
    const QByteArray old("the older file");
    const Case cases[] = {
        {"new name, synced", {}, Existing::Keep, Durability::Synced, true},
        {"new name, left to the system", {}, Existing::Keep, Durability::Unsynced, true},
        {"a file there is kept", old, Existing::Keep, Durability::Unsynced, false},
        {"a file there is replaced", old, Existing::Replace, Durability::Synced, true},
    };
    const QByteArray content = QByteArray("whole content ").repeated(50000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("曲目.wav"));
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(writeFile(target, c.before));
        }
        const QStringList entriesBefore = entriesOf(dir.path());
        {
            SafeWrite file(target);
            ASSERT_TRUE(file.isValid());
            ASSERT_TRUE(file.write(content.constData(), content.size() / 2));
            // Half written: nothing new in the folder, under any name.
            EXPECT_EQ(entriesOf(dir.path()), entriesBefore);
            ASSERT_TRUE(file.write(content.constData() + content.size() / 2, content.size() - content.size() / 2));
            EXPECT_EQ(file.publish(c.existing, c.durability), c.published);
        }
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("曲目.wav")});
        EXPECT_EQ(bytesOf(target), c.published ? content : c.before);
    }
}

TEST(SafeWrite, AFileNeverPublishedLeavesNothing)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.mp3"));
    {
        SafeWrite file(target);
        ASSERT_TRUE(file.isValid());
        ASSERT_TRUE(file.write("abc", 3));
    }
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());

    // A folder that does not exist takes no file.
    SafeWrite nowhere(dir.filePath(QStringLiteral("missing/a.mp3")));
    EXPECT_FALSE(nowhere.isValid());
    EXPECT_FALSE(nowhere.publish());
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

namespace {

// Converts args[0] into args[1] with the codec at args[2]; after the first block it says
// "midway" and waits, so the test can kill it while the target is half written.
int convertAndHoldMidway(const QStringList& args)
{
    AudioConverter converter;
    converter.initConverter();
    bool said = false;
    const bool ok = converter.convertAudio(args.value(0), args.value(1), args.value(2).toInt(), [&](double done) {
        if (done <= 0 || said)
            return;
        said = true;
        std::printf("midway\n");
        std::fflush(stdout);
        ::sleep(60);
    });
    return ok ? 0 : 1;
}

const ChildRoutineRegistrar convertChild(QStringLiteral("convert-and-hold"), convertAndHoldMidway);

int pcm16Codec()
{
    AudioConverter converter;
    converter.initConverter();
    for (int i = 0; i < converter.codecCount(); ++i) {
        if (converter.codecName(i).contains(QStringLiteral("16 bit PCM"), Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

// The files a process holds open inside the folder (an unnamed file shows as "#<inode> (deleted)").
QStringList openFilesIn(qint64 pid, const QString& folder)
{
    QStringList out;
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), target,
                                     sizeof target - 1);
        const QString path = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
        if (path.startsWith(folder + QLatin1Char('/')))
            out << path;
    }
    return out;
}

} // namespace

TEST(SafeWrite, AConversionKilledMidwayLeavesNothingInTheTargetsFolder)
{
    const int codec = pcm16Codec();
    ASSERT_GE(codec, 0);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("广播.wav"));
    ASSERT_TRUE(writeTone(source, 20.0, 44100, 2));
    const QString target = dir.filePath(QStringLiteral("转换后.wav"));

    QProcess child;
    prepareChild(child, QStringLiteral("convert-and-hold"), {source, target, QString::number(codec)});
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!child.readAllStandardOutput().contains("midway") && waited.elapsed() < 30000)
        child.waitForReadyRead(1000);
    ASSERT_LT(waited.elapsed(), 30000) << "the conversion did not get under way";

    // Under way: the converted sound is being written into the folder, under no name.
    const QStringList held = openFilesIn(child.processId(), QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](const QString& f) { return !f.endsWith(QStringLiteral("广播.wav")); }))
        << held.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("广播.wav")});

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("广播.wav")});
}

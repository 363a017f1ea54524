// Files written so that no name ever shows a part of one: the content has no name until it is
// whole, a file left unpublished leaves nothing, and a conversion killed midway leaves nothing in
// the target's folder for good, also where the file system makes no unnamed files.
#include "platform/AudioConverter.h"
#include "platform/SafeWrite.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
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

// How the calling thread sees the file systems from now on (it and the threads it starts; the
// rest of the process is untouched).
struct FileSystemLike {
    // No unnamed files: an open that asks for one fails with EOPNOTSUPP, as on a FUSE-mounted
    // stick.
    bool noUnnamedFiles = true;
    // Locks that do not tell one descriptor of this process from another (as NFS's, which stand
    // on the process's record locks): every flock succeeds, and locks nothing.
    bool processWideLocks = false;
};

bool seeFileSystemsAs(const FileSystemLike& like)
{
#if defined(__x86_64__)
    constexpr __u32 arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // The flag bit that asks for an unnamed file (O_TMPFILE without the folder bit it includes).
    constexpr __u32 unnamedBit = O_TMPFILE & ~O_DIRECTORY;
    constexpr __u32 allow = SECCOMP_RET_ALLOW;
    const __u32 refuseUnnamed = like.noUnnamedFiles ? SECCOMP_RET_ERRNO | EOPNOTSUPP : allow;
    const __u32 onFlock = like.processWideLocks ? SECCOMP_RET_ERRNO | 0 : allow;
    const auto argLow = [](int i) { return __u32(offsetof(seccomp_data, args) + 8 * i); };
    // Jumps count the instructions they skip; the numbers show where each lands.
    sock_filter program[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 0, 9),
        /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        /* 4 */ BPF_STMT(BPF_RET | BPF_K, onFlock),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        /* 6 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(2)),
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamedBit, 4, 3),
#ifdef __NR_open
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),
        /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argLow(1)),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, unnamedBit, 1, 0),
#else
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_RET | BPF_K, allow),
#endif
        /* 11 */ BPF_STMT(BPF_RET | BPF_K, allow),
        /* 12 */ BPF_STMT(BPF_RET | BPF_K, refuseUnnamed),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Runs the work on a thread of its own that sees the file systems so; false when the thread
// could not be set up so.
bool runWhereFileSystemsAre(const FileSystemLike& like, const std::function<void()>& work)
{
    bool set = false;
    std::thread thread([&] {
        set = seeFileSystemsAs(like);
        if (set)
            work();
    });
    thread.join();
    return set;
}

// The hidden stand-ins a writer makes for that target's name: ".NAME.XXXXXXXX.part".
QStringList standInsFor(const QString& dir, const QString& name)
{
    QStringList found;
    const QRegularExpression form(QStringLiteral("^\\.%1\\.[0-9a-f]{8}\\.part$").arg(QRegularExpression::escape(name)));
    for (const QString& entry : entriesOf(dir)) {
        if (form.match(entry).hasMatch())
            found << entry;
    }
    return found;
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
    // Saying why, in the system's words.
    EXPECT_TRUE(nowhere.errorString().contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << nowhere.errorString().toStdString();
    EXPECT_FALSE(nowhere.publish());
    EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

// On a file system without unnamed files a writer uses a hidden stand-in. The next write into the
// folder removes the stand-ins that killed writers left there, by their exact form only: nothing
// of a near name, no link, no folder, and none that a writer of this process still holds, also
// where the file system's locks do not keep writers of one process apart.
TEST(SafeWrite, WithoutUnnamedFilesTheNextWriteRemovesOnlyTheStaleStandInsOfItsOwnForm)
{
    QTemporaryDir dir;
    const QByteArray content = QByteArray("whole content ").repeated(1000);
    const QStringList stale{QStringLiteral(".曲目.wav.0123abcd.part"), QStringLiteral(".a.b.mp3.ffffffff.part")};
    const QStringList nearNames{
        QStringLiteral(".a.mp3.0123abc.part"),     // seven digits
        QStringLiteral(".a.mp3.0123abcd0.part"),   // nine digits
        QStringLiteral(".a.mp3.0123ABCD.part"),    // capital digits
        QStringLiteral(".a.mp3.0123abcg.part"),    // not a hex digit
        QStringLiteral("a.mp3.0123abcd.part"),     // not hidden
        QStringLiteral(".a.mp3.0123abcd.part~"),   // a backup of one
        QStringLiteral(".a.mp3.0123abcd.partial"),
        QStringLiteral(".a.mp3-0123abcd.part"),    // no dot before the digits
        QStringLiteral("..0123abcd.part"),         // no name before them
    };
    for (const QString& name : stale + nearNames) {
        ASSERT_TRUE(writeFile(dir.filePath(name), "left"));
    }
    // A folder, a link and a pipe of the very form are no files of a writer.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".folder.0123abcd.part")));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral(".folder.0123abcd.part/inside")), "kept"));
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("victim")), "kept"));
    ASSERT_EQ(::symlink("victim", QFile::encodeName(dir.filePath(QStringLiteral(".link.0123abcd.part"))).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral(".pipe.0123abcd.part"))).constData(), 0666), 0);

    const bool ran = runWhereFileSystemsAre({true, true}, [&] {
        // A writer of this process, half done: its stand-in is there under its hidden name.
        SafeWrite live(dir.filePath(QStringLiteral("live.wav")));
        ASSERT_TRUE(live.isValid());
        ASSERT_TRUE(live.write(content.constData(), content.size() / 2));
        const QStringList liveStandIn = standInsFor(dir.path(), QStringLiteral("live.wav"));
        ASSERT_EQ(liveStandIn.size(), 1);

        // The next write into the folder.
        SafeWrite next(dir.filePath(QStringLiteral("next.wav")));
        ASSERT_TRUE(next.isValid());
        for (const QString& name : stale)
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
        EXPECT_EQ(standInsFor(dir.path(), QStringLiteral("live.wav")), liveStandIn);
        ASSERT_TRUE(next.write(content.constData(), content.size()));
        EXPECT_TRUE(next.publish());

        // The live writer goes on to the end undisturbed.
        ASSERT_TRUE(live.write(content.constData() + content.size() / 2, content.size() - content.size() / 2));
        EXPECT_TRUE(live.publish()) << live.errorString().toStdString();
    });
    ASSERT_TRUE(ran) << "this thread could not be made to see a file system without unnamed files";

    QStringList expected = nearNames;
    expected << QStringLiteral(".folder.0123abcd.part") << QStringLiteral(".link.0123abcd.part")
             << QStringLiteral(".pipe.0123abcd.part")
             << QStringLiteral("live.wav") << QStringLiteral("next.wav") << QStringLiteral("victim");
    expected.sort();
    EXPECT_EQ(entriesOf(dir.path()), expected);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("live.wav"))), content);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("next.wav"))), content);
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral(".folder.0123abcd.part/inside"))), QByteArray("kept"));
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("victim"))), QByteArray("kept"));
}

namespace {

// Converts args[0] into args[1] with the codec at args[2]; after the first block it says
// "midway" and waits, so the test can kill it while the target is half written. With args[3]
// "no-unnamed-files" it sees its file systems as ones without unnamed files.
int convertAndHoldMidway(const QStringList& args)
{
    if (args.value(3) == QLatin1String("no-unnamed-files") && !seeFileSystemsAs({true, false}))
        return 2;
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

// A conversion killed midway leaves nothing in the target's folder for good. Where the file
// system makes unnamed files it leaves nothing at all; where it makes none, its hidden stand-in
// stays, untouched by writes while the conversion lives and removed by the next write after.
TEST(SafeWrite, AConversionKilledMidwayLeavesNothingInTheTargetsFolderForGood)
{
    const int codec = pcm16Codec();
    ASSERT_GE(codec, 0);
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "a file system with unnamed files" : "one without (a FUSE-mounted stick)");
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("广播.wav"));
        ASSERT_TRUE(writeTone(source, 20.0, 44100, 2));
        const QString target = dir.filePath(QStringLiteral("转换后.wav"));
        const QByteArray bytes("another file");
        // Another write into the folder, as the console would make one.
        const auto writeBeside = [&](const QString& name) {
            SafeWrite other(dir.filePath(name));
            return other.write(bytes.constData(), bytes.size()) && other.publish();
        };

        QProcess child;
        QStringList args{source, target, QString::number(codec)};
        if (!unnamedFiles)
            args << QStringLiteral("no-unnamed-files");
        prepareChild(child, QStringLiteral("convert-and-hold"), args);
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!child.readAllStandardOutput().contains("midway") && waited.elapsed() < 30000
               && child.state() == QProcess::Running)
            child.waitForReadyRead(1000);
        ASSERT_EQ(child.state(), QProcess::Running) << "the conversion ended with " << child.exitCode();
        ASSERT_LT(waited.elapsed(), 30000) << "the conversion did not get under way";

        // Under way: the converted sound is being written into the folder, under no name or under
        // its hidden stand-in's.
        const QStringList held = openFilesIn(child.processId(), QFileInfo(dir.path()).canonicalFilePath());
        EXPECT_TRUE(std::any_of(held.begin(), held.end(),
                                [&](const QString& f) { return !f.endsWith(QStringLiteral("广播.wav")); }))
            << held.join(QLatin1Char(' ')).toStdString();
        const QStringList standIn = standInsFor(dir.path(), QStringLiteral("转换后.wav"));
        EXPECT_EQ(standIn.size(), unnamedFiles ? 0 : 1);
        // A write beside the living conversion leaves its stand-in alone.
        ASSERT_TRUE(writeBeside(QStringLiteral("其他.wav")));
        EXPECT_EQ(standInsFor(dir.path(), QStringLiteral("转换后.wav")), standIn);

        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(standInsFor(dir.path(), QStringLiteral("转换后.wav")), standIn);

        // The next write into the folder takes away what the killed one left.
        ASSERT_TRUE(writeBeside(QStringLiteral("再一个.wav")));
        EXPECT_EQ(entriesOf(dir.path()),
                  (QStringList{QStringLiteral("其他.wav"), QStringLiteral("再一个.wav"), QStringLiteral("广播.wav")}));
    }
}

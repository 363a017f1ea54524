// The program from its entry point: a data store that cannot be opened ends it at once with its
// message, and a normal run ends with code 0 when the window is closed, whatever is under way.
#include "app/MainWindow.h"
#include "app/Program.h"
#include "core/AppState.h"
#include "platform/DataStore.h"
#include "platform/Handle.h"
#include "platform/SpeechEngine.h"
#include "support/ChildProcess.h"
#include "support/Console.h"
#include "support/SoundMeter.h"
#include "support/StoreDamage.h"
#include "support/TestSupport.h"
#include "support/XServer.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kNoStoreMessage = QStringLiteral("操作错误，数据库不存在，无法运行本工具！");

struct ProgramRun {
    explicit ProgramRun(bool withDataStore) : dir(withDataStore)
    {
        services = testServices(&presenter, &shutdown, &clock);
    }
    TempRunDir dir;
    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    Services services;
};

MainWindow* shownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Runs the action once the message loop of programEntry runs with the main window shown. The
// returned timer watches for that moment; it ends with the test.
std::unique_ptr<QTimer> whenRunning(const std::function<void(MainWindow&)>& action)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        MainWindow* window = shownMainWindow();
        if (!window || QThread::currentThread()->loopLevel() < 1)
            return;
        timer->stop();
        action(*window);
    });
    timer->start();
    return poll;
}

} // namespace

namespace {

// A library like an operator's: scripts, and tracks whose audio runs over several pages.
bool buildLibrary(const QString& path, const QString& schema = {})
{
    if (schema.isEmpty() ? !createDataStore(path) : !execSql(path, schema))
        return false;
    QString sql = QStringLiteral("BEGIN;");
    for (int i = 1; i <= 40; ++i)
        sql += QStringLiteral("INSERT INTO 文稿数据 VALUES ('通知%1', '本店今日营业至晚上十点。%1');").arg(i);
    for (int i = 1; i <= 12; ++i)
        sql += QStringLiteral("INSERT INTO 背景音乐 VALUES (%1, '曲%1', 'mp3', '00：5', randomblob(20000));").arg(i);
    return execSql(path, sql + QStringLiteral("COMMIT;"));
}

bool quickCheckPasses(const QString& path)
{
    return queryColumn(path, QStringLiteral("PRAGMA quick_check")) == QStringList{QStringLiteral("ok")};
}

// The middle one of a tree's pages of that kind.
int middlePage(const QString& path, const QString& tree, const QString& kind)
{
    const QList<int> pages = pagesOf(path, tree, kind);
    return pages.isEmpty() ? 0 : pages[pages.size() / 2];
}

const QString kMusicTable = QStringLiteral(
    "CREATE TABLE 背景音乐 (id INTEGER, 音乐名称 TEXT, 文件后缀 TEXT, 音轨长度 TEXT, 背景音乐 BLOB);");

} // namespace

TEST(ProgramEntry, OnlyASoundStoreStartsTheConsoleAndEveryOtherEndsItWithItsMessage)
{
    struct Case {
        const char* what;
        // Makes the store at that path; nothing made leaves the run directory without one.
        std::function<bool(const QString&)> make;
        bool pagesDamaged;  // the store's own check finds the damage
        bool starts;
    };
    const auto damaged = [](std::function<bool(const QString&)> damage) {
        return [damage](const QString& path) { return buildLibrary(path) && damage(path); };
    };
    const Case cases[] = {
        {"missing", {}, false, false},
        {"not a database",
         [](const QString& path) {
             QFile store(path);
             return store.open(QIODevice::WriteOnly)
                 && store.write(QByteArray("This is a text file, not a data store.\n").repeated(40)) > 0;
         },
         false, false},
        {"every page after the first zeroed",
         damaged([](const QString& p) { return damagePages(p, 2, pageCountOf(p), PageFill::Zeros); }), true, false},
        {"every page after the first random",
         damaged([](const QString& p) { return damagePages(p, 2, pageCountOf(p), PageFill::Random); }), true, false},
        {"a middle page of the scripts zeroed",
         damaged([](const QString& p) {
             const int page = middlePage(p, QStringLiteral("文稿数据"), QStringLiteral("leaf"));
             return page > 0 && damagePages(p, page, page, PageFill::Zeros);
         }),
         true, false},
        {"a middle page of the music random",
         damaged([](const QString& p) {
             const int page = middlePage(p, QStringLiteral("背景音乐"), QStringLiteral("leaf"));
             return page > 0 && damagePages(p, page, page, PageFill::Random);
         }),
         true, false},
        // The page still says what kind it is and how many cells it holds; its cells are gone.
        {"a middle page of the music random after its header",
         damaged([](const QString& p) {
             const int page = middlePage(p, QStringLiteral("背景音乐"), QStringLiteral("leaf"));
             return page > 0 && damagePages(p, page, page, PageFill::Random, 8);
         }),
         true, false},
        {"the titles' index zeroed",
         damaged([](const QString& p) {
             const int page = middlePage(p, QStringLiteral("sqlite_autoindex_文稿数据_1"), QStringLiteral("leaf"));
             return page > 0 && damagePages(p, page, page, PageFill::Zeros);
         }),
         true, false},
        {"scripts without their body column",
         [](const QString& p) {
             return execSql(p, QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT UNIQUE, 内容 TEXT);") + kMusicTable);
         },
         false, false},
        {"music without its extension column",
         [](const QString& p) {
             return execSql(p, QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT UNIQUE, 正文 TEXT);"
                                              "CREATE TABLE 背景音乐 (id INTEGER, 音乐名称 TEXT, 音轨长度 TEXT, 背景音乐 BLOB);"));
         },
         false, false},
        {"titles that may repeat",
         [](const QString& p) {
             return buildLibrary(p, QStringLiteral("CREATE TABLE 文稿数据 (标题 TEXT, 正文 TEXT);") + kMusicTable);
         },
         false, false},
        {"a sound library", [](const QString& p) { return buildLibrary(p); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run(false);
        const QString store = run.dir.dataStorePath();
        if (c.make) {
            ASSERT_TRUE(c.make(store));
        }
        if (c.pagesDamaged) {
            ASSERT_FALSE(quickCheckPasses(store));
        }
        const QByteArray before = fileBytesOf(store);
        const QStringList entriesBefore = QDir(run.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        bool windowSeen = false;
        run.presenter.whileOpen = [&] { windowSeen = shownMainWindow() != nullptr; };
        bool ran = false;
        const auto watch = whenRunning([&](MainWindow& w) {
            ran = true;
            w.close();
        });

        EXPECT_EQ(programEntry(run.services, run.dir.path()), 0);

        EXPECT_EQ(ran, c.starts);
        EXPECT_FALSE(windowSeen);
        if (c.starts) {
            EXPECT_TRUE(run.presenter.messages.isEmpty());
            EXPECT_TRUE(QDir(run.dir.path() + QStringLiteral("/BKMusic")).exists());
            continue;
        }
        ASSERT_EQ(run.presenter.messages.size(), 1);
        EXPECT_EQ(run.presenter.messages[0].text, kNoStoreMessage);
        EXPECT_EQ(run.presenter.messages[0].flags, 16);
        // The store is left exactly as it was, and nothing is made beside it (no music folder, no
        // journal).
        EXPECT_EQ(fileBytesOf(store), before);
        EXPECT_EQ(QDir(run.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entriesBefore);
        // The exit clean-up ran.
        EXPECT_EQ(appState().mediaController, nullptr);
        EXPECT_EQ(appState().speechEngine, nullptr);
        EXPECT_TRUE(appState().musicFolder.isEmpty());
        EXPECT_EQ(shownMainWindow(), nullptr);
    }
}

namespace {

// The program run from its entry point on a run directory: prints whether its window came up and
// each message it showed ("shown 1", "message 16 text"), and ends with programEntry's code. Runs
// in a child process as a user who is not root, or in this process when the tests do not run as
// root.
int runProgramAndReport(const QStringList& args)
{
    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    const Services services = testServices(&presenter, &shutdown, &clock);
    bool shown = false;
    const auto watch = whenRunning([&](MainWindow& w) {
        shown = true;
        w.close();
    });
    const int code = programEntry(services, args.value(0));
    std::printf("shown %d\n", shown ? 1 : 0);
    for (const ShownMessage& m : presenter.messages)
        std::printf("message %d %s\n", m.flags, m.text.toUtf8().constData());
    std::fflush(stdout);
    return code;
}

const ChildRoutineRegistrar programChild(QStringLiteral("program-report"), runProgramAndReport);

struct Outcome {
    bool ran = false;
    QString skipped;  // why the run as another user could not be made
    int code = -1;
    QString report;
};

// The user who is not root: nobody, or nobody's usual ids where the system names no such user
// (root may take any ids).
struct OtherUser {
    uid_t uid;
    gid_t gid;
};
OtherUser otherUser()
{
    if (const passwd* nobody = ::getpwnam("nobody"))
        return {nobody->pw_uid, nobody->pw_gid};
    return {65534, 65534};
}

// A copy of this test program in memory, which the other user can run: that user may reach
// neither the program where it was built (a build under /root) nor a file in the temp folder that
// may run (a temp folder mounted noexec). Gives why when it cannot be made.
UniqueFd runnableCopyOfThisProgram(QString& why)
{
    // Kernels that seal memory files against running unless told otherwise (6.3 on) take this
    // flag; older ones refuse it.
    constexpr unsigned int kMayRun = 0x0010U;  // MFD_EXEC
    UniqueFd image = UniqueFd::adopt(::memfd_create("test_program", MFD_CLOEXEC | kMayRun));
    if (!image && errno == EINVAL)
        image = UniqueFd::adopt(::memfd_create("test_program", MFD_CLOEXEC));
    if (!image) {
        why = QStringLiteral("memfd_create: ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    QFile program(QCoreApplication::applicationFilePath());
    QFile copy;
    if (!program.open(QIODevice::ReadOnly) || !copy.open(image.get(), QIODevice::WriteOnly)) {
        why = program.errorString() + QLatin1Char(' ') + copy.errorString();
        return {};
    }
    const QByteArray bytes = program.readAll();
    if (bytes.isEmpty() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        why = QStringLiteral("copying ") + program.fileName() + QStringLiteral(": ") + copy.errorString();
        return {};
    }
    return image;
}

// Runs the program on runDir as a user who is not root (from root), or as this user otherwise.
Outcome runAsNonRoot(const QString& runDir, const QTemporaryDir& home)
{
    Outcome out;
    if (::geteuid() != 0) {
        testing::internal::CaptureStdout();
        out.code = runProgramAndReport({runDir});
        out.report = QString::fromStdString(testing::internal::GetCapturedStdout());
        out.ran = true;
        return out;
    }
    const OtherUser other = otherUser();
    // A home folder and a runtime folder of the user's own, both removed with the home folder:
    // the user may not enter root's, and nothing is left in the temp folder.
    const QString runtime = home.path() + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) || ::chmod(QFile::encodeName(runtime).constData(), 0700) != 0
        || ::chown(QFile::encodeName(runtime).constData(), other.uid, other.gid) != 0
        || ::chown(QFile::encodeName(home.path()).constData(), other.uid, other.gid) != 0) {
        ADD_FAILURE() << "cannot give the other user a home folder: " << std::strerror(errno);
        return out;
    }
    QString why;
    const UniqueFd image = runnableCopyOfThisProgram(why);
    if (!image) {
        ADD_FAILURE() << "cannot copy the test program for the other user: " << why.toStdString();
        return out;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    child.setProcessEnvironment(env);
    prepareChild(child, QStringLiteral("program-report"), {runDir});
    // The child runs the copy itself, once it has dropped root: what it runs with is made here,
    // before the fork, since the child may make nothing.
    std::vector<QByteArray> argBytes{QFile::encodeName(child.program())};
    for (const QString& arg : child.arguments())
        argBytes.push_back(QFile::encodeName(arg));
    std::vector<QByteArray> envBytes;
    for (const QString& variable : child.processEnvironment().toStringList())
        envBytes.push_back(variable.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (QByteArray& variable : envBytes)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int imageFd = image.get();
    const uid_t uid = other.uid;
    const gid_t gid = other.gid;
    // A child that cannot drop root ends with 77; one that cannot run the copy, with 76 and the
    // errno on its standard error.
    child.setChildProcessModifier([uid, gid, imageFd, &argv, &envp] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::getuid() == 0)
            ::_exit(77);
        ::execveat(imageFd, "", argv.data(), envp.data(), AT_EMPTY_PATH);
        char text[] = "execveat errno 000\n";
        const int error = errno;
        text[15] = char('0' + error / 100 % 10);
        text[16] = char('0' + error / 10 % 10);
        text[17] = char('0' + error % 10);
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(76);
    });
    child.start();
    if (!child.waitForStarted(10000)) {
        ADD_FAILURE() << "the test program cannot be started: " << child.errorString().toStdString();
        return out;
    }
    child.waitForFinished(120000);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the program run as another user did not end";
        return out;
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77) {
        out.skipped = QStringLiteral("this process cannot become another user");
        return out;
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 76) {
        ADD_FAILURE() << "the test program cannot be run as another user: "
                      << child.readAllStandardError().toStdString();
        return out;
    }
    out.ran = true;
    out.code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    out.report = QString::fromUtf8(child.readAllStandardOutput());
    return out;
}

} // namespace

TEST(ProgramEntry, AStoreInAFolderThatTakesNoNewFileIsRefusedForAUserWhoIsNotRoot)
{
    struct Case {
        const char* what;
        bool folderWritable;
    };
    const Case cases[] = {{"folder writable", true}, {"folder read-only, store writable", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRunDir run;
        QTemporaryDir home;
        const QByteArray dir = QFile::encodeName(run.path());
        const QByteArray store = QFile::encodeName(run.dataStorePath());
        const bool root = ::geteuid() == 0;
        if (root) {
            // The folder belongs to the other user only when it is to be writable; the store
            // always does. Only a system that maps no user but root (a user namespace that holds
            // root alone) has no second user to give.
            const OtherUser other = otherUser();
            if (::chown(store.constData(), other.uid, other.gid) != 0 && errno == EINVAL)
                GTEST_SKIP() << "this system maps no user but root: " << std::strerror(errno);
            ASSERT_EQ(::chown(store.constData(), other.uid, other.gid), 0) << std::strerror(errno);
            if (c.folderWritable) {
                ASSERT_EQ(::chown(dir.constData(), other.uid, other.gid), 0) << std::strerror(errno);
            }
            ASSERT_EQ(::chmod(dir.constData(), 0755), 0);
        } else {
            ASSERT_EQ(::chmod(dir.constData(), c.folderWritable ? 0755 : 0555), 0);
        }
        const QByteArray before = fileBytesOf(run.dataStorePath());

        const Outcome outcome = runAsNonRoot(run.path(), home);
        ::chmod(dir.constData(), 0755);
        if (!outcome.skipped.isEmpty())
            GTEST_SKIP() << outcome.skipped.toStdString();
        ASSERT_TRUE(outcome.ran);

        EXPECT_EQ(outcome.code, 0);
        const QStringList report = outcome.report.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (c.folderWritable) {
            EXPECT_EQ(report, QStringList{QStringLiteral("shown 1")});
            EXPECT_TRUE(QFileInfo(run.musicFolder()).isDir());
        } else {
            EXPECT_EQ(report, (QStringList{QStringLiteral("shown 0"), QStringLiteral("message 16 ") + kNoStoreMessage}));
            EXPECT_FALSE(QFileInfo::exists(run.musicFolder()));
            EXPECT_EQ(fileBytesOf(run.dataStorePath()), before);
        }
    }
}

// The operator closes the window while a script is being read from the store and a shutdown is
// armed and due, and in one case while a text is being spoken: the run ends with code 0, the
// timer asks nothing more, the store is released and the speech is silent once the run is over.
TEST(ProgramEntry, ClosingTheWindowEndsTheRunWithCodeZero)
{
    struct Case {
        const char* what;
        bool speaking;
    };
    const Case cases[] = {{"idle", false}, {"while speaking", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run(true);
        ASSERT_TRUE(execSql(run.dir.dataStorePath(),
                            QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES "
                                           "('早间', '欢迎光临。'), ('晚间', '谢谢惠顾。');")));
        auto speech = std::make_shared<SoundMeter>();
        run.services.speechSink = SoundMeter::factory(speech);

        bool ran = false;
        bool armed = false;
        bool readingBeforeClose = false;
        long long heardBeforeClose = 0;
        bool timerActiveAfterClose = true;
        bool recordsetOpenAfterClose = true;
        bool storeOpenAfterClose = true;
        qsizetype requestsAfterClose = -1;
        const auto watch = whenRunning([&](MainWindow& w) {
            ran = true;
            armed = armShutdownThatIsDue(w, run.clock, run.shutdown);
            readingBeforeClose = w.记录集1->openRecordset(
                QStringLiteral("SELECT 标题 FROM 文稿数据 ORDER BY 标题"), Recordset::Query);
            if (c.speaking) {
                w.编辑框1->setPlainText(QStringLiteral("欢迎光临，本店今日全场八折。").repeated(30));
                w.按钮_播放->click();
                waitUntil([&] { return speech->buffers > 0; });
                heardBeforeClose = speech->buffers;
            }
            run.shutdown.requests.clear();
            w.close();
            timerActiveAfterClose = w.时钟1->isActive();
            recordsetOpenAfterClose = w.记录集1->isOpen();
            storeOpenAfterClose = w.数据库连接1->isOpen();
            // The armed timer ticked every 20 ms; a timer left running would ask meanwhile.
            processEventsFor(200);
            requestsAfterClose = run.shutdown.requests.size();
        });

        EXPECT_EQ(programEntry(run.services, run.dir.path()), 0);

        EXPECT_TRUE(ran);
        EXPECT_TRUE(armed);
        EXPECT_TRUE(readingBeforeClose);
        EXPECT_TRUE(run.presenter.messages.isEmpty());
        EXPECT_FALSE(timerActiveAfterClose);
        EXPECT_EQ(requestsAfterClose, 0);
        EXPECT_FALSE(recordsetOpenAfterClose);
        EXPECT_FALSE(storeOpenAfterClose);
        EXPECT_TRUE(execSql(run.dir.dataStorePath(), QStringLiteral("BEGIN EXCLUSIVE; COMMIT;")));
        EXPECT_EQ(appState().speechEngine, nullptr);
        EXPECT_EQ(shownMainWindow(), nullptr);

        // Speech was under way at the close; once the run is over nothing more is played.
        if (c.speaking) {
            EXPECT_GT(heardBeforeClose, 0);
        }
        const long long heardAtEnd = speech->buffers;
        processEventsFor(300);
        EXPECT_EQ(speech->buffers, heardAtEnd);
    }
}

// The program itself, as built: started in a folder holding a fresh store, it sets its services
// up, draws its window and creates its music folder; on Qt's offscreen platform, and on a real X
// display, where it also hands the server its whole window in its first picture.
TEST(ProgramEntry, TheBuiltProgramDrawsItsWindow)
{
    XServer x;
    ASSERT_TRUE(x.start()) << x.error().toStdString();
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt reports each frame it flushes to the screen.
    offscreen.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    const struct {
        const char* platform;
        QProcessEnvironment environment;
        QByteArray drawnLine;
        QByteArray wholeWindow;  // what the line must go on with; empty: anything
    } cases[] = {
        {"offscreen", offscreen, "qt.widgets.painting: Flushing QRegion(", ""},
        {"X display", x.programEnvironment(QProcessEnvironment::systemEnvironment()), XServer::firstFrameLine(),
         "1206x730"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        TempRunDir run;
        const QString program = run.file(QStringLiteral("corvala"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALA_BINARY_DIR "/corvala"), program));
        QProcess console;
        console.setProcessEnvironment(c.environment);
        console.setWorkingDirectory(run.path());
        console.setStandardOutputFile(QProcess::nullDevice());
        console.setReadChannel(QProcess::StandardError);
        console.start(program, {});
        ASSERT_TRUE(console.waitForStarted(10000));
        QByteArray drawn;
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (drawn.isEmpty() && console.state() == QProcess::Running && waited.elapsed() < 60000) {
            console.waitForReadyRead(1000);
            while (drawn.isEmpty() && console.canReadLine()) {
                const QByteArray line = console.readLine();
                said += line;
                if (line.startsWith(c.drawnLine))
                    drawn = line.mid(c.drawnLine.size()).trimmed();
            }
        }
        const bool ranOn = console.state() == QProcess::Running;
        console.kill();
        console.waitForFinished(10000);
        EXPECT_FALSE(drawn.isEmpty()) << said.right(2000).toStdString();
        EXPECT_TRUE(drawn.startsWith(c.wholeWindow)) << drawn.toStdString();
        EXPECT_TRUE(ranOn);
        EXPECT_TRUE(QFileInfo(run.musicFolder()).isDir());
    }
}

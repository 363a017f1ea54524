// The data store at start-up, beside the sqlite3 command line on the same files in the same run:
// what the check of a store costs when it is opened (it must not grow with the stored audio), and
// the first start that writes the whole music folder from the store, against sqlite3's own export
// of the same library with writefile().
//
// The libraries are built in CORVALA_BENCH_DIR when it is set, else in the system's temporary
// folder; about 4.5 GB must be free there.
#include "Bench.h"

#include "app/Globals.h"
#include "app/MainWindow.h"
#include "platform/DataStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

const char* verdict(bool met)
{
    return met ? "meets" : "misses";
}

// A library of that many tracks of that size (random bytes, as stored audio looks to the store)
// and 300 scripts.
bool buildLibrary(const QString& dbPath, int tracks, int trackBytes)
{
    if (!createDataStore(dbPath))
        return false;
    return execSql(dbPath, QStringLiteral(
                               "BEGIN;"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                               "INSERT INTO 文稿数据 SELECT '通知' || i, printf('%.*c', 400, '广') FROM n;"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO 背景音乐 SELECT i, printf('曲目 %05d', i), 'mp3', '03：20', randomblob(%2) FROM n;"
                               "COMMIT;")
                               .arg(tracks)
                               .arg(trackBytes));
}

// Milliseconds the sqlite3 command line takes for that SQL on the store, process start included.
double sqliteCliMs(const QString& dbPath, const QString& sql, QByteArray* output = nullptr)
{
    QProcess cli;
    QElapsedTimer t;
    t.start();
    cli.start(QStringLiteral("sqlite3"), {dbPath, sql});
    if (!cli.waitForFinished(600000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (output)
        *output = cli.readAllStandardOutput();
    return ms;
}

double openMs(const QString& dbPath, bool* opened)
{
    Connection connection;
    QElapsedTimer t;
    t.start();
    *opened = connection.openDatabase(dbPath, QString());
    return double(t.nsecsElapsed()) / 1e6;
}

// The same check as the console's, as SQL for the command line.
const QString kCheckSql = QStringLiteral(
    "PRAGMA cell_size_check = ON; PRAGMA table_info(文稿数据); PRAGMA table_info(背景音乐);"
    "PRAGMA index_list(文稿数据); PRAGMA index_list(背景音乐);"
    "PRAGMA index_info(sqlite_autoindex_文稿数据_1);"
    "SELECT count(*) FROM 文稿数据 NOT INDEXED;"
    "SELECT count(*) FROM 文稿数据 INDEXED BY sqlite_autoindex_文稿数据_1 WHERE rowid IS NOT NULL;"
    "SELECT count(*) FROM 背景音乐 NOT INDEXED;");

struct Library {
    QString label;
    QString dir;
    int tracks;
    int trackBytes;
};

void reportCheck(const std::vector<const Library*>& libraries)
{
    std::printf("-- the check of a store when it is opened (warm file cache, median of 9)\n");
    std::vector<double> figures;
    for (const Library* library : libraries) {
        const QString db = library->dir + QStringLiteral("/Data.db");
        std::vector<double> ours, cliSame, cliQuick, cliNothing;
        bool opened = true;
        for (int i = 0; i < 9; ++i) {
            bool ok = false;
            ours.push_back(openMs(db, &ok));
            opened = opened && ok;
            cliNothing.push_back(sqliteCliMs(db, QStringLiteral("SELECT 1;")));
            cliSame.push_back(sqliteCliMs(db, kCheckSql));
            if (i < 3)
                cliQuick.push_back(sqliteCliMs(db, QStringLiteral("PRAGMA quick_check;")));
        }
        figures.push_back(median(ours));
        const double base = median(cliNothing);
        std::printf("%s: console's open with its check %.2f ms%s; sqlite3 command line: the same check "
                    "%.2f ms, PRAGMA quick_check %.1f ms (each less its own start, %.1f ms)\n",
                    qPrintable(library->label), figures.back(), opened ? "" : " (REFUSED)",
                    median(cliSame) - base, median(cliQuick) - base, base);
    }
    const double target = 10.0;
    std::printf("check on the 1 GB library of 1000 tracks: %.2f ms (target <= %.0f ms): %s\n", figures[1],
                target, verdict(figures[1] <= target));
    const double growth = figures[1] / figures[0];
    std::printf("check, 1000 tracks holding 1 GB against 10 MB: %.2fx (target <= 1.5x: it does not grow "
                "with the stored audio): %s\n",
                growth, verdict(growth <= 1.5));
}

// One first start of the console on the library with an empty music folder.
double firstStartMs(const Library& library, bool* complete, bool keepFolder = false)
{
    const QString folder = library.dir + QStringLiteral("/BKMusic");
    QDir(folder).removeRecursively();
    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    const Services services = testServices(&presenter, &shutdown, &clock);
    createGlobals(services);
    double ms = -1;
    {
        auto window = std::make_unique<MainWindow>(library.dir, services);
        QElapsedTimer t;
        t.start();
        const bool started = window->start();
        ms = double(t.nsecsElapsed()) / 1e6;
        *complete = started && presenter.messages.isEmpty()
            && QDir(folder).entryList(QDir::Files).size() == library.tracks;
        window->close();
    }
    releaseGlobals();
    if (!keepFolder)
        QDir(folder).removeRecursively();
    return ms;
}

double cliExportMs(const Library& library, bool* complete)
{
    const QString out = library.dir + QStringLiteral("/export");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const double ms = sqliteCliMs(library.dir + QStringLiteral("/Data.db"),
                                  QStringLiteral("SELECT sum(writefile('%1/' || 音乐名称 || '.' || 文件后缀, 背景音乐)) "
                                                 "FROM 背景音乐;")
                                      .arg(out));
    *complete = ms >= 0 && QDir(out).entryList(QDir::Files).size() == library.tracks;
    QDir(out).removeRecursively();
    return ms;
}

// A start of the console on the library whose music folder is already filled, and the part of it
// that opening the store with its check takes.
void reportStart(const Library& library)
{
    bool complete = false;
    firstStartMs(library, &complete, /*keepFolder=*/true);
    std::vector<double> starts, opens;
    for (int round = 0; round < 5; ++round) {
        ScriptedPresenter presenter;
        RecordingShutdown shutdown;
        ManualClock clock;
        const Services services = testServices(&presenter, &shutdown, &clock);
        createGlobals(services);
        {
            auto window = std::make_unique<MainWindow>(library.dir, services);
            QElapsedTimer t;
            t.start();
            complete = window->start() && complete;
            starts.push_back(double(t.nsecsElapsed()) / 1e6);
            window->close();
        }
        releaseGlobals();
        bool opened = false;
        opens.push_back(openMs(library.dir + QStringLiteral("/Data.db"), &opened));
    }
    QDir(library.dir + QStringLiteral("/BKMusic")).removeRecursively();
    const double share = median(opens) / median(starts);
    std::printf("start-up, %s, music folder filled: %.0f ms%s, of which opening the store with its check "
                "%.1f ms = %.0f%% (target <= 10%%): %s\n",
                qPrintable(library.label), median(starts), complete ? "" : " (INCOMPLETE)", median(opens),
                share * 100, verdict(share <= 0.10));
}

void reportFirstStart(const Library& library)
{
    std::vector<double> ours, cli;
    bool oursComplete = true, cliComplete = true;
    // Each run starts with the previous one's files written out, so neither pays for the other's,
    // and the two take turns at going first.
    for (int round = 0; round < 5; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            bool ok = false;
            ::sync();
            if ((round + turn) % 2 == 0) {
                cli.push_back(cliExportMs(library, &ok));
                cliComplete = cliComplete && ok;
            } else {
                ours.push_back(firstStartMs(library, &ok));
                oursComplete = oursComplete && ok;
            }
        }
    }
    const double ratio = median(ours) / median(cli);
    std::printf("first start, %s, empty music folder: console %.0f ms%s (whole start-up, window shown); "
                "sqlite3 writefile() export %.0f ms%s; %.2fx (target <= 1.5x): %s\n",
                qPrintable(library.label), median(ours), oursComplete ? "" : " (INCOMPLETE)", median(cli),
                cliComplete ? "" : " (INCOMPLETE)", ratio, verdict(ratio <= 1.5 && oursComplete));
}

void run()
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::printf("the sqlite3 command line is not installed; skipped\n");
        return;
    }
    const QString parent = qEnvironmentVariableIsSet("CORVALA_BENCH_DIR")
        ? qEnvironmentVariable("CORVALA_BENCH_DIR")
        : QDir::tempPath();
    QTemporaryDir base(parent + QStringLiteral("/corvala-store-bench-XXXXXX"));
    const double freeGB = double(QStorageInfo(base.path()).bytesAvailable()) / 1e9;
    std::printf("work dir %s, %.1f GB free\n", qPrintable(base.path()), freeGB);
    if (freeGB < 4.5) {
        std::printf("not enough free space for two 1 GB libraries and their copies; skipped\n");
        return;
    }
    const Library libraries[] = {
        {QStringLiteral("1000 x 10 KB"), base.path() + QStringLiteral("/small"), 1000, 10 * 1024},
        {QStringLiteral("1000 x 1 MB"), base.path() + QStringLiteral("/big"), 1000, 1024 * 1024},
        {QStringLiteral("10000 x 100 KB"), base.path() + QStringLiteral("/many"), 10000, 100 * 1024},
    };
    for (const Library& library : libraries) {
        QDir().mkpath(library.dir);
        if (!buildLibrary(library.dir + QStringLiteral("/Data.db"), library.tracks, library.trackBytes)) {
            std::printf("could not build the library %s\n", qPrintable(library.label));
            return;
        }
    }
    // The libraries' bytes reach the disk before anything is timed, so no figure pays for them.
    ::sync();
    reportCheck({&libraries[0], &libraries[1], &libraries[2]});
    reportStart(libraries[2]);
    std::printf("-- the first start writes every track into the music folder (median of 5, taking turns)\n");
    reportFirstStart(libraries[1]);
    reportFirstStart(libraries[2]);
    std::fflush(stdout);
}

const BenchRegistrar registrar("store", run);

} // namespace

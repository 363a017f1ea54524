// The music library as it grows: reloading the list, moving a track and deleting one, each with
// the first, a middle and the last row selected, at 100, 1,000 and 10,000 tracks of 100 KB with
// their files already in the music folder. Each figure stands beside the sqlite3 command line
// running the same statements on the same store, and the growth per tenfold library is printed
// (a list that grows linearly takes about 10x).
#include "Bench.h"

#include "app/MainWindow.h"
#include "core/AppState.h"
#include "core/MediaController.h"
#include "support/Console.h"
#include "ui/Controls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kTrackBytes = 100 * 1024;
constexpr int kSizes[] = {100, 1000, 10000};

// Targets: a tenfold library costs at most this many times as much (linear is 10x), and the
// console's whole handler, list included, takes at most this many times the sqlite3 command
// line's run of the same statements (which prints the list to nowhere).
constexpr double kGrowthTarget = 12.0;
constexpr double kCliRatioTarget = 4.0;

QString trackName(int i)
{
    return QStringLiteral("曲目 %1").arg(i, 5, 10, QLatin1Char('0'));
}

// Audio-like bytes of a track: not all zero, distinct per track.
QByteArray trackBytes(int mark)
{
    QByteArray bytes(kTrackBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < kTrackBytes; ++i)
        bytes[i] = char((i * 37 + mark) & 0xff);
    return bytes;
}

// Stores `count` tracks with ids 1..count into the store and writes each one's file into the
// music folder, as a start of the console would have left them.
bool buildLibrary(const TempRunDir& run, int count)
{
    if (!QDir().mkpath(run.musicFolder()))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(run.dataStorePath().toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) "
                                 "VALUES (?, ?, 'wav', '01：10', ?)",
                                 -1, &stmt, nullptr)
        == SQLITE_OK;
    for (int i = 1; ok && i <= count; ++i) {
        const QByteArray bytes = trackBytes(i);
        const QString name = trackName(i);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, i);
        sqlite3_bind_text(stmt, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 3, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        QFile file(run.musicFolder() + name + QStringLiteral(".wav"));
        ok = ok && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// Milliseconds the sqlite3 command line takes to run the script on the store, its output
// thrown away; -1 when it did not run.
double cliMs(const QString& dbPath, const QString& script)
{
    QProcess sqlite;
    sqlite.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    sqlite.start(QStringLiteral("sqlite3"), {dbPath});
    if (!sqlite.waitForStarted())
        return -1;
    sqlite.write(script.toUtf8());
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

// What a reload asks of the store: the count and the list without the audio.
const QString kListSql = QStringLiteral("SELECT COUNT(*) FROM 背景音乐;\n"
                                        "SELECT rowid, id, 音乐名称, 文件后缀, 音轨长度 FROM 背景音乐 "
                                        "ORDER BY id ASC;\n");

QString sameTrack(const QString& name)
{
    return QStringLiteral("IFNULL(音乐名称, '') = %1 AND IFNULL(文件后缀, '') = 'wav'").arg(quoted(name));
}

// A move's statements: both ids read, then swapped, in one transaction; then the reload's.
QString moveSql(const QString& name, qint64 id, const QString& other, qint64 otherId)
{
    return QStringLiteral("BEGIN;\n")
        + QStringLiteral("SELECT id FROM 背景音乐 WHERE %1 ORDER BY id;\n").arg(sameTrack(name))
        + QStringLiteral("SELECT id FROM 背景音乐 WHERE %1 ORDER BY id;\n").arg(sameTrack(other))
        + QStringLiteral("UPDATE 背景音乐 SET id = %1 WHERE %2;\n").arg(otherId).arg(sameTrack(name))
        + QStringLiteral("UPDATE 背景音乐 SET id = %1 WHERE %2;\n").arg(id).arg(sameTrack(other))
        + QStringLiteral("COMMIT;\n") + kListSql;
}

QString deleteSql(const QString& name)
{
    return QStringLiteral("DELETE FROM 背景音乐 WHERE %1;\n").arg(sameTrack(name)) + kListSql;
}

// The stored id of a track, read outside the console.
qint64 storedId(const QString& dbPath, const QString& name)
{
    sqlite3* db = nullptr;
    qint64 id = -1;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = name.toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT id FROM 背景音乐 WHERE 音乐名称 = ?", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                id = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return id;
}

double timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

enum Operation { Reload, Move, Delete };
const char* const kOperationNames[] = {"reload", "move", "delete"};
enum Place { First, Middle, Last };
const char* const kPlaceNames[] = {"first", "middle", "last"};

struct Figure {
    double console = -1;  // median ms
    double cli = -1;      // median ms of the same statements in the sqlite3 command line
};

// Runs one operation with the row at that place selected, a few rounds; median figures.
Figure measure(Console& c, Operation operation, Place place, int rounds)
{
    MainWindow& w = c.w();
    ListView* list = w.超级列表框1;
    const QString db = c.run.dataStorePath();
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        const int rows = list->rowCount();
        const int row = place == First ? 0 : place == Middle ? rows / 2 : rows - 1;
        list->setSelectedRow(row);
        if (operation == Reload) {
            ours.push_back(timed([] { appState().mediaController->loadMusicLibrary(); }));
            theirs.push_back(cliMs(db, kListSql));
        } else if (operation == Move) {
            // The first row moves down, the others up; the next round moves it back.
            const bool up = place != First;
            const int neighbour = up ? row - 1 : row + 1;
            const QString name = list->cellText(row, 2), other = list->cellText(neighbour, 2);
            ours.push_back(timed([&] { (up ? w.按钮_上移 : w.按钮_下移)->click(); }));
            // The sqlite3 command line swaps them back with the same statements.
            theirs.push_back(cliMs(db, moveSql(name, storedId(db, name), other, storedId(db, other))));
        } else {
            const QString name = list->cellText(row, 2);
            ours.push_back(timed([&] { w.按钮_删除音乐->click(); }));
            // The command line deletes the track that now stands at that place.
            const int after = list->rowCount();
            const int next = place == First ? 0 : place == Middle ? after / 2 : after - 1;
            theirs.push_back(cliMs(db, deleteSql(list->cellText(next, 2))));
            appState().mediaController->loadMusicLibrary();
        }
    }
    return {median(ours), median(theirs)};
}

void runLibraryBench()
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::printf("  the sqlite3 command line is not installed; nothing to compare with\n");
        return;
    }
    const double freeGB = double(QStorageInfo(QDir::tempPath()).bytesAvailable()) / 1e9;
    if (freeGB < 3.0) {
        std::printf("  %.1f GB free in %s; the 10,000-track library needs about 2.2 GB; skipped\n", freeGB,
                    qPrintable(QDir::tempPath()));
        return;
    }
    // figures[size][operation][place]
    Figure figures[3][3][3];
    for (int s = 0; s < 3; ++s) {
        const int count = kSizes[s];
        Console c([&](TempRunDir& run) {
            if (!buildLibrary(run, count))
                std::printf("  could not build the library of %d tracks\n", count);
        });
        if (!c.start() || c.w().超级列表框1->rowCount() != count) {
            std::printf("  the console did not start on the library of %d tracks\n", count);
            return;
        }
        const int rounds = count >= 10000 ? 5 : 11;
        std::printf("  %d tracks of 100 KB, files in the folder (median of %d; sqlite3 command line beside):\n",
                    count, rounds);
        for (int op = 0; op < 3; ++op) {
            for (int p = 0; p < 3; ++p) {
                const Figure f = measure(c, Operation(op), Place(p), rounds);
                figures[s][op][p] = f;
                const double ratio = f.cli > 0 ? f.console / f.cli : -1;
                std::printf("    %-6s with the %-6s row selected: %8.1f ms; sqlite3 %6.1f ms; %5.2fx "
                            "(target <= %.0fx: %s)\n",
                            kOperationNames[op], kPlaceNames[p], f.console, f.cli, ratio, kCliRatioTarget,
                            verdict(ratio > 0 && ratio <= kCliRatioTarget));
                std::fflush(stdout);
            }
        }
    }
    std::printf("  growth per tenfold library (linear is about 10x; target <= %.0fx):\n", kGrowthTarget);
    for (int op = 0; op < 3; ++op) {
        for (int p = 0; p < 3; ++p) {
            std::printf("    %-6s, %-6s row:", kOperationNames[op], kPlaceNames[p]);
            for (int s = 1; s < 3; ++s) {
                const double growth = figures[s][op][p].console / figures[s - 1][op][p].console;
                std::printf("  %d -> %d tracks %6.1fx (%s)", kSizes[s - 1], kSizes[s], growth,
                            verdict(growth <= kGrowthTarget));
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
}

const BenchRegistrar registrar("library", runLibraryBench);

}  // namespace

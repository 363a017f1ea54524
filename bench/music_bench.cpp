// The music library at scale: a thousand tracks of 1 MB stored in the data store. Prints how long
// a reload and a move take with the files in the music folder, and the resident memory with the
// library loaded. The first start that writes the whole folder is set against sqlite3's own export
// in the "store" section.
#include "Bench.h"

#include "app/Globals.h"
#include "app/MainWindow.h"
#include "core/AppState.h"
#include "core/MediaController.h"
#include "music/MusicPanel.h"
#include "support/TestSupport.h"
#include "ui/Controls.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int kTracks = 1000;

// A WAV file of that size: a 16-bit mono 44.1 kHz header and a saw tone, marked by its number.
QByteArray wavOfSize(qint64 size, int mark)
{
    QByteArray bytes(size, '\0');
    char* p = bytes.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, p + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, p + at); };
    memcpy(p, "RIFF", 4);
    put32(4, quint32(size - 8));
    memcpy(p + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 44100);
    put32(28, 88200);
    put16(32, 2);
    put16(34, 16);
    memcpy(p + 36, "data", 4);
    put32(40, quint32(size - 44));
    for (qint64 i = 44; i + 1 < size; i += 2)
        put16(int(i), quint16((i * 37 + mark) & 0x3fff));
    return bytes;
}

// A data store at that path with kTracks tracks of that size each.
bool buildLibrary(const QString& dbPath, qint64 trackSize)
{
    if (!createDataStore(dbPath))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO 背景音乐 (id, 音乐名称, 文件后缀, 音轨长度, 背景音乐) VALUES (?, ?, 'wav', ?, ?)",
                       -1, &stmt, nullptr);
    bool ok = stmt != nullptr;
    for (int i = 1; ok && i <= kTracks; ++i) {
        const QByteArray bytes = wavOfSize(trackSize, i);
        const QByteArray name = QStringLiteral("曲目 %1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        const QByteArray duration = MusicPanel::durationText(double(trackSize) / 88200).toUtf8();
        sqlite3_reset(stmt);
        sqlite3_bind_int64(stmt, 1, i);
        sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, duration.constData(), int(duration.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(stmt, 4, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(stmt) == SQLITE_DONE;
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// Resets the peak resident figure, so a later peak belongs to what ran since.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A started console on a run directory, with the test services (silent sinks, answered dialogs).
struct BenchConsole {
    explicit BenchConsole(const QString& runDir)
    {
        services = testServices(&presenter, &shutdown, &clock);
        createGlobals(services);
        window = std::make_unique<MainWindow>(runDir, services);
    }
    ~BenchConsole()
    {
        window->close();
        window.reset();
        releaseGlobals();
    }
    bool start() { return window->start(); }

    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    Services services;
    std::unique_ptr<MainWindow> window;
};

struct Spread {
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

Spread timeReloads(int rounds)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        appState().mediaController->loadMusicLibrary();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return spreadOf(ms);
}

Spread timeMoves(MainWindow& w)
{
    std::vector<double> ms;
    for (int row = 1; row < kTracks; row += 50) {
        w.超级列表框1->setSelectedRow(row);
        QElapsedTimer t;
        t.start();
        w.按钮_上移->click();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        w.超级列表框1->setSelectedRow(row);
        t.restart();
        w.按钮_下移->click();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return spreadOf(ms);
}

void run()
{
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/corvala-music-bench-XXXXXX"));
    const QString root = base.path();
    const double freeGB = double(QStorageInfo(root).bytesAvailable()) / 1e9;
    std::printf("work dir %s, %.1f GB free\n", qPrintable(root), freeGB);
    if (freeGB < 4.0) {
        std::printf("not enough free space for the 1 GB library (needs about 3.5 GB); skipped\n");
        return;
    }
    const QString emptyRun = root + "/empty", bigRun = root + "/big", smallRun = root + "/small";
    for (const QString& d : {emptyRun, bigRun, smallRun})
        QDir().mkpath(d);
    if (!createDataStore(emptyRun + "/Data.db") || !buildLibrary(bigRun + "/Data.db", 1 << 20)
        || !buildLibrary(smallRun + "/Data.db", 10 << 10)) {
        std::printf("could not build the libraries\n");
        return;
    }

    double emptyRss = 0;
    {
        BenchConsole c(emptyRun);
        if (!c.start()) {
            std::printf("the console did not start on an empty library\n");
            return;
        }
        timeReloads(3);
        emptyRss = currentResidentMB();
        std::printf("empty library: resident %.1f MB\n", emptyRss);
    }

    double bigReload = 0;
    {
        resetPeak();
        BenchConsole c(bigRun);
        if (!c.start()) {
            std::printf("the console did not start on the 1 GB library\n");
            return;
        }
        const double rss = currentResidentMB();
        const Spread reload = timeReloads(21);
        const Spread move = timeMoves(*c.window);
        bigReload = reload.median;
        std::printf("1000 x 1 MB, files present: reload median %.1f ms (target < 50 ms: %s), max %.1f ms\n",
                    reload.median, verdict(reload.median < 50), reload.max);
        std::printf("1000 x 1 MB, files present: move (with its reload) median %.1f ms (target < 50 ms: %s), "
                    "max %.1f ms; the store's part about %.1f ms\n",
                    move.median, verdict(move.median < 50), move.max, move.median - reload.median);
        std::printf("1000 x 1 MB loaded: resident %.1f MB, %.1f MB above the empty library (target < 50 MB: %s); "
                    "peak %.1f MB\n",
                    rss, rss - emptyRss, verdict(rss - emptyRss < 50), peakResidentMB());
    }

    {
        BenchConsole c(smallRun);
        if (!c.start()) {
            std::printf("the console did not start on the 10 MB library\n");
            return;
        }
        const Spread reload = timeReloads(21);
        std::printf("1000 x 10 KB: reload median %.1f ms, max %.1f ms; 1 MB tracks take %.2fx (target <= 1.2x: %s)\n",
                    reload.median, reload.max, bigReload / reload.median, verdict(bigReload / reload.median <= 1.2));
    }
    std::fflush(stdout);
}

BenchRegistrar registrar("music", run);

}  // namespace

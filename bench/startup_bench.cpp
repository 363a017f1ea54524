// Start-up: from starting the console's program with an empty library to its window drawn for
// the first time, beside a minimal Qt Widgets window built in the same build and timed the same
// way. Both run on the offscreen platform; a window counts as drawn when Qt reports flushing its
// first frame (the "qt.widgets.painting" log), and the program is then ended.
#include "Bench.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <vector>

namespace {

constexpr double kRatioTarget = 1.3;
constexpr int kRounds = 21;

// Milliseconds from starting the program to its first flushed frame; -1 when none came.
double msToFirstFrame(const QString& program, const QString& workDir)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double ms = -1;
    while (ms < 0 && process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            if (process.readLine().startsWith("qt.widgets.painting: Flushing QRegion(")) {
                ms = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    process.kill();
    process.waitForFinished(5000);
    return ms;
}

void runStartupBench()
{
    const QString buildDir = QStringLiteral(CORVALA_BINARY_DIR);
    const QString minimal = buildDir + QStringLiteral("/corvala_minimal_window");
    // The console runs from a folder of its own holding a fresh, empty data store, as after
    // its installation.
    TempRunDir run;
    const QString console = run.file(QStringLiteral("corvala"));
    if (!QFile::copy(buildDir + QStringLiteral("/corvala"), console) || !QFile::exists(minimal)) {
        std::printf("  the console's program or the minimal window is not built in %s\n", qPrintable(buildDir));
        return;
    }
    std::vector<double> minimalRuns, consoleRuns;
    msToFirstFrame(minimal, run.path());  // both programs' files are read from disk once first
    msToFirstFrame(console, run.path());
    for (int i = 0; i < kRounds; ++i) {
        minimalRuns.push_back(msToFirstFrame(minimal, run.path()));
        consoleRuns.push_back(msToFirstFrame(console, run.path()));
        QDir(run.musicFolder()).removeRecursively();  // each start creates the folder anew
    }
    const double m = median(minimalRuns), c = median(consoleRuns);
    const double ratio = m > 0 && c > 0 ? c / m : -1;
    std::printf("  start to first drawn frame, median of %d alternating runs:\n", kRounds);
    std::printf("    minimal Qt Widgets window:       %6.1f ms\n", m);
    std::printf("    console, empty library:          %6.1f ms\n", c);
    std::printf("    console / minimal window:        %6.2fx (target <= %.1fx: %s)\n", ratio, kRatioTarget,
                verdict(ratio > 0 && ratio <= kRatioTarget));
    std::fflush(stdout);
}

const BenchRegistrar registrar("startup", runStartupBench);

}  // namespace

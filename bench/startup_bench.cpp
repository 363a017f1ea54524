// Start-up: from starting the console's program with an empty library to its window drawn for
// the first time, beside a minimal Qt Widgets window built in the same build and timed the same
// way. Both run on the offscreen platform; a window counts as drawn when Qt reports flushing its
// first frame (the "qt.widgets.painting" log), and the program is then ended. At that moment the
// program's time on the processor (its main thread, and all its threads) and its page faults are
// read from /proc, which tells work from waiting: on a loaded machine the wall-clock figures
// wander while these stay put.
#include "Bench.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kRatioTarget = 1.3;
constexpr int kRounds = 21;

struct FirstFrame {
    double ms = -1;          // start to first flushed frame; -1 when none came
    double mainCpuMs = -1;   // the main thread's time on the processor by then
    double allCpuMs = -1;    // all threads' (those still running, and those ended)
    double pageFaults = -1;  // minor page faults of the whole program
};

// Nanoseconds a task has run on the processor (the first field of its schedstat); -1 if unread.
double onCpuNs(const QString& schedstat)
{
    QFile file(schedstat);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double ns = file.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? ns : -1;
}

void readProgramFigures(qint64 pid, FirstFrame& frame)
{
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    frame.mainCpuMs = onCpuNs(proc + QStringLiteral("/task/%1/schedstat").arg(pid)) / 1e6;
    // The threads' own times, and the times of threads that have ended, from the process's stat:
    // utime and stime (fields 14 and 15) count every thread, ended or not, in clock ticks.
    double threads = 0;
    for (const QString& task : QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads += qMax(0.0, onCpuNs(proc + QStringLiteral("/task/") + task + QStringLiteral("/schedstat")));
    QFile stat(proc + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return;
    // Fields after the command name (which may hold blanks), counted from field 3.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    frame.pageFaults = fields.value(10 - 3).toDouble();
    const double ticks = fields.value(14 - 3).toDouble() + fields.value(15 - 3).toDouble();
    frame.allCpuMs = qMax(threads / 1e6, ticks * 1000.0 / double(sysconf(_SC_CLK_TCK)));
}

FirstFrame firstFrame(const QString& program, const QString& workDir)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    FirstFrame frame;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    while (frame.ms < 0 && process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            if (process.readLine().startsWith("qt.widgets.painting: Flushing QRegion(")) {
                frame.ms = double(timer.nsecsElapsed()) / 1e6;
                readProgramFigures(process.processId(), frame);
                break;
            }
        }
    }
    process.kill();
    process.waitForFinished(5000);
    return frame;
}

struct Medians {
    double ms, mainCpuMs, allCpuMs, pageFaults;
};

Medians mediansOf(const std::vector<FirstFrame>& runs)
{
    std::vector<double> ms, mainCpu, allCpu, faults;
    for (const FirstFrame& f : runs) {
        ms.push_back(f.ms);
        mainCpu.push_back(f.mainCpuMs);
        allCpu.push_back(f.allCpuMs);
        faults.push_back(f.pageFaults);
    }
    return {median(ms), median(mainCpu), median(allCpu), median(faults)};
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
    std::vector<FirstFrame> minimalRuns, consoleRuns;
    firstFrame(minimal, run.path());  // both programs' files are read from disk once first
    firstFrame(console, run.path());
    for (int i = 0; i < kRounds; ++i) {
        minimalRuns.push_back(firstFrame(minimal, run.path()));
        consoleRuns.push_back(firstFrame(console, run.path()));
        QDir(run.musicFolder()).removeRecursively();  // each start creates the folder anew
    }
    const Medians m = mediansOf(minimalRuns), c = mediansOf(consoleRuns);
    const double ratio = m.ms > 0 && c.ms > 0 ? c.ms / m.ms : -1;
    std::printf("  start to first drawn frame, median of %d alternating runs:\n", kRounds);
    std::printf("    minimal Qt Widgets window:       %6.1f ms\n", m.ms);
    std::printf("    console, empty library:          %6.1f ms\n", c.ms);
    std::printf("    console / minimal window:        %6.2fx (target <= %.1fx: %s)\n", ratio, kRatioTarget,
                verdict(ratio > 0 && ratio <= kRatioTarget));
    std::printf("  by then, median of the same runs:   minimal window   console\n");
    std::printf("    main thread on the processor:    %6.1f ms      %6.1f ms\n", m.mainCpuMs, c.mainCpuMs);
    std::printf("    all threads on the processor:    %6.1f ms      %6.1f ms\n", m.allCpuMs, c.allCpuMs);
    std::printf("    page faults:                     %6.0f         %6.0f\n", m.pageFaults, c.pageFaults);
    std::fflush(stdout);
}

const BenchRegistrar registrar("startup", runStartupBench);

}  // namespace

// Start-up: from starting the console's program with an empty library to its window drawn for
// the first time, beside a minimal Qt Widgets window built in the same build and timed the same
// way. The target is judged where the operator meets the console: on an X display (a private
// Xvfb server, started and ended here), the first frame being the moment the program hands its
// first drawn picture to the server (a small library loaded into each program tells it, see
// tests/support/first_frame_probe.c). Beside them, a window of the console's size and faces,
// empty and then showing its welcome text, tells what those alone cost. The same programs on the offscreen platform (no
// display server; the first frame is the first "Flushing" of Qt's painting log) follow, as
// figures only: there the fixed costs of a display are missing from both sides.
//
// At the first frame the program's time on the processor (its main thread, and all its threads)
// and its page faults are read from /proc, which tells work from waiting: on a loaded machine the
// wall-clock figures wander while these stay put.
#include "Bench.h"

#include "support/TestSupport.h"
#include "support/XServer.h"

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
    double ms = -1;          // start to first frame; -1 when none came
    double mainCpuMs = -1;   // the main thread's time on the processor by then
    double allCpuMs = -1;    // all threads' (those still running, and those ended)
    double pageFaults = -1;  // minor page faults of the whole program
};

// Where the programs draw, and how their first frame is told.
struct Platform {
    QProcessEnvironment environment;
    QByteArray firstFrameLine;  // the start of the line the program writes to its standard error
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

FirstFrame firstFrame(const QString& program, const QStringList& args, const QString& workDir,
                      const Platform& platform)
{
    QProcess process;
    process.setProcessEnvironment(platform.environment);
    process.setWorkingDirectory(workDir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    FirstFrame frame;
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    while (frame.ms < 0 && process.waitForReadyRead(10000)) {
        while (process.canReadLine()) {
            if (process.readLine().startsWith(platform.firstFrameLine)) {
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

struct Program {
    const char* label;
    QString path;
    QStringList args = {};
};

// Every program started once first (their files are then read from memory), then all of them in
// turn, round after round, so that a passing load falls on each alike.
std::vector<Medians> timeAlternately(const std::vector<Program>& programs, const TempRunDir& run,
                                     const Platform& platform)
{
    std::vector<std::vector<FirstFrame>> runs(programs.size());
    for (const Program& p : programs)
        firstFrame(p.path, p.args, run.path(), platform);
    for (int i = 0; i < kRounds; ++i) {
        for (size_t p = 0; p < programs.size(); ++p)
            runs[p].push_back(firstFrame(programs[p].path, programs[p].args, run.path(), platform));
        QDir(run.musicFolder()).removeRecursively();  // each start creates the folder anew
    }
    std::vector<Medians> medians;
    for (const auto& r : runs)
        medians.push_back(mediansOf(r));
    return medians;
}

void printFigures(const std::vector<Program>& programs, const std::vector<Medians>& m)
{
    std::printf("    %-34s %10s %10s %10s %10s\n", "", "first frame", "main thread", "all threads", "page faults");
    for (size_t p = 0; p < programs.size(); ++p)
        std::printf("    %-34s %8.1f ms %8.1f ms %8.1f ms %10.0f\n", programs[p].label, m[p].ms, m[p].mainCpuMs,
                    m[p].allCpuMs, m[p].pageFaults);
}

double ratioOf(const Medians& console, const Medians& yardstick)
{
    return console.ms > 0 && yardstick.ms > 0 ? console.ms / yardstick.ms : -1;
}

void runStartupBench()
{
    const QString buildDir = QStringLiteral(CORVALA_BINARY_DIR);
    // The console runs from a folder of its own holding a fresh, empty data store, as after
    // its installation.
    TempRunDir run;
    const QString blank = buildDir + QStringLiteral("/corvala_blank_console");
    const std::vector<Program> programs = {
        {"minimal Qt Widgets window", buildDir + QStringLiteral("/corvala_minimal_window")},
        {"console's size and faces, empty", blank, {QStringLiteral("--empty")}},
        {"console's size, faces and text", blank},
        {"console, empty library", run.file(QStringLiteral("corvala"))},
    };
    const size_t minimal = 0, empty = 1, text = 2, console = 3;
    const QString probe = buildDir + QStringLiteral("/libcorvala_first_frame.so");
    if (!QFile::copy(buildDir + QStringLiteral("/corvala"), programs[console].path)
        || !QFile::exists(programs[minimal].path) || !QFile::exists(blank) || !QFile::exists(probe)) {
        std::printf("  the console's program, its yardsticks or the first-frame probe are not built in %s\n",
                    qPrintable(buildDir));
        return;
    }
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();

    XServer display;
    if (!display.start()) {
        std::printf("  on an X display: not measured (%s)\n", qPrintable(display.error()));
    } else {
        const Platform x{display.programEnvironment(system), XServer::firstFrameLine()};
        const std::vector<Medians> m = timeAlternately(programs, run, x);
        std::printf("  on an X display (private Xvfb), start to first frame, median of %d alternating runs:\n", kRounds);
        printFigures(programs, m);
        const double ratio = ratioOf(m[console], m[minimal]);
        std::printf("    console / minimal window:          %6.2fx (target <= %.1fx: %s)\n", ratio, kRatioTarget,
                    verdict(ratio > 0 && ratio <= kRatioTarget));
        std::printf("    against the minimal window, the console's size and faces alone take %.2fx, with its\n"
                    "    welcome text %.2fx: %.2fx of the target is left for its ~100 controls, its store,\n"
                    "    its voices and its players\n",
                    ratioOf(m[empty], m[minimal]), ratioOf(m[text], m[minimal]),
                    kRatioTarget - ratioOf(m[text], m[minimal]));
    }

    Platform offscreen{system, "qt.widgets.painting: Flushing QRegion("};
    offscreen.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    offscreen.environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    const std::vector<Medians> m = timeAlternately(programs, run, offscreen);
    std::printf("  offscreen (no display server), start to first frame, median of %d alternating runs:\n", kRounds);
    printFigures(programs, m);
    std::printf("    console / minimal window:          %6.2fx\n", ratioOf(m[console], m[minimal]));
    std::fflush(stdout);
}

const BenchRegistrar registrar("startup", runStartupBench);

}  // namespace

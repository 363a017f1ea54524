// What the operator waits for when a broadcast starts: the time from the click on the play button
// to the first sound at the sink, for a short and a long text, and the memory a long text costs
// while it is spoken.
#include "Bench.h"

#include "app/MainWindow.h"
#include "core/AppState.h"
#include "speech/SpeechBroadcast.h"
#include "support/Console.h"
#include "support/PulseServer.h"
#include "support/SoundMeter.h"
#include "ui/Controls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A text of about that many characters, made of ordinary announcement sentences.
QString textOf(qsizetype characters)
{
    return repeatedTo(QStringLiteral("欢迎光临本店，今天全场商品八折优惠。"), characters);
}

// A started console speaking into a measuring sink, with the first voice chosen.
struct SpeakingConsole {
    std::shared_ptr<SoundMeter> meter = std::make_shared<SoundMeter>();
    Console console;

    SpeakingConsole()
    {
        console.services.speechSink = SoundMeter::factory(meter);
        if (!console.start())
            std::printf("  the console did not start\n");
        MainWindow& w = console.w();
        if (w.组合框1->count() > 0) {
            w.组合框1->setCurrentIndex(0);
            w.speechBroadcast->onVoiceChosen();
        }
    }

    MainWindow& w() { return console.w(); }

    struct Latency {
        double firstBufferMs = -1;   // the first buffer at the sink
        double firstAudibleMs = -1;  // the first buffer with an audible sample
    };

    // From the click to the first buffer, and to the first audible sample, at the sink.
    Latency startLatency(const QString& text)
    {
        // The text has been in the editor for a while when the operator clicks: let the editor
        // lay it out first, so that the figure is the broadcast's own.
        w().编辑框1->setPlainText(text);
        processEventsFor(300);
        meter->reset();
        const long long clicked = SoundMeter::nowNs();
        w().按钮_播放->click();
        waitUntil([&] { return meter->firstAudibleNs != 0; }, 10000);
        Latency l;
        if (meter->firstBufferNs != 0)
            l.firstBufferMs = double(meter->firstBufferNs - clicked) / 1e6;
        if (meter->firstAudibleNs != 0)
            l.firstAudibleMs = double(meter->firstAudibleNs - clicked) / 1e6;
        w().按钮_停止->click();
        processEventsFor(200);
        return l;
    }
};

// The espeak-ng command line reading the same text from a file to its standard output: from the
// start of the process to the first audible sample it writes. -1 when none comes.
double commandLineFirstAudibleMs(const QString& text)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("text.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(text.toUtf8());
    file.close();
    QProcess espeak;
    const long long started = SoundMeter::nowNs();
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("cmn"), QStringLiteral("--stdout"),
                                               QStringLiteral("-f"), file.fileName()});
    QByteArray out;
    qsizetype scanned = 44;  // past the WAV header
    double ms = -1;
    while (ms < 0 && espeak.waitForReadyRead(10000)) {
        out += espeak.readAllStandardOutput();
        for (; scanned + 1 < out.size(); scanned += 2) {
            const qint16 v = qint16(quint8(out[scanned]) | (quint8(out[scanned + 1]) << 8));
            if (std::abs(int(v)) > 1000) {
                ms = double(SoundMeter::nowNs() - started) / 1e6;
                break;
            }
        }
    }
    espeak.kill();
    espeak.waitForFinished(2000);
    return ms;
}

void resetPeakResident()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

void startLatency()
{
    SpeakingConsole speaking;
    const QString shortText = textOf(10);
    const QString mediumText = textOf(1000);
    const QString longText = textOf(100000);
    speaking.startLatency(shortText);  // warm-up: the engine's first use loads its data
    std::vector<double> shortRuns, mediumRuns, longRuns, longAudible;
    for (int i = 0; i < 15; ++i) {
        shortRuns.push_back(speaking.startLatency(shortText).firstBufferMs);
        mediumRuns.push_back(speaking.startLatency(mediumText).firstBufferMs);
        const SpeakingConsole::Latency l = speaking.startLatency(longText);
        longRuns.push_back(l.firstBufferMs);
        longAudible.push_back(l.firstAudibleMs);
    }
    const double s = median(shortRuns), m = median(mediumRuns), l = median(longRuns);
    const double ratio = s > 0 ? l / s : -1;
    constexpr double kStartTargetMs = 100;
    constexpr double kRatioTarget = 1.5;
    const struct {
        const char* what;
        double ms;
    } figures[] = {{"10 characters:     ", s}, {"1,000 characters:  ", m}, {"100,000 characters:", l}};
    for (const auto& f : figures)
        std::printf("  click to first sound, %s %7.1f ms, median of %zu (target < %.0f ms: %s)\n", f.what, f.ms,
                    shortRuns.size(), kStartTargetMs, verdict(f.ms >= 0 && f.ms < kStartTargetMs));
    std::printf("  ratio 100,000/10 characters: %.2f (target < %.1f: %s); 100,000/1,000: %.2f\n", ratio,
                kRatioTarget, verdict(ratio > 0 && ratio < kRatioTarget), m > 0 ? l / m : -1);
    // The same on a sound server: from the click to the first audible sample at the sink's monitor.
    std::vector<double> heardRuns;
    PulseServer server;
    if (server.start()) {
        MonitorRecording recording(server);
        Console console;
        console.services.speechSink = server.sink();
        if (recording.start() && console.start()) {
            MainWindow& w = console.w();
            w.组合框1->setCurrentIndex(0);
            w.speechBroadcast->onVoiceChosen();
            w.编辑框1->setPlainText(longText);
            processEventsFor(300);
            for (int i = 0; i < 8; ++i) {
                const long long clicked = MonitorRecording::nowNs();
                w.按钮_播放->click();
                processEventsFor(1000);
                const long long at = recording.positionAt(clicked);
                const long long onset = sound::onset(recording.samples(), -30.0, size_t(std::max(0LL, at)));
                w.按钮_停止->click();
                processEventsFor(300);
                if (i > 0 && onset >= 0)  // the first run loads the voice
                    heardRuns.push_back(double(onset - at) * 1000.0 / PulseServer::kRate);
            }
        }
    }
    // The command line playing the same text on the same server.
    std::vector<double> commandLineHeard;
    if (server.isRunning()) {
        MonitorRecording recording(server);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("text.txt")));
        if (recording.start() && file.open(QIODevice::WriteOnly)) {
            file.write(longText.toUtf8());
            file.close();
            for (int i = 0; i < 5; ++i) {
                QProcess espeak;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("PULSE_SERVER"), server.address());
                espeak.setProcessEnvironment(env);
                const long long started = MonitorRecording::nowNs();
                espeak.start(QStringLiteral("espeak-ng"),
                             {QStringLiteral("-v"), QStringLiteral("cmn"), QStringLiteral("-f"), file.fileName()});
                processEventsFor(1500);
                espeak.kill();
                espeak.waitForFinished(2000);
                const long long at = recording.positionAt(started);
                const long long onset = sound::onset(recording.samples(), -30.0, size_t(std::max(0LL, at)));
                if (onset >= 0)
                    commandLineHeard.push_back(double(onset - at) * 1000.0 / PulseServer::kRate);
                processEventsFor(300);
            }
        }
    }
    const double heard = median(heardRuns);
    const double cliHeard = median(commandLineHeard);

    std::vector<double> commandLine;
    for (int i = 0; i < 5; ++i)
        commandLine.push_back(commandLineFirstAudibleMs(longText));
    const double audible = median(longAudible), cli = median(commandLine);
    std::printf("  click to first audible sample, 100,000 characters: %.1f ms (median of %zu); espeak-ng command "
                "line, same text, start to first audible sample: %.1f ms (median of %zu); ratio %.2f "
                "(target: under 100 ms and under the command line's: %s)\n",
                audible, longAudible.size(), cli, commandLine.size(), cli > 0 ? audible / cli : -1,
                audible >= 0 && audible < 100 && (cli < 0 || audible < cli) ? "meets" : "misses");
    std::printf("  on a sound server, click to first audible sample at its monitor, 100,000 characters: %.1f ms "
                "(median of %zu); the espeak-ng command line playing it there, start to first audible sample: "
                "%.1f ms (median of %zu); ratio %.2f (target: under 100 ms and under the command line's: %s)\n",
                heard, heardRuns.size(), cliHeard, commandLineHeard.size(), cliHeard > 0 ? heard / cliHeard : -1,
                heard >= 0 && heard < 100 && (cliHeard < 0 || heard < cliHeard) ? "meets" : "misses");
}

void memoryWhileSpeaking()
{
    SpeakingConsole speaking;
    MainWindow& w = speaking.w();
    const QString text = textOf(1000000 / 3);  // about 1 MB in UTF-8
    w.编辑框1->setPlainText(text);
    processEventsFor(500);
    const double before = currentResidentMB();
    resetPeakResident();
    w.按钮_播放->click();
    double highest = before;
    for (int i = 0; i < 60; ++i) {
        processEventsFor(100);
        highest = std::max(highest, currentResidentMB());
    }
    const bool spoke = speaking.meter->buffers > 0;
    const double peak = peakResidentMB();
    w.按钮_停止->click();
    processEventsFor(200);
    std::printf("  1 MB text (%lld characters), spoken for 6 s%s\n", (long long)text.size(),
                spoke ? "" : " (NO sound reached the sink)");
    // Speaking streams the text: what it holds beyond the text itself stays small.
    constexpr double kGrowthTargetMB = 10;
    const double growth = std::max(highest, peak) - before;
    std::printf("  resident before: %.1f MB, highest sampled while speaking: %.1f MB, peak: %.1f MB, "
                "growth: %.1f MB (target < %.0f MB: %s)\n",
                before, highest, peak, growth, kGrowthTargetMB, verdict(growth < kGrowthTargetMB));
}

const BenchRegistrar latencyBench("broadcast_start", startLatency);
const BenchRegistrar memoryBench("broadcast_memory", memoryWhileSpeaking);

}  // namespace

// What the operator waits for when a broadcast starts: the time from the click on the play button
// to the first sound at the sink, for a short and a long text, and the memory a long text costs
// while it is spoken.
#include "Bench.h"

#include "app/AppState.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "speech/SpeechBroadcast.h"
#include "support/Console.h"
#include "support/SoundMeter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <algorithm>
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

    // Milliseconds from the click to the first buffer at the sink; -1 when none came.
    double startLatencyMs(const QString& text)
    {
        // The text has been in the editor for a while when the operator clicks: let the editor
        // lay it out first, so that the figure is the broadcast's own.
        w().编辑框1->setPlainText(text);
        processEventsFor(300);
        meter->reset();
        const long long clicked = SoundMeter::nowNs();
        w().按钮_播放->click();
        const bool heard = waitUntil([&] { return meter->firstBufferNs != 0; }, 10000);
        const double ms = heard ? double(meter->firstBufferNs - clicked) / 1e6 : -1;
        w().按钮_停止->click();
        processEventsFor(200);
        return ms;
    }
};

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
    speaking.startLatencyMs(shortText);  // warm-up: the engine's first use loads its data
    std::vector<double> shortRuns, mediumRuns, longRuns;
    for (int i = 0; i < 15; ++i) {
        shortRuns.push_back(speaking.startLatencyMs(shortText));
        mediumRuns.push_back(speaking.startLatencyMs(mediumText));
        longRuns.push_back(speaking.startLatencyMs(longText));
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

// The conversion window's GUI stalls: the longest gap of a 10 ms GUI timer while the window opens
// (it reads the codec list) and from just before the click on "转换" until just after the result
// is told, in both directions; the idle GUI thread's own gaps show what the machine adds.
#include "Bench.h"
#include "GuiStallProbe.h"

#include "audio/AudioConvertWindow.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kTargetMs = 50.0;
constexpr int kRuns = 5;

const char* verdict(double ms) { return ms < kTargetMs ? "meets" : "misses"; }

void report(const char* what, const std::vector<double>& gaps)
{
    const double worst = *std::max_element(gaps.begin(), gaps.end());
    std::printf("  %-38s longest GUI timer gap %6.1f ms (median of %d runs %5.1f ms; target < %.0f ms: %s)\n",
                what, worst, int(gaps.size()), median(gaps), kTargetMs, verdict(worst));
    std::fflush(stdout);
}

void convertStallBench()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("programme.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("programme.mp3"));
    const double seconds = 120;
    if (!writeTone(wav, seconds, 44100, 2) || !writeTone(mp3, seconds, 44100, 2)) {
        std::printf("  could not write the test material\n");
        return;
    }
    std::printf("  sources: %.0f s of 44.1 kHz stereo, as wav and as mp3; the window's first codec\n", seconds);

    ScriptedPresenter presenter;
    GuiStallProbe probe;

    // The machine's own share: the GUI thread with nothing to do, over as long as a conversion.
    std::vector<double> idle;
    for (int run = 0; run < kRuns; ++run) {
        probe.start();
        GuiStallProbe::idle(800);
        idle.push_back(probe.stop());
    }
    report("idle, for comparison", idle);

    std::vector<double> opening;
    for (int run = 0; run < kRuns; ++run) {
        probe.start();
        GuiStallProbe::idle(30);
        auto window = std::make_unique<AudioConvertWindow>(&presenter);
        window->show();
        GuiStallProbe::idle(30);
        opening.push_back(probe.stop());
    }
    report("opening the window", opening);

    const struct {
        const char* what;
        int mode;
        QString source;
        const char* extension;
    } directions[] = {
        {"starting and running mp3 -> wav", 0, mp3, "wav"},
        {"starting and running wav -> mp3", 1, wav, "mp3"},
    };
    for (const auto& d : directions) {
        std::vector<double> gaps;
        double convertSeconds = 0;
        bool allConverted = true;
        for (int run = 0; run < kRuns; ++run) {
            AudioConvertWindow window(&presenter);
            window.show();
            window.组合框1->setCurrentIndex(d.mode);
            presenter.fileAnswers << d.source;
            window.按钮1->click();
            presenter.fileAnswers << dir.filePath(QStringLiteral("out-%1.%2").arg(run).arg(QLatin1String(d.extension)));
            presenter.messages.clear();

            probe.start();
            GuiStallProbe::idle(30);
            QElapsedTimer clock;
            clock.start();
            window.按钮3->click();  // returns when the conversion has ended and the result is told
            convertSeconds += clock.nsecsElapsed() / 1e9;
            GuiStallProbe::idle(30);
            gaps.push_back(probe.stop());
            allConverted = allConverted && presenter.messages.size() == 1
                && presenter.messages[0].text == QStringLiteral("音频文件转换成功!");
        }
        report(d.what, gaps);
        std::printf("  %-38s %.2f s a conversion on average%s\n", "", convertSeconds / kRuns,
                    allConverted ? "" : " (a conversion FAILED)");
        std::fflush(stdout);
    }
}

const BenchRegistrar registrar("convert_gui", convertStallBench);

} // namespace

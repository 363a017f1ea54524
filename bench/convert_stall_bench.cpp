// The conversion window's GUI stalls: the longest gap of a 10 ms GUI timer while the window opens
// (it reads the codec list) and while a conversion starts and runs, from the click on "转换" until
// the result is told, in both directions. Each is the worst of a few runs; the idle GUI thread's
// own longest gap shows what the machine adds.
#include "Bench.h"
#include "StallProbe.h"

#include "audio/AudioConvertWindow.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kSettleMs = 100;

const QString kConverted = QStringLiteral("音频文件转换成功!");

void report(const char* what, const std::vector<double>& gaps)
{
    printGuiStall(what, *std::max_element(gaps.begin(), gaps.end()));
    std::printf("    (median of %d runs %.1f ms)\n", int(gaps.size()), median(gaps));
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
    std::printf("  sources: %.0f s of 44.1 kHz stereo, as wav and as mp3; the codec the window chose itself\n",
                seconds);

    std::vector<double> idle;
    for (int run = 0; run < kRuns; ++run)
        idle.push_back(longestGuiStallMs([] {}, 800));
    std::printf("  for comparison, the idle GUI thread's longest gap: %.1f ms (median of %d runs %.1f ms)\n",
                *std::max_element(idle.begin(), idle.end()), kRuns, median(idle));

    ScriptedPresenter presenter;
    std::vector<double> opening;
    for (int run = 0; run < kRuns; ++run) {
        std::unique_ptr<AudioConvertWindow> window;
        opening.push_back(longestGuiStallMs(
            [&] {
                window = std::make_unique<AudioConvertWindow>(&presenter);
                window->show();
            },
            kSettleMs));
    }
    report("opening the conversion window", opening);

    const struct {
        const char* what;
        int mode;
        QString source;
        const char* extension;
    } directions[] = {
        {"starting a conversion, mp3 to wav", 0, mp3, "wav"},
        {"starting a conversion, wav to mp3", 1, wav, "mp3"},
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
            QElapsedTimer clock;
            gaps.push_back(longestGuiStallMs(
                [&] {
                    clock.start();
                    window.按钮3->click();  // returns at once; the window handles its events meanwhile
                    while (window.isConverting())
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                    convertSeconds += clock.nsecsElapsed() / 1e9;
                },
                kSettleMs));
            allConverted = allConverted && presenter.messages.size() == 1 && presenter.messages[0].text == kConverted;
        }
        report(d.what, gaps);
        std::printf("    (%.2f s a conversion on average%s)\n", convertSeconds / kRuns,
                    allConverted ? "" : "; a conversion FAILED");
        std::fflush(stdout);
    }
}

const BenchRegistrar registrar("convert_gui", convertStallBench);

} // namespace

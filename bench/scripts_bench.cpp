// The script library with a large store: rebuilding the grid and the title list, and loading a
// chosen script into the editor.
#include "Bench.h"

#include "app/Globals.h"
#include "app/MainWindow.h"
#include "platform/DataStore.h"
#include "scripts/ScriptLibrary.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void runScriptsBench()
{
    constexpr int kScripts = 10000;
    constexpr int kBodyChars = 2048;

    TempRunDir run;
    {
        Connection connection;
        if (!connection.openDatabase(run.dataStorePath(), QString())) {
            std::printf("cannot open the data store\n");
            return;
        }
        const QString filler = QString(kBodyChars, QLatin1Char('x'));
        connection.inTransaction([&] {
            for (int i = 0; i < kScripts; ++i) {
                const QString title = QStringLiteral("文稿 %1").arg(i);
                connection.executeStatement(QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES (?, ?)"),
                                            {title, (title + filler).left(kBodyChars)});
            }
            return true;
        });
    }

    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    const Services services = testServices(&presenter, &shutdown, &clock);
    createGlobals(services);
    {
        MainWindow window(run.path(), services);
        if (!window.start()) {
            std::printf("the console did not start\n");
            releaseGlobals();
            return;
        }
        ScriptLibrary& scripts = *window.scriptLibrary;

        std::vector<double> reloads;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            scripts.reloadScriptList();
            reloads.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("reloadScriptList, %d scripts of %d characters: median %.1f ms (target under 200 ms: %s), "
                    "worst %.1f ms; %d titles listed\n",
                    kScripts, kBodyChars, median(reloads), verdict(median(reloads) < 200),
                    *std::max_element(reloads.begin(), reloads.end()), window.组合框3->count());

        std::vector<double> loads;
        for (int index : {0, kScripts / 2, kScripts - 1, 1234, 8765}) {
            window.组合框3->setCurrentIndex(index);
            QElapsedTimer timer;
            timer.start();
            scripts.onTitleChosen(index);
            loads.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("loading a chosen title into the editor: median %.2f ms (target under 5 ms: %s), worst %.2f ms; "
                    "editor holds %lld characters\n",
                    median(loads), verdict(median(loads) < 5), *std::max_element(loads.begin(), loads.end()),
                    static_cast<long long>(window.编辑框1->toPlainText().size()));
        window.close();
    }
    releaseGlobals();
}

const BenchRegistrar registrar("scripts", runScriptsBench);

} // namespace

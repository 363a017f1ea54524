// The program from its entry point: a data store that cannot be opened ends it at once with its
// message, and a normal run ends with code 0 when the window is closed, whatever is under way.
#include "app/AppState.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "platform/DataStore.h"
#include "platform/SpeechEngine.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kNoStoreMessage = QStringLiteral("操作错误，数据库不存在，无法运行本工具！");

struct ProgramRun {
    explicit ProgramRun(bool withDataStore) : dir(withDataStore)
    {
        services = testServices(&presenter, &shutdown, &clock);
    }
    TempRunDir dir;
    ScriptedPresenter presenter;
    RecordingShutdown shutdown;
    ManualClock clock;
    Services services;
};

MainWindow* shownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Runs the action once the message loop of programEntry runs with the main window shown. The
// returned timer watches for that moment; it ends with the test.
std::unique_ptr<QTimer> whenRunning(const std::function<void(MainWindow&)>& action)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        MainWindow* window = shownMainWindow();
        if (!window || QThread::currentThread()->loopLevel() < 1)
            return;
        timer->stop();
        action(*window);
    });
    timer->start();
    return poll;
}

} // namespace

TEST(ProgramEntry, DataStoreThatCannotBeOpenedEndsTheProgramWithItsMessage)
{
    struct Case {
        const char* what;
        QByteArray storeBytes;  // empty: no store at all
    };
    const Case cases[] = {
        {"missing", QByteArray()},
        {"not a database", QByteArray("This is a text file, not a data store.\n").repeated(40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run(false);
        if (!c.storeBytes.isEmpty()) {
            QFile store(run.dir.dataStorePath());
            ASSERT_TRUE(store.open(QIODevice::WriteOnly));
            store.write(c.storeBytes);
        }
        bool windowSeen = true;
        run.presenter.whileOpen = [&] { windowSeen = shownMainWindow() != nullptr; };

        EXPECT_EQ(programEntry(run.services, run.dir.path()), 0);

        ASSERT_EQ(run.presenter.messages.size(), 1);
        EXPECT_EQ(run.presenter.messages[0].text, kNoStoreMessage);
        EXPECT_EQ(run.presenter.messages[0].flags, 16);
        EXPECT_FALSE(windowSeen);
        EXPECT_FALSE(QDir(run.dir.path() + QStringLiteral("/BKMusic")).exists());
        // The exit clean-up ran.
        EXPECT_EQ(appState().mediaController, nullptr);
        EXPECT_EQ(appState().speechEngine, nullptr);
        EXPECT_TRUE(appState().musicFolder.isEmpty());
        EXPECT_EQ(shownMainWindow(), nullptr);
    }
}

TEST(ProgramEntry, ClosingTheWindowEndsTheRunWithCodeZero)
{
    struct Case {
        const char* what;
        bool speaking;
    };
    const Case cases[] = {{"idle", false}, {"while speaking", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run(true);
        bool ran = false;
        bool timerActiveAfterClose = true;
        bool storeOpenBeforeClose = false;
        bool storeOpenAfterClose = true;
        const auto watch = whenRunning([&](MainWindow& w) {
            ran = true;
            // An armed shutdown check.
            w.时钟1->setInterval(10000);
            w.时钟1->start();
            storeOpenBeforeClose = w.数据库连接1->isOpen();
            if (c.speaking) {
                appState().spokenText = QStringLiteral("欢迎光临，本店今日全场八折。").repeated(30);
                appState().isSpeaking = 1;
                appState().speechEngine->speak(0, appState().spokenText, w.标签1);
            }
            w.close();
            timerActiveAfterClose = w.时钟1->isActive();
            storeOpenAfterClose = w.数据库连接1->isOpen();
        });

        EXPECT_EQ(programEntry(run.services, run.dir.path()), 0);

        EXPECT_TRUE(ran);
        EXPECT_TRUE(run.presenter.messages.isEmpty());
        EXPECT_TRUE(storeOpenBeforeClose);
        EXPECT_FALSE(timerActiveAfterClose);
        EXPECT_FALSE(storeOpenAfterClose);
        EXPECT_TRUE(run.shutdown.requests.isEmpty());
        EXPECT_EQ(appState().speechEngine, nullptr);
        EXPECT_EQ(appState().isSpeaking, 0);
        EXPECT_EQ(shownMainWindow(), nullptr);
    }
}

// The program from its entry point: a data store that cannot be opened ends it at once with its
// message, and a normal run ends with code 0 when the window is closed, whatever is under way.
#include "app/AppState.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "platform/DataStore.h"
#include "platform/SpeechEngine.h"
#include "support/Console.h"
#include "support/SoundMeter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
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

// The operator closes the window while a script is being read from the store and a shutdown is
// armed and due, and in one case while a text is being spoken: the run ends with code 0, the
// timer asks nothing more, the store is released and the speech is silent once the run is over.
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
        ASSERT_TRUE(execSql(run.dir.dataStorePath(),
                            QStringLiteral("INSERT INTO 文稿数据 (标题, 正文) VALUES "
                                           "('早间', '欢迎光临。'), ('晚间', '谢谢惠顾。');")));
        auto speech = std::make_shared<SoundMeter>();
        run.services.speechSink = SoundMeter::factory(speech);

        bool ran = false;
        bool armed = false;
        bool readingBeforeClose = false;
        long long heardBeforeClose = 0;
        bool timerActiveAfterClose = true;
        bool recordsetOpenAfterClose = true;
        bool storeOpenAfterClose = true;
        qsizetype requestsAfterClose = -1;
        const auto watch = whenRunning([&](MainWindow& w) {
            ran = true;
            armed = armShutdownThatIsDue(w, run.clock, run.shutdown);
            readingBeforeClose = w.记录集1->openRecordset(
                QStringLiteral("SELECT 标题 FROM 文稿数据 ORDER BY 标题"), Recordset::Query);
            if (c.speaking) {
                w.编辑框1->setPlainText(QStringLiteral("欢迎光临，本店今日全场八折。").repeated(30));
                w.按钮_播放->click();
                waitUntil([&] { return speech->buffers > 0; });
                heardBeforeClose = speech->buffers;
            }
            run.shutdown.requests.clear();
            w.close();
            timerActiveAfterClose = w.时钟1->isActive();
            recordsetOpenAfterClose = w.记录集1->isOpen();
            storeOpenAfterClose = w.数据库连接1->isOpen();
            // The armed timer ticked every 20 ms; a timer left running would ask meanwhile.
            processEventsFor(200);
            requestsAfterClose = run.shutdown.requests.size();
        });

        EXPECT_EQ(programEntry(run.services, run.dir.path()), 0);

        EXPECT_TRUE(ran);
        EXPECT_TRUE(armed);
        EXPECT_TRUE(readingBeforeClose);
        EXPECT_TRUE(run.presenter.messages.isEmpty());
        EXPECT_FALSE(timerActiveAfterClose);
        EXPECT_EQ(requestsAfterClose, 0);
        EXPECT_FALSE(recordsetOpenAfterClose);
        EXPECT_FALSE(storeOpenAfterClose);
        EXPECT_TRUE(execSql(run.dir.dataStorePath(), QStringLiteral("BEGIN EXCLUSIVE; COMMIT;")));
        EXPECT_EQ(appState().speechEngine, nullptr);
        EXPECT_EQ(shownMainWindow(), nullptr);

        // Speech was under way at the close; once the run is over nothing more is played.
        if (c.speaking) {
            EXPECT_GT(heardBeforeClose, 0);
        }
        const long long heardAtEnd = speech->buffers;
        processEventsFor(300);
        EXPECT_EQ(speech->buffers, heardAtEnd);
    }
}

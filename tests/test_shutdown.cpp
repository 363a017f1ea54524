// The scheduled shutdown on the whole console: arming, the ten-second check and disarming. The
// shutdown service only records requests and the clock is set by the test. Then the real request,
// sent on a private bus of the test's own to a stand-in for logind: never on the machine's bus.
#include "core/AppState.h"
#include "support/Console.h"
#include "support/LogLines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace {

const QString kBadSetting = QStringLiteral("设置错误,无法启用定用关机功能!");

class ShutdownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.clock.current = QDateTime(QDate(2024, 5, 17), QTime(12, 0, 0));
        ASSERT_TRUE(console.start());
        // The controls sit on the third page.
        w().高级选择夹1->setCurrentIndex(2);
    }

    MainWindow& w() { return console.w(); }

    void choose(const char* hour, const char* minute, const char* second)
    {
        w().组合框4->setCurrentIndex(w().组合框4->findText(QString::fromLatin1(hour)));
        w().组合框5->setCurrentIndex(w().组合框5->findText(QString::fromLatin1(minute)));
        w().组合框6->setCurrentIndex(w().组合框6->findText(QString::fromLatin1(second)));
    }

    // Ticks the box when it is cleared (a click, so it also disarms, as the operator's would).
    void allow()
    {
        if (!w().选择框2->isChecked())
            QTest::mouseClick(w().选择框2, Qt::LeftButton);
        ASSERT_TRUE(w().选择框2->isChecked());
    }

    void arm(const char* hour, const char* minute, const char* second)
    {
        allow();
        choose(hour, minute, second);
        QTest::mouseClick(w().按钮_设置, Qt::LeftButton);
    }

    // One tick of the timer, as the timer itself raises it.
    void tick() { QMetaObject::invokeMethod(w().时钟1, "timeout"); }

    bool isArmed() { return w().时钟1->isActive() && w().时钟1->interval() == 10000; }

    void expectListsEnabled(bool enabled)
    {
        EXPECT_EQ(w().组合框4->isEnabled(), enabled);
        EXPECT_EQ(w().组合框5->isEnabled(), enabled);
        EXPECT_EQ(w().组合框6->isEnabled(), enabled);
        EXPECT_EQ(w().按钮_设置->isEnabled(), enabled);
    }

    Console console;
};

} // namespace

TEST_F(ShutdownTest, StartsIdleWithTwentyTwoOClockPreselected)
{
    EXPECT_FALSE(w().时钟1->isActive());
    EXPECT_EQ(w().组合框4->currentText(), QStringLiteral("22"));
    EXPECT_EQ(w().组合框5->currentText(), QStringLiteral("00"));
    EXPECT_EQ(w().组合框6->currentText(), QStringLiteral("00"));
    expectListsEnabled(true);
}

TEST_F(ShutdownTest, InvalidRequestShowsTheMessageAndArmsNothing)
{
    const struct {
        const char* why;
        bool ticked;
        QComboBox* MainWindow::*cleared;  // a list with no item chosen, or none
    } cases[] = {
        {"box cleared", false, nullptr},
        {"no hour", true, &MainWindow::组合框4},
        {"no minute", true, &MainWindow::组合框5},
        {"no second", true, &MainWindow::组合框6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        console.presenter.messages.clear();
        choose("22", "00", "00");
        if (w().选择框2->isChecked() != c.ticked)
            QTest::mouseClick(w().选择框2, Qt::LeftButton);
        if (c.cleared)
            (w().*c.cleared)->setCurrentIndex(-1);
        const QDateTime before = appState().shutdownAt;

        QTest::mouseClick(w().按钮_设置, Qt::LeftButton);

        ASSERT_EQ(console.presenter.messages.size(), 1);
        EXPECT_EQ(console.presenter.messages[0].text, kBadSetting);
        EXPECT_EQ(console.presenter.messages[0].flags, int(MessageError));
        EXPECT_FALSE(w().时钟1->isActive());
        expectListsEnabled(true);
        EXPECT_EQ(appState().shutdownAt, before);
    }
    EXPECT_TRUE(console.shutdown.requests.isEmpty());
}

TEST_F(ShutdownTest, ArmingTakesTodayAtTheChosenTimeAndLocksTheLists)
{
    arm("22", "30", "05");
    EXPECT_TRUE(console.presenter.messages.isEmpty());
    ASSERT_TRUE(isArmed());
    EXPECT_EQ(appState().shutdownAt, QDateTime(QDate(2024, 5, 17), QTime(22, 30, 5)));
    expectListsEnabled(false);
    // Before the moment nothing is requested.
    tick();
    EXPECT_TRUE(console.shutdown.requests.isEmpty());
}

TEST_F(ShutdownTest, MomentPastRequestsAtEveryTickEvenAfterMidnight)
{
    console.clock.current = QDateTime(QDate(2024, 5, 17), QTime(23, 0, 0));
    arm("00", "30", "00");  // earlier today: it has passed already
    ASSERT_TRUE(isArmed());
    EXPECT_EQ(appState().shutdownAt, QDateTime(QDate(2024, 5, 17), QTime(0, 30, 0)));

    tick();
    EXPECT_EQ(console.shutdown.requests, QList<int>{1});
    console.clock.current = console.clock.current.addSecs(10);
    tick();
    EXPECT_EQ(console.shutdown.requests, (QList<int>{1, 1}));
    // Past midnight the armed moment keeps its day.
    console.clock.current = QDateTime(QDate(2024, 5, 18), QTime(0, 0, 5));
    tick();
    EXPECT_EQ(console.shutdown.requests, (QList<int>{1, 1, 1}));
    EXPECT_TRUE(isArmed());
}

TEST_F(ShutdownTest, RequestComesOnlyStrictlyAfterTheMoment)
{
    arm("12", "00", "30");
    const QDateTime moment = appState().shutdownAt;
    const struct {
        qint64 msFromMoment;
        bool requests;
    } cases[] = {
        {-10000, false},
        {-1, false},
        {0, false},  // a difference of 0 s is not more than 1e-7 s
        {1, true},
        {10000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msFromMoment);
        console.shutdown.requests.clear();
        console.clock.current = moment.addMSecs(c.msFromMoment);
        tick();
        EXPECT_EQ(console.shutdown.requests.size(), c.requests ? 1 : 0);
    }
}

TEST_F(ShutdownTest, AnyClickOnTheBoxDisarms)
{
    console.clock.current = QDateTime(QDate(2024, 5, 17), QTime(23, 0, 0));
    // The click clears the box, or ticks it: both disarm.
    for (bool clickTicks : {false, true}) {
        SCOPED_TRACE(clickTicks ? "click ticks the box" : "click clears the box");
        arm("01", "00", "00");
        ASSERT_TRUE(isArmed());
        if (clickTicks)
            w().选择框2->setChecked(false);  // no click: nothing is handled
        ASSERT_TRUE(isArmed());
        QTest::mouseClick(w().选择框2, Qt::LeftButton);
        EXPECT_EQ(w().选择框2->isChecked(), clickTicks);
        EXPECT_FALSE(w().时钟1->isActive());
        expectListsEnabled(true);
        EXPECT_EQ(appState().shutdownAt, QDateTime(QDate(2024, 5, 17), QTime(1, 0, 0)));
    }
    EXPECT_TRUE(console.shutdown.requests.isEmpty());
    // A click while idle changes nothing.
    QTest::mouseClick(w().选择框2, Qt::LeftButton);
    EXPECT_FALSE(w().时钟1->isActive());
    expectListsEnabled(true);
}

TEST_F(ShutdownTest, ArmingAgainTakesTheDateAfresh)
{
    arm("08", "00", "00");
    QTest::mouseClick(w().选择框2, Qt::LeftButton);  // disarm
    console.clock.current = QDateTime(QDate(2024, 5, 18), QTime(7, 0, 0));
    arm("08", "00", "00");
    EXPECT_EQ(appState().shutdownAt, QDateTime(QDate(2024, 5, 18), QTime(8, 0, 0)));
    tick();
    EXPECT_TRUE(console.shutdown.requests.isEmpty());
}

TEST_F(ShutdownTest, ClosingTheWindowStopsTheChecks)
{
    console.clock.current = QDateTime(QDate(2024, 5, 17), QTime(23, 0, 0));
    arm("00", "00", "01");
    ASSERT_TRUE(isArmed());
    console.close();
    EXPECT_FALSE(w().时钟1->isActive());
    EXPECT_EQ(w().时钟1->interval(), 0);
}

namespace {

// A message bus of the test's own: dbus-daemon on a socket in a temporary folder, with a
// configuration that lets its clients own any name (the stand-in takes logind's).
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus() { endServer(daemon_); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Starts the daemon and reads the address it listens on; false, with the reason, when it
    // cannot be started or gives no address in that folder.
    bool start(QString* why)
    {
        if (!dir_.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = file.errorString();
            return false;
        }
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                       .arg(socketPath())
                       .toUtf8());
        file.close();
        endWithThisProgram(daemon_);
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(5000)) {
            *why = QStringLiteral("dbus-daemon cannot be started: ") + daemon_.errorString();
            return false;
        }
        QByteArray line;
        while (!line.contains('\n') && daemon_.waitForReadyRead(5000))
            line += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(line).trimmed();
        if (!address_.startsWith(QStringLiteral("unix:path=") + socketPath())) {
            *why = QStringLiteral("dbus-daemon gave no address in its folder: \"%1\" %2")
                       .arg(address_, QString::fromUtf8(daemon_.readAllStandardError()));
            return false;
        }
        return true;
    }

    QString address() const { return address_; }
    // An address in the same folder where no bus listens.
    QString deadAddress() const { return QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("nobody")); }

private:
    QString socketPath() const { return dir_.filePath(QStringLiteral("bus")); }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

struct BusCall {
    QString interface;
    QString member;
    QVariantList arguments;
};

// Stands in for logind at /org/freedesktop/login1: records every call that reaches it and
// answers it, with an empty reply or, when told to refuse, with that error.
class StandInLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QMutexLocker lock(&mutex_);
        calls_.append({message.interface(), message.member(), message.arguments()});
        connection.send(refusal_.first.isEmpty() ? message.createReply()
                                                 : message.createErrorReply(refusal_.first, refusal_.second));
        return true;
    }

    QList<BusCall> calls() const
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    void clear()
    {
        QMutexLocker lock(&mutex_);
        calls_.clear();
    }
    void refuseWith(const QString& name, const QString& message)
    {
        QMutexLocker lock(&mutex_);
        refusal_ = {name, message};
    }

private:
    mutable QMutex mutex_;
    QList<BusCall> calls_;
    std::pair<QString, QString> refusal_;
};

// The test's own connection to the private bus, on which the stand-in owns logind's name.
class LogindOnBus {
public:
    explicit LogindOnBus(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("test-logind")))
    {
    }
    ~LogindOnBus()
    {
        if (bus_.isConnected()) {
            bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
            bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("test-logind"));
    }
    // Registers the stand-in and takes the name; false, with the reason, when the bus refuses.
    bool offer(QString* why)
    {
        if (!bus_.isConnected()) {
            *why = bus_.lastError().message();
            return false;
        }
        if (!bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind)
            || !bus_.registerService(QStringLiteral("org.freedesktop.login1"))) {
            *why = bus_.lastError().name() + QLatin1Char(' ') + bus_.lastError().message();
            return false;
        }
        return true;
    }

    StandInLogind logind;

private:
    QDBusConnection bus_;
};

// Points the system bus of this test program at an address where no bus listens, before anything
// here uses it: whatever the service does, no request of this program can reach the machine's
// logind. The service is given the private bus explicitly.
void keepOffTheMachinesBus(const PrivateBus& bus)
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.deadAddress().toUtf8());
}

// How long a call sent on the private bus is given to arrive: far more than it takes.
constexpr int kBusSettleMs = 300;

} // namespace

// The real shutdown service behind the console's controls: logind is asked to power off,
// interactively, exactly once for a tick that is due, and never while the console is not armed,
// before the moment, or once disarmed.
TEST(ShutdownOnTheBus, LogindIsAskedToPowerOffOnlyWhenArmedAndDue)
{
    PrivateBus bus;
    keepOffTheMachinesBus(bus);
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();
    LogindOnBus logind(bus.address());
    ASSERT_TRUE(logind.offer(&why)) << why.toStdString();

    enum Step { Arm, ArmRefused, Disarm };
    const struct {
        const char* state;
        QTime now;  // on the day of the test; the moment chosen is always 22:00:00
        QList<Step> steps;
        bool powersOff;
    } cases[] = {
        {"armed and due", QTime(23, 0), {Arm}, true},
        {"armed, not yet due", QTime(21, 59, 59), {Arm}, false},
        {"disarmed", QTime(23, 0), {Arm, Disarm}, false},
        // The moment armed before is still kept, and due: a refused arming must not arm it.
        {"arming refused after a disarm", QTime(23, 0), {Arm, Disarm, ArmRefused}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Calls still on their way from the case before are let in first, then forgotten.
        processEventsFor(kBusSettleMs);
        logind.logind.clear();
        LogindShutdown shutdown(bus.address());
        Console console;
        console.services.shutdown = &shutdown;
        console.clock.current = QDateTime(QDate(2024, 5, 17), c.now);
        ASSERT_TRUE(console.start());
        MainWindow& w = console.w();
        w.组合框4->setCurrentIndex(w.组合框4->findText(QStringLiteral("22")));
        w.组合框5->setCurrentIndex(w.组合框5->findText(QStringLiteral("00")));
        w.组合框6->setCurrentIndex(w.组合框6->findText(QStringLiteral("00")));
        for (Step step : c.steps) {
            if (step == Arm || step == ArmRefused) {
                if (w.选择框2->isChecked() != (step == Arm))
                    QTest::mouseClick(w.选择框2, Qt::LeftButton);
                QTest::mouseClick(w.按钮_设置, Qt::LeftButton);
            } else {
                QTest::mouseClick(w.选择框2, Qt::LeftButton);
            }
        }
        // One tick, as the timer raises it when it runs; a stopped timer raises none.
        if (w.时钟1->isActive())
            QMetaObject::invokeMethod(w.时钟1, "timeout");
        if (c.powersOff)
            waitUntil([&] { return !logind.logind.calls().isEmpty(); }, 5000);
        processEventsFor(kBusSettleMs);

        const QList<BusCall> calls = logind.logind.calls();
        if (!c.powersOff) {
            EXPECT_TRUE(calls.isEmpty()) << calls.value(0).member.toStdString();
            continue;
        }
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].interface, QStringLiteral("org.freedesktop.login1.Manager"));
        EXPECT_EQ(calls[0].member.toStdString(), "PowerOff");
        ASSERT_EQ(calls[0].arguments.size(), 1);
        EXPECT_EQ(calls[0].arguments[0].metaType(), QMetaType::fromType<bool>());
        EXPECT_TRUE(calls[0].arguments[0].toBool());  // interactive: polkit may ask the operator
    }
}

// A request that fails is told in corvala.shutdown with D-Bus's error name and message, and the
// console runs on.
TEST(ShutdownOnTheBus, AFailedRequestIsLoggedWithTheBusError)
{
    PrivateBus bus;
    keepOffTheMachinesBus(bus);
    QString why;
    ASSERT_TRUE(bus.start(&why)) << why.toStdString();

    const QString refusal = QStringLiteral("Access denied: the operator may not shut this computer down");
    const struct {
        const char* why;
        bool logindThere;
        bool refuses;
        bool busThere;
        QString errorName;
        QString errorText;  // a part of the message
    } cases[] = {
        {"no logind on the bus", false, false, true, QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
         QStringLiteral("org.freedesktop.login1")},
        {"logind refuses", true, true, true, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), refusal},
        {"no bus answers", false, false, false, QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
         QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<LogindOnBus> logind;
        if (c.logindThere) {
            logind = std::make_unique<LogindOnBus>(bus.address());
            ASSERT_TRUE(logind->offer(&why)) << why.toStdString();
            if (c.refuses)
                logind->logind.refuseWith(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), refusal);
        }
        LogLines log;
        {
            LogindShutdown shutdown(c.busThere ? bus.address() : bus.deadAddress());
            shutdown.shutdownSystem(1);
            waitUntil([&] { return !log.linesOf("corvala.shutdown").isEmpty(); }, 5000);
        }
        const QStringList lines = log.linesOf("corvala.shutdown");
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines[0].contains(c.errorName)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.errorText)) << lines[0].toStdString();
        if (logind) {
            EXPECT_EQ(logind->logind.calls().size(), 1);
        }
    }
}

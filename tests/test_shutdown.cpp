// The scheduled shutdown on the whole console: arming, the ten-second check and disarming. The
// shutdown service only records requests and the clock is set by the test.
#include "core/AppState.h"
#include "support/Console.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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

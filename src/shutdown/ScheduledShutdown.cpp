#include "shutdown/ScheduledShutdown.h"

#include "app/MainWindow.h"
#include "core/AppState.h"
#include "platform/Presenter.h"
#include "platform/SystemShutdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QTime>
#include <QTimer>

namespace {
// The check period while armed; the subsystem is armed exactly while the timer runs with it.
constexpr int kCheckPeriodMs = 10000;
}

ScheduledShutdown::ScheduledShutdown(MainWindow& window) : w(window)
{
    QObject::connect(w.按钮_设置, &QPushButton::clicked, &w, [this] { onSetClicked(); });
    QObject::connect(w.时钟1, &QTimer::timeout, &w, [this] { onTick(); });
    QObject::connect(w.选择框2, &QCheckBox::clicked, &w, [this] { onAllowClicked(); });
}

void ScheduledShutdown::onSetClicked()
{
    if (!w.选择框2->isChecked() || w.组合框4->currentIndex() < 0 || w.组合框5->currentIndex() < 0
        || w.组合框6->currentIndex() < 0) {
        w.services().presenter->messageBox(&w, QStringLiteral("设置错误,无法启用定用关机功能!"), MessageError);
        return;
    }
    w.组合框4->setEnabled(false);
    w.组合框5->setEnabled(false);
    w.组合框6->setEnabled(false);
    w.按钮_设置->setEnabled(false);

    // Today's date at the chosen hour, minute and second.
    const QDate today = w.services().clock->now().date();
    const QString timeText = w.组合框4->currentText() + QLatin1Char(':') + w.组合框5->currentText()
        + QLatin1Char(':') + w.组合框6->currentText();
    appState().shutdownAt = QDateTime(today, QTime::fromString(timeText, QStringLiteral("hh:mm:ss")));

    w.时钟1->setInterval(kCheckPeriodMs);
    w.时钟1->start();
}

void ScheduledShutdown::onTick()
{
    // Seconds from the armed moment to now; the request repeats at every tick past it.
    const double late = appState().shutdownAt.msecsTo(w.services().clock->now()) / 1000.0;
    if (late > 1e-7)
        w.services().shutdown->shutdownSystem(1);
}

void ScheduledShutdown::onAllowClicked()
{
    w.组合框4->setEnabled(true);
    w.组合框5->setEnabled(true);
    w.组合框6->setEnabled(true);
    w.按钮_设置->setEnabled(true);
    w.时钟1->stop();
    w.时钟1->setInterval(0);
}

#include "shutdown/ScheduledShutdown.h"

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

ScheduledShutdown::ScheduledShutdown(const ShutdownControls& controls, const Services& services)
    : ui(controls), services(services)
{
    connect(ui.按钮_设置, &QPushButton::clicked, this, [this] { onSetClicked(); });
    connect(ui.时钟1, &QTimer::timeout, this, [this] { onTick(); });
    connect(ui.选择框2, &QCheckBox::clicked, this, [this] { onAllowClicked(); });
}

void ScheduledShutdown::onSetClicked()
{
    if (!ui.选择框2->isChecked() || ui.组合框4->currentIndex() < 0 || ui.组合框5->currentIndex() < 0
        || ui.组合框6->currentIndex() < 0) {
        services.presenter->messageBox(ui.window, QStringLiteral("设置错误,无法启用定用关机功能!"), MessageError);
        return;
    }
    ui.组合框4->setEnabled(false);
    ui.组合框5->setEnabled(false);
    ui.组合框6->setEnabled(false);
    ui.按钮_设置->setEnabled(false);

    // Today's date at the chosen hour, minute and second.
    const QDate today = services.clock->now().date();
    const QString timeText = ui.组合框4->currentText() + QLatin1Char(':') + ui.组合框5->currentText()
        + QLatin1Char(':') + ui.组合框6->currentText();
    appState().shutdownAt = QDateTime(today, QTime::fromString(timeText, QStringLiteral("hh:mm:ss")));

    ui.时钟1->setInterval(kCheckPeriodMs);
    ui.时钟1->start();
}

void ScheduledShutdown::onTick()
{
    // Seconds from the armed moment to now; the request repeats at every tick past it.
    const double late = appState().shutdownAt.msecsTo(services.clock->now()) / 1000.0;
    if (late > 1e-7)
        services.shutdown->shutdownSystem(1);
}

void ScheduledShutdown::onAllowClicked()
{
    ui.组合框4->setEnabled(true);
    ui.组合框5->setEnabled(true);
    ui.组合框6->setEnabled(true);
    ui.按钮_设置->setEnabled(true);
    ui.时钟1->stop();
    ui.时钟1->setInterval(0);
}

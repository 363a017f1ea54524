/*
 * Measures the longest stretch the GUI thread goes without handling events around an action. A 10
 * ms precise timer records the largest gap between consecutive ticks. Gaps from a 100 ms warm-up
 * are thrown away, and the result is printed against a 50 ms target.
 */
#include "StallProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
constexpr double kTargetMs = 50.0;
}

double longestGuiStallMs(const std::function<void()>& action, int settleMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // Ticking steadily before the action starts.
    ticker.start();
    QDeadlineTimer warm(100);
    while (!warm.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Resetting here drops the warm-up gaps. Starting last at the action's start means an action
    // that blocks is counted from its first moment.
    longest = 0;
    last = clock.nsecsElapsed();
    action();
    QDeadlineTimer settle(settleMs);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ticker.stop();
    return double(longest) / 1e6;
}

void printGuiStall(const char* what, double ms)
{
    std::printf("  longest GUI stall while %s: %.1f ms (target < %.0f ms: %s)\n", what, ms, kTargetMs,
                ms < kTargetMs ? "meets" : "misses");
    std::fflush(stdout);
}

#pragma once
// The GUI stall probe: the longest gap between ticks of a 10 ms timer on the GUI thread while an
// action runs there. An action that keeps the event loop turning shows gaps near 10 ms; one that
// blocks the GUI thread shows how long it blocked.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

class StallProbe {
public:
    // The target every GUI action is held to.
    static constexpr double kTargetMs = 50.0;

    StallProbe()
    {
        timer_.setInterval(10);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    // Measures from now.
    void start()
    {
        longestNs_ = 0;
        clock_.start();
        timer_.start();
    }
    // Ends the measurement (the time since the last tick counts too); the longest gap in ms.
    double stop()
    {
        tick();
        timer_.stop();
        return longestNs_ / 1e6;
    }

    // Prints one figure of the probe with its target.
    static void print(const char* what, double longestMs, int rounds)
    {
        std::printf("longest gap of a 10 ms GUI timer while %s: %.1f ms over %d rounds (target < %.0f ms): %s\n",
                    what, longestMs, rounds, kTargetMs, longestMs < kTargetMs ? "meets" : "misses");
    }

private:
    void tick()
    {
        longestNs_ = std::max(longestNs_, clock_.nsecsElapsed());
        clock_.restart();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longestNs_ = 0;
};

#pragma once
// How long the GUI thread goes without handling its events while something runs: a 10 ms timer
// notes the longest gap between its ticks (the stretch from the last tick to the stop included).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

class GuiStallProbe {
public:
    GuiStallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
    }

    void start()
    {
        longestNs_ = 0;
        clock_.start();
        lastNs_ = 0;
        timer_.start();
    }

    // Stops the probe; gives the longest gap in milliseconds.
    double stop()
    {
        tick();
        timer_.stop();
        return longestNs_ / 1e6;
    }

    // Lets the GUI thread handle its events for that long (the probe keeps ticking).
    static void idle(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        longestNs_ = std::max(longestNs_, now - lastNs_);
        lastNs_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 longestNs_ = 0;
};

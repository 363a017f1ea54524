#pragma once
// The shutdown request and the clock the scheduled shutdown reads.
#include <QDateTime>

class ShutdownService {
public:
    virtual ~ShutdownService() = default;
    // mode 1: shut the computer down.
    virtual void shutdownSystem(int mode) = 0;
};

// systemd-logind PowerOff on the system D-Bus; polkit decides whether the operator may.
class LogindShutdown : public ShutdownService {
public:
    void shutdownSystem(int mode) override;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

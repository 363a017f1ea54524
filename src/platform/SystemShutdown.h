#pragma once
// The shutdown request and the clock the scheduled shutdown reads.
#include <QDateTime>
#include <QString>

#include <memory>

class QObject;

class ShutdownService {
public:
    virtual ~ShutdownService() = default;
    // mode 1: shut the computer down.
    virtual void shutdownSystem(int mode) = 0;
};

// systemd-logind PowerOff on the system D-Bus; polkit decides whether the operator may. The
// request does not wait for its answer; a request that fails (no bus, no logind, refused) is
// logged in corvala.shutdown with D-Bus's error name and message, and nothing is shown: the
// scheduled shutdown asks again at its next check.
class LogindShutdown : public ShutdownService {
public:
    // On the machine's system bus.
    LogindShutdown();
    // On the bus at that address instead, and never on any other: a private bus with a logind of
    // its own.
    explicit LogindShutdown(const QString& busAddress);
    ~LogindShutdown() override;
    LogindShutdown(const LogindShutdown&) = delete;
    LogindShutdown& operator=(const LogindShutdown&) = delete;

    void shutdownSystem(int mode) override;

private:
    QString busAddress_;       // empty: the system bus
    QString connectionName_;   // the connection to busAddress_
    // Owns what waits for the answers of the requests sent; they go with the service.
    std::unique_ptr<QObject> answers_;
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

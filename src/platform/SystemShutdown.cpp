/*
 * Asks logind to power off over D-Bus without waiting for the reply. shutdownSystem connects to
 * the system bus or to a given private bus, sends the call asynchronously, and leaves a watcher
 * under answers_ that logs the outcome. Each service made for a private bus gets its own
 * connection name from a process-wide counter, so two services never share or close each other's
 * connection. The destructor removes the watchers before it disconnects, so a reply that arrives
 * later has no watcher left to handle it.
 */
#include "platform/SystemShutdown.h"

#include "platform/Log.h"

#include <QAtomicInt>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>

namespace {

// The counter is atomic, so services created on different threads still get distinct suffixes: 0
// for the first, then 1, and so on.
QAtomicInt connectionCount;

// D-Bus's words for a failure: the error's name, then its message.
QString described(const QDBusError& error)
{
    return QStringLiteral("%1: %2").arg(error.name(), error.message());
}

} // namespace

LogindShutdown::LogindShutdown() : answers_(std::make_unique<QObject>())
{
}

LogindShutdown::LogindShutdown(const QString& busAddress)
    : busAddress_(busAddress),
      connectionName_(QStringLiteral("corvala-shutdown-%1").arg(connectionCount.fetchAndAddRelaxed(1))),
      answers_(std::make_unique<QObject>())
{
}

LogindShutdown::~LogindShutdown()
{
    // The watchers go first, while the connection they wait on still exists.
    answers_.reset();
    // A service on the system bus has no name of its own; the shared system connection is left
    // open.
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

void LogindShutdown::shutdownSystem(int mode)
{
    // Any mode other than 1 is ignored without a log entry.
    if (mode != 1)
        return;
    // The given bus is connected at the first request; there is no falling back to the system bus.
    const QDBusConnection bus = busAddress_.isEmpty()
        ? QDBusConnection::systemBus()
        : QDBusConnection::connectToBus(busAddress_, connectionName_);
    const QString busName = busAddress_.isEmpty() ? QStringLiteral("the system bus") : busAddress_;
    if (!bus.isConnected()) {
        qCWarning(lcShutdown).noquote() << "The shutdown could not be requested, no connection to"
                                        << busName + QStringLiteral(":") << described(bus.lastError());
        // The next request connects afresh.
        if (!connectionName_.isEmpty())
            QDBusConnection::disconnectFromBus(connectionName_);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // interactive: polkit may ask the operator for the right to shut down.
    call << true;
    qCDebug(lcShutdown).noquote() << "Requesting the shutdown from logind on" << busName;
    // The watcher is parented to answers_, so it lives until its own deleteLater runs or the
    // service is destroyed.
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(call), answers_.get());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answers_.get(),
                     [](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             qCWarning(lcShutdown).noquote() << "The shutdown request failed:"
                                                             << described(finished->error());
                         } else {
                             qCDebug(lcShutdown) << "logind took the shutdown request";
                         }
                         // deleteLater is used instead of delete because the watcher is still
                         // emitting the signal that called this lambda.
                         finished->deleteLater();
                     });
}

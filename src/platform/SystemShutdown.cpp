#include "platform/SystemShutdown.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

void LogindShutdown::shutdownSystem(int mode)
{
    if (mode != 1)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // interactive: polkit may ask the operator for the right to shut down.
    call << true;
    QDBusConnection::systemBus().asyncCall(call);
}

#include "support/XServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>


XServer::~XServer() { stop(); }

bool XServer::start()
{
    if (server_.state() == QProcess::Running)
        return true;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        error_ = QStringLiteral("Xvfb is not installed");
        return false;
    }
    endWithThisProgram(server_);
    server_.setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: the server takes the first free display and writes its number once it takes
    // clients. -noreset: like a desktop's server, it stays as it is when its last client leaves
    // (a reset would make the next program wait while the server sets itself up again).
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    QDeadlineTimer deadline(15000);
    QByteArray number;
    while (!number.endsWith('\n') && !deadline.hasExpired()
           && server_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        number += server_.readAllStandardOutput();
    if (!number.endsWith('\n')) {
        error_ = QStringLiteral("Xvfb did not take clients: ") + server_.errorString();
        stop();
        return false;
    }
    display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

void XServer::stop() { endServer(server_); }

QProcessEnvironment XServer::programEnvironment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), display_);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    base.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVALA_BINARY_DIR "/libcorvala_first_frame.so"));
    base.remove(QStringLiteral("QT_LOGGING_RULES"));
    return base;
}

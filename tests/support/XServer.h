#pragma once
// A private X server (Xvfb) for what must be seen on a real display rather than on Qt's offscreen
// platform: it takes the first free display number, listens on its local socket only, and ends
// with this object, and with the test program if that is killed.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts the server and waits until it takes clients; false (with the reason in error()) when
    // it cannot be started.
    bool start();
    void stop();
    QString error() const { return error_; }
    // ":N" once started.
    QString display() const { return display_; }

    // An environment in which a Qt program draws on this display and writes
    // "first-frame WIDTHxHEIGHT" to its standard error when it hands its first drawn picture to
    // the server (see first_frame_probe.c).
    QProcessEnvironment programEnvironment(QProcessEnvironment base) const;
    static QByteArray firstFrameLine() { return QByteArrayLiteral("first-frame "); }

private:
    QProcess server_;
    QString display_;
    QString error_;
};

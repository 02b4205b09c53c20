#pragma once
// A real web server for end-to-end runs: nginx on a free 127.0.0.1 port, serving one folder. Its
// configuration, logs and temporary files live in a temporary folder of its own; the server stops when
// the object goes.

#include "LocalDaemon.h"

#include <QString>
#include <QStringList>

class NginxServer {
public:
    NginxServer();

    // True when an nginx binary is installed.
    static bool isAvailable();
    // Serves root; answers once the port takes connections. False (with error() set) when it does not
    // come up within a few seconds.
    bool start(const QString& root);
    void stop();

    quint16 port() const { return m_daemon.port(); }
    // "http://127.0.0.1:<port>" followed by path (which should start with "/").
    QString url(const QString& path = QStringLiteral("/")) const;
    QString error() const { return m_daemon.error(); }
    // Request lines of the access log so far, one per request: "GET /index.html".
    QStringList requests() const;
    // The serial of the connection of each of those requests, in the same order.
    QList<qint64> connections() const;

private:
    static QString binary();
    LocalDaemon m_daemon;
};

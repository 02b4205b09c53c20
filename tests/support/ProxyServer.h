#pragma once
// A real HTTP proxy for end-to-end runs: tinyproxy on a free 127.0.0.1 port with a Basic login. Its
// configuration and log live in a temporary folder of its own; the proxy stops when the object goes.

#include "LocalDaemon.h"

#include <QString>

class ProxyServer {
public:
    ProxyServer();

    // True when a tinyproxy binary is installed.
    static bool isAvailable();
    // Starts the proxy with the given login; answers once its port takes connections. False (with error()
    // set) when it does not come up within a few seconds.
    bool start(const QString& user, const QString& password);
    void stop();

    quint16 port() const { return m_daemon.port(); }
    QString error() const { return m_daemon.error(); }
    // The proxy's own log so far (one line per connection and request it handled).
    QString log() const;

private:
    static QString binary();
    LocalDaemon m_daemon;
};

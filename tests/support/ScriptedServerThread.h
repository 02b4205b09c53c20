#pragma once
// A scripted HTTP server on a thread of its own: it goes on sending while the thread that started it is
// busy (a test holding its event loop, a crawl measured under load). The script is set up on the
// server's thread, before it listens.

#include "support/ScriptedHttpServer.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

#include <functional>

class ScriptedServerThread : public QThread {
public:
    explicit ScriptedServerThread(std::function<void(ScriptedHttpServer&)> setup)
        : m_setup(std::move(setup)) {}
    ~ScriptedServerThread() override {
        quit();
        wait();
    }
    // Starts the server; false when it could not listen.
    bool begin() {
        start();
        m_ready.acquire();
        return m_port != 0;
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

protected:
    void run() override {
        ScriptedHttpServer server;
        m_setup(server);
        m_port = server.start() ? server.port() : 0;
        m_ready.release();
        exec();
    }

private:
    std::function<void(ScriptedHttpServer&)> m_setup;
    QSemaphore m_ready;
    quint16 m_port = 0;
};

#include "ProxyServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

ProxyServer::ProxyServer() : m_dir(QDir::tempPath() + QStringLiteral("/hv-proxy-XXXXXX")) {}

ProxyServer::~ProxyServer() {
    stop();
}

QString ProxyServer::binary() {
    QString path = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return path;
}

bool ProxyServer::isAvailable() {
    return !binary().isEmpty();
}

QString ProxyServer::log() const {
    QFile file(m_dir.path() + QStringLiteral("/proxy.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProxyServer::start(const QString& user, const QString& password) {
    stop();
    if (!m_dir.isValid() || !isAvailable()) {
        m_error = QStringLiteral("tinyproxy is not installed");
        return false;
    }
    // Another process may take a port between our probe and the proxy's bind; a few attempts cover that.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) continue;
            m_port = probe.serverPort();
        }
        const QString d = m_dir.path();
        // No User or Group: run as root (as in CI), the proxy keeps the user it was started as, and it
        // only ever writes into its own folder.
        const QString conf = QStringLiteral("Port %1\n"
                                            "Listen 127.0.0.1\n"
                                            "Timeout 30\n"
                                            "MaxClients 50\n"
                                            "Allow 127.0.0.1\n"
                                            "LogFile \"%2/proxy.log\"\n"
                                            "LogLevel Info\n"
                                            "PidFile \"%2/proxy.pid\"\n"
                                            "BasicAuth %3 %4\n")
                                 .arg(m_port)
                                 .arg(d, user, password);
        QFile file(d + QStringLiteral("/proxy.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write the configuration");
            return false;
        }
        file.write(conf.toUtf8());
        file.close();

        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(binary(), {QStringLiteral("-d"), QStringLiteral("-c"), d + QStringLiteral("/proxy.conf")});
        if (!m_process->waitForStarted(5000)) {
            m_error = m_process->errorString();
            m_process.reset();
            return false;
        }
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200)) return true;
            QThread::msleep(20);
        }
        m_error = QString::fromUtf8(m_process->readAll()) + log();
        stop();
    }
    return false;
}

void ProxyServer::stop() {
    if (!m_process) return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

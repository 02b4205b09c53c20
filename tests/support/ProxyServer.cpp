/*
 * Runs tinyproxy for a test with a configuration made for the port that LocalDaemon passes in. The
 * login, the log file and the pid file are all set in that configuration, and log() reads the file
 * that it names.
 */
#include "ProxyServer.h"

#include <QFile>

ProxyServer::ProxyServer() : m_daemon(QStringLiteral("tinyproxy")) {}

QString ProxyServer::binary() {
    return LocalDaemon::find(QStringLiteral("tinyproxy"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

bool ProxyServer::isAvailable() {
    return !binary().isEmpty();
}

QString ProxyServer::log() const {
    QFile file(m_daemon.folder() + QStringLiteral("/proxy.log"));
    // An empty result can mean an empty log or one that could not be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProxyServer::start(const QString& user, const QString& password) {
    const QString d = m_daemon.folder();
    // The folder, user and password are filled in by one call, so a "%3" inside one of them is not
    // replaced by the next.
    const auto configure = [&](quint16 port) -> std::optional<QStringList> {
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
                                 .arg(port)
                                 .arg(d, user, password);
        if (!m_daemon.writeFile(QStringLiteral("proxy.conf"), conf)) return std::nullopt;
        // With -d tinyproxy stays in the foreground, so the process started is the proxy itself.
        return QStringList{QStringLiteral("-d"), QStringLiteral("-c"), d + QStringLiteral("/proxy.conf")};
    };
    // Both sources are joined because a mistake in the configuration can end the proxy before it
    // has a log file to write to.
    return m_daemon.start(binary(), configure, [&] { return m_daemon.output() + log(); });
}

void ProxyServer::stop() {
    m_daemon.stop();
}

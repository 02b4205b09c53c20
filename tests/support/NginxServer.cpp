#include "NginxServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

NginxServer::NginxServer() : m_dir(QDir::tempPath() + QStringLiteral("/hv-nginx-XXXXXX")) {}

NginxServer::~NginxServer() {
    stop();
}

QString NginxServer::binary() {
    QString path = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

bool NginxServer::isAvailable() {
    return !binary().isEmpty();
}

QString NginxServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

bool NginxServer::start(const QString& root) {
    stop();
    if (!m_dir.isValid() || !isAvailable()) {
        m_error = QStringLiteral("nginx is not installed");
        return false;
    }
    // Another process may take a port between our probe and nginx's bind; a few attempts cover that.
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) continue;
            m_port = probe.serverPort();
        }
        const QString d = m_dir.path();
        QDir().mkpath(d + QStringLiteral("/logs"));
        const QString conf =
            QStringLiteral(
                "daemon off;\nmaster_process off;\nworker_processes 1;\npid %1/nginx.pid;\n"
                "error_log %1/logs/error.log warn;\n"
                "events { worker_connections 256; }\n"
                "http {\n"
                "  access_log %1/logs/access.log;\n"
                "  client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                "  types { text/html html; text/css css; image/png png; "
                "application/javascript js; }\n"
                "  default_type application/octet-stream;\n"
                "  keepalive_requests 100000;\n"
                "  server { listen 127.0.0.1:%2; root %3; index index.html; }\n"
                "}\n")
                .arg(d)
                .arg(m_port)
                .arg(QFileInfo(root).absoluteFilePath());
        QFile file(d + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write the configuration");
            return false;
        }
        file.write(conf.toUtf8());
        file.close();

        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(binary(),
                         {QStringLiteral("-p"), d, QStringLiteral("-c"), d + QStringLiteral("/nginx.conf"),
                          QStringLiteral("-e"), d + QStringLiteral("/logs/error.log")});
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
        QFile log(d + QStringLiteral("/logs/error.log"));
        m_error =
            log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("no answer");
        stop();
    }
    return false;
}

void NginxServer::stop() {
    if (!m_process) return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

QStringList NginxServer::requests() const {
    QStringList lines;
    QFile log(m_dir.path() + QStringLiteral("/logs/access.log"));
    if (!log.open(QIODevice::ReadOnly)) return lines;
    const QList<QByteArray> all = log.readAll().split('\n');
    for (const QByteArray& line : all) {
        const qsizetype open = line.indexOf('"');
        const qsizetype close = open < 0 ? -1 : line.indexOf('"', open + 1);
        if (open < 0 || close < 0) continue;
        const QList<QByteArray> parts = line.mid(open + 1, close - open - 1).split(' ');
        if (parts.size() >= 2) lines.append(QString::fromLatin1(parts[0] + ' ' + parts[1]));
    }
    return lines;
}

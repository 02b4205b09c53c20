/*
 * Runs nginx for a test and turns its access log back into data. start() writes a configuration
 * into the daemon's folder for the port LocalDaemon passes in and hands over the command line.
 * requests() and connections() each read the log afresh from that folder, so they show what nginx
 * has written by the time of the call.
 */
#include "NginxServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

NginxServer::NginxServer() : m_daemon(QStringLiteral("nginx")) {}

QString NginxServer::binary() {
    return LocalDaemon::find(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

bool NginxServer::isAvailable() {
    return !binary().isEmpty();
}

QString NginxServer::url(const QString& path) const {
    // The path goes in last, so a percent sign in it, as in "/a%20b", is not taken for a
    // placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_daemon.port()).arg(path);
}

bool NginxServer::start(const QString& root) {
    const QString d = m_daemon.folder();
    const auto configure = [&](quint16 port) -> std::optional<QStringList> {
        // nginx creates its log files but not their folder, which must therefore exist before it
        // starts.
        QDir().mkpath(d + QStringLiteral("/logs"));
        // With daemon and master_process off, nginx stays one foreground process, the very one
        // that was started. The temporary paths keep it out of its built-in folders, which an
        // ordinary user may not be able to write. The high keepalive_requests keeps nginx from
        // closing a busy connection by count, which would show as a new serial in the log.
        const QString conf =
            QStringLiteral(
                "daemon off;\nmaster_process off;\nworker_processes 1;\npid %1/nginx.pid;\n"
                "error_log %1/logs/error.log warn;\n"
                "events { worker_connections 256; }\n"
                "http {\n"
                // Each line begins with the serial of the connection that carried the request.
                "  log_format serial '$connection $remote_addr [$time_local] \"$request\" $status "
                "$body_bytes_sent';\n"
                "  access_log %1/logs/access.log serial;\n"
                "  client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                "  types { text/html html; text/css css; image/png png; "
                "application/javascript js; }\n"
                "  default_type application/octet-stream;\n"
                "  keepalive_requests 100000;\n"
                "  server { listen 127.0.0.1:%2; root %3; index index.html; }\n"
                "}\n")
                .arg(d)
                .arg(port)
                .arg(QFileInfo(root).absoluteFilePath());
        if (!m_daemon.writeFile(QStringLiteral("nginx.conf"), conf)) return std::nullopt;
        // The error log is named here too because nginx opens one before it has read the
        // configuration.
        return QStringList{QStringLiteral("-p"), d, QStringLiteral("-c"), d + QStringLiteral("/nginx.conf"),
                           QStringLiteral("-e"), d + QStringLiteral("/logs/error.log")};
    };
    return m_daemon.start(binary(), configure, [&] {
        QFile log(d + QStringLiteral("/logs/error.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("no answer");
    });
}

void NginxServer::stop() {
    m_daemon.stop();
}

QStringList NginxServer::requests() const {
    QStringList lines;
    QFile log(m_daemon.folder() + QStringLiteral("/logs/access.log"));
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

QList<qint64> NginxServer::connections() const {
    QList<qint64> serials;
    QFile log(m_daemon.folder() + QStringLiteral("/logs/access.log"));
    if (!log.open(QIODevice::ReadOnly)) return serials;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains('"')) serials.append(line.left(line.indexOf(' ')).toLongLong());
    return serials;
}

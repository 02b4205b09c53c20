#include "LocalDaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

LocalDaemon::LocalDaemon(QString name)
    : m_name(std::move(name)), m_dir(QDir::tempPath() + QStringLiteral("/hv-") + m_name + QStringLiteral("-XXXXXX")) {}

LocalDaemon::~LocalDaemon() {
    stop();
}

QString LocalDaemon::find(const QString& name, const QStringList& dirs) {
    const QString path = QStandardPaths::findExecutable(name);
    return path.isEmpty() ? QStandardPaths::findExecutable(name, dirs) : path;
}

bool LocalDaemon::writeFile(const QString& name, const QString& text) {
    QFile file(folder() + u'/' + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    file.write(text.toUtf8());
    return true;
}

QString LocalDaemon::output() const {
    return m_process ? QString::fromUtf8(m_process->readAll()) : QString();
}

bool LocalDaemon::start(const QString& binary,
                        const std::function<std::optional<QStringList>(quint16 port)>& configure,
                        const std::function<QString()>& failureText) {
    stop();
    if (!m_dir.isValid() || binary.isEmpty()) {
        m_error = m_name + QStringLiteral(" is not installed");
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) continue;
            m_port = probe.serverPort();
        }
        const std::optional<QStringList> arguments = configure(m_port);
        if (!arguments) return false;

        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(binary, *arguments);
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
        m_error = failureText();
        stop();
    }
    return false;
}

void LocalDaemon::stop() {
    if (!m_process) return;
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
    m_process.reset();
}

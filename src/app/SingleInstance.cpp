#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

const QByteArray kReopen = "reopen\n";
// A request is one short line; a peer that sends more is not one of ours.
constexpr qint64 kMaxRequest = 64;
constexpr int kConnectMs = 2000;

// The folder with every link resolved, also when the folder itself does not exist yet (the first run):
// its nearest existing ancestor is resolved and the rest appended.
QString resolvedFolder(const QString& folder) {
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        if (info.path() == existing) break;
        missing.prepend(info.fileName());
        existing = info.path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) resolved = existing;
    for (const QString& part : std::as_const(missing))
        resolved += u'/' + part;
    return QDir::cleanPath(resolved);
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), m_path(socketPath(settingsFolder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString& settingsFolder) {
    // The runtime folder is the user's alone (mode 0700), so nobody else can answer in our place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || settingsFolder.isEmpty()) return {};
    const QByteArray hash =
        QCryptographicHash::hash(resolvedFolder(settingsFolder).toUtf8(), QCryptographicHash::Sha256).toHex();
    return runtime + QStringLiteral("/harvelon-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::Role SingleInstance::start() {
    if (m_path.isEmpty()) return Role::Alone;
    // Two launches at the same moment must not both decide that nobody serves the folder.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.tryLock(5000);

    QLocalSocket peer;
    peer.connectToServer(m_path);
    if (peer.waitForConnected(kConnectMs)) {
        peer.write(kReopen);
        peer.waitForBytesWritten(kConnectMs);
        peer.disconnectFromServer();
        return Role::HandedOver;
    }

    // Nobody answers: whatever lies there was left by a process that is gone.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qWarning("Harvelon cannot watch for a second launch (%s): %s", qPrintable(m_path),
                 qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return Role::Alone;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Role::Primary;
}

void SingleInstance::serve() {
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        auto read = [this, peer] {
            if (peer->canReadLine()) {
                const QByteArray line = peer->readLine(kMaxRequest + 1);
                if (line == kReopen) Q_EMIT reopenRequested();
                peer->disconnectFromServer();
            } else if (peer->bytesAvailable() > kMaxRequest) {
                peer->abort();
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, read);
        // The request may have arrived whole before the connection was taken.
        read();
    }
}

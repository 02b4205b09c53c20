#include "app/SingleInstance.h"

#include "app/AppServices.h"
#include "common/Texts.h"
#include "common/desktop/qvToolboxDesktop.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kReopen = "reopen\n";
const QByteArray kReopening = "reopening\n";
// A request is one short line; a peer that sends more is not one of ours.
constexpr qint64 kMaxRequest = 64;
// Our own launches send their line at once: a peer that has said nothing by then is dropped.
constexpr int kIdlePeerMs = 3000;
// Between tries to get into a listening queue that is full.
constexpr unsigned long kQueueRetryMs = 50;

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

    switch (handOver()) {
    case HandOver::Answered:
        return Role::HandedOver;
    case HandOver::Busy:
        // Somebody is there: its socket stays, and this process does not run beside it.
        return Role::Busy;
    case HandOver::Nobody:
        break;
    }

    // Nobody listens: whatever lies there was left by a process that is gone.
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

SingleInstance::HandOver SingleInstance::handOver() {
    const QByteArray native = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path)) return HandOver::Nobody;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));

    const QDeadlineTimer deadline(m_patienceMs);
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return HandOver::Nobody;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        const int error = errno;
        ::close(fd);
        if (error == EINTR) continue;
        // A full listening queue: the process is there but takes no one in (stopped, or busy). Waiting
        // a while is all one can do; deleting its socket would start a second process on its settings.
        if (error == EAGAIN) {
            if (deadline.hasExpired()) return HandOver::Busy;
            QThread::msleep(kQueueRetryMs);
            continue;
        }
        // Refused (a socket nobody listens on), missing, or not a socket at all.
        return HandOver::Nobody;
    }

    QLocalSocket peer;
    if (!peer.setSocketDescriptor(fd)) {
        ::close(fd);
        return HandOver::Busy;
    }
    // The running process answers once it has the request. The wait lets this thread's events run, so
    // a server in this very process (as in tests) can answer too.
    QEventLoop wait;
    QTimer patience;
    patience.setSingleShot(true);
    connect(&patience, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(&peer, &QLocalSocket::readyRead, &wait, [&] {
        if (peer.canReadLine()) wait.quit();
    });
    connect(&peer, &QLocalSocket::disconnected, &wait, &QEventLoop::quit);
    peer.write(kReopen);
    peer.flush();
    if (!peer.canReadLine() && peer.state() == QLocalSocket::ConnectedState) {
        patience.start(int(qMax<qint64>(1, deadline.remainingTime())));
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool answered = peer.canReadLine() && peer.readLine(kMaxRequest + 1) == kReopening;
    peer.abort();
    return answered ? HandOver::Answered : HandOver::Busy;
}

void SingleInstance::serve() {
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // A peer that says nothing holds a descriptor for nothing.
        QTimer::singleShot(kIdlePeerMs, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        auto read = [this, peer] {
            if (peer->canReadLine()) {
                const QByteArray line = peer->readLine(kMaxRequest + 1);
                const bool reopen = line == kReopen;
                // Answered before the window opens: the later launch waits for this line alone.
                if (reopen) peer->write(kReopening);
                peer->disconnectFromServer();
                if (reopen) Q_EMIT reopenRequested();
            } else if (peer->bytesAvailable() > kMaxRequest) {
                peer->abort();
            }
        };
        connect(peer, &QLocalSocket::readyRead, this, read);
        // The request may have arrived whole before the connection was taken.
        read();
    }
}

void SingleInstance::tellBusy() {
    const QString product = AppServices::kProductName;
    qvToolbox::Interface_ShowAlert(
        qvToolbox::kAlertIconCaution, GenericStrings::kCaution(),
        QStringLiteral("%1 is already running, but it does not answer.").arg(product),
        QStringLiteral("It may be busy or stopped. Try again in a moment; if it does not come back, quit it "
                       "first. A second %1 on the same settings would undo what the first one stores.")
            .arg(product),
        kStandardButtons::kOkBtn(), QString(), QString(), false, false, nullptr, true);
}

#include "support/MakerTestServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

QByteArray MakerTestServer::Request::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QByteArray MakerTestServer::Request::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QByteArray() : target.mid(q + 1);
}

QByteArray MakerTestServer::Request::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QList<QSslCertificate> MakerTestServer::caCertificates() {
    return QSslCertificate::fromData(MakerTestCertificates::kAuthority, QSsl::Pem);
}

MakerTestServer::MakerTestServer(QObject* parent) : QObject(parent), m_server(new QSslServer(this)) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(MakerTestCertificates::kServerCertificate), QSsl::Pem));
    tls.setPrivateKey(QSslKey(QByteArray(MakerTestCertificates::kServerKey), QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    m_server->setSslConfiguration(tls);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &MakerTestServer::onConnection);
    connect(m_server, &QSslServer::errorOccurred, this, [this](QSslSocket*, QAbstractSocket::SocketError) {
        ++m_failedHandshakes;
    });
    connect(m_server, &QSslServer::handshakeInterruptedOnError, this,
            [this](QSslSocket*, const QSslError&) { ++m_failedHandshakes; });
}

MakerTestServer::~MakerTestServer() = default;

bool MakerTestServer::start() {
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 MakerTestServer::port() const {
    return m_server->serverPort();
}

QString MakerTestServer::address() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

QUrl MakerTestServer::url(const QString& pathAndQuery) const {
    return QUrl(address() + pathAndQuery);
}

void MakerTestServer::on(const QByteArray& path, const Reply& reply, const QByteArray& method) {
    on(path, [reply](const Request&) { return reply; }, method);
}

void MakerTestServer::on(const QByteArray& path, Handler handler, const QByteArray& method) {
    m_scripts.insert(method.toUpper() + ' ' + path, std::move(handler));
}

void MakerTestServer::page(const QByteArray& path, const QByteArray& body, const QByteArray& type) {
    Reply r;
    r.headers = {{"Content-Type", type}};
    r.body = body;
    on(path, r);
}

void MakerTestServer::redirect(const QByteArray& path, const QByteArray& location, int status,
                               const QByteArray& body) {
    Reply r;
    r.status = status;
    r.headers = {{"Location", location}, {"Content-Type", "text/html"}};
    r.body = body;
    on(path, r);
}

QList<MakerTestServer::Request> MakerTestServer::requestsTo(const QByteArray& path) const {
    QList<Request> found;
    for (const Request& r : m_requests)
        if (r.path() == path) found.append(r);
    return found;
}

int MakerTestServer::hits(const QByteArray& path) const {
    return int(requestsTo(path).size());
}

void MakerTestServer::onConnection() {
    while (QTcpSocket* next = m_server->nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(next);
        if (!socket) {
            next->deleteLater();
            continue;
        }
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) onReadyRead(socket);
    }
}

void MakerTestServer::onReadyRead(QSslSocket* socket) {
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qint64 length = request.header("Content-Length").toLongLong();
        if (buffer.size() < end + 4 + length) return; // the body is still on its way
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests.append(request);
        answer(socket, request);
    }
}

void MakerTestServer::answer(QSslSocket* socket, const Request& request) {
    Handler handler = m_scripts.value(request.method.toUpper() + ' ' + request.path());
    if (!handler) handler = m_scripts.value(' ' + request.path());
    Reply reply;
    if (handler) {
        reply = handler(request);
    } else {
        reply.status = 404;
        reply.headers = {{"Content-Type", "text/html"}};
        reply.body = "<html><body>Not here</body></html>";
    }
    if (reply.silent) return;

    const QByteArray body = request.method == "HEAD" ? QByteArray() : reply.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const auto& [n, v] : reply.headers)
        head += n + ": " + v + "\r\n";
    if (reply.contentLength)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";

    if (reply.cutAfterBodyBytes >= 0) {
        socket->write(head + body.left(reply.cutAfterBodyBytes));
        socket->disconnectFromHost();
        return;
    }

    QList<QByteArray> pieces;
    const int count = qMax(1, reply.pieces);
    const qsizetype step = qMax<qsizetype>(1, (body.size() + count - 1) / count);
    for (qsizetype at = 0; at < body.size(); at += step)
        pieces.append(body.mid(at, step));
    socket->write(head);

    // The pieces go out one after another, each after its pause; the last one may end the connection.
    auto sendFrom = std::make_shared<std::function<void(int)>>();
    QPointer<QSslSocket> guard(socket);
    const bool closeAtEnd = !reply.contentLength;
    const int delay = reply.pieceDelayMs;
    *sendFrom = [guard, pieces, closeAtEnd, delay, sendFrom](int index) {
        if (!guard) return;
        if (index >= pieces.size()) {
            if (closeAtEnd) guard->disconnectFromHost();
            return;
        }
        guard->write(pieces.at(index));
        guard->flush();
        if (delay > 0)
            QTimer::singleShot(delay, guard, [sendFrom, index] { (*sendFrom)(index + 1); });
        else
            (*sendFrom)(index + 1);
    };
    if (delay > 0)
        QTimer::singleShot(delay, socket, [sendFrom] { (*sendFrom)(0); });
    else
        (*sendFrom)(0);
}

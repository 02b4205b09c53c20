/*
 * Answers HTTP requests from a table of scripts, driven by socket signals and timers. Bytes that
 * arrive are gathered for each socket until a request head is complete; the request is then
 * recorded and answered by the script of its path. Fixed bodies go out through writeBody() and
 * generated ones through writeGenerated(), and both count a completed answer once the last byte
 * has been handed to the socket. Waiting is done with timers, so one slow answer does not hold up
 * other connections.
 */
#include "support/ScriptedHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

QByteArray ScriptedHttpServer::Request::header(const QByteArray& name) const {
    // The first match wins when a header is repeated, and a missing header looks the same as an
    // empty one.
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::start() {
    // Port 0 lets the system choose a free port, so port() and url() are of use only after this
    // has succeeded.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedHttpServer::port() const {
    return m_server->serverPort();
}

QString ScriptedHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
}

void ScriptedHttpServer::route(const QByteArray& path, const Script& script) {
    m_scripts.insert(path, script);
}

void ScriptedHttpServer::page(const QByteArray& path, const QByteArray& body, const QByteArray& type) {
    Script s;
    s.headers = {{"Content-Type", type}};
    s.body = body;
    route(path, s);
}

void ScriptedHttpServer::redirect(const QByteArray& path, const QByteArray& location, int status) {
    Script s;
    s.status = status;
    s.headers = {{"Location", location}, {"Content-Type", "text/html"}};
    route(path, s);
}

int ScriptedHttpServer::hits(const QByteArray& path) const {
    int n = 0;
    // The whole path is compared, query included: a request for "/a?x=1" is not a hit of "/a",
    // although the script of "/a" may have answered it.
    for (const Request& r : m_requests)
        if (r.path == path) ++n;
    return n;
}

void ScriptedHttpServer::onNewConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer is keyed by the socket's address, which a later socket may be given
            // again; a leftover would then run into its first request.
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = m_pending[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        // "GET /a HTTP/1.1" gives the method "GET" and the path "/a". value() gives empty strings
        // for parts that a malformed line lacks.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // Recorded before it is answered, so hits() already counts this request there. With
        // dropFirst at 2, the requests that see 1 and 2 hits are dropped and the one that sees 3
        // is answered in full.
        m_requests.append(request);
        answer(socket, request);
    }
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const Request& request) {
    // A script for the path answers whatever the query.
    const QByteArray key = m_scripts.contains(request.path) ? request.path : request.path.split('?').first();
    Script script = m_scripts.value(key);
    if (!m_scripts.contains(key)) {
        script.status = 404;
        script.headers = {{"Content-Type", "text/html"}};
        script.body = "<html><body>Not here</body></html>";
    }
    if (script.silent) return;
    // A drop limited to the first requests: the later ones are answered in full.
    if (script.dropFirst > 0 && hits(request.path) > script.dropFirst) {
        script.dropAtOnce = false;
        script.dropAfterBodyBytes = -1;
    }
    if (script.dropAtOnce) {
        socket->abort();
        return;
    }
    if (!script.user.isEmpty()) {
        // User "u" with password "p" must send exactly "Basic dTpw".
        const QByteArray expected = "Basic " + (script.user + ':' + script.password).toBase64();
        if (request.header("Authorization") != expected) {
            Script challenge;
            challenge.status = 401;
            challenge.headers = {{"WWW-Authenticate", "Basic realm=\"" + script.realm + "\""},
                                 {"Content-Type", "text/html"}};
            challenge.body = "<html><body>Login</body></html>";
            // The whole script is replaced, so its interim answers, generated body and later drops
            // do not apply to the 401.
            script = challenge;
        }
    }

    if (script.endlessInterim) {
        auto* feeding = new QTimer(socket);
        connect(feeding, &QTimer::timeout, socket, [socket] {
            // More is queued only while less than 64 KiB waits, so a client that reads slowly does
            // not make the socket's buffer grow without bound.
            if (socket->bytesToWrite() < 64 * 1024)
                for (int i = 0; i < 100; ++i)
                    socket->write("HTTP/1.1 102 Processing\r\n\r\n");
        });
        feeding->start(2);
        return;
    }
    if (!script.interim.isEmpty()) socket->write(script.interim);

    if (script.generatedBytes >= 0) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(script.status) + " Scripted\r\n";
        for (const auto& [n, v] : script.headers)
            head += n + ": " + v + "\r\n";
        if (script.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (script.contentLength)
            head += "Content-Length: " + QByteArray::number(script.generatedBytes) + "\r\n";
        else
            head += "Connection: close\r\n";
        socket->write(head + "\r\n");
        // A HEAD gets a total of 0 and no closing chunk, while its headers still state what a GET
        // would get. The connection is closed at the end only when neither a length nor chunks
        // mark where the body stops.
        writeGenerated(socket, script, request.method == "HEAD" ? 0 : script.generatedBytes, request.path,
                       !script.contentLength && !script.chunked, script.chunked && request.method != "HEAD");
        return;
    }

    QByteArray body = script.body;
    if (request.method == "HEAD" && !script.bodyOnHead) body.clear();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(script.status) + " Scripted\r\n";
    for (const auto& [n, v] : script.headers)
        head += n + ": " + v + "\r\n";
    if (script.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (script.contentLength)
        head += "Content-Length: " + QByteArray::number(script.body.size()) + "\r\n";
    head += "\r\n";

    // The body in its pieces, framed when chunked.
    QList<QByteArray> pieces;
    const int count = qMax(1, script.pieces);
    // Rounded up, so there are never more pieces than asked for: 10 bytes in 4 pieces go out as 3,
    // 3, 3 and 1, but in 6 pieces as five of 2.
    const qsizetype step = qMax<qsizetype>(1, (body.size() + count - 1) / count);
    for (qsizetype at = 0; at < body.size(); at += step)
        pieces.append(body.mid(at, step));
    if (script.chunked && request.method != "HEAD") {
        for (QByteArray& p : pieces)
            p = QByteArray::number(p.size(), 16) + "\r\n" + p + "\r\n";
        // The closing chunk is a piece of its own and so waits for its own pieceDelayMs.
        pieces.append("0\r\n\r\n");
    }
    if (script.dropAfterBodyBytes >= 0) {
        // The body is cut from the unframed bytes, so pieces, delays and chunk framing play no
        // part in a drop.
        socket->write(head + body.left(script.dropAfterBodyBytes));
        socket->flush();
        if (script.dropCleanly)
            socket->disconnectFromHost();
        else
            QTimer::singleShot(20, socket, [socket] { socket->abort(); });
        // writeBody() is not reached, so a dropped answer is not counted as completed.
        return;
    }
    socket->write(head);
    writeBody(socket, script, pieces, 0, request.path);
}

void ScriptedHttpServer::writeBody(QTcpSocket* socket, const Script& script, const QList<QByteArray>& pieces,
                                   int index, const QByteArray& path) {
    if (index >= pieces.size()) {
        ++m_completed[path];
        return;
    }
    // Everything is captured by value because a delayed piece is sent after answer() has returned
    // and its locals are gone. The socket is the timer's context, so once it is deleted no further
    // piece is sent.
    auto send = [this, socket, script, pieces, index, path] {
        socket->write(pieces[index]);
        socket->flush();
        writeBody(socket, script, pieces, index + 1, path);
    };
    if (script.pieceDelayMs > 0)
        QTimer::singleShot(script.pieceDelayMs, socket, send);
    else
        send();
}

// The byte depends on its position alone, so a test can check any part of a body, such as a
// resumed one, without holding the rest. Position 0 gives 0x00 and position 1 gives 0xBF.
char ScriptedHttpServer::generatedByte(qint64 pos) {
    // Varied, so that a lost, doubled or shifted block shows.
    const quint64 x = quint64(pos) * 2654435761ULL;
    return char((x >> 13) ^ (x >> 29) ^ quint64(pos >> 16));
}

void ScriptedHttpServer::writeGenerated(QTcpSocket* socket, const Script& script, qint64 total,
                                        const QByteArray& path, bool closeAtEnd, bool chunked) {
    // A block at a time, whenever the socket has sent most of what it holds. The feed lives as long as
    // this one answer.
    static constexpr qint64 kBlock = 256 * 1024;
    auto* feeding = new QObject(socket);
    auto sent = std::make_shared<qint64>(0);
    // With a total of 1000 and trickleFrom at 100, 100 bytes go out in blocks and the other 900
    // one for each tick of the timer.
    const qint64 bulk = script.trickleFrom >= 0 ? qMin(script.trickleFrom, total) : total;
    if (bulk < total) {
        auto* trickle = new QTimer(feeding);
        connect(trickle, &QTimer::timeout, feeding, [socket, sent, bulk, total, chunked] {
            if (*sent < bulk || *sent >= total) return;
            const QByteArray byte(1, generatedByte((*sent)++));
            socket->write(chunked ? "1\r\n" + byte + "\r\n" : byte);
        });
        trickle->start(script.trickleMs);
    }
    // Runs once directly and then after each bytesWritten, topping the socket up while less than
    // two blocks wait. After a trickle, the signal for the last byte brings it here to finish the
    // answer.
    auto feed = [this, socket, total, bulk, path, sent, closeAtEnd, chunked, feeding] {
        while (*sent < bulk && socket->bytesToWrite() < 2 * kBlock) {
            QByteArray block(qMin(kBlock, bulk - *sent), Qt::Uninitialized);
            for (qsizetype k = 0; k < block.size(); ++k)
                block[k] = generatedByte(*sent + k);
            // Framing makes the block longer than its content, so the count below is worked out
            // from the content and not from block.size().
            if (chunked) block = QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
            socket->write(block);
            *sent += qMin(kBlock, bulk - *sent);
        }
        if (*sent < total) return;
        if (chunked) socket->write("0\r\n\r\n");
        ++m_completed[path];
        feeding->deleteLater();
        // deleteLater() takes effect only back in the event loop; without this, a bytesWritten
        // before then would count and end the answer a second time.
        QObject::disconnect(socket, nullptr, feeding, nullptr);
        // Without a length the end of the body is the end of the connection.
        if (closeAtEnd) socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, feeding, feed);
    // The first call starts the flow, as no bytesWritten need be on its way; with a total of 0 it
    // also finishes the answer.
    feed();
}

#include "crawler/worker/HttpTransport.h"

#include "common/CurlOnDemand.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/CurlTransport.h"
#include "crawler/worker/PartFile.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <mutex>
#include <string>
#include <utility>

namespace {

// Whether a reply's error only reflects the HTTP status the server answered with (then the reply is
// content), as opposed to a transfer that broke off.
bool isAnsweredByServer(QNetworkReply::NetworkError error) {
    const int e = int(error);
    return e == QNetworkReply::NoError || (e >= 201 && e <= 299) ||
           e == QNetworkReply::ProtocolInvalidOperationError || (e >= 401 && e <= 499);
}

QList<QPair<QString, QString>> responseHeaders(const QNetworkReply& reply) {
    QList<QPair<QString, QString>> headers;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        // The body is already decoded; reporting the framing would make it be decoded twice.
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 &&
            value.toLower().contains("chunked"))
            continue;
        const QString n = QString::fromLatin1(name);
        // The client joins repeated Set-Cookie headers with line feeds; each cookie is its own line.
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& part : value.split('\n'))
                if (!part.isEmpty()) headers.append({n, QString::fromLatin1(part)});
            continue;
        }
        headers.append({n, QString::fromLatin1(value)});
    }
    return headers;
}

} // namespace

void BodyPieces::append(QByteArray piece) {
    if (piece.isEmpty()) return;
    m_size += piece.size();
    m_pieces.append(std::move(piece));
}

void BodyPieces::clear() {
    m_pieces.clear();
    m_size = 0;
}

QByteArray BodyPieces::take() {
    if (m_pieces.size() == 1) {
        QByteArray whole = std::move(m_pieces.first());
        clear();
        return whole;
    }
    QByteArray whole;
    whole.reserve(m_size);
    for (QByteArray& piece : m_pieces) {
        whole += piece;
        piece = QByteArray();
    }
    clear();
    return whole;
}

HttpTransport::HttpTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane)
    : m_link(std::move(link)), m_lane(std::move(lane)) {
    m_lane->adopt(this);
}

HttpTransport::~HttpTransport() {
    m_lane->forget(this);
    if (m_link->transport == this) m_link->transport = nullptr;
}

HttpTransport* HttpTransport::make(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane,
                                   bool qtClient) {
    std::string missing;
    if (!qtClient && !curlAvailable(&missing)) {
        // Without the transfer library the crawl goes on over Qt's own client, which does the same work.
        static std::once_flag told;
        std::call_once(told, [&] {
            qWarning("The transfer library could not be opened (%s): the crawl uses Qt's HTTP client",
                     missing.c_str());
        });
        qtClient = true;
    }
    if (qtClient) return new QtHttpTransport(std::move(link), std::move(lane));
    return new CurlTransport(std::move(link), std::move(lane));
}

QtHttpTransport::QtHttpTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane)
    : HttpTransport(std::move(link), std::move(lane)) {}

QtHttpTransport::~QtHttpTransport() {
    dropReply();
}

void QtHttpTransport::start(const HttpRequestSpec& spec) {
    dropReply();
    if (m_lane->isStopping()) return;
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        // The worker follows redirects itself (each target becomes a queue row) and keeps its own cookies.
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_manager->setCookieJar(nullptr);
        m_manager->setProxy(QNetworkProxy::NoProxy);
        connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
                &QtHttpTransport::onAuthentication);
    }
    const QNetworkProxy current = m_manager->proxy();
    // Changing it drops the connections kept open: only a real change does.
    if (current.type() != spec.proxy.type() || current.hostName() != spec.proxy.hostName() ||
        current.port() != spec.proxy.port() || current.user() != spec.proxy.user() ||
        current.password() != spec.proxy.password())
        m_manager->setProxy(spec.proxy);

    m_spec = spec;
    m_mode = Mode::Undecided;
    m_headSeen = false;
    m_authAnswered = false;
    m_body.clear();
    m_streamed = StreamedBody();
    m_clock.start();
    m_progressPostedMs = 0;

    QNetworkRequest request(spec.url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(spec.timeoutMs);
    for (const auto& [n, v] : spec.headers)
        request.setRawHeader(n, v);

    QNetworkReply* reply = nullptr;
    if (spec.method.compare("HEAD", Qt::CaseInsensitive) == 0)
        reply = m_manager->head(request); // a custom HEAD would wait for a body that never comes
    else if (spec.content.isEmpty())
        reply = m_manager->sendCustomRequest(request, spec.method);
    else
        reply = m_manager->sendCustomRequest(request, spec.method, spec.content);
    m_reply = reply;
    // Bounded from the first byte: until the connection has said where the body goes (and while a slow
    // reader catches up) the client stops reading the socket at this much.
    if (spec.readBuffer > 0) reply->setReadBufferSize(spec.readBuffer);
    connect(reply, &QNetworkReply::finished, this, &QtHttpTransport::onFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, &QtHttpTransport::onHead);
    connect(reply, &QNetworkReply::readyRead, this, &QtHttpTransport::onReadyRead);
    const quint64 serial = spec.serial;
    connect(reply, &QNetworkReply::requestSent, this,
            [this, serial] { post([serial](cHTTPSocket& s) { s.transportSent(serial, 0, 0); }); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, serial](qint64 sent, qint64 total) {
        if (total > 0) post([serial, sent, total](cHTTPSocket& s) { s.transportSent(serial, sent, total); });
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, serial](qint64 received, qint64 total) {
        if (received <= 0) return;
        // A small body is over before anyone would see its progress.
        const qint64 now = m_clock.elapsed();
        if (now - m_progressPostedMs < kProgressIntervalMs) return;
        m_progressPostedMs = now;
        post([serial, received, total](cHTTPSocket& s) { s.transportProgress(serial, received, total); });
    });
}

HttpTransport::Mode HttpTransport::openSink(const BodySink& sink, StreamedBody& streamed) {
    switch (sink.kind) {
    case BodySink::Kind::Memory:
        return Mode::Memory;
    case BodySink::Kind::Discard:
        return Mode::Discard;
    case BodySink::Kind::File:
        break;
    }
    auto file = std::make_shared<PartFile>(sink.folder, sink.privateFile ? 0600 : 0666);
    streamed.folder = sink.folder;
    if (file->create()) {
        streamed.file = std::move(file);
        return Mode::File;
    }
    // Cannot write beside the target: the body is kept in memory and saved as a whole.
    streamed.fileError = file->errorString();
    streamed.fileErrno = file->createError();
    return Mode::Memory;
}

void HttpTransport::keepWhole(quint64 serial, const BodySink& sink, HttpReplyEnd& end) {
    StreamedBody streamed;
    if (openSink(sink, streamed) == Mode::File) {
        const QByteArray body = std::exchange(end.body, QByteArray());
        if (streamed.file->write(body) != body.size()) {
            // The file is lost, not the crawl; the half file goes with it.
            const QString message = streamed.file->errorString();
            streamed = StreamedBody();
            post([serial, message](cHTTPSocket& s) { s.transportWriteFailed(serial, message); });
            return;
        }
        streamed.bytes = body.size();
        QMutexLocker lock(&m_link->mutex);
        m_link->handedOver = streamed.file->path();
        m_link->handedSerial = serial;
    }
    // Without a file (none could be made beside the target) the body stays with the content.
    end.streamed = std::move(streamed);
    post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportEnd(serial, end); });
}

void QtHttpTransport::abort(quint64 serial) {
    if (m_reply && m_spec.serial <= serial) dropReply();
}

void QtHttpTransport::decide(quint64 serial, const BodySink& sink) {
    if (!m_reply || serial != m_spec.serial || m_mode != Mode::Undecided) return;
    m_streamed = StreamedBody();
    m_mode = openSink(sink, m_streamed);
    pump();
}

void QtHttpTransport::onHead() {
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    // A head that follows another (a challenge answered with credentials) starts the body afresh.
    m_headSeen = true;
    m_mode = Mode::Undecided;
    m_body.clear();
    m_streamed = StreamedBody();
    const quint64 serial = m_spec.serial;
    post([serial, code = status.toLongLong(), headers = responseHeaders(*reply)](cHTTPSocket& s) {
        s.transportHead(serial, code, headers);
    });
}

void QtHttpTransport::onReadyRead() {
    if (!m_reply || sender() != m_reply) return;
    if (!m_headSeen) {
        onHead();
        if (!m_headSeen) return;
    }
    pump();
}

void QtHttpTransport::pump() {
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    switch (m_mode) {
    case Mode::Undecided:
        // Waits in the client until the connection says where it goes (a moment after the head).
        return;
    case Mode::Memory:
        m_body.append(reply->readAll());
        if (m_body.size() > m_spec.bodyLimit) {
            // A body without end (or merely a huge one) must not take the whole memory of the process.
            const quint64 serial = m_spec.serial;
            dropReply();
            post([serial](cHTTPSocket& s) { s.transportTooLarge(serial); });
        }
        return;
    case Mode::Discard:
        m_streamed.bytes += reply->skip(reply->bytesAvailable());
        return;
    case Mode::File:
        while (reply->bytesAvailable() > 0) {
            const QByteArray data = reply->read(256 * 1024);
            if (data.isEmpty()) return;
            if (!writeStreamed(data)) return;
        }
        return;
    }
}

bool QtHttpTransport::writeStreamed(const QByteArray& data) {
    if (m_streamed.file->write(data) == data.size()) {
        m_streamed.bytes += data.size();
        return true;
    }
    // The file is lost, not the crawl: the transfer stops and the half file goes.
    const QString message = m_streamed.file->errorString();
    const quint64 serial = m_spec.serial;
    dropReply();
    post([serial, message](cHTTPSocket& s) { s.transportWriteFailed(serial, message); });
    return false;
}

void QtHttpTransport::onFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply) return;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    HttpReplyEnd end;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error on a reply whose status is no error status did not come from the server's answer: its
    // body could not be received or decoded (a broken compressed body, for one). That is a failure, never
    // content: what arrived is not the file.
    const bool brokenBody = reply->error() != QNetworkReply::NoError && status.toLongLong() < 400;
    // The proxy refused the login (the client has tried the proxy's user name and password): a failure
    // of the proxy, not an answer of the site.
    const bool proxyRefused =
        status.toLongLong() == 407 && m_manager->proxy().type() != QNetworkProxy::NoProxy;
    if (status.isValid() && isAnsweredByServer(reply->error()) && !brokenBody && !proxyRefused) {
        // Every reply with an HTTP status is content, whatever the status (a 404 included).
        end.content = true;
        end.status = status.toLongLong();
        end.headers = responseHeaders(*reply);
        if (m_mode == Mode::File) {
            if (!writeStreamed(reply->readAll())) return;
        } else if (m_mode == Mode::Discard) {
            m_streamed.bytes += reply->skip(reply->bytesAvailable());
        } else {
            m_body.append(reply->readAll());
            if (m_body.size() > m_spec.bodyLimit) {
                m_body.clear();
                const quint64 serial = m_spec.serial;
                post([serial](cHTTPSocket& s) { s.transportTooLarge(serial); });
                return;
            }
            end.body = m_body.take();
        }
        end.url = reply->url().toString();
        // A connection that closed before the announced length arrived is a broken transfer, never a
        // shorter file. (A compressed body is announced by its compressed length: not comparable.)
        const qint64 received = m_streamed.bytes + end.body.size();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        end.shortBody = length.isValid() && received < length.toLongLong() &&
                        reply->rawHeader("Content-Encoding").isEmpty() &&
                        reply->operation() != QNetworkAccessManager::HeadOperation && end.status != 204 &&
                        end.status != 304;
        if (!end.shortBody) end.streamed = std::move(m_streamed);
    } else {
        end.errorNumber = cHTTPSocket::ErrorNumberFor(
            proxyRefused ? int(QNetworkReply::ProxyAuthenticationRequiredError) : int(reply->error()));
        end.errorMessage = reply->errorString();
    }
    m_body.clear();
    m_streamed = StreamedBody(); // a broken body's file goes
    const quint64 serial = m_spec.serial;
    post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportEnd(serial, end); });
}

void QtHttpTransport::onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator) {
    // Unanswered, the request ends with the server's 401, which the worker reports as a failed row. One
    // answer per request: a wrong name or password must not loop.
    if (reply != m_reply || m_authAnswered) return;
    m_authAnswered = true;
    if (!m_spec.hasCredentials) return;
    authenticator->setUser(m_spec.user);
    authenticator->setPassword(m_spec.password);
}

void QtHttpTransport::dropReply() {
    m_body.clear();
    m_streamed = StreamedBody();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

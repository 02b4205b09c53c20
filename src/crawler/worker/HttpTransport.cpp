#include "crawler/worker/HttpTransport.h"

#include "common/CurlOnDemand.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/CurlTransport.h"
#include "crawler/worker/PartFile.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <mutex>
#include <string>
#include <utility>

#include <malloc.h>
#include <unistd.h>

namespace {

// Whether a reply's error only reflects the HTTP status the server answered with (then the reply is
// content), as opposed to a transfer that broke off.
bool isAnsweredByServer(QNetworkReply::NetworkError error) {
    const int e = int(error);
    return e == QNetworkReply::NoError || (e >= 201 && e <= 299) ||
           e == QNetworkReply::ProtocolInvalidOperationError || (e >= 401 && e <= 499);
}

QList<QPair<QByteArray, QByteArray>> rawHeaders(const QNetworkReply& reply) {
    QList<QPair<QByteArray, QByteArray>> head;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        head.append({name, value});
    return head;
}

bool sameName(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A body held in memory of at least this size gives its memory back to the system when it is dropped.
constexpr qint64 kReturnedBody = 4 * 1024 * 1024;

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

bool BodyBudget::take(qint64 bytes) {
    qint64 used = m_used.load(std::memory_order_relaxed);
    do {
        if (used + bytes > m_limit) return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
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

    beginRequest(spec);
    m_headSeen = false;
    m_authAnswered = false;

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
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { reportProgress(received, total); });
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

void HttpTransport::beginRequest(const HttpRequestSpec& spec) {
    dropBody();
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->handedOver.clear();
    }
    m_spec = spec;
    m_mode = Mode::Undecided;
    m_keep = -1;
    m_clock.start();
    m_progressPostedMs = 0;
}

void HttpTransport::dropBody() {
    const qint64 held = m_body.size();
    m_body.clear();
    if (m_spec.budget) m_spec.budget->give(std::exchange(m_budgeted, 0));
    m_streamed = StreamedBody(); // a file not handed over goes
    // The pieces of a large body were taken from this thread's heap, which keeps them once they are free:
    // the next large body, received on another thread, would come on top. They go back to the system.
    if (held >= kReturnedBody) malloc_trim(0);
}

HttpTransport::Take HttpTransport::route(const BodySink& sink) {
    m_streamed = StreamedBody();
    m_mode = openSink(sink, m_streamed);
    if (m_mode == Mode::Memory && sink.kind == BodySink::Kind::Memory) m_keep = sink.keep;
    // What was held before the decision goes where the rest goes.
    const QByteArray held = m_body.take();
    if (m_spec.budget) m_spec.budget->give(std::exchange(m_budgeted, 0));
    return receive(held);
}

HttpTransport::Take HttpTransport::receive(QByteArrayView data) {
    if (data.isEmpty()) return Take::More;
    switch (m_mode) {
    case Mode::Undecided:
    case Mode::Memory: {
        const bool keepsPart = m_keep >= 0 && m_mode == Mode::Memory;
        if (keepsPart) data = data.first(qMin<qsizetype>(data.size(), qMax<qint64>(0, m_keep - m_body.size())));
        // A body without end (or merely a huge one), or many at once, must not take the whole memory of
        // the process.
        if (m_body.size() + data.size() > m_spec.bodyLimit) return tooLarge();
        if (m_spec.budget && !data.isEmpty()) {
            if (!m_spec.budget->take(data.size())) return tooLarge();
            m_budgeted += data.size();
        }
        m_body.append(data.toByteArray());
        if (keepsPart && m_body.size() >= m_keep) return Take::Enough;
        return Take::More;
    }
    case Mode::Discard:
        m_streamed.bytes += data.size();
        return Take::More;
    case Mode::File:
        if (m_streamed.file->write(QByteArray::fromRawData(data.data(), data.size())) != data.size())
            return writeFailed();
        m_streamed.bytes += data.size();
        return Take::More;
    }
    return Take::More;
}

HttpTransport::Take HttpTransport::tooLarge() {
    dropBody();
    const quint64 serial = m_spec.serial;
    post([serial](cHTTPSocket& s) { s.transportTooLarge(serial); });
    return Take::Stop;
}

HttpTransport::Take HttpTransport::writeFailed() {
    // The file is lost, not the crawl: the transfer stops and the half file goes.
    const QString message = m_streamed.file->errorString();
    dropBody();
    const quint64 serial = m_spec.serial;
    post([serial, message](cHTTPSocket& s) { s.transportWriteFailed(serial, message); });
    return Take::Stop;
}

void HttpTransport::finishBody(HttpReplyEnd& end) {
    if (m_mode != Mode::File && m_mode != Mode::Discard) end.body = m_body.take();
    if (m_spec.budget) m_spec.budget->give(std::exchange(m_budgeted, 0));
    if (m_streamed.file) {
        QMutexLocker lock(&m_link->mutex);
        m_link->handedOver = m_streamed.file->path();
        m_link->handedSerial = m_spec.serial;
    }
    end.streamed = std::exchange(m_streamed, StreamedBody());
}

bool HttpTransport::refusedByProxy(qint64 status) const {
    return status == 407 && m_spec.proxy.type() != QNetworkProxy::NoProxy;
}

void HttpTransport::reportProgress(qint64 received, qint64 total) {
    if (received <= 0) return;
    // A small body is over before anyone would see its progress.
    const qint64 now = m_clock.elapsed();
    if (now - m_progressPostedMs < kProgressIntervalMs) return;
    m_progressPostedMs = now;
    const quint64 serial = m_spec.serial;
    post([serial, received, total](cHTTPSocket& s) { s.transportProgress(serial, received, total); });
}

QList<QPair<QString, QString>> HttpTransport::connectionHeaders(const QList<QPair<QByteArray, QByteArray>>& head) {
    QList<QPair<QString, QString>> headers;
    for (const auto& [name, value] : head) {
        // The body is already decoded; reporting the framing would make it be decoded twice.
        if (sameName(name, "Transfer-Encoding") && value.toLower().contains("chunked")) continue;
        const QString n = QString::fromLatin1(name);
        // Clients join repeated Set-Cookie headers with line feeds; each cookie is its own line.
        if (sameName(name, "Set-Cookie")) {
            for (const QByteArray& part : value.split('\n'))
                if (!part.isEmpty()) headers.append({n, QString::fromLatin1(part)});
            continue;
        }
        headers.append({n, QString::fromLatin1(value)});
    }
    return headers;
}

bool HttpTransport::announcesBody(bool head, qint64 status, const QList<QPair<QByteArray, QByteArray>>& headers) {
    const bool bodiless = head || status < 200 || status == 204 || status == 304;
    if (!bodiless) return false;
    for (const auto& [name, value] : headers) {
        if (sameName(name, "Transfer-Encoding")) return true;
        // The answer to a HEAD announces the length of the body a GET would bring.
        if (!head && sameName(name, "Content-Length") && value.trimmed().toLongLong() > 0) return true;
    }
    return false;
}

void HttpTransport::forgetHandedOver(quint64 serial) {
    // A body that went into its file and is on its way to the connection, which has given it up (it drops
    // the message): its temporary file goes now, as it would have with the transfer, not when the message
    // arrives.
    QMutexLocker lock(&m_link->mutex);
    if (!m_link->handedOver.isEmpty() && m_link->handedSerial <= serial) {
        ::unlink(QFile::encodeName(m_link->handedOver).constData());
        m_link->handedOver.clear();
    }
}

void QtHttpTransport::abort(quint64 serial) {
    if (m_reply && m_spec.serial <= serial) dropReply();
    forgetHandedOver(serial);
}

void QtHttpTransport::decide(quint64 serial, const BodySink& sink) {
    if (!m_reply || serial != m_spec.serial || m_mode != Mode::Undecided) return;
    if (taken(route(sink))) pump();
}

void QtHttpTransport::onHead() {
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    // An interim answer is no head: its end fails the request (see answer()).
    if (status.toLongLong() < 200) return;
    // A head that follows another (a challenge answered with credentials) starts the body afresh.
    m_headSeen = true;
    dropBody();
    m_mode = Mode::Undecided;
    const quint64 serial = m_spec.serial;
    post([serial, code = status.toLongLong(), headers = connectionHeaders(rawHeaders(*reply))](cHTTPSocket& s) {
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

bool QtHttpTransport::taken(Take take) {
    switch (take) {
    case Take::More:
        return true;
    case Take::Enough:
        endEarly();
        return false;
    case Take::Stop:
        dropReply();
        return false;
    }
    return false;
}

void QtHttpTransport::pump() {
    QNetworkReply* reply = m_reply;
    if (!reply || m_mode == Mode::Undecided) return; // waits in the client until the connection decides
    while (m_reply && reply->bytesAvailable() > 0) {
        const QByteArray data = reply->read(256 * 1024);
        if (data.isEmpty()) return;
        if (!taken(receive(data))) return;
    }
}

void QtHttpTransport::endEarly() {
    QNetworkReply* reply = m_reply;
    HttpReplyEnd end = answer(*reply);
    finishBody(end);
    dropReply(); // the rest of the body stays unread: its connection is closed
    const quint64 serial = m_spec.serial;
    post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportEnd(serial, end); });
}

HttpReplyEnd QtHttpTransport::answer(QNetworkReply& reply) {
    HttpReplyEnd end;
    end.content = true;
    end.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toLongLong();
    end.headers = connectionHeaders(rawHeaders(reply));
    end.url = reply.url().toString();
    return end;
}

void QtHttpTransport::onFinished() {
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply) return;
    if (m_mode == Mode::Undecided) m_mode = Mode::Memory; // a reply that ends before its head was told
    // What is left of the body first: it may end the reply on its own (too large, a write that failed).
    if (reply->bytesAvailable() > 0 && !taken(receive(reply->readAll()))) return;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const qint64 code = status.toLongLong();
    // An error on a reply whose status is no error status did not come from the server's answer: its
    // body could not be received or decoded (a broken compressed body, for one). That is a failure, never
    // content: what arrived is not the file.
    const bool brokenBody = reply->error() != QNetworkReply::NoError && code < 400;
    const bool proxyRefused = refusedByProxy(code);
    // A server that answers only with interim answers has not answered.
    const bool interim = status.isValid() && code < 200;
    HttpReplyEnd end;
    if (status.isValid() && isAnsweredByServer(reply->error()) && !brokenBody && !proxyRefused && !interim) {
        // Every reply with an HTTP status is content, whatever the status (a 404 included).
        end = answer(*reply);
        finishBody(end);
        // A connection that closed before the announced length arrived is a broken transfer, never a
        // shorter file. (A compressed body is announced by its compressed length: not comparable.)
        const qint64 received = end.streamed.bytes + end.body.size();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool head = reply->operation() == QNetworkAccessManager::HeadOperation;
        end.shortBody = length.isValid() && received < length.toLongLong() &&
                        reply->rawHeader("Content-Encoding").isEmpty() && !head && end.status != 204 &&
                        end.status != 304;
        if (end.shortBody) end.streamed = StreamedBody(); // a broken body's file goes
        // What follows on the connection of an answer that should have no body yet announces one may be
        // that body: the connection is not used again.
        if (announcesBody(head, end.status, rawHeaders(*reply))) m_manager->clearConnectionCache();
    } else {
        end.errorNumber = cHTTPSocket::ErrorNumberFor(
            proxyRefused ? int(QNetworkReply::ProxyAuthenticationRequiredError)
            : interim    ? int(QNetworkReply::ProtocolFailure)
                         : int(reply->error()));
        end.errorMessage = interim ? QStringLiteral("The server sent only interim answers") : reply->errorString();
        if (interim) m_manager->clearConnectionCache();
    }
    dropBody();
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
    dropBody();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

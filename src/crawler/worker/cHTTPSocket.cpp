#include "crawler/worker/cHTTPSocket.h"

#include "common/Failures.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

cHTTPSocket::cHTTPSocket(QObject* parent)
    : QObject(parent), m_manager(std::make_unique<QNetworkAccessManager>()) {
    // The worker follows redirects itself (each target becomes a queue row) and keeps its own cookies.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCookieJar(nullptr);
    m_manager->setProxy(QNetworkProxy::NoProxy);
    connect(m_manager.get(), &QNetworkAccessManager::authenticationRequired, this,
            &cHTTPSocket::onAuthenticationRequired);
}

cHTTPSocket::~cHTTPSocket() {
    dropReply();
}

void cHTTPSocket::ClearRequestHeaders() {
    m_requestHeaders.clear();
}

void cHTTPSocket::Disconnect() {
    dropReply();
}

QString cHTTPSocket::RequestHeader(const QString& name) const {
    for (const auto& [n, v] : m_requestHeaders)
        if (n.compare(name.toLatin1(), Qt::CaseInsensitive) == 0) return QString::fromLatin1(v);
    return {};
}

void cHTTPSocket::RequestHeader(const QString& name, const QString& value) {
    const QByteArray key = name.toLatin1();
    // A value comes from the settings or from a server: no line break or NUL may start another header.
    QString clean = value;
    clean.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QChar(0));
    m_requestHeaders.removeIf([&](const auto& p) { return p.first.compare(key, Qt::CaseInsensitive) == 0; });
    if (!clean.isEmpty()) m_requestHeaders.append({key, clean.toLatin1()});
}

QString cHTTPSocket::ResponseHeader(const QString& name) const {
    for (const auto& [n, v] : m_responseHeaders)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QList<QPair<QString, QString>> cHTTPSocket::ResponseHeaders() const {
    return m_responseHeaders;
}

void cHTTPSocket::Send(const QString&, const QString&, const QString&, qint64) {
    throw UnsupportedOperationException(QStringLiteral("Send into a file"));
}

void cHTTPSocket::Send(const QString& method, const QString& url, qint64 timeoutSeconds) {
    dropReply();
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    const quint64 serial = ++m_sendSerial;
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Only web addresses are ever requested; any other fails the way an unknown protocol does.
        m_failurePending = true;
        QTimer::singleShot(0, this, [this, serial] {
            if (serial != m_sendSerial || !m_failurePending) return;
            m_failurePending = false;
            Event_Error(
                {ErrorNumberFor(QNetworkReply::ProtocolUnknownError), QStringLiteral("Not a web address")});
        });
        return;
    }

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(qBound<qint64>(0, timeoutSeconds, qint64(24 * 3600)) * 1000));
    for (const auto& [n, v] : m_requestHeaders)
        request.setRawHeader(n, v);

    m_authAnswered = false;
    m_responseHeaders.clear();
    m_headSeen = false;
    m_bodySink = nullptr;
    m_bodyReceived = 0;
    m_bodyStreamed = 0;
    QNetworkReply* reply = nullptr;
    if (method.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) == 0)
        reply = m_manager->head(request); // a custom HEAD would wait for a body that never comes
    else if (m_requestContent.isEmpty())
        reply = m_manager->sendCustomRequest(request, method.toLatin1());
    else
        reply = m_manager->sendCustomRequest(request, method.toLatin1(), m_requestContent);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    connect(reply, &QNetworkReply::requestSent, this, [this, reply] {
        if (reply == m_reply) Event_SendingProgressed(0, 0);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64 total) {
        if (reply == m_reply && total > 0) Event_SendingProgressed(sent, total - sent);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == m_reply) onHead(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply == m_reply) onBodyData(reply);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (reply != m_reply || received <= 0) return;
        m_bodyReceived = received;
        Event_ReceivingProgressed(received, total);
    });
}

QByteArray cHTTPSocket::SendSync(const QString&, const QString&, const QString&, qint64) {
    throw UnsupportedOperationException(QStringLiteral("Synchronous send"));
}

QByteArray cHTTPSocket::SendSync(const QString&, const QString&, qint64) {
    throw UnsupportedOperationException(QStringLiteral("Synchronous send"));
}

void cHTTPSocket::SetRequestContent(const QByteArray& content, const QString& mimeType) {
    m_requestContent = content;
    m_requestContentType = mimeType;
    RequestHeader(QStringLiteral("Content-Type"), mimeType);
}

void cHTTPSocket::Connect() {
    Event_Connected();
}

void cHTTPSocket::SetProxy(bool enabled, const QString& host, quint16 port, const QString& user,
                           const QString& password) {
    const QNetworkProxy proxy = !enabled
                                    ? QNetworkProxy(QNetworkProxy::NoProxy)
                                    : QNetworkProxy(QNetworkProxy::HttpProxy, host, port, user, password);
    const QNetworkProxy current = m_manager->proxy();
    // Changing it drops the connections kept open: only a real change does.
    if (current.type() != proxy.type() || current.hostName() != proxy.hostName() ||
        current.port() != proxy.port() || current.user() != proxy.user() ||
        current.password() != proxy.password())
        m_manager->setProxy(proxy);
}

qint64 cHTTPSocket::ErrorNumberFor(int networkError) {
    switch (QNetworkReply::NetworkError(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return 22;
    case QNetworkReply::RemoteHostClosedError:
        return 102;
    case QNetworkReply::HostNotFoundError:
        return 103;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out; our own aborts are never reported
        return 104;
    // Failures of the machine's network or of the proxy, not of one site: the worker reconnects.
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return 1000 + networkError;
    default:
        // Everything else belongs to the one address (certificate, protocol, content): the row fails with
        // the client's own number. It never collides with the numbers above.
        return networkError;
    }
}

void cHTTPSocket::Event_ContentReceived(const QString&, qint64, const QByteArray&) {}
void cHTTPSocket::Event_SendingProgressed(qint64, qint64) {}
bool cHTTPSocket::Event_AuthenticationRequested(const QString&, QString&, QString&) {
    return false;
}
void cHTTPSocket::Event_Error(const HttpConnectionError&) {}
void cHTTPSocket::Event_ReceivingProgressed(qint64, qint64) {}
QIODevice* cHTTPSocket::Event_HeadReceived(qint64) {
    return nullptr;
}
void cHTTPSocket::Event_BodyTooLarge(qint64) {}
void cHTTPSocket::Event_BodyWriteFailed(const QString&) {}

namespace {
// Whether a reply's error only reflects the HTTP status the server answered with (then the reply is
// content), as opposed to a transfer that broke off.
bool isAnsweredByServer(QNetworkReply::NetworkError error) {
    const int e = int(error);
    return e == QNetworkReply::NoError || (e >= 201 && e <= 299) ||
           e == QNetworkReply::ProtocolInvalidOperationError || (e >= 401 && e <= 499);
}
} // namespace

void cHTTPSocket::readResponseHeaders(QNetworkReply* reply) {
    m_responseHeaders.clear();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        // The body is already decoded; reporting the framing would make it be decoded twice.
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 &&
            value.toLower().contains("chunked"))
            continue;
        const QString n = QString::fromLatin1(name);
        // The client joins repeated Set-Cookie headers with line feeds; each cookie is its own line.
        if (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0) {
            for (const QByteArray& part : value.split('\n'))
                if (!part.isEmpty()) m_responseHeaders.append({n, QString::fromLatin1(part)});
            continue;
        }
        m_responseHeaders.append({n, QString::fromLatin1(value)});
    }
}

void cHTTPSocket::onHead(QNetworkReply* reply) {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    // A head that follows another (a challenge answered with credentials) starts the body afresh.
    m_headSeen = true;
    m_bodyStreamed = 0;
    readResponseHeaders(reply);
    const quint64 serial = m_sendSerial;
    QIODevice* sink = Event_HeadReceived(status.toLongLong());
    if (serial != m_sendSerial || reply != m_reply) return; // the handler dropped the request
    m_bodySink = sink;
    // Read as it arrives, a body bound for a device never gathers in the client's buffer.
    if (m_bodySink) reply->setReadBufferSize(1 << 20);
}

void cHTTPSocket::onBodyData(QNetworkReply* reply) {
    if (!m_headSeen) {
        onHead(reply);
        if (reply != m_reply) return;
    }
    if (m_bodySink) {
        const QByteArray data = reply->readAll();
        m_bodyStreamed += data.size();
        if (m_bodySink->write(data) == data.size()) return;
        const QString message = m_bodySink->errorString();
        dropReply();
        Event_BodyWriteFailed(message);
        return;
    }
    if (reply->bytesAvailable() <= kMemoryBodyLimit) return;
    // A body without end (or merely a huge one) must not take the whole memory of the process.
    dropReply();
    Event_BodyTooLarge(kMemoryBodyLimit);
}

void cHTTPSocket::onFinished(QNetworkReply* reply) {
    if (reply != m_reply) {
        reply->deleteLater();
        return;
    }
    QIODevice* sink = m_bodySink;
    const qint64 streamed = m_bodyStreamed;
    m_reply = nullptr;
    m_bodySink = nullptr;
    m_headSeen = false;
    m_bodyReceived = 0;
    m_bodyStreamed = 0;
    reply->disconnect(this);
    reply->deleteLater();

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
        readResponseHeaders(reply);
        QByteArray body = reply->readAll();
        const qint64 received = (sink ? streamed : 0) + body.size();
        if (sink) {
            // The rest of a streamed body joins what is already in the device.
            if (sink->write(body) != body.size()) {
                Event_BodyWriteFailed(sink->errorString());
                return;
            }
            body.clear();
        } else if (body.size() > kMemoryBodyLimit) {
            Event_BodyTooLarge(kMemoryBodyLimit);
            return;
        }
        // A connection that closed before the announced length arrived is a broken transfer, never a
        // shorter file. (A compressed body is announced by its compressed length: not comparable.)
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && received < length.toLongLong() &&
            reply->rawHeader("Content-Encoding").isEmpty() &&
            reply->operation() != QNetworkAccessManager::HeadOperation && status.toInt() != 204 &&
            status.toInt() != 304) {
            Event_Error({ErrorNumberFor(QNetworkReply::RemoteHostClosedError),
                         QStringLiteral("The connection closed before the whole body arrived")});
            return;
        }
        Event_ContentReceived(reply->url().toString(), status.toLongLong(), body);
        return;
    }
    HttpConnectionError error;
    error.ErrorNumber =
        ErrorNumberFor(proxyRefused ? int(QNetworkReply::ProxyAuthenticationRequiredError) : int(reply->error()));
    error.Message = reply->errorString();
    Event_Error(error);
}

void cHTTPSocket::onAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator) {
    // Unanswered, the request ends with the server's 401, which the worker reports as a failed row.
    if (reply != m_reply || m_authAnswered) return;
    m_authAnswered = true;
    QString name;
    QString password;
    if (!Event_AuthenticationRequested(authenticator->realm(), name, password)) return;
    authenticator->setUser(name);
    authenticator->setPassword(password);
}

void cHTTPSocket::dropReply() {
    ++m_sendSerial;
    m_failurePending = false;
    m_headSeen = false;
    m_bodySink = nullptr;
    m_bodyReceived = 0;
    m_bodyStreamed = 0;
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

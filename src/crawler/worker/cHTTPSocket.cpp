#include "crawler/worker/cHTTPSocket.h"

#include "common/Failures.h"
#include "crawler/content/WebAddress.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HttpTransport.h"
#include "crawler/worker/PartFile.h"

#include <QFile>
#include <QNetworkReply>
#include <QTimer>

namespace {
// The environment of a connection nobody gave one: no logs, the wall clock, no cancel request, no engine.
const std::shared_ptr<const CrawlEnvironment>& quietEnvironment() {
    static const auto quiet = std::make_shared<const CrawlEnvironment>();
    return quiet;
}
} // namespace

cHTTPSocket::cHTTPSocket(std::shared_ptr<const CrawlEnvironment> environment, QObject* parent)
    : QObject(parent), m_environment(environment ? std::move(environment) : quietEnvironment()),
      m_link(std::make_shared<HttpTransportLink>()) {
    m_link->owner = this;
}

cHTTPSocket::~cHTTPSocket() {
    {
        // Nothing more arrives from the transport; what is on its way goes with this object.
        QMutexLocker lock(&m_link->mutex);
        m_link->owner = nullptr;
    }
    // The transport goes on its own thread (or with that thread, when it has stopped).
    if (m_lane) m_lane->post([link = m_link] { delete link->transport; });
    discardFile(std::move(m_streamedBody.file));
    m_roomTicket.reset();
    if (m_roomWaiting) discardFile(std::move(m_roomWaiting->streamed.file));
}

CrawlEngine& cHTTPSocket::Engine() const {
    return *checkedPtr(m_environment->engine);
}

void cHTTPSocket::setEnvironment(std::shared_ptr<const CrawlEnvironment> environment) {
    m_environment = environment ? std::move(environment) : quietEnvironment();
}

void cHTTPSocket::toTransport(std::function<void(HttpTransport&)> message, bool create) {
    if (!m_lane) m_lane = Engine().networkLane();
    const bool qtClient = create && Engine().options().qtTransport;
    m_lane->post([link = m_link, lane = m_lane, create, qtClient, message = std::move(message)] {
        if (!link->transport) {
            if (!create) return;
            link->transport = HttpTransport::make(link, lane, qtClient);
        }
        message(*link->transport);
    });
}

void cHTTPSocket::discardFile(std::shared_ptr<PartFile> file) {
    if (!file) return;
    if (CrawlEngine* engine = m_environment->engine) engine->discard(std::move(file), m_budgetCrawl);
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
    // Meant for this request only.
    std::shared_ptr<const PageWork::Snapshot> pageAhead = std::move(m_pageAheadSnapshot);
    const QUrl address(url);
    const quint64 serial = ++m_sendSerial;
    if (!address.isValid() || address.host().isEmpty() || !WebAddress::isWebScheme(address.scheme())) {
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

    HttpRequestSpec spec;
    spec.serial = serial;
    spec.method = method.toLatin1();
    spec.url = address;
    spec.headers = m_requestHeaders;
    spec.content = m_requestContent;
    spec.timeoutMs = int(qBound<qint64>(0, timeoutSeconds, qint64(24 * 3600)) * 1000);
    const CrawlEngine& engine = Engine();
    spec.bodyLimit = engine.options().pageLimit;
    spec.readBuffer = engine.options().readBuffer;
    spec.budget = engine.bodyBudget();
    spec.crawl = m_budgetCrawl;
    m_bodyLimit = spec.bodyLimit;
    spec.proxy = !m_proxyEnabled ? QNetworkProxy(QNetworkProxy::NoProxy)
                                 : QNetworkProxy(QNetworkProxy::HttpProxy, m_proxyHost, m_proxyPort,
                                                 m_proxyUser, m_proxyPassword);
    spec.hasCredentials = Event_AuthenticationRequested(QString(), spec.user, spec.password);
    spec.pageAhead = std::move(pageAhead);

    m_responseHeaders.clear();
    m_bodyReceived = 0;
    discardFile(std::move(m_streamedBody.file));
    m_streamedBody = StreamedBody();
    m_outstanding = true;
    toTransport([spec = std::move(spec)](HttpTransport& t) { t.start(spec); }, true);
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
    // Taken by the requests sent from now on.
    m_proxyEnabled = enabled;
    m_proxyHost = host;
    m_proxyPort = port;
    m_proxyUser = user;
    m_proxyPassword = password;
}

qint64 cHTTPSocket::ErrorNumberFor(int networkError) {
    switch (QNetworkReply::NetworkError(networkError)) {
    // A host that does not resolve and a port nobody listens on answer the same on every try: they keep
    // the client's own numbers (1 and 3) and the row fails at once. Only failures that can pass on a
    // later try carry the numbers of a retry.
    case QNetworkReply::RemoteHostClosedError:
        return 102;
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
void cHTTPSocket::Event_ReceivingWaits(bool) {}
BodySink cHTTPSocket::Event_HeadReceived(qint64) {
    return {};
}
void cHTTPSocket::Event_BodyTooLarge(qint64) {}
void cHTTPSocket::Event_BodyWriteFailed(const QString&) {}
void cHTTPSocket::Event_BodyPastSizeLimit(qint64) {}

void cHTTPSocket::transportHead(quint64 serial, qint64 status,
                                const QList<QPair<QString, QString>>& headers) {
    if (serial != m_sendSerial || !m_outstanding) return;
    m_responseHeaders = headers;
    const BodySink sink = Event_HeadReceived(status);
    if (serial != m_sendSerial || !m_outstanding) return; // the handler dropped the request
    toTransport([serial, sink](HttpTransport& t) { t.decide(serial, sink); });
}

void cHTTPSocket::transportWhole(quint64 serial, HttpReplyEnd& end) {
    if (serial != m_sendSerial || !m_outstanding) return;
    m_responseHeaders = end.headers;
    const BodySink sink = Event_HeadReceived(end.status);
    if (serial != m_sendSerial || !m_outstanding) return; // the handler dropped the request
    if (sink.kind != BodySink::Kind::Memory && sink.sizeLimit >= 0 && end.body.size() > sink.sizeLimit) {
        const qint64 bytes = end.body.size();
        dropReply();
        Event_BodyPastSizeLimit(bytes);
        return;
    }
    // A body this small bound for a file is kept with the content and written whole where the content
    // is saved: no file is made for it here.
    if (sink.kind == BodySink::Kind::Discard) {
        end.streamed.bytes = end.body.size();
        end.body.clear();
        end.hold.reset();
    }
    transportEnd(serial, end);
}

void cHTTPSocket::transportWriteFailed(quint64 serial, const QString& message) {
    if (serial != m_sendSerial || !m_outstanding) return;
    dropReply();
    Event_BodyWriteFailed(message);
}

void cHTTPSocket::transportProgress(quint64 serial, qint64 received, qint64 total) {
    if (serial != m_sendSerial || !m_outstanding) return;
    m_bodyReceived = received;
    Event_ReceivingProgressed(received, total);
}

void cHTTPSocket::transportWaits(quint64 serial, bool waiting) {
    if (serial != m_sendSerial || !m_outstanding) return;
    Event_ReceivingWaits(waiting);
}

void cHTTPSocket::transportSent(quint64 serial, qint64 sent, qint64 total) {
    if (serial != m_sendSerial || !m_outstanding) return;
    Event_SendingProgressed(sent, total - sent);
}

void cHTTPSocket::transportTooLarge(quint64 serial) {
    if (serial != m_sendSerial || !m_outstanding) return;
    dropReply();
    Event_BodyTooLarge(m_bodyLimit);
}

void cHTTPSocket::transportPastSizeLimit(quint64 serial, qint64 bytes) {
    if (serial != m_sendSerial || !m_outstanding) return;
    dropReply();
    Event_BodyPastSizeLimit(bytes);
}

void cHTTPSocket::transportEnd(quint64 serial, HttpReplyEnd& end) {
    if (end.streamed.file) {
        // Arrived: the file is the receiver's to keep or to drop.
        QMutexLocker lock(&m_link->mutex);
        if (m_link->handedSerial == serial) m_link->handedOver.clear();
    }
    if (serial != m_sendSerial || !m_outstanding) {
        discardFile(std::move(end.streamed.file));
        return;
    }
    if (end.content && end.spilled && !end.shortBody) {
        readBack(serial, std::move(end));
        return;
    }
    m_outstanding = false;
    m_bodyReceived = 0;
    if (!end.content) {
        Event_Error({end.errorNumber, end.errorMessage});
        return;
    }
    m_responseHeaders = end.headers;
    if (end.body.size() > m_bodyLimit) {
        discardFile(std::move(end.streamed.file));
        Event_BodyTooLarge(m_bodyLimit);
        return;
    }
    if (end.shortBody) {
        discardFile(std::move(end.streamed.file));
        Event_Error({ErrorNumberFor(QNetworkReply::RemoteHostClosedError),
                     QStringLiteral("The connection closed before the whole body arrived")});
        return;
    }
    m_streamedBody = end.streamed;
    m_pageAhead = std::move(end.pageAhead);
    deliver(end);
    m_pageAhead = PageAhead();
}

void cHTTPSocket::deliver(HttpReplyEnd& end) {
    m_bodyHold = std::move(end.hold);
    m_delivering = &end.body;
    Event_ContentReceived(end.url, end.status, end.body);
    m_delivering = nullptr;
    m_bodyHold.reset();
}

QByteArray cHTTPSocket::TakeContent(const QByteArray& content) {
    if (m_delivering && m_delivering == &content) return std::exchange(*m_delivering, QByteArray());
    return content;
}

QByteArray cHTTPSocket::bodyWithHeadRoom(qsizetype size) {
    // Taking bytes off the front of an array moves its start and keeps them as room there.
    constexpr qsizetype kHeadRoom = 16 * 1024;
    QByteArray body(kHeadRoom + size, Qt::Uninitialized);
    body.remove(0, kHeadRoom);
    return body;
}

void cHTTPSocket::readBack(quint64 serial, HttpReplyEnd end) {
    const std::shared_ptr<BodyBudget>& budget = Engine().bodyBudget();
    const qint64 bytes = end.streamed.bytes;
    // Waits its turn in the budget's queue, its reply kept by the grant; given up, the ticket goes and the
    // reply with it (its file is removed on the disk pool, see below).
    auto waiting = std::make_shared<HttpReplyEnd>(std::move(end));
    m_roomTicket =
        budget->ask(BodyBudget::Step::ReadBack, BodyBudget::readBackRoom(bytes), m_budgetCrawl,
                    [link = m_link, serial, waiting](BodyBudget::HoldPtr hold) {
                        QMutexLocker lock(&link->mutex);
                        if (cHTTPSocket* owner = link->owner)
                            QMetaObject::invokeMethod(
                                owner,
                                [owner, serial, waiting, hold = std::move(hold)]() mutable {
                                    owner->readBackGranted(serial, std::move(*waiting), std::move(hold));
                                },
                                Qt::QueuedConnection);
                    });
    m_roomWaiting = std::move(waiting);
}

void cHTTPSocket::readBackGranted(quint64 serial, HttpReplyEnd end, BodyBudget::HoldPtr hold) {
    m_roomTicket.reset();
    m_roomWaiting.reset();
    if (serial != m_sendSerial || !m_outstanding) {
        discardFile(std::move(end.streamed.file));
        return;
    }
    CrawlEngine& engine = Engine();
    end.hold = std::move(hold);
    std::shared_ptr<PartFile> file = std::move(end.streamed.file);
    end.streamed = StreamedBody();
    end.spilled = false;
    engine.queueDisk(
        [link = m_link, serial, file = std::move(file), end = std::move(end)]() mutable {
            QFile in(file->path());
            QString error;
            end.body = bodyWithHeadRoom(file->size());
            if (!in.open(QIODevice::ReadOnly))
                error = in.errorString();
            else if (in.read(end.body.data(), end.body.size()) != end.body.size())
                error = in.error() != QFileDevice::NoError ? in.errorString()
                                                           : QStringLiteral("The body's file was cut short");
            in.close();
            file.reset(); // the file goes here, not on the connection's thread
            if (!error.isEmpty()) end.body = QByteArray();
            QMutexLocker lock(&link->mutex);
            if (cHTTPSocket* owner = link->owner)
                QMetaObject::invokeMethod(
                    owner,
                    [owner, serial, end = std::move(end), error]() mutable {
                        owner->readBackDone(serial, end, error);
                    },
                    Qt::QueuedConnection);
            // A connection gone meanwhile: the message is never made, and the body goes here.
        },
        m_budgetCrawl);
}

void cHTTPSocket::readBackDone(quint64 serial, HttpReplyEnd& end, const QString& error) {
    if (serial != m_sendSerial || !m_outstanding) {
        // Given up while it was read: the body is let go on the page pool, not on this thread.
        letGoAside(std::move(end));
        return;
    }
    if (!error.isEmpty()) {
        dropReply();
        Event_BodyWriteFailed(error);
        return;
    }
    m_outstanding = false;
    m_bodyReceived = 0;
    m_responseHeaders = end.headers;
    deliver(end);
}

void cHTTPSocket::letGoAside(HttpReplyEnd end) {
    if (end.body.size() < kFreedAsideBytes || !m_environment->engine) return;
    // A refused task frees it here.
    m_environment->engine->pages().submit([end = std::move(end)] {});
}

void cHTTPSocket::dropReply() {
    ++m_sendSerial;
    // A body waiting for room to be read back leaves the queue; its file goes on the disk pool.
    m_roomTicket.reset();
    if (std::shared_ptr<HttpReplyEnd> waiting = std::move(m_roomWaiting))
        discardFile(std::move(waiting->streamed.file));
    m_failurePending = false;
    m_bodyReceived = 0;
    discardFile(std::move(m_streamedBody.file));
    m_streamedBody = StreamedBody();
    if (m_outstanding) {
        m_outstanding = false;
        // Not waited for: whatever the aborted request still reports carries an old serial and is
        // dropped, and its temporary file (one whole on its way here included) is removed by the network
        // thread.
        const quint64 serial = m_sendSerial;
        toTransport([serial](HttpTransport& t) { t.abort(serial); });
    }
}

#include "crawler/worker/CurlTransport.h"

#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/PartFile.h"

#include <QFile>
#include <QNetworkReply>
#include <QSocketNotifier>

#include <algorithm>
#include <mutex>

#include <unistd.h>

namespace {

using E = QNetworkReply;

// The piece of the body one read of the socket may hand over at most: large enough that a big file costs
// few calls, small enough that fifteen connections hold little.
constexpr long kReceiveBuffer = 64 * 1024;
// A body up to this size is taken whole before its head is told (see write()).
constexpr qint64 kHeldBody = 256 * 1024;
// A page up to this size that arrives whole is worked on where it arrived (see PageAhead).
constexpr qsizetype kPageAhead = 128 * 1024;

// How long the news that a request has gone out, and the head of an answer, wait for the rest of the
// answer to go with them.
constexpr int kLaterMs = 20;

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool sameName(const QByteArray& a, const char* b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether the head names an HTML page.
bool namesPage(const QList<QPair<QByteArray, QByteArray>>& head) {
    for (const auto& [name, value] : head) {
        if (!sameName(name, "Content-Type")) continue;
        const qsizetype semicolon = value.indexOf(';');
        return (semicolon < 0 ? value : value.first(semicolon))
                   .trimmed()
                   .compare("text/html", Qt::CaseInsensitive) == 0;
    }
    return false;
}

// The page's work, here and now, as the page pool would do it.
PageAhead workAhead(const QByteArray& body, std::shared_ptr<const PageWork::Snapshot> snapshot) {
    PageAhead ahead;
    ahead.body = body;
    ahead.result = std::make_shared<const PageWork::Result>(
        PageWork::runCaught(QByteArrayView(body), *snapshot, {}, [&ahead](PageWork::Result&& early) {
            ahead.found = std::make_shared<const PageWork::Result>(std::move(early));
        }));
    ahead.snapshot = std::move(snapshot);
    return ahead;
}

// The client's failures, as the numbers of the one table the worker sorts them by (see cHTTPSocket).
int networkErrorFor(CURLcode result, bool proxy) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return E::ProxyNotFoundError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return E::HostNotFoundError;
    case CURLE_COULDNT_CONNECT:
        return proxy ? E::ProxyConnectionRefusedError : E::ConnectionRefusedError;
    case CURLE_OPERATION_TIMEDOUT:
        return proxy ? E::ProxyTimeoutError : E::TimeoutError;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return E::RemoteHostClosedError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return E::SslHandshakeFailedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return E::ProtocolUnknownError;
    case CURLE_BAD_CONTENT_ENCODING:
        return E::UnknownContentError;
    case CURLE_URL_MALFORMAT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP_RETURNED_ERROR:
        return E::ProtocolFailure;
    case CURLE_PROXY:
        return E::UnknownProxyError;
    default:
        return E::UnknownNetworkError;
    }
}

// The head as the connection reads it (the form Qt's client gives it): a repeated header is one, its values
// joined by commas (cookies by line feeds, then each cookie its own pair again), named as its last
// occurrence and placed where that was; of several Location headers the last counts. A decoded body's
// announced length is not its length: it is left out. So is the chunk framing, already taken off.
QList<QPair<QString, QString>> reportedHeaders(const QList<QPair<QByteArray, QByteArray>>& head,
                                               bool decoded) {
    QList<QPair<QByteArray, QByteArray>> joined;
    bool encoded = false;
    for (const auto& [name, value] : head)
        encoded = encoded || sameName(name, "Content-Encoding");
    for (const auto& [name, value] : head) {
        if (decoded && encoded && sameName(name, "Content-Length")) continue;
        QByteArray all = value;
        for (qsizetype i = 0; i < joined.size(); ++i) {
            if (joined[i].first.compare(name, Qt::CaseInsensitive) != 0) continue;
            if (!sameName(name, "Location"))
                all = joined[i].second + (sameName(name, "Set-Cookie") ? "\n" : ", ") + value;
            joined.removeAt(i);
            break;
        }
        joined.append({name, all});
    }
    QList<QPair<QString, QString>> headers;
    for (const auto& [name, value] : std::as_const(joined)) {
        if (sameName(name, "Transfer-Encoding") && value.toLower().contains("chunked")) continue;
        const QString n = QString::fromLatin1(name);
        if (sameName(name, "Set-Cookie")) {
            for (const QByteArray& part : value.split('\n'))
                if (!part.isEmpty()) headers.append({n, QString::fromLatin1(part)});
            continue;
        }
        headers.append({n, QString::fromLatin1(value)});
    }
    return headers;
}

} // namespace

// ---- The multi handle ------------------------------------------------------------------------------------

CurlMulti::CurlMulti() {
    initialiseOnce();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    // Closing the connections kept open may still call back about their sockets.
    curl_multi_cleanup(m_multi);
    for (Watch* w : std::as_const(m_watches)) {
        delete w->read;
        delete w->write;
        delete w;
    }
}

bool CurlMulti::add(CURL* easy) {
    return curl_multi_add_handle(m_multi, easy) == CURLM_OK;
}

void CurlMulti::remove(CURL* easy) {
    curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void* watch) {
    static_cast<CurlMulti*>(self)->watch(socket, what, static_cast<Watch*>(watch));
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* multi = static_cast<CurlMulti*>(self);
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(std::min<long>(timeoutMs, INT_MAX)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what, Watch* w) {
    // A notifier may be the one whose signal is being handled further up the stack: it is switched off
    // and let go of later, never deleted here.
    const auto retire = [](QSocketNotifier*& n) {
        if (!n) return;
        n->setEnabled(false);
        n->deleteLater();
        n = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        if (w) {
            retire(w->read);
            retire(w->write);
            m_watches.remove(socket);
            delete w;
        }
        return;
    }
    if (!w) {
        w = new Watch;
        m_watches.insert(socket, w);
        curl_multi_assign(m_multi, socket, w);
    }
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !w->read) {
        w->read = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
        QObject::connect(w->read, &QSocketNotifier::activated, this,
                         [this, socket] { act(socket, CURL_CSELECT_IN); });
    } else if (!wantRead) {
        retire(w->read);
    }
    if (wantWrite && !w->write) {
        w->write = new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, this);
        QObject::connect(w->write, &QSocketNotifier::activated, this,
                         [this, socket] { act(socket, CURL_CSELECT_OUT); });
    } else if (!wantWrite) {
        retire(w->write);
    }
}

void CurlMulti::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    collect();
}

void CurlMulti::collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CurlTransport* transport = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transport));
        const CURLcode result = message->data.result;
        if (transport)
            transport->finished(result);
        else
            remove(message->easy_handle);
    }
}

// ---- One connection's transport --------------------------------------------------------------------------

CurlTransport::CurlTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane)
    : HttpTransport(std::move(link), std::move(lane)) {
    // The library is set up (once per process) with the thread's handle, before any transfer is made.
    m_lane->curl();
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &CurlTransport::onIdle);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &CurlTransport::tellLater);
}

CurlTransport::~CurlTransport() {
    dropTransfer();
    if (m_easy) curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_requestHeaders);
}

void CurlTransport::start(const HttpRequestSpec& spec) {
    dropTransfer();
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->handedOver.clear();
    }
    if (m_lane->isStopping()) return;
    m_spec = spec;
    m_mode = Mode::Undecided;
    m_status = 0;
    m_head.clear();
    m_headWhole = false;
    m_headReported = false;
    m_reported = false;
    m_sentReported = false;
    m_sentPending = false;
    m_later.stop();
    m_upReported = 0;
    m_received = 0;
    m_total = -1;
    m_body.clear();
    m_streamed = StreamedBody();
    m_clock.start();
    m_progressPostedMs = 0;
    m_activeMs = 0;
    m_error[0] = 0;

    if (!m_easy)
        m_easy = curl_easy_init();
    else
        curl_easy_reset(m_easy);
    if (!m_easy) {
        fail(E::UnknownNetworkError, QStringLiteral("The HTTP client could not be made"));
        return;
    }
    if (!configure()) return;
    if (!m_lane->curl().add(m_easy)) {
        fail(E::UnknownNetworkError, QStringLiteral("The request could not be started"));
        return;
    }
    m_running = true;
    if (m_spec.timeoutMs > 0) m_idle.start(m_spec.timeoutMs);
}

bool CurlTransport::configure() {
    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_URL, m_spec.url.toEncoded(QUrl::RemoveFragment).constData());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Redirects are the worker's (each target is a row of the queue), and so are cookies.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransport::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransport::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlTransport::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    bool userAgent = false;
    bool acceptEncoding = false;
    bool accept = false;
    curl_slist_free_all(m_requestHeaders);
    m_requestHeaders = nullptr;
    for (const auto& [name, value] : m_spec.headers) {
        userAgent = userAgent || sameName(name, "User-Agent");
        acceptEncoding = acceptEncoding || sameName(name, "Accept-Encoding");
        accept = accept || sameName(name, "Accept");
        m_requestHeaders = curl_slist_append(m_requestHeaders, (name + ": " + value).constData());
    }
    // Only what the connection asked for goes out (the client would add its own Accept and Expect).
    if (!accept) m_requestHeaders = curl_slist_append(m_requestHeaders, "Accept:");
    m_requestHeaders = curl_slist_append(m_requestHeaders, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_requestHeaders);
    if (!userAgent) curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/5.0");
    // Bodies come decoded, unless the connection asked for an encoding itself (then they come as sent).
    m_decoding = !acceptEncoding;
    if (m_decoding) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");

    const QByteArray& method = m_spec.method;
    if (method.compare("HEAD", Qt::CaseInsensitive) == 0) {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (!m_spec.content.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_spec.content.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, m_spec.content.constData());
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    } else if (method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    // No proxy unless one is given: not the one of the environment either.
    const QNetworkProxy& proxy = m_spec.proxy;
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy) {
        const bool socks = proxy.type() == QNetworkProxy::Socks5Proxy;
        QUrl address;
        // The scheme is set here, never taken from the host's text.
        address.setScheme(socks ? QStringLiteral("socks5h") : QStringLiteral("http"));
        address.setHost(proxy.hostName(), QUrl::StrictMode);
        address.setPort(proxy.port());
        if (proxy.hostName().isEmpty() || !address.isValid() || address.host().isEmpty()) {
            fail(E::ProxyNotFoundError, QStringLiteral("The proxy's address is not usable"));
            return false;
        }
        curl_easy_setopt(e, CURLOPT_PROXY, address.toEncoded().constData());
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, long(socks ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP));
        if (!proxy.user().isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        }
    } else {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    }

    // Given only when the server asks (the first answer tells which way), and once per request.
    if (m_spec.hasCredentials) {
        curl_easy_setopt(e, CURLOPT_USERNAME, m_spec.user.toUtf8().constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, m_spec.password.toUtf8().constData());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    return true;
}

void CurlTransport::abort(quint64 serial) {
    if (m_running && m_spec.serial <= serial) dropTransfer();
    // A body that went into its file (as it arrived, or after a whole answer: keepWhole) and is on its way to
    // the connection, which has given it up (it drops the message): its temporary file goes now, as it would
    // have with the transfer, not when the message arrives.
    QMutexLocker lock(&m_link->mutex);
    if (!m_link->handedOver.isEmpty() && m_link->handedSerial <= serial) {
        ::unlink(QFile::encodeName(m_link->handedOver).constData());
        m_link->handedOver.clear();
    }
}

void CurlTransport::decide(quint64 serial, const BodySink& sink) {
    if (!m_running || serial != m_spec.serial || m_mode != Mode::Undecided) return;
    m_streamed = StreamedBody();
    m_mode = openSink(sink, m_streamed);
    // What was taken before the head was told goes where the rest goes.
    switch (m_mode) {
    case Mode::Undecided:
    case Mode::Memory:
        break;
    case Mode::Discard:
        m_streamed.bytes += m_body.size();
        m_body.clear();
        break;
    case Mode::File: {
        const QByteArray held = m_body.take();
        if (m_streamed.file->write(held) != held.size()) {
            m_reported = true;
            const QString message = m_streamed.file->errorString();
            dropTransfer();
            post([serial, message](cHTTPSocket& s) { s.transportWriteFailed(serial, message); });
            return;
        }
        m_streamed.bytes += held.size();
        break;
    }
    }
    // What waited in the client comes now, on this stack; the rest as the socket gives it.
    curl_easy_pause(m_easy, CURLPAUSE_CONT);
}

size_t CurlTransport::onHeader(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlTransport*>(self)->header(data, size * count);
}

size_t CurlTransport::onWrite(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlTransport*>(self)->write(data, size * count);
}

int CurlTransport::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t upTotal, curl_off_t upNow) {
    static_cast<CurlTransport*>(self)->progress(upTotal, upNow);
    return 0;
}

size_t CurlTransport::header(const char* data, size_t size) {
    m_activeMs = m_clock.elapsed();
    qsizetype length = qsizetype(size);
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
        --length;
    const QByteArrayView line(data, length);
    if (line.startsWith("HTTP/")) {
        // Every answer starts afresh: an interim one, or a challenge the client answers with credentials.
        if (!m_headReported) {
            m_body.clear();
            m_received = 0;
        }
        m_head.clear();
        m_headWhole = false;
        m_status = 0;
        const qsizetype space = line.indexOf(' ');
        for (qsizetype i = space + 1; space > 0 && i < length && line[i] >= '0' && line[i] <= '9'; ++i)
            m_status = m_status * 10 + (line[i] - '0');
        return size;
    }
    // Trailers after a chunked body are not part of the head.
    if (m_headWhole) return size;
    if (line.isEmpty()) {
        if (m_status < 200) return size; // an interim answer: the real one follows
        m_headWhole = true;
        // The head is told with the end, or with the first of the body that does not fit what write() takes
        // whole, or when the answer takes longer than a moment. A challenge may be answered by the client
        // with a new request: its head is told only once it is known to be the answer (its body arrives, or
        // the transfer ends).
        m_headWholeMs = m_clock.elapsed();
        if (m_status != 401 && m_status != 407) m_later.start(kLaterMs);
        return size;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A folded line continues the header before it.
        if (!m_head.isEmpty()) m_head.last().second += ' ' + line.trimmed().toByteArray();
        return size;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return size;
    m_head.append(
        {line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    return size;
}

void CurlTransport::reportHead() {
    if (m_headReported || !m_headWhole) return;
    tellSent();
    m_headReported = true;
    m_total = -1;
    bool encoded = false;
    for (const auto& [name, value] : std::as_const(m_head)) {
        if (sameName(name, "Content-Length")) m_total = value.toLongLong();
        if (sameName(name, "Content-Encoding")) encoded = true;
    }
    if (encoded) m_total = -1; // the announced length is that of the encoded body
    const quint64 serial = m_spec.serial;
    post([serial, code = m_status, headers = reportedHeaders(m_head, m_decoding)](cHTTPSocket& s) {
        s.transportHead(serial, code, headers);
    });
}

size_t CurlTransport::write(const char* data, size_t size) {
    if (m_reported) return 0;
    if (m_mode == Mode::Undecided && m_headWhole && !m_headReported &&
        m_body.size() + qint64(size) <= qMin(kHeldBody, m_spec.bodyLimit) &&
        m_clock.elapsed() - m_headWholeMs < kLaterMs) {
        // A small answer is taken whole before its head is told: the connection then decides on the head
        // and takes the body in one message (see finished()), and the transfer does not wait for it. A
        // larger one tells its head here and waits.
        m_activeMs = m_clock.elapsed();
        m_body.append(QByteArray(data, qsizetype(size)));
        m_received += qint64(size);
        return size;
    }
    if (!m_headReported) reportHead();
    if (m_mode == Mode::Undecided) {
        // Held in the client (which stops reading the socket) until the connection says where it goes.
        return CURL_WRITEFUNC_PAUSE;
    }
    m_activeMs = m_clock.elapsed();
    switch (m_mode) {
    case Mode::Undecided:
        break;
    case Mode::Memory:
        m_body.append(QByteArray(data, qsizetype(size)));
        if (m_body.size() > m_spec.bodyLimit) {
            // A body without end (or merely a huge one) must not take the whole memory of the process.
            m_reported = true;
            m_body.clear();
            const quint64 serial = m_spec.serial;
            post([serial](cHTTPSocket& s) { s.transportTooLarge(serial); });
            return 0;
        }
        break;
    case Mode::Discard:
        m_streamed.bytes += qint64(size);
        break;
    case Mode::File: {
        const QByteArray piece = QByteArray::fromRawData(data, qsizetype(size));
        if (m_streamed.file->write(piece) != piece.size()) {
            // The file is lost, not the crawl: the transfer stops and the half file goes.
            m_reported = true;
            const QString message = m_streamed.file->errorString();
            m_streamed = StreamedBody();
            const quint64 serial = m_spec.serial;
            post([serial, message](cHTTPSocket& s) { s.transportWriteFailed(serial, message); });
            return 0;
        }
        m_streamed.bytes += qint64(size);
        break;
    }
    }
    m_received += qint64(size);
    reportProgress();
    return size;
}

void CurlTransport::reportProgress() {
    // A small body is over before anyone would see its progress.
    const qint64 now = m_clock.elapsed();
    if (now - m_progressPostedMs < kProgressIntervalMs) return;
    m_progressPostedMs = now;
    const quint64 serial = m_spec.serial;
    post([serial, received = m_received, total = m_total](cHTTPSocket& s) {
        s.transportProgress(serial, received, total);
    });
}

void CurlTransport::progress(curl_off_t upTotal, curl_off_t upNow) {
    if (m_reported) return;
    const quint64 serial = m_spec.serial;
    if (upTotal > 0 && upNow > m_upReported) {
        m_upReported = upNow;
        m_activeMs = m_clock.elapsed();
        post([serial, sent = qint64(upNow), total = qint64(upTotal)](cHTTPSocket& s) {
            s.transportSent(serial, sent, total);
        });
    }
    if (m_sentReported || (upTotal > 0 && upNow < upTotal)) return;
    // The request has gone out once the client began the transfer on its connection.
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || pretransfer <= 0)
        return;
    m_sentReported = true;
    // Told with the answer when that comes soon (one message, one wake-up of the worker's thread), else a
    // moment later.
    m_sentPending = true;
    if (!m_later.isActive()) m_later.start(kLaterMs);
}

void CurlTransport::tellLater() {
    if (!m_running) return;
    tellSent();
    if (m_headWhole && !m_headReported && m_mode == Mode::Undecided && m_status != 401 && m_status != 407)
        reportHead();
}

void CurlTransport::tellSent() {
    if (!m_sentPending) return;
    m_sentPending = false;
    const quint64 serial = m_spec.serial;
    post([serial](cHTTPSocket& s) { s.transportSent(serial, 0, 0); });
}

void CurlTransport::onIdle() {
    if (!m_running || m_spec.timeoutMs <= 0) return;
    const qint64 quiet = m_clock.elapsed() - m_activeMs;
    if (quiet < m_spec.timeoutMs) {
        m_idle.start(int(m_spec.timeoutMs - quiet));
        return;
    }
    fail(E::OperationCanceledError, QStringLiteral("No data arrived within the transfer's time limit"));
}

void CurlTransport::fail(int networkError, const QString& message) {
    tellSent();
    dropTransfer();
    HttpReplyEnd end;
    end.errorNumber = cHTTPSocket::ErrorNumberFor(networkError);
    end.errorMessage = message;
    const quint64 serial = m_spec.serial;
    post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportEnd(serial, end); });
}

void CurlTransport::finished(CURLcode result) {
    if (!m_reported) tellSent();
    const bool reported = m_reported;
    m_running = false;
    m_idle.stop();
    m_lane->curl().remove(m_easy);
    if (reported) {
        dropTransfer();
        return;
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    long connectStatus = 0;
    curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    const bool proxy = m_spec.proxy.type() != QNetworkProxy::NoProxy;
    // The proxy refused the login (the client has tried the proxy's user name and password): a failure of
    // the proxy, not an answer of the site.
    const bool proxyRefused = proxy && (status == 407 || connectStatus == 407);

    HttpReplyEnd end;
    if (result == CURLE_OK && status > 0 && m_headWhole && !proxyRefused && !m_headReported) {
        // Whole before its head was told: head and body go together.
        m_headReported = true;
        end.content = true;
        end.status = status;
        end.headers = reportedHeaders(m_head, m_decoding);
        end.body = m_body.take();
        end.url = m_spec.url.toString();
        // A small page is worked on here: the worker then need not hand it to the page pool and wait.
        if (m_spec.pageAhead && status >= 200 && status <= 299 && end.body.size() <= kPageAhead &&
            namesPage(m_head))
            end.pageAhead = workAhead(end.body, m_spec.pageAhead);
        const quint64 serial = m_spec.serial;
        post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportWhole(serial, end); });
        return;
    }
    if (result == CURLE_OK && status > 0 && m_headWhole && !proxyRefused) {
        reportHead();
        end.content = true;
        end.status = status;
        end.headers = reportedHeaders(m_head, m_decoding);
        if (m_mode != Mode::File && m_mode != Mode::Discard) end.body = m_body.take();
        end.url = m_spec.url.toString();
        if (m_streamed.file) {
            QMutexLocker lock(&m_link->mutex);
            m_link->handedOver = m_streamed.file->path();
            m_link->handedSerial = m_spec.serial;
        }
        end.streamed = std::move(m_streamed);
    } else if (result == CURLE_PARTIAL_FILE && m_headWhole && !proxyRefused) {
        // The connection closed before the announced length arrived: a broken transfer, never a shorter
        // file.
        reportHead();
        end.content = true;
        end.status = status;
        end.shortBody = true;
    } else {
        // A head the server sent whole is told before the failure, as it is whenever it is told at once.
        if (m_headWhole && m_status != 401 && m_status != 407 && !proxyRefused) reportHead();
        const int error = proxyRefused                      ? int(E::ProxyAuthenticationRequiredError)
                          : (proxy && connectStatus >= 300) ? int(E::UnknownProxyError)
                                                            : networkErrorFor(result, proxy);
        end.errorNumber = cHTTPSocket::ErrorNumberFor(error);
        end.errorMessage =
            m_error[0] ? QString::fromUtf8(m_error) : QString::fromUtf8(curl_easy_strerror(result));
    }
    m_body.clear();
    m_streamed = StreamedBody(); // a broken body's file goes
    const quint64 serial = m_spec.serial;
    post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportEnd(serial, end); });
}

void CurlTransport::dropTransfer() {
    m_idle.stop();
    m_sentPending = false;
    m_later.stop();
    m_body.clear();
    m_streamed = StreamedBody();
    if (m_running) {
        m_running = false;
        m_lane->curl().remove(m_easy);
    }
}

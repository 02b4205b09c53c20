#include "crawler/worker/CurlTransport.h"

#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/PartFile.h"
#include "crawler/worker/TransportText.h"

#include <QNetworkReply>
#include <QSocketNotifier>

#include <algorithm>
#include <mutex>

using TransportText::ciEquals;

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

// Whether the head names an HTML page.
bool namesPage(const QList<QPair<QByteArray, QByteArray>>& head) {
    for (const auto& [name, value] : head) {
        if (!ciEquals(name, "Content-Type")) continue;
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

// The head in the form Qt's client gives it: a repeated header is one, its values joined by commas (cookies
// by line feeds), named as its last occurrence and placed where that was; of several Location headers the
// last counts. A length that is not the body's (see announcedLength) is left out.
QList<QPair<QByteArray, QByteArray>> joinedHeaders(const QList<QPair<QByteArray, QByteArray>>& head,
                                                   bool decoded) {
    QList<QPair<QByteArray, QByteArray>> joined;
    const bool lengthOfBody = HttpTransport::announcedLength(head, decoded) >= 0;
    for (const auto& [name, value] : head) {
        if (!lengthOfBody && ciEquals(name, "Content-Length")) continue;
        QByteArray all = value;
        for (qsizetype i = 0; i < joined.size(); ++i) {
            if (joined[i].first.compare(name, Qt::CaseInsensitive) != 0) continue;
            if (!ciEquals(name, "Location"))
                all = joined[i].second + (ciEquals(name, "Set-Cookie") ? "\n" : ", ") + value;
            joined.removeAt(i);
            break;
        }
        joined.append({name, all});
    }
    return joined;
}

} // namespace

// ---- The multi handle ------------------------------------------------------------------------------------

CurlMulti::CurlMulti() {
    initialiseOnce();
    m_multi.reset(curl_multi_init());
    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi.get(), CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti() {
    // Closing the connections kept open may still call back about their sockets, first; the notifiers
    // left go with this object, their parent.
    m_multi.reset();
}

bool CurlMulti::add(CURL* easy) {
    return curl_multi_add_handle(m_multi.get(), easy) == CURLM_OK;
}

void CurlMulti::remove(CURL* easy) {
    curl_multi_remove_handle(m_multi.get(), easy);
}

int CurlMulti::onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch) {
    static_cast<CurlMulti*>(self)->watch(easy, socket, what, static_cast<Watch*>(watch));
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

void CurlMulti::watch(CURL*, curl_socket_t socket, int what, Watch* w) {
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
            m_watches.erase(socket);
        }
        return;
    }
    if (!w) {
        auto made = std::make_unique<Watch>();
        w = made.get();
        m_watches[socket] = std::move(made);
        curl_multi_assign(m_multi.get(), socket, w);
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
    curl_multi_socket_action(m_multi.get(), socket, events, &running);
    collect();
}

void CurlMulti::collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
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
}

void CurlTransport::start(const HttpRequestSpec& spec) {
    dropTransfer();
    beginRequest(spec);
    if (m_lane->isStopping()) return;
    m_sent = SentNotice::NotYet;
    m_status = 0;
    m_head.clear();
    m_interimAnswers = 0;
    m_freshRetry = false;
    m_upReported = 0;
    m_received = 0;
    m_total = -1;
    m_activeMs = 0;
    m_error[0] = 0;

    if (!m_easy)
        m_easy.reset(curl_easy_init());
    else
        curl_easy_reset(m_easy.get());
    if (!m_easy) {
        fail(failure(E::UnknownNetworkError, QStringLiteral("The HTTP client could not be made")));
        return;
    }
    if (!configure()) return;
    if (!m_lane->curl().add(m_easy.get())) {
        fail(failure(E::UnknownNetworkError, QStringLiteral("The request could not be started")));
        return;
    }
    m_phase = Phase::Sending;
    if (m_spec.timeoutMs > 0) m_idle.start(m_spec.timeoutMs);
}

bool CurlTransport::configure() {
    CURL* e = m_easy.get();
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
    m_requestHeaders.reset();
    const auto append = [this](const QByteArray& line) {
        // The list's first item stays its first: the list is the same, longer.
        if (curl_slist* list = curl_slist_append(m_requestHeaders.get(), line.constData())) {
            (void)m_requestHeaders.release();
            m_requestHeaders.reset(list);
        }
    };
    for (const auto& [name, value] : m_spec.headers) {
        userAgent = userAgent || ciEquals(name, "User-Agent");
        acceptEncoding = acceptEncoding || ciEquals(name, "Accept-Encoding");
        accept = accept || ciEquals(name, "Accept");
        append(name + ": " + value);
    }
    // Only what the connection asked for goes out (the client would add its own Accept and Expect).
    if (!accept) append("Accept:");
    append("Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_requestHeaders.get());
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
            fail(failure(E::ProxyNotFoundError, QStringLiteral("The proxy's address is not usable")));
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
    if (running() && m_spec.serial <= serial) dropTransfer();
    forgetHandedOver(serial);
}

void CurlTransport::decide(quint64 serial, const BodySink& sink) {
    if (!running() || serial != m_spec.serial || m_mode != Mode::Undecided) return;
    switch (route(sink, bodiless(isHead(m_spec.method), m_status) ? -1 : m_total)) {
    case Take::More:
        break;
    case Take::Enough:
        m_phase = Phase::Cut;
        finished(CURLE_OK);
        return;
    case Take::Stop:
        dropTransfer();
        return;
    case Take::Wait:
        return; // resume() lets it come
    }
    // What waited in the client comes now, on this stack; the rest as the socket gives it.
    curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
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
    if (m_phase == Phase::Reported || m_phase == Phase::Cut) return 0;
    m_activeMs = m_clock.elapsed();
    qsizetype length = qsizetype(size);
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
        --length;
    const QByteArrayView line(data, length);
    if (line.startsWith("HTTP/")) {
        // The head told stands (a larger challenge's body made it be told before the client answered it).
        if (m_phase == Phase::HeadTold) return size;
        // Every answer starts afresh: an interim one, or a challenge the client answers with credentials.
        dropBody();
        m_received = 0;
        m_head.clear();
        m_phase = Phase::Sending;
        m_status = 0;
        const qsizetype space = line.indexOf(' ');
        for (qsizetype i = space + 1; space > 0 && i < length && line[i] >= '0' && line[i] <= '9'; ++i)
            m_status = m_status * 10 + (line[i] - '0');
        return size;
    }
    // Trailers after a chunked body are not part of the head.
    if (m_phase != Phase::Sending) return size;
    if (line.isEmpty()) {
        if (m_status < 200) {
            if (announcesBody(m_head)) {
                failInside(interimWithBody());
                return 0;
            }
            // An interim answer: the real one follows, unless the server sends them without end.
            if (++m_interimAnswers <= kMaxInterimAnswers) return size;
            failInside(onlyInterimAnswers());
            return 0;
        }
        m_phase = Phase::HeadWhole;
        if (bodiless(isHead(m_spec.method), m_status) && !keepsAfterBodiless())
            curl_easy_setopt(m_easy.get(), CURLOPT_FORBID_REUSE, 1L);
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
    if (m_phase != Phase::HeadWhole) return;
    tellSent();
    m_phase = Phase::HeadTold;
    m_total = announcedLength(m_head, m_decoding);
    const quint64 serial = m_spec.serial;
    post([serial, code = m_status, headers = connectionHeaders(joinedHeaders(m_head, m_decoding))](
             cHTTPSocket& s) { s.transportHead(serial, code, headers); });
}

size_t CurlTransport::write(const char* data, size_t size) {
    if (m_phase == Phase::Reported || m_phase == Phase::Cut) return 0;
    const QByteArrayView piece(data, qsizetype(size));
    if (m_mode == Mode::Undecided && m_phase == Phase::HeadWhole &&
        m_body.size() + qint64(size) <= qMin(kHeldBody, m_spec.bodyLimit) &&
        m_clock.elapsed() - m_headWholeMs < kLaterMs) {
        // A small answer is taken whole before its head is told: the connection then decides on the head
        // and takes the body in one message (see finished()), and the transfer does not wait for it. A
        // larger one tells its head here and waits.
        m_activeMs = m_clock.elapsed();
        if (receive(piece) == Take::Stop) {
            m_phase = Phase::Reported;
            return 0;
        }
        m_received += qint64(size);
        return size;
    }
    reportHead();
    // Held in the client (which stops reading the socket) until the connection says where it goes.
    if (m_mode == Mode::Undecided) return CURL_WRITEFUNC_PAUSE;
    m_activeMs = m_clock.elapsed();
    switch (receive(piece)) {
    case Take::More:
        break;
    case Take::Wait:
        // No room for it: the client keeps it, stops reading the socket, and gives it again on resume().
        return CURL_WRITEFUNC_PAUSE;
    case Take::Enough:
        // The rest is not read: the transfer ends here and its connection is closed.
        m_phase = Phase::Cut;
        return 0;
    case Take::Stop:
        m_phase = Phase::Reported;
        return 0;
    }
    m_received += qint64(size);
    reportProgress(m_received, m_total);
    return size;
}

void CurlTransport::progress(curl_off_t upTotal, curl_off_t upNow) {
    if (m_phase == Phase::Reported) return;
    const quint64 serial = m_spec.serial;
    if (upTotal > 0 && upNow > m_upReported) {
        m_upReported = upNow;
        m_activeMs = m_clock.elapsed();
        post([serial, sent = qint64(upNow), total = qint64(upTotal)](cHTTPSocket& s) {
            s.transportSent(serial, sent, total);
        });
    }
    if (m_sent != SentNotice::NotYet || (upTotal > 0 && upNow < upTotal)) return;
    // The request has gone out once the client began the transfer on its connection.
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(m_easy.get(), CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK ||
        pretransfer <= 0)
        return;
    // Told with the answer when that comes soon (one message, one wake-up of the worker's thread), else a
    // moment later.
    m_sent = SentNotice::Pending;
    if (!m_later.isActive()) m_later.start(kLaterMs);
}

void CurlTransport::tellLater() {
    if (!running()) return;
    tellSent();
    if (m_mode == Mode::Undecided && m_status != 401 && m_status != 407) reportHead();
}

void CurlTransport::tellSent() {
    if (m_sent != SentNotice::Pending) return;
    m_sent = SentNotice::Told;
    const quint64 serial = m_spec.serial;
    post([serial](cHTTPSocket& s) { s.transportSent(serial, 0, 0); });
}

void CurlTransport::resume() {
    if (!running() || m_mode == Mode::Undecided) return;
    m_activeMs = m_clock.elapsed();
    curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
}

void CurlTransport::onIdle() {
    if (!running() || m_spec.timeoutMs <= 0) return;
    // Paused for room in memory, not for want of data.
    if (waitingForRoom()) m_activeMs = m_clock.elapsed();
    const qint64 quiet = m_clock.elapsed() - m_activeMs;
    if (quiet < m_spec.timeoutMs) {
        m_idle.start(int(m_spec.timeoutMs - quiet));
        return;
    }
    fail(failure(E::OperationCanceledError,
                 QStringLiteral("No data arrived within the transfer's time limit")));
}

void CurlTransport::fail(HttpReplyEnd end) {
    tellSent();
    dropTransfer();
    reportEnd(std::move(end));
}

void CurlTransport::failInside(HttpReplyEnd end) {
    tellSent();
    m_phase = Phase::Reported;
    dropBody();
    reportEnd(std::move(end));
}

void CurlTransport::finished(CURLcode result) {
    if (m_phase == Phase::Reported) {
        dropTransfer();
        return;
    }
    m_lane->curl().remove(m_easy.get());
    // A kept connection can still hold the body of an earlier answer that should have had none but whose
    // bytes came after it had ended (a HEAD answered as a GET by a slow server): they are read as this
    // request's answer, which then starts with no status line. Nothing of it has been told: it goes once
    // more, on a connection of its own, which the client closes the spoilt one for.
    if (!m_freshRetry && m_phase == Phase::Sending &&
        (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_WEIRD_SERVER_REPLY)) {
        long connects = -1;
        curl_easy_getinfo(m_easy.get(), CURLINFO_NUM_CONNECTS, &connects);
        if (connects == 0) {
            m_freshRetry = true;
            m_status = 0;
            m_head.clear();
            m_interimAnswers = 0;
            m_received = 0;
            m_error[0] = 0;
            curl_easy_setopt(m_easy.get(), CURLOPT_FRESH_CONNECT, 1L);
            if (m_lane->curl().add(m_easy.get())) return;
        }
    }
    tellSent();
    m_idle.stop();
    const bool headWhole = m_phase == Phase::HeadWhole || m_phase == Phase::HeadTold || m_phase == Phase::Cut;
    // The connection took what it keeps of the body and let the rest go: the answer as it stands.
    const bool ended = result == CURLE_OK || m_phase == Phase::Cut;
    long status = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    long connectStatus = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus);
    const bool proxy = m_spec.proxy.type() != QNetworkProxy::NoProxy;
    const bool proxyRefused = refusedByProxy(status) || refusedByProxy(connectStatus);
    const quint64 serial = m_spec.serial;

    HttpReplyEnd end;
    if (ended && status > 0 && headWhole && !proxyRefused && m_phase == Phase::HeadWhole) {
        // Whole before its head was told: head and body go together.
        m_phase = Phase::Idle;
        end = contentEnd(status, joinedHeaders(m_head, m_decoding), m_spec.url.toString());
        // A small page is worked on here: the worker then need not hand it to the page pool and wait.
        if (m_spec.pageAhead && status >= 200 && status <= 299 && end.body.size() <= kPageAhead &&
            namesPage(m_head))
            end.pageAhead = workAhead(end.body, m_spec.pageAhead);
        post([serial, end = std::move(end)](cHTTPSocket& s) mutable { s.transportWhole(serial, end); });
        return;
    }
    if (ended && status > 0 && headWhole && !proxyRefused) {
        end = contentEnd(status, joinedHeaders(m_head, m_decoding), m_spec.url.toString());
    } else if (result == CURLE_PARTIAL_FILE && headWhole && !proxyRefused) {
        // The connection closed before the announced length arrived: a broken transfer, never a shorter
        // file.
        reportHead();
        end.content = true;
        end.status = status;
        end.shortBody = true;
    } else {
        // A head the server sent whole is told before the failure, as it is whenever it is told at once.
        if (headWhole && m_status != 401 && m_status != 407 && !proxyRefused) reportHead();
        const int error = proxyRefused                      ? int(E::ProxyAuthenticationRequiredError)
                          : (proxy && connectStatus >= 300) ? int(E::UnknownProxyError)
                                                            : networkErrorFor(result, proxy);
        end = failure(error, m_error[0] ? QString::fromUtf8(m_error)
                                        : QString::fromUtf8(curl_easy_strerror(result)));
    }
    m_phase = Phase::Idle;
    dropBody(); // a broken body's file goes
    reportEnd(std::move(end));
}

void CurlTransport::dropTransfer() {
    m_idle.stop();
    if (m_sent == SentNotice::Pending) m_sent = SentNotice::Told;
    m_later.stop();
    dropBody();
    if (running()) {
        m_phase = Phase::Idle;
        m_lane->curl().remove(m_easy.get());
    }
}

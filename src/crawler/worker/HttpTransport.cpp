#include "crawler/worker/HttpTransport.h"

#include "common/CurlOnDemand.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/CurlTransport.h"
#include "crawler/worker/Heap.h"
#include "crawler/worker/PartFile.h"
#include "crawler/worker/TransportText.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include <unistd.h>

using TransportText::ciEquals;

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

// A body held in memory of at least this size gives its memory back to the system when it is dropped.
constexpr qint64 kReturnedBody = 4 * 1024 * 1024;

// The pieces of a large body were taken from this thread's heap, which keeps them once they are free: the
// next large body, received on another thread, would come on top. They go back to the system. A body held in
// one block left nothing there: a large block is mapped apart and given back when freed (see Heap).
void returnFreedBody(qint64 bytes, bool inPieces) {
    if (inPieces && bytes >= kReturnedBody) Heap::giveBackFreed();
}

} // namespace

void BodyPieces::reserve(qint64 bytes) {
    if (bytes <= m_size || m_room > 0) return;
    QByteArray block = cHTTPSocket::bodyWithHeadRoom(qsizetype(bytes));
    char* at = block.data();
    for (const QByteArray& piece : m_pieces) {
        std::memcpy(at, piece.constData(), size_t(piece.size()));
        at += piece.size();
    }
    // Its capacity stays: the body is written into it as it arrives.
    block.resize(qsizetype(m_size));
    m_pieces = {std::move(block)};
    m_room = bytes - m_size;
}

void BodyPieces::append(QByteArrayView piece) {
    if (piece.isEmpty()) return;
    m_size += piece.size();
    if (piece.size() <= m_room) {
        m_pieces.last().append(piece);
        m_room -= piece.size();
        return;
    }
    m_room = 0;
    m_pieces.append(piece.toByteArray());
}

void BodyPieces::clear() {
    m_pieces.clear();
    m_size = 0;
    m_room = 0;
}

QByteArray BodyPieces::take() {
    if (m_size == 0) {
        // A block reserved for a body that never came.
        clear();
        return QByteArray();
    }
    if (m_pieces.size() == 1) {
        QByteArray whole = std::move(m_pieces.first());
        clear();
        return whole;
    }
    QByteArray whole = cHTTPSocket::bodyWithHeadRoom(m_size);
    char* at = whole.data();
    for (QByteArray& piece : m_pieces) {
        std::memcpy(at, piece.constData(), size_t(piece.size()));
        at += piece.size();
        piece = QByteArray();
    }
    clear();
    return whole;
}

bool BodyPieces::readFrom(QIODevice& in, qint64 bytes) {
    if (bytes <= 0) return true;
    if (bytes > m_room) {
        QByteArray piece = cHTTPSocket::bodyWithHeadRoom(qsizetype(bytes));
        if (in.read(piece.data(), bytes) != bytes) return false;
        m_pieces.append(std::move(piece));
        m_size += bytes;
        m_room = 0;
        return true;
    }
    // Within the block's capacity: its size grows in place.
    QByteArray& block = m_pieces.last();
    const qsizetype at = block.size();
    block.resize(at + qsizetype(bytes));
    if (in.read(block.data() + at, bytes) != bytes) {
        block.truncate(at);
        return false;
    }
    m_room -= bytes;
    m_size += bytes;
    return true;
}

bool BodyPieces::writeTo(PartFile& file) const {
    for (const QByteArray& piece : m_pieces)
        if (file.write(piece) != piece.size()) return false;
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
    : HttpTransport(std::move(link), std::move(lane)) {
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &QtHttpTransport::onIdle);
}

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
    alive();
    if (spec.timeoutMs > 0) m_idle.start(spec.timeoutMs);
    // Bounded from the first byte: until the connection has said where the body goes (and while a slow
    // reader catches up) the client stops reading the socket at this much.
    if (spec.readBuffer > 0) reply->setReadBufferSize(spec.readBuffer);
    connect(reply, &QNetworkReply::finished, this, &QtHttpTransport::onFinished);
    connect(reply, &QNetworkReply::metaDataChanged, this, &QtHttpTransport::onHead);
    connect(reply, &QNetworkReply::readyRead, this, &QtHttpTransport::onReadyRead);
    const quint64 serial = spec.serial;
    connect(reply, &QNetworkReply::requestSent, this, [this, serial] {
        alive();
        post([serial](cHTTPSocket& s) { s.transportSent(serial, 0, 0); });
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, serial](qint64 sent, qint64 total) {
        alive();
        if (total > 0) post([serial, sent, total](cHTTPSocket& s) { s.transportSent(serial, sent, total); });
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        alive();
        reportProgress(received, total);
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
    auto file = std::make_shared<PartFile>(sink.folder, sink.below, sink.privateFile ? 0600 : 0666);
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

void HttpTransport::beginRequest(const HttpRequestSpec& spec) {
    dropBody();
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->handedOver.clear();
    }
    m_spec = spec;
    m_mode = Mode::Undecided;
    m_keep = -1;
    m_announced = -1;
    m_sizeLimit = -1;
    m_arrived = 0;
    m_spillFolder.clear();
    m_clock.start();
    m_progressPostedMs = 0;
}

void HttpTransport::dropBody() {
    const qint64 held = m_body.size();
    const bool inPieces = m_body.inPieces();
    m_body.clear();
    giveBackRoom();
    if (m_spec.budget) m_spec.budget->give(std::exchange(m_budgeted, 0));
    m_streamed = StreamedBody(); // a file not handed over goes
    m_spilled = false;
    m_spillRefused = false;
    m_takeBack = false;
    returnFreedBody(held, inPieces);
}

HttpTransport::Take HttpTransport::route(const BodySink& sink, qint64 announced) {
    m_streamed = StreamedBody();
    m_mode = openSink(sink, m_streamed);
    m_announced = announced;
    m_sizeLimit = sink.kind == BodySink::Kind::Memory ? -1 : sink.sizeLimit;
    m_arrived = 0;
    if (m_mode == Mode::Memory && sink.kind == BodySink::Kind::Memory) {
        m_keep = sink.keep;
        m_spillFolder = sink.folder;
    }
    if (m_mode == Mode::Memory) {
        // What was held before the decision stays, counted as it was: the next piece that finds no room
        // takes it along into the file.
        if (m_keep < 0 || m_body.size() < m_keep) {
            // A body whose length is known is written into one block as it arrives, not joined at its end;
            // bytes past that length (the head was wrong) go on in pieces. A length past the body limit
            // would fail the body anyway: nothing is made for it.
            const qint64 whole = announcedKept();
            if (whole > 0 && whole <= m_spec.bodyLimit) m_body.reserve(whole);
            return Take::More;
        }
        QByteArray kept = m_body.take();
        kept.truncate(m_keep);
        if (m_spec.budget) m_spec.budget->give(std::exchange(m_budgeted, kept.size()) - kept.size());
        m_body.append(kept);
        return Take::Enough;
    }
    // What was held before the decision goes where the rest goes.
    const QByteArray held = m_body.take();
    if (m_spec.budget) m_spec.budget->give(std::exchange(m_budgeted, 0));
    return receive(held);
}

HttpTransport::Take HttpTransport::receive(QByteArrayView data) {
    if (data.isEmpty()) return Take::More;
    const bool counted = m_mode != Mode::Undecided && m_sizeLimit >= 0;
    if (counted && m_arrived + data.size() > m_sizeLimit) {
        m_arrived += data.size();
        return pastSizeLimit();
    }
    const Take take = store(data);
    // A piece refused until there is room comes again: it is counted when it is taken.
    if (counted && take != Take::Wait) m_arrived += data.size();
    return take;
}

HttpTransport::Take HttpTransport::store(QByteArrayView data) {
    if (data.isEmpty()) return Take::More;
    switch (m_mode) {
    case Mode::Undecided:
    case Mode::Memory: {
        if (m_mode == Mode::Memory) data = kept(data, m_body.size());
        // A body without end (or merely a huge one) must not take the whole memory of the process.
        if (m_body.size() + data.size() > m_spec.bodyLimit) return tooLarge();
        if (m_spec.budget && !data.isEmpty()) {
            if (m_mode != Mode::Memory) {
                // Until the connection has decided, the client holds little (see readBuffer): counted
                // whatever the limit.
                m_spec.budget->force(data.size());
            } else {
                bool free = false;
                if (!takeRoom(data.size(), free)) {
                    // Many bodies at once go on into files rather than fail; a body that cannot waits.
                    if (spill()) return store(data);
                    return waitForRoom(data.size());
                }
                if (free) m_spec.budget->arrived(data.size());
            }
            m_budgeted += data.size();
        }
        m_body.append(data);
        if (m_keep >= 0 && m_mode == Mode::Memory && m_body.size() >= m_keep) return Take::Enough;
        return Take::More;
    }
    case Mode::Discard:
        m_streamed.bytes += data.size();
        return Take::More;
    case Mode::File:
        if (m_spilled) {
            if (m_takeBack) {
                // The room asked for has been given: the body goes on in memory.
                QString error;
                if (!takeBack(error)) return writeFailed(error);
                return store(data);
            }
            data = kept(data, m_streamed.bytes);
            if (m_streamed.bytes + data.size() > m_spec.bodyLimit) return tooLarge();
        }
        if (m_streamed.file->write(QByteArray::fromRawData(data.data(), data.size())) != data.size())
            return m_spilled ? noRoomAside(data.size()) : writeFailed();
        m_streamed.bytes += data.size();
        if (m_spilled && m_keep >= 0 && m_streamed.bytes >= m_keep) return Take::Enough;
        return Take::More;
    }
    return Take::More;
}

QByteArrayView HttpTransport::kept(QByteArrayView data, qint64 held) const {
    if (m_keep < 0) return data;
    return data.first(qMin<qsizetype>(data.size(), qMax<qint64>(0, m_keep - held)));
}

qint64 HttpTransport::announcedKept() const {
    return m_keep >= 0 && m_announced >= 0 ? qMin(m_announced, m_keep) : m_announced;
}

qint64 HttpTransport::restKept() const {
    return m_announced < 0 ? -1 : announcedKept() - m_body.size();
}

bool HttpTransport::takeRoom(qint64 bytes, bool& free) {
    free = false;
    if (m_reserve >= bytes) {
        m_reserve -= bytes;
        free = m_reserveFree;
        return true;
    }
    // The one body let past the limit goes on to its end, bounded by its own limit.
    if (m_overdraft) {
        m_spec.budget->force(bytes);
        return true;
    }
    // A body whose length is known takes the room for all it still has to bring at once, or none: a body
    // in memory then ends, and those that cannot go aside, or wait holding nothing more. Bodies that each
    // took part of the budget as they came would otherwise all wait for room none of them gives back,
    // and one of them would have to be let past the limit to its end, before its page's work. How much
    // that is, is the budget's rule.
    const BodyBudget::BodyAsk room = m_spec.budget->bodyAsk(bytes, restKept(), -1, false);
    const qint64 wanted = room.bytes;
    const bool ending = room.whole && !m_ending;
    if (!m_spec.budget->take(wanted - m_reserve, m_spec.crawl, ending)) return false;
    m_ending = m_ending || ending;
    m_reserve = wanted - bytes;
    m_reserveFree = true;
    free = true;
    return true;
}

namespace {
// Room the budget gave a paused body, given back if the body never takes it (its transport gone, its
// lane stopped before the message ran).
struct GivenRoom {
    std::shared_ptr<BodyBudget> budget;
    qint64 bytes = 0;
    bool ending = false; // all the body still had to bring
    ~GivenRoom() {
        if (budget && bytes) budget->give(bytes);
        if (budget && ending) budget->ended();
    }
};
} // namespace

HttpTransport::Take HttpTransport::waitForRoom(qint64 bytes) {
    const std::shared_ptr<BodyBudget>& budget = m_spec.budget;
    // A body that waits is not one sure to end by itself.
    if (std::exchange(m_ending, false)) budget->ended();
    // What the body still has to bring, these bytes included: its place among the paused, and what it
    // asks for (BodyBudget::bodyAsk).
    const qint64 left =
        m_announced >= 0 ? qMax<qint64>(bytes, m_announced - m_body.size() - m_streamed.bytes) : -1;
    const BodyBudget::BodyAsk room = budget->bodyAsk(bytes, restKept(), left, true);
    const bool ending = room.whole;
    const qint64 asked = room.bytes;
    m_roomTicket = budget->ask(
        BodyBudget::Step::Arrive, asked, m_spec.crawl,
        [link = m_link, lane = m_lane, budget, asked, ending,
         serial = m_spec.serial](BodyBudget::HoldPtr overdraft) {
            auto given = std::make_shared<GivenRoom>();
            given->budget = budget;
            given->bytes = asked;
            given->ending = ending;
            lane->post([link, given, serial, overdraft = std::move(overdraft)]() mutable {
                HttpTransport* transport = link->transport;
                if (!transport || transport->m_spec.serial != serial || !transport->m_roomTicket) return;
                transport->roomGiven(std::exchange(given->bytes, 0), std::move(overdraft),
                                     std::exchange(given->ending, false));
            });
        },
        left, ending);
    // Unless the room was given at once, inside the ask.
    if (waitingForRoom()) post([serial = m_spec.serial](cHTTPSocket& s) { s.transportWaits(serial, true); });
    return Take::Wait;
}

void HttpTransport::roomGiven(qint64 bytes, BodyBudget::HoldPtr overdraft, bool ending) {
    m_roomTicket.reset();
    m_ending = ending;
    m_reserve += bytes;
    m_reserveFree = false;
    if (overdraft) m_overdraft = std::move(overdraft);
    post([serial = m_spec.serial](cHTTPSocket& s) { s.transportWaits(serial, false); });
    resume();
}

void HttpTransport::giveBackRoom() {
    m_roomTicket.reset();
    if (m_spec.budget) m_spec.budget->give(std::exchange(m_reserve, 0));
    m_reserveFree = false;
    if (std::exchange(m_ending, false) && m_spec.budget) m_spec.budget->ended();
    m_overdraft.reset();
}

bool HttpTransport::spill() {
    if (m_spillRefused) return false;
    // Readable by the user alone, as any body kept aside only for a while.
    const QString folder = m_spillFolder.isEmpty() ? QDir::tempPath() : m_spillFolder;
    auto file = std::make_shared<PartFile>(folder, 0600);
    // A folder that cannot take the body now would cost a try, and maybe a write of all of it, with every
    // piece: the body waits for room in memory instead.
    if (!file->create() || !m_body.writeTo(*file)) {
        m_spillRefused = true;
        return false;
    }
    const qint64 held = m_body.size();
    const bool inPieces = m_body.inPieces();
    m_body.clear();
    m_spec.budget->give(std::exchange(m_budgeted, 0));
    if (std::exchange(m_ending, false)) m_spec.budget->ended();
    m_streamed = StreamedBody();
    m_streamed.file = std::move(file);
    m_streamed.bytes = held;
    m_streamed.folder = folder;
    returnFreedBody(held, inPieces); // its pieces are free now
    m_mode = Mode::File;
    m_spilled = true;
    return true;
}

HttpTransport::Take HttpTransport::noRoomAside(qint64 bytes) {
    // Not a failure of the page: it waits for room in memory like any body that cannot go aside, its
    // bytes so far kept in their file meanwhile (a body is never cut short for want of room).
    m_spillRefused = true;
    m_takeBack = true;
    return waitForRoom(m_streamed.bytes + bytes);
}

bool HttpTransport::takeBack(QString& error) {
    const qint64 bytes = m_streamed.bytes;
    QFile in(m_streamed.file->path());
    // The bytes come back into one block made for the whole body where its length is known, as a body
    // kept in memory from its start: neither they nor the whole body are copied again.
    const qint64 whole = announcedKept();
    m_body.clear();
    m_body.reserve(whole >= bytes && whole <= m_spec.bodyLimit ? whole : bytes);
    if (!in.open(QIODevice::ReadOnly) || !m_body.readFrom(in, bytes)) {
        m_body.clear();
        error = QStringLiteral("%1 (the temporary folder %2)")
                    .arg(in.error() != QFileDevice::NoError ? in.errorString()
                                                            : QStringLiteral("The body's file was cut short"),
                         QDir::toNativeSeparators(m_streamed.folder));
        return false;
    }
    in.close();
    // The room given covers these bytes and the piece that found the folder full (see noRoomAside).
    const qint64 given = qMin(m_reserve, bytes);
    m_reserve -= given;
    if (given < bytes) m_spec.budget->force(bytes - given);
    m_budgeted += bytes;
    m_streamed = StreamedBody(); // the file goes: its room in the folder is given back
    m_mode = Mode::Memory;
    m_spilled = false;
    m_takeBack = false;
    return true;
}

HttpTransport::Take HttpTransport::tooLarge() {
    dropBody();
    const quint64 serial = m_spec.serial;
    post([serial](cHTTPSocket& s) { s.transportTooLarge(serial); });
    return Take::Stop;
}

HttpTransport::Take HttpTransport::pastSizeLimit() {
    // Whatever came of the body goes, its file too: the file is not kept.
    dropBody();
    post([serial = m_spec.serial, bytes = m_arrived](cHTTPSocket& s) {
        s.transportPastSizeLimit(serial, bytes);
    });
    return Take::Stop;
}

HttpTransport::Take HttpTransport::writeFailed() {
    return writeFailed(m_streamed.file->errorString());
}

HttpTransport::Take HttpTransport::writeFailed(QString message) {
    // The file is lost, not the crawl: the transfer stops and the half file goes (the message is a copy:
    // it may be the file's own).
    dropBody();
    const quint64 serial = m_spec.serial;
    post([serial, message](cHTTPSocket& s) { s.transportWriteFailed(serial, message); });
    return Take::Stop;
}

void HttpTransport::finishBody(HttpReplyEnd& end) {
    if (m_mode != Mode::File && m_mode != Mode::Discard) {
        const bool inPieces = m_body.inPieces();
        end.body = m_body.take();
        returnFreedBody(end.body.size(), inPieces); // the pieces it was joined from are free now
    }
    // A whole body in memory keeps its room until the work on it lets it go; then the overdraft goes, if
    // it had it, so that the next body past the limit waits for this one.
    if (m_spec.budget && !end.body.isEmpty())
        end.hold = m_spec.budget->hold(std::exchange(m_budgeted, 0), m_spec.crawl);
    else if (m_spec.budget)
        m_spec.budget->give(std::exchange(m_budgeted, 0));
    giveBackRoom();
    end.spilled = m_spilled;
    m_spilled = false;
    if (m_streamed.file) {
        QMutexLocker lock(&m_link->mutex);
        m_link->handedOver = m_streamed.file->path();
        m_link->handedSerial = m_spec.serial;
    }
    end.streamed = std::exchange(m_streamed, StreamedBody());
}

HttpReplyEnd HttpTransport::contentEnd(qint64 status, const QList<QPair<QByteArray, QByteArray>>& head,
                                       const QString& url) {
    HttpReplyEnd end;
    end.content = true;
    end.status = status;
    end.headers = connectionHeaders(head);
    end.url = url;
    finishBody(end);
    return end;
}

HttpReplyEnd HttpTransport::failure(int networkError, const QString& message) {
    HttpReplyEnd end;
    end.errorNumber = cHTTPSocket::ErrorNumberFor(networkError);
    end.errorMessage = message;
    return end;
}

HttpReplyEnd HttpTransport::onlyInterimAnswers() {
    return failure(QNetworkReply::ProtocolFailure, QStringLiteral("The server sent only interim answers"));
}

bool HttpTransport::announcesBody(const QList<QPair<QByteArray, QByteArray>>& head) {
    for (const auto& [name, value] : head) {
        if (ciEquals(name, "Transfer-Encoding")) return true;
        if (ciEquals(name, "Content-Length") && value.trimmed() != "0") return true;
    }
    return false;
}

HttpReplyEnd HttpTransport::interimWithBody() {
    return failure(QNetworkReply::ProtocolFailure, QStringLiteral("An interim answer announced a body"));
}

void HttpTransport::reportEnd(HttpReplyEnd end) {
    post([serial = m_spec.serial, end = std::move(end)](cHTTPSocket& s) mutable {
        s.transportEnd(serial, end);
    });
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

QList<QPair<QString, QString>>
HttpTransport::connectionHeaders(const QList<QPair<QByteArray, QByteArray>>& head) {
    QList<QPair<QString, QString>> headers;
    for (const auto& [name, value] : head) {
        // The body is already decoded; reporting the framing would make it be decoded twice.
        if (ciEquals(name, "Transfer-Encoding") && value.toLower().contains("chunked")) continue;
        const QString n = QString::fromLatin1(name);
        // Clients join repeated Set-Cookie headers with line feeds; each cookie is its own line.
        if (ciEquals(name, "Set-Cookie")) {
            for (const QByteArray& part : value.split('\n'))
                if (!part.isEmpty()) headers.append({n, QString::fromLatin1(part)});
            continue;
        }
        headers.append({n, QString::fromLatin1(value)});
    }
    return headers;
}

qint64 HttpTransport::announcedLength(const QList<QPair<QByteArray, QByteArray>>& head, bool decoded) {
    qint64 length = -1;
    for (const auto& [name, value] : head) {
        if (decoded && ciEquals(name, "Content-Encoding") && !value.trimmed().isEmpty()) return -1;
        // A framing decides where the body ends, whatever length stands beside it.
        if (ciEquals(name, "Transfer-Encoding")) return -1;
        if (ciEquals(name, "Content-Length")) {
            bool number = false;
            const qint64 announced = value.trimmed().toLongLong(&number);
            if (number && announced >= 0) length = announced;
        }
    }
    return length;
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
    const qint64 status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toLongLong();
    const bool none = bodiless(m_reply->operation() == QNetworkAccessManager::HeadOperation, status);
    if (taken(route(sink, none ? -1 : announcedLength(rawHeaders(*m_reply), true)))) pump();
}

void QtHttpTransport::onHead() {
    QNetworkReply* reply = m_reply;
    if (!reply || sender() != reply) return;
    alive();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    // An interim answer is no head: its end fails the request (see answer()).
    if (status.toLongLong() < 200) return;
    // A head that follows another (a challenge answered with credentials) starts the body afresh.
    m_headSeen = true;
    dropBody();
    m_mode = Mode::Undecided;
    const quint64 serial = m_spec.serial;
    post([serial, code = status.toLongLong(), headers = connectionHeaders(rawHeaders(*reply))](
             cHTTPSocket& s) { s.transportHead(serial, code, headers); });
}

void QtHttpTransport::onReadyRead() {
    if (!m_reply || sender() != m_reply) return;
    alive();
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
    case Take::Wait:
        return false;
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
    // Paused for room: the client stops reading the socket once its buffer is full (see readBuffer).
    if (waitingForRoom()) return;
    while (m_reply) {
        QByteArray data = std::exchange(m_unread, QByteArray());
        if (data.isEmpty()) {
            if (reply->bytesAvailable() <= 0) return;
            data = reply->read(256 * 1024);
            if (data.isEmpty()) return;
        }
        const Take take = receive(data);
        if (take == Take::Wait) {
            m_unread = std::move(data);
            return;
        }
        if (!taken(take)) return;
    }
}

void QtHttpTransport::resume() {
    pump();
    if (m_reply && !waitingForRoom() && m_unread.isEmpty() && std::exchange(m_finishedWhileWaiting, false))
        finish();
}

void QtHttpTransport::endEarly() {
    HttpReplyEnd end = answer(*m_reply);
    dropReply(); // the rest of the body stays unread: its connection is closed
    reportEnd(std::move(end));
}

HttpReplyEnd QtHttpTransport::answer(QNetworkReply& reply) {
    return contentEnd(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toLongLong(),
                      rawHeaders(reply), reply.url().toString());
}

void QtHttpTransport::onFinished() {
    if (!m_reply || sender() != m_reply) return;
    finish();
}

void QtHttpTransport::finish() {
    QNetworkReply* reply = m_reply;
    if (m_mode == Mode::Undecided) m_mode = Mode::Memory; // a reply that ends before its head was told
    // What is left of the body first: it may end the reply on its own (too large, a write that failed),
    // or wait for room.
    pump();
    if (m_reply != reply) return;
    if (waitingForRoom() || !m_unread.isEmpty()) {
        m_finishedWhileWaiting = true;
        return;
    }
    m_reply = nullptr;
    m_idle.stop();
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
        const bool head = reply->operation() == QNetworkAccessManager::HeadOperation;
        // A connection that closed before the announced length arrived is a broken transfer, never a
        // shorter file.
        const qint64 length = announcedLength(rawHeaders(*reply), true);
        end.shortBody =
            !bodiless(head, end.status) && length >= 0 && end.streamed.bytes + end.body.size() < length;
        if (end.shortBody) {
            end.streamed = StreamedBody(); // a broken body's file goes
            end.hold.reset();
        }
        if (bodiless(head, end.status) && !keepsAfterBodiless()) m_manager->clearConnectionCache();
    } else if (interim) {
        end = onlyInterimAnswers();
        m_manager->clearConnectionCache();
    } else {
        end =
            failure(proxyRefused ? int(QNetworkReply::ProxyAuthenticationRequiredError) : int(reply->error()),
                    reply->errorString());
    }
    dropBody();
    reportEnd(std::move(end));
}

void QtHttpTransport::onIdle() {
    if (!m_reply || m_spec.timeoutMs <= 0) return;
    // Paused for room in memory, not for want of data.
    if (waitingForRoom()) alive();
    const qint64 quiet = m_clock.elapsed() - m_activeMs;
    if (quiet < m_spec.timeoutMs) {
        m_idle.start(int(m_spec.timeoutMs - quiet));
        return;
    }
    HttpReplyEnd end = failure(int(QNetworkReply::OperationCanceledError),
                               QStringLiteral("No data arrived within the transfer's time limit"));
    dropReply();
    reportEnd(std::move(end));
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
    m_unread = QByteArray();
    m_finishedWhileWaiting = false;
    m_idle.stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

#pragma once
// The network side of one client connection. It is made on one of the crawl's network threads (see
// CrawlEngine), lives and dies there with its client and the transfer in flight, so that making requests
// and reading replies never costs the window's thread. What the transport learns goes to its connection
// (on the connection's thread) as messages tagged with the serial number of their request; the connection
// drops those of a request it has given up. Only the connection sends it work, as messages through its
// lane. Two clients stand behind it: libcurl's multi interface, shared by the transports of one network
// thread (CurlTransport, the crawl's), and Qt's own (QtHttpTransport, which an engine option selects).

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "crawler/content/PageWork.h"
#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/cHTTPSocket.h"

#include <atomic>
#include <memory>

class NetworkLane;
class PartFile;
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;

// One request, as the connection hands it over.
struct HttpRequestSpec {
    quint64 serial = 0;
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray content;
    int timeoutMs = 0;
    // The most a body kept in memory may grow to, and what the reply may hold unread at any time.
    qint64 bodyLimit = cHTTPSocket::kMemoryBodyLimit;
    qint64 readBuffer = 0;
    // The engine's budget for bodies held in memory (none: only bodyLimit bounds them), and the crawl
    // whose share of it the body takes.
    std::shared_ptr<BodyBudget> budget;
    const void* crawl = nullptr;
    QNetworkProxy proxy;
    // The answer to a server's request for credentials, decided when the request was made.
    bool hasCredentials = false;
    QString user;
    QString password;
    // The work on the page this request may bring, as the connection expects it: a small page that
    // arrives whole is worked on here, on the network thread (see PageAhead).
    std::shared_ptr<const PageWork::Snapshot> pageAhead;
};

// How a request ended.
struct HttpReplyEnd {
    // An answer of the server (any HTTP status): content. Otherwise a failure.
    bool content = false;
    qint64 status = 0;
    QList<QPair<QString, QString>> headers;
    // A body kept in memory.
    QByteArray body;
    // A body that went to a file or was discarded.
    StreamedBody streamed;
    // The body belongs in memory but found no room there while it arrived: it is in streamed's file, to be
    // read back once there is room.
    bool spilled = false;
    // The room body takes in the budget, until the work on it lets it go.
    std::shared_ptr<const BodyBudget::Hold> hold;
    QString url;
    // The connection closed before the announced length arrived.
    bool shortBody = false;
    qint64 errorNumber = 0;
    QString errorMessage;
    PageAhead pageAhead;
};

// Shared by a connection and its transport: who receives the messages (under the mutex), and the
// transport the connection's messages are for (touched on the network thread only).
struct HttpTransportLink {
    QMutex mutex;
    cHTTPSocket* owner = nullptr;
    HttpTransport* transport = nullptr;
    // The temporary file of a body whose transfer is over and whose answer is on its way to the connection
    // (under the mutex): a connection that gives the request up removes it at once.
    QString handedOver;
    quint64 handedSerial = 0;
};

// A body kept in memory. A body whose length is known arrives into one block made for it at once, which
// is handed on as it is: no copy, and nothing of the heap left behind. Otherwise it is kept as the pieces it
// arrived in: growing one array as it arrives would hold its old and new blocks at every growth, and leave
// the old ones to the heap. Joined once, when it is whole.
class BodyPieces {
public:
    // Makes one block of bytes for the body, what it holds already moved into it; the pieces that follow
    // are written there while they fit. A body that goes past it goes on in pieces. A large block is mapped
    // apart (see Heap): its pages take memory only as the body fills them.
    void reserve(qint64 bytes);
    void append(QByteArrayView piece);
    qint64 size() const { return m_size; }
    // Whether the body is held in more than one block (freeing them leaves them to the heap).
    bool inPieces() const { return m_pieces.size() > 1; }
    void clear();
    // The whole body; the pieces are let go of as they are copied.
    QByteArray take();
    // Writes the pieces, in order, into file; false when the system refused some. The pieces stay: joined
    // first, a body would be held twice while it went aside.
    bool writeTo(PartFile& file) const;
    // Reads bytes from in onto the end of the body, into the block reserved for it where they fit (else a
    // piece of their own): never a copy of them. False when in gives fewer; the body is then as before.
    bool readFrom(QIODevice& in, qint64 bytes);

private:
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
    // Bytes left in the last piece, the block reserved for the body, before it is full.
    qint64 m_room = 0;
};

// The network side of one connection, as its connection and its lane see it. Made on the lane's thread by
// make(), which picks the client the engine's options name.
class HttpTransport : public QObject {
public:
    // Progress of a body is reported at most this often.
    static constexpr qint64 kProgressIntervalMs = 50;

    // Made on the lane's thread, which deletes it when it ends unless its connection did first.
    static HttpTransport* make(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane,
                               bool qtClient);
    ~HttpTransport() override;

    // The length of the body the head announces, as the connection receives it (-1: none). A body the client
    // decodes is announced by its encoded length, which is not its length; a body in chunk framing by none.
    static qint64 announcedLength(const QList<QPair<QByteArray, QByteArray>>& head, bool decoded);

    // ---- Work, run on the transport's thread --------------------------------------------------------
    // Not while the crawl's threads shut down: the request is dropped and reports nothing.
    virtual void start(const HttpRequestSpec& spec) = 0;
    // Drops the request in flight if it is this one or an older one.
    virtual void abort(quint64 serial) = 0;
    // After the head: where the body goes. Until then it waits in the client.
    virtual void decide(quint64 serial, const BodySink& sink) = 0;

protected:
    enum class Mode { Undecided, Memory, Discard, File };
    // What the receiver makes of bytes of the body.
    enum class Take {
        More,   // taken: the client reads on
        Enough, // all that is kept of an answer that is not saved: the answer ends here, as it is
        Stop,   // too large, or the write failed: reported to the connection; the client stops at once
        Wait,   // not taken: no room in memory and none on disk. The client pauses the transfer and gives
                // the same bytes again once resume() is called.
    };

    HttpTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane);
    // Where a body goes once its connection has decided; streamed holds its file, or why none could be made.
    static Mode openSink(const BodySink& sink, StreamedBody& streamed);
    // Queues message to the connection, if it is still there.
    template <class F> void post(F&& message);

    // ---- The receiver of a body and the rules both clients follow ---------------------------------------
    // A new request: nothing of the last one stays.
    void beginRequest(const HttpRequestSpec& spec);
    // The request was given up, or its client stopped: what was held of the body goes.
    void dropBody();
    // The connection said where the body goes: what was held before goes there too. announced: the length
    // of the body the head announces (-1: none; see announcedLength).
    Take route(const BodySink& sink, qint64 announced);
    // Bytes of the body as they arrive (decoded). Before the connection has decided they are held in
    // memory; after, they are counted against the sink's size limit.
    Take receive(QByteArrayView data);
    // The body of the answer, at its end: kept in memory, or its file handed over (see HttpTransportLink).
    void finishBody(HttpReplyEnd& end);
    // The end of an answer of the server, its head as the client gives it: the body as finishBody leaves it.
    HttpReplyEnd contentEnd(qint64 status, const QList<QPair<QByteArray, QByteArray>>& head,
                            const QString& url);
    // A failure of the client (its number from Qt's table, see cHTTPSocket), and the end that reports it.
    static HttpReplyEnd failure(int networkError, const QString& message);
    // A server that answers only with interim answers (1xx) has not answered.
    static HttpReplyEnd onlyInterimAnswers();
    // An interim answer has no body: one whose head announces one (a length other than 0, a framing)
    // leaves it open whether what follows is that body or the answer, and the request fails, whichever
    // the server meant, as it does when what follows is no answer at all.
    static bool announcesBody(const QList<QPair<QByteArray, QByteArray>>& head);
    static HttpReplyEnd interimWithBody();
    // The request ended: the end goes to the connection.
    void reportEnd(HttpReplyEnd end);
    // A 407 answered through a proxy is the proxy refusing its login: a failure, not an answer of the site.
    bool refusedByProxy(qint64 status) const;
    // The request of serial or an older one was given up: a body of it on its way to the connection goes.
    void forgetHandedOver(quint64 serial);
    // Progress of the body, at most every kProgressIntervalMs.
    void reportProgress(qint64 received, qint64 total);
    // The budget gave room to a body whose transfer paused for it (Take::Wait): the client reads on.
    virtual void resume() = 0;
    // A paused body waits in the budget's queue: the transfer's time limit does not run meanwhile.
    bool waitingForRoom() const { return m_roomTicket != nullptr; }
    // The head as the connection reads it (see cHTTPSocket::ResponseHeaders): each cookie its own pair,
    // and no chunk framing, which the client has taken off.
    static QList<QPair<QString, QString>> connectionHeaders(const QList<QPair<QByteArray, QByteArray>>& head);
    // An answer without a body by its kind (to a HEAD; a 204 or 304). Whatever a server sends after it on
    // its connection (a body after all, a whole further answer) would be read as the next request's answer.
    static bool bodiless(bool head, qint64 status) { return head || status == 204 || status == 304; }
    // Whether the connection of such an answer is used again. A direct connection carries one server's
    // answers only: whatever that server sends can only ever answer a request to itself, and a crawl that
    // asks for each file's head first keeps its connections. Through a proxy one connection carries
    // many hosts' answers: one host must never answer for another, so it is closed.
    bool keepsAfterBodiless() const { return m_spec.proxy.type() == QNetworkProxy::NoProxy; }
    static bool isHead(const QByteArray& method) { return method.compare("HEAD", Qt::CaseInsensitive) == 0; }
    // Interim answers (1xx) one request takes before it fails: a server that sends them without end never
    // answers.
    static constexpr int kMaxInterimAnswers = 16;

    std::shared_ptr<HttpTransportLink> m_link;
    std::shared_ptr<NetworkLane> m_lane;
    HttpRequestSpec m_spec;
    Mode m_mode = Mode::Undecided;
    BodyPieces m_body;
    StreamedBody m_streamed;
    QElapsedTimer m_clock;

private:
    // Where the bytes go, as the connection decided.
    Take store(QByteArrayView data);
    Take tooLarge();
    Take pastSizeLimit();
    Take writeFailed();
    Take writeFailed(QString message);
    // A body bound for memory that finds no room in the budget goes on into a file (false: none could be
    // made or written, and it stays in memory, never tried aside again).
    bool spill();
    // The folder of a body set aside has no room for bytes more: what went there is taken back into
    // memory once the budget gives room for it and the bytes, and the body goes on there (Take::Wait).
    Take noRoomAside(qint64 bytes);
    // Reads the bytes set aside back into memory, from the room given, and lets their file go; false when
    // they could not be read (error).
    bool takeBack(QString& error);
    // Room for bytes more of a body in memory: from what the budget gave the paused transfer, or taken
    // (free: taken from room nobody waited for).
    bool takeRoom(qint64 bytes, bool& free);
    // The bytes of the body kept in memory, as its head announces them (-1: no length announced).
    qint64 announcedKept() const;
    // What a body of known length still has to bring into memory (-1: not known).
    qint64 restKept() const;
    // No room and no file: the transfer waits in the budget's queue (Take::Wait).
    Take waitForRoom(qint64 bytes);
    void roomGiven(qint64 bytes, BodyBudget::HoldPtr overdraft, bool ending);
    // What the budget gave and the body has not used yet goes back.
    void giveBackRoom();
    // The bytes of a body that is read whole (in memory or spilled), past what is kept of it.
    QByteArrayView kept(QByteArrayView data, qint64 held) const;
    // Bytes of m_body counted in the crawl's budget.
    qint64 m_budgeted = 0;
    // With a sink that keeps only part of an unsaved answer: the most kept (-1: no such bound).
    qint64 m_keep = -1;
    // The length the answer announced (-1: none).
    qint64 m_announced = -1;
    // The sink's size limit (-1: none), and the bytes of the body counted against it.
    qint64 m_sizeLimit = -1;
    qint64 m_arrived = 0;
    // Where a body bound for memory goes when the budget has no room for it, and whether it went.
    QString m_spillFolder;
    bool m_spilled = false;
    // The folder had no room for this body (at the start, or once it was full): it stays in memory, and
    // what it had set aside comes back there once the budget gives room (m_takeBack).
    bool m_spillRefused = false;
    bool m_takeBack = false;
    // A body paused for room: its place in the budget's queue; the room given and not used yet; the
    // overdraft, when the budget let this body past its limit (held until the body ends).
    std::shared_ptr<BodyBudget::Ticket> m_roomTicket;
    qint64 m_reserve = 0;
    // The room not used yet was free for the taking (a body of known length takes its rest at once), not
    // given by the queue: its bytes show the room moving as they arrive.
    bool m_reserveFree = false;
    // The budget counts this body as one that has room for all it still has to bring (BodyBudget::ended()
    // once it has ended, waits or is given up).
    bool m_ending = false;
    BodyBudget::HoldPtr m_overdraft;
    qint64 m_progressPostedMs = 0;
};

template <class F> void HttpTransport::post(F&& message) {
    QMutexLocker lock(&m_link->mutex);
    if (cHTTPSocket* owner = m_link->owner)
        QMetaObject::invokeMethod(
            owner, [owner, message = std::forward<F>(message)]() mutable { message(*owner); },
            Qt::QueuedConnection);
}

// The transport over Qt's own HTTP client: one QNetworkAccessManager per connection.
class QtHttpTransport : public HttpTransport {
public:
    QtHttpTransport(std::shared_ptr<HttpTransportLink> link, std::shared_ptr<NetworkLane> lane);
    ~QtHttpTransport() override;

    void start(const HttpRequestSpec& spec) override;
    void abort(quint64 serial) override;
    void decide(quint64 serial, const BodySink& sink) override;

private:
    void onHead();
    void onReadyRead();
    void onFinished();
    void onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator);
    void finish();
    void pump();
    void resume() override;
    // Acts on what the receiver made of the bytes; false when the reply is over.
    bool taken(Take take);
    // The answer as it stands, ended here: the rest of its body is not wanted.
    void endEarly();
    HttpReplyEnd answer(QNetworkReply& reply);
    void dropReply();
    // The transfer's time limit: no sign of life for that long fails the request, time spent waiting for
    // room in memory aside (Qt's own limit would count it).
    void alive() { m_activeMs = m_clock.elapsed(); }
    void onIdle();

    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    bool m_headSeen = false;
    bool m_authAnswered = false;
    // Bytes read from the reply that found no room yet, and whether the reply ended meanwhile.
    QByteArray m_unread;
    bool m_finishedWhileWaiting = false;
    QTimer m_idle;
    qint64 m_activeMs = 0;
};

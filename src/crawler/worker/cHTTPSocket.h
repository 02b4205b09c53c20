#pragma once
// One HTTP client connection of a crawl worker: one request in flight at a time. Its transport and the
// transfer live on a network thread of the crawl's engine (see HttpTransport and CrawlEngine), where the
// open connections to the servers are kept and reused by the next request of any worker of that thread;
// the object itself, its state and its events stay on the thread that made it, which never waits for the
// network thread. The connection delivers its events through the virtual Event_ methods, which a worker
// overrides; the base versions do nothing (no handler attached).

#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/CrawlEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace PageWork {
struct Snapshot;
struct Result;
} // namespace PageWork

class CrawlEngine;
class HttpTransport;
class NetworkLane;
class PartFile;
struct HttpReplyEnd;
struct HttpTransportLink;

// Where the body of a response goes, as the handler of HeadReceived decides.
struct BodySink {
    enum class Kind {
        Memory,  // delivered with the content, up to cHTTPSocket::kMemoryBodyLimit
        Discard, // counted and dropped
        File,    // written as it arrives into a new temporary file (PartFile) made in folder
    };
    Kind kind = Kind::Memory;
    // File: where the body goes. Memory: where it goes on, in a file readable by the user alone, while
    // the engine's budget for bodies in memory has no room for it (none: the system's temporary folder).
    QString folder;
    // File: the folders below folder on the way to the file's own, walked without following a link and
    // made where missing when the file is made (see FolderWalk).
    QStringList below{};
    bool privateFile = false; // the file is readable by the user alone (a body kept only for a log)
    // Memory only: the most kept of a body that is never saved (an error's, a redirect's). The rest is not
    // read: the answer ends with what was kept, and its connection is closed. -1: the whole body.
    qint64 keep = -1;
    // File or Discard: the most bytes the body may bring (decoded, as they are written); one more and
    // the transfer stops and BodyPastSizeLimit is raised. -1: no bound.
    qint64 sizeLimit = -1;
};

// A body that did not come with the content: the file it went into (null when it was discarded or no
// file could be made), how many bytes went there, and why no file could be made (the body then came
// with the content).
struct StreamedBody {
    std::shared_ptr<PartFile> file;
    qint64 bytes = 0;
    QString folder;
    QString fileError;
    int fileErrno = 0;
};

// A page worked on where its bytes arrived, ahead of the worker's own launch of the work: the body and
// the snapshot it was worked with, what its scans found (null when the scans did not end) and the result.
// The worker takes it only if its own launch would give the work the same body and snapshot.
struct PageAhead {
    std::shared_ptr<const PageWork::Snapshot> snapshot;
    QByteArray body;
    std::shared_ptr<const PageWork::Result> found;
    std::shared_ptr<const PageWork::Result> result;
};

// The failure object of the Error event: the error number the worker sorts failures by, and the
// client's own description for the logs.
struct HttpConnectionError {
    qint64 ErrorNumber = 0;
    QString Message;
};

class cHTTPSocket : public QObject {
    Q_OBJECT
public:
    // environment: what the connection needs from outside, its engine among it (none given: a quiet one
    // without an engine, for a connection that never sends).
    explicit cHTTPSocket(std::shared_ptr<const CrawlEnvironment> environment = {}, QObject* parent = nullptr);
    ~cHTTPSocket() override;

    bool isConnected = false;
    qint64 LastErrorCode = 0;

    // ---- The platform connection's operations ----------------------------------------------------------
    virtual void ClearRequestHeaders();
    // Aborts the request in flight, if any. Whatever the aborted request still reports is dropped.
    virtual void Disconnect();
    virtual QString RequestHeader(const QString& name) const;
    virtual void RequestHeader(const QString& name, const QString& value);
    virtual QString ResponseHeader(const QString& name) const;
    // Headers of the last completed response, in the order the server sent them. Every Set-Cookie header
    // is its own pair; a Transfer-Encoding of chunked is not listed, because the body is already decoded.
    virtual QList<QPair<QString, QString>> ResponseHeaders() const;
    // Sending into a file and the synchronous forms are not used by the crawl.
    virtual void Send(const QString& method, const QString& url, const QString& filePath,
                      qint64 timeoutSeconds);
    virtual void Send(const QString& method, const QString& url, qint64 timeoutSeconds);
    virtual QByteArray SendSync(const QString& method, const QString& url, const QString& filePath,
                                qint64 timeoutSeconds);
    virtual QByteArray SendSync(const QString& method, const QString& url, qint64 timeoutSeconds);
    virtual void SetRequestContent(const QByteArray& content, const QString& mimeType);
    // Opens nothing: raises Connected at once, on the caller's stack.
    virtual void Connect();
    // The HTTP proxy of the requests sent from now on (user name and password for its login may be
    // empty). Not enabled: no proxy at all, not even the system's.
    void SetProxy(bool enabled, const QString& host, quint16 port, const QString& user,
                  const QString& password);

    // What the connection needs from outside: the logs and their clock, the user's cancel request, the
    // beep, and the engine whose threads its transfers, pages and files run on.
    const CrawlEnvironment& environment() const { return *m_environment; }
    // Takes another environment (none: the quiet one); before the first request.
    void setEnvironment(std::shared_ptr<const CrawlEnvironment> environment);
    // The engine of the environment; a Nil Object failure when it has none.
    CrawlEngine& Engine() const;

    // True while a request is outstanding.
    bool isRequestOutstanding() const { return m_outstanding || m_failurePending; }

    // Bytes of the body of the request in flight received so far (0 once it is answered or dropped).
    qint64 BodyBytesReceived() const { return m_bodyReceived; }

    // The most a body held in memory may grow to (unless the engine says otherwise). Past it the transfer
    // stops and BodyTooLarge is raised.
    static constexpr qint64 kMemoryBodyLimit = 64 * 1024 * 1024;

    // A body of size bytes to be filled in, made with room before it for the head the worker puts in front
    // of it (see TakeContent): a large body is not copied once more on the connection's thread for that.
    static QByteArray bodyWithHeadRoom(qsizetype size);

    // The one table from the client's failures to the worker's error numbers. A reply that carries an
    // HTTP status is never an error: it is delivered as content.
    static qint64 ErrorNumberFor(int networkError);

protected:
    // What became of the body of the last content received that did not come with it (once).
    StreamedBody TakeStreamedBody() { return std::move(m_streamedBody); }
    // The page of the next request, if it is one, may be worked on where it arrives, with this snapshot.
    void SetPageAhead(std::shared_ptr<const PageWork::Snapshot> snapshot) {
        m_pageAheadSnapshot = std::move(snapshot);
    }
    // The work done on the last content received where it arrived, if any (once).
    PageAhead TakePageAhead() { return std::exchange(m_pageAhead, PageAhead()); }
    // During ContentReceived: the room the content's body takes in the engine's budget. Whoever works on the
    // body later keeps it until that work ends; untaken, it is let go when the event returns.
    std::shared_ptr<const void> TakeBodyHold() { return std::move(m_bodyHold); }
    // During ContentReceived, given its content: the content itself, taken over when this connection
    // delivered it (it may then grow in place at its front; the argument is empty afterwards), else a copy.
    QByteArray TakeContent(const QByteArray& content);
    // A temporary file this thread lets go of is removed on the disk pool, not here.
    void discardFile(std::shared_ptr<PartFile> file);
    // The crawl this connection's bodies count for in the engine's budget, whose share of the room it
    // takes (none set: the connection alone).
    void SetBudgetCrawl(const void* crawl) { m_budgetCrawl = crawl; }
    const void* BudgetCrawl() const { return m_budgetCrawl; }
    // Giving back an array this large to the system holds a thread up for tens of milliseconds: the
    // window's thread leaves it to another.
    static constexpr qsizetype kFreedAsideBytes = 1024 * 1024;

    // ---- Events (handlers; the base versions are "no handler attached") ----------------------------
    virtual void Event_Connected() {}
    virtual void Event_ContentReceived(const QString& url, qint64 status, const QByteArray& content);
    virtual void Event_SendingProgressed(qint64 bytesSent, qint64 bytesLeft);
    // Asked when a request is made, for the server's request for credentials that may follow (the realm
    // is not known yet: empty). False: none are given, and a 401 is delivered as content.
    virtual bool Event_AuthenticationRequested(const QString& realm, QString& name, QString& password);
    virtual void Event_Error(const HttpConnectionError& error);
    // Bytes of the body arrived; the transfer is alive even if the reply is far from complete.
    virtual void Event_ReceivingProgressed(qint64 bytesReceived, qint64 bytesTotal);
    // The transfer paused to wait for room in memory for its body (the budget's queue), or read on once
    // given it: no bytes come meanwhile, and none are owed.
    virtual void Event_ReceivingWaits(bool waiting);
    // The response's status and headers arrived (ResponseHeaders() reads them). The answer says where the
    // body goes; the base version keeps it in memory. A body written to a file or discarded is not part of
    // the content: TakeStreamedBody() tells what became of it, from the ContentReceived event on.
    virtual BodySink Event_HeadReceived(qint64 status);
    // A body held in memory passed the limit (kMemoryBodyLimit): the transfer is stopped and reports
    // nothing more.
    virtual void Event_BodyTooLarge(qint64 limit);
    // Writing the body into its file failed: the transfer is stopped and reports nothing more.
    virtual void Event_BodyWriteFailed(const QString& message);
    // The body brought more than its sink's sizeLimit (bytes so far): the transfer is stopped, its file
    // removed, and it reports nothing more.
    virtual void Event_BodyPastSizeLimit(qint64 bytes);

private:
    friend class HttpTransport;
    friend class QtHttpTransport;
    friend class CurlTransport;
    // Messages of the transport, each for the request of its serial number.
    void transportHead(quint64 serial, qint64 status, const QList<QPair<QString, QString>>& headers);
    void transportWriteFailed(quint64 serial, const QString& message);
    void transportProgress(quint64 serial, qint64 received, qint64 total);
    void transportWaits(quint64 serial, bool waiting);
    void transportSent(quint64 serial, qint64 sent, qint64 total);
    void transportTooLarge(quint64 serial);
    void transportPastSizeLimit(quint64 serial, qint64 bytes);
    void transportEnd(quint64 serial, HttpReplyEnd& end);
    // A small answer that arrived whole before its head was told: the head is decided and the body taken
    // in one go, with the content (kept for whoever saves it, when it is bound for a file).
    void transportWhole(quint64 serial, HttpReplyEnd& end);
    // Gives up the request in flight, as a message: the network thread aborts it and removes its file.
    void dropReply();
    // A body bound for memory that went into a file for want of room: read back on the disk pool once the
    // budget gives it room (it waits in the budget's queue), then delivered as content.
    void readBack(quint64 serial, HttpReplyEnd end);
    void readBackGranted(quint64 serial, HttpReplyEnd end, BodyBudget::HoldPtr hold);
    void readBackDone(quint64 serial, HttpReplyEnd& end, const QString& error);
    // A reply given up: its body is let go on the page pool when it is large.
    void letGoAside(HttpReplyEnd end);
    // Delivers a content end (ContentReceived).
    void deliver(HttpReplyEnd& end);
    // Sends message to the transport on its network thread; with create, the transport is made there
    // first if it is not yet.
    void toTransport(std::function<void(HttpTransport&)> message, bool create = false);

    std::shared_ptr<const CrawlEnvironment> m_environment;
    std::shared_ptr<HttpTransportLink> m_link;
    std::shared_ptr<NetworkLane> m_lane; // taken from the engine at the first request
    qint64 m_bodyLimit = kMemoryBodyLimit;
    QList<QPair<QByteArray, QByteArray>> m_requestHeaders;
    QList<QPair<QString, QString>> m_responseHeaders;
    QByteArray m_requestContent;
    QString m_requestContentType;
    bool m_proxyEnabled = false;
    QString m_proxyHost;
    quint16 m_proxyPort = 0;
    QString m_proxyUser;
    QString m_proxyPassword;
    bool m_outstanding = false;
    // A request that could not be sent reports its failure from the event loop, like any other.
    bool m_failurePending = false;
    quint64 m_sendSerial = 0;
    qint64 m_bodyReceived = 0;
    StreamedBody m_streamedBody;
    std::shared_ptr<const PageWork::Snapshot> m_pageAheadSnapshot;
    PageAhead m_pageAhead;
    std::shared_ptr<const void> m_bodyHold;
    const void* m_budgetCrawl = this;
    // A body waiting in the budget's queue to be read back, and its place there.
    std::shared_ptr<BodyBudget::Ticket> m_roomTicket;
    std::shared_ptr<HttpReplyEnd> m_roomWaiting;
    QByteArray* m_delivering = nullptr; // the content of ContentReceived, while it runs
};

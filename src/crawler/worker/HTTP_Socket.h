#pragma once
// The crawl worker: one object per parallel connection of a crawl. It takes one queue row at a time
// through its callback object, fetches the address, parses the response, saves the file, queues the links
// it finds and moves on. It never touches the window: every read or change of the queue goes through
// InterfaceHandler.
//
// The class is written in two halves: transport (request, response, status, header pass, errors,
// time-out) and content (links, saving, logs, re-linking, e-mail). Each half declares its own methods in
// its own section below.

#include "common/TextGrid.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/PageWork.h"
#include "crawler/content/Relink.h"
#include "crawler/worker/CrawlEnvironment.h"
#include "crawler/worker/CrawlSettings.h"
#include "crawler/worker/SaveTargets.h"
#include "crawler/worker/SizeRule.h"
#include "crawler/worker/UnsureLinks.h"
#include "crawler/worker/cHTTPSocket.h"

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HTTP_InterfaceHandler;
class PageExecutor;
class HTTP_TimeOut;
class PartFile;
class HTTP_KX_HTTPSocket;

class HTTP_Socket : public cHTTPSocket {
    Q_OBJECT
    // Tests reach the private state through a specialisation of their own.
    template <typename Tag> friend struct HTTP_SocketTestAccess;
    friend class HTTP_TimeOut;
    friend class HTTP_KX_HTTPSocket;

public:
    // The callback object belongs to the crawl document and outlives its workers, and so does the
    // environment. Without an environment the worker keeps no logs and is never asked to cancel.
    HTTP_Socket(const QString& startURL, qint64 id, HTTP_InterfaceHandler* handler,
                std::shared_ptr<const CrawlEnvironment> environment = {}, QObject* parent = nullptr);
    ~HTTP_Socket() override;

    // ---- Properties ------------------------------------------------------------------------------------
private:
    QByteArray HTTP_NewData; // the last received piece of response text

public:
    QByteArray HTTP_Buffer; // the response text received so far for the current address

private:
    // Bytes of the response handed over, with HTTP_Buffer, to its page's work (which lets them go early):
    // they still count as received.
    qsizetype m_receivedHandedOver = 0;

    QString CurrentCommand = QStringLiteral("GET"); // "HEAD": header pass; "GET": full parse
    QByteArray crlf = QByteArrayLiteral("\r\n");
    QString CurrentContentHeader;

public:
    // The address of the current row in its parts (Link_Resolve splits it): scheme, "user:password"
    // (which never reaches a folder, a log line or a shown text; only a request may use it), host, port,
    // folder and file.
    PageLinks::AddressParts CurrentAddress;

private:
    qint64 CurrentError = 0;
    qint64 HTTP_Status_Code = 0;

public:
    qint64 QueueIndex = 0;

private:
    qint64 CurrentDepthLevel = 0;
    QString Session_URL;

public:
    qint64 id = 0;

public:
    std::unique_ptr<HTTP_TimeOut> HTTPTimeOut;

private:
    QByteArray LineBreak;

public:
    QString CurrentReferer;

private:
    QString LinkReferer;

protected:
    QStringList Cookies{QString()}; // one cookie row per received cookie: host TAB cookie text

public:
    bool isLocked = false;
    HTTP_InterfaceHandler* InterfaceHandler = nullptr;

private:
    QString StartingURL;
    QString Regex_HTML;

public:
    // The start address in its parts, split once: the only address whose "user:password" a request sends.
    PageLinks::AddressParts StartAddress;
    bool isCancelled = false;
    std::unique_ptr<HTTP_KX_HTTPSocket> HTTPKXHTTPSocket;

private:
    QString CurrentPageTitle;

    // ---- transport: worker object, queue walk, request, response, status, header pass, errors ----------
public:
    // Picks the command of a row from Prefs_HeadBeforeGet; called again after new settings are given.
    virtual void Init();

    // The crawl settings the worker runs with, shared with its crawl and never changed under it.
    const CrawlSettings& settings() const { return *m_settings; }
    // Takes the settings of a crawl (Init makes what depends on them).
    void setSettings(std::shared_ptr<const CrawlSettings> settings);
    void Event_Connected() override;
    void Event_ContentReceived(const QString& url, qint64 status, const QByteArray& content) override;
    void Event_SendingProgressed(qint64 bytesSent, qint64 bytesLeft) override;
    bool Event_AuthenticationRequested(const QString& realm, QString& name, QString& password) override;
    void Event_Error(const HttpConnectionError& error) override;
    void Event_ReceivingProgressed(qint64 bytesReceived, qint64 bytesTotal) override;
    void Event_ReceivingWaits(bool waiting) override;
    BodySink Event_HeadReceived(qint64 status) override;
    void Event_BodyTooLarge(qint64 limit) override;
    void Event_BodyPastSizeLimit(qint64 bytes) override;
    void Event_BodyWriteFailed(const QString& message) override;
    virtual void GotoNextURLinList();
    virtual void HTTP_Close();
    virtual void HTTP_ProcessData(const QByteArray& data);
    virtual void HTTP_SetSecurity();

    // The user's cancel request (a key chord of the window), asked after each reception and by the link
    // scanners.
    bool UserPressedCancelChord() const { return environment().CancelChordPressed(); }
    // The cooperative yield of long loops. Deliberately runs no events: no other code of the same
    // worker may run in between.
    static void BackgroundTask() {}

private:
    void HTTP_Retrieve();
    // With mayBePage false (a header pass named another type), the request carries no page snapshot.
    void HTTP_Get(const QString& command, bool mayBePage = true);
    void UpdateProgressData();
    void AddResultToQueue();
    void HTTP_ReadParseFull();
    // The full parse by concern: what the head says, the cookies it brings, the row's progress, whether
    // the whole response is in, and the two ways a complete one goes (a page to its work, any other file
    // to the saver).
    struct ReceivedHead {
        QByteArray head;
        qsizetype headEnd = -1; // where the empty line after the head begins; -1: not all of it is in
        qsizetype bodyAt = 0;
        bool typed = false; // a Content-Type header came
        QByteArray contentType;
        QByteArray transferEncoding;
        qint64 contentLength = 0;
        QString lastModified;
        bool chunked() const;
        bool isHtml() const;
    };
    ReceivedHead ReadReceivedHead(const QByteArray& text) const;
    void LogNewCookies(const QByteArray& head);
    void ShowRowProgress(qint64 received, qint64 contentLength);
    bool ResponseComplete(const QByteArray& text, const ReceivedHead& received) const;
    void WorkOnReceivedPage(const QByteArray& text, const ReceivedHead& received);
    // run: the worker's generation when the response was taken up.
    void SaveReceivedFile(const QByteArray& text, const ReceivedHead& received, quint64 run);
    QByteArray HTTP_CleanChunkedData(const QByteArray& data);
    bool HTTP_HandleHTTPStatusCode(const QByteArray& head);
    QString HTTP_ShowStatus(qint64 code) const;
    void HTTP_ReadParseHeader();
    // Whether the header pass of the current row can end in anything but a full fetch: a size rule is on,
    // or a rule for existing files meets a file at the target.
    bool HeaderPassMayDecide();
    // The header pass's answer applied: the file fetched, or its row skipped with the rule's note.
    void HeaderPassDecided(const SaveTargets::Verdict& verdict, const QByteArray& contentType);
    // The file's own length as a head gives it: none where it is missing or that of an encoded body.
    static std::optional<qint64> HeadFileLength(const QByteArray& head);
    // Ends the current row as skipped by a rule for files: done, with the rule's note (if any).
    void SkipCurrentRow(const QString& note);

    // Debug trace of this worker ("IN"/"OUT" with an optional detail).
    void Trace(const QString& name, const QString& text) const;
    // The address of the current row as it is requested: its own scheme, host and port.
    QString RequestAddress() const;
    // The current host as shown in progress texts: without a user name and password.
    QString DisplayHost() const;
    // The address of the current row as Link_Save takes it: "host/folders/file". A port other than the
    // scheme's own makes the host folder "host_port", so that two servers on one host keep apart.
    QString SaveAddress() const;
    // The callback object; a worker without one fails with a Nil Object failure.
    HTTP_InterfaceHandler& Handler() const;
    // The request's user agent, the current host's cookie text and the proxy settings, set on the
    // connection before each request.
    void PrepareRequest();
    // The stored cookies of the current host: each one's name=value, joined by "; ".
    QString CookieText() const;
    // Sends the current row again when the worker still holds it (claiming it again when it was put back
    // to waiting); otherwise walks on. A row is never fetched by two workers.
    void ResendCurrentRow();
    // One more retry of the current row; false once the bound is passed.
    bool CountRetry();
    // "[nn] Connected to host" and the current scheme and host, as the progress and the connection log show
    // it; the log's line is written by LogConnected once a request of the run reached its host.
    QString ConnectedText() const;
    void LogConnected();
    // Counts the current row among the crawl's errors unless its retries have counted it already.
    void CountRowError();
    // Ends the current row as failed by connection error n (the client's text, when it gave one, as its
    // detail).
    void FailRowOnError(qint64 n, const QString& text);
    // Ends a row whose handling failed half-way, so that the worker does not stay on it.
    void AbandonCurrentRow();
    // Reports the current row as failed by a logged failure of the given kind, and counts the error.
    void FailCurrentRow(const QString& kind);
    // Ends the current row as failed (its status code, text and failure kind shown on it) and counts it
    // among the crawl's errors, once: a row that has ended already is left as it is.
    void FailRow(qint64 code, const QString& text, qint64 kind);

    bool m_firstStartDone = false;
    // The response being parsed arrived whole from the client: it is complete as it is.
    bool m_deliveredWhole = false;
    // Retries of the current row, shared by every retrying error class.
    qint64 m_retryRow = -1;
    qint64 m_retryCount = 0;
    bool m_retryRowCounted = false; // the row of m_retryRow is among the crawl's errors already
    // The connection log's line of a run's start waits for the first request that reaches its host.
    bool m_connectedLinePending = false;
    // Body bytes of the current request when its time-out last restarted on progress; only this many
    // more restart it again.
    qint64 m_receivedAtRestart = 0;
    static constexpr qint64 kProgressRestartBytes = 1024;

public:
    // The bytes of the current address received so far: the response text and the body in flight.
    qint64 BytesInHand() const;

private:
    // ---- Bodies that are not parsed go to disk as they arrive (HTTP_Socket_Stream.cpp) ----
    // The file the body of the request in flight is written into: beside its target (m_bodyFileIsTarget,
    // the file Link_Save renames into place) or, for a body only the contents log wants, a spool file.
    std::shared_ptr<PartFile> m_bodyFile;
    bool m_bodyFileIsTarget = false;
    // Bytes of the current response that went to the body file (or were discarded), not into HTTP_Buffer.
    qint64 m_bodyOnDisk = 0;
    // Bytes of the body already counted into the crawl's total while they arrived.
    qint64 m_bodyCounted = 0;
    // The saver already reported this body's file as failed: it is not saved again.
    bool m_bodySaveFailed = false;
    // When progress of the body in flight was last shown, in ms of m_sendClock.
    qint64 m_progressShownMs = 0;
    QElapsedTimer m_sendClock;
    // Forgets the body file of the previous request (removing it unless it was renamed into place).
    void DropBodyFile();
    // The row's status, the progress text and the crawl's total follow a body as it arrives.
    void ShowBodyProgress(qint64 received, qint64 total);
    // The streamed body's file and size, taken when the response is complete.
    void TakeStreamedSize();
    // The response text into the contents log: the text in hand and, after it, a streamed body copied
    // file to file.
    void LogContents(const QByteArray& text);
    // The response text's head as the connection received it: status line, headers, the empty line;
    // then body, if any.
    QByteArray ResponseHead(qint64 status, QByteArray body = QByteArray()) const;

    // ---- content: links, saving, logs, re-linking, e-mail (declared by the content files) ----
public:
    // Page clean-up before title, links, re-linking and saving (HTML only), as a page's work does it; for
    // measuring it alone.
    QByteArray HTTP_CleanHTML(const QByteArray& page);

    // Address splitting and link-text helpers.
    void Link_Resolve(const QString& url);
    static QString Link_Decode(const QString& text);
    bool Link_isDuplicate(const QString& url);

    // An address in the parts Link_Resolve gives the current address.
    using AddressParts = PageLinks::AddressParts;
    static AddressParts SplitAddress(const QString& url);

    // Link discovery: resources always, navigation links within the depth, host and folder rules. The
    // page's links are found by its work (the content room); Link_ApplySome queues what is new, row by
    // row: resources (traced and guarded as Link_SeekData), then navigation links (as Link_SeekLinks).
    // Link_Parse does both at once, in one call, for measuring them alone: a crawl admits a page's links
    // in turns.
    void Link_Parse(const QByteArray& page);
    // The page in hand and the crawl's link rules, as the content room reads them.
    PageLinks::Page LinkPage();
    PageLinks::Rules LinkRules();

    // Saves (write true, at once) or probes (write false) the file of url ("host/folders/file", no
    // scheme). A failed write is logged with its path and reported on the row; answers false then.
    bool Link_Save(const QString& url, const QByteArray& content, const QString& contentType,
                   const QString& lastModified, bool write);

    // What re-linking needs of the worker's settings and current address.
    Relink::Options RelinkOptions() const;

    // The four crawl logs; the caller decides by its setting whether to write.
    virtual void HTTP_Log(const QString& text);
    // With more, its contents follow data in the same entry (a body that went to disk).
    void HTTP_LogFullContents(const QByteArray& data, QIODevice* more = nullptr);
    void HTTP_LogLinks(const QString& address);
    void HTTP_LogCookies(const QString& cookieRow);

    // E-mail harvesting: offers the addresses the page's scan read to the window, which validates them
    // and knows which it has met.
    void Mail_Offer(const QStringList& addresses);
    void Mail_AddToList(const QString& address);

    // Addresses this worker wrote to the day's e-mail file.
    qint64 Status_EmailSaved = 0;
    // The file the last successful Link_Save wrote (or the probe named); empty when none.
    QString LastSavedFile;
    // When the worker was made, on the clock of the folder listings the engine's SaveTargets keeps for the
    // header pass: one read before it belongs to an earlier crawl and is read again.
    static quint64 FolderNamesClock();
    quint64 m_folderNamesSince = FolderNamesClock();

    // The most redirects a chain may take (counted in the row's hops column): the row that would redirect
    // once more fails.
    static constexpr qint64 kMaxRedirectHops = 20;
    // The kinds of a failed row (its Retries column): a failing HTTP status (or a body over the memory
    // cap), a file-system error, and a page that could not be parsed or saved (a logged failure).
    static constexpr qint64 kStatusFailureKind = 4;
    static constexpr qint64 kWriteFailureKind = 5;
    static constexpr qint64 kPageFailureKind = 6;

    // The local clock of the crawl logs and the e-mail file (their dates and the log lines).
    QDateTime LogNow() const { return environment().Now(); }
    // Runs fn; a failure of a logged kind goes to the crawl's error log (its environment's) under tag.
    bool guarded(const QString& tag, const std::function<void()>& fn) const {
        return ::guarded(environment().logException, tag, fn);
    }

private:
    // The link depth of the row being parsed, read from the queue when the page's work is prepared.
    qint64 PageDepth();
    // Raises NewURL and gives the row the window appended (if it appended one) its link depth and, for a
    // redirect target, its redirect count.
    void QueueNewURL(const QString& tagAddress, const QString& address, const QString& host, qint64 secure,
                     qint64 depth, qint64 hops = 0);
    // Host, port and folder of the start address, split once.
    void EnsureStartParts();
    // Where a pass over a page's links stands between turns: the scan row, the next link and the end of
    // the row's links (-1 between rows).
    struct LinkCursor {
        int row = 0;
        qsizetype at = 0;
        qsizetype rowEnd = -1;
    };
    // Link_Apply from the cursor on until the deadline (at least one link); true when the pass is over.
    bool Link_ApplySome(const PageLinks::Result& found, LinkCursor& cursor, const QDeadlineTimer& deadline);
    // Queues the new ones of one row's links from the cursor on, asking for the user's cancel request
    // where the rules say.
    void QueueFoundSome(const QList<PageLinks::Link>& links, LinkCursor& cursor,
                        const QDeadlineTimer& deadline);
    // Appends one line (or the bare data) to name in folder; one error-log line under tag on failure.
    // With more, its contents follow data.
    bool AppendToLog(const QString& folder, const QString& name, const QByteArray& data, const QString& tag,
                     QIODevice* more = nullptr);

    // Per-worker state of the content half (start parts, the page in hand, the type tables), kept out
    // of this header.
    struct ContentState;
    ContentState& Content();
    // The type tables of link discovery, built from Prefs_etx_map by Init and again whenever the map
    // differs from the one they were built from.
    void RebuildFileTypes();
    ContentState& FileTypes();
    // For saving (a map of all nine columns): the extensions of the rows whose files are saved.
    const QStringList& SavedExtensions();
    std::shared_ptr<ContentState> m_content;

public:
    // Where the work on a received page (clean-up, links, e-mail scan, re-linking) runs; null: the page
    // pool of the worker's engine. The result comes back to this worker's thread as a message, and the
    // links, addresses and the file are applied here, in the order the rules give. The crawl's files are
    // finished on the engine's disk pool.
    PageExecutor* PagePool = nullptr;
    // A page is in hand: its work is out, or its links are being admitted; the worker keeps its row
    // meanwhile.
    bool isPageWorkPending() const {
        return m_row.stage != RowStage::Idle && m_row.stage != RowStage::Saving;
    }
    // A file's last steps (writing, dating, renaming into place) are out on the disk thread; the worker
    // keeps its row meanwhile.
    bool isSavePending() const { return m_row.stage == RowStage::Saving; }
    // The run has ended among a page's links, and the page is still saved: the window keeps the worker
    // (and the crawl open) until it says, by another Finish, that the page's row is settled.
    bool isFinishingPage() const { return m_pageAfterRun; }
    // Ends the worker's run for the window, which lets it go: nothing it left out comes back, nothing of it
    // is renamed into place any more, and no request of it is in flight.
    void Shut();
    // The crawl is cancelled: isCancelled is set, and a page waiting for room gives its place up now. Its
    // row walks on (and the worker closes) by a message, never inside this call.
    void Cancel();

private:
    // ---- A row's life once its response is in (HTTP_Socket_PageWork.cpp, whose opening comment draws it)
    enum class RowStage {
        Idle,              // nothing of the row is out (its request may be)
        Working,           // its page's work is out; nothing came back yet
        AdmittingAhead,    // its links came ahead of it and are admitted in turns; the page, if it comes
                           // meanwhile, is held until the last of them
        AwaitingPage,      // its links are in the queue; the page itself is still worked on
        AdmittingWithPage, // links and page came together: the links are admitted, then the page saved
        Saving,            // the file's last steps are out on the disk thread
    };
    // The worker's run as one number, bumped whenever a run ends (a close, a shut by the window, the
    // reconnect after an error). What was left for another thread or a later turn carries the number it
    // left under; coming back under another one, it is stale and dropped.
    quint64 Generation() const { return m_generation; }
    bool isStale(quint64 since) const { return m_generation != since; }
    quint64 m_generation = 0;
    // See isFinishingPage: set where a run ends while its page's links are admitted.
    bool m_pageAfterRun = false;
    // The page of an ended run is settled (saved, failed or dropped): the window hears of it.
    void PageSettledAfterRun();

    // The copy of the settings and of the page's address that the work reads.
    PageWork::Snapshot PageSnapshot();
    // Its parts: what link discovery reads (may fail, as reading the link rules fails), and the rest.
    void SnapshotLinkParts(PageWork::Snapshot& s);
    void SnapshotOtherParts(PageWork::Snapshot& s) const;
    // The snapshot a page this request brings would be worked with, made before the request goes out and
    // reporting nothing; null when it cannot be made now. A small page that arrives whole is then worked
    // on by its network thread, and the page pool is not woken for it. Measured against every page in
    // the pool, 16 alternate runs each on a shared machine: the crawl of many small pages took a median 8
    // to 13 % longer without it (each pair between 0.35 and 2.5 times; 14 to 21 % in the quieter runs),
    // the documentation site as long, at the same CPU time; so it stays.
    std::shared_ptr<const PageWork::Snapshot> PageAheadSnapshot();
    // The page is response[bodyAt..]: the work reads it there, without a copy on this thread.
    void LaunchPageWork(const QByteArray& response, qsizetype bodyAt, const QString& fileUrl,
                        const QString& type, const QString& lastModified, qsizetype consumed);
    // The work on the page, once the crawl's budget for bodies has given room for it (see
    // HTTP_Socket_PageWork.cpp).
    struct PageTask;
    void SubmitPageWork(quint64 ticket, std::shared_ptr<PageTask> task);
    // The budget's answer to the page waiting for room.
    void PageRoomGiven(quint64 ticket, std::shared_ptr<const void> room);
    // The page waiting for room, if any, gives its place up and its body's room back; its bytes are let go
    // on the page pool.
    void DropWaitingPage();
    // The page waiting for its re-linking's room, if any, gives its place up (see RelinkWait); and so does
    // one of this row or an earlier one that would wait after this. True when one was waiting.
    struct RelinkWait;
    bool WithdrawRelinkWait();
    // The page waiting in either queue, for its work's room or its re-linking's, gives its place up: its
    // holds go back to the budget at once, its bytes on the page pool. True when one was waiting.
    bool WithdrawWaitingPage();
    // A worker closed or shut: its page waiting for room is settled now, as its work's result would be.
    void SettleWaitingPage();
    // The page in hand, from its launch to its save.
    // The values of the page being saved that were re-linked to a file the crawl may name otherwise or
    // never save, and the crawl's account of saved files that its save asks and tells (see UnsureLinks.h):
    // handed to its save, dropped with a save that fails.
    Relink::UnsureList m_pageUnsure;
    std::shared_ptr<UnsureLinks::Account> m_pageAccount;
    struct PendingPage {
        QString fileUrl;
        QString type;
        QString lastModified;
        qsizetype consumed = 0;
        qint64 depth = 0;
        QString failure; // the kind of a failure met while the page's work was prepared, if any
        // The run the page was fetched on: a worker closed since stays closed once the page is saved.
        quint64 run = 0;
        // What the page's own result is checked against: the run, or the worker right after its links
        // (sent ahead) were admitted, when the user's cancel request may have closed it among them.
        quint64 since = 0;
        // The page's own result, come while its links were still being admitted.
        std::shared_ptr<const PageWork::Result> held;
    };
    // What the scans of the work sent last found, ahead of the re-linked page: the links are admitted (in
    // turns) and the addresses offered while the page is still worked on. Dropped when stale or the
    // crawl was cancelled.
    void PageLinksFound(quint64 ticket, const std::shared_ptr<const PageWork::Result>& found);
    // The result of the work sent last; dropped when stale. While its links are still being admitted it
    // is held until the last of them.
    void PageWorkDone(quint64 ticket, const std::shared_ptr<const PageWork::Result>& result);
    // A page's links admitted in turns (see HTTP_InterfaceHandler::RunInTurns), in the given stage; when
    // they came with the page, then the rest of its result: addresses offered, the file saved, the row
    // reported.
    struct Admission;
    void StartAdmission(quint64 ticket, std::shared_ptr<const PageWork::Result> found, RowStage stage);
    bool AdmissionTurn(Admission& job, const QDeadlineTimer& deadline);
    void FinishPage(const PageWork::Result& result, const QString& admissionFailure, bool offerAddresses);
    // The executor of the page's work: PagePool, or the engine's pool.
    PageExecutor& PageWorkExecutor();
    // Empties bytes; a large array is freed on the page pool (see HTTP_Socket_PageWork.cpp).
    void LetGo(QByteArray& bytes);
    // Takes the first consumed bytes off HTTP_Buffer; all of them without copying the rest.
    void DropReceived(qsizetype consumed);
    // What a task finds its worker through: cleared when the worker goes, under the same lock a task holds
    // while it posts its result, so a result is never posted to a worker that is going.
    struct PageMailbox {
        std::mutex lock;
        HTTP_Socket* owner = nullptr;
        // The last row whose waiting page was withdrawn (the worker closed, shut, going, or its crawl
        // cancelled): a re-linking of that row, or of an earlier one, does not wait for room after this.
        quint64 withdrawn = 0;
        // The page waiting for its re-linking's room, while it waits: what the worker withdraws.
        std::shared_ptr<RelinkWait> relink;
    };
    struct PageMailboxGuard {
        std::shared_ptr<PageMailbox> box;
        ~PageMailboxGuard();
    };

public:
    struct SaveJob;
    struct SaveOutcome;

private:
    // Where the row stands once its response is in, and what is out for it.
    struct RowLife {
        RowStage stage = RowStage::Idle;
        quint64 ticket = 0; // of the page or file sent last: a message with another one is not awaited
        PendingPage page;   // from Working until its file is saved
        std::shared_ptr<SaveJob> save;                   // Saving: the file on the disk thread
        std::function<void(bool, const QString&)> saved; // Saving: what follows once it is in place
        // Working: the page waiting in the budget's queue for the room its work takes, and its place there.
        std::shared_ptr<PageTask> waiting;
        std::shared_ptr<void> room;
    };
    RowLife m_row;

public:
    // Gives up the save out on the disk thread, without waiting for it: nothing is renamed into place
    // after this returns, and the disk thread removes its temporary file. A file already in place (or
    // whose rename had begun) has its row reported done (unless not to report).
    void CancelSave(bool reportDone = true);
    // Tells the window that the row ended without saving its file.
    void ReportNotSaved();
    // Tells the window that the row's file lies at target (with the page's links still unsure, if any).
    void ReportSaved(const QString& target);

private:
    // ---- Saving off this thread (HTTP_Socket_Save.cpp) ----
    // Saves the file of url, its last steps (the folder found or made, the rule for existing files, the
    // writing and the rename) on the disk pool, the row claimed meanwhile if nobody held it; then calls
    // done on this thread with whether the file was saved and the kind of a failure met on the way (empty:
    // none): at once when nothing is to be written, else once the disk thread is through. A worker closed
    // or shut meanwhile never hears of it (see CancelSave).
    void SaveThen(const QString& url, const QByteArray& content, const QString& contentType,
                  const QString& lastModified, std::function<void(bool, const QString&)> done);
    void SaveJobDone(quint64 ticket, const SaveOutcome& outcome);
    // The row after a save's outcome (reported, kept, failed); whether the file counts as saved.
    bool SaveSettled(const SaveJob& job, const SaveOutcome& outcome);
    // The row of a file the rule for existing files kept: done, skipped, with the rule's note.
    void ShowKept(const QString& note);

public:
    // ---- A save in three steps (HTTP_Socket_Save.cpp) ----
    // The plan, from the address, its type and the settings alone (nothing here looks at the disk). The
    // path text is the address decoded, its slashes folded.
    static QString SavePathText(const QString& url);
    struct SavePlan {
        bool saved = false;  // false: saving is off, or no row of the map wants a file of this name
        QString name;        // the file's name, completed by the map, cleaned
        QStringList folders; // below the download folder, cleaned: the host, then (with the hierarchy) the
                             // address's folders
    };
    // savedExtensions: those of the map's rows whose files are saved, where the caller keeps them;
    // without, the map is read.
    static SavePlan PlanSave(const QString& pathText, const QString& contentType, const CrawlSettings& prefs,
                             const QStringList* savedExtensions = nullptr);

    // Where a plan leads, as text alone (the disk thread walks it): the download folder as given, the
    // folders below it and the name, and the path they make (planned: the file's own until the rule for
    // existing files names it otherwise).
    struct SaveWay {
        QString root;
        QStringList folders;
        QString name;
        QString planned;
    };

private:
    // The download folder as given, made absolute; empty: none set.
    QString DownloadRoot() const;
    // Nothing: no download folder, nothing is saved. A path that would leave it is thrown as the saver's
    // write failure.
    std::optional<SaveWay> WayOfSave(const SavePlan& plan) const;
    // What lies at the way's target, looked at on the disk pool and handed to then on this thread, unless
    // the worker's run has ended meanwhile.
    void LookThen(const SaveWay& way, std::function<void(const SaveTargets::FileThere&)> then);
    // Whether a file (or one on its way into place) lies at a name the file of url could be saved under,
    // whatever its type turns out to be. Looks only: makes no folder. False while the folder's names are
    // still being read: the save then decides alone.
    bool SaveTargetMayExist(const QString& url);
    // The execution, chosen by the caller: a probe names the file and its way and looks at nothing; a
    // write at once runs the disk's steps here, for a caller that waits (Link_Save); a write on the disk
    // pool answers the job that finishes it there (SaveThen queues it).
    enum class SaveMode { Probe, WriteNow, WriteOnDiskPool };
    struct SaveStart {
        bool ok = true;
        std::shared_ptr<SaveJob> job;
        std::optional<SaveWay> way;
    };
    SaveStart SaveFile(const QString& url, const QByteArray& content, const QString& contentType,
                       const QString& lastModified, SaveMode mode);
    std::shared_ptr<const CrawlSettings> m_settings;
    PageMailboxGuard m_mailbox; // last: cleared first when the worker goes
    // ---- end of content section ----
};

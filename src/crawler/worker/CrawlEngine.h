#pragma once
// The crawl's threads, owned in one place: who runs what, and who stops it.
//
// What runs where
//   event-loop thread  the windows, every crawl controller, its queue, its workers (HTTP_Socket and
//                      their state) and every callback between them. It never waits on another thread.
//   network threads    (1 to 4) each connection's transport and the transfer in flight, made, used and
//                      deleted there; the thread's libcurl client, whose open connections its transports
//                      share. A body bound for disk is written into its temporary file (PartFile) here
//                      as it arrives.
//   page pool          (one thread per core) the work on a received page (PageWork::run: clean-up, title,
//                      link scan, e-mail scan, re-linking); what the scans found is posted ahead of the
//                      re-linked page; a large page is re-linked beside its scans on a second thread of
//                      the pool when one is free, else after them on the same thread.
//   disk pool          (2 threads) a file's last steps (written, dated, renamed into place), the
//                      removal of temporary files that were given up, and the reading back of a body
//                      that found no room in memory while it arrived (see BodyBudget). Each crawl has
//                      its own line of jobs; a free thread serves the crawl with the fewest jobs under
//                      way (then the line whose first job came first), so that a crawl saving many large
//                      files never keeps another's small ones waiting behind all of its own.
//
// What may be touched from where
//   A worker, its queue and its callbacks: the event-loop thread only. A transport and its reply: its
//   network thread only. Page work reads nothing but its own copies (the page and a settings snapshot).
//   A disk job touches its job and its files, and shares with its worker only an atomic state (whether
//   the file may still be renamed into place). A PartFile has one user at a time; it changes hands as
//   part of a message.
//
// How results come back
//   As messages queued to the worker's thread, each tagged with the serial of its request or the ticket
//   of its job: a worker drops one it no longer waits for, and one for a worker that has gone is never
//   delivered (its mailbox is cleared under the lock a sender holds while it posts). Stopping work is a
//   message too: aborting a transfer, dropping a temporary file and giving up a save never wait; the
//   thread that owns the work cleans up and, where the worker needs to know, answers with its own message.
//
// Shutdown
//   shutdown(deadline) refuses new work at once, then stops the members in the order their depends-on
//   notes give (the network threads first, the disk pool last): transfers are aborted and their temporary
//   files removed, page work not begun is dropped and the running work finished, disk jobs not begun are
//   dropped (but for those queued to be finished, run last) and the ones begun finished. Every thread is joined; nothing is left on disk but whole files
//   renamed into place. The application runs it when it quits, every test executable when its tests are
//   over, and the destructor when nobody did.

#include "crawler/worker/PageExecutor.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class BodyBudget;
class CurlMulti;
class HttpTransport;
class NetworkThread;
class PartFile;
class SaveTargets;
class QThreadPool;

// One network thread as a connection sees it: where its transport lives and how to reach it.
class NetworkLane {
public:
    ~NetworkLane();
    // Runs job on the lane's thread, queued; from any thread. False once the lane has stopped: the job is
    // dropped unrun.
    bool post(std::function<void()> job);
    // Shutting down: no new transfer is started.
    bool isStopping() const { return m_stopping.load(std::memory_order_acquire); }

    // On the lane's thread: the transports that live here, deleted (their transfers aborted) when the
    // thread ends.
    void adopt(HttpTransport* transport) { m_transports.insert(transport); }
    void forget(HttpTransport* transport) { m_transports.erase(transport); }
    // On the lane's thread: the client its libcurl transports share (made at the first use, gone with the
    // thread, after them).
    CurlMulti& curl();

private:
    friend class CrawlEngine;
    friend class NetworkThread;
    QMutex m_mutex;
    QObject* m_context = nullptr; // lives on the lane's thread; null before it runs and once it has stopped
    std::atomic<bool> m_stopping{false};
    std::unordered_set<HttpTransport*> m_transports;
    std::unique_ptr<CurlMulti> m_curl;
};

class CrawlEngine {
public:
    struct Options {
        int networkThreads = 0; // 0: half the cores, 1 to 4
        int pageThreads = 0;    // 0: one per core
        int diskThreads = 2;
        // The most a body held in memory (a page) may grow to; past it the transfer stops.
        qint64 pageLimit = 64 * 1024 * 1024;
        // The most the bodies held in memory by all transfers and the work on their pages together may
        // take (see BodyBudget); a body that finds no room goes on into a file, and is read back later.
        qint64 memoryBudget = 128 * 1024 * 1024;
        // The most a reply may hold unread, from its first byte: the network stack stops reading the
        // socket there until the body's reader catches up.
        qint64 readBuffer = 1024 * 1024;
        // The connections' client: Qt's own instead of the one the crawl uses (libcurl's, which shares
        // its connections among the transports of a network thread).
        bool qtTransport = false;
        // A small page that arrives whole is worked on by its network thread, not handed to the page pool
        // (off: every page goes to the pool).
        bool pagesAhead = true;
    };

    CrawlEngine();
    explicit CrawlEngine(const Options& options);
    // Shuts down (with a few seconds' deadline) unless that was done.
    ~CrawlEngine();
    CrawlEngine(const CrawlEngine&) = delete;
    CrawlEngine& operator=(const CrawlEngine&) = delete;

    const Options& options() const { return m_options; }

    // Refuses new work, aborts every transfer, drops work not begun, finishes the work begun and joins
    // every thread. False when a thread was still busy at the deadline (it is left to end on its own,
    // refused everything). Run on the thread that made the engine; a second call answers the first one's
    // result.
    bool shutdown(QDeadlineTimer deadline);
    bool isAccepting() const { return m_accepting.load(std::memory_order_acquire); }

    // ---- For the crawl's objects -----------------------------------------------------------------------
    // The network thread of a new connection (shared round robin).
    std::shared_ptr<NetworkLane> networkLane();
    // The page pool.
    PageExecutor& pages();
    // The budget of bodies held in memory (see Options::memoryBudget), shared by every transfer.
    const std::shared_ptr<BodyBudget>& bodyBudget() const { return m_bodyBudget; }
    // Queues a disk job in crawl's line (any key that names the crawl; null: the engine's own line).
    // False: refused, the job never runs.
    bool queueDisk(std::function<void()> job, const void* crawl = nullptr);
    // The same, for a job that is finished before the program ends however it ends: a shutdown runs it
    // where the pool had not begun it (after the pool, on the thread shutting down, whatever the deadline).
    // For short work that leaves the files whole, such as the last writing of a crawl's pages.
    bool queueDiskToFinish(std::function<void()> job, const void* crawl = nullptr);
    // Drops a temporary file on the disk pool (at once, here, once the engine refuses work).
    void discard(std::shared_ptr<PartFile> file, const void* crawl = nullptr);
    // Whether a file may be written where a crawl saves it, and what the crawls know of their folders
    // (event-loop thread).
    SaveTargets& saveTargets();

private:
    class PagePool;
    struct DiskLines;
    bool queueDiskJob(std::function<void()> job, const void* crawl, bool finish);

    const Options m_options;
    std::shared_ptr<BodyBudget> m_bodyBudget;
    std::atomic<bool> m_accepting{true};
    bool m_shutDown = false;
    bool m_joined = true;
    // The disk jobs not begun, a line per crawl (shared with the disk pool's threads: one may outlive a
    // shutdown that timed out).
    std::shared_ptr<DiskLines> m_diskLines;

    // Outlives the disk pool, whose folder reads answer it.
    std::unique_ptr<SaveTargets> m_saveTargets;
    // Declared in the reverse order of shutdown, so that destruction agrees with it.
    // depends-on: nothing. Stopped last: page results and streamed bodies end here as files.
    std::unique_ptr<QThreadPool> m_disk;
    // depends-on: m_disk (a page's result becomes a save job).
    std::unique_ptr<PagePool> m_pages;
    // depends-on: m_pages (received pages are worked on there), m_disk (streamed bodies are renamed or
    // dropped there). Stopped first: nothing new arrives once the transfers are gone.
    std::vector<std::shared_ptr<NetworkLane>> m_lanes;
    std::vector<std::unique_ptr<NetworkThread>> m_network;
    std::atomic<size_t> m_nextLane{0};
};

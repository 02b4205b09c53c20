#include "crawler/worker/CrawlEngine.h"

#include "crawler/worker/CurlTransport.h"
#include "crawler/worker/Heap.h"
#include "crawler/worker/HttpTransport.h"
#include "crawler/worker/PartFile.h"
#include "crawler/worker/SaveTargets.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>

namespace {
// A task that throws must not end the process from a pool thread; the tasks of the crawl catch their
// own failures, so this only ever sees a fault of the program.
void runGuarded(const std::function<void()>& task, const char* where) noexcept {
    try {
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: a task failed: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: a task failed\n", where);
    }
}
} // namespace

// ---- Network lanes and threads -------------------------------------------------------------------------

NetworkLane::~NetworkLane() = default;

CurlMulti& NetworkLane::curl() {
    if (!m_curl) m_curl = std::make_unique<CurlMulti>();
    return *m_curl;
}

bool NetworkLane::post(std::function<void()> job) {
    QMutexLocker lock(&m_mutex);
    if (!m_context) return false;
    // Under the lock: the context cannot go while the message is posted to it.
    return QMetaObject::invokeMethod(
        m_context, [job = std::move(job)] { runGuarded(job, "network thread"); }, Qt::QueuedConnection);
}

class NetworkThread : public QThread {
public:
    explicit NetworkThread(std::shared_ptr<NetworkLane> lane) : m_lane(std::move(lane)) {}

    // Starts the thread and returns once the lane takes messages.
    void begin() {
        start();
        m_ready.acquire();
    }

protected:
    void run() override {
        {
            QObject context; // the lane's messages run here, on this thread
            {
                QMutexLocker lock(&m_lane->m_mutex);
                m_lane->m_context = &context;
            }
            m_ready.release();
            exec();
            QMutexLocker lock(&m_lane->m_mutex);
            m_lane->m_context = nullptr; // messages still queued go with the context, unrun
        }
        // The transports still here go with their thread: their transfers are aborted and their
        // temporary files removed.
        while (!m_lane->m_transports.empty())
            delete *m_lane->m_transports.begin();
        m_lane->m_curl.reset();
    }

private:
    std::shared_ptr<NetworkLane> m_lane;
    QSemaphore m_ready;
};

// ---- The page pool --------------------------------------------------------------------------------------

class CrawlEngine::PagePool : public PageExecutor {
public:
    PagePool(const std::atomic<bool>& accepting, int threads) : m_accepting(accepting) {
        m_pool.setMaxThreadCount(threads);
        // Threads stay for the next pages of a crawl rather than being made again for each.
        m_pool.setExpiryTimeout(60000);
    }
    bool submit(std::function<void()> task) override {
        if (!m_accepting.load(std::memory_order_acquire)) return false;
        m_pool.start([task = std::move(task)] { runGuarded(task, "page pool"); });
        return true;
    }
    bool tryBeside(std::function<void()> task) override {
        if (!m_accepting.load(std::memory_order_acquire)) return false;
        return m_pool.tryStart([task = std::move(task)] { runGuarded(task, "page pool"); });
    }
    QThreadPool& pool() { return m_pool; }

private:
    const std::atomic<bool>& m_accepting;
    QThreadPool m_pool;
};

// ---- The disk pool's lines ------------------------------------------------------------------------------

// The jobs not begun, one line per crawl. A thread of the pool takes jobs until none is left: each time
// the first job of the line whose crawl has the fewest jobs under way, and between lines alike, the one
// whose first job came first.
struct CrawlEngine::DiskLines {
    struct Job {
        quint64 order = 0;
        std::function<void()> run;
        bool finish = false; // run at a shutdown where not begun
    };
    struct Line {
        std::deque<Job> jobs;
        int running = 0;
    };
    std::mutex mutex;
    // Under mutex.
    std::map<const void*, Line> lines;
    quint64 made = 0;
    int threads = 0; // threads taking jobs now
    int maxThreads = 1;
    bool open = true;

    // Under mutex: the line served next (end: none waits).
    std::map<const void*, Line>::iterator next() {
        auto best = lines.end();
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (it->second.jobs.empty()) continue;
            if (best == lines.end() || it->second.running < best->second.running ||
                (it->second.running == best->second.running &&
                 it->second.jobs.front().order < best->second.jobs.front().order))
                best = it;
        }
        return best;
    }

    // A thread of the pool: jobs until none waits.
    static void take(const std::shared_ptr<DiskLines>& self) {
        std::unique_lock<std::mutex> lock(self->mutex);
        for (;;) {
            const auto line = self->next();
            if (line == self->lines.end() || !self->open) break;
            const void* crawl = line->first;
            std::function<void()> job = std::move(line->second.jobs.front().run);
            line->second.jobs.pop_front();
            ++line->second.running;
            lock.unlock();
            runGuarded(job, "disk pool");
            job = nullptr; // what the job held goes here, on the pool
            lock.lock();
            const auto it = self->lines.find(crawl);
            if (--it->second.running == 0 && it->second.jobs.empty()) self->lines.erase(it);
        }
        --self->threads;
    }
};

// ---- The engine -------------------------------------------------------------------------------------------

CrawlEngine::CrawlEngine() : CrawlEngine(Options()) {}

SaveTargets& CrawlEngine::saveTargets() {
    return *m_saveTargets;
}

CrawlEngine::CrawlEngine(const Options& options)
    : m_options(options), m_bodyBudget(std::make_shared<BodyBudget>(options.memoryBudget)),
      m_saveTargets(std::make_unique<SaveTargets>(*this)) {
    Heap::keepLargeBlocksApart();
    const int cores = qMax(1, QThread::idealThreadCount());
    m_disk = std::make_unique<QThreadPool>();
    m_disk->setMaxThreadCount(qMax(1, options.diskThreads));
    m_diskLines = std::make_shared<DiskLines>();
    m_diskLines->maxThreads = qMax(1, options.diskThreads);
    m_disk->setExpiryTimeout(60000);
    m_pages = std::make_unique<PagePool>(m_accepting, options.pageThreads > 0 ? options.pageThreads : cores);
    // A few threads serve all connections: reading replies is light, but it must not wait behind the
    // window.
    const int network = options.networkThreads > 0 ? options.networkThreads : std::clamp(cores / 2, 1, 4);
    for (int i = 0; i < network; ++i) {
        auto lane = std::make_shared<NetworkLane>();
        auto thread = std::make_unique<NetworkThread>(lane);
        thread->setObjectName(QStringLiteral("hv-network-%1").arg(i));
        thread->begin();
        m_lanes.push_back(std::move(lane));
        m_network.push_back(std::move(thread));
    }
}

CrawlEngine::~CrawlEngine() {
    shutdown(QDeadlineTimer(5000));
    // A thread still busy past the deadline cannot be destroyed under its feet: it is left to end on its
    // own (it has been refused everything).
    if (!m_joined) {
        for (auto& t : m_network)
            if (!t->isFinished()) (void)t.release();
        if (m_pages && m_pages->pool().activeThreadCount() > 0) (void)m_pages.release();
        if (m_disk && m_disk->activeThreadCount() > 0) (void)m_disk.release();
    }
}

bool CrawlEngine::shutdown(QDeadlineTimer deadline) {
    if (m_shutDown) return m_joined;
    m_shutDown = true;
    m_accepting.store(false, std::memory_order_release);
    bool joined = true;
    // Disk jobs not begun are dropped (they made nothing yet; the files they were to drop go with them);
    // the ones begun are finished, below. Nothing is queued any more.
    std::map<const void*, DiskLines::Line> dropped;
    std::vector<std::function<void()>> toFinish;
    {
        std::lock_guard<std::mutex> lock(m_diskLines->mutex);
        m_diskLines->open = false;
        for (auto& [crawl, line] : m_diskLines->lines) {
            for (DiskLines::Job& job : line.jobs)
                if (job.finish) toFinish.push_back(std::move(job.run));
            dropped[crawl].jobs = std::move(line.jobs);
        }
    }
    dropped.clear();
    // The network threads: no new transfer, then every one aborted as its thread ends.
    for (const auto& lane : m_lanes)
        lane->m_stopping.store(true, std::memory_order_release);
    for (const auto& thread : m_network)
        thread->quit();
    for (const auto& thread : m_network)
        joined = thread->wait(deadline) && joined;
    const auto remaining = [&deadline] { return int(qMin<qint64>(deadline.remainingTime(), INT_MAX)); };
    // Page work not begun is dropped; the work running is finished (its result finds no worker).
    m_pages->pool().clear();
    joined = m_pages->pool().waitForDone(remaining()) && joined;
    // The disk jobs begun are finished, then those that must be.
    joined = m_disk->waitForDone(remaining()) && joined;
    for (std::function<void()>& job : toFinish)
        runGuarded(job, "disk pool");
    toFinish.clear();
    m_joined = joined;
    return joined;
}

std::shared_ptr<NetworkLane> CrawlEngine::networkLane() {
    return m_lanes[m_nextLane.fetch_add(1) % m_lanes.size()];
}

PageExecutor& CrawlEngine::pages() {
    return *m_pages;
}

bool CrawlEngine::queueDisk(std::function<void()> job, const void* crawl) {
    return queueDiskJob(std::move(job), crawl, false);
}

bool CrawlEngine::queueDiskToFinish(std::function<void()> job, const void* crawl) {
    return queueDiskJob(std::move(job), crawl, true);
}

bool CrawlEngine::queueDiskJob(std::function<void()> job, const void* crawl, bool finish) {
    if (!isAccepting()) return false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_diskLines->mutex);
        if (!m_diskLines->open) return false;
        m_diskLines->lines[crawl].jobs.push_back({++m_diskLines->made, std::move(job), finish});
        // A thread already taking jobs takes this one too once it is its turn; another is woken only while
        // the pool has one to spare.
        if (m_diskLines->threads < m_diskLines->maxThreads) {
            ++m_diskLines->threads;
            wake = true;
        }
    }
    if (wake) m_disk->start([lines = m_diskLines] { DiskLines::take(lines); });
    return true;
}

void CrawlEngine::discard(std::shared_ptr<PartFile> file, const void* crawl) {
    if (!file) return;
    // Removed where the last holder lets it go: on the disk pool, or here once nothing more runs there.
    if (isAccepting()) queueDisk([file = std::move(file)]() mutable { file.reset(); }, crawl);
}

// The crawl engine: shutting it down with transfers, page work and disk jobs in flight leaves no thread
// and no temporary file, and runs the disk jobs that must be finished; a reply holds only a bounded part of its body at any time, even while its worker
// has not yet said where the body goes, so a body without end costs no more memory than a small one and a
// page past the limit ends as too large; a large page's work finishes in a pool with no thread to spare.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/content/PageWork.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/PartFile.h"
#include "support/PageOfHost.h"
#include "support/ScriptedServerThread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Starts the peak-memory mark afresh; the resident size now.
qint64 resetPeakKb() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
    return statusKb("VmRSS:");
}

int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QStringList temporaryFiles(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, {QStringLiteral(".harvelon-*")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// A worker whose thread is busy for a while just as a response's head arrives: the body keeps coming
// before the worker has said where it goes.
class LateWorker : public HTTP_Socket {
public:
    LateWorker(const QString& start, TestQueueHost& host, int lateMs)
        : HTTP_Socket(start, 0, &host.handler), m_lateMs(lateMs) {}
    BodySink Event_HeadReceived(qint64 status) override {
        QThread::msleep(m_lateMs);
        return HTTP_Socket::Event_HeadReceived(status);
    }

private:
    int m_lateMs;
};

CrawlEngine::Options smallLimits() {
    CrawlEngine::Options o;
    o.pageLimit = 2 * 1024 * 1024;
    o.readBuffer = 256 * 1024;
    return o;
}

} // namespace

TEST(CrawlEngineTest, AShutdownWithWorkInFlightLeavesNoThreadAndNoTemporaryFile) {
    QTemporaryDir downloads;
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    // A file whose body never comes: its temporary file is made, then the transfer waits.
    ScriptedHttpServer::Script stalled;
    stalled.headers = {{"Content-Type", "application/octet-stream"}};
    stalled.body = QByteArray(1024 * 1024, 'x');
    stalled.pieceDelayMs = 600000;
    server.route("/stalled.bin", stalled);

    const int threadsBefore = threadCount();
    CrawlEngine::Options one;
    one.pageThreads = 1;
    one.diskThreads = 1;
    auto engine = std::make_unique<CrawlEngine>(one);
    TestQueueHost host;
    auto worker = makeWorker(host, server.url("/stalled.bin"), 0, downloads.path());
    worker->setEnvironment(appLogEnvironment(*engine));
    host.workers.append(worker.get());
    host.addRow(server.url("/stalled.bin"), worker->CurrentReferer);
    worker->isLocked = true;
    worker->Connect();
    ASSERT_TRUE(waitFor([&] { return !temporaryFiles(downloads.path()).isEmpty(); }, 10000));

    // Page work: one task running, one waiting behind it. Disk: a job running, a file to drop and a job
    // waiting behind them.
    std::atomic<int> pageRuns{0}, diskRuns{0};
    QSemaphore pageBusy, diskBusy;
    engine->pages().submit([&] {
        pageBusy.release();
        QThread::msleep(200);
    });
    engine->pages().submit([&] { ++pageRuns; });
    engine->queueDisk([&] {
        diskBusy.release();
        QThread::msleep(200);
    });
    auto dropped = std::make_shared<PartFile>(downloads.path());
    ASSERT_TRUE(dropped->create());
    engine->discard(std::move(dropped));
    spin(20);
    engine->queueDisk([&] { ++diskRuns; });
    // A job queued to be finished (the last writing of a crawl's pages) runs all the same.
    std::atomic<int> finished{0};
    engine->queueDiskToFinish([&] { ++finished; });
    ASSERT_TRUE(pageBusy.tryAcquire(1, 5000));
    ASSERT_TRUE(diskBusy.tryAcquire(1, 5000));

    EXPECT_TRUE(engine->shutdown(QDeadlineTimer(5000)));
    EXPECT_EQ(pageRuns, 0) << "work not begun is dropped";
    EXPECT_EQ(diskRuns, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(temporaryFiles(downloads.path()).isEmpty())
        << temporaryFiles(downloads.path()).join(' ').toStdString();
    EXPECT_FALSE(engine->pages().submit([] {})) << "new work is refused";
    // The worker may go after its engine has stopped; nothing it sends is run any more.
    worker->Disconnect();
    host.workers.clear();
    worker.reset();
    engine.reset();
    spin(50);
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(CrawlEngineTest, AFreeDiskThreadServesTheCrawlWithFewestJobsUnderWayNotTheFirstCome) {
    CrawlEngine::Options two;
    two.diskThreads = 2;
    CrawlEngine engine(two);
    int crawlA = 0, crawlB = 0; // two crawls, named by their addresses
    std::mutex lock;
    QStringList order;
    const auto record = [&](const QString& name) {
        std::lock_guard<std::mutex> hold(lock);
        order << name;
    };
    // Crawl A holds both threads, and five more of its jobs wait; then one job of crawl B comes.
    QSemaphore started, gateA1, gateA2, over;
    engine.queueDisk(
        [&] {
            started.release();
            gateA1.acquire();
        },
        &crawlA);
    engine.queueDisk(
        [&] {
            started.release();
            gateA2.acquire();
        },
        &crawlA);
    ASSERT_TRUE(started.tryAcquire(2, 5000));
    for (int i = 3; i <= 7; ++i)
        engine.queueDisk(
            [&, i] {
                record(QStringLiteral("A%1").arg(i));
                over.release();
            },
            &crawlA);
    engine.queueDisk(
        [&] {
            record(QStringLiteral("B"));
            over.release();
        },
        &crawlB);
    // The thread let go next takes B's job: A still has one under way, B none.
    gateA1.release();
    ASSERT_TRUE(over.tryAcquire(6, 5000));
    gateA2.release();
    EXPECT_EQ(order.join(u' '), QStringLiteral("B A3 A4 A5 A6 A7"));
    EXPECT_TRUE(engine.shutdown(QDeadlineTimer(5000)));
}

TEST(CrawlEngineTest, AReplyHoldsABoundedPartOfItsBodyFromItsFirstByte) {
    struct Case {
        const char* name;
        QByteArray path, type;
        qint64 bytes;
        QString rowText; // the row's column 3 at the end
    };
    constexpr qint64 kFile = 64LL * 1024 * 1024;
    const QList<Case> cases = {
        {"a page without end ends as too large at the engine's limit", "/endless.html", "text/html",
         ScriptedHttpServer::Script::kEndless, QStringLiteral("Page too large (over 2 MB)")},
        {"a file arrives whole into its file", "/big.bin", "application/octet-stream", kFile,
         QStringLiteral("application/octet-stream")},
    };
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        for (const Case& c : cases) {
            ScriptedHttpServer::Script script;
            script.headers = {{"Content-Type", c.type}};
            script.generatedBytes = c.bytes;
            script.chunked = true; // no length: nothing tells the client in advance
            s.route(c.path, script);
        }
    });
    ASSERT_TRUE(server.begin());
    CrawlEngine engine(smallLimits());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir downloads;
        TestQueueHost host;
        const QString start = server.url(QString::fromLatin1(c.path));
        // The worker's thread is held up for a second as the head arrives, while the server sends on.
        LateWorker worker(start, host, 1000);
        worker.setEnvironment(appLogEnvironment(engine));
        worker.PagePool = &InlinePageExecutor::shared();
        editSettings(worker, [&](CrawlSettings& prefs) {
            prefs.Prefs_LogTransactions = 0;
            prefs.Prefs_Relink = 0;
            prefs.Prefs_Download_Path = downloads.path();
        });
        giveTypeMap(worker);
        worker.Init();
        host.workers.append(&worker);
        host.addRow(start, worker.CurrentReferer);
        const qint64 baseKb = resetPeakKb();
        worker.isLocked = true;
        worker.Connect();
        ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 120000));
        const qint64 peakKb = statusKb("VmHWM:");
        EXPECT_LT(peakKb - baseKb, 40 * 1024) << "peak " << peakKb << " kB, before " << baseKb << " kB";
        EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
        EXPECT_EQ(host.cell(0, 3), c.rowText);
        if (c.bytes == kFile) {
            QDirIterator it(downloads.path(), {QStringLiteral("big.bin")}, QDir::Files,
                            QDirIterator::Subdirectories);
            ASSERT_TRUE(it.hasNext());
            EXPECT_EQ(QFileInfo(it.next()).size(), kFile);
        }
        host.workers.clear();
    }
}

TEST(CrawlEngineTest, ALargePageIsWorkedOnWhetherOrNotAThreadIsFree) {
    QByteArray page = "<html><head><title>Large</title></head><body>\n";
    for (int i = 0; page.size() < 2 * 1024 * 1024; ++i)
        page += "<a href=\"/d/" + QByteArray::number(i) + ".html\">x</a> <img src=\"i.gif\">\n";
    page += "</body></html>\n";
    PageWork::Snapshot snapshot = pageOfHTest(QStringLiteral("/"));
    snapshot.rules.linkTypes.insert(QStringLiteral(".html"), false);
    snapshot.rules.dataTypes.insert(QStringLiteral(".gif"));
    snapshot.directory = QStringLiteral("/");
    const PageWork::Result expected = PageWork::run(page, snapshot);
    ASSERT_GT(expected.links.links.size(), 1000);

    // One thread: nothing to spare, the re-linking runs after the scans. Two: beside them.
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        CrawlEngine::Options o;
        o.pageThreads = threads;
        CrawlEngine engine(o);
        PageWork::Result result;
        QSemaphore over;
        ASSERT_TRUE(engine.pages().submit([&] {
            result = PageWork::run(page, snapshot, [&](std::function<void()> task) {
                return engine.pages().tryBeside(std::move(task));
            });
            over.release();
        }));
        ASSERT_TRUE(over.tryAcquire(1, 60000)) << "the page's work never ended";
        EXPECT_EQ(result.page, expected.page);
        EXPECT_EQ(result.links.links.size(), expected.links.links.size());
        EXPECT_EQ(result.title, expected.title);
    }
}

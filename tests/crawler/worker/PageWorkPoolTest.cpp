// A page's work in a thread pool: a crawl through the pool saves the same files as one without it, and
// a cancel or a worker shut while page work is out drops the late results (no file renamed into place,
// no half file, no link queued, no crash). The same for a file whose last steps wait for the disk thread,
// kept in memory or written as it arrived.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_Timer.h"
#include "support/SiteGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <atomic>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every file below root, by its path relative to root.
QHash<QString, QByteArray> tree(const QString& root) {
    QHash<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) files.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return files;
}

// A generated site served by the scripted server, each file with the type of its extension.
void serveSite(ScriptedHttpServer& server, const GeneratedSite& site) {
    for (const QString& name : site.files) {
        QFile f(site.root + u'/' + name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray type = name.endsWith(QLatin1String(".html"))  ? "text/html"
                                : name.endsWith(QLatin1String(".css")) ? "text/css"
                                : name.endsWith(QLatin1String(".png")) ? "image/png"
                                                                       : "application/x-javascript";
        server.page("/" + name.toLatin1(), f.readAll(), type);
    }
}

struct Crawl {
    TestQueueHost host;
    std::vector<std::unique_ptr<HTTP_Socket>> workers;
};

// A crawl engine whose page and disk pools have one thread each, so that a test can hold either busy:
// a held pool runs nothing else until the test lets it go, and work queued after it runs after it.
struct HeldEngine {
    // Unless ahead, every page goes to the pool, which the tests hold.
    explicit HeldEngine(bool ahead = false)
        : engine([ahead] {
              CrawlEngine::Options o;
              o.pageThreads = 1;
              o.diskThreads = 1;
              o.pagesAhead = ahead;
              return o;
          }()) {}
    CrawlEngine engine;
    QSemaphore gate;
    void holdPages() {
        engine.pages().submit([this] { gate.acquire(); });
    }
    void holdDisk() {
        engine.queueDisk([this] { gate.acquire(); });
    }
    // Lets the held pool go and returns once what was queued behind the hold has run.
    void releasePages() {
        gate.release();
        QSemaphore over;
        engine.pages().submit([&over] { over.release(); });
        over.acquire();
    }
    void releaseDisk() {
        gate.release();
        // Without letting the event loop run (the file's end must not reach the worker yet): with one disk
        // thread, jobs run in the order they came, whoever's line they are in, so the marker runs after
        // every job before it.
        auto over = std::make_shared<QSemaphore>();
        engine.queueDisk([over] { over->release(); });
        over->acquire();
    }
};

// Three workers on the site from start, as the crawl document runs them, their pages worked on by pages.
void crawl(Crawl& c, const QString& start, const QString& downloads, PageExecutor* pages,
           CrawlEngine* engine = nullptr) {
    for (int i = 0; i < 3; ++i) {
        c.workers.push_back(makeWorker(c.host, start, i, downloads));
        c.workers.back()->PagePool = pages;
        if (engine) c.workers.back()->setEnvironment(appLogEnvironment(*engine));
        HTTP_Socket& w = *c.workers.back();
        const char* types[][3] = {{"text/html", ".html", "1"},
                                  {"text/css", ".css", "0"},
                                  {"image/png", ".png", "0"},
                                  {"application/x-javascript", ".js", "0"}};
        editSettings(w, [&](CrawlSettings& prefs) {
            prefs.Prefs_etx_map.redim(4, 9);
            for (int r = 1; r <= 4; ++r) {
                prefs.Prefs_etx_map.set(r, 2, QString::fromLatin1(types[r - 1][0]));
                prefs.Prefs_etx_map.set(r, 3, QString::fromLatin1(types[r - 1][1]));
                prefs.Prefs_etx_map.set(r, 4, QString::fromLatin1(types[r - 1][1] + 1));
                prefs.Prefs_etx_map.set(r, 7, QStringLiteral("1"));
                prefs.Prefs_etx_map.set(r, 8, QString::fromLatin1(types[r - 1][2]));
            }
        });
        w.Init();
        c.host.workers.append(c.workers.back().get());
    }
    c.host.highestWorkerNumber = 2;
    c.host.addStartRow(start, c.workers[0]->CurrentReferer);
    HTTP_Timer dispatch(&c.host, 20, 2);
    c.workers[0]->isLocked = true;
    c.workers[0]->Connect();
    ASSERT_TRUE(waitFor([&] { return c.host.crawlOver; }, 60000));
}

// A page that links a picture and two pages, served to one worker whose pool is held busy, so that the
// page's work waits in the pool until the test lets it run.
class HeldPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
        server.page("/index.html", "<html><head><title>T</title></head><body><a href=\"a.html\">a</a>"
                                   "<img src=\"p.gif\"><a href=\"b.html\">b</a></body></html>");
        held.holdPages();
        start = server.url("/index.html");
        worker = makeWorker(host, start, 0, downloads.path());
        worker->setEnvironment(appLogEnvironment(held.engine));
        worker->PagePool = &held.engine.pages();
        worker->Init();
        host.workers.append(worker.get());
        host.addRow(start, worker->CurrentReferer);
        worker->isLocked = true;
        worker->Connect();
        ASSERT_TRUE(waitFor([&] { return worker->isPageWorkPending(); }, 10000));
    }
    void TearDown() override { held.gate.release(); }

    // Lets the held page work run, and the event loop deliver what it posts.
    void release() {
        held.releasePages();
        spin(100);
    }

    ScriptedHttpServer server;
    QTemporaryDir downloads;
    HeldEngine held;
    TestQueueHost host;
    QString start;
    std::unique_ptr<HTTP_Socket> worker;
};

// The files below root that are in place: not the hidden ones still on their way.
QStringList placed(const QString& root) {
    QStringList names;
    for (const QString& name : tree(root).keys())
        if (!QFileInfo(name).fileName().startsWith(u'.')) names.append(name);
    return names;
}

// A file whose last steps wait for the disk thread: a page kept in memory, and a file whose body went
// into its temporary file beside the target as it arrived.
struct HeldFile {
    const char* name;
    QByteArray path;
    QByteArray body;
    QByteArray type;
};
void PrintTo(const HeldFile& file, std::ostream* out) {
    *out << file.name;
}
const HeldFile kHeldFiles[] = {
    {"Page", "/index.html", "<html><head><title>T</title></head><body>x</body></html>", "text/html"},
    {"StreamedBody", "/data.bin", QByteArray(3000, '\x7f') + "end", "application/octet-stream"},
};

// A file that waits for the disk thread, which the test holds busy.
class HeldDiskTest : public ::testing::TestWithParam<HeldFile> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
        server.page(GetParam().path, GetParam().body, GetParam().type);
        held.holdDisk();
        const QString start = server.url(GetParam().path);
        // Not the first worker: it claims the row it takes, and only a claimed row waits for its file.
        worker = makeWorker(host, start, 1, downloads.path());
        worker->setEnvironment(appLogEnvironment(held.engine));
        worker->PagePool = &held.engine.pages();
        worker->Init();
        host.workers.append(worker.get());
        host.addRow(start, worker->CurrentReferer);
        worker->isLocked = true;
        worker->Connect();
        ASSERT_TRUE(waitFor([&] { return worker->isSavePending(); }, 10000));
        spin(50); // the job reaches the held disk thread at the end of this round of events
    }
    void TearDown() override { held.gate.release(); }
    void release() {
        held.releaseDisk();
        // Nothing of a job given up is on disk even before its end reaches this thread.
        if (!worker || !worker->isSavePending()) {
            EXPECT_TRUE(tree(downloads.path()).isEmpty())
                << tree(downloads.path()).keys().join(' ').toStdString();
        }
        spin(100);
    }

    ScriptedHttpServer server;
    QTemporaryDir downloads;
    HeldEngine held;
    TestQueueHost host;
    std::unique_ptr<HTTP_Socket> worker;
};

} // namespace

TEST_P(HeldDiskTest, TheFileIsInPlaceWhenItsRowIsDoneAndNotBefore) {
    spin(100);
    EXPECT_TRUE(placed(downloads.path()).isEmpty()) << placed(downloads.path()).join(' ').toStdString();
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
    release();
    ASSERT_TRUE(waitFor([&] { return !host.doneRowsReported.isEmpty(); }));
    const QHash<QString, QByteArray> files = tree(downloads.path());
    ASSERT_EQ(files.size(), 1) << files.keys().join(' ').toStdString();
    EXPECT_EQ(files.cbegin().value(), GetParam().body);
    EXPECT_EQ(QFileInfo(files.cbegin().key()).fileName(),
              QFileInfo(QString::fromLatin1(GetParam().path)).fileName());
}

TEST_P(HeldDiskTest, AWorkerShutOrClosedMeanwhileLeavesNoFileAtAll) {
    // Shut as the window shuts a crawl's workers; then a worker closed by the user's cancel request.
    worker->isConnected = false;
    worker->CancelSave();
    worker->Disconnect();
    host.workers.clear();
    worker.reset();
    release();
    EXPECT_TRUE(tree(downloads.path()).isEmpty()) << tree(downloads.path()).keys().join(' ').toStdString();
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
}

TEST_P(HeldDiskTest, AFileInPlaceWhenItsWorkerIsShutHasItsRowDone) {
    // The disk thread renamed the file into place; the worker is shut before it heard of it.
    held.releaseDisk();
    worker->isConnected = false;
    worker->CancelSave();
    EXPECT_EQ(host.doneRowsReported, QList<qint64>{0});
    worker.reset();
    spin(100);
    EXPECT_EQ(host.doneRowsReported, QList<qint64>{0}); // once
    EXPECT_EQ(tree(downloads.path()).size(), 1);
}

TEST_P(HeldDiskTest, AWorkerClosedMeanwhileDropsItsFile) {
    worker->HTTP_Close();
    const qsizetype finishes = host.finishes.size();
    release();
    EXPECT_TRUE(tree(downloads.path()).isEmpty()) << tree(downloads.path()).keys().join(' ').toStdString();
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
    EXPECT_EQ(host.finishes.size(), finishes);
}

INSTANTIATE_TEST_SUITE_P(Files, HeldDiskTest, ::testing::ValuesIn(kHeldFiles),
                         [](const ::testing::TestParamInfo<HeldFile>& info) { return info.param.name; });

TEST(PageWorkPool, AFolderGoneSinceItWasFoundIsMadeAgainForTheWholePageSavedOnTheDiskPool) {
    // The page is tried again from its text after the disk thread found its folder gone.
    const QByteArray body =
        "<html><head><title>T</title></head><body>" + QByteArray(4000, 'x') + "</body></html>";
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/d/b.html", body, "text/html");
    QTemporaryDir downloads;
    HeldEngine held;
    TestQueueHost host;
    const QString start = server.url("/d/b.html");
    // Not the first worker: only a claimed row waits for its file.
    auto worker = makeWorker(host, start, 1, downloads.path());
    worker->setEnvironment(appLogEnvironment(held.engine));
    worker->PagePool = &held.engine.pages();
    worker->Init();
    // A file saved before in the same folder: the saver knows the way from now on.
    ASSERT_TRUE(worker->Link_Save(QStringLiteral("127.0.0.1_%1/d/a.html").arg(server.port()), "first",
                                  QStringLiteral("text/html"), QString(), true));
    const QHash<QString, QByteArray> first = tree(downloads.path());
    ASSERT_EQ(first.size(), 1);
    // Its folder, not the download folder's own: only a folder of the way is remembered.
    const QString folder = QFileInfo(first.cbegin().key()).path();
    ASSERT_NE(folder, QStringLiteral(".")) << first.cbegin().key().toStdString();
    ASSERT_TRUE(QDir(downloads.path() + u'/' + folder).removeRecursively());
    host.workers.append(worker.get());
    host.addRow(start, worker->CurrentReferer);
    worker->isLocked = true;
    worker->Connect();
    ASSERT_TRUE(waitFor([&] { return !host.doneRowsReported.isEmpty(); }));
    const QHash<QString, QByteArray> files = tree(downloads.path());
    ASSERT_EQ(files.size(), 1) << files.keys().join(' ').toStdString();
    EXPECT_EQ(QFileInfo(files.cbegin().key()).fileName(), QStringLiteral("b.html"));
    EXPECT_EQ(files.cbegin().value(), body);
    EXPECT_EQ(host.errorCount, 0);
}

TEST(PageWorkPool, CrawlThroughThePoolSavesEveryFileOnceAsWithoutIt) {
    QTemporaryDir siteDir;
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), 30, 3, 6);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    serveSite(server, site);
    const QString start = server.url("/index.html");

    // The reference: every page worked on inline by its worker, none where it arrived.
    CrawlEngine::Options notAhead;
    notAhead.pagesAhead = false;
    CrawlEngine plain(notAhead);
    QTemporaryDir inlineDownloads;
    Crawl inlineCrawl;
    crawl(inlineCrawl, start, inlineDownloads.path(), &InlinePageExecutor::shared(), &plain);
    QHash<QByteArray, int> inlineHits;
    for (const QString& name : site.files)
        inlineHits.insert(name.toLatin1(), server.hits("/" + name.toLatin1()));

    CrawlEngine::Options four = notAhead;
    four.pageThreads = 4;
    CrawlEngine engine(four);
    QTemporaryDir pooledDownloads;
    Crawl pooled;
    crawl(pooled, start, pooledDownloads.path(), &engine.pages(), &engine);

    // Small pages worked on by the network thread they arrived on: the page pool, held busy all along,
    // is never needed.
    HeldEngine ahead(true);
    ahead.holdPages();
    QTemporaryDir aheadDownloads;
    Crawl worked;
    crawl(worked, start, aheadDownloads.path(), &ahead.engine.pages(), &ahead.engine);
    ahead.gate.release();

    // Each file requested once per crawl; every row done; the saved trees the same, byte for byte.
    for (const QString& name : site.files) {
        const QByteArray path = "/" + name.toLatin1();
        EXPECT_EQ(inlineHits.value(name.toLatin1()), 1) << path.constData();
        EXPECT_EQ(server.hits(path), 3) << path.constData();
    }
    const QHash<QString, QByteArray> a = tree(inlineDownloads.path());
    EXPECT_EQ(a.size(), site.files.size());
    for (const Crawl* c : {&pooled, &worked}) {
        EXPECT_EQ(c->host.doneRows(), c->host.rows.size());
        EXPECT_EQ(c->host.rows.size(), inlineCrawl.host.rows.size());
    }
    for (const QString& folder : {pooledDownloads.path(), aheadDownloads.path()}) {
        const QHash<QString, QByteArray> b = tree(folder);
        EXPECT_EQ(a.keys().size(), b.keys().size());
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            EXPECT_EQ(b.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST(PageWorkPool, APageAfterAHeaderPassIsStillWorkedOnWhereItArrived) {
    // The header pass names the type before the full request: a page's request still carries the
    // snapshot, so its row is done while the page pool is held busy.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/index.html",
                "<html><head><title>T</title></head><body><a href=\"a.html\">a</a></body></html>");
    HeldEngine ahead(true);
    ahead.holdPages();
    QTemporaryDir downloads;
    TestQueueHost host;
    const QString start = server.url("/index.html");
    auto worker = makeWorker(host, start, 0, downloads.path());
    worker->setEnvironment(appLogEnvironment(ahead.engine));
    worker->PagePool = &ahead.engine.pages();
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_HeadBeforeGet = 1; });
    worker->Init();
    host.workers.append(worker.get());
    host.addRow(start, worker->CurrentReferer);
    worker->isLocked = true;
    worker->Connect();
    const bool done = waitFor([&] { return !host.doneRowsReported.isEmpty(); }, 10000);
    ahead.gate.release();
    ASSERT_TRUE(done);
    EXPECT_EQ(host.rows.size(), 2);
    EXPECT_EQ(tree(downloads.path()).size(), 1);
}

TEST_F(HeldPoolTest, TheResultIsAppliedInOrderOnTheWorkersThread) {
    EXPECT_TRUE(worker->isConnected);
    EXPECT_TRUE(tree(downloads.path()).isEmpty());
    EXPECT_EQ(host.rows.size(), 1);
    release();
    ASSERT_TRUE(waitFor([&] { return host.rows.size() == 4 && !host.doneRowsReported.isEmpty(); }));
    // Links in discovery order (resources first), then the row reported done, the page saved.
    EXPECT_EQ(host.cell(1, 1), server.url("/p.gif"));
    EXPECT_EQ(host.cell(2, 1), server.url("/a.html"));
    EXPECT_EQ(host.cell(3, 1), server.url("/b.html"));
    EXPECT_EQ(host.doneRowsReported.first(), 0);
    EXPECT_EQ(tree(downloads.path()).size(), 1);
}

TEST_F(HeldPoolTest, ACancelDropsTheResultThatArrivesLater) {
    worker->isCancelled = true; // as the crawl's cancel does
    release();
    ASSERT_TRUE(waitFor([&] { return !worker->isConnected; }));
    EXPECT_FALSE(worker->isPageWorkPending());
    EXPECT_EQ(host.rows.size(), 1);
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
    // No file under its real name, and no half file beside it.
    EXPECT_TRUE(tree(downloads.path()).isEmpty()) << tree(downloads.path()).keys().join(' ').toStdString();
    EXPECT_FALSE(host.finishes.isEmpty());
}

TEST_F(HeldPoolTest, AWorkerShutWhileItsPageIsWorkedOnIsLeftAlone) {
    // The window closes: its crawl's workers are shut and deleted while the page work is out.
    worker->isCancelled = true;
    worker->Disconnect();
    worker->isConnected = false;
    host.workers.clear();
    worker.reset();
    release();
    EXPECT_TRUE(tree(downloads.path()).isEmpty());
    EXPECT_EQ(host.rows.size(), 1);
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
}

TEST_F(HeldPoolTest, AClosedWorkerDropsItsResult) {
    // The user's cancel request closes the worker; the page's result comes back after.
    worker->HTTP_Close();
    const qsizetype finishes = host.finishes.size();
    release();
    EXPECT_TRUE(tree(downloads.path()).isEmpty());
    EXPECT_EQ(host.rows.size(), 1);
    EXPECT_EQ(host.finishes.size(), finishes);
}

namespace {

// Runs each page's work on a thread of its own and holds back the re-linking beside it until the test
// lets it go.
class HeldRelinkExecutor : public PageExecutor {
public:
    ~HeldRelinkExecutor() override {
        letGo();
        // A task may still hand over another while the first ones are joined.
        for (;;) {
            std::vector<std::thread> taken;
            {
                std::lock_guard<std::mutex> hold(lock);
                taken.swap(threads);
            }
            if (taken.empty()) break;
            for (std::thread& t : taken)
                t.join();
        }
    }
    // Called from the window's thread and from a page's work alike, as the engine's pool is.
    bool submit(std::function<void()> task) override {
        std::lock_guard<std::mutex> hold(lock);
        threads.emplace_back(std::move(task));
        return true;
    }
    bool tryBeside(std::function<void()> task) override {
        std::lock_guard<std::mutex> hold(lock);
        threads.emplace_back([this, task = std::move(task)] {
            gate.acquire();
            task();
        });
        return true;
    }
    void letGo() {
        if (!released.exchange(true)) gate.release();
    }
    QSemaphore gate;
    std::atomic<bool> released{false};
    std::mutex lock;
    std::vector<std::thread> threads;
};

} // namespace

TEST(PageWorkPool, TheLinksAreQueuedWhileThePageIsStillReLinked) {
    // Large enough to be re-linked beside the scans.
    QByteArray page =
        "<html><head><title>Big</title></head><body><a href=\"/a.html\">a</a><img src=\"/p.gif\">"
        "<a href=\"/b.html\">b</a>\n";
    while (page.size() < 1200 * 1024)
        page += "<p>filler filler filler filler filler filler filler filler filler</p>\n";
    page += "</body></html>\n";
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/index.html", page);
    QTemporaryDir downloads;
    TestQueueHost host;
    HeldRelinkExecutor executor;
    const QString start = server.url("/index.html");
    auto worker = makeWorker(host, start, 0, downloads.path());
    worker->PagePool = &executor;
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_Relink = 1; });
    worker->Init();
    host.workers.append(worker.get());
    host.addRow(start, worker->CurrentReferer);
    worker->isLocked = true;
    worker->Connect();

    // The links reach the queue while the page's re-linking is held: nothing saved, the row not done.
    ASSERT_TRUE(waitFor([&] { return host.rows.size() == 4; }, 10000));
    EXPECT_EQ(host.cell(1, 1), server.url("/p.gif"));
    EXPECT_EQ(host.cell(2, 1), server.url("/a.html"));
    EXPECT_EQ(host.cell(3, 1), server.url("/b.html"));
    spin(50);
    EXPECT_TRUE(worker->isPageWorkPending());
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
    EXPECT_TRUE(tree(downloads.path()).isEmpty());

    executor.letGo();
    ASSERT_TRUE(waitFor([&] { return !host.doneRowsReported.isEmpty(); }, 10000));
    EXPECT_EQ(host.doneRowsReported.first(), 0);
    EXPECT_EQ(host.rows.size(), 4); // queued once
    const QHash<QString, QByteArray> files = tree(downloads.path());
    ASSERT_EQ(files.size(), 1);
    // Re-linked: the links from the root lost their "/".
    EXPECT_TRUE(files.cbegin().value().contains("<a href=\"a.html\">")) << files.cbegin().key().toStdString();
}

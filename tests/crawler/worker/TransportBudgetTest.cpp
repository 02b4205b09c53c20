// The engine's budget for bodies in memory: a body that finds no room goes on into a file and is read
// back once there is room, so only a page's own limit fails it; bodies held by one group of connections
// (a crawl) never keep another's pages from arriving.
#include "TransportTestSupport.h"

#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_Timer.h"
#include "crawler/worker/HttpTransport.h"
#include "support/ScriptedServerThread.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

using Fetcher = EndRecorder;

CrawlEngine::Options budgetOptions(bool qt, qint64 budget, qint64 pageLimit) {
    CrawlEngine::Options o;
    o.networkThreads = 2;
    o.pageThreads = 2;
    o.qtTransport = qt;
    o.memoryBudget = budget;
    o.pageLimit = pageLimit;
    return o;
}

ScriptedHttpServer::Script htmlScript() {
    ScriptedHttpServer::Script s;
    s.headers = {{"Content-Type", "text/html"}};
    return s;
}

std::vector<std::unique_ptr<Fetcher>> fetchers(CrawlEngine& engine, int count) {
    std::vector<std::unique_ptr<Fetcher>> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(std::make_unique<Fetcher>());
        made.back()->setEnvironment(appLogEnvironment(engine));
    }
    return made;
}

bool allDone(const std::vector<std::unique_ptr<Fetcher>>& group) {
    return std::all_of(group.begin(), group.end(), [](const auto& f) { return f->done; });
}

struct Budget : ::testing::TestWithParam<bool> {};

// Under the sanitizers the heap keeps freed memory aside: the process's size says nothing of the crawl's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapOfItsOwn = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapOfItsOwn = true;
#else
constexpr bool kHeapOfItsOwn = false;
#endif
#else
constexpr bool kHeapOfItsOwn = false;
#endif

} // namespace

TEST_P(Budget, PagesThatFindNoRoomArriveWholeAndOnlyTheirOwnLimitFailsThem) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    auto endless = htmlScript();
    endless.generatedBytes = ScriptedHttpServer::Script::kEndless;
    endless.chunked = true;
    server.route("/endless.html", endless);
    // Each alone fits the budget; four at once do not.
    auto page = htmlScript();
    page.generatedBytes = 3 * 1024 * 1024;
    server.route("/page.html", page);

    CrawlEngine engine(budgetOptions(GetParam(), 4 * 1024 * 1024, 8 * 1024 * 1024));
    auto endlessPages = fetchers(engine, 3);
    for (auto& f : endlessPages)
        f->send("GET", server.url("/endless.html"), 30);
    auto pages = fetchers(engine, 4);
    for (auto& f : pages)
        f->send("GET", server.url("/page.html"), 30);
    ASSERT_TRUE(waitFor([&] { return allDone(endlessPages) && allDone(pages); }, 60000));
    for (const auto& f : endlessPages)
        EXPECT_EQ(f->line, "too large") << "past its own limit";
    for (const auto& f : pages) {
        ASSERT_TRUE(f->line.startsWith("content 200")) << f->line.toStdString();
        ASSERT_EQ(f->body.size(), 3 * 1024 * 1024);
        EXPECT_EQ(f->body.at(2999999), ScriptedHttpServer::generatedByte(2999999));
    }
    pages.clear(); // the last content's room goes with its connection's event
    EXPECT_EQ(engine.bodyBudget()->used(), 0) << "every byte given back";
}

TEST_P(Budget, BodiesHeldByOneCrawlLeaveRoomForAnothersPages) {
    // One crawl's pages send most of the budget, then wait; another crawl's ordinary pages come meanwhile.
    ScriptedServerThread server([](ScriptedHttpServer& s) {
        auto held = htmlScript();
        held.body = QByteArray(10 * 1300 * 1024, 'h');
        held.pieces = 10;
        held.pieceDelayMs = 1500;
        s.route("/held.html", held);
        auto page = htmlScript();
        page.generatedBytes = 1024 * 1024;
        s.route("/page.html", page);
    });
    ASSERT_TRUE(server.begin());
    CrawlEngine engine(budgetOptions(GetParam(), 4 * 1024 * 1024, 64 * 1024 * 1024));
    auto first = fetchers(engine, 3);
    for (auto& f : first)
        f->send("GET", server.url("/held.html"), 30);
    ASSERT_TRUE(waitFor([&] { return engine.bodyBudget()->used() >= 3 * 1300 * 1024; }, 10000));
    auto second = fetchers(engine, 3);
    for (auto& f : second)
        f->send("GET", server.url("/page.html"), 30);
    ASSERT_TRUE(waitFor([&] { return allDone(second); }, 10000));
    for (const auto& f : second) {
        EXPECT_TRUE(f->line.startsWith("content 200")) << f->line.toStdString();
        EXPECT_EQ(f->body.size(), 1024 * 1024);
    }
    EXPECT_FALSE(std::any_of(first.begin(), first.end(), [](const auto& f) { return f->done; }));
}

TEST_P(Budget, BodiesThatGoAsideAreNotHeldTwice) {
    // The budget fills with pieces of bodies still arriving; each then goes on into its file. The memory of
    // the process grows by the budget, not by what went aside as well.
    if (kHeapOfItsOwn) GTEST_SKIP() << "the sanitizers keep freed memory themselves";
    ScriptedServerThread server([](ScriptedHttpServer& s) {
        auto endless = htmlScript();
        endless.generatedBytes = ScriptedHttpServer::Script::kEndless;
        endless.chunked = true;
        s.route("/endless.html", endless);
    });
    ASSERT_TRUE(server.begin());
    constexpr qint64 kBudget = 48 * 1024 * 1024;
    CrawlEngine engine(budgetOptions(GetParam(), kBudget, 96 * 1024 * 1024));
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1);
    peak.close();
    const qint64 startKb = statusKb("VmRSS:");
    auto endlessPages = fetchers(engine, 6);
    for (auto& f : endlessPages)
        f->send("GET", server.url("/endless.html"), 30);
    ASSERT_TRUE(waitFor([&] { return allDone(endlessPages); }, 60000));
    for (const auto& f : endlessPages)
        EXPECT_EQ(f->line, "too large");
    const qint64 grownMb = (statusKb("VmHWM:") - startKb) / 1024;
    EXPECT_LT(grownMb, kBudget / (1024 * 1024) + 24) << "MB the process grew by";
}

TEST(BodyBudgetRoom, APagesWorkTakesRoomWhenItFitsOrWhenNoOtherWorkHoldsAny) {
    auto budget = std::make_shared<BodyBudget>(10);
    budget->force(6);
    const auto body = budget->hold(6);
    auto first = budget->admitWork(3);
    ASSERT_TRUE(first) << "fits";
    EXPECT_FALSE(budget->admitWork(5)) << "past the limit beside another page's work";
    EXPECT_FALSE(budget->admit(2)) << "a body read back waits as well";
    first.reset();
    auto alone = budget->admitWork(50);
    ASSERT_TRUE(alone) << "the only page's work runs, however large";
    EXPECT_EQ(budget->working(), 1);
    EXPECT_EQ(budget->used(), 56);
    EXPECT_FALSE(budget->admitWork(1));
    alone.reset();
    EXPECT_EQ(budget->working(), 0);
    EXPECT_EQ(budget->used(), 6);
}

namespace {

// A page of about bytes whose links come from the site's root, so that re-linking rewrites it: each of
// pages links every other.
QByteArray rootLinkedPage(int self, int pages, qsizetype bytes) {
    QByteArray page = "<html><head><title>p" + QByteArray::number(self) + "</title></head><body>\n";
    for (int block = 0; page.size() < bytes; ++block)
        page += "<p><a href=\"/page-" + QByteArray::number(block % pages) + ".html\">next</a> " +
                QByteArray(200, 'w') + "</p>\n";
    return page + "</body></html>\n";
}

} // namespace

TEST_P(Budget, PagesWhoseWorkNeedsMoreThanTheBudgetAreAllSavedReLinked) {
    // Each page's body alone passes the budget, and its re-linking copies it again: the works take turns.
    constexpr int kPages = 6;
    constexpr qsizetype kPageBytes = 3 * 1024 * 1024;
    constexpr qint64 kBudget = 7 * 1024 * 1024;
    QHash<QString, QByteArray> served;
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        QByteArray index = "<html><body>";
        for (int i = 0; i < kPages; ++i) {
            const QString name = QStringLiteral("page-%1.html").arg(i);
            served.insert(name, rootLinkedPage(i, kPages, kPageBytes));
            s.page("/" + name.toLatin1(), served.value(name));
            index += "<a href=\"" + name.toLatin1() + "\">p</a>\n";
        }
        // Small pages bring the rows that start the other connections.
        for (int i = 0; i < 3 * kPages; ++i) {
            s.page("/small-" + QByteArray::number(i) + ".html", "<html><body>small</body></html>");
            index += "<a href=\"small-" + QByteArray::number(i) + ".html\">s</a>\n";
        }
        s.page("/index.html", index + "</body></html>");
    });
    ASSERT_TRUE(server.begin());
    CrawlEngine engine(budgetOptions(GetParam(), kBudget, 64 * 1024 * 1024));
    QTemporaryDir downloads;
    TestQueueHost host;
    const QString start = server.url("/index.html");
    std::vector<std::unique_ptr<HTTP_Socket>> pool;
    for (int i = 0; i < kPages; ++i) {
        pool.push_back(std::make_unique<HTTP_Socket>(start, i, &host.handler, appLogEnvironment(engine)));
        HTTP_Socket& w = *pool.back();
        w.PagePool = nullptr;
        editSettings(w, [&](CrawlSettings& prefs) {
            prefs.Prefs_LogTransactions = 0;
            prefs.Prefs_Download_Path = downloads.path();
            prefs.Prefs_Relink = 1;
        });
        giveTypeMap(w);
        w.Init();
        host.workers.append(&w);
    }
    host.highestWorkerNumber = kPages - 1;
    host.addStartRow(start, pool[0]->CurrentReferer);
    qint64 mostUsed = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { mostUsed = qMax(mostUsed, engine.bodyBudget()->used()); });
    watch.start(1);
    HTTP_Timer dispatch(&host, 20, 2);
    pool[0]->HTTP_SetSecurity();
    pool[0]->isLocked = true;
    pool[0]->Connect();
    ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 60000)) << "a page's work waits for room forever";
    watch.stop();

    QDirIterator files(downloads.path(), {QStringLiteral("page-*.html")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int whole = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray expected = served.value(QFileInfo(path).fileName());
        expected.replace("\"/page-", "\"page-");
        whole += file.readAll() == expected;
    }
    EXPECT_EQ(whole, kPages) << "each page saved whole and re-linked";
    for (auto& w : pool)
        w->Disconnect();
    pool.clear();
    EXPECT_EQ(engine.bodyBudget()->used(), 0) << "every page's room given back";
    EXPECT_EQ(engine.bodyBudget()->working(), 0);
    // The budget, one body let in alone, and the one page's work that may go past the budget.
    EXPECT_LE(mostUsed, kBudget + 3 * kPageBytes + 64 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Transport, Budget, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("QtClient") : std::string("CurlClient");
                         });

namespace {

// A crawl of fifteen workers on the run's engine (its own budget and page limit), the pages worked on by
// its pool, over the pages of a server on a thread of its own: how many rows end done, the peak memory of
// the process and the longest time the event loop was held.
struct LoadFigures {
    qint64 done = 0;
    qint64 tooLarge = 0;
    qint64 savedMb = 0;
    qint64 peakMb = 0;
    qint64 longestStallMs = 0;
};

LoadFigures crawlFifteen(const ScriptedHttpServer::Script& page, int stopAfterMs) {
    constexpr int kWorkers = 15;
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        QByteArray index = "<html><body>";
        for (int i = 0; i < kWorkers; ++i) {
            s.route("/page-" + QByteArray::number(i) + ".html", page);
            index += "<a href=\"page-" + QByteArray::number(i) + ".html\">p</a>\n";
        }
        s.page("/index.html", index + "</body></html>");
    });
    EXPECT_TRUE(server.begin());
    QTemporaryDir downloads;
    TestQueueHost host;
    const QString start = server.url("/index.html");
    std::vector<std::unique_ptr<HTTP_Socket>> pool;
    for (int i = 0; i < kWorkers; ++i) {
        pool.push_back(makeWorker(host, start, i, downloads.path()));
        HTTP_Socket& w = *pool.back();
        w.PagePool = nullptr; // the engine's own pool, as in the application
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_TimeOut = 120; });
        w.Init();
        host.workers.append(&w);
    }
    host.highestWorkerNumber = kWorkers - 1;
    host.addStartRow(start, pool[0]->CurrentReferer);

    LoadFigures figures;
    QElapsedTimer beat;
    beat.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { figures.longestStallMs = qMax(figures.longestStallMs, beat.restart()); });
    watch.start(2);
    HTTP_Timer dispatch(&host, 20, 2);
    pool[0]->HTTP_SetSecurity();
    pool[0]->isLocked = true;
    pool[0]->Connect();
    waitFor([&] { return host.crawlOver; }, stopAfterMs);
    watch.stop();
    figures.peakMb = statusKb("VmHWM:") / 1024;
    figures.done = host.doneRows() - 1;
    for (qint64 row = 0; row < host.rows.size(); ++row)
        for (int column = 1; column <= TestQueueHost::kColumns; ++column)
            if (host.cell(row, column).contains(QStringLiteral("too large"))) {
                ++figures.tooLarge;
                break;
            }
    QDirIterator files(downloads.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        figures.savedMb += QFileInfo(files.next()).size();
    figures.savedMb /= 1024 * 1024;
    for (auto& w : pool)
        w->Disconnect();
    return figures;
}

void print(const char* name, const LoadFigures& f) {
    std::printf("%s: %lld pages done, %lld too large, %lld MB saved, peak %lld MB, longest stall %lld ms\n",
                name, static_cast<long long>(f.done), static_cast<long long>(f.tooLarge),
                static_cast<long long>(f.savedMb), static_cast<long long>(f.peakMb),
                static_cast<long long>(f.longestStallMs));
}

} // namespace

// Measures, each run alone (the peak is the process's): --gtest_also_run_disabled_tests.
TEST(TransportBudgetLoad, DISABLED_FifteenPagesOfSixtyMegabytes) {
    auto page = htmlScript();
    page.generatedBytes = 60LL * 1024 * 1024;
    const LoadFigures f = crawlFifteen(page, 300000);
    print("15 x 60 MB pages", f);
    EXPECT_EQ(f.done, 15);
}

TEST(TransportBudgetLoad, DISABLED_FifteenEndlessPages) {
    auto page = htmlScript();
    page.generatedBytes = ScriptedHttpServer::Script::kEndless;
    page.chunked = true;
    const LoadFigures f = crawlFifteen(page, 120000);
    print("15 endless pages", f);
}

TEST(TransportBudgetLoad, DISABLED_AnotherCrawlsPagesBesideFifteenHeldOnes) {
    // Fifteen pages send 8.7 MB each, then nothing for a while; three ordinary 5 MB pages of another
    // group of connections, on the same engine, come meanwhile.
    ScriptedServerThread server([](ScriptedHttpServer& s) {
        auto held = htmlScript();
        held.body = QByteArray(10 * 8700 * 1024, 'h');
        held.pieces = 10;
        held.pieceDelayMs = 5000;
        s.route("/held.html", held);
        auto page = htmlScript();
        page.generatedBytes = 5 * 1024 * 1024;
        s.route("/page.html", page);
    });
    ASSERT_TRUE(server.begin());
    CrawlEngine engine(budgetOptions(qEnvironmentVariableIsSet("HARVELON_TEST_QT_CLIENT"),
                                     CrawlEngine::Options().memoryBudget, CrawlEngine::Options().pageLimit));
    auto first = fetchers(engine, 15);
    for (auto& f : first)
        f->send("GET", server.url("/held.html"), 30);
    waitFor([&] { return engine.bodyBudget()->used() >= 125 * 1024 * 1024; }, 8000);
    const qint64 heldMb = engine.bodyBudget()->used() / (1024 * 1024);
    QElapsedTimer clock;
    clock.start();
    auto second = fetchers(engine, 3);
    for (auto& f : second)
        f->send("GET", server.url("/page.html"), 30);
    ASSERT_TRUE(waitFor([&] { return allDone(second); }, 10000));
    int whole = 0;
    for (const auto& f : second)
        whole += f->line.startsWith("content 200") && f->body.size() == 5 * 1024 * 1024;
    // (The server's own copies of the held pages make the process's peak no measure here.)
    std::printf("beside %lld MB held: %d of 3 pages whole in %lld ms\n", static_cast<long long>(heldMb),
                whole, static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(whole, 3);
}

// The engine's budget for bodies in memory: a body that finds no room goes on into a file and is read
// back once there is room, so only a page's own limit fails it; bodies held by one group of connections
// (a crawl) never keep another's pages from arriving.
#include "TransportTestSupport.h"

#include "common/LocalizedText.h"
#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HTTP_Timer.h"
#include "crawler/worker/Heap.h"
#include "crawler/worker/HttpTransport.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedServerThread.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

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
constexpr bool kHeapOfItsOwn = !Heap::kLibraryHeap;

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

namespace {

// What a waiter of the budget was given, in the order the grants came.
struct Grants {
    std::vector<QString> order;
    std::map<QString, BodyBudget::HoldPtr> holds;
    BodyBudget::Grant to(const QString& name) {
        return [this, name](BodyBudget::HoldPtr hold) {
            order.push_back(name);
            holds[name] = std::move(hold);
        };
    }
    bool given(const QString& name) const {
        return std::find(order.begin(), order.end(), name) != order.end();
    }
    // Lets a hold go (which may grant others theirs, into this map).
    void release(const QString& name) {
        BodyBudget::HoldPtr hold = std::move(holds[name]);
        holds.erase(name);
        hold.reset();
    }
    void releaseAll() {
        while (!holds.empty())
            release(holds.begin()->first);
    }
};

} // namespace

TEST(BodyBudgetQueue, RoomGivenBackGoesToTheCrawlHoldingLeastThenInTurn) {
    auto budget = std::make_shared<BodyBudget>(10);
    const int crawlA = 0, crawlB = 0;
    Grants g;
    budget->force(6);
    auto bodyA = budget->hold(6, &crawlA);
    auto workA = budget->ask(BodyBudget::Step::Work, 3, &crawlA, g.to("work A"));
    ASSERT_TRUE(g.given("work A")) << "fits: given at once";
    auto first = budget->ask(BodyBudget::Step::ReadBack, 4, &crawlA, g.to("read-back A"));
    auto second = budget->ask(BodyBudget::Step::ReadBack, 5, &crawlA, g.to("second read-back A"));
    auto other = budget->ask(BodyBudget::Step::ReadBack, 2, &crawlB, g.to("read-back B"));
    EXPECT_EQ(g.order.size(), 1u) << "nobody fits, and something is held";
    EXPECT_FALSE(budget->take(1)) << "a body arriving takes nothing while others wait";

    g.release("work A"); // 3 given back: B, holding nothing, comes before A's earlier waiters
    ASSERT_EQ(g.order, (std::vector<QString>{"work A", "read-back B"}));
    // Only A waits now: a crawl holding less than A takes bytes arriving where they fit; A's own go aside.
    const int crawlC = 0;
    EXPECT_TRUE(budget->take(1, &crawlC));
    budget->give(1);
    EXPECT_FALSE(budget->take(1, &crawlA));
    bodyA.reset(); // 6 more: A's waiters, in the order they came
    ASSERT_EQ(g.order, (std::vector<QString>{"work A", "read-back B", "read-back A"}));
    g.release("read-back B");
    EXPECT_EQ(g.order.back(), "second read-back A");
    g.releaseAll();
    EXPECT_EQ(budget->used(), 0);
    EXPECT_EQ(budget->waiting(), 0);
    EXPECT_TRUE(budget->take(1));
}

TEST(BodyBudgetQueue, RoomGoesToThePausedBodyWithTheLeastLeftToBringAndNobodyElseMovesPlace) {
    // Paused bodies that share the budget half-arrived: room given back goes where it lets a body end.
    auto budget = std::make_shared<BodyBudget>(10);
    const int crawl = 0;
    Grants g;
    budget->force(10);
    auto held = budget->hold(10, &crawl); // nobody is let past the limit
    auto readBack = budget->ask(BodyBudget::Step::ReadBack, 2, &crawl, g.to("read-back"));
    auto unknown = budget->ask(BodyBudget::Step::Arrive, 2, &crawl, g.to("unknown length"));
    auto far = budget->ask(BodyBudget::Step::Arrive, 2, &crawl, g.to("8 left"), 8);
    auto near = budget->ask(BodyBudget::Step::Arrive, 2, &crawl, g.to("2 left"), 2);
    auto near2 = budget->ask(BodyBudget::Step::Arrive, 2, &crawl, g.to("2 left, later"), 2);
    held.reset();
    EXPECT_EQ(g.order,
              (std::vector<QString>{"read-back", "2 left", "2 left, later", "8 left", "unknown length"}));
    g.releaseAll();
}

TEST(BodyBudgetQueue, TheLimitLocksNobodyOutAndAWaiterThatLeavesIsNeverServed) {
    auto budget = std::make_shared<BodyBudget>(10);
    const int crawl = 0;
    Grants g;
    // A page's work larger than the whole budget runs when no other work holds room; a second waits.
    budget->force(8);
    auto body = budget->hold(8, &crawl);
    auto big = budget->ask(BodyBudget::Step::Work, 40, &crawl, g.to("big work"));
    ASSERT_TRUE(g.given("big work"));
    EXPECT_EQ(budget->working(), 1);
    auto next = budget->ask(BodyBudget::Step::Work, 40, &crawl, g.to("next work"));
    auto gone = budget->ask(BodyBudget::Step::ReadBack, 1, &crawl, g.to("gone"));
    gone.reset();
    EXPECT_FALSE(g.given("next work"));
    g.release("big work");
    EXPECT_TRUE(g.given("next work")) << "served once the other work let its room go";
    g.releaseAll();
    body.reset();

    // Bodies still arriving fill the budget; their transfers cannot go on into files and pause. One at a
    // time goes past the limit, until its body ends.
    budget->force(10);
    auto paused1 = budget->ask(BodyBudget::Step::Arrive, 2, &crawl, g.to("paused 1"));
    auto paused2 = budget->ask(BodyBudget::Step::Arrive, 2, &crawl, g.to("paused 2"));
    ASSERT_TRUE(g.given("paused 1"));
    EXPECT_TRUE(g.holds["paused 1"]) << "the overdraft";
    EXPECT_FALSE(g.given("paused 2"));
    EXPECT_EQ(budget->arriving(), 12);
    // Its body ends: held now, the overdraft given back; the next waits for room, not for the overdraft.
    auto whole = budget->hold(12, &crawl);
    g.release("paused 1");
    EXPECT_FALSE(g.given("paused 2"));
    // A body read back waits while another is held, and comes when none is, however large.
    auto readBack = budget->ask(BodyBudget::Step::ReadBack, 30, &crawl, g.to("read-back"));
    EXPECT_FALSE(g.given("read-back"));
    whole.reset();
    EXPECT_TRUE(g.given("paused 2")) << "fits now";
    EXPECT_TRUE(g.given("read-back"));
    EXPECT_FALSE(g.holds["paused 2"]) << "within the limit: no overdraft";
}

TEST(BodyBudgetQueue, NothingLargeGoesPastTheLimitWhileABodyArrivingHasRoomToEnd) {
    // Bodies of known length take, or are given, all they still have to bring: those in memory end by
    // themselves, and while one does, neither a paused body nor a read-back of a large page is let past the
    // limit. So a page's body is not past the limit when its re-linking goes past it: the budget's most is
    // the limit, one re-linking and one small body, not the limit, a page past it and its re-linking.
    constexpr qint64 kMb = 1024 * 1024;
    constexpr qint64 kLimit = 100 * kMb;
    constexpr qint64 kPage = 40 * kMb;
    constexpr qint64 kUnknown = kLimit - 2 * kPage; // a body of unknown length
    constexpr qint64 kSmall = kMb / 2;
    const qint64 relink = BodyBudget::relinkRoom(kPage, false);
    auto budget = std::make_shared<BodyBudget>(kLimit);
    const int crawl = 0;
    Grants g;
    qint64 most = 0;
    const auto look = [&] { most = std::max(most, budget->used()); };
    ASSERT_TRUE(budget->take(kPage, &crawl, true));
    ASSERT_TRUE(budget->take(kPage, &crawl, true));
    EXPECT_FALSE(budget->take(kPage, &crawl, true)) << "all or nothing: not a part of a body";
    ASSERT_TRUE(budget->take(kUnknown, &crawl));
    EXPECT_EQ(budget->ending(), 2);
    auto paused = budget->ask(BodyBudget::Step::Arrive, kPage, &crawl, g.to("paused"), kPage, true);
    auto readBack = budget->ask(BodyBudget::Step::ReadBack, kPage, &crawl, g.to("read-back"));
    EXPECT_TRUE(g.order.empty()) << "bodies arriving will end and make room";
    // A small body goes past the limit all the same: it costs no more than its bytes.
    auto small = budget->ask(BodyBudget::Step::Arrive, kSmall, &crawl, g.to("small"), kSmall);
    look();
    ASSERT_TRUE(g.given("small"));
    EXPECT_TRUE(g.holds["small"]) << "the overdraft";
    g.release("small");
    budget->give(kSmall);
    // The first body ends: held for its page's work, whose re-linking then goes past the limit, alone.
    auto first = budget->hold(kPage, &crawl);
    budget->ended();
    auto relinkFirst = budget->ask(BodyBudget::Step::Relink, relink, &crawl, g.to("re-link 1"));
    look();
    ASSERT_TRUE(g.given("re-link 1"));
    // The second ends, and its page waits for the first's re-linking; nobody else goes past the limit.
    auto second = budget->hold(kPage, &crawl);
    budget->ended();
    auto relinkSecond = budget->ask(BodyBudget::Step::Relink, relink, &crawl, g.to("re-link 2"));
    look();
    EXPECT_EQ(g.order, (std::vector<QString>{"small", "re-link 1"}));
    EXPECT_EQ(budget->ending(), 0);
    // The first page is saved: the paused body is given all it still has to bring, within the limit, and
    // the second page's re-linking comes past it.
    first.reset();
    g.release("re-link 1");
    look();
    EXPECT_TRUE(g.given("paused"));
    EXPECT_FALSE(g.holds["paused"]) << "within the limit: no overdraft";
    EXPECT_TRUE(g.given("re-link 2"));
    EXPECT_EQ(budget->ending(), 1);
    second.reset();
    g.release("re-link 2");
    look();
    EXPECT_TRUE(g.given("read-back")) << "fits now";
    EXPECT_LE(most, kLimit + relink);
    // The body of unknown length pauses: it goes past the limit only once nothing is held and no body
    // arriving can end.
    auto unknown = budget->ask(BodyBudget::Step::Arrive, 90 * kMb, &crawl, g.to("unknown length"));
    g.release("read-back");
    EXPECT_FALSE(g.given("unknown length")) << "the body given room will end";
    auto third = budget->hold(kPage, &crawl);
    budget->ended();
    EXPECT_FALSE(g.given("unknown length")) << "a page is held";
    third.reset();
    ASSERT_TRUE(g.given("unknown length"));
    EXPECT_TRUE(g.holds["unknown length"]) << "the overdraft";
    g.releaseAll();
    budget->give(kUnknown + 90 * kMb);
    EXPECT_EQ(budget->used(), 0);
    EXPECT_EQ(budget->ending(), 0);
}

TEST(BodyBudgetQueue, APagesWorkTakesItsCleanUpsRoomAndItsReLinkingAsksOnlyWhereNotCovered) {
    constexpr qint64 kMb = 1024 * 1024;
    struct Case {
        qint64 bytes;
        bool toUtf8, relinkBeside;
        qint64 room;
        bool coveredAfter; // the re-linking after the scans needs no room of its own
    } cases[] = {
        {kMb - 1, true, false, 0, true}, // small: no room asked
        {kMb - 1, false, false, 0, true},
        {30 * kMb, true, false, 120 * kMb, true}, // brought into UTF-8, then re-linked in the same room
        {4 * kMb, false, true, 10 * kMb, true},   // re-linked beside the scans: its copies begin at once
        {30 * kMb, false, false, 0, false},       // cleaned in place: its re-linking asks where it copies
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BodyBudget::workRoom(c.bytes, c.toUtf8, c.relinkBeside), c.room) << c.bytes;
        EXPECT_EQ(BodyBudget::relinkCovered(c.bytes, c.toUtf8, c.relinkBeside, false), c.coveredAfter)
            << c.bytes;
        EXPECT_EQ(BodyBudget::relinkCovered(c.bytes, c.toUtf8, c.relinkBeside, c.relinkBeside),
                  c.coveredAfter)
            << c.bytes;
    }
}

TEST(BodyBudgetQueue, ABodyOfKnownLengthAsksForAllItBringsUpToHalfTheBudgetAPausedOneForMoreThanItsPiece) {
    constexpr qint64 kMb = 1024 * 1024;
    const BodyBudget budget(128 * kMb);
    struct Case {
        const char* what;
        qint64 bytes, rest, left;
        bool paused;
        qint64 asked;
        bool whole;
    } cases[] = {
        {"known, within half", 64 * 1024, 64 * kMb, 64 * kMb, false, 64 * kMb, true},
        {"known, past half", 64 * 1024, 64 * kMb + 1, 64 * kMb + 1, false, 64 * 1024, false},
        {"unknown length", 64 * 1024, -1, -1, false, 64 * 1024, false},
        {"rest below the piece", 64 * 1024, 1024, 1024, false, 64 * 1024, false},
        {"paused, known within half", 64 * 1024, 10 * kMb, 12 * kMb, true, 10 * kMb, true},
        {"paused, unknown length", 64 * 1024, -1, -1, true, kMb, false},
        {"paused, piece over 1 MB", 3 * kMb, -1, -1, true, 3 * kMb, false},
        {"paused, past half: a quarter", 64 * 1024, 100 * kMb, 100 * kMb, true, 32 * kMb, false},
        {"paused, past half, a file aside", 64 * 1024, 70 * kMb, 20 * kMb, true, 20 * kMb, false},
    };
    for (const Case& c : cases) {
        const BodyBudget::BodyAsk ask = budget.bodyAsk(c.bytes, c.rest, c.left, c.paused);
        EXPECT_EQ(ask.bytes, c.asked) << c.what;
        EXPECT_EQ(ask.whole, c.whole) << c.what;
    }
}

TEST(BodyBudgetQueue, AReLinkingWaitsForRoomKeepingItsHoldsAndIsNeverLockedOutByThem) {
    auto budget = std::make_shared<BodyBudget>(10);
    const int crawlA = 0, crawlB = 0;
    Grants g;
    // Two pages hold their bodies, one its work too: the budget is full.
    budget->force(8);
    auto bodyA = budget->hold(4, &crawlA);
    auto bodyB = budget->hold(4, &crawlB);
    auto workA = budget->ask(BodyBudget::Step::Work, 2, &crawlA, g.to("work A"));
    ASSERT_TRUE(g.given("work A"));
    // A's re-linking goes past the limit: no other re-linking holds room, and A's own work does not count.
    auto relinkA = budget->ask(BodyBudget::Step::Relink, 5, &crawlA, g.to("relink A"));
    ASSERT_TRUE(g.given("relink A"));
    EXPECT_EQ(budget->relinking(), 1);
    // B's waits, holding its body, until A's lets its room go.
    auto relinkB = budget->ask(BodyBudget::Step::Relink, 5, &crawlB, g.to("relink B"));
    EXPECT_FALSE(g.given("relink B"));
    g.release("relink A");
    EXPECT_TRUE(g.given("relink B"));
    g.releaseAll();
    bodyA.reset();
    bodyB.reset();
    EXPECT_EQ(budget->used(), 0);
    EXPECT_EQ(budget->relinking(), 0);
    EXPECT_EQ(budget->working(), 0);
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

namespace {

// A crawl of its own on engine: workers connections over one queue, started from start.
struct TestCrawl {
    TestQueueHost host;
    std::vector<std::unique_ptr<HTTP_Socket>> pool;
    std::unique_ptr<HTTP_Timer> dispatch;
    QElapsedTimer clock;

    TestCrawl(CrawlEngine& engine, const QString& start, int workers, const QString& downloads) {
        for (int i = 0; i < workers; ++i) {
            pool.push_back(std::make_unique<HTTP_Socket>(start, i, &host.handler, appLogEnvironment(engine)));
            HTTP_Socket& w = *pool.back();
            w.PagePool = nullptr; // the engine's own pool, as in the application
            editSettings(w, [&](CrawlSettings& prefs) {
                prefs.Prefs_LogTransactions = 0;
                prefs.Prefs_Download_Path = downloads;
                prefs.Prefs_Relink = 1;
                prefs.Prefs_TimeOut = 120;
            });
            giveTypeMap(w);
            w.Init();
            host.workers.append(&w);
        }
        host.highestWorkerNumber = workers - 1;
        host.addStartRow(start, pool[0]->CurrentReferer);
    }
    void start() {
        clock.start();
        dispatch = std::make_unique<HTTP_Timer>(&host, 20, 2);
        pool[0]->HTTP_SetSecurity();
        pool[0]->isLocked = true;
        pool[0]->Connect();
    }
    ~TestCrawl() {
        dispatch.reset();
        for (auto& w : pool)
            w->Disconnect();
    }
};

// How many of the files named like pattern under folder hold what expected gives for their name.
int wholeFiles(const QString& folder, const QString& pattern,
               const std::function<QByteArray(const QString& name)>& expected) {
    QDirIterator files(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    int whole = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        whole += file.open(QIODevice::ReadOnly) && file.readAll() == expected(QFileInfo(file).fileName());
    }
    return whole;
}

} // namespace

TEST_P(Budget, PagesWhoseWorkNeedsMoreThanTheBudgetAreAllSavedReLinked) {
    // Each page's body alone passes the budget, and its work copies it again: the works take turns. Where
    // the localization brings pages into UTF-8, a page's clean-up takes four times its size, and its
    // re-linking follows in the same room: the page never waits for itself. Otherwise a page re-linked
    // after its scans (every other one, too large to be re-linked beside them) asks for its re-linking's
    // room only once it finds an address to change, and waits for it holding its body.
    constexpr int kPages = 6;
    constexpr qsizetype kPageBytes = 3 * 1024 * 1024;
    constexpr qsizetype kLargePageBytes = 9 * 1024 * 1024;
    constexpr qint64 kBudget = 7 * 1024 * 1024;
    QHash<QString, QByteArray> served;
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        QByteArray index = "<html><body>";
        for (int i = 0; i < kPages; ++i) {
            const QString name = QStringLiteral("page-%1.html").arg(i);
            served.insert(name, rootLinkedPage(i, kPages, i % 2 ? kLargePageBytes : kPageBytes));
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
    for (const bool toUtf8 : {false, true}) {
        SCOPED_TRACE(toUtf8 ? "brought into UTF-8" : "as received");
        if (toUtf8) {
            LocalizedText::installTranslation(
                QStringLiteral("ja"), {{QStringLiteral("Version.kLanguageCode"), QStringLiteral("JP")}});
            LocalizedText::setCurrentLanguage(QStringLiteral("ja"));
        }
        const auto language = qScopeGuard([toUtf8] {
            if (!toUtf8) return;
            LocalizedText::resetCurrentLanguage();
            LocalizedText::removeTranslation(QStringLiteral("ja"));
        });
        CrawlEngine engine(budgetOptions(GetParam(), kBudget, 64 * 1024 * 1024));
        QTemporaryDir downloads;
        auto crawl = std::make_unique<TestCrawl>(engine, server.url("/index.html"), kPages, downloads.path());
        qint64 mostUsed = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&] { mostUsed = qMax(mostUsed, engine.bodyBudget()->used()); });
        watch.start(1);
        crawl->start();
        ASSERT_TRUE(waitFor([&] { return crawl->host.crawlOver; }, 60000))
            << "a page's work waits for room forever";
        watch.stop();
        EXPECT_EQ(wholeFiles(downloads.path(), QStringLiteral("page-*.html"),
                             [&](const QString& name) {
                                 QByteArray expected = served.value(name);
                                 return expected.replace("\"/page-", "\"page-");
                             }),
                  kPages)
            << "each page saved whole and re-linked";
        crawl.reset();
        EXPECT_EQ(engine.bodyBudget()->used(), 0) << "every page's room given back";
        EXPECT_EQ(engine.bodyBudget()->working(), 0);
        EXPECT_EQ(engine.bodyBudget()->waiting(), 0);
        EXPECT_EQ(engine.bodyBudget()->relinking(), 0);
        // The budget, one body let in alone, the one page's work and one re-linking that may go past the
        // budget, and what each connection may take of a small answer before it is told where the body
        // goes.
        const qint64 work = std::max(BodyBudget::workRoom(kPageBytes, toUtf8, true),
                                     BodyBudget::workRoom(kLargePageBytes, toUtf8, false)) +
                            BodyBudget::relinkRoom(kLargePageBytes, false);
        EXPECT_LE(mostUsed, kBudget + kLargePageBytes + work + kPages * 256 * 1024);
    }
}

TEST_P(Budget, ABodyThatFindsNoRoomInMemoryNorAsideWaitsForRoomAndArrivesWhole) {
    // The folder for bodies set aside cannot be written, or fills while they are written there (each file
    // can grow to a few megabytes only): a body that finds no room pauses its transfer until room is given
    // back, rather than growing memory past the budget or failing; what it had set aside comes back into
    // memory then, and its file goes. The process grows by the budget, one body past it and what each
    // paused transfer's client holds, no more: far less than the bodies together.
    constexpr int kBodies = 12;
    constexpr qint64 kBodyBytes = 6 * 1024 * 1024;
    constexpr qint64 kBudget = 8 * 1024 * 1024;
    // Each body is checked and let go as it arrives: its room goes back to those who wait.
    struct Checker : EndRecorder {
        bool whole = false;
        void Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) override {
            whole = status == 200 && content.size() == kBodyBytes &&
                    content.at(kBodyBytes - 1) == ScriptedHttpServer::generatedByte(kBodyBytes - 1) &&
                    content.at(kBodyBytes / 2) == ScriptedHttpServer::generatedByte(kBodyBytes / 2);
            TakeContent(content); // gone here, not kept
            done = true;
        }
    };
    ScriptedServerThread server([](ScriptedHttpServer& s) {
        auto page = htmlScript();
        page.generatedBytes = kBodyBytes;
        s.route("/page.html", page);
    });
    ASSERT_TRUE(server.begin());
    // Files set aside have hidden names.
    constexpr QDir::Filters kEveryName = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    for (const bool fills : {false, true}) {
        SCOPED_TRACE(fills ? "the folder fills" : "no folder can be made");
        QTemporaryDir temporary;
        const QString aside = fills ? temporary.path() : unmakeableFolder(temporary);
        ASSERT_FALSE(aside.isEmpty());
        std::optional<FileSizeLimit> full;
        if (fills) full.emplace(3 * 1024 * 1024);
        CrawlEngine engine(budgetOptions(GetParam(), kBudget, 64 * 1024 * 1024));
        std::vector<std::unique_ptr<Checker>> group;
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1);
        peak.close();
        const qint64 startKb = statusKb("VmRSS:");
        for (int i = 0; i < kBodies; ++i) {
            group.push_back(std::make_unique<Checker>());
            group.back()->setEnvironment(appLogEnvironment(engine));
            group.back()->sink.folder = aside;
            group.back()->send("GET", server.url("/page.html"), 30);
        }
        qint64 mostUsed = 0;
        bool wentAside = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            mostUsed = qMax(mostUsed, engine.bodyBudget()->used());
            if (fills && !wentAside) wentAside = !QDir(aside).isEmpty(kEveryName);
        });
        watch.start(1);
        ASSERT_TRUE(waitFor(
            [&] { return std::all_of(group.begin(), group.end(), [](auto& f) { return f->done; }); }, 60000));
        watch.stop();
        full.reset();
        const qint64 grownMb = (statusKb("VmHWM:") - startKb) / 1024;
        for (const auto& f : group)
            EXPECT_TRUE(f->whole) << f->line.toStdString();
        if (fills) {
            EXPECT_TRUE(wentAside) << "no body was set aside";
        }
        // The budget, one body past it, and what each transfer holds before it is told where its body goes.
        EXPECT_LE(mostUsed, kBudget + kBodyBytes + 2 * 1024 * 1024 + kBodies * 1024 * 1024);
        // Qt's client reads on threads of its own, whose heaps keep what they freed: there the budget's
        // count above is the measure.
        if (!kHeapOfItsOwn && !GetParam()) {
            // Each paused transfer's client holds its read buffer and one piece read before the pause.
            const qint64 heldByClients = kBodies * (1024 + 256) * 1024;
            EXPECT_LT(grownMb, (kBudget + kBodyBytes + heldByClients) / (1024 * 1024) + 24)
                << "MB the process grew by";
        }
        group.clear();
        EXPECT_EQ(engine.bodyBudget()->used(), 0);
        EXPECT_EQ(engine.bodyBudget()->waiting(), 0);
        EXPECT_EQ(engine.bodyBudget()->ending(), 0);
        if (fills) {
            EXPECT_TRUE(QDir(aside).isEmpty(kEveryName)) << "a file set aside was left";
        }
    }
}

TEST_P(Budget, ATransferPausedForRoomIsNotTimedOutWhileItWaits) {
    // The transfer's own time limit is for a silent server: a body paused for room in memory (none in the
    // budget, none for setting it aside) waits past it and arrives whole once room is given.
    constexpr qint64 kBodyBytes = 3 * 1024 * 1024;
    ScriptedServerThread server([](ScriptedHttpServer& s) {
        auto page = htmlScript();
        page.generatedBytes = kBodyBytes;
        s.route("/page.html", page);
    });
    ASSERT_TRUE(server.begin());
    QTemporaryDir temporary;
    QFile blocker(temporary.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    constexpr qint64 kBudget = 4 * 1024 * 1024;
    CrawlEngine engine(budgetOptions(GetParam(), kBudget, 64 * 1024 * 1024));
    // Another crawl's page holds the whole budget until the test lets it go.
    const int otherCrawl = 0;
    BodyBudget::HoldPtr other;
    const auto place =
        engine.bodyBudget()->ask(BodyBudget::Step::Work, kBudget, &otherCrawl,
                                 [&other](BodyBudget::HoldPtr hold) { other = std::move(hold); });
    ASSERT_TRUE(other);
    EndRecorder f;
    f.setEnvironment(appLogEnvironment(engine));
    f.sink.folder = blocker.fileName() + QStringLiteral("/aside"); // no folder can be made
    f.send("GET", server.url("/page.html"), 1);
    ASSERT_TRUE(waitFor([&] { return engine.bodyBudget()->waiting() == 1; }, 20000))
        << "the body never waited";
    spin(2500); // more than twice the time limit
    EXPECT_FALSE(f.done) << f.line.toStdString();
    other.reset();
    ASSERT_TRUE(waitFor([&] { return f.done; }, 20000));
    ASSERT_EQ(f.body.size(), kBodyBytes) << f.line.toStdString();
    EXPECT_EQ(f.body.right(1).at(0), ScriptedHttpServer::generatedByte(kBodyBytes - 1));
}

TEST_P(Budget, AnotherCrawlsPagesArriveInTheirTurnBesideACrawlOfLargePages) {
    // Crawl A (many pages of 3 MB, each re-linked) keeps the budget full; crawl B (three pages of 1.5 MB)
    // starts in the same engine meanwhile. B's pages take their share of the room as it is given back:
    // B ends long before A, however many of A's pages wait. Its times alone and beside A are printed.
    constexpr int kPagesA = 24;
    constexpr int kPagesB = 3;
    QHash<QString, QByteArray> served;
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        for (const auto& [crawl, pages, bytes] :
             {std::tuple{QByteArray("a"), kPagesA, qsizetype(3 * 1024 * 1024)},
              std::tuple{QByteArray("b"), kPagesB, qsizetype(1536 * 1024)}}) {
            QByteArray index = "<html><body>";
            for (int i = 0; i < pages; ++i) {
                const QByteArray name = crawl + "-" + QByteArray::number(i) + ".html";
                QByteArray page = rootLinkedPage(i, pages, bytes);
                page.replace("\"/page-", "\"/" + crawl + "-");
                served.insert(QString::fromLatin1(name), page);
                s.page("/" + name, page);
                index += "<a href=\"" + name + "\">p</a>\n";
            }
            s.page("/" + crawl + ".html", index + "</body></html>");
        }
    });
    ASSERT_TRUE(server.begin());
    CrawlEngine engine(budgetOptions(GetParam(), 8 * 1024 * 1024, 64 * 1024 * 1024));
    const auto expected = [&](const QString& name) {
        QByteArray page = served.value(name);
        return page.replace("\"/b-", "\"b-");
    };

    QTemporaryDir aloneFolder;
    qint64 aloneMs = 0;
    {
        TestCrawl alone(engine, server.url("/b.html"), kPagesB, aloneFolder.path());
        alone.start();
        ASSERT_TRUE(waitFor([&] { return alone.host.crawlOver; }, 30000));
        aloneMs = alone.clock.elapsed();
    }
    EXPECT_EQ(wholeFiles(aloneFolder.path(), QStringLiteral("b-*.html"), expected), kPagesB);

    QTemporaryDir foldersA, foldersB;
    TestCrawl a(engine, server.url("/a.html"), 8, foldersA.path());
    a.start();
    // A has its pages waiting for room before B begins.
    ASSERT_TRUE(waitFor([&] { return engine.bodyBudget()->waiting() > 0 || a.host.crawlOver; }, 30000));
    TestCrawl b(engine, server.url("/b.html"), kPagesB, foldersB.path());
    b.start();
    ASSERT_TRUE(waitFor([&] { return b.host.crawlOver; }, 60000));
    const qint64 besideMs = b.clock.elapsed();
    const qint64 doneA = a.host.doneRows() - 1;
    EXPECT_FALSE(a.host.crawlOver) << "B waited for all of A";
    EXPECT_EQ(wholeFiles(foldersB.path(), QStringLiteral("b-*.html"), expected), kPagesB);
    ASSERT_TRUE(waitFor([&] { return a.host.crawlOver; }, 120000));
    std::printf("crawl B alone %lld ms, beside crawl A %lld ms (A had %lld of %d pages done)\n",
                static_cast<long long>(aloneMs), static_cast<long long>(besideMs),
                static_cast<long long>(doneA), kPagesA);
}

INSTANTIATE_TEST_SUITE_P(Transport, Budget, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("QtClient") : std::string("CurlClient");
                         });

namespace {

// A crawl of fifteen workers on the run's engine (its own budget and page limit), the pages worked on by
// its pool, over the pages of a server on a thread of its own (one row each, linked from an index): how
// many rows end done and how many failed, how long it took, the peak memory of the process and the
// longest time the event loop was held.
struct LoadFigures {
    qint64 done = 0;
    qint64 failed = 0;
    qint64 tooLarge = 0;
    qint64 savedMb = 0;
    qint64 peakMb = 0;
    qint64 longestStallMs = 0;
    qint64 seconds = 0;
    bool over = false;
};

struct LoadCrawl {
    std::vector<ScriptedHttpServer::Script> pages;
    int timeOutSeconds = 120;
    // Where bodies that find no room in memory go (empty: the run's folder, or the folder
    // HV_LOAD_TEMPORARY_FOLDER names, e.g. a small file system that fills).
    QString temporaryFolder = qEnvironmentVariable("HV_LOAD_TEMPORARY_FOLDER");
    int stopAfterMs = 300000;
    // The engine the workers run on (none: the run's own).
    CrawlEngine* engine = nullptr;
};

LoadFigures crawlFifteen(const LoadCrawl& crawl) {
    constexpr int kWorkers = 15;
    ScriptedServerThread server([&](ScriptedHttpServer& s) {
        QByteArray index = "<html><body>";
        for (size_t i = 0; i < crawl.pages.size(); ++i) {
            s.route("/page-" + QByteArray::number(qint64(i)) + ".html", crawl.pages[i]);
            index += "<a href=\"page-" + QByteArray::number(qint64(i)) + ".html\">p</a>\n";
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
        if (crawl.engine) w.setEnvironment(appLogEnvironment(*crawl.engine));
        editSettings(w, [&](CrawlSettings& prefs) {
            prefs.Prefs_TimeOut = crawl.timeOutSeconds;
            if (!crawl.temporaryFolder.isEmpty()) prefs.Folder_TemporaryFiles = crawl.temporaryFolder;
        });
        w.Init();
        host.workers.append(&w);
    }
    host.highestWorkerNumber = kWorkers - 1;
    host.addStartRow(start, pool[0]->CurrentReferer);

    LoadFigures figures;
    QElapsedTimer clock;
    clock.start();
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
    figures.over = waitFor([&] { return host.crawlOver; }, crawl.stopAfterMs);
    figures.seconds = clock.elapsed() / 1000;
    watch.stop();
    figures.peakMb = statusKb("VmHWM:") / 1024;
    figures.done = host.doneRows() - 1;
    figures.failed = host.errorCount;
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
    std::printf(
        "%s: %s in %lld s, %lld pages done, %lld failed, %lld too large, %lld MB saved, peak %lld MB, "
        "longest stall %lld ms\n",
        name, f.over ? "over" : "still running", static_cast<long long>(f.seconds),
        static_cast<long long>(f.done), static_cast<long long>(f.failed), static_cast<long long>(f.tooLarge),
        static_cast<long long>(f.savedMb), static_cast<long long>(f.peakMb),
        static_cast<long long>(f.longestStallMs));
}

} // namespace

// Measures, each run alone (the peak is the process's): --gtest_also_run_disabled_tests.
TEST(TransportBudgetLoad, DISABLED_FifteenPagesOfSixtyMegabytes) {
    auto page = htmlScript();
    page.generatedBytes = 60LL * 1024 * 1024;
    LoadCrawl crawl;
    crawl.pages = std::vector(15, page);
    const LoadFigures f = crawlFifteen(crawl);
    print("15 x 60 MB pages", f);
    EXPECT_EQ(f.done, 15);
}

namespace {
// 79 pages, every eighth a holder of holderBytes that sends all but its last tail bytes and then a byte
// every trickleMs; the others pages of pageBytes. No body can be set aside.
LoadCrawl besideTricklingHolders(qint64 holderBytes, qint64 tail, int trickleMs, qint64 pageBytes,
                                 const QTemporaryDir& temporary) {
    auto holder = htmlScript();
    holder.generatedBytes = holderBytes;
    holder.trickleFrom = holderBytes - tail;
    holder.trickleMs = trickleMs;
    auto page = htmlScript();
    page.generatedBytes = pageBytes;
    LoadCrawl crawl;
    for (int i = 0; i < 79; ++i)
        crawl.pages.push_back(i % 8 == 3 ? holder : page);
    crawl.temporaryFolder = unmakeableFolder(temporary);
    return crawl;
}
} // namespace

TEST(TransportBudgetLoad, DISABLED_PagesBesideTricklingHoldersWithNoFolderAside) {
    // Servers hold ten 40 MB pages by sending all but their last megabyte and then a byte every 2 s; 69
    // pages of 1 MB come beside them; no body can be set aside. The crawl ends: the holders' rows are given
    // up.
    QTemporaryDir temporary;
    constexpr qint64 kMb = 1024 * 1024;
    LoadCrawl crawl = besideTricklingHolders(40 * kMb, kMb, 2000, kMb, temporary);
    crawl.timeOutSeconds = 10;
    crawl.stopAfterMs = 600000;
    const LoadFigures f = crawlFifteen(crawl);
    print("79 pages beside trickling holders", f);
    EXPECT_TRUE(f.over);
}

// The crawl of trickling holders above, scaled down (a budget of 12 MB, holders of 4 MB, time-outs of a
// second), on each client: every small page arrives, and the crawl ends once the holders' rows have had
// their tries, however many of them wait for room at once (it is stopped, not over, if it hangs).
class TricklingHolders : public ::testing::TestWithParam<bool> {};

TEST_P(TricklingHolders, EveryPageThatCanArriveDoesAndTheCrawlEndsSoon) {
    constexpr qint64 kMb = 1024 * 1024;
    CrawlEngine::Options options = budgetOptions(GetParam(), 12 * kMb, 64 * kMb);
    options.pagesAhead = false;
    CrawlEngine engine(options);
    QTemporaryDir temporary;
    LoadCrawl crawl = besideTricklingHolders(4 * kMb, kMb / 10, 300, kMb / 10, temporary);
    crawl.timeOutSeconds = 1;
    crawl.stopAfterMs = 120000;
    crawl.engine = &engine;
    const LoadFigures f = crawlFifteen(crawl);
    print("79 pages beside trickling holders, scaled", f);
    EXPECT_TRUE(f.over);
    EXPECT_EQ(f.failed, 10) << "the holders' rows, and none other";
    EXPECT_EQ(f.done, 79);
}

INSTANTIATE_TEST_SUITE_P(Clients, TricklingHolders, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "QtClient" : "CurlClient");
                         });

TEST(TransportBudgetLoad, DISABLED_FifteenEndlessPages) {
    auto page = htmlScript();
    page.generatedBytes = ScriptedHttpServer::Script::kEndless;
    page.chunked = true;
    LoadCrawl crawl;
    crawl.pages = std::vector(15, page);
    crawl.stopAfterMs = 120000;
    const LoadFigures f = crawlFifteen(crawl);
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

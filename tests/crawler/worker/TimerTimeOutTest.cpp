// The per-worker time-out: retries of a silent row, giving it up, and what does not time out.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/BodyBudget.h"
#include "crawler/worker/HTTP_TimeOut.h"

#include <gtest/gtest.h>

namespace {
struct TimeOutFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
        ScriptedHttpServer::Script silent;
        silent.silent = true;
        server.route("/silent", silent);
    }
    // Worker 2 on a queue of one row, started so that it fetches that row.
    std::unique_ptr<HTTP_Socket> start(const QByteArray& path) {
        host.addRow(server.url(QString::fromLatin1(path)));
        auto w = makeWorker(host, server.url("/"), 2, downloads.path());
        host.workers = {nullptr, nullptr, w.get()};
        w->isLocked = true;
        w->Connect();
        return w;
    }
    ScriptedHttpServer server;
    QTemporaryDir downloads;
    TestQueueHost host;
};
} // namespace

TEST_F(TimeOutFixture, ASilentRowIsRetriedThreeTimesThenGivenUp) {
    auto w = start("/silent");
    ASSERT_TRUE(waitFor([&] { return server.hits("/silent") == 1; }));
    for (int i = 1; i <= 3; ++i) {
        host.cellWrites.clear();
        ASSERT_TRUE(w->isRequestOutstanding());
        w->HTTPTimeOut->_CallAction();
        SCOPED_TRACE(i);
        EXPECT_EQ(host.cell(0, 14), QString::number(i));
        EXPECT_EQ(host.rows[0].picture, "IconAlert");
        EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:4=Retry #%1").arg(i)));
        EXPECT_EQ(host.cell(0, 15), "2"); // sent again by the same worker
        EXPECT_TRUE(waitFor([&] { return server.hits("/silent") == i + 1; }));
    }
    w->HTTPTimeOut->_CallAction();
    EXPECT_EQ(host.cell(0, 14), "4");
    EXPECT_EQ(host.cell(0, 3), "Timeout");
    EXPECT_EQ(host.cell(0, 4), "[Timeout]");
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host.errorCount, 1);
    EXPECT_TRUE(host.progress.contains("Timeout"));
    EXPECT_FALSE(w->isLocked); // nothing left: the worker closed
    EXPECT_FALSE(w->isRequestOutstanding());
}

TEST_F(TimeOutFixture, AWorkerWithoutARequestIsNotTimedOut) {
    host.addRow("http://h.test/seed");
    host.setCell(0, 15, Multilingua::kDone());
    auto idle = makeWorker(host, "http://h.test/seed", 1);
    idle->HTTPTimeOut->_CallAction();
    EXPECT_TRUE(host.cellWrites.isEmpty());
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_TRUE(host.rows[0].picture.isEmpty());
}

TEST_F(TimeOutFixture, TheWatchFollowsTheWorkersSettingAndEndsWithItsRun) {
    host.addRow(server.url("/silent"));
    auto w = makeWorker(host, server.url("/"), 1);
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_TimeOut = 45; });
    w->isLocked = true;
    w->Connect();
    EXPECT_EQ(w->HTTPTimeOut->Mode(), 1);
    EXPECT_EQ(w->HTTPTimeOut->Period(), 45000);
    w->HTTP_Close();
    EXPECT_EQ(w->HTTPTimeOut->Mode(), 0);
}

TEST_F(TimeOutFixture, ASlowButSteadyBodyIsNotTimedOut) {
    ScriptedHttpServer::Script slow;
    slow.headers = {{"Content-Type", "text/plain"}};
    slow.body = QByteArray(8000, 's');
    slow.pieces = 8;
    slow.pieceDelayMs = 250; // two seconds in all, a quarter second between pieces
    server.route("/slow.txt", slow);
    host.addRow(server.url("/slow.txt"));
    auto w = makeWorker(host, server.url("/"), 1, downloads.path());
    editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_TimeOut = 1; });
    w->isLocked = true;
    w->Connect();
    ASSERT_TRUE(waitFor([&] { return host.cell(0, 15) == Multilingua::kDone(); }, 8000));
    EXPECT_EQ(server.hits("/slow.txt"), 1);
    EXPECT_EQ(host.cell(0, 14), "");
    // The sent request was reported: two digits in the progress text, the plain number in the row.
    EXPECT_TRUE(host.progress.contains("[01] " + Multilingua::kWaitingForReply()));
    EXPECT_TRUE(host.cellWrites.contains("0:4=[1] " + Multilingua::kWaiting()));
    EXPECT_EQ(host.errorCount, 0);
}

TEST_F(TimeOutFixture, TheLateReplyOfARetriedRequestIsIgnored) {
    ScriptedHttpServer::Script late;
    late.headers = {{"Content-Type", "text/plain"}};
    late.body = "late";
    late.pieceDelayMs = 300;
    server.route("/late.txt", late);
    auto w = start("/late.txt");
    ASSERT_TRUE(waitFor([&] { return server.hits("/late.txt") == 1; }));
    w->HTTPTimeOut->_CallAction(); // retry: the first request is dropped
    ASSERT_TRUE(waitFor([&] { return host.cell(0, 15) == Multilingua::kDone(); }));
    spin(500);
    EXPECT_EQ(server.hits("/late.txt"), 2);
    EXPECT_EQ(host.doneRowsReported, QList<qint64>{0});
}

TEST_F(TimeOutFixture, AWaitForRoomEndsAfterThreeQuietPeriods) {
    // While its transfer is paused for room the count watches the budget: a period in which the room moved
    // (bodies arriving into free room, a page let go, a page's work under way) does not count; a trickle is
    // no sign of life. Three quiet periods, in a row or not, over all the waits of the request, give the
    // place up: the row is asked again, with why.
    constexpr qint64 kMb = 1024 * 1024;
    // Resumed: the transfer read a piece on room given, and paused again; the wait goes on.
    enum class Period { Still, Trickle, Arrivals, PageLetGo, WorkUnderWay, Resumed };
    struct Case {
        const char* name;
        std::vector<Period> periods;
        bool askedAgain; // after the last period
    } cases[] = {
        {"still", {Period::Still, Period::Still, Period::Still}, true},
        {"a trickle", {Period::Trickle, Period::Trickle, Period::Trickle}, true},
        {"arrivals between", {Period::Still, Period::Arrivals, Period::Still, Period::Arrivals}, false},
        {"quiet now and then",
         {Period::Still, Period::Arrivals, Period::Still, Period::Arrivals, Period::Still},
         true},
        {"a page let go between", {Period::Still, Period::PageLetGo, Period::Still}, false},
        {"over several waits", {Period::Still, Period::Resumed, Period::Resumed}, true},
        {"behind a page's work", std::vector(6, Period::WorkUnderWay), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestQueueHost host;
        host.addRow(server.url("/silent"));
        auto w = makeWorker(host, server.url("/"), 2, downloads.path());
        host.workers = {nullptr, nullptr, w.get()};
        w->isLocked = true;
        const int before = server.hits("/silent");
        w->Connect();
        ASSERT_TRUE(waitFor([&] { return server.hits("/silent") > before; }));
        const int hits = server.hits("/silent");
        const int crawl = 0;
        auto budget = std::make_shared<BodyBudget>(8 * kMb);
        budget->force(8 * kMb); // another crawl's bodies fill it
        w->HTTPTimeOut->Rest(budget);
        BodyBudget::HoldPtr work;
        for (const Period p : c.periods) {
            ASSERT_TRUE(w->HTTPTimeOut->isResting());
            work.reset();
            if (p == Period::Trickle) budget->arrived(100);
            if (p == Period::Arrivals) budget->arrived(64 * 1024);
            if (p == Period::PageLetGo) budget->hold(kMb, &crawl).reset();
            if (p == Period::Resumed) {
                w->HTTPTimeOut->ReadOn();
                budget->arrived(64 * 1024);
                w->HTTPTimeOut->Rest(budget);
            }
            if (p == Period::WorkUnderWay)
                budget->ask(BodyBudget::Step::Work, kMb, &crawl, [&](BodyBudget::HoldPtr h) { work = h; });
            w->HTTPTimeOut->_CallAction();
        }
        if (c.askedAgain) {
            EXPECT_FALSE(w->HTTPTimeOut->isResting());
            EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:3=No room in memory")));
            EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:4=Retry #1")));
            EXPECT_TRUE(waitFor([&] { return server.hits("/silent") == hits + 1; }));
        } else {
            EXPECT_TRUE(w->HTTPTimeOut->isResting());
            EXPECT_EQ(host.cell(0, 14), "");
            spin(50);
            EXPECT_EQ(server.hits("/silent"), hits);
        }
        w->Disconnect();
        host.workers.clear();
    }
}

TEST_F(TimeOutFixture, ARowAskedAgainForWantOfRoomGivesItsPlaceUpAtItsNextQuietPeriod) {
    // The quiet periods are the row's: asked again after giving its place up, the row gives it up at the
    // first period in which the room stands still (not while it moves), and fails after the usual retries.
    // The next row starts from none.
    ScriptedHttpServer::Script silent;
    silent.silent = true;
    server.route("/silent-next", silent);
    host.addRow(server.url("/silent"));
    auto w = start("/silent-next"); // the second row: the first is taken first
    auto budget = std::make_shared<BodyBudget>(8 * 1024 * 1024);
    budget->force(8 * 1024 * 1024); // another crawl's bodies fill it
    // One period of the request's wait: the room moved in it or stood still.
    const auto period = [&](bool moved) {
        if (moved) budget->arrived(64 * 1024);
        w->HTTPTimeOut->_CallAction();
    };
    ASSERT_TRUE(waitFor([&] { return server.hits("/silent") == 1; }));
    w->HTTPTimeOut->Rest(budget);
    period(false);
    period(false);
    period(false);
    EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:4=Retry #1")));
    ASSERT_TRUE(waitFor([&] { return server.hits("/silent") == 2; }));
    for (int retry = 2; retry <= 4; ++retry) {
        SCOPED_TRACE(retry);
        w->HTTPTimeOut->Rest(budget);
        period(true);
        EXPECT_TRUE(w->HTTPTimeOut->isResting()) << "the room moved";
        period(false);
        EXPECT_FALSE(w->HTTPTimeOut->isResting());
        if (retry <= 3) {
            EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("0:4=Retry #%1").arg(retry)));
            ASSERT_TRUE(waitFor([&] { return server.hits("/silent") == retry + 1; }));
        }
    }
    EXPECT_EQ(host.cell(0, 3), "No room in memory");
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host.errorCount, 1);

    // The worker goes on with the next row, whose wait has its three quiet periods.
    ASSERT_TRUE(waitFor([&] { return server.hits("/silent-next") == 1; }));
    host.cellWrites.clear();
    w->HTTPTimeOut->Rest(budget);
    period(false);
    period(false);
    EXPECT_TRUE(w->HTTPTimeOut->isResting());
    EXPECT_TRUE(host.cellWrites.isEmpty());
    period(false);
    EXPECT_FALSE(w->HTTPTimeOut->isResting());
    EXPECT_TRUE(host.cellWrites.contains(QStringLiteral("1:4=Retry #1")));
}

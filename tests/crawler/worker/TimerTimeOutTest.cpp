// The per-worker time-out: retries of a silent row, giving it up, and what does not time out.
#include "TransportTestSupport.h"

#include "common/Texts.h"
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

// The queue walk: where a worker looks for work, which rows it takes, and how it ends its run.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/HTTP_TimeOut.h"

#include <gtest/gtest.h>

namespace {
struct WalkFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ScriptedHttpServer::Script silent;
        silent.silent = true;
        server.route("/wait", silent);
    }
    // n rows of the silent address; states given per row ("" waiting, "D" done, else a worker number).
    void fill(const QStringList& states) {
        for (qsizetype i = 0; i < states.size(); ++i) {
            host.addRow(server.url(QStringLiteral("/wait?row=%1").arg(i)));
            host.setCell(i, 15, states[i] == "D" ? Multilingua::kDone() : states[i]);
        }
    }
    ScriptedHttpServer server;
    TestQueueHost host;
};
} // namespace

TEST_F(WalkFixture, TheWalkStartsTwentyFiveRowsBeforeTheCursor) {
    struct Case {
        int rows;
        int firstWaiting; // rows before it are done, the ones after wait
        int expectedTaken;
    } cases[] = {{30, 5, 5}, {120, 101, 101}};
    for (const Case& c : cases) {
        host.rows.clear();
        host.cursor = 0;
        QStringList states;
        for (int i = 0; i < c.rows; ++i)
            states << (i < c.firstWaiting ? "D" : "");
        // Rows far before the cursor that still wait are not looked at.
        if (c.rows == 120)
            for (int i = 0; i < 75; ++i)
                states[i] = "";
        fill(states);
        host.cursor = c.firstWaiting - 1;
        auto w = makeWorker(host, server.url("/"), 1);
        w->isLocked = true;
        w->Connect();
        EXPECT_EQ(w->QueueIndex, c.expectedTaken) << c.rows;
        EXPECT_EQ(host.cell(c.expectedTaken, 15), "1");
        EXPECT_EQ(w->CurrentAddress.host, "127.0.0.1");
        EXPECT_TRUE(w->isConnected);
    }
}

TEST_F(WalkFixture, AWorkerTakesOnlyAWaitingRowOrItsOwnAndOtherwiseCloses) {
    // Everything after the start is done and the last row belongs to worker 2.
    fill({"D", "D", "D", "2"});
    auto w1 = makeWorker(host, server.url("/"), 1);
    w1->isLocked = true;
    w1->Connect();
    EXPECT_EQ(host.cell(3, 15), "2");
    EXPECT_FALSE(w1->isLocked);
    EXPECT_FALSE(w1->isConnected);
    EXPECT_EQ(host.finishes.size(), 1);

    // A claim worker 3 left behind is freed and taken again.
    host.rows.clear();
    fill({"D", "3", "D", ""});
    auto w3 = makeWorker(host, server.url("/"), 3);
    w3->isLocked = true;
    w3->Connect();
    EXPECT_EQ(w3->QueueIndex, 1);
    EXPECT_EQ(host.cell(1, 15), "3");
    EXPECT_EQ(host.cell(3, 15), "");
    EXPECT_EQ(host.cell(1, 4), "[3] " + GenericLabels::kActivated());
    EXPECT_TRUE(host.progress.contains("[03] " + Multilingua::kConnectedToHost() + " \"http://127.0.0.1\""));
}

TEST_F(WalkFixture, EmptyQueueAndCancelledWorkerClose) {
    auto w = makeWorker(host, server.url("/"), 1);
    w->isLocked = true;
    w->Connect();
    EXPECT_EQ(host.finishes, QStringList{kErrors::kStatus_DownloadComplete()});

    fill({"", ""});
    auto c = makeWorker(host, server.url("/"), 2);
    c->isCancelled = true;
    c->isLocked = true;
    const qint64 asked = host.getLastIndexCalls;
    c->Connect();
    EXPECT_EQ(host.getLastIndexCalls, asked); // no row read
    EXPECT_EQ(host.waitingRows(), 2);
    EXPECT_FALSE(c->isConnected);
}

TEST_F(WalkFixture, WorkerZeroStartsOnTheStartAddressWithoutClaimingTheSeedRow) {
    host.addRow(server.url("/wait?seed"));
    auto w = makeWorker(host, server.url("/wait?seed"), 0);
    w->isLocked = true;
    w->Connect();
    EXPECT_EQ(host.cell(0, 15), "");
    EXPECT_TRUE(waitFor([&] { return server.hits("/wait?seed") == 1; }));
    EXPECT_TRUE(w->isConnected);
}

TEST_F(WalkFixture, ClosingReleasesTheWorkersRowsAndSilencesIt) {
    fill({"", ""});
    auto w = makeWorker(host, server.url("/"), 1);
    w->isLocked = true;
    w->Connect();
    ASSERT_EQ(host.cell(0, 15), "1");
    ASSERT_TRUE(w->isRequestOutstanding());
    EXPECT_EQ(w->HTTPTimeOut->Mode(), 1);
    w->HTTP_Close();
    EXPECT_EQ(host.cell(0, 15), "");
    EXPECT_FALSE(w->isConnected);
    EXPECT_FALSE(w->isLocked);
    EXPECT_FALSE(w->isRequestOutstanding());
    EXPECT_EQ(w->HTTPTimeOut->Mode(), 0);
}

TEST_F(WalkFixture, HeaderPassModeStartsEveryRowWithHead) {
    fill({""});
    auto w = makeWorker(host, server.url("/"), 1);
    editSettings(*w, [&](CrawlSettings& prefs) {
        prefs.Prefs_HeadBeforeGet = 1;
        prefs.Prefs_FileSize1 = 1; // a rule the head decides
    });
    w->Init();
    w->isLocked = true;
    w->Connect();
    EXPECT_EQ(Access::command(*w), "HEAD");
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_TRUE(host.progress.contains("[0/1]  HEAD wait?row=0"));
}

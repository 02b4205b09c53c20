// Servers that would keep a crawl going forever: an endless chain of redirects, a redirect off the site,
// and a body that trickles in a byte at a time.
#include "TransportTestSupport.h"

#include "common/Texts.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

// The queue host lives as long as the test, so a second crawl() in one test meets the rows and
// finishes of the first unless the test clears them. The worker is declared last and so destroyed
// first, while the queue, folder and server it was set up with still exist.
struct HostileServerTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
    }
    // Worker 1 walks the queue from the row of path until its run ends.
    void crawl(const QByteArray& path, const std::function<void(HTTP_Socket&)>& prepare = {}, int ms = 15000) {
        // The row goes in before Connect(), because worker 1 takes its work from the queue. The
        // wait ends at the first entry in finishes, so that list must be empty on entry or the
        // call returns before the crawl has run.
        host.addRow(server.url(QString::fromLatin1(path)));
        worker = makeWorker(host, server.url(QString::fromLatin1(path)), 1, downloads.path());
        if (prepare) prepare(*worker);
        worker->isLocked = true;
        worker->Connect();
        ASSERT_TRUE(waitFor([&] { return !host.finishes.isEmpty(); }, ms)) << host.rows.size() << " rows";
    }
    // Gives -1 when the address was never queued, so callers check the row before reading its
    // cells.
    qint64 rowOf(const QString& address) const { return host.addresses().indexOf(address); }
    bool nothingSaved() const {
        return !QDirIterator(downloads.path(), QDir::Files, QDirIterator::Subdirectories).hasNext();
    }

    ScriptedHttpServer server;
    QTemporaryDir downloads;
    TestQueueHost host;
    std::unique_ptr<HTTP_Socket> worker;
};

} // namespace

TEST_F(HostileServerTest, AnEndlessRedirectChainStopsAfterTwentyHops) {
    // /inf/0 -> /inf/1 -> ... : every target new, so no duplicate test stops it.
    for (int i = 0; i < 40; ++i)
        server.redirect("/inf/" + QByteArray::number(i), "/inf/" + QByteArray::number(i + 1), 302);
    // The chain is expected to run twenty hops deep even with a depth level of 1, so it is the hop
    // count that ends it and not the depth.
    crawl("/inf/0",
          [](HTTP_Socket& w) { editSettings(w, [](CrawlSettings& prefs) { prefs.Prefs_DepthLevel = 1; }); });

    EXPECT_EQ(server.hits("/inf/20"), 1);
    EXPECT_EQ(server.hits("/inf/21"), 0);
    // The start row plus one row for each of the twenty hops; /inf/21 is neither queued nor
    // requested.
    EXPECT_EQ(host.rows.size(), 21);
    for (int i = 0; i < 20; ++i) {
        const qint64 row = rowOf(server.url(QStringLiteral("/inf/%1").arg(i)));
        SCOPED_TRACE(i);
        ASSERT_GE(row, 0);
        EXPECT_EQ(host.cell(row, 3), Multilingua::kHasMoved());
        // Column 12 carries the hop count from row to row: empty for /inf/0, "1" for /inf/1, "19"
        // for /inf/19.
        EXPECT_EQ(host.cell(row, 12), i == 0 ? QString() : QString::number(i)) << "hops that led here";
    }
    // The twentieth hop's row would redirect once more: it fails with its redirect text.
    const qint64 last = rowOf(server.url("/inf/20"));
    ASSERT_GE(last, 0);
    EXPECT_EQ(host.cell(last, 15), Multilingua::kDone());
    EXPECT_EQ(host.cell(last, 13), GenericStrings::kError());
    EXPECT_EQ(host.cell(last, 3), "Moved Temporarily");
    EXPECT_EQ(host.cell(last, 4), "[" + GenericStrings::kError() + " 302]");
}

TEST_F(HostileServerTest, ARedirectToAnotherServerFollowsTheRuleForLinks) {
    ScriptedHttpServer other;
    ASSERT_TRUE(other.start());
    other.page("/elsewhere.html", "<html><body>elsewhere</body></html>");
    server.redirect("/go", other.url("/elsewhere.html").toLatin1(), 301);
    server.page("/here.html", "<html><body>here</body></html>");
    server.redirect("/stay", "/here.html", 301);

    struct Case {
        QByteArray path;
        qint64 external;
        int otherHits, hereHits;
    };
    const QList<Case> cases = {{"/go", 0, 0, 0}, {"/stay", 0, 0, 1}, {"/go", 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 external %2").arg(QString::fromLatin1(c.path)).arg(c.external).toStdString());
        // Both servers keep counting across the cases, so each case compares the increase. /go
        // runs twice, and only its second run may add a hit on the other server.
        const int otherBefore = other.hits("/elsewhere.html"), hereBefore = server.hits("/here.html");
        // Each case starts from an empty queue with the cursor at the front, so its redirecting
        // page is row 0 again.
        host.rows.clear();
        host.finishes.clear();
        host.redirectTargets.clear();
        host.cursor = 0;
        crawl(c.path, [&](HTTP_Socket& w) {
            editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = c.external; });
        });
        EXPECT_EQ(other.hits("/elsewhere.html") - otherBefore, c.otherHits);
        EXPECT_EQ(server.hits("/here.html") - hereBefore, c.hereHits);
        EXPECT_EQ(host.cell(0, 3), Multilingua::kHasMoved()) << "the redirecting row itself is done";
        // The redirecting row plus its target if that was followed: one row for /go with external
        // links off, two for the other cases.
        EXPECT_EQ(host.rows.size(), c.otherHits + c.hereHits + 1);
    }
}

TEST_F(HostileServerTest, ATrickleOfBytesTimesOutLikeSilence) {
    // Forty bytes, one every 200 ms: each one is progress, none of them is 1 KB of it.
    ScriptedHttpServer::Script trickle;
    trickle.headers = {{"Content-Type", "text/plain"}};
    trickle.body = QByteArray(40, 't');
    // As many pieces as bytes, so a full reply would take about eight seconds while no gap exceeds
    // 200 ms. A timer restarted by every byte would let it finish.
    trickle.pieces = 40;
    trickle.pieceDelayMs = 200;
    server.route("/trickle.txt", trickle);
    crawl(
        "/trickle.txt",
        [](HTTP_Socket& w) { editSettings(w, [](CrawlSettings& prefs) { prefs.Prefs_TimeOut = 1; }); },
        20000);

    EXPECT_EQ(server.hits("/trickle.txt"), 4) << "the first request and three retries";
    EXPECT_EQ(server.completed("/trickle.txt"), 0);
    EXPECT_EQ(host.cell(0, 14), "4");
    EXPECT_EQ(host.cell(0, 3), "Timeout");
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    // Four attempts time out, yet the row counts as one error.
    EXPECT_EQ(host.errorCount, 1);
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
    EXPECT_TRUE(nothingSaved());
}

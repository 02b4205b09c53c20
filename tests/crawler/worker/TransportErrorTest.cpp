// Connection errors: each error class, the shared retry bound, a port nobody listens on with either
// client, and credentials only for the crawl's site.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/CrawlEngine.h"

#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {
// Puts a worker in the middle of a fetch and hands it errors directly, so that the tests see only
// what the worker does with each number: to the row's cells, to the error count and to its own
// state.
struct ErrorFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.start());
        // The server takes requests for this path but does not answer them, so no real answer
        // comes between the injected errors.
        ScriptedHttpServer::Script silent;
        silent.silent = true;
        server.route("/wait", silent);
        prepare();
    }
    // A fresh queue (row 0 done, row 1 held by worker 2) and worker 2 fetching row 1.
    void prepare() {
        // The old worker goes before the host it was built on is replaced. On the first call there
        // is none and this does nothing.
        w.reset();
        host = std::make_unique<TestQueueHost>();
        host->addRow(server.url("/wait?0"));
        // Column 15 is the row's state: the number of the worker holding it, the done text once
        // finished, or empty when it is free to be taken.
        host->setCell(0, 15, Multilingua::kDone());
        host->addRow(server.url("/wait?1"));
        host->setCell(1, 15, "2");
        w = makeWorker(*host, server.url("/"), 2);
        host->workers = {nullptr, nullptr, w.get()};
        // Set by hand instead of through Connect(), so nothing has been sent for row 1. The index
        // must agree with the row whose state cell holds this worker's number.
        w->isLocked = true;
        w->isConnected = true;
        w->QueueIndex = 1;
        Access::resolve(*w, server.url("/wait?1"));
    }
    // Calls the handler directly, so its effects on the row can be checked right after the call.
    // The error text is empty, which is why a failed row shows "--" in column 3.
    void fail(qint64 n) { w->Event_Error({n, QString()}); }
    // Members are destroyed in reverse order: the worker first, then its host, then the server.
    ScriptedHttpServer server;
    std::unique_ptr<TestQueueHost> host;
    std::unique_ptr<HTTP_Socket> w;
};
} // namespace

TEST_F(ErrorFixture, EachErrorClassActsOnTheRowAsItShould) {
    // Close lets the worker go without blaming the row. Reconnect frees the row and takes it
    // again. Resend repeats the request without touching a cell. Retry does so with a note and a
    // counted error. Fail finishes the row.
    enum Expect { Close, Reconnect, Resend, Retry, Fail };
    // The paused and cancelled cases use 104, which otherwise leads to a retry, so they show that
    // these two states win over the error's own class.
    const struct {
        const char* name;
        qint64 n;
        bool paused;
        bool cancelled;
        Expect expect;
    } cases[] = {{"paused", 104, true, false, Close},
                 {"cancelled", 104, false, true, Close},
                 {"1001", 1001, false, false, Reconnect},
                 {"1000", 1000, false, false, Fail},
                 {"102", 102, false, false, Resend},
                 {"22", 22, false, false, Retry},
                 {"103", 103, false, false, Retry},
                 {"104", 104, false, false, Retry},
                 {"0", 0, false, false, Fail},
                 {"-1", -1, false, false, Fail}};
    for (const auto& c : cases) {
        // Each case needs a fresh queue and worker, as the one before may have closed the worker
        // or finished the row.
        prepare();
        host->paused = c.paused;
        w->isCancelled = c.cancelled;
        fail(c.n);
        SCOPED_TRACE(c.name);
        // With 0 the recorded code would be zero whatever the worker did, so the check could tell
        // nothing.
        if (c.n != 0) {
            // Cleared by the worker's own reconnect or resend.
            EXPECT_EQ(w->LastErrorCode == 0,
                      c.expect == Reconnect || c.expect == Retry || c.expect == Resend);
        }
        // Kept even where LastErrorCode has been cleared by a new request.
        EXPECT_EQ(Access::currentError(*w), c.n);
        switch (c.expect) {
        case Close:
            EXPECT_FALSE(w->isLocked);
            EXPECT_FALSE(w->isConnected);
            EXPECT_EQ(host->errorCount, 0);
            // Writes are recorded as "row:column=value", so this says that row 1 got no state text
            // in column 4.
            EXPECT_TRUE(host->cellWrites.filter("1:4=").isEmpty());
            break;
        case Reconnect:
            // The row is released first. That its cell holds "2" again below shows that it was
            // taken anew and not simply kept.
            EXPECT_EQ(host->cellWrites.first(), "1:15=");
            EXPECT_EQ(host->errorCount, 0);
            EXPECT_EQ(host->cell(1, 15), "2"); // taken again by the reconnected worker
            EXPECT_TRUE(w->isConnected);
            EXPECT_TRUE(w->isRequestOutstanding());
            break;
        case Resend:
            EXPECT_TRUE(host->cellWrites.isEmpty());
            EXPECT_EQ(host->errorCount, 0);
            EXPECT_TRUE(w->isRequestOutstanding());
            break;
        case Retry:
            // The order counts: the note is written while the row is still held, and only then is
            // the row released.
            EXPECT_EQ(host->cellWrites.mid(0, 2), (QStringList{"1:4=Retry #1", "1:15="}));
            EXPECT_EQ(host->errorCount, 1);
            EXPECT_EQ(host->cell(1, 15), "2");
            EXPECT_TRUE(w->isRequestOutstanding());
            break;
        // The row is marked done although it failed, so no worker takes it again. With row 0 done
        // as well, nothing is left in the queue.
        case Fail:
            EXPECT_EQ(host->cell(1, 15), Multilingua::kDone());
            EXPECT_EQ(host->rows[1].picture, "IconAlert");
            EXPECT_EQ(host->cell(1, 3), "--");
            EXPECT_EQ(host->cell(1, 4), QStringLiteral("[%1 %2]").arg(GenericStrings::kError()).arg(c.n));
            EXPECT_EQ(host->errorCount, 1);
            EXPECT_FALSE(w->isLocked); // no row left: the worker closed
            break;
        }
    }
}

TEST_F(ErrorFixture, AfterAFailedRowTheNextRowIsRequestedOnceThroughOneReconnect) {
    // Gives the worker somewhere to go; without a third row it would close, as in the Fail cases
    // above.
    host->addRow(server.url("/wait?2"));
    fail(1000); // row 1 failed; the worker walks on with the error still recorded
    EXPECT_EQ(host->cell(1, 15), Multilingua::kDone());
    EXPECT_EQ(host->cell(2, 15), "2");
    EXPECT_EQ(w->LastErrorCode, 0);
    EXPECT_TRUE(w->isRequestOutstanding());
    ASSERT_TRUE(waitFor([&] { return server.hits("/wait?2") == 1; }));
    // The wait ends at the first hit. These 100 ms give a second, unwanted request the time to
    // arrive before the count is checked.
    spin(100);
    EXPECT_EQ(server.hits("/wait?2"), 1);
    // One in all, since the fixture never sent the request for row 1.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ErrorFixture, RetriesOfOneRowAreBoundedWhateverTheirClass) {
    // Even turns resend (102) and odd ones retry (104), fifteen of each. Both raise the same
    // counter, so mixing the classes does not stretch the bound.
    for (int i = 0; i < 30; ++i)
        fail(i % 2 ? 104 : 102);
    EXPECT_EQ(host->cell(1, 15), "2");
    EXPECT_EQ(Access::retryCount(*w), 30);
    // The 31st error, of a class that would normally be retried, now fails the row.
    fail(103);
    EXPECT_EQ(host->cell(1, 15), Multilingua::kDone());
    // Given up, the row is failed like any other, and it is one error of the crawl however many tries.
    EXPECT_EQ(host->rows[1].picture, "IconAlert");
    EXPECT_EQ(host->cell(1, 4), QStringLiteral("[%1 103]").arg(GenericStrings::kError()));
    EXPECT_EQ(host->errorCount, 1);
    EXPECT_FALSE(w->isLocked);
}

TEST_F(ErrorFixture, ARowCountsOneErrorHoweverManyRetriesAndFailuresItMeets) {
    // In the third case two retries count once and the final failure adds nothing. In the last, 30
    // retries are followed by the error that gives up, still one in total. Resending alone counts
    // nothing.
    const struct {
        const char* name;
        QList<qint64> errors;
        int count;
    } cases[] = {
        {"retried three times", {104, 104, 104}, 1},
        {"resent only", {102, 102}, 0},
        {"retried, then failed", {104, 22, 1}, 1},
        {"retried until given up", QList<qint64>(31, 104), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        for (qint64 n : c.errors)
            fail(n);
        EXPECT_EQ(host->errorCount, c.count);
    }
    // The next row a worker takes is counted on its own.
    prepare();
    host->addRow(server.url("/wait?2"));
    fail(104);
    fail(1); // row 1 fails; the worker takes row 2
    ASSERT_EQ(w->QueueIndex, 2);
    fail(104);
    // One for row 1, which met a retry and a failure, and one for the first retry of row 2.
    EXPECT_EQ(host->errorCount, 2);
}

TEST_F(ErrorFixture, AFailingNetworkEndsTheCrawlAfterItsBound) {
    int beeps = 0;
    auto beeping = appLogEnvironment();
    // Replaces the sound with a counter, so the test can tell that the end of the crawl is
    // signalled exactly once.
    beeping->beep = [&] { ++beeps; };
    w->setEnvironment(beeping);
    for (int i = 0; i < 30; ++i)
        fail(1007);
    // Thirty errors are still tolerated; the next one cancels the whole crawl and not just the
    // row.
    EXPECT_EQ(host->cancelDumps, 0);
    fail(1007);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(host->cancelDumps, 1);
    EXPECT_EQ(host->finishes.last(), "A fatal error ocurred. Check URL and retry.");
    EXPECT_TRUE(w->isCancelled);
    EXPECT_FALSE(w->isRequestOutstanding());
}

namespace {
// A loopback port nobody listens on.
quint16 closedPort() {
    // Listening without a port number lets the system choose a free one, which is then given back.
    // Returns 0 if listening failed, so the caller must check.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A worker that keeps its connection-log lines.
struct LoggingWorker : HTTP_Socket {
    using HTTP_Socket::HTTP_Socket;
    void HTTP_Log(const QString& text) override { lines << text; }
    QStringList lines;
};
} // namespace

TEST(ConnectionFailures, APortNobodyListensOnFailsItsRowAtOnceWithEitherClient) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/", "<html><body>here</body></html>");
    for (const bool qt : {false, true}) {
        SCOPED_TRACE(qt ? "Qt's client" : "libcurl");
        CrawlEngine::Options options;
        options.networkThreads = 1;
        options.pageThreads = 1;
        options.qtTransport = qt;
        CrawlEngine engine(options);
        const quint16 port = closedPort();
        ASSERT_NE(port, 0);
        TestQueueHost host;
        const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        host.addRow(refused);
        host.addRow(server.url("/"));
        LoggingWorker w(refused, 1, &host.handler, appLogEnvironment());
        w.PagePool = &InlinePageExecutor::shared();
        // Replaces the environment given to the constructor, so that the requests run on this
        // engine and thus on the client under test. It has to happen before Connect().
        w.setEnvironment(appLogEnvironment(engine));
        editSettings(w, [](CrawlSettings& s) { s.Prefs_LogTransactions = 1; });
        giveTypeMap(w);
        host.workers = {nullptr, &w};
        w.isLocked = true;
        w.Connect();
        ASSERT_TRUE(waitFor([&] { return !w.isLocked; }, 20000));

        // The refused row failed on its first try, with the client's own number and text; the crawl went
        // on with the next row.
        EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
        EXPECT_EQ(host.rows[0].picture, "IconAlert");
        // Both clients must report Qt's number for a refused connection, which is 1, so the cell
        // ends in " 1]" whichever client ran.
        EXPECT_EQ(host.cell(0, 4), QStringLiteral("[%1 %2]")
                                       .arg(GenericStrings::kError())
                                       .arg(int(QNetworkReply::ConnectionRefusedError)));
        EXPECT_NE(host.cell(0, 3), "--") << "the client's text explains the failure";
        // A retry would have left a "Retry #1" write even though the cell was overwritten later,
        // so the history is searched and not the final value.
        EXPECT_TRUE(host.cellWrites.filter("Retry").isEmpty()) << host.cellWrites.join(' ').toStdString();
        EXPECT_EQ(host.errorCount, 1);
        EXPECT_EQ(host.cell(1, 15), Multilingua::kDone());
        EXPECT_EQ(host.savedRows.size(), 1);

        // The log says "connected" only for the host that answered, after the refused one's reason.
        const QString connected = Multilingua::kConnectedToHost();
        // Exactly one such line for two hosts tried. The assertion on the size below guards the
        // reading of the first line.
        ASSERT_EQ(w.lines.filter(connected).size(), 1) << w.lines.join('\n').toStdString();
        ASSERT_GE(w.lines.size(), 2);
        EXPECT_TRUE(w.lines.first().contains(host.cell(0, 3))) << w.lines.first().toStdString();
        // The log names the host without its port and path.
        EXPECT_TRUE(w.lines.first().endsWith(QStringLiteral("\"http://127.0.0.1\"")));
        EXPECT_FALSE(w.lines.first().contains(connected));
    }
}

namespace {
// Two servers with the same protected file and the same login, on different ports. Only the
// address a worker starts from makes one of them the crawl's site.
struct AuthFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(site.start());
        ASSERT_TRUE(other.start());
        ScriptedHttpServer::Script secret;
        secret.headers = {{"Content-Type", "text/plain"}};
        secret.body = "inside";
        secret.realm = "members";
        secret.user = "ann";
        secret.password = "pw";
        site.route("/secret.txt", secret);
        other.route("/secret.txt", secret);
        ASSERT_TRUE(downloads.isValid());
    }
    // Runs one worker on the seed row (the start address) until its run ends.
    void crawl(HTTP_Socket& w) {
        // The test must have set host before calling this. The worker unlocks itself when no row
        // is left, which is the signal waited for.
        host->workers = {&w};
        w.isLocked = true;
        w.Connect();
        ASSERT_TRUE(waitFor([&] { return !w.isLocked; }));
    }
    ScriptedHttpServer site;
    ScriptedHttpServer other;
    QTemporaryDir downloads;
    std::unique_ptr<TestQueueHost> host;
};
} // namespace

TEST_F(AuthFixture, TheSiteLoginIsGivenOnlyToTheStartSiteWhileSiteLoginIsOn) {
    const QString start = site.url("/secret.txt");
    const struct {
        bool auth;
        QString password;
        QString address;
        QString expectedState; // column 4 after the run
        int siteRequests;
        // A challenge and its answer make two requests. The wrong password also stops at two: the
        // second 401 is taken as final. Without a login, or on the other site, the first 401 is
        // final.
        int otherRequests;
    } cases[] = {
        {true, "pw", start, "", 2, 0},                                        // challenged, answered
        {false, "pw", start, "[" + GenericStrings::kError() + " 401]", 1, 0}, // login off: not answered
        {true, "bad", start, "[" + GenericStrings::kError() + " 401]", 2, 0}, // answered once, no loop
        {true, "pw", other.url("/secret.txt"), "[" + GenericStrings::kError() + " 401]", 0, 1}, // other site
    };
    for (const auto& c : cases) {
        host = std::make_unique<TestQueueHost>();
        // The servers live through all cases and their counts add up, so each case is measured as
        // a difference: the second starts at 2 and ends at 3, which is one request.
        const int siteBefore = site.hits("/secret.txt");
        const int otherBefore = other.hits("/secret.txt");
        // The worker gets the start address here and the row's address only below, so in the last
        // case the two differ.
        auto w = makeWorker(*host, start, 1, downloads.path());
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_Auth = c.auth; });
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_UserID = "ann"; });
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_Password = c.password; });
        host->addRow(c.address);
        crawl(*w);
        SCOPED_TRACE(c.address.toStdString() + " " + c.password.toStdString());
        EXPECT_EQ(host->cell(0, 15), Multilingua::kDone());
        // An empty expectation stands for success, where column 4 holds the size instead of an
        // error.
        if (c.expectedState.isEmpty())
            EXPECT_TRUE(host->cell(0, 4).endsWith(" KB"));
        else
            EXPECT_EQ(host->cell(0, 4), c.expectedState);
        EXPECT_EQ(site.hits("/secret.txt") - siteBefore, c.siteRequests);
        EXPECT_EQ(other.hits("/secret.txt") - otherBefore, c.otherRequests);
    }
    // The last case asks the other server once; that request must not carry the login, though the
    // login would have fitted.
    for (const auto& r : other.requests())
        EXPECT_TRUE(r.header("Authorization").isEmpty());
}

// Answers of hostile shapes at the connection, over both clients: an answer that should have no body but
// brings or announces one must not become the next request's answer on a kept connection; interim answers
// without end fail the request; the bodies held in memory by all transfers share one budget, and an
// answer that is never saved is kept only in part.
#include "TransportTestSupport.h"

#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HttpTransport.h"

#include <gtest/gtest.h>

namespace {

// What one request of a connection came to, as one line.
struct Recorder : cHTTPSocket {
    QString line;
    bool done = false;
    BodySink sink;

    BodySink Event_HeadReceived(qint64) override { return sink; }
    void Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) override {
        line = QStringLiteral("content %1: %2").arg(status).arg(QString::fromLatin1(content.left(40)));
        done = true;
    }
    void Event_Error(const HttpConnectionError& e) override {
        line = QStringLiteral("error %1").arg(e.ErrorNumber);
        done = true;
    }
    void Event_BodyTooLarge(qint64) override {
        line = QStringLiteral("too large");
        done = true;
    }
    QString fetch(const QByteArray& method, const QString& url, int ms = 10000) {
        done = false;
        line.clear();
        Send(QString::fromLatin1(method), url, 5);
        if (!waitFor([&] { return done; }, ms)) return QStringLiteral("no answer");
        return line;
    }
};

CrawlEngine::Options options(bool qt) {
    CrawlEngine::Options o;
    o.networkThreads = 1;
    o.pageThreads = 1;
    o.qtTransport = qt;
    return o;
}

struct ClientCase : ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(ClientCase, AnAnswerThatShouldHaveNoBodyButHasOneIsNotFollowedOnItsConnection) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/next.html", "<html>the next page</html>");

    using Script = ScriptedHttpServer::Script;
    struct Case {
        const char* name;
        QByteArray method;
        Script script;
    };
    Script head;
    head.headers = {{"Content-Type", "text/html"}};
    head.body = "<html>a HEAD answered as a GET</html>";
    head.bodyOnHead = true;
    Script notModified;
    notModified.status = 304;
    notModified.body = "<html>a body on a 304</html>";
    Script noContent = notModified;
    noContent.status = 204;
    Script unannounced = noContent;
    unannounced.contentLength = false;
    Script interim;
    interim.interim = "HTTP/1.1 102 Processing\r\nContent-Length: 31\r\n\r\nHTTP/1.1 200 OK\r\nX-Not: mine\r\n\r\n";
    interim.headers = {{"Content-Type", "text/plain"}};
    interim.body = "the real answer";
    Script chunkedHead = head;
    chunkedHead.chunked = true;
    // The same, the body a moment after the head: the answer is over for the client when it arrives.
    const auto late = [](Script script) {
        script.pieceDelayMs = 60;
        return script;
    };
    Script largeHead = head;
    largeHead.body = QByteArray(512 * 1024, 'x');
    const QList<Case> cases = {
        {"HEAD with a body", "HEAD", head},
        {"HEAD with a body larger than one read", "HEAD", largeHead},
        {"HEAD with a late body", "HEAD", late(head)},
        {"HEAD with a chunked body", "HEAD", chunkedHead},
        {"304 with a body", "GET", notModified},
        {"304 with a late body", "GET", late(notModified)},
        {"204 with a body", "GET", noContent},
        {"204 with a late body", "GET", late(noContent)},
        {"204 with an unannounced body", "GET", unannounced},
        {"1xx with a body", "GET", interim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrawlEngine engine(options(GetParam()));
        Recorder r;
        r.setEnvironment(appLogEnvironment(engine));
        server.route("/shape", c.script);
        const QString first = r.fetch(c.method, server.url("/shape"));
        if (c.script.status == 304 || c.script.status == 204) {
            EXPECT_EQ(first, QStringLiteral("content %1: ").arg(c.script.status)) << "no body taken";
        }
        // The next requests at once, and once what the server sent after the answer has arrived.
        EXPECT_EQ(r.fetch("GET", server.url("/next.html")), "content 200: <html>the next page</html>");
        waitFor([] { return false; }, 100);
        EXPECT_EQ(r.fetch("GET", server.url("/next.html")), "content 200: <html>the next page</html>");
    }
}

TEST_P(ClientCase, InterimAnswersWithoutEndFailTheRequest) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    ScriptedHttpServer::Script endless;
    endless.endlessInterim = true;
    server.route("/interim", endless);
    CrawlEngine engine(options(GetParam()));
    Recorder r;
    r.setEnvironment(appLogEnvironment(engine));
    // Long before the transfer's time limit (5 s), whatever the server keeps sending.
    EXPECT_TRUE(r.fetch("GET", server.url("/interim"), 4000).startsWith("error")) << r.line.toStdString();
}

TEST_P(ClientCase, AnUnsavedAnswerIsKeptInPartAndEndsWhateverItsBodysLength) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    ScriptedHttpServer::Script endless;
    endless.status = 404;
    endless.headers = {{"Content-Type", "text/html"}};
    endless.generatedBytes = ScriptedHttpServer::Script::kEndless;
    endless.contentLength = false;
    server.route("/endless-404", endless);
    server.page("/next.html", "<html>the next page</html>");

    CrawlEngine engine(options(GetParam()));
    struct Kept : Recorder {
        qint64 bytes = -1;
        void Event_ContentReceived(const QString& url, qint64 status, const QByteArray& content) override {
            bytes = content.size();
            Recorder::Event_ContentReceived(url, status, content);
        }
    } kept;
    kept.setEnvironment(appLogEnvironment(engine));
    kept.sink.keep = 4096;
    EXPECT_TRUE(kept.fetch("GET", server.url("/endless-404")).startsWith("content 404"));
    EXPECT_EQ(kept.bytes, 4096);
    EXPECT_EQ(engine.bodyBudget()->used(), 0);
    EXPECT_EQ(kept.fetch("GET", server.url("/next.html")), "content 200: <html>the next page</html>");
}

TEST_P(ClientCase, BodiesInMemoryShareOneBudgetAndOnlyTheOneThatPassesItFails) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    ScriptedHttpServer::Script endless;
    endless.headers = {{"Content-Type", "text/html"}};
    endless.generatedBytes = ScriptedHttpServer::Script::kEndless;
    endless.contentLength = false;
    server.route("/endless.html", endless);
    ScriptedHttpServer::Script page;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = QByteArray(600 * 1024, 'p');
    page.pieces = 20;
    page.pieceDelayMs = 20;
    server.route("/page.html", page);

    CrawlEngine::Options o = options(GetParam());
    o.pageLimit = 64 * 1024 * 1024;
    o.memoryBudget = 4 * 1024 * 1024;
    CrawlEngine engine(o);
    // Each endless page alone would stay below the page limit for a long time: the budget stops them.
    std::vector<std::unique_ptr<Recorder>> endlessPages;
    for (int i = 0; i < 3; ++i) {
        endlessPages.push_back(std::make_unique<Recorder>());
        endlessPages.back()->setEnvironment(appLogEnvironment(engine));
        endlessPages.back()->Send(QStringLiteral("GET"), server.url("/endless.html"), 20);
    }
    // A page that comes in slowly beside them, after the budget was reached: it fails or is whole.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& p : endlessPages)
            if (p->done) return true;
        return false;
    }, 20000));
    Recorder small;
    small.setEnvironment(appLogEnvironment(engine));
    const QString smallLine = small.fetch("GET", server.url("/page.html"), 20000);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& p : endlessPages)
            if (!p->done) return false;
        return true;
    }, 20000));
    for (const auto& p : endlessPages)
        EXPECT_EQ(p->line, "too large");
    EXPECT_TRUE(smallLine == "too large" || smallLine.startsWith("content 200: pppp")) << smallLine.toStdString();
    EXPECT_EQ(engine.bodyBudget()->used(), 0) << "every byte given back";
    // With the endless pages gone, the page has the room it needs.
    EXPECT_TRUE(small.fetch("GET", server.url("/page.html"), 20000).startsWith("content 200: pppp"));
}

INSTANTIATE_TEST_SUITE_P(TransportAnswerShape, ClientCase, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("QtClient") : std::string("CurlClient");
                         });

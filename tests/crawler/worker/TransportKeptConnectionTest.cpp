// A server that sends more than the answer asked for on a kept connection: behind an answer that has no
// body by its kind (to a HEAD; a 204 or 304) it queues a whole further answer, status line and all, at
// once or a moment later. Read as the next request's answer it would put one address's bytes (or another
// host's, through a proxy that carries several hosts on one connection) into another's file. Every shape,
// over both clients, through a real proxy: the next request gets its own answer. A direct connection is
// kept (its server can only answer for itself), and what lies on it when the next request goes is not
// taken for that request's answer.
#include "TransportTestSupport.h"

#include "crawler/worker/CrawlEngine.h"
#include "support/ProxyServer.h"

#include <gtest/gtest.h>

namespace {

using Script = ScriptedHttpServer::Script;

// A whole answer of its own, as a server would queue it behind the one asked for.
QByteArray wholeAnswer(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
const QByteArray kForeign = wholeAnswer("<html>not your answer</html>");
const QByteArray kOwn = "<html>the next page</html>";

struct Shape {
    const char* name;
    QByteArray method;
    Script script;
    bool late = false; // the further answer comes a moment after the one asked for
};

QList<Shape> shapes() {
    const auto late = [](Script s) {
        s.pieceDelayMs = 60;
        return s;
    };
    // The further answer goes out as the body of an answer that announces none.
    Script head;
    head.headers = {{"Content-Type", "text/html"}};
    head.contentLength = false;
    head.bodyOnHead = true;
    head.body = kForeign;
    Script headThenGet = head; // the HEAD's answer, then the whole answer a GET would have had
    headThenGet.body = wholeAnswer("<html>not your answer: a HEAD answered as a GET</html>");
    Script noContent;
    noContent.status = 204;
    noContent.contentLength = false;
    noContent.body = kForeign;
    Script notModified = noContent;
    notModified.status = 304;
    return {
        {"HEAD, then a further answer", "HEAD", head},
        {"HEAD, then a further answer late", "HEAD", late(head), true},
        {"HEAD, then its GET answer", "HEAD", headThenGet},
        {"HEAD, then its GET answer late", "HEAD", late(headThenGet), true},
        {"204, then a further answer", "GET", noContent},
        {"204, then a further answer late", "GET", late(noContent), true},
        {"304, then a further answer", "GET", notModified},
        {"304, then a further answer late", "GET", late(notModified), true},
    };
}

// First the shape from the hostile server, then twice the own page of victim: at once, and once what the
// hostile server sent late has arrived. Without late, the shapes whose further answer comes a moment
// later are left out.
void expectOwnAnswers(bool qt, ScriptedHttpServer& hostile, const QString& victim,
                      const std::function<void(cHTTPSocket&)>& setUp = {}, bool late = true) {
    for (const Shape& shape : shapes()) {
        if (shape.late && !late) continue;
        SCOPED_TRACE(shape.name);
        CrawlEngine engine(oneLaneOptions(qt));
        EndRecorder f;
        f.setEnvironment(appLogEnvironment(engine));
        if (setUp) setUp(f);
        hostile.route("/shape", shape.script);
        const QString first = f.fetch(shape.method, hostile.url("/shape"));
        EXPECT_FALSE(first.contains("not your answer")) << first.toStdString();
        EXPECT_EQ(f.fetch("GET", victim), "content 200: " + kOwn);
        spin(150);
        EXPECT_EQ(f.fetch("GET", victim), "content 200: " + kOwn);
    }
}

struct KeptConnection : ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(KeptConnection, NoAnswerQueuedBehindABodilessOneBecomesTheNextRequestsAnswer) {
    // A direct connection is kept after an answer without a body (see below): what its server queues
    // behind it and sends only once the next request has gone out is that server's answer to it, which it
    // could have given anyway. What is there before the next request goes out is never taken for its
    // answer.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/next.html", kOwn);
    expectOwnAnswers(GetParam(), server, server.url("/next.html"), {}, false);
}

TEST_P(KeptConnection, ADirectConnectionIsKeptAfterAnswersWithoutABody) {
    // A crawl into a filled folder asks for each file's head: a new connection after each would cost a
    // connection (and over TLS a handshake) per file.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/next.html", kOwn);
    Script noContent;
    noContent.status = 204;
    server.route("/204", noContent);
    Script notModified;
    notModified.status = 304;
    server.route("/304", notModified);
    CrawlEngine engine(oneLaneOptions(GetParam()));
    EndRecorder f;
    f.setEnvironment(appLogEnvironment(engine));
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(f.fetch("HEAD", server.url("/next.html")), "content 200: ");
        EXPECT_EQ(f.fetch("GET", server.url("/204")), "content 204: ");
        EXPECT_EQ(f.fetch("GET", server.url("/304")), "content 304: ");
        EXPECT_EQ(f.fetch("GET", server.url("/next.html")), "content 200: " + kOwn);
    }
    // A connection dropped after each answer without a body would make seven here. Qt's client keeps
    // several connections to one server and may, now and then, send a request on a second one while
    // the first is still being handed back to it.
    if (GetParam())
        EXPECT_LE(server.connections(), 2);
    else
        EXPECT_EQ(server.connections(), 1);
}

TEST_P(KeptConnection, ThroughAProxyNoHostsAnswerBecomesAnotherHostsAnswer) {
    if (!ProxyServer::isAvailable()) GTEST_SKIP() << "tinyproxy is not installed";
    ProxyServer proxy;
    ASSERT_TRUE(proxy.start(QStringLiteral("alice"), QStringLiteral("s3cret")))
        << proxy.error().toStdString();
    ScriptedHttpServer hostile;
    ScriptedHttpServer victim;
    ASSERT_TRUE(hostile.start() && victim.start());
    victim.page("/next.html", kOwn);
    // Another host as the proxy sees it: another port.
    expectOwnAnswers(GetParam(), hostile, victim.url("/next.html"), [&](cHTTPSocket& s) {
        s.SetProxy(true, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("alice"),
                   QStringLiteral("s3cret"));
    });
}

INSTANTIATE_TEST_SUITE_P(Transport, KeptConnection, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("QtClient") : std::string("CurlClient");
                         });

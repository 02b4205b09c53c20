// Answers of hostile shapes at the connection, over both clients: an answer that should have no body but
// brings or announces one must not become the next request's answer on a kept connection; interim answers
// without end fail the request; an answer that is never saved is kept only in part. (The budget of bodies
// in memory: TransportBudgetTest.)
#include "TransportTestSupport.h"

#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/HttpTransport.h"
#include "support/ProxyServer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

using Recorder = EndRecorder;

CrawlEngine::Options options(bool qt) {
    return oneLaneOptions(qt);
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
    interim.interim =
        "HTTP/1.1 102 Processing\r\nContent-Length: 31\r\n\r\nHTTP/1.1 200 OK\r\nX-Not: mine\r\n\r\n";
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

TEST_P(ClientCase, AnInterimAnswerThatAnnouncesABodyFailsTheRequestWhateverThatBodyIs) {
    // Its "body" a whole answer of its own, or plain bytes; each followed by the answer the server sends
    // last. Read either way (the interim answer's length honoured, or ignored as its kind says), one of
    // the two would be taken for the file.
    const QByteArray inner = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n\r\n"
                             "not the file";
    const QByteArray plain = "not the file, not an answer";
    const auto announcing = [](const QByteArray& status, const QByteArray& header, const QByteArray& body) {
        ScriptedHttpServer::Script s;
        s.interim = "HTTP/1.1 " + status + "\r\n" + header + "\r\n\r\n" + body;
        s.headers = {{"Content-Type", "text/plain"}};
        s.body = "the real answer";
        return s;
    };
    const QByteArray length = "Content-Length: ";
    const struct {
        const char* name;
        ScriptedHttpServer::Script script;
        // Qt's client reads the head of a 100 itself and shows none of it: the whole answer that follows
        // is its answer, and this shape is taken for the file there.
        bool hiddenFromQt = false;
    } shapes[] = {
        {"100 announcing a whole answer",
         announcing("100 Continue", length + QByteArray::number(inner.size()), inner), true},
        {"100 announcing plain bytes",
         announcing("100 Continue", length + QByteArray::number(plain.size()), plain)},
        {"102 announcing a whole answer",
         announcing("102 Processing", length + QByteArray::number(inner.size()), inner)},
        {"100 announcing a chunked body",
         announcing("100 Continue", "Transfer-Encoding: chunked",
                    QByteArray::number(qsizetype(inner.size()), 16) + "\r\n" + inner + "\r\n0\r\n\r\n")},
    };
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/next.html", "<html>the next page</html>");
    const bool proxyAvailable = ProxyServer::isAvailable();
    ProxyServer proxy;
    if (proxyAvailable) {
        ASSERT_TRUE(proxy.start(QStringLiteral("alice"), QStringLiteral("s3cret")));
    }
    for (const bool throughProxy : {false, true}) {
        if (throughProxy && !proxyAvailable) continue;
        for (const auto& shape : shapes) {
            if (GetParam() && shape.hiddenFromQt) continue;
            SCOPED_TRACE(std::string(shape.name) + (throughProxy ? ", through the proxy" : ", direct"));
            CrawlEngine engine(options(GetParam()));
            Recorder r;
            r.setEnvironment(appLogEnvironment(engine));
            if (throughProxy)
                r.SetProxy(true, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("alice"),
                           QStringLiteral("s3cret"));
            server.route("/shape", shape.script);
            const QString line = r.fetch("GET", server.url("/shape"));
            EXPECT_TRUE(line.startsWith("error")) << line.toStdString();
            EXPECT_EQ(r.fetch("GET", server.url("/next.html")), "content 200: <html>the next page</html>");
        }
    }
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
    Recorder kept;
    kept.setEnvironment(appLogEnvironment(engine));
    kept.sink.keep = 4096;
    EXPECT_TRUE(kept.fetch("GET", server.url("/endless-404")).startsWith("content 404"));
    EXPECT_EQ(kept.body.size(), 4096);
    EXPECT_EQ(engine.bodyBudget()->used(), 0);
    EXPECT_EQ(kept.fetch("GET", server.url("/next.html")), "content 200: <html>the next page</html>");
}

TEST_P(ClientCase, ABodyWhoseAnnouncedLengthIsWrongArrivesWholeAndExactly) {
    // Chunk framing decides where the body ends; the length beside it is wrong: a body in memory is made
    // ready for that length, and whatever arrives is kept, all of it and nothing more.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    constexpr qint64 kBody = 3 * 1024 * 1024 + 12345;
    const QList<qint64> announced = {1000, kBody - 1, kBody + 1, 20LL * 1024 * 1024};
    CrawlEngine engine(options(GetParam()));
    Recorder r;
    r.setEnvironment(appLogEnvironment(engine));
    for (const qint64 length : announced) {
        SCOPED_TRACE(length);
        ScriptedHttpServer::Script script;
        script.headers = {{"Content-Type", "text/html"}, {"Content-Length", QByteArray::number(length)}};
        script.generatedBytes = kBody;
        script.chunked = true;
        server.route("/wrong-length", script);
        EXPECT_TRUE(r.fetch("GET", server.url("/wrong-length")).startsWith("content 200"));
        ASSERT_EQ(r.body.size(), kBody);
        qint64 firstWrong = -1;
        for (qint64 i = 0; i < kBody && firstWrong < 0; ++i)
            if (r.body[i] != ScriptedHttpServer::generatedByte(i)) firstWrong = i;
        EXPECT_EQ(firstWrong, -1);
    }
}

namespace {
// The first bytes of the server's generated body.
QByteArray generatedBody(qint64 bytes) {
    QByteArray body(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes; ++i)
        body[i] = ScriptedHttpServer::generatedByte(i);
    return body;
}
} // namespace

TEST(BodyPieces, EveryByteIsKeptInOrderWhateverTheBlockMadeForTheBody) {
    // The block made for a body's length, with bytes held before it was made, and a length that proves
    // too short or too long.
    struct Case {
        const char* name;
        qint64 before; // bytes held before the block is made
        qint64 reserved;
        qint64 body;
    };
    const QList<Case> cases = {
        {"exact", 0, 300000, 300000},
        {"exact after bytes held", 5000, 300000, 300000},
        {"longer than made", 0, 100000, 300000},
        {"shorter than made", 1000, 6000000, 300000},
        {"none arrives", 0, 6000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = generatedBody(c.body);
        const QByteArrayView all(expected);
        BodyPieces body;
        body.append(all.first(c.before));
        body.reserve(c.reserved);
        constexpr qint64 kPiece = 7777;
        for (qint64 at = c.before; at < c.body; at += kPiece)
            body.append(all.sliced(at, qMin(kPiece, c.body - at)));
        EXPECT_EQ(body.size(), c.body);
        const QByteArray whole = body.take();
        EXPECT_EQ(whole, expected);
        EXPECT_EQ(body.size(), 0);
    }
}

TEST(BodyPieces, BytesReadBackFromAFileLandInTheBlockMadeForTheBodyWithoutACopy) {
    // A body set aside whose folder filled comes back into memory: the bytes of its file are read into the
    // block made for its length and the rest arrives there too, so nothing is joined (the whole body held
    // twice) at its end. A length not known gets a block for the file's bytes, and the rest in pieces; a
    // file cut short leaves the body as it was.
    struct Case {
        const char* name;
        qint64 reserved; // the block made before the read (0: none)
        qint64 before;   // bytes held before the read
        qint64 inFile;   // bytes the file holds
        qint64 read;     // bytes read from it
        qint64 body;     // the whole body, the rest arriving after the read
        bool oneBlock;
        bool readWhole;
    };
    const QList<Case> cases = {
        {"the whole body's block", 4000000, 0, 1500000, 1500000, 4000000, true, true},
        {"a block for the file's bytes alone", 1500000, 0, 1500000, 1500000, 4000000, false, true},
        {"no block: a piece of their own", 0, 3000, 1500000, 1500000, 1503000, false, true},
        {"the file cut short", 4000000, 0, 1000000, 1500000, 4000000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = generatedBody(c.body);
        const QByteArrayView all(expected);
        BodyPieces body;
        body.append(all.first(c.before));
        if (c.reserved > 0) body.reserve(c.reserved);
        QBuffer file;
        file.setData(all.sliced(c.before, c.inFile).toByteArray());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(body.readFrom(file, c.read), c.readWhole);
        if (!c.readWhole) {
            EXPECT_EQ(body.size(), c.before);
            EXPECT_EQ(body.take(), expected.first(c.before));
            continue;
        }
        constexpr qint64 kPiece = 7777;
        for (qint64 at = c.before + c.read; at < c.body; at += kPiece)
            body.append(all.sliced(at, qMin(kPiece, c.body - at)));
        EXPECT_EQ(body.size(), c.body);
        EXPECT_EQ(!body.inPieces(), c.oneBlock);
        EXPECT_EQ(body.take(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(TransportAnswerShape, ClientCase, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("QtClient") : std::string("CurlClient");
                         });

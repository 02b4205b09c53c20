// The HTTP client connection against a scripted server on 127.0.0.1: what reaches the worker as
// content, as headers and as error numbers.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "crawler/worker/PartFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {
// Drives a real cHTTPSocket through whole requests and checks what its events deliver. Recorder
// overrides the content and error events and stores their arguments; AdapterFixture pairs it with
// a scripted server, and get() clears the record, sends and waits until one of the two events has
// come. So a test routes a script, calls get() and reads the outcome of that request alone. The
// file sink test uses a recorder of its own, which sends bodies to disk, and the last test checks
// the error mapping without any connection.
struct Recorder : cHTTPSocket {
    Recorder() : cHTTPSocket(appLogEnvironment()) {}
    QList<qint64> statuses;
    QList<QByteArray> bodies;
    QList<qint64> errors;
    QList<QPair<QString, QString>> headers;
    void Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) override {
        statuses << status;
        bodies << content;
        // Copied while the event runs, so the list belongs to the answer being reported.
        headers = ResponseHeaders();
    }
    void Event_Error(const HttpConnectionError& e) override { errors << e.ErrorNumber; }
    // Either event ends a request. One that is dropped silently leaves this false, which the abort
    // test relies on.
    bool answered() const { return !statuses.isEmpty() || !errors.isEmpty(); }
    QStringList headerNames() const {
        QStringList n;
        for (const auto& h : headers)
            n << h.first.toLower();
        return n;
    }
};

struct AdapterFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.start()); }
    // The lists are emptied before Send, or answered() would still be true from the previous
    // request and the wait would end at once. The timeout is in seconds. A failed ASSERT here
    // leaves only get(), not the calling test.
    void get(const QByteArray& path, const QString& method = "GET", qint64 timeout = 60) {
        r.statuses.clear();
        r.errors.clear();
        r.bodies.clear();
        r.Send(method, server.url(QString::fromLatin1(path)), timeout);
        ASSERT_TRUE(waitFor([&] { return r.answered(); })) << path.constData();
    }
    ScriptedHttpServer server;
    // Declared after the server and so destroyed before it: the client is gone when the server
    // goes.
    Recorder r;
};
} // namespace

TEST_F(AdapterFixture, EveryReplyWithAStatusIsContentAndRedirectsAreNotFollowed) {
    server.page("/ok", "<html>ok</html>");
    server.redirect("/moved", "/ok", 302);
    ScriptedHttpServer::Script broken;
    broken.status = 500;
    broken.body = "boom";
    server.route("/broken", broken);
    // No route is set for /missing: its 404 and body are the server's own default. Keep /moved
    // last, because the location check after the loop reads the headers of the latest answer.
    const struct {
        QByteArray path;
        qint64 status;
        QByteArray body;
    } cases[] = {{"/ok", 200, "<html>ok</html>"},
                 {"/missing", 404, "<html><body>Not here</body></html>"},
                 {"/broken", 500, "boom"},
                 {"/moved", 302, ""}};
    for (const auto& c : cases) {
        get(c.path);
        // Fatal, because bodies[0] below may only be read once exactly one answer has come.
        ASSERT_EQ(r.statuses, QList<qint64>{c.status}) << c.path.constData();
        EXPECT_EQ(r.bodies[0], c.body);
        EXPECT_TRUE(r.errors.isEmpty());
    }
    EXPECT_EQ(r.ResponseHeader("location"), "/ok");
    EXPECT_EQ(server.hits("/ok"), 1); // the redirect was left to the worker

    get("/ok", "HEAD");
    EXPECT_EQ(r.statuses, QList<qint64>{200});
    EXPECT_EQ(server.requests().last().method, "HEAD");
    // The length a GET would have brought: "<html>ok</html>" is 6 + 2 + 7 = 15 bytes.
    EXPECT_EQ(r.ResponseHeader("Content-Length"), "15");
}

TEST_F(AdapterFixture, ChunkedBodiesArriveDecodedWithoutTheirFramingHeader) {
    ScriptedHttpServer::Script s;
    s.headers = {{"Content-Type", "text/plain"}};
    s.body = QByteArray(5000, 'x') + "end";
    s.chunked = true;
    s.pieces = 4;
    s.pieceDelayMs = 20;
    server.route("/chunked", s);
    get("/chunked");
    // The 5003 bytes leave the server in four delayed pieces, yet must come as one content without
    // chunk sizes in it. value(0) gives an empty array if nothing came, so a failure here does not
    // crash.
    EXPECT_EQ(r.bodies.value(0), s.body);
    EXPECT_FALSE(r.headerNames().contains("transfer-encoding"));
}

TEST_F(AdapterFixture, EachSetCookieHeaderStaysItsOwnLine) {
    ScriptedHttpServer::Script s;
    // Another header stands between the two cookies, so both the separate entries and their order
    // are tested.
    s.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Content-Type", "text/plain"}, {"Set-Cookie", "b=2"}};
    s.body = "x";
    server.route("/cookies", s);
    get("/cookies");
    QStringList cookies;
    for (const auto& [n, v] : r.headers)
        if (n.compare("Set-Cookie", Qt::CaseInsensitive) == 0) cookies << v;
    EXPECT_EQ(cookies, (QStringList{"a=1; Path=/", "b=2"}));
}

TEST_F(AdapterFixture, FailuresArriveAsTheWorkersErrorNumbers) {
    ScriptedHttpServer::Script drop;
    drop.dropAtOnce = true;
    server.route("/drop", drop);
    get("/drop");
    EXPECT_EQ(r.errors, QList<qint64>{102});

    ScriptedHttpServer::Script cut;
    cut.body = QByteArray(4000, 'y');
    // 100 of 4000 body bytes arrive before the connection closes: this must be an error, not a
    // short page.
    cut.dropAfterBodyBytes = 100;
    server.route("/cut", cut);
    get("/cut");
    EXPECT_EQ(r.errors, QList<qint64>{102});

    ScriptedHttpServer::Script silent;
    silent.silent = true;
    server.route("/silent", silent);
    get("/silent", "GET", 1); // the transfer time-out of the client
    EXPECT_EQ(r.errors, QList<qint64>{104});

    // Port 0 lets the system pick a free port; once the listener closes, nobody accepts there and
    // the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    r.errors.clear();
    r.Send("GET", QStringLiteral("http://127.0.0.1:%1/").arg(port), 60);
    ASSERT_TRUE(waitFor([&] { return r.answered(); }));
    EXPECT_EQ(r.errors, QList<qint64>{qint64(QNetworkReply::ConnectionRefusedError)});

    // Addresses that are not web addresses are never requested: the row fails with its own number.
    r.errors.clear();
    r.Send("GET", "ftp://127.0.0.1/file", 60);
    ASSERT_TRUE(waitFor([&] { return r.answered(); }));
    EXPECT_EQ(r.errors, QList<qint64>{qint64(QNetworkReply::ProtocolUnknownError)});
}

TEST_F(AdapterFixture, AnAbortedRequestReportsNothing) {
    ScriptedHttpServer::Script slow;
    slow.body = "late";
    slow.pieceDelayMs = 200;
    server.route("/slow", slow);
    // Sent directly, since get() would wait for an answer that must never come.
    r.Send("GET", server.url("/slow"), 60);
    spin(50);
    r.Disconnect();
    // Longer than the 200 ms the body is held back, so an answer that survived the Disconnect
    // would have been recorded by now.
    spin(400);
    EXPECT_FALSE(r.answered());
    EXPECT_FALSE(r.isRequestOutstanding());
}

TEST(TransportFileSink, ABodyGoesIntoItsFileAndADroppedOneLeavesNoneBehind) {
    // A handler that has every body written into a temporary file in one folder.
    struct FileRecorder : cHTTPSocket {
        FileRecorder() : cHTTPSocket(appLogEnvironment()) {}
        QString folder;
        QList<QByteArray> bodies;
        StreamedBody streamed;
        qint64 received = 0;
        // Chosen when the head arrives, before any of the body is taken.
        BodySink Event_HeadReceived(qint64) override { return {BodySink::Kind::File, folder}; }
        void Event_ReceivingProgressed(qint64 bytes, qint64) override { received = bytes; }
        void Event_ContentReceived(const QString&, qint64, const QByteArray& content) override {
            bodies << content;
            // Taken inside the event; from then on the recorder holds the file, which lives as
            // long as streamed does.
            streamed = TakeStreamedBody();
        }
    };
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto files = [&] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); };
    ScriptedHttpServer::Script s;
    s.headers = {{"Content-Type", "application/octet-stream"}};
    s.body = QByteArray(300000, 'b');
    s.pieces = 6;
    // Six pieces 100 ms apart stretch the transfer to about half a second, leaving time to drop it
    // half-way in the second part.
    s.pieceDelayMs = 100;
    server.route("/file.bin", s);

    FileRecorder r;
    r.folder = folder.path();
    r.Send("GET", server.url("/file.bin"), 60);
    ASSERT_TRUE(waitFor([&] { return !r.bodies.isEmpty(); }, 20000));
    EXPECT_TRUE(r.bodies[0].isEmpty()); // the body is in the file, not in the content
    ASSERT_TRUE(r.streamed.file);
    EXPECT_EQ(r.streamed.bytes, s.body.size());
    QFile written(r.streamed.file->path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), s.body);
    r.streamed = StreamedBody(); // not kept: the temporary file goes with it
    EXPECT_TRUE(files().isEmpty());

    // Dropped half-way: Disconnect does not wait for the network thread, which removes the temporary
    // file as it aborts the transfer; nothing of the dropped request is reported.
    r.Send("GET", server.url("/file.bin"), 60);
    ASSERT_TRUE(waitFor([&] { return r.received > 0 && !files().isEmpty(); }, 20000));
    const qsizetype answered = r.bodies.size();
    r.Disconnect();
    EXPECT_TRUE(waitFor([&] { return files().isEmpty(); }, 5000)) << files().join(' ').toStdString();
    // Outlasts the whole scripted transfer, so a late report of the dropped request would show up
    // in the count.
    spin(700);
    EXPECT_EQ(r.bodies.size(), answered);
}

TEST(TransportErrorNumbers, OneTableMapsTheClientsFailures) {
    using E = QNetworkReply;
    // Qt's own numbers stay where they can (1, 3, 6, 99, 301). Closed connections and time-outs
    // become 102 and 104, which Qt uses for proxy errors, so those move up by 1000:
    // ProxyTimeoutError, 104 in Qt, is 1104. A cancelled operation counts as a time-out because Qt
    // aborts a transfer that way when its time limit passes.
    const QList<QPair<E::NetworkError, qint64>> table = {
        {E::ConnectionRefusedError, 1},        {E::RemoteHostClosedError, 102},
        {E::HostNotFoundError, 3},             {E::TimeoutError, 104},
        {E::OperationCanceledError, 104},      {E::TemporaryNetworkFailureError, 1007},
        {E::NetworkSessionFailedError, 1008},  {E::ProxyConnectionRefusedError, 1101},
        {E::ProxyConnectionClosedError, 1102}, {E::ProxyNotFoundError, 1103},
        {E::ProxyTimeoutError, 1104},          {E::ProxyAuthenticationRequiredError, 1105},
        {E::UnknownProxyError, 1199},          {E::SslHandshakeFailedError, 6},
        {E::ProtocolUnknownError, 301},        {E::UnknownNetworkError, 99},
    };
    for (const auto& [error, number] : table)
        EXPECT_EQ(cHTTPSocket::ErrorNumberFor(int(error)), number) << error;
}

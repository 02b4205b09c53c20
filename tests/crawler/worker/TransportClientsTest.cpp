// The two HTTP clients behind a connection (libcurl's, the crawl's, and Qt's, kept selectable) against
// the same scripted answers: what reaches the worker must not depend on the client. And what only the
// crawl's client does: a body held back until the worker decides where it goes, and connections kept open
// for the next request of any connection of the same network thread.
#include "TransportTestSupport.h"

#include "crawler/worker/CrawlEngine.h"
#include "crawler/worker/PartFile.h"
#include "support/MakerTestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Everything a connection reports, in order, as text that compares whole.
struct Transcript : cHTTPSocket {
    // One entry per event, in the order they came. A normal exchange leaves two: the head line at
    // index 0 and the content line at index 1, which the tests below index directly.
    QStringList lines;
    bool done = false;
    // Handed back by Event_HeadReceived. Tests that leave it alone, such as those going through
    // fetch(), get the default sink.
    BodySink sink;
    int decideAfterMs = 0;
    StreamedBody streamed;
    bool hasCredentials = false;

    BodySink Event_HeadReceived(qint64 status) override {
        QStringList h;
        // Names keep the case and order in which the client reports them, so a client that merged,
        // sorted or recased headers would differ from the other in this text.
        for (const auto& [n, v] : ResponseHeaders())
            h << n + ": " + v;
        lines << QStringLiteral("head %1 [%2]").arg(status).arg(h.join(QStringLiteral(" | ")));
        // A worker busy elsewhere: the body must wait in the client meanwhile.
        if (decideAfterMs > 0) QThread::msleep(ulong(decideAfterMs));
        return sink;
    }
    void Event_ContentReceived(const QString&, qint64 status, const QByteArray& content) override {
        QStringList h;
        for (const auto& [n, v] : ResponseHeaders())
            h << n + ": " + v;
        // Bytes that went to a sink are counted in streamed.bytes, the others in content. Their
        // sum is the length of the body wherever it went, even when it was discarded.
        streamed = TakeStreamedBody();
        // The line carries the full length but only the first 60 bytes, so a long body is compared
        // by its size and its beginning.
        lines << QStringLiteral("content %1 [%2] %3 bytes: %4")
                     .arg(status)
                     .arg(h.join(QStringLiteral(" | ")))
                     .arg(content.size() + streamed.bytes)
                     .arg(QString::fromLatin1(content.left(60)));
        done = true;
    }
    // Only the number is kept, so the comparison does not depend on how a client words its
    // message. Like the other two endings this sets done, which the tests poll.
    void Event_Error(const HttpConnectionError& e) override {
        lines << QStringLiteral("error %1").arg(e.ErrorNumber);
        done = true;
    }
    void Event_BodyTooLarge(qint64 limit) override {
        lines << QStringLiteral("too large %1").arg(limit);
        done = true;
    }
    // Both fields are filled either way; the return value alone says whether the login may be
    // used.
    bool Event_AuthenticationRequested(const QString&, QString& name, QString& password) override {
        name = QStringLiteral("ann");
        password = QStringLiteral("pw");
        return hasCredentials;
    }
};

// A gzip member around the raw deflate stream of data.
QByteArray gzip(const QByteArray& data) {
    // After the four length bytes comes a zlib stream: two header bytes, the raw deflate data and
    // a four-byte checksum.
    const QByteArray zlib = qCompress(data, 9).mid(4); // without Qt's length prefix
    quint32 crc = 0xffffffffu;
    // CRC-32 bit by bit. The term 0u - (crc & 1u) is all ones when the low bit is set and zero
    // otherwise, so the polynomial is mixed in without a branch.
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // The length must be given: the header contains zero bytes, and a plain C string would end at
    // the first of them, after three bytes.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // The six bytes taken off are the two in front and the four at the end.
    out += zlib.mid(2, zlib.size() - 6); // without the zlib header and its checksum
    // The gzip trailer is the checksum, then the uncompressed length, each with its low byte
    // first. A length of 3004 (0x0BBC) is written as BC 0B 00 00.
    for (const quint32 v : {crc, quint32(data.size())})
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xff);
    return out;
}

// Filled by position in the tests, so the order of the fields matters: {"GET", "/secret", true}
// sets credentials.
struct Fetch {
    QByteArray method = "GET";
    QByteArray path;
    bool credentials = false;
};

// Runs one request on a connection of its own, so no line or header of an earlier answer can slip
// into the result.
QStringList fetch(CrawlEngine& engine, ScriptedHttpServer& server, const Fetch& f) {
    Transcript t;
    t.setEnvironment(appLogEnvironment(engine));
    t.hasCredentials = f.credentials;
    t.Send(QString::fromLatin1(f.method), server.url(QString::fromLatin1(f.path)), 5);
    // A timeout becomes a line of the transcript instead of ending the test, so a client that
    // hangs where the other answers shows up as a difference, and the remaining paths are still
    // tried.
    if (!waitFor([&] { return t.done; }, 10000)) t.lines << QStringLiteral("no answer");
    return t.lines;
}

// A single network thread makes all connections of an engine share it, which the
// connection-sharing test relies on. The page limit is small so that a 200 KiB body exceeds it
// while the 3004-byte text stays well below.
CrawlEngine::Options clientOptions(bool qt) {
    CrawlEngine::Options o;
    o.networkThreads = 1;
    o.pageThreads = 1;
    o.pageLimit = 64 * 1024;
    o.qtTransport = qt;
    return o;
}

} // namespace

TEST(TransportClients, BothClientsReportTheSameHeadContentAndFailures) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray text = QByteArray(3000, 'x') + "tail";
    const auto route = [&](const QByteArray& path, ScriptedHttpServer::Headers headers, QByteArray body,
                           int status = 200) {
        ScriptedHttpServer::Script s;
        s.status = status;
        s.headers = std::move(headers);
        s.body = std::move(body);
        server.route(path, s);
    };
    // The same name comes twice in different case, with other headers in between, and a cookie
    // header is repeated: merging and ordering must look the same from both clients.
    route("/repeated",
          {{"X-Twice", "a"},
           {"content-type", "text/plain"},
           {"Set-Cookie", "a=1; Path=/"},
           {"x-twice", "b"},
           {"Set-Cookie", "b=2"}},
          "repeated");
    route("/gzip", {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}, gzip(text));
    // Here the zlib wrapper stays on, as HTTP's "deflate" means the zlib format; only Qt's length
    // prefix goes.
    route("/deflate", {{"Content-Type", "text/plain"}, {"Content-Encoding", "deflate"}},
          qCompress(text, 9).mid(4));
    // The announced encoding does not fit the body. No particular outcome is demanded, only the
    // same one from both clients.
    route("/broken-gzip", {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}, "not gzip at all");
    route("/gone", {{"Content-Type", "text/html"}}, "<html>gone</html>", 410);
    route("/empty", {}, "", 204);
    // The target is a served path too, so if one client followed the redirect by itself it would
    // report the 410 while the other reported the 301.
    route("/moved", {{"Location", "/gone"}}, "", 301);
    route("/moved-twice", {{"Location", "/first"}, {"Content-Type", "text/html"}, {"location", "/second"}},
          "", 302);
    ScriptedHttpServer::Script chunked;
    chunked.headers = {{"Content-Type", "text/plain"}};
    chunked.body = text;
    chunked.chunked = true;
    chunked.pieces = 3;
    server.route("/chunked", chunked);
    ScriptedHttpServer::Script cut;
    cut.headers = {{"Content-Type", "text/plain"}};
    cut.body = text;
    // The connection drops after 100 of the 3004 bytes.
    cut.dropAfterBodyBytes = 100;
    server.route("/cut", cut);
    ScriptedHttpServer::Script secret;
    secret.headers = {{"Content-Type", "text/plain"}};
    secret.body = "inside";
    secret.realm = "members";
    secret.user = "ann";
    secret.password = "pw";
    server.route("/secret", secret);
    ScriptedHttpServer::Script huge;
    huge.headers = {{"Content-Type", "text/html"}};
    huge.generatedBytes = 200 * 1024; // past the engine's limit for a body held in memory
    server.route("/huge", huge);

    // HEAD on the gzip path announces an encoding but brings no body to decode. The protected path
    // is asked twice, first refusing the login request, then answering it.
    const QList<Fetch> fetches = {{"GET", "/repeated"},    {"GET", "/gzip"},   {"GET", "/deflate"},
                                  {"GET", "/broken-gzip"}, {"GET", "/gone"},   {"GET", "/empty"},
                                  {"GET", "/moved"},       {"HEAD", "/gzip"},  {"GET", "/chunked"},
                                  {"GET", "/cut"},         {"GET", "/secret"}, {"GET", "/secret", true},
                                  {"GET", "/moved-twice"}, {"GET", "/huge"}};
    CrawlEngine crawlClient(clientOptions(false));
    CrawlEngine qtClient(clientOptions(true));
    for (const Fetch& f : fetches) {
        SCOPED_TRACE((f.method + " " + f.path + (f.credentials ? " with credentials" : "")).toStdString());
        // Qt's client is asked first and sets the expectation. Joined into one string, a mismatch
        // in any event, header or length fails the comparison with both texts printed.
        const std::string expected = fetch(qtClient, server, f).join(u'\n').toStdString();
        EXPECT_EQ(fetch(crawlClient, server, f).join(u'\n').toStdString(), expected);
    }
    crawlClient.shutdown(QDeadlineTimer(5000));
    qtClient.shutdown(QDeadlineTimer(5000));
}

TEST(TransportClients, ABodyWaitsInTheClientUntilTheWorkerSaysWhereItGoes) {
    // The worker is busy for a while after the head: the body must neither be lost nor pile up, and once
    // decided it arrives whole, byte for byte, wherever it goes. A small body may have arrived whole before
    // the head is told: it too goes where the worker says.
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    ScriptedHttpServer::Script big;
    big.headers = {{"Content-Type", "application/octet-stream"}};
    big.generatedBytes = 6 * 1024 * 1024;
    server.route("/big.bin", big);
    ScriptedHttpServer::Script small = big;
    small.generatedBytes = 10000;
    server.route("/small.bin", small);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CrawlEngine::Options options = clientOptions(false);
    // Raised from the 64 KiB of clientOptions, which the 6 MiB body would exceed when its sink is
    // memory.
    options.pageLimit = 64 * 1024 * 1024;
    CrawlEngine engine(options);
    for (const auto& [path, script] : {std::pair{"/big.bin", big}, std::pair{"/small.bin", small}}) {
        for (const BodySink::Kind kind :
             {BodySink::Kind::File, BodySink::Kind::Memory, BodySink::Kind::Discard}) {
            SCOPED_TRACE(int(kind));
            SCOPED_TRACE(path);
            Transcript t;
            t.setEnvironment(appLogEnvironment(engine));
            t.sink = {kind, folder.path()};
            t.decideAfterMs = 400;
            t.Send(QStringLiteral("GET"), server.url(QString::fromLatin1(path)), 30);
            ASSERT_TRUE(waitFor([&] { return t.done; }, 30000));
            // Must stop here on failure, because the second line is read next. Exactly two lines
            // also means that the body was reported once.
            ASSERT_EQ(t.lines.size(), 2) << t.lines.join(u'\n').toStdString();
            EXPECT_TRUE(t.lines[1].startsWith(QStringLiteral("content 200 ")) &&
                        t.lines[1].contains(QStringLiteral(" %1 bytes").arg(script.generatedBytes)))
                << t.lines[1].toStdString();
            // Only the file sink leaves something to read back; for the other two the byte count
            // above is the whole check.
            if (kind != BodySink::Kind::File) continue;
            ASSERT_TRUE(t.streamed.file);
            QFile written(t.streamed.file->path());
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            qint64 at = 0;
            qint64 wrong = -1;
            // Reads blocks of 1 MiB; at is the file offset where the current block starts. A
            // mismatch at index 5 of the second block gives wrong = 1048576 + 5 = 1048581 and ends
            // both loops.
            while (!written.atEnd() && wrong < 0) {
                const QByteArray block = written.read(1 << 20);
                for (qsizetype i = 0; i < block.size() && wrong < 0; ++i)
                    if (block[i] != ScriptedHttpServer::generatedByte(at + i)) wrong = at + i;
                at += block.size();
            }
            EXPECT_EQ(wrong, -1) << "the first wrong byte";
            // Needed beside the byte comparison: a file cut short has no wrong byte, only too
            // small a length.
            EXPECT_EQ(at, script.generatedBytes);
        }
    }
    engine.shutdown(QDeadlineTimer(5000));
}

TEST(TransportClients, TheConnectionsOfANetworkThreadShareTheServersConnection) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    for (const QByteArray path : {"/a", "/b", "/c", "/d"})
        server.page(path, "<html>" + path + "</html>");
    CrawlEngine engine(clientOptions(false));
    Transcript first;
    Transcript second;
    for (Transcript* t : {&first, &second})
        t->setEnvironment(appLogEnvironment(engine));
    // One after the other, as two workers of a crawl on one network thread would ask.
    const QList<QPair<Transcript*, QByteArray>> asks = {
        {&first, "/a"}, {&second, "/b"}, {&first, "/c"}, {&second, "/d"}};
    for (const auto& [t, path] : asks) {
        // Still true from this transcript's previous request. Without the reset the wait for /c
        // and /d would return at once.
        t->done = false;
        t->Send(QStringLiteral("GET"), server.url(QString::fromLatin1(path)), 5);
        ASSERT_TRUE(waitFor([&] { return t->done; }));
        // Lines pile up over both requests of a transcript, so the newest answer is the last one.
        EXPECT_TRUE(t->lines.last().startsWith(QStringLiteral("content 200 ")))
            << t->lines.last().toStdString();
    }
    // Four requests seen over one accepted connection: each page was really asked for, and the
    // second transcript used the connection the first had opened.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(server.connections(), 1);
    engine.shutdown(QDeadlineTimer(5000));
}

TEST(TransportClients, AServerWhoseCertificateNoTrustedAuthoritySignedIsNeverAsked) {
    MakerTestServer server;
    ASSERT_TRUE(server.start());
    server.page("/page.html", "<html>secret</html>");
    for (const bool qt : {true, false}) {
        SCOPED_TRACE(qt ? "Qt's client" : "the crawl's client");
        CrawlEngine engine(clientOptions(qt));
        Transcript t;
        t.setEnvironment(appLogEnvironment(engine));
        t.Send(QStringLiteral("GET"), server.url(QStringLiteral("/page.html")).toString(), 5);
        ASSERT_TRUE(waitFor([&] { return t.done; }, 10000));
        // The whole list is compared: one error and no head line before it, with the same number
        // from either client.
        EXPECT_EQ(t.lines, QStringList{QStringLiteral("error 6")}) << t.lines.join(u'\n').toStdString();
        engine.shutdown(QDeadlineTimer(5000));
    }
    // The failure must come before any request is sent. The handshake count is a lower bound, one
    // for each client, so a further attempt by a client does not fail the test.
    EXPECT_EQ(server.hits("/page.html"), 0);
    EXPECT_GE(server.failedHandshakes(), 2);
}

TEST(TransportClientsDeathTest, WithoutTheTransferLibraryTheCrawlGoesOnOverQtsClient) {
    // A system without the library (a broken install) must not lose the crawl, nor end the program: the
    // connection answers as before. Run in a process of its own, where the library was never opened.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code tells what went wrong in the child: 2 if the server did not start, 3 if the
    // answer was not the expected head and content. The last argument must also match what the
    // child wrote to stderr. The variable is set inside the child, before its engine exists, so
    // the other tests never see it.
    EXPECT_EXIT(
        {
            qputenv("HARVELON_TEST_NO_CURL", "1");
            ScriptedHttpServer server;
            if (!server.start()) std::exit(2);
            server.page("/a.html", "<html>a</html>");
            CrawlEngine engine(clientOptions(false));
            const QStringList lines = fetch(engine, server, {"GET", "/a.html"});
            engine.shutdown(QDeadlineTimer(5000));
            std::exit(lines.size() == 2 && lines[1].startsWith(QStringLiteral("content 200 ")) &&
                              lines[1].endsWith(QStringLiteral("<html>a</html>"))
                          ? 0
                          : 3);
        },
        ::testing::ExitedWithCode(0), "The transfer library could not be opened");
}

// The maker's server: the addresses of its requests, and the local TLS server the tests put in its
// place (trusted through the test authority only, request bodies recorded).
#include "support/MakerTestServer.h"
#include "ui/info/MakerServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the addresses MakerServer builds from a configured server name, then sends real requests
// to a local TLS server put in its place. The address and the trusted test authorities are shared
// static state, so each test holds an AddressGuard that clears both at its end. In the fixture,
// SetUp starts the server and points MakerServer at it, send() makes one request and waits, and
// the test compares the reply with what the server recorded. The authorities start out unset: a
// test that expects an answer must set them before it sends.
struct AddressGuard {
    ~AddressGuard() {
        MakerServer::setAddress({});
        MakerServer::setTestAuthorities({});
    }
};

TEST(MakerServer, AddressesAreMadeSafeAndValuesEncoded) {
    AddressGuard guard;
    // Plain http in either case becomes https, a missing scheme is added and trailing slashes go.
    // An address that is already https keeps its spelling, capitals included.
    const struct {
        const char* configured;
        const char* sent;
    } addresses[] = {
        {"http://updates.example.org/", "https://updates.example.org"},
        {"HTTP://updates.example.org", "https://updates.example.org"},
        {"updates.example.org", "https://updates.example.org"},
        {"https://updates.example.org//", "https://updates.example.org"},
        {"HTTPS://Updates.Example.org", "HTTPS://Updates.Example.org"},
    };
    for (const auto& a : addresses) {
        MakerServer::setAddress(a.configured);
        EXPECT_EQ(MakerServer::secureAddress(), a.sent) << a.configured;
        // QUrl lowers the scheme's case, so this holds even for the entry whose text keeps
        // "HTTPS".
        EXPECT_EQ(MakerServer::versionQuery("5").scheme(), "https") << a.configured;
    }
    EXPECT_EQ(MakerServer::host(), "updates.example.org");

    MakerServer::setAddress("www.example.org");
    const QString base = "https://www.example.org";
    // The URLs are built while this table is initialised, so setAddress must come first. An empty
    // version keeps its parameter, and reserved characters are encoded: "3.5&os=x#top y" becomes
    // "3.5%26os%3Dx%23top%20y", so a value can neither add a parameter nor start a fragment.
    const struct {
        QUrl url;
        const char* expected;
    } requests[] = {
        {MakerServer::versionQuery("5"), "/pads/getversion.php?sku=5&os=mac"},
        {MakerServer::downloadAddressQuery("5", "US"), "/pads/download.php?sku=5&lang=US&os=mac"},
        {MakerServer::newsPage("5", "", "3.4.8"),
         "/store/getnews.php?sku=5&fromversion=&toversion=3.4.8&output=html"},
        {MakerServer::newsPage("5", "3.4.8", "3.5\n"),
         "/store/getnews.php?sku=5&fromversion=3.4.8&toversion=3.5%0A&output=html"},
        {MakerServer::newsPage("5", "3.4.8", "3.5&os=x#top y"),
         "/store/getnews.php?sku=5&fromversion=3.4.8&toversion=3.5%26os%3Dx%23top%20y&output=html"},
        {MakerServer::licensePage("5"), "/site/support/us/common/license_agreement.php?sku=5&output=html"},
        {MakerServer::supportChatPage(), "/store/brevo_embedded_support_chat.php"},
        {MakerServer::ratingSummaryQuery("5"), "/store/get_rating_and_review_data.php?sku=5"},
        {MakerServer::reviewSubmission(), "/store/add_rating_and_review.php"},
    };
    // The fully encoded form is compared because a decoded one could hide a missing escape.
    for (const auto& r : requests)
        EXPECT_EQ(r.url.toString(QUrl::FullyEncoded), base + r.expected);
}

class MakerTestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes gtest skip the test body, so no test runs against a server
        // that did not start.
        ASSERT_TRUE(server.start());
        MakerServer::setAddress(server.address());
    }
    // Sends one request the way the program does and waits for its end.
    std::unique_ptr<QNetworkReply> send(const QByteArray& method, const QString& path,
                                        const QByteArray& body = {}) {
        QNetworkRequest request = MakerServer::request(MakerServer::url(path));
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        // The caller owns the reply and must drop it before net is destroyed, because the manager
        // deletes the replies it still has. After a timeout the reply is returned unfinished, with
        // the failure already recorded.
        std::unique_ptr<QNetworkReply> reply(net.sendCustomRequest(request, method, body));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 20000)) << path.toStdString();
        return reply;
    }
    // Members are destroyed in reverse order: net first, then the server it talks to, and the
    // guard last.
    AddressGuard guard;
    MakerTestServer server;
    QNetworkAccessManager net;
};

TEST_F(MakerTestServerTest, AnswersOnlyAClientThatTrustsTheTestAuthority) {
    server.page("/store/brevo_embedded_support_chat.php", "<html><body>chat</body></html>");

    // No authority is set yet, so the handshake fails before any request is sent and the server
    // records none.
    auto refused = send("GET", "/store/brevo_embedded_support_chat.php");
    EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_GE(server.failedHandshakes(), 1);
    net.clearConnectionCache(); // the refused connection's settings stay with it

    MakerServer::setTestAuthorities(MakerTestServer::caCertificates());
    auto page = send("GET", "/store/brevo_embedded_support_chat.php");
    EXPECT_EQ(page->error(), QNetworkReply::NoError) << page->errorString().toStdString();
    EXPECT_EQ(page->readAll(), "<html><body>chat</body></html>");
    auto missing = send("GET", "/nowhere");
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
}

TEST_F(MakerTestServerTest, RecordsMethodTargetAndBodyAndScriptsPerMethod) {
    MakerServer::setTestAuthorities(MakerTestServer::caCertificates());
    MakerTestServer::Reply accepted;
    accepted.body = "1";
    // The script covers POST alone, so the later GET for the same path gets 404.
    server.on("/store/add_rating_and_review.php", accepted, "POST");
    server.on("/store/get_rating_and_review_data.php", [](const MakerTestServer::Request& r) {
        MakerTestServer::Reply reply;
        reply.body = "sku is " + r.query();
        return reply;
    });

    // 20 bytes repeated 2000 times make 40000. The line breaks inside would expose a server that
    // ends a body at a line end.
    const QByteArray form = QByteArray("line one\r\nline two\r\n").repeated(2000);
    auto post = send("POST", "/store/add_rating_and_review.php", form);
    EXPECT_EQ(post->readAll(), "1");
    auto get = send("GET", "/store/add_rating_and_review.php");
    EXPECT_EQ(get->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404) << "POST only";
    auto summary = send("GET", "/store/get_rating_and_review_data.php?sku=5");
    EXPECT_EQ(summary->readAll(), "sku is sku=5");

    // The GET answered with 404 is recorded too, which makes three.
    ASSERT_EQ(server.requests().size(), 3);
    const MakerTestServer::Request& first = server.requests().first();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/store/add_rating_and_review.php");
    EXPECT_EQ(first.body, form);
    EXPECT_EQ(first.header("content-type"), "text/plain");
    // The path is counted without its query: the request carried "?sku=5".
    EXPECT_EQ(server.hits("/store/get_rating_and_review_data.php"), 1);
}

TEST_F(MakerTestServerTest, BodiesWithoutLengthSlowAndCut) {
    MakerServer::setTestAuthorities(MakerTestServer::caCertificates());
    MakerTestServer::Reply open;
    open.body = QByteArray(5000, 'x');
    // Without a length the client cannot know the size beforehand, yet all 5000 bytes must arrive,
    // here in 3 pieces 30 ms apart.
    open.contentLength = false;
    open.pieces = 3;
    open.pieceDelayMs = 30;
    server.on("/open", open);
    MakerTestServer::Reply cut;
    cut.body = QByteArray(5000, 'y');
    // Only 100 of the 5000 bytes are sent. The client has to report an error instead of passing
    // the short body off as whole; which error is left open.
    cut.cutAfterBodyBytes = 100;
    server.on("/cut", cut);

    auto whole = send("GET", "/open");
    EXPECT_EQ(whole->error(), QNetworkReply::NoError);
    EXPECT_FALSE(whole->header(QNetworkRequest::ContentLengthHeader).isValid());
    EXPECT_EQ(whole->readAll().size(), 5000);
    auto broken = send("GET", "/cut");
    EXPECT_NE(broken->error(), QNetworkReply::NoError);
}

} // namespace

// The Network settings reach every request: the user agent, the host's cookies, and the proxy (a real
// proxy with a login in front of a real web server), or no proxy at all when it is off.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "support/NginxServer.h"
#include "support/ProxyServer.h"

#include <QDirIterator>
#include <QFile>
#include <QNetworkProxy>

#include <gtest/gtest.h>

namespace {

// Worker 1 crawls start on a queue of its own until its run ends (or the crawl is given up).
struct OneWorkerCrawl {
    // The start address has to be a queue row before Connect(), since worker 1 takes its work from
    // the rows and closes at once on an empty queue. prepare runs between makeWorker() and
    // Connect(), so its settings hold from the first request on; it is called only here, and may
    // therefore capture the test's locals by reference.
    OneWorkerCrawl(const QString& start, const QString& downloads,
                   const std::function<void(HTTP_Socket&)>& prepare) {
        host.addRow(start);
        worker = makeWorker(host, start, 1, downloads);
        prepare(*worker);
        worker->isLocked = true;
        worker->Connect();
    }
    // Gives false when no finish message came within ms. Callers assert on it before reading rows,
    // files or logs, which are still changing while the crawl runs; the tests with a proxy that
    // keeps refusing pass 30000 to leave time for the retries.
    bool finish(int ms = 15000) {
        return waitFor([&] { return !host.finishes.isEmpty(); }, ms);
    }
    // Declared before worker so that it is destroyed after it: the worker is built on this host.
    TestQueueHost host;
    std::unique_ptr<HTTP_Socket> worker;
};

QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().section(u'/', -1);
    files.sort();
    return files;
}

TEST(RequestSettings, UserAgentAndTheHostsCookiesAreSent) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir downloads;
    ScriptedHttpServer::Script first;
    // Two separate Set-Cookie headers, one with attributes. Path and HttpOnly are meant for the
    // client and must not come back: from the first header only "sid=abc123" is expected in the
    // next request.
    first.headers = {{"Content-Type", "text/html"},
                     {"Set-Cookie", "sid=abc123; Path=/; HttpOnly"},
                     {"Set-Cookie", "lang=en"}};
    first.body = "<html><body><a href=\"second.html\">next</a></body></html>";
    server.route("/first.html", first);
    server.page("/second.html", "<html><body>end</body></html>");

    OneWorkerCrawl crawl(server.url("/first.html"), downloads.path(), [](HTTP_Socket& w) {
        // A line break in the setting cannot start a header of its own.
        editSettings(w, [&](CrawlSettings& prefs) {
            prefs.Prefs_UserAgent = QStringLiteral("HarvelonTest/2.0\r\nX-Injected: yes");
        });
        editSettings(w, [&](CrawlSettings& prefs) {
            prefs.Prefs_LogCookies = 1;
        }); // cookies are kept (and sent back) only while they are logged
    });
    ASSERT_TRUE(crawl.finish());
    // Without this second request the loop below would see only the first one, and the check of
    // the returned cookies would never run.
    ASSERT_EQ(server.hits("/second.html"), 1);

    for (const ScriptedHttpServer::Request& r : server.requests()) {
        SCOPED_TRACE(r.path.constData());
        // The line break is dropped and the rest joined, so the text after it stays inside the
        // value of User-Agent.
        EXPECT_EQ(r.header("User-Agent"), "HarvelonTest/2.0X-Injected: yes");
        EXPECT_TRUE(r.header("X-Injected").isEmpty());
        // The first request knows no cookie yet; the next carries each one's name and value.
        EXPECT_EQ(r.header("Cookie"),
                  r.path == "/first.html" ? QByteArray() : QByteArray("sid=abc123; lang=en"));
    }
}

TEST(RequestSettings, CookiesOfAnotherHostAreNotSent) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/page.html", "<html><body>page</body></html>");
    OneWorkerCrawl crawl(server.url("/page.html"), QString(), [](HTTP_Socket& w) {
        // An entry is the host, a tab, then the text of the Set-Cookie header. This one belongs to
        // other.test, while the crawl asks 127.0.0.1.
        Access::cookies(w) << QStringLiteral("other.test\tsid=theirs; Path=/");
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_SaveFile = false; });
    });
    ASSERT_TRUE(crawl.finish());
    // Stops the test before first() is called on an empty list.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().header("Cookie").isEmpty());
}

const QString kNoProxyPassword = QStringLiteral("The proxy refused the login: no password is set for the "
                                                "proxy user. Enter it in Preferences > Network and retry.");

// A proxy that answers every request for address, with or without a login, with 407.
void refuseEveryLogin(ScriptedHttpServer& proxy, const QString& address) {
    // A client sends a proxy the whole address in the request line instead of just the path, so
    // the route is keyed by the full address, and hits() must be asked with the same text.
    ScriptedHttpServer::Script refuse;
    refuse.status = 407;
    // Proxy-Authenticate names the scheme the client is to log in with; here Basic, whose header
    // the tests compare.
    refuse.headers = {{"Proxy-Authenticate", "Basic realm=\"proxy\""}, {"Content-Type", "text/html"}};
    refuse.body = "<html><body>login first</body></html>";
    proxy.route(address.toLatin1(), refuse);
}

} // namespace

TEST(RequestSettings, AProxyThatKeepsAskingForItsLoginEndsTheCrawlAsAProxyFailure) {
    ScriptedHttpServer proxy;
    ASSERT_TRUE(proxy.start());
    const QString address = QStringLiteral("http://127.0.0.1:9/page.html"); // never reached
    refuseEveryLogin(proxy, address);

    OneWorkerCrawl crawl(address, QString(), [&](HTTP_Socket& w) {
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_SaveFile = false; });
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_UseProxy = 1; });
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyServer = QStringLiteral("127.0.0.1"); });
        // The port is known only once the proxy has started, so start() comes before the crawl is
        // built.
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyPort = proxy.port(); });
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyUserID = QStringLiteral("alice"); });
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyPassword = QStringLiteral("wrong"); });
    });
    ASSERT_TRUE(crawl.finish(30000));
    // Retried as a failure of the proxy, then given up: the crawl ends with the fatal message.
    EXPECT_EQ(crawl.host.finishes.value(0), QStringLiteral("A fatal error ocurred. Check URL and retry."));
    EXPECT_EQ(crawl.host.cancelDumps, 1);
    // One attempt may ask twice, without the login and then with it, so only a count above 2 shows
    // that the worker tried again.
    EXPECT_GT(proxy.hits(address.toLatin1()), 2);
    for (const ScriptedHttpServer::Request& r : proxy.requests())
        if (!r.header("Proxy-Authorization").isEmpty()) {
            // Basic sends user and password joined by a colon in Base64: "alice:wrong" becomes
            // "YWxpY2U6d3Jvbmc=". Requests sent without a login are passed over.
            EXPECT_EQ(r.header("Proxy-Authorization"), "Basic " + QByteArray("alice:wrong").toBase64());
        }
}

// The keyring had no password to give (or none was typed): the failure says what is missing instead of
// blaming the address.
TEST(RequestSettings, AProxyUserWithoutAPasswordIsNamedInTheFailure) {
    ScriptedHttpServer proxy;
    ASSERT_TRUE(proxy.start());
    const QString address = QStringLiteral("http://127.0.0.1:9/page.html"); // never reached
    refuseEveryLogin(proxy, address);

    OneWorkerCrawl crawl(address, QString(), [&](HTTP_Socket& w) {
        editSettings(w, [&](CrawlSettings& prefs) {
            prefs.Prefs_SaveFile = false;
            prefs.Prefs_UseProxy = 1;
            prefs.Prefs_ProxyServer = QStringLiteral("127.0.0.1");
            prefs.Prefs_ProxyPort = proxy.port();
            prefs.Prefs_ProxyUserID = QStringLiteral("alice");
        });
    });
    ASSERT_TRUE(crawl.finish(30000));
    EXPECT_EQ(crawl.host.finishes.value(0), kNoProxyPassword);
    EXPECT_EQ(crawl.host.cancelDumps, 1);
    for (const ScriptedHttpServer::Request& r : proxy.requests())
        EXPECT_TRUE(r.header("Proxy-Authorization").isEmpty()) << "a login without its password was sent";
}

// Puts a real proxy that wants a login in front of a real web server with two linked pages. Tests
// read both sides: the proxy's log tells what went through it, the server's requests what arrived
// at the site.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp() before anything is started, and the test body is then not run.
        if (!NginxServer::isAvailable() || !ProxyServer::isAvailable())
            GTEST_SKIP() << "nginx or tinyproxy is not installed";
        ASSERT_TRUE(site.isValid());
        ASSERT_TRUE(downloads.isValid());
        // The only way to page2.html is the link in this page, so a crawl that gets both files has
        // followed a link under the same settings.
        writeSiteFile("index.html", "<html><body><a href=\"page2.html\">2</a></body></html>");
        writeSiteFile("page2.html", "<html><body>two</body></html>");
        ASSERT_TRUE(server.start(site.path())) << server.error().toStdString();
        ASSERT_TRUE(proxy.start(QStringLiteral("alice"), QStringLiteral("s3cret")))
            << proxy.error().toStdString();
    }
    // The application proxy belongs to the whole process. Putting it back here keeps a test that
    // changes it from affecting later ones, even when an assertion ended that test early.
    void TearDown() override { QNetworkProxy::setApplicationProxy(processProxy); }
    void writeSiteFile(const QString& name, const QByteArray& body) {
        QFile f(site.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    // Gives a prepare step for OneWorkerCrawl. The password is copied into it, while the port is
    // read when the step runs, after SetUp() has started the proxy.
    std::function<void(HTTP_Socket&)> throughProxy(const QString& password) {
        return [this, password](HTTP_Socket& w) {
            editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_UseProxy = 1; });
            editSettings(
                w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyServer = QStringLiteral("127.0.0.1"); });
            editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyPort = proxy.port(); });
            editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyUserID = QStringLiteral("alice"); });
            editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyPassword = password; });
        };
    }

    // Read while the fixture is constructed, before a test body can change it.
    QNetworkProxy processProxy = QNetworkProxy::applicationProxy();
    // Declared before server, so the folder is removed only after the server object is gone.
    QTemporaryDir site;
    QTemporaryDir downloads;
    NginxServer server;
    ProxyServer proxy;
};

TEST_F(ProxyTest, WithTheProxyOnEveryRequestGoesThroughItWithItsLogin) {
    OneWorkerCrawl crawl(server.url("/index.html"), downloads.path(), throughProxy(QStringLiteral("s3cret")));
    ASSERT_TRUE(crawl.finish());
    EXPECT_EQ(filesBelow(downloads.path()), QStringList({"index.html", "page2.html"}));
    EXPECT_EQ(crawl.host.errorCount, 0);
    EXPECT_EQ(crawl.host.cancelDumps, 0);
    const QString log = proxy.log();
    EXPECT_TRUE(log.contains(server.url("/index.html"))) << log.toStdString();
    // Covers the address found in the page as well as the one the crawl started on.
    EXPECT_TRUE(log.contains(server.url("/page2.html"))) << log.toStdString();
}

TEST_F(ProxyTest, AProxyThatRefusesTheLoginFailsTheRowAndLetsNothingThrough) {
    // This proxy answers a wrong password with 401 (a missing one with 407): the status rules fail the
    // row with the proxy's answer; nothing reaches the site.
    OneWorkerCrawl crawl(server.url("/index.html"), downloads.path(), throughProxy(QStringLiteral("wrong")));
    ASSERT_TRUE(crawl.finish());
    EXPECT_EQ(crawl.host.cell(0, 13), GenericStrings::kError());
    EXPECT_EQ(crawl.host.cell(0, 4), "[" + GenericStrings::kError() + " 401]");
    // Still the start row alone: the proxy's answer added no rows, and page2.html was never
    // discovered.
    EXPECT_EQ(crawl.host.rows.size(), 1);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing passed the proxy";
    EXPECT_TRUE(filesBelow(downloads.path()).isEmpty());
}

TEST_F(ProxyTest, AUserWithoutAPasswordGetsNothingThroughAndTheFailureSaysWhy) {
    // An empty password with the user name still set, the same case as with the scripted proxy,
    // here against a real one.
    OneWorkerCrawl crawl(server.url("/index.html"), downloads.path(), throughProxy(QString()));
    ASSERT_TRUE(crawl.finish(30000));
    EXPECT_EQ(crawl.host.finishes.value(0), kNoProxyPassword);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing passed the proxy";
}

TEST_F(ProxyTest, WithTheProxyOffNoProxyIsUsedNotEvenTheSystems) {
    // The process-wide proxy stands in for the system's: the crawl must not use it either.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     proxy.port(), QStringLiteral("alice"),
                                                     QStringLiteral("s3cret")));
    OneWorkerCrawl crawl(server.url("/index.html"), downloads.path(), [this](HTTP_Socket& w) {
        // Server and port are filled in although the proxy is off, so the switch alone has to
        // decide.
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_UseProxy = 0; });
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyServer = QStringLiteral("127.0.0.1"); });
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_ProxyPort = proxy.port(); });
    });
    ASSERT_TRUE(crawl.finish());
    EXPECT_EQ(filesBelow(downloads.path()), QStringList({"index.html", "page2.html"}));
    EXPECT_EQ(server.requests(), QStringList({"GET /index.html", "GET /page2.html"}));
    // The process-wide proxy was given the right login, so a crawl through it would bring the same
    // files and the same requests at the site. Only the proxy's log can tell the two ways apart.
    EXPECT_FALSE(proxy.log().contains(server.url("/index.html"))) << proxy.log().toStdString();
}

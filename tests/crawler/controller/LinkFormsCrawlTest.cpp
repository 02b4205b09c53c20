// A whole crawl of a site whose pages write the same addresses in several forms (dot segments, network
// paths): each address is fetched and saved once, and the queue ends.
#include "ControllerFixture.h"

#include "support/NginxServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

class LinkFormsCrawlTest : public ControllerTest {
protected:
    void SetUp() override {
        if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
        ASSERT_TRUE(server.start(siteDir.path())) << server.error().toStdString();
        ControllerTest::SetUp();
        Main& m = *App();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        // A file saved twice would show up renamed next to the first copy.
        m.Prefs_FileHandling = 2;
        m.Prefs_RebuildHierarchy = 1;
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 3;
        m.Prefs_TimeOut = 10;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
        server.stop();
    }

    QTemporaryDir siteDir;
    QTemporaryDir downloads;
    NginxServer server;
};

TEST_F(LinkFormsCrawlTest, EachAddressOnceWhateverFormItIsWrittenIn) {
    // "//127.0.0.1:port/...": the own host, written without a scheme.
    const QByteArray own = "//127.0.0.1:" + QByteArray::number(server.port());
    const QString root = siteDir.path();
    const QByteArray site = "http:" + own;
    writeFile(root + QStringLiteral("/index.html"),
              "<html><body><a href=\"./\">1</a><a href=\"/./\">2</a><a href=\"/a/./\">3</a>"
              "<a href=\"" +
                  site + "/a/b/../\">4</a><a href=\"" + own +
                  "/a/page.html\">5</a>"
                  "<a href=\"" +
                  own + "/./\">6</a><img src=\"" + own + "/img/x.gif\"></body></html>");
    // Reached as /a/./, this page's relative links would lie one level deeper again, on and on, if the
    // forms were new addresses.
    writeFile(root + QStringLiteral("/a/index.html"),
              "<html><body><a href=\"./\">1</a><a href=\"./page.html\">2</a><a href=\"" + own +
                  "/\">3</a><a href=\"" + site + "/a/./b/../\">4</a></body></html>");
    writeFile(root + QStringLiteral("/a/page.html"),
              "<html><body><a href=\"./\">1</a><a href=\"/\">2</a></body></html>");
    writeFile(root + QStringLiteral("/img/x.gif"), "GIF89a");

    start(server.url(QStringLiteral("/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->State() == CrawlState::Idle; }, 60000));

    // The start page, the picture, the folder a/ (in the form first found) and its page.
    QStringList addresses;
    for (int r = 0; r < q().count(); ++r) {
        addresses.append(q().cell(r, QueueColumn::Address));
        EXPECT_TRUE(q().isDone(r)) << q().cell(r, QueueColumn::Address).toStdString();
    }
    EXPECT_EQ(addresses,
              QStringList({server.url(QStringLiteral("/")), server.url(QStringLiteral("/img/x.gif")),
                           server.url(QStringLiteral("/a/./")), server.url(QStringLiteral("/a/page.html"))}));
    EXPECT_EQ(server.requests().filter(QStringLiteral("/img/x.gif")).size(), 1);
    EXPECT_TRUE(server.requests().filter(QStringLiteral("/127.0.0.1")).isEmpty());

    // One copy of each file: no second start page beside the first.
    QStringList saved;
    QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        saved.append(QDir(downloads.path()).relativeFilePath(it.next()));
    saved.sort();
    EXPECT_EQ(saved.filter(QStringLiteral("#")), QStringList()) << saved.join(u' ').toStdString();
    EXPECT_EQ(saved.size(), 4) << saved.join(u' ').toStdString();
}

// A password typed into the start address logs the crawl in, but is never kept or shown: the history
// line of the settings file, the queue and the address box hold the address with the user name only.
#include "ControllerFixture.h"

#include "crawler/content/WebAddress.h"
#include "support/ScriptedHttpServer.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

TEST(StartPassword, OnlyThePasswordIsLeftOut) {
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"http://bob:hunter2@h.test/", "http://bob@h.test/"},
        {"https://bob:p@ss:w@h.test:8443/a/b.html?q=1", "https://bob@h.test:8443/a/b.html?q=1"},
        {"http://:hunter2@h.test/", "http://h.test/"},
        {"http://bob@h.test/", "http://bob@h.test/"},
        {"http://h.test/path/a:b@c", "http://h.test/path/a:b@c"},
        {"h.test/", "h.test/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebAddress::withoutPassword(QString::fromLatin1(c.typed)), QString::fromLatin1(c.kept))
            << c.typed;
}

class StartPasswordTest : public ControllerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(prefs.isValid() && downloads.isValid());
        ASSERT_TRUE(server.start());
        ControllerTest::SetUp();
        AppSettings& m = *RunSettings();
        savedFolder = m.Folder_Prefs;
        savedLoaded = m.Prefs_Loaded;
        m.Folder_Prefs = prefs.path();
        m.Prefs_Loaded = true;
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 2;
        m.Prefs_DephLevel = 500;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
        RunSettings()->Folder_Prefs = savedFolder;
        RunSettings()->Prefs_Loaded = savedLoaded;
    }

    QTemporaryDir prefs;
    QTemporaryDir downloads;
    ScriptedHttpServer server;
    QString savedFolder;
    bool savedLoaded = false;
};

TEST_F(StartPasswordTest, ThePasswordLogsTheCrawlInButIsNeverKeptOrShown) {
    ScriptedHttpServer::Script index;
    index.headers = {{"Content-Type", "text/html"}};
    index.body = "<html><body><a href=\"inner.html\">in</a></body></html>";
    index.realm = "members";
    index.user = "bob";
    index.password = "hunter2";
    server.route("/index.html", index);
    ScriptedHttpServer::Script inner = index;
    inner.body = "<html><body>inside</body></html>";
    server.route("/inner.html", inner);

    const QString typed = server.url("/index.html").replace("http://", "http://bob:hunter2@");
    const QString kept = server.url("/index.html").replace("http://", "http://bob@");
    start(typed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->State() == CrawlState::Idle; }, 20000));

    // The crawl was let in, also on the page found inside.
    const auto loggedIn = [&](const QByteArray& path) {
        int n = 0;
        for (const ScriptedHttpServer::Request& r : server.requests())
            if (r.path == path && r.header("Authorization") == "Basic " + QByteArray("bob:hunter2").toBase64()) ++n;
        return n;
    };
    EXPECT_EQ(loggedIn("/index.html"), 1);
    EXPECT_EQ(loggedIn("/inner.html"), 1);
    EXPECT_EQ(controller->HTTP_Errors, 0);
    QStringList saved;
    for (QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        saved << it.next().section(u'/', -1);
    saved.sort();
    EXPECT_EQ(saved, QStringList({"index.html", "inner.html"}));

    // Kept and shown with the user name only.
    EXPECT_EQ(RunSettings()->Url_History.value(1), kept);
    EXPECT_EQ(view.address, kept);
    EXPECT_EQ(q().cell(0, 1), kept);
    EXPECT_EQ(q().cell(0, 2), kept);
    QFile file(prefs.filePath("Preferences"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(kept.toUtf8()));
    EXPECT_FALSE(text.contains("hunter2"));
    for (int r = 0; r < q().count(); ++r)
        for (int c = 1; c < QueueModel::ColumnCount; ++c)
            EXPECT_FALSE(q().cell(r, c).contains("hunter2")) << r << ":" << c;
}

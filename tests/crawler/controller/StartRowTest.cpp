// The start row is one of the crawl's addresses like any link it admits: a page that links back to the
// start is not fetched again, and the end message counts the files on disk, each once.
#include "ControllerFixture.h"

#include "support/ScriptedHttpServer.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

namespace {

class StartRowTest : public ControllerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(downloads.isValid());
        ASSERT_TRUE(server.start());
        ControllerTest::SetUp();
        AppSettings& m = *RunSettings();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        m.Prefs_RebuildHierarchy = 1;
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 2;
        m.Prefs_DephLevel = 500;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
    }

    // The crawl has ended and its saved pages' links are settled: nothing more is written to the folder.
    bool waitForEnd() {
        return QTest::qWaitFor(
            [&] { return controller->State() == CrawlState::Idle && !controller->SavedLinksFixing(); }, 20000);
    }
    QStringList savedFiles() const {
        QStringList names;
        for (QDirIterator it(downloads.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            names << it.next().section(u'/', -1);
        names.sort();
        return names;
    }
    // The paths asked for from the request numbered from on, sorted.
    QStringList requestedSince(qsizetype from) const {
        QStringList paths;
        for (qsizetype i = from; i < server.requests().size(); ++i)
            paths << QString::fromLatin1(server.requests()[i].path);
        paths.sort();
        return paths;
    }

    QTemporaryDir downloads;
    ScriptedHttpServer server;
};

} // namespace

TEST_F(StartRowTest, AStartPageThatLinksToItselfIsFetchedAndSavedOnce) {
    struct Case {
        const char* name;
        QByteArray startPath;  // as typed after the host
        QByteArray servedPath; // what the crawl asks the server for
        QByteArray selfLinks;  // written on the start page
        const char* savedName;
    };
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(server.port());
    const Case cases[] = {
        {"a page", "/p0.html", "/p0.html",
         "<a href=\"p0.html\">1</a><a href=\"./p0.html\">2</a><a href=\"/p0.html\">3</a>"
         "<a href=\"P0.HTML\">4</a><a href=\"p%30.html\">5</a><a href=\"http://" +
             authority + "/p0.html\">6</a><a href=\"http://" + authority + "//p0.html\">7</a>",
         "p0.html"},
        {"a bare host", "", "/",
         "<a href=\"/\">1</a><a href=\"./\">2</a><a href=\"http://" + authority + "\">3</a>", "index.html"},
    };
    // Renamed beside the first copy, or written over it: either way the end message counts files on disk.
    for (const qint64 handling : {2, 0})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", file handling " + std::to_string(handling));
            RunSettings()->Prefs_FileHandling = handling;
            settingsChanged();
            QDir(downloads.path()).removeRecursively();
            server.page(c.servedPath,
                        "<html><body>" + c.selfLinks + "<a href=\"/a.html\">a</a></body></html>");
            server.page("/a.html", "<html><body><a href=\"" + c.servedPath + "\">back</a></body></html>");
            const qsizetype requestsBefore = server.requests().size();

            start(QStringLiteral("http://") + QString::fromLatin1(authority + c.startPath));
            ASSERT_TRUE(waitForEnd());

            QStringList pages = {QStringLiteral("/a.html"), QString::fromLatin1(c.servedPath)};
            pages.sort();
            EXPECT_EQ(requestedSince(requestsBefore).join(u' ').toStdString(), pages.join(u' ').toStdString())
                << "each page asked for once";
            const QStringList files = savedFiles();
            EXPECT_EQ(files.join(u' ').toStdString(),
                      (QStringLiteral("a.html ") + QString::fromLatin1(c.savedName)).toStdString());
            EXPECT_EQ(controller->TotalFilesSaved, files.size());
            EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus),
                      QStringLiteral("Web site download complete. %1 file(s) dumped!").arg(files.size()));
        }
}

TEST_F(StartRowTest, AFileThatTwoRowsWriteCountsOnceAtTheEnd) {
    // "/" and "/index.html" are two addresses, each fetched once, and both are saved as index.html.
    const QByteArray home =
        "<html><body><a href=\"index.html\">home</a><a href=\"b.html\">b</a></body></html>";
    server.page("/", home);
    server.page("/index.html", home);
    server.page("/b.html", "<html><body><a href=\"/index.html\">home</a><a href=\"/\">top</a></body></html>");
    struct Case {
        qint64 handling;
        const char* files; // on disk at the end
    };
    // Written over (or over when newer, or where none is yet), or renamed beside the first copy.
    const Case cases[] = {{0, "b.html index.html"},
                          {1, "b.html index.html"},
                          {2, "b.html index #1.html index.html"},
                          {3, "b.html index.html"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("file handling " + std::to_string(c.handling));
        RunSettings()->Prefs_FileHandling = c.handling;
        settingsChanged();
        QDir(downloads.path()).removeRecursively();
        const qsizetype requestsBefore = server.requests().size();

        start(server.url(QStringLiteral("/")));
        ASSERT_TRUE(waitForEnd());

        QStringList gets;
        for (qsizetype i = requestsBefore; i < server.requests().size(); ++i)
            if (server.requests()[i].method == "GET") gets << QString::fromLatin1(server.requests()[i].path);
        gets.sort();
        EXPECT_EQ(gets.join(u' ').toStdString(), "/ /b.html /index.html");
        const QStringList files = savedFiles();
        EXPECT_EQ(files.join(u' ').toStdString(), c.files);
        EXPECT_EQ(controller->TotalFilesSaved, files.size());
        EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus),
                  QStringLiteral("Web site download complete. %1 file(s) dumped!").arg(files.size()));
    }
}

TEST_F(StartRowTest, RowsSeededFromARangeAreNotFetchedAgainThroughLinks) {
    server.page("/r1.html",
                "<html><body><a href=\"r1.html\">me</a><a href=\"r2.html\">next</a></body></html>");
    server.page("/r2.html", "<html><body><a href=\"/r1.html\">back</a></body></html>");
    start(server.url(QStringLiteral("/r[1-2].html")));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(requestedSince(0).join(u' ').toStdString(), "/r1.html /r2.html");
    EXPECT_EQ(savedFiles().join(u' ').toStdString(), "r1.html r2.html");
}

TEST_F(StartRowTest, AddressesAreAskedShownAndSavedAsABrowserReadsThem) {
    // A "\" ends the start address's authority: "@nx.invalid" is part of the path on 127.0.0.1. The
    // page's links: a quoted value holding blanks, an escaped "/" inside a name, "\" in a path.
    const QByteArray page = "<html><body><a href=\"odd/a b.html\">1</a><a href=\"odd/x%2Fy.html\">2</a>"
                            "<a href=\"odd\\sub\\c.html\">3</a><img src=' odd/d e.gif '></body></html>";
    const QByteArray leaf = "<html><body>leaf</body></html>";
    server.page("/@nx.invalid/t/bs", page);
    server.page("/@nx.invalid/t/odd/a%20b.html", leaf);
    server.page("/@nx.invalid/t/odd/x%2Fy.html", leaf);
    server.page("/@nx.invalid/t/odd/sub/c.html", leaf);
    server.page("/@nx.invalid/t/odd/d%20e.gif", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14),
                "image/gif");
    const QString authority = QStringLiteral("127.0.0.1:%1").arg(server.port());

    start(QStringLiteral("http://") + authority + QStringLiteral("\\@nx.invalid/t/bs"));
    ASSERT_TRUE(waitForEnd());

    EXPECT_EQ(requestedSince(0).join(u' ').toStdString(),
              "/@nx.invalid/t/bs /@nx.invalid/t/odd/a%20b.html /@nx.invalid/t/odd/d%20e.gif "
              "/@nx.invalid/t/odd/sub/c.html /@nx.invalid/t/odd/x%2Fy.html");
    // The address shown is the one crawled, in the row, the address box and the history.
    const QString read = QStringLiteral("http://") + authority + QStringLiteral("/@nx.invalid/t/bs");
    EXPECT_EQ(q().cell(0, QueueColumn::Address), read);
    EXPECT_EQ(view.address, read);
    EXPECT_EQ(RunSettings()->Url_History.value(1), read);
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << q().cell(r, QueueColumn::Address).toStdString();

    // Saved under the host asked, each name as its address holds it.
    QStringList saved;
    for (QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        saved << QDir(downloads.path()).relativeFilePath(it.next());
    saved.sort();
    const QString folder = QStringLiteral("127.0.0.1_%1/@nx.invalid/t/").arg(server.port());
    EXPECT_EQ(saved, QStringList({folder + "bs.htm", folder + "odd/a b.html", folder + "odd/d e.gif",
                                  folder + "odd/sub/c.html", folder + "odd/x%2Fy.html"}));
}

TEST_F(StartRowTest, ARedirectLandsWhereTheSameLinkWould) {
    // The server stands as the proxy, so that the site may have a name with letters, in any case.
    AppSettings& m = *RunSettings();
    m.Prefs_UseProxy = 1;
    m.Prefs_ProxyServer = QStringLiteral("127.0.0.1");
    m.Prefs_ProxyPort = server.port();
    settingsChanged();
    struct Case {
        QByteArray target; // written in the page's link, or sent as the redirect's Location
        const char* asked; // the request for it
        const char* row;   // its queue row
        const char* saved; // its file
    } cases[] = {
        {"x%2Fy.html", "http://site.test/d/x%2Fy.html", "http://site.test/d/x%2Fy.html",
         "site.test/d/x%2Fy.html"},
        {"\\other\\page.html", "http://site.test/other/page.html", "http://site.test/other/page.html",
         "site.test/other/page.html"},
        {"../d/./e/../../f.html", "http://site.test/f.html", "http://site.test/f.html", "site.test/f.html"},
        {"HTTP://SITE.TEST/up.html", "http://site.test/up.html", "http://SITE.TEST/up.html",
         "SITE.TEST/up.html"},
        {"a b\t.html#top", "http://site.test/d/a%20b.html", "http://site.test/d/a b.html",
         "site.test/d/a b.html"},
    };
    for (const Case& c : cases)
        for (const bool redirect : {false, true}) {
            SCOPED_TRACE(c.target.toStdString() + (redirect ? " as a redirect" : " as a link"));
            QDir(downloads.path()).removeRecursively();
            const QByteArray link = redirect ? QByteArray("r.html") : c.target;
            server.page("http://site.test/d/p.html",
                        "<html><body><a href=\"" + link + "\">1</a></body></html>");
            server.redirect("http://site.test/d/r.html", c.target);
            server.page(c.asked, "<html><body>target</body></html>");
            const qsizetype before = server.requests().size();

            start(QStringLiteral("http://site.test/d/p.html"));
            ASSERT_TRUE(waitForEnd());

            QStringList asked = requestedSince(before);
            asked.removeAll(QStringLiteral("http://site.test/d/p.html"));
            asked.removeAll(QStringLiteral("http://site.test/d/r.html"));
            EXPECT_EQ(asked, QStringList{QString::fromLatin1(c.asked)});
            EXPECT_EQ(q().cell(q().count() - 1, QueueColumn::Address), QString::fromLatin1(c.row));
            QStringList saved;
            for (QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                saved << QDir(downloads.path()).relativeFilePath(it.next());
            saved.removeAll(QStringLiteral("site.test/d/p.html"));
            EXPECT_EQ(saved, QStringList{QString::fromUtf8(c.saved)});
        }
}

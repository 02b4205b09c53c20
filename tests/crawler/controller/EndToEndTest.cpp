// Whole crawls through the real workers against nginx on 127.0.0.1.
#include "ControllerFixture.h"

#include "common/Texts.h"
#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/worker/CrawlEngine.h"
#include "support/NginxServer.h"
#include "support/ScriptedHttpServer.h"
#include "support/SiteGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

namespace {
// Every file below folder, by its name, with how often that name occurs.
QMap<QString, int> savedFiles(const QString& folder) {
    QMap<QString, int> names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++names[it.fileName()];
    }
    return names;
}

// Writes bytes to path, making its folders.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

class EndToEndTest : public ControllerTest {
protected:
    void SetUp() override {
        if (!NginxServer::isAvailable()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
        site = SiteGenerator::write(siteDir.path(), 30);
        ASSERT_TRUE(server.start(site.root)) << server.error().toStdString();
        ControllerTest::SetUp();
        AppSettings& m = *RunSettings();
        m.Map_Init();
        m.Prefs_Download_Path = downloads.path();
        // A file saved twice would show up renamed next to the first copy.
        m.Prefs_FileHandling = 2;
        m.Prefs_RebuildHierarchy = 1;
        m.Prefs_LogTransactions = 0;
        m.Prefs_Connections = 6;
        m.Prefs_TimeOut = 10;
        m.Prefs_Bandwidth = 20;
        controller->setWorkerFactory({});
        settingsChanged();
    }
    void TearDown() override {
        if (controller) controller->EndCrawlSilently();
        ControllerTest::TearDown();
        server.stop();
    }
    bool waitForIdle(int ms = 60000) {
        // The saved pages' links are settled after the crawl's end.
        return QTest::qWaitFor(
            [&] { return controller->State() == CrawlState::Idle && !controller->SavedLinksFixing(); }, ms);
    }

    QTemporaryDir siteDir;
    QTemporaryDir downloads;
    GeneratedSite site;
    NginxServer server;
};

TEST_F(EndToEndTest, PausedAndResumedCrawlSavesEveryFileOnce) {
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->TotalFilesDumped >= 15; }, 30000));
    controller->Dump_Pause();
    ASSERT_EQ(controller->State(), CrawlState::Paused);
    for (int s = 0; s < controller->HTTPSocket.size(); ++s)
        EXPECT_EQ(controller->HTTPSocket[s], nullptr);
    // Requests cut off by the pause reach the server's log a moment later; after that nothing more comes.
    const qint64 filesAtPause = controller->TotalFilesDumped;
    QTest::qWait(300);
    const int requestsAtPause = int(server.requests().size());
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), requestsAtPause) << "nothing is fetched while paused";
    EXPECT_EQ(controller->TotalFilesDumped, filesAtPause);

    controller->Dump_Start();
    ASSERT_EQ(controller->State(), CrawlState::Running);
    ASSERT_TRUE(waitForIdle()) << "the resumed crawl ends";

    const QMap<QString, int> saved = savedFiles(downloads.path());
    for (const QString& file : site.files) {
        const QString name = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
        EXPECT_EQ(saved.value(name), 1) << name.toStdString();
    }
    EXPECT_EQ(saved.size(), site.files.size()) << "no renamed second copies";
    for (int r = 0; r < q().count(); ++r)
        EXPECT_TRUE(q().isDone(r)) << r << " " << q().cell(r, 1).toStdString();
    EXPECT_EQ(controller->TotalFilesDumped, q().count());
    // The end message counts the files on disk.
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus),
              QStringLiteral("Web site download complete. %1 file(s) dumped!").arg(saved.size()));
    EXPECT_EQ(view.beeps, 1);
    EXPECT_FALSE(controller->ActivityHeld());
}

TEST_F(EndToEndTest, CancelledCrawlMarksTheRestCancelled) {
    start(server.url(QStringLiteral("/index.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->TotalFilesDumped >= 10; }, 30000));
    controller->StopCommand();
    EXPECT_EQ(controller->State(), CrawlState::Idle);
    int cancelled = 0;
    for (int r = 0; r < q().count(); ++r) {
        if (q().isDone(r)) continue;
        EXPECT_EQ(q().cell(r, 15), QStringLiteral("Cancelled")) << r;
        EXPECT_EQ(q().cell(r, 4), QStringLiteral("Cancelled")) << r;
        ++cancelled;
    }
    EXPECT_GT(cancelled, 0);
    const int rows = q().count();
    QTest::qWait(300);
    const int requests = int(server.requests().size());
    QTest::qWait(300);
    EXPECT_EQ(server.requests().size(), requests) << "no worker goes on after the cancel";
    EXPECT_EQ(q().count(), rows);
    EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus), QStringLiteral("Download canceled by user."));
}

TEST_F(EndToEndTest, EachAddressOnceWhateverFormItIsWrittenIn) {
    // A small site of its own in the folder forms/, beside the generated one (which it never links). Its
    // pages write their addresses in several forms: dot segments, and "//127.0.0.1:port/..." (the own
    // host without a scheme).
    const QString root = siteDir.path() + QStringLiteral("/forms");
    const QByteArray own = "//127.0.0.1:" + QByteArray::number(server.port()) + "/forms";
    const QByteArray withScheme = "http:" + own;
    writeFile(root + QStringLiteral("/index.html"),
              "<html><body><a href=\"./\">1</a><a href=\"/forms/./\">2</a><a href=\"/forms/a/./\">3</a>"
              "<a href=\"" +
                  withScheme + "/a/b/../\">4</a><a href=\"" + own +
                  "/a/page.html\">5</a>"
                  "<a href=\"" +
                  own + "/./\">6</a><img src=\"" + own + "/img/x.gif\"></body></html>");
    // Reached as /forms/a/./, this page's relative links would lie one level deeper again, on and on, if
    // the forms were new addresses.
    writeFile(root + QStringLiteral("/a/index.html"),
              "<html><body><a href=\"./\">1</a><a href=\"./page.html\">2</a><a href=\"" + own +
                  "/\">3</a><a href=\"" + withScheme + "/a/./b/../\">4</a></body></html>");
    writeFile(root + QStringLiteral("/a/page.html"),
              "<html><body><a href=\"./\">1</a><a href=\"/forms/\">2</a></body></html>");
    writeFile(root + QStringLiteral("/img/x.gif"), "GIF89a");

    start(server.url(QStringLiteral("/forms/")));
    ASSERT_TRUE(waitForIdle());

    // The start page, the picture, the folder a/ (its dot segments resolved) and its page.
    QStringList addresses;
    for (int r = 0; r < q().count(); ++r) {
        addresses.append(q().cell(r, QueueColumn::Address));
        EXPECT_TRUE(q().isDone(r)) << q().cell(r, QueueColumn::Address).toStdString();
    }
    EXPECT_EQ(addresses, QStringList({server.url(QStringLiteral("/forms/")),
                                      server.url(QStringLiteral("/forms/img/x.gif")),
                                      server.url(QStringLiteral("/forms/a/")),
                                      server.url(QStringLiteral("/forms/a/page.html"))}));
    EXPECT_EQ(server.requests().filter(QStringLiteral("/forms/img/x.gif")).size(), 1);
    EXPECT_TRUE(server.requests().filter(QStringLiteral("/127.0.0.1")).isEmpty());

    // One copy of each file: no second start page beside the first.
    QStringList saved;
    QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        saved.append(QDir(downloads.path()).relativeFilePath(it.next()));
    EXPECT_EQ(saved.filter(QStringLiteral("#")), QStringList()) << saved.join(u' ').toStdString();
    EXPECT_EQ(saved.size(), 4) << saved.join(u' ').toStdString();
}

namespace {

// The link values of a page in page order.
QList<QByteArray> valuesInOrder(const QByteArray& page) {
    QList<LinkScan::Match> matches = LinkScan::scan(page, LinkScan::All);
    std::sort(matches.begin(), matches.end(),
              [](const LinkScan::Match& a, const LinkScan::Match& b) { return a.valueStart < b.valueStart; });
    QList<QByteArray> values;
    for (const LinkScan::Match& m : matches)
        values.append(page.mid(m.valueStart, m.valueEnd - m.valueStart));
    return values;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(EndToEndTest, SavedPagesLinkOnlyInsideTheirCopy) {
    // A small site in relink/ whose pages write their links in the forms a page may hold, and another
    // site (another server) it links to. Each file holds its own mark.
    ScriptedHttpServer other;
    ASSERT_TRUE(other.start());
    other.page("/ext/page.html", "<html><title>m-ext</title></html>");
    const QString root = siteDir.path() + QStringLiteral("/relink");
    const QByteArray own = "127.0.0.1:" + QByteArray::number(server.port());
    const QByteArray otherSite = "http://127.0.0.1:" + QByteArray::number(other.port()) + "/ext/page.html";
    // Other sites whose files never come: a missing page, a port nobody listens on, a host that does not
    // resolve.
    const QByteArray otherMissing = "http://127.0.0.1:" + QByteArray::number(other.port()) + "/ext/none.html";
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closed.serverPort()) + "/ext/r.html";
    closed.close();
    struct Link {
        QByteArray value;
        const char* mark; // the mark of the file it leads to; empty: it keeps its form
        const char* markWithOtherSites;
    };
    const QList<Link> links = {
        {"http://../ext/page.html", "", ""},
        {"//../x.html", "", ""},
        {"http://%2e%2e/ext/page.html", "", ""},
        {"http://&#46;&#46;/ext/page.html", "", ""},
        {"%2e%2e/x.html", "m-x", "m-x"},
        {"&#46;&#46;/y.html", "m-y", "m-y"},
        {"/relink/deep/../../relink/y.html", "m-y", "m-y"},
        {"http&#58;//" + own + "/relink/deep/a.html", "m-a", "m-a"},
        {"sub/s1.html", "m-s1", "m-s1"},
        {"img/small.gif", "m-gif", "m-gif"},
        {"../", "m-index", "m-index"},
        {"based.html", "m-based", "m-based"},
        {otherSite, "", "m-ext"},
        {otherMissing, "", ""},
        {refused, "", ""},
        {"http://nx.invalid/ext/page.html", "", ""},
        // Saved under the extension of the type it came with, not the one a page's link would get.
        {"search?q=a/b", "m-search", "m-search"},
        // One name holding an escaped slash, saved as written.
        {"x%2Fy.html", "m-xy", "m-xy"},
    };
    QByteArray startPage = "<html><title>m-deep</title><body>\n";
    for (const Link& l : links)
        startPage += (l.value.endsWith(".gif") ? "<img src=\"" + l.value + "\">\n"
                                               : "<a href=\"" + l.value + "\">l</a>\n");
    startPage += "</body></html>\n";
    writeFile(root + QStringLiteral("/deep/index.html"), startPage);
    // A page with a base element: its links lie under the base's folder.
    const QByteArray based = "<html><head><base href=\"/relink/lib/\"><title>m-based</title></head>"
                             "<a href=\"l.html\">l</a><img src=\"l.gif\"><a href=\"../deep/\">d</a></html>";
    writeFile(root + QStringLiteral("/deep/based.html"), based);
    // The base element becomes a link, to an address the crawl does not follow.
    const QList<const char*> basedMarks = {"", "m-l", "m-lgif", "m-deep"};
    for (const char* name : {"x", "y", "index", "deep/a", "deep/sub/s1", "lib/l"})
        writeFile(root + u'/' + QLatin1String(name) + QStringLiteral(".html"),
                  "<html><title>m-" + QByteArray(name).mid(QByteArray(name).lastIndexOf('/') + 1) +
                      "</title></html>");
    writeFile(root + QStringLiteral("/deep/img/small.gif"), "GIF89a m-gif");
    writeFile(root + QStringLiteral("/deep/search"), "MZ m-search");
    writeFile(root + QStringLiteral("/deep/x/y.html"), "<html><title>m-xy</title></html>");
    writeFile(root + QStringLiteral("/lib/l.gif"), "GIF89a m-lgif");

    // Where a relative link of the saved page at path leads, as a browser resolves a file address.
    const auto markAt = [&](const QString& page, const QByteArray& value) -> QString {
        const QUrl target = QUrl::fromLocalFile(page).resolved(
            QUrl(PageLinks::decodeReferences(QString::fromUtf8(value)), QUrl::TolerantMode));
        const QString path = QDir::cleanPath(target.toLocalFile());
        if (!path.startsWith(downloads.path() + u'/')) return QStringLiteral("outside: ") + path;
        const QByteArray bytes = readFile(path);
        const qsizetype at = bytes.indexOf("m-");
        if (at < 0) return QStringLiteral("no file: ") + path;
        qsizetype end = at;
        while (end < bytes.size() &&
               (std::isalnum(static_cast<unsigned char>(bytes[end])) || bytes[end] == '-'))
            ++end;
        return QString::fromLatin1(bytes.mid(at, end - at));
    };

    for (const bool hierarchy : {true, false})
        for (const int external : {0, 1}) {
            SCOPED_TRACE(std::string(hierarchy ? "folders" : "flat") + (external ? ", other sites" : ""));
            ASSERT_TRUE(QDir(downloads.path()).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(downloads.path()));
            AppSettings& m = *RunSettings();
            m.Prefs_Relink = 1;
            m.Prefs_RebuildHierarchy = hierarchy ? 1 : 0;
            m.Prefs_External_Links = external;
            settingsChanged();
            start(server.url(QStringLiteral("/relink/deep/index.html")));
            ASSERT_TRUE(waitForIdle());

            const QString folder =
                downloads.path() + QStringLiteral("/127.0.0.1_") + QString::number(server.port());
            const QString deep = folder + (hierarchy ? QStringLiteral("/relink/deep/index.html")
                                                     : QStringLiteral("/index.html"));
            const QList<QByteArray> saved = valuesInOrder(readFile(deep));
            ASSERT_EQ(saved.size(), links.size()) << readFile(deep).toStdString();
            for (qsizetype k = 0; k < links.size(); ++k) {
                const QString mark = QLatin1String(external ? links[k].markWithOtherSites : links[k].mark);
                if (mark.isEmpty())
                    EXPECT_EQ(saved[k], links[k].value);
                else if (!hierarchy && mark == u"m-index")
                    continue; // in the flat folder every index page has one name: the first one keeps it
                else
                    EXPECT_EQ(markAt(deep, saved[k]), mark)
                        << links[k].value.toStdString() << " as " << saved[k].toStdString();
            }
            const QString basedPath = folder + (hierarchy ? QStringLiteral("/relink/deep/based.html")
                                                          : QStringLiteral("/based.html"));
            const QList<QByteArray> basedSaved = valuesInOrder(readFile(basedPath));
            ASSERT_EQ(basedSaved.size(), basedMarks.size()) << readFile(basedPath).toStdString();
            for (qsizetype k = 0; k < basedSaved.size(); ++k) {
                if (k == 0 || (!hierarchy && k == 3))
                    continue; // in the flat folder: two index pages, one name
                EXPECT_EQ(markAt(basedPath, basedSaved[k]), QLatin1String(basedMarks[k]))
                    << basedSaved[k].toStdString();
            }
        }
}

TEST_F(EndToEndTest, SavedLinksLeadToSavedFilesOrToTheWeb) {
    // A site whose start page links files that answer 404 (written relative, from the root and in full),
    // one that redirects, one the crawl never answers, a picture an earlier crawl left in the download
    // folder, and a chain of pages longer than the depth. Once the crawl ends, or is stopped while rows
    // still wait, every link of every saved page leads to a file that is there, or to the web.
    ScriptedHttpServer site;
    ASSERT_TRUE(site.start());
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(site.port());
    struct Link {
        QByteArray value;
        QByteArray ended;   // where it leads after the crawl ends: a file's mark, or a web address
        QByteArray stopped; // after a stop with the first file still on its way
    };
    const QList<Link> links = {
        {"slow.html", origin + "/s/slow.html", origin + "/s/slow.html"},
        {"gone.html", origin + "/s/gone.html", origin + "/s/gone.html"},
        {"/s/sub/gone.gif", origin + "/s/sub/gone.gif", origin + "/s/sub/gone.gif"},
        {origin + "/s/gone.css", origin + "/s/gone.css", origin + "/s/gone.css"},
        {"moved.html", "m-target", origin + "/s/moved.html"},
        {"old.gif", "m-old", "m-old"},
        {"pic.gif", "m-pic", origin + "/s/pic.gif"},
        {"a.html", "m-a", origin + "/s/a.html"},
    };
    QByteArray startPage = "<html><title>m-start</title><body>\n";
    for (const Link& l : links)
        startPage += (l.value.endsWith(".gif") ? "<img src=\"" + l.value + "\">\n"
                                               : "<a href=\"" + l.value + "\">l</a>\n");
    site.page("/s/index.html", startPage + "</body></html>");
    site.page("/s/pic.gif", "GIF89a m-pic", "image/gif");
    site.redirect("/s/moved.html", origin + "/s/target.html");
    site.page("/s/target.html", "<html><title>m-target</title><a href=\"gone.html\">g</a></html>");
    // The chain: a.html, b.html, c.html, each linking the next; the depth ends it before c.html.
    for (const char* name : {"a", "b", "c"})
        site.page("/s/" + QByteArray(name) + ".html",
                  "<html><title>m-" + QByteArray(name) + "</title><a href=\"" +
                      QByteArray(1, char(name[0] + 1)) + ".html\">n</a></html>");

    const QString hostFolder =
        downloads.path() + QStringLiteral("/127.0.0.1_") + QString::number(site.port());
    // Where a link of the saved page at path leads: the mark of a file that is there, the address itself
    // when it is one of the web, or what went wrong.
    const auto landing = [&](const QString& page, const QByteArray& value) -> QByteArray {
        if (value.startsWith("http://") || value.startsWith("https://")) return value;
        const QUrl target = QUrl::fromLocalFile(page).resolved(
            QUrl(PageLinks::decodeReferences(QString::fromUtf8(value)), QUrl::TolerantMode));
        const QString path = QDir::cleanPath(target.toLocalFile());
        if (!path.startsWith(downloads.path() + u'/')) return "outside: " + path.toUtf8();
        if (!QFileInfo(path).isFile()) return "no file: " + path.toUtf8();
        const QByteArray bytes = readFile(path);
        const qsizetype at = bytes.indexOf("m-");
        if (at < 0) return "unmarked";
        qsizetype end = at + 2;
        while (end < bytes.size() && std::isalnum(static_cast<unsigned char>(bytes[end])))
            ++end;
        return bytes.mid(at, end - at);
    };

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "ended");
        ASSERT_TRUE(QDir(downloads.path()).removeRecursively());
        writeFile(hostFolder + QStringLiteral("/s/old.gif"), "GIF89a m-old");
        ScriptedHttpServer::Script slow;
        slow.silent = stop;
        slow.status = 404;
        site.route("/s/slow.html", slow);
        AppSettings& m = *RunSettings();
        m.Prefs_Relink = 1;
        m.Prefs_DephLevel = 3;
        // One connection: stopped, the rows after the one never answered are all still waiting.
        m.Prefs_Connections = stop ? 1 : 4;
        settingsChanged();
        start(site.url(QStringLiteral("/s/index.html")));
        const QString index = hostFolder + QStringLiteral("/s/index.html");
        if (stop) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return QFileInfo::exists(index) && site.hits("/s/slow.html") > 0; }, 20000));
            controller->StopCommand();
        }
        ASSERT_TRUE(waitForIdle());
        if (!stop) {
            EXPECT_EQ(site.hits("/s/c.html"), 1);
            EXPECT_EQ(site.hits("/s/d.html"), 0) << "past the depth";
        }

        const QList<QByteArray> saved = valuesInOrder(readFile(index));
        ASSERT_EQ(saved.size(), links.size()) << readFile(index).toStdString();
        for (qsizetype k = 0; k < links.size(); ++k)
            EXPECT_EQ(landing(index, saved[k]).toStdString(),
                      (stop ? links[k].stopped : links[k].ended).toStdString())
                << links[k].value.toStdString() << " as " << saved[k].toStdString();
        // Every other saved page too: its links lead to files that are there, or to the web.
        QDirIterator it(downloads.path(), {QStringLiteral("*.html")}, QDir::Files,
                        QDirIterator::Subdirectories);
        int pages = 0;
        while (it.hasNext()) {
            const QString page = it.next();
            ++pages;
            for (const QByteArray& value : valuesInOrder(readFile(page))) {
                const QByteArray lands = landing(page, value);
                EXPECT_FALSE(lands.startsWith("no file") || lands.startsWith("outside"))
                    << page.toStdString() << ": " << value.toStdString() << " " << lands.toStdString();
            }
        }
        EXPECT_EQ(pages, stop ? 1 : 5);
    }
}

TEST_F(EndToEndTest, ALinkNoPageAskedForLeadsToTheWebFromItsFirstWritingAndToItsFileIfOneCameLater) {
    // Past the depth, x.html and w.html ask for none of their links. z.html comes all the same, through
    // b.html, which arrives late; never.html comes through no page; kept.html lies in the download folder
    // from an earlier crawl.
    ScriptedHttpServer site;
    ASSERT_TRUE(site.start());
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(site.port());
    site.page("/s/index.html", "<html><a href=\"a.html\">a</a><a href=\"b.html\">b</a></html>");
    site.page("/s/a.html", "<html><a href=\"x.html\">x</a><a href=\"w.html\">w</a></html>");
    ScriptedHttpServer::Script late;
    late.headers = {{"Content-Type", "text/html"}};
    late.body = "<html><a href=\"z.html\">z</a></html>";
    late.pieceDelayMs = 2000;
    site.route("/s/b.html", late);
    site.page("/s/x.html", "<html><a href=\"z.html\">z</a><a href=\"never.html\">n</a>"
                           "<a href=\"kept.html\">k</a></html>");
    site.page("/s/w.html", "<html><a href=\"never.html\">n</a></html>");
    site.page("/s/z.html", "<html>m-z</html>");
    site.page("/s/never.html", "<html>m-never</html>");
    const QString folder =
        downloads.path() + QStringLiteral("/127.0.0.1_") + QString::number(site.port()) + QStringLiteral("/s");
    writeFile(folder + QStringLiteral("/kept.html"), "<html>m-kept</html>");
    AppSettings& m = *RunSettings();
    m.Prefs_Relink = 1;
    m.Prefs_DephLevel = 2;
    m.Prefs_Connections = 2;
    settingsChanged();
    start(site.url(QStringLiteral("/s/index.html")));

    // As first written, before b.html has come.
    const QString x = folder + QStringLiteral("/x.html"), w = folder + QStringLiteral("/w.html");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(x) && QFileInfo::exists(w); }, 20000));
    ASSERT_EQ(site.hits("/s/z.html"), 0) << "b.html came too early for the test";
    const QList<QByteArray> first = {origin + "/s/z.html", origin + "/s/never.html", "kept.html"};
    EXPECT_EQ(valuesInOrder(readFile(x)), first);
    EXPECT_EQ(valuesInOrder(readFile(w)), QList<QByteArray>{origin + "/s/never.html"});
    const auto inode = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    const qint64 wFirst = inode(w);

    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(site.hits("/s/z.html"), 1);
    EXPECT_EQ(site.hits("/s/never.html"), 0);
    const QList<QByteArray> ended = {"z.html", origin + "/s/never.html", "kept.html"};
    EXPECT_EQ(valuesInOrder(readFile(x)), ended);
    // Right from the start: not written again at the end.
    EXPECT_EQ(valuesInOrder(readFile(w)), QList<QByteArray>{origin + "/s/never.html"});
    EXPECT_EQ(inode(w), wFirst);
}

TEST_F(EndToEndTest, TheEndOfACrawlWritesAgainOnlyThePagesSavedBeforeAFileTheyNameEndedWithout) {
    // Every page shows /missing.gif, which answers 404 as the second request. One connection: the start
    // page is saved before that answer, every other page after it.
    ScriptedHttpServer site;
    ASSERT_TRUE(site.start());
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(site.port());
    QByteArray index = "<html><img src=\"/missing.gif\">";
    for (int n = 1; n <= 12; ++n)
        index += "<a href=\"p" + QByteArray::number(n) + ".html\">p</a>";
    site.page("/s/index.html", index + "</html>");
    for (int n = 1; n <= 12; ++n)
        site.page("/s/p" + QByteArray::number(n) + ".html",
                  "<html><img src=\"/missing.gif\"><a href=\"index.html\">i</a></html>");
    AppSettings& m = *RunSettings();
    m.Prefs_Relink = 1;
    m.Prefs_DephLevel = 3;
    m.Prefs_Connections = 1;
    settingsChanged();
    start(site.url(QStringLiteral("/s/index.html")));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(site.hits("/missing.gif"), 1);

    const QString folder =
        downloads.path() + QStringLiteral("/127.0.0.1_") + QString::number(site.port()) + QStringLiteral("/s");
    EXPECT_EQ(valuesInOrder(readFile(folder + QStringLiteral("/index.html"))).value(0), origin + "/missing.gif");
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(valuesInOrder(readFile(folder + QStringLiteral("/p%1.html").arg(n))),
                  (QList<QByteArray>{origin + "/missing.gif", "index.html"}));
    // Written in their final form at their save: only the start page was written again.
    EXPECT_EQ(controller->SavedLinksPagesWritten(), 1);
    EXPECT_EQ(controller->SavedLinksWaiting(), 0);
}

TEST_F(EndToEndTest, AQuitWhileTheEndOfACrawlWritesItsPagesFinishesThemFirst) {
    // Every page is saved before the one file they all show answers 404, so the end of the crawl writes
    // every page again; the program quits (its engine shuts down) the moment the crawl ends.
    ScriptedHttpServer site;
    ASSERT_TRUE(site.start());
    const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(site.port());
    constexpr int kPages = 240;
    QByteArray index = "<html>";
    for (int n = 1; n <= kPages; ++n)
        index += "<a href=\"p" + QByteArray::number(n) + ".html\">p</a>";
    site.page("/s/index.html", index + "<img src=\"/missing.gif\"></html>");
    for (int n = 1; n <= kPages; ++n)
        site.page("/s/p" + QByteArray::number(n) + ".html", "<html><img src=\"/missing.gif\"></html>");
    CrawlEngine engine;
    auto env = std::make_shared<CrawlEnvironment>(*environment);
    env->engine = &engine;
    controller = std::make_unique<CrawlController>(&view, env);
    controller->setWorkerFactory({});
    controller->Event_Opening();
    controller->Event_Activated();
    AppSettings& m = *RunSettings();
    m.Prefs_Relink = 1;
    m.Prefs_DephLevel = 3;
    m.Prefs_Connections = 4;
    settingsChanged();
    start(site.url(QStringLiteral("/s/index.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->State() == CrawlState::Idle; }, 60000));
    const bool fixing = controller->SavedLinksFixing();
    EXPECT_TRUE(engine.shutdown(QDeadlineTimer(3000)));
    controller.reset();
    EXPECT_EQ(site.hits("/missing.gif"), 1);

    const QString folder =
        downloads.path() + QStringLiteral("/127.0.0.1_") + QString::number(site.port()) + QStringLiteral("/s");
    int pages = 0;
    for (int n = 1; n <= kPages; ++n) {
        const QList<QByteArray> values = valuesInOrder(readFile(folder + QStringLiteral("/p%1.html").arg(n)));
        pages += values == QList<QByteArray>{origin + "/missing.gif"};
    }
    EXPECT_EQ(pages, kPages) << (fixing ? "quit while its pages were written again" : "quit after");
}

TEST_F(EndToEndTest, PagesOfNewFoldersSavedAtOnceAreAllSavedOrTheirRowsFail) {
    // A start page in many/ linking 60 folders of 15 pages each, folder by folder: the connections save
    // the pages of one new folder at the same moment, each making the folder where it finds none. With
    // one folder blocked by a plain file of that name, its pages cannot be saved: their rows fail, the
    // error count and the end line say so.
    constexpr int kFolders = 60;
    constexpr int kPages = 15;
    const QString root = siteDir.path() + QStringLiteral("/many");
    QByteArray index = "<html><body>\n";
    for (int f = 0; f < kFolders; ++f)
        for (int p = 0; p < kPages; ++p) {
            const QByteArray path = "f" + QByteArray::number(f) + "/p" + QByteArray::number(p) + ".html";
            index += "<a href=\"" + path + "\">l</a>\n";
            writeFile(root + u'/' + QString::fromLatin1(path), "<html><body>" + path + "</body></html>");
        }
    writeFile(root + QStringLiteral("/index.html"), index + "</body></html>");
    const QString saved = downloads.path() + QStringLiteral("/127.0.0.1_%1/many").arg(server.port());
    const int rows = 1 + kFolders * kPages;

    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a folder blocked by a file" : "every folder free");
        ASSERT_TRUE(QDir(downloads.path()).removeRecursively());
        if (blocked) writeFile(saved + QStringLiteral("/f7"), "a file where a folder goes");
        AppSettings& m = *RunSettings();
        m.Prefs_Connections = 15;
        m.Prefs_DephLevel = 0;
        settingsChanged();
        start(server.url(QStringLiteral("/many/index.html")));
        ASSERT_TRUE(waitForIdle(120000));

        ASSERT_EQ(q().count(), rows);
        int failed = 0;
        for (int r = 0; r < q().count(); ++r) {
            EXPECT_TRUE(q().isDone(r)) << q().cell(r, QueueColumn::Address).toStdString();
            const bool inBlocked = q().cell(r, QueueColumn::Address).contains(QStringLiteral("/many/f7/"));
            const bool rowFailed = q().cell(r, QueueColumn::ErrorMarker) == GenericStrings::kError();
            EXPECT_EQ(rowFailed, blocked && inBlocked)
                << q().cell(r, QueueColumn::Address).toStdString() << ": "
                << q().cell(r, QueueColumn::Detail).toStdString();
            if (rowFailed) {
                ++failed;
                EXPECT_EQ(q().cell(r, QueueColumn::Detail), QStringLiteral("Cannot create the folder"));
                EXPECT_TRUE(q().cell(r, QueueColumn::Status).startsWith(u'[' + GenericStrings::kError()));
            }
        }
        const int lost = blocked ? kPages : 0;
        EXPECT_EQ(failed, lost);
        int files = 0;
        QDirIterator it(saved, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++files;
        }
        // The blocking file is the user's, not the crawl's.
        EXPECT_EQ(files, rows - lost + (blocked ? 1 : 0));
        EXPECT_EQ(controller->TotalFilesDumped, rows);
        EXPECT_EQ(view.label(CrawlView::Label::ED_Errors).toInt(), lost);
        EXPECT_EQ(view.label(CrawlView::Label::ST_GeneralStatus),
                  QStringLiteral("Web site download complete. %1 file(s) dumped!").arg(rows - lost));
    }
}

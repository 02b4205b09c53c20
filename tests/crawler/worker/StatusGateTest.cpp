// The status gate: reason phrases, ordinary statuses, redirects and failed rows.
#include "TransportTestSupport.h"

#include "common/Texts.h"

#include <QDirIterator>

#include <gtest/gtest.h>

// Feeds response heads to the worker's status gate and checks its decision: true lets the response
// go on, false ends the row there. The fixture tests call the gate directly on a worker bound to
// row 0 of a TestQueueHost and read the outcome from the row's cells, the reported rows and the
// rows appended for redirect targets. Worker and host live through several gate calls in one test,
// so the row, and often the queue, is reset between calls. The last test runs whole crawls against
// a scripted server and looks at the files on disk as well.
TEST(StatusGate, ReasonPhrases) {
    TestQueueHost host;
    HTTP_Socket w("http://h.test/", 1, &host.handler);
    // A code without a phrase, such as 307, 429 or -1, gives an empty string and no substitute
    // text, while 0, 100 and 200 share one phrase. The failed row for a 429 further down depends
    // on that empty result.
    const QList<QPair<qint64, QString>> table = {{0, "Ok - Continue..."},
                                                 {100, "Ok - Continue..."},
                                                 {200, "Ok - Continue..."},
                                                 {101, "Switching Protocols"},
                                                 {206, "Partial Content"},
                                                 {301, "Moved Permanently"},
                                                 {302, "Moved Temporarily"},
                                                 {305, "Use Proxy"},
                                                 {307, ""},
                                                 {401, "Unauthorized"},
                                                 {404, "Not Found"},
                                                 {408, "Request Time-out"},
                                                 {415, "Unsupported Media Type"},
                                                 {416, ""},
                                                 {429, ""},
                                                 {500, "Internal Server Error"},
                                                 {504, "Gateway Time-out"},
                                                 {505, "HTTP Version not supported"},
                                                 {599, ""},
                                                 {-1, ""}};
    for (const auto& [code, text] : table)
        EXPECT_EQ(Access::showStatus(w, code), text) << code;
}

namespace {
// Row 0 is the row in work: QueueIndex points at it and column 15 holds "1" until the gate writes
// the done text there. The page address has https, a port and a folder, so a relative target shows
// exactly which of these it inherits.
struct GateFixture : ::testing::Test {
    void SetUp() override {
        host.addRow("https://site.test:8443/dir/page.html", "http://ref.test/");
        host.setCell(0, 15, "1");
        w = makeWorker(host, "https://site.test:8443/dir/page.html", 1);
        w->QueueIndex = 0;
        Access::contentHeader(*w) = "image/gif"; // the type of the worker's previous response
    }
    TestQueueHost host;
    std::unique_ptr<HTTP_Socket> w;
};
} // namespace

TEST_F(GateFixture, StatusesBelowThreeHundredGoOnUntouched) {
    for (const QByteArray& head :
         {QByteArray("HTTP/1.1 200\r\nContent-Type: text/html"), QByteArray("HTTP/1.1 204"),
          QByteArray("HTTP/1.1 299\r\nX: y"), QByteArray("Content-Type: text/html")}) {
        EXPECT_TRUE(Access::gate(*w, head)) << head.constData();
    }
    // The 299 of the head before is not carried over: the code is set anew for each head, and 0
    // passes the gate like any status below 300.
    EXPECT_EQ(Access::statusCode(*w), 0); // the last head had no status line
    EXPECT_EQ(host.cell(0, 15), "1");
    EXPECT_TRUE(host.doneRowsReported.isEmpty());
}

TEST_F(GateFixture, ErrorStatusesFinishTheRowAsFailed) {
    EXPECT_FALSE(Access::gate(*w, "HTTP/1.1 404\r\nContent-Type: text/html"));
    EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
    EXPECT_EQ(host.cell(0, 3), "Not Found");
    EXPECT_EQ(host.cell(0, 4), "[" + GenericStrings::kError() + " 404]");
    EXPECT_EQ(host.cell(0, 14), "4");

    // A status without a reason phrase fails the row with an empty reason.
    host.rows[0].cells = {};
    // The cells were emptied to get rid of the texts of the 404, which took the mark of a row in
    // work with them; it is put back before the next call.
    host.setCell(0, 15, "1");
    EXPECT_FALSE(Access::gate(*w, "HTTP/1.1 429"));
    EXPECT_EQ(host.cell(0, 3), "");
    EXPECT_EQ(host.cell(0, 4), "[" + GenericStrings::kError() + " 429]");
}

TEST_F(GateFixture, RedirectsQueueTheirTargetResolvedAgainstTheRequestedAddress) {
    editSettings(*w, [&](CrawlSettings& prefs) {
        prefs.Prefs_AllowExternalURL = 1;
    }); // some targets lie on other hosts
    // The queued address is compared with column 1 of the new row, and secure with column 9: 1 for
    // an https target, 0 for http.
    struct Case {
        QByteArray location;
        QString queued;
        qint64 secure;
    } cases[] = {
        {"http://other.test/new/x.html", "http://other.test/new/x.html", 0},
        {"HTTPS://other.test/y", "https://other.test/y", 1},
        {"/top.html", "https://site.test:8443/top.html", 1},      // scheme and port kept
        {"next.html", "https://site.test:8443/dir/next.html", 1}, // the folder of the page
        {"a%20b.html", "https://site.test:8443/dir/a b.html", 1}, // escapes decoded
        {"//other.test/n.html", "https://other.test/n.html", 1},  // the scheme kept
        {"?q=a/b", "https://site.test:8443/dir/page.html?q=a/b", 1},
        {"sub", "https://site.test:8443/dir/sub", 1}, // named as it is: no folder guessed
    };
    for (const Case& c : cases) {
        // Each round starts with the page's row alone and no remembered redirect targets, so the
        // target the gate appends is row 1.
        host.rows.resize(1);
        host.rows[0].cells = {};
        host.setCell(0, 15, "1");
        host.redirectTargets.clear();
        // A redirect moves the worker's current address to its target, as the end of this test
        // shows. Without this line "/top.html" would be resolved against other.test, the target of
        // the case before, instead of site.test:8443.
        Access::resolve(*w, "https://site.test:8443/dir/page.html");
        // The header name is in lower case here and capitalised in the later heads; both have to
        // be found.
        EXPECT_FALSE(
            Access::gate(*w, "HTTP/1.1 302\r\nlocation: " + c.location + "\r\nContent-Type: text/html"));
        ASSERT_EQ(host.rows.size(), 2) << c.location.constData();
        EXPECT_EQ(host.cell(1, 1), c.queued);
        EXPECT_EQ(host.rows[1].tag, c.queued);
        EXPECT_EQ(host.cell(1, 9), QString::number(c.secure));
        EXPECT_EQ(host.cell(1, 10), Access::linkReferer(*w));
        EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
        EXPECT_EQ(host.cell(0, 3), Multilingua::kHasMoved());
        EXPECT_EQ(host.cell(0, 4), "--");
    }
    // A target of another scheme finishes the row as moved and is never queued.
    for (const QByteArray location : {"ftp://f.test/x.html", "mailto:a@b.test", ""}) {
        host.rows.resize(1);
        host.setCell(0, 15, "1");
        // An empty Location still counts as a redirect and ends the row as moved, unlike the 304
        // without that header in the next test. These three calls and the eight cases above make
        // the 11 reported rows counted below.
        EXPECT_FALSE(Access::gate(*w, "HTTP/1.1 302\r\nLocation: " + location));
        EXPECT_EQ(host.rows.size(), 1) << location.constData();
        EXPECT_EQ(host.cell(0, 3), Multilingua::kHasMoved());
    }
    // An absolute target becomes the worker's current address.
    EXPECT_EQ(host.doneRowsReported.size(), 11);
    host.rows.resize(1);
    host.setCell(0, 15, "1");
    Access::gate(*w, "HTTP/1.1 301\r\nLocation: http://other.test/z/q.html");
    EXPECT_EQ(w->CurrentAddress.host, "other.test");
    EXPECT_EQ(w->CurrentAddress.file, "q.html");
}

TEST_F(GateFixture, ARedirectWithoutTargetGoesOnAndAFinishedTargetIsNotQueuedTwice) {
    editSettings(*w, [&](CrawlSettings& prefs) {
        prefs.Prefs_AllowExternalURL = 1;
    }); // the loop below runs between other hosts
    // The gate returns true here although it also reports the row as done, so a true result does
    // not mean that the row was left alone.
    EXPECT_TRUE(Access::gate(*w, "HTTP/1.1 304\r\nContent-Type: text/html"));
    // The head says text/html, yet the cell gets image/gif: it is filled from the content type
    // stored in the worker, which the fixture set and the gate does not replace.
    EXPECT_EQ(host.cell(0, 3), "image/gif");
    EXPECT_EQ(host.doneRowsReported, QList<qint64>{0});
    EXPECT_EQ(host.rows.size(), 1);

    // A loop A -> B -> A: each target is admitted once, so the queue stops growing.
    for (int i = 0; i < 4; ++i) {
        // Each redirect finishes row 0, so it is put back in work for the next one. The targets
        // come in the order b, a, b, a; the last two are known already and add no row.
        host.setCell(0, 15, "1");
        Access::gate(*w, i % 2 ? "HTTP/1.1 302\r\nLocation: http://loop.test/a"
                               : "HTTP/1.1 302\r\nLocation: http://loop.test/b");
    }
    EXPECT_EQ(host.addresses().mid(1), (QStringList{"http://loop.test/b", "http://loop.test/a"}));
}

TEST_F(GateFixture, ARedirectTargetKeepsTheDepthOfItsRow) {
    host.setCell(0, QueueColumn::Depth, "3");
    EXPECT_FALSE(Access::gate(*w, "HTTP/1.1 301\r\nLocation: /moved.html"));
    ASSERT_EQ(host.rows.size(), 2);
    EXPECT_EQ(host.cell(1, QueueColumn::Depth), "3");

    // A target the window refuses (admitted before) gives its depth to no other row.
    host.setCell(0, 15, "1");
    // A depth different from the first one makes a stray write visible: row 1 has to keep its 3
    // after the second redirect.
    host.setCell(0, QueueColumn::Depth, "7");
    EXPECT_FALSE(Access::gate(*w, "HTTP/1.1 301\r\nLocation: /moved.html"));
    EXPECT_EQ(host.rows.size(), 2);
    EXPECT_EQ(host.cell(1, QueueColumn::Depth), "3");
}

TEST(StatusGateCrawl, AnAnswerWithoutATargetIsSavedAsServedExceptANotModified) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    server.page("/index.html", "<html><body><a href=\"choices.html\">1</a> <a href=\"choices.bin\">2</a> "
                               "<a href=\"same.txt\">3</a> <a href=\"moved.txt\">4</a></body></html>");
    using Script = ScriptedHttpServer::Script;
    Script page;
    // A 300 without a Location is treated like an ordinary page: it is saved and its links are
    // followed. Only this page links to behind.txt, so that file on disk proves the parsing.
    page.status = 300;
    page.headers = {{"Content-Type", "text/html"}};
    page.body = "<html><body><a href=\"behind.txt\">behind</a></body></html>";
    server.route("/choices.html", page);
    // Past what is kept of a body that is never saved.
    Script file;
    file.status = 307;
    file.headers = {{"Content-Type", "application/octet-stream"}};
    file.body = QByteArray(200 * 1024, 'b');
    server.route("/choices.bin", file);
    Script notModified;
    notModified.status = 304;
    notModified.headers = {{"Content-Type", "text/plain"}};
    server.route("/same.txt", notModified);
    Script moved;
    // The one answer here with a Location: its target is fetched and its own body is not saved.
    moved.status = 301;
    moved.headers = {{"Location", "/target.txt"}, {"Content-Type", "text/plain"}};
    moved.body = "a redirect's own body";
    server.route("/moved.txt", moved);
    server.page("/behind.txt", "behind", "text/plain");
    server.page("/target.txt", "the target", "text/plain");

    // Straight to the full fetch, and through the header pass.
    for (const qint64 headFirst : {0, 1}) {
        SCOPED_TRACE(headFirst ? "header pass" : "full fetch only");
        // Folder, host and worker are new for each pass, so a file saved by the first cannot
        // satisfy the checks of the second.
        QTemporaryDir downloads;
        ASSERT_TRUE(downloads.isValid());
        TestQueueHost host;
        const QString start = server.url(QStringLiteral("/index.html"));
        auto w = makeWorker(host, start, 0, downloads.path());
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_HeadBeforeGet = headFirst; });
        w->Init();
        // The host gets a plain pointer while w keeps ownership; being declared after the host,
        // the worker is destroyed before it.
        host.workers.append(w.get());
        host.addStartRow(start, w->CurrentReferer);
        w->HTTP_SetSecurity();
        w->isLocked = true;
        w->Connect();
        ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 30000));

        const auto saved = [&](const QString& name) {
            QDirIterator it(downloads.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
            // Without a match the file name is empty and open fails, which gives "(none)". A file
            // saved with no content gives an empty array instead, so the two cases stay apart.
            QFile f(it.hasNext() ? it.next() : QString());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
        };
        const auto row = [&](const QString& path) {
            for (qint64 r = 0; r < host.rows.size(); ++r)
                if (host.cell(r, 1).endsWith(path)) return r;
            return qint64(-1);
        };
        EXPECT_EQ(saved("choices.html"), page.body);
        EXPECT_EQ(saved("behind.txt"), "behind") << "the page's links were followed";
        EXPECT_EQ(saved("choices.bin"), file.body) << "saved whole";
        EXPECT_EQ(saved("same.txt"), "(none)");
        EXPECT_EQ(saved("moved.txt"), "(none)");
        EXPECT_EQ(saved("target.txt"), "the target");
        for (const QString path : {"/choices.html", "/choices.bin", "/same.txt"}) {
            // The row number is -1 when no address matches, so it is checked before it is used to
            // read cells.
            ASSERT_GE(row(path), 0) << path.toStdString();
            EXPECT_EQ(host.cell(row(path), 15), Multilingua::kDone()) << path.toStdString();
            EXPECT_TRUE(host.doneRowsReported.contains(row(path))) << path.toStdString();
        }
        EXPECT_EQ(host.cell(row("/choices.bin"), 3), "application/octet-stream");
        EXPECT_EQ(host.errorCount, 0);
    }
}

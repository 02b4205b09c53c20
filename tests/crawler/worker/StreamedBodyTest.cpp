// Bodies on their way to disk: a file that is not parsed goes to its file as it arrives (memory stays
// flat), its row and the progress texts follow the bytes, a page past the memory limit fails its row
// only, and a body cut short never leaves a file under the real name.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "support/TestRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs whole crawls of a scripted server with one worker and checks what reaches the disk, the
// queue rows and the progress texts. crawl() builds the worker, applies the settings, queues the
// start address and waits until the host reports the crawl over; the tests then find the row with
// rowOf and the files with saved and leftovers. Host and download folder outlive a single crawl,
// so a test that crawls more than once first empties the rows and resets the host's flags. Slow,
// cut and endless bodies bring about the states that an ordinary answer passes too quickly to
// observe.
class StreamCrawl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(downloads.isValid());
    }

    // Crawls from path with one worker until the crawl is over; during it, watch runs now and then.
    bool crawl(const QByteArray& path, int timeoutMs, const std::function<void()>& watch = {}) {
        const QString start = server.url(QString::fromLatin1(path));
        // This destroys the worker of an earlier crawl. host.workers holds plain pointers, so
        // tests that crawl again clear that list before they call crawl().
        w = makeWorker(host, start, 0, downloads.path());
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_Relink = 0; }); // files as served
        // Runs after the usual settings, so that its own win, and before Init, which picks GET or
        // HEAD from them.
        if (prepare) prepare(*w);
        w->Init();
        host.workers.append(w.get());
        host.addStartRow(start, w->CurrentReferer);
        w->HTTP_SetSecurity();
        w->isLocked = true;
        w->Connect();
        return waitFor(
            [&] {
                // Called each time the condition is checked, before crawlOver is read, so watch
                // also runs once when the crawl has already ended.
                if (watch) watch();
                return host.crawlOver;
            },
            timeoutMs);
    }

    // The saved file of that name anywhere below the download folder ("" when none).
    QString saved(const QString& name) const {
        // Hidden files are not asked for, so a temporary file, whose name starts with a dot, is
        // not taken for a saved one. The name works as a wildcard filter: a * or ? in it would
        // match other names too.
        QDirIterator it(downloads.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    // Temporary files left below the download folder.
    QStringList leftovers() const {
        QStringList found;
        // QDir::Hidden is needed because the names start with a dot; without it the list would
        // stay empty whatever was left behind.
        QDirIterator it(downloads.path(), {QStringLiteral(".harvelon-*")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    // The first row whose address ends this way, or -1. Callers put a slash in front so that
    // "/big.bin" does not match a longer file name with the same ending.
    qint64 rowOf(const QString& address) const {
        for (qint64 r = 0; r < host.rows.size(); ++r)
            if (host.cell(r, 1).endsWith(address)) return r;
        return -1;
    }

    // Members are destroyed in reverse order, so the worker goes before the host it reports to,
    // the download folder and the server. Keep w below them.
    ScriptedHttpServer server;
    QTemporaryDir downloads;
    TestQueueHost host;
    std::unique_ptr<HTTP_Socket> w;
    // Settings of the worker beyond the usual ones, given before its first request.
    std::function<void(HTTP_Socket&)> prepare;
};

// Every file and folder below folder, relative to it, sorted.
QStringList entriesBelow(const QString& folder) {
    // Hidden and system entries are included so that nothing written can go unnoticed. The
    // iterator promises no order, hence the sort: callers compare the joined list with a fixed
    // text.
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

TEST_F(StreamCrawl, AFileOfHundredsOfMegabytesIsSavedWholeWithMemoryFarBelowItsSize) {
    constexpr qint64 kSize = 300LL * 1024 * 1024;
    server.page("/index.html", "<html><body><a href=\"big.bin\">big</a></body></html>");
    ScriptedHttpServer::Script big;
    big.headers = {{"Content-Type", "application/octet-stream"}};
    // The body is generated by position instead of being held in a byte array: 300 MB of it in
    // this process would by itself break the memory bound checked below.
    big.generatedBytes = kSize;
    server.route("/big.bin", big);

    // The peak from here on: what earlier tests in this process used does not count.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 here resets the peak resident size (VmHWM) to the present size. If the
    // file cannot be opened, an older and higher peak stays, which can make the check below fail
    // but not pass wrongly.
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
    refs.close();
    const qint64 baseKb = statusKb("VmRSS:");

    ASSERT_TRUE(crawl("/index.html", 300000));
    const qint64 peakKb = statusKb("VmHWM:");
    // Both values are in kB: a body held whole would add about 307200, against the 102400 allowed.
    EXPECT_LT(peakKb - baseKb, 100 * 1024) << "peak " << peakKb << " kB, before " << baseKb << " kB";

    const QString path = saved(QStringLiteral("big.bin"));
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.size(), kSize);
    qint64 pos = 0;
    qint64 firstDifference = -1;
    // Reads the file in blocks of 1 MB and compares each byte with what the server generates for
    // that position. pos is the offset of the block, so a difference at index 5 of the second
    // block is reported as 1048576 + 5 = 1048581. The loop ends at the first difference.
    while (!file.atEnd() && firstDifference < 0) {
        const QByteArray block = file.read(1 << 20);
        for (qsizetype k = 0; k < block.size(); ++k)
            if (block[k] != ScriptedHttpServer::generatedByte(pos + k)) {
                firstDifference = pos + k;
                break;
            }
        pos += block.size();
    }
    EXPECT_EQ(firstDifference, -1);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();

    const qint64 row = rowOf(QStringLiteral("/big.bin"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(host.cell(row, 15), Multilingua::kDone());
    EXPECT_TRUE(host.doneRowsReported.contains(row));
    EXPECT_GE(host.totalDownloaded, kSize); // every byte counted once, heads on top
    // The 4096 bytes leave room for the index page and the response heads. A body counted twice
    // would exceed the bound by far.
    EXPECT_LT(host.totalDownloaded, kSize + 4096);
}

TEST_F(StreamCrawl, RowAndProgressFollowASlowBody) {
    struct Case {
        const char* name;
        bool chunked; // no length: a byte count instead of a percentage
    };
    for (const Case c : {Case{"with a length", false}, Case{"without a length", true}}) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer::Script slow;
        slow.headers = {{"Content-Type", "application/octet-stream"}};
        slow.body = QByteArray(400 * 1024, 'z');
        slow.chunked = c.chunked;
        // Eight pieces of 50 KB with 150 ms between them stretch the body over about a second,
        // which leaves time for several updates of the row and the progress text.
        slow.pieces = 8;
        slow.pieceDelayMs = 150;
        // The download folder is shared by both cases, so each has a file name of its own.
        const QByteArray path = c.chunked ? "/slow2.bin" : "/slow1.bin";
        server.route(path, slow);

        TestQueueHost fresh;
        // Swapping with an unused host leaves an empty queue, so the start address becomes row 0
        // again. The "0:4=" filter and the reads of row 0 below count on that.
        std::swap(host.rows, fresh.rows);
        host.cellWrites.clear();
        host.progress.clear();
        host.crawlOver = false;
        host.workers.clear();
        qint64 inHandMax = 0;
        // The lambda reads the member w at each call, and by then crawl() has put the new worker
        // there. The maximum is kept because the value at the end of the crawl says nothing about
        // the time in between.
        ASSERT_TRUE(crawl(path, 30000, [&] { inHandMax = qMax(inHandMax, w->BytesInHand()); }));

        // The status column while the body arrived, before its final size.
        QStringList shown;
        // A write is recorded as row, colon, column, equals sign and text. For "0:4=50 %" the
        // prefix is four characters long, so mid(4) leaves "50 %".
        for (const QString& write : std::as_const(host.cellWrites))
            if (write.startsWith(QStringLiteral("0:4="))) shown << write.mid(4);
        const QString unit = c.chunked ? GenericStrings::kKBytes() : QStringLiteral("%");
        // The blank and the unit pick out the progress texts from whatever else was written to the
        // column.
        const QStringList during = shown.filter(QLatin1Char(' ') + unit);
        EXPECT_GE(during.size(), 2) << shown.join(" | ").toStdString();
        if (!c.chunked) {
            // Only a value strictly between 0 and 100 proves that the row followed the bytes. The
            // part before the first blank is read as a number: "50 %" gives 50, and a text that is
            // no number gives 0 and does not count.
            bool partial = false;
            for (const QString& t : during)
                partial |= t.section(u' ', 0, 0).toInt() > 0 && t.section(u' ', 0, 0).toInt() < 100;
            EXPECT_TRUE(partial) << shown.join(" | ").toStdString();
        }
        EXPECT_GE(host.progress.filter(kErrors::kStatus_ReceivingData()).size(), 2);
        // What the window shows as "Current:" grew with the body, before it was whole.
        EXPECT_GT(inHandMax, 0);
        EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
        QFile file(saved(QString::fromLatin1(path.mid(1))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), slow.body);
    }
}

TEST_F(StreamCrawl, APageOverTheMemoryLimitFailsItsRowAndTheCrawlGoesOn) {
    server.page("/index.html", "<html><body><a href=\"huge.html\">huge</a> <a href=\"after.html\">after</a>"
                               "</body></html>");
    ScriptedHttpServer::Script huge;
    huge.headers = {{"Content-Type", "text/html"}};
    // One megabyte past the limit, so the worker has to notice it while the bytes arrive.
    huge.generatedBytes = HTTP_Socket::kMemoryBodyLimit + 1024 * 1024;
    huge.contentLength = false; // nothing tells the worker in advance
    server.route("/huge.html", huge);
    server.page("/after.html", "<html><body>after</body></html>");

    ASSERT_TRUE(crawl("/index.html", 120000));
    const qint64 row = rowOf(QStringLiteral("/huge.html"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(host.cell(row, 15), Multilingua::kDone());
    // The size in this text is written out, while the body above follows kMemoryBodyLimit. A
    // changed limit means looking at both.
    EXPECT_EQ(host.cell(row, 3), QStringLiteral("Page too large (over 64 MB)"));
    EXPECT_EQ(host.cell(row, 13), GenericStrings::kError());
    EXPECT_TRUE(saved(QStringLiteral("huge.html")).isEmpty());
    EXPECT_FALSE(saved(QStringLiteral("after.html")).isEmpty());
    // The failed row counts as done like the others; no row may be left waiting or in work.
    EXPECT_EQ(host.doneRows(), host.rows.size());
}

TEST_F(StreamCrawl, ABodyCutShortLeavesNoFileUnderItsName) {
    // The array starts uninitialised and the loop fills all of it. Bytes that depend on their
    // position reveal a second attempt that put data at the wrong offset, which a uniform body
    // could hide.
    QByteArray body(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype k = 0; k < body.size(); ++k)
        body[k] = ScriptedHttpServer::generatedByte(k);
    struct Case {
        const char* name;
        int dropFirst; // 0: every answer is cut
        bool cleanly;  // an orderly close rather than a reset
        bool savedWhole;
    };
    for (const Case c : {Case{"cut once, then whole", 1, false, true}, Case{"always cut", 0, false, false},
                         Case{"always closed early", 0, true, false}}) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer::Script cut;
        cut.headers = {{"Content-Type", "application/octet-stream"}};
        cut.body = body;
        // The connection ends after 1 MB of the 3 MB. With dropFirst at 1 only the first answer is
        // cut, so the whole file can come only from a further request.
        cut.dropAfterBodyBytes = 1024 * 1024;
        cut.dropFirst = c.dropFirst;
        cut.dropCleanly = c.cleanly;
        // The three cases get /once.bin, /always.bin and /closed.bin in that order. With a shared
        // name, the file saved by the first case would be found when the later ones expect none.
        const QByteArray path = c.savedWhole ? "/once.bin" : c.cleanly ? "/closed.bin" : "/always.bin";
        server.route(path, cut);

        TestQueueHost fresh;
        std::swap(host.rows, fresh.rows);
        host.crawlOver = false;
        host.workers.clear();
        ASSERT_TRUE(crawl(path, 60000));
        const QString file = saved(QString::fromLatin1(path.mid(1)));
        if (c.savedWhole) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both arrays of 3 MB on a
            // failure.
            EXPECT_TRUE(f.readAll() == body);
        } else {
            EXPECT_TRUE(file.isEmpty()) << file.toStdString();
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

TEST_F(StreamCrawl, TheContentsLogGetsTheHeadAndTheBodyThatWentToDisk) {
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    QByteArray body(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype k = 0; k < body.size(); ++k)
        body[k] = ScriptedHttpServer::generatedByte(k);
    ScriptedHttpServer::Script file;
    file.headers = {{"Content-Type", "application/octet-stream"}, {"X-Note", "kept"}};
    file.body = body;
    file.pieces = 4;
    server.route("/logged.bin", file);

    // Saved or not, the log has the whole response.
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "not saved");
        TestQueueHost fresh;
        std::swap(host.rows, fresh.rows);
        host.crawlOver = false;
        host.workers.clear();
        const QString start = server.url(QStringLiteral("/logged.bin"));
        // This test sets up its worker by hand, without the calls to prepare, Init and
        // HTTP_SetSecurity that crawl() makes. Rows, flag and worker list are therefore reset
        // above exactly as before a crawl().
        w = makeWorker(host, start, 0, downloads.path());
        editSettings(*w, [&](CrawlSettings& prefs) {
            prefs.Prefs_LogAllContents = 1;
            prefs.Prefs_SaveFile = save;
            prefs.Folder_Contents = logs.path();
        });
        host.workers.append(w.get());
        host.addRow(start, w->CurrentReferer);
        w->isLocked = true;
        w->Connect();
        ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 30000));

        QDir dir(logs.path());
        const QStringList names = dir.entryList({QStringLiteral("Contents *.log")}, QDir::Files);
        // Exactly one log per round: each round deletes its own below, otherwise the second would
        // find two.
        ASSERT_EQ(names.size(), 1);
        QFile log(dir.filePath(names.first()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        log.close();
        log.remove();
        EXPECT_TRUE(text.startsWith("HTTP/1.1 200\r\n")) << text.left(80).toStdString();
        EXPECT_TRUE(text.contains("X-Note: kept\r\n"));
        // The end is compared together with the blank line after the head, so the body has to
        // follow the head directly, be complete, and have nothing after it.
        EXPECT_TRUE(text.endsWith("\r\n\r\n" + body));
        const QString savedFile = saved(QStringLiteral("logged.bin"));
        EXPECT_EQ(savedFile.isEmpty(), !save);
        // The saving round comes first; its file has to go, or the round that must not save would
        // find it.
        if (!savedFile.isEmpty()) QFile::remove(savedFile);
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

TEST_F(StreamCrawl, ABodyKeptOnlyForTheContentsLogIsSpooledForTheUserAlone) {
    QTemporaryDir logs;
    QTemporaryDir own; // the application's folder for temporary files
    ASSERT_TRUE(logs.isValid() && own.isValid());
    ScriptedHttpServer::Script slow;
    slow.headers = {{"Content-Type", "application/x-not-in-the-map"}};
    slow.body = QByteArray(256 * 1024, 's');
    // Six pieces 100 ms apart keep the temporary file in place long enough for the polls below to
    // see it.
    slow.pieces = 6;
    slow.pieceDelayMs = 100;
    server.route("/unsaved.xyz", slow);

    // The lambda refers to folders local to this test. The member outlives them, but it is called
    // only inside crawl(), while they still exist.
    prepare = [&](HTTP_Socket& worker) {
        editSettings(worker, [&](CrawlSettings& prefs) {
            prefs.Prefs_LogAllContents = 1;
            prefs.Folder_Contents = logs.path();
            prefs.Folder_TemporaryFiles = own.path();
        });
    };
    QStringList spooled;
    QList<mode_t> modes;
    ASSERT_TRUE(crawl("/unsaved.xyz", 30000, [&] {
        for (const QFileInfo& f :
             QDir(own.path())
                 .entryInfoList({QStringLiteral(".harvelon-*.part")}, QDir::Files | QDir::Hidden)) {
            // The folder is listed again at each poll; a name already seen is passed over, so
            // spooled and modes keep one entry per file, in the same order.
            if (spooled.contains(f.fileName())) continue;
            struct stat info {};
            // The file may disappear between the listing and this call. It is then left out, with
            // no mode recorded for it.
            if (::stat(QFile::encodeName(f.filePath()).constData(), &info) != 0) continue;
            spooled << f.fileName();
            // The mask drops the file type and keeps the permission bits: a regular file with mode
            // 0100600 is recorded as 0600.
            modes << (info.st_mode & 07777);
        }
    }));

    ASSERT_EQ(spooled.size(), 1) << "spooled in the application's own folder while it arrived";
    // Only the owner may read or write the file. The index is valid because the size was asserted
    // just before.
    EXPECT_EQ(modes[0], mode_t(0600));
    // Given up files are removed on the disk thread.
    EXPECT_TRUE(waitFor([&] { return QDir(own.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(); }))
        << "gone once logged";
    const QStringList logged = QDir(logs.path()).entryList({QStringLiteral("Contents *.log")}, QDir::Files);
    ASSERT_EQ(logged.size(), 1);
    QFile log(QDir(logs.path()).filePath(logged[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith("\r\n\r\n" + slow.body));
}

TEST_F(StreamCrawl, AMapExtensionThatClimbsOutOfItsNameStaysInsideTheDownloadFolder) {
    // A map row from a settings file someone handed over: appended as it is, its extension would add
    // folders to the name and climb out of the download folder into the one above it.
    struct Case {
        const char* type;
        QByteArray path;
        int mapRow;
    };
    const Case cases[] = {
        {"application/octet-stream", "/size-100", 3}, // goes to its file as it arrives
        {"text/html", "/page.html", 1},               // saved from memory
    };
    // One level below the test's own folder, so that a name climbing out of dl still lands where
    // entriesBelow can see it. From dl/host/name, the three ".." steps undo the name, the host
    // folder and dl.
    const QString dl = downloads.path() + QStringLiteral("/dl");
    const QString hostFolder = QStringLiteral("127.0.0.1_") + QString::number(server.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData());
        server.page(c.path, QByteArray(100, 'x'), c.type);
        prepare = [&](HTTP_Socket& worker) {
            editSettings(worker, [&](CrawlSettings& prefs) {
                prefs.Prefs_Download_Path = dl;
                // mapRow has to be the row that the answer's type selects, otherwise the climbing
                // extension would never be used and the case would prove nothing.
                prefs.Prefs_etx_map.set(c.mapRow, 3, QStringLiteral("/../../../escape"));
                prefs.Prefs_etx_map.set(c.mapRow, 4, QStringLiteral("zz"));
            });
        };
        TestQueueHost fresh;
        std::swap(host.rows, fresh.rows);
        host.crawlOver = false;
        host.workers.clear();
        ASSERT_TRUE(crawl(c.path, 20000));

        QStringList beside = entriesBelow(downloads.path());
        // The slash in "dl/" matters: an entry beside the folder called, say, "dlx" is not removed
        // and so is reported.
        beside.removeIf([](const QString& e) { return e == u"dl" || e.startsWith(u"dl/"); });
        EXPECT_EQ(beside.join(u' ').toStdString(), "") << "nothing beside the download folder";
        EXPECT_EQ(entriesBelow(dl).join(u' ').toStdString(),
                  (hostFolder + u' ' + hostFolder + u'/' + QString::fromLatin1(c.path.mid(1)) + ".escape")
                      .toStdString());
        EXPECT_EQ(host.cell(0, 15), Multilingua::kDone());
        EXPECT_TRUE(host.cell(0, 13).isEmpty()) << host.cell(0, 3).toStdString();
        // Both cases use the same host folder, so it is cleared for the next exact listing.
        QDir(dl).removeRecursively();
    }
}

TEST_F(StreamCrawl, EachFileGetsItsOwnAnswerWhenServersSendBodiesWithoutOne) {
    // A HEAD goes before every GET, and the server answers each HEAD as a GET; a 304 brings a body too.
    server.page("/index.html", "<html><body><a href=\"a.txt\">a</a> <a href=\"b.txt\">b</a> "
                               "<a href=\"same.txt\">same</a> <a href=\"c.txt\">c</a></body></html>");
    for (const QByteArray name : {"a", "b", "c"}) {
        ScriptedHttpServer::Script file;
        file.headers = {{"Content-Type", "text/plain"}};
        // Each body names its own file, so an answer given to the wrong request shows up as the
        // wrong text.
        file.body = "the file " + name + " and nothing else";
        // HTTP allows no body in the answer to a HEAD. If these extra bytes stayed on the
        // connection and were read as the start of the next answer, the following file would get
        // the wrong content.
        file.bodyOnHead = true;
        server.route("/" + name + ".txt", file);
    }
    ScriptedHttpServer::Script notModified;
    notModified.status = 304;
    notModified.headers = {{"Content-Type", "text/plain"}};
    // The link is bait: if this body were parsed as a page, leftover.html would get a row, which
    // is ruled out below.
    notModified.body = "<html><a href=\"leftover.html\">only in a leftover</a></html>";
    server.route("/same.txt", notModified);
    prepare = [](HTTP_Socket& worker) {
        editSettings(worker, [](CrawlSettings& prefs) { prefs.Prefs_HeadBeforeGet = 1; });
    };

    ASSERT_TRUE(crawl("/index.html", 30000));
    for (const QByteArray name : {"a", "b", "c"}) {
        SCOPED_TRACE(name.constData());
        QFile file(saved(QString::fromLatin1(name + ".txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "the file " + name + " and nothing else");
    }
    EXPECT_TRUE(saved(QStringLiteral("same.txt")).isEmpty()) << "a 304 brings no file";
    EXPECT_EQ(rowOf(QStringLiteral("/leftover.html")), -1);
    EXPECT_EQ(host.errorCount, 0);
}

TEST_F(StreamCrawl, HeadersAreReadByTheirWholeName) {
    server.page("/index.html", "<html><body><a href=\"framed.txt\">framed</a> <a href=\"typed.html\">typed</a> "
                               "<a href=\"lower.html\">lower</a></body></html>");
    struct Case {
        QByteArray path;
        ScriptedHttpServer::Headers headers;
        QByteArray body;
        QString detail;
    };
    const QList<Case> cases = {
        // Only a name that ends like the framing header: the body is not framed.
        {"/framed.txt", {{"X-Transfer-Encoding", "chunked"}, {"Content-Type", "text/plain"}}, "5\r\nhello\r\n0\r\n\r\n",
         "text/plain"},
        // Another header whose name ends in the type's comes first: the type is still the type's.
        {"/typed.html",
         {{"X-Upstream-Content-Type", "text/plain"}, {"Content-Type", "text/html"}},
         "<html><body><a href=\"found.txt\">found</a></body></html>",
         "text/html"},
        {"/lower.html", {{"content-type", "text/html; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}},
         "<html><body>lower</body></html>", "text/html"},
    };
    for (const Case& c : cases) {
        ScriptedHttpServer::Script s;
        s.headers = c.headers;
        s.body = c.body;
        server.route(c.path, s);
    }
    server.page("/found.txt", "found", "text/plain");

    ASSERT_TRUE(crawl("/index.html", 30000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData());
        const qint64 row = rowOf(QString::fromLatin1(c.path));
        ASSERT_GE(row, 0);
        // The cell holds the bare type: "text/html; charset=utf-8" is shown as "text/html".
        EXPECT_EQ(host.cell(row, 3), c.detail);
        QFile file(saved(QString::fromLatin1(c.path.mid(1))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The body of framed.txt is itself valid chunked data. Decoded it would shrink to the 5
        // bytes "hello"; saved as served it keeps all 15.
        EXPECT_EQ(file.readAll(), c.body) << "saved as served";
    }
    // Had the type been taken from X-Upstream-Content-Type, typed.html would have counted as plain
    // text and this link would not have been queued.
    EXPECT_GE(rowOf(QStringLiteral("/found.txt")), 0) << "the page's links were followed";
}

TEST_F(StreamCrawl, AnswersThatNeverEndFailOrEndAsTheirStatusSays) {
    server.page("/index.html", "<html><body><a href=\"interim.txt\">1xx</a> <a href=\"missing.html\">404</a> "
                               "<a href=\"moved.html\">302</a></body></html>");
    ScriptedHttpServer::Script interim;
    interim.endlessInterim = true;
    server.route("/interim.txt", interim);
    ScriptedHttpServer::Script endless;
    endless.headers = {{"Content-Type", "text/html"}};
    // No end and no announced length: the 404 and the 302 can finish their rows only if the worker
    // acts on the status without waiting for the whole body.
    endless.generatedBytes = ScriptedHttpServer::Script::kEndless;
    endless.contentLength = false;
    endless.status = 404;
    server.route("/missing.html", endless);
    endless.status = 302;
    endless.headers.append({QByteArray("Location"), QByteArray("/target.txt")});
    server.route("/moved.html", endless);
    server.page("/target.txt", "the target", "text/plain");

    // Reaching the end of the crawl within the 30 seconds is itself a check, since none of the
    // three linked answers ever ends by itself.
    ASSERT_TRUE(crawl("/index.html", 30000));
    const qint64 interimRow = rowOf(QStringLiteral("/interim.txt"));
    ASSERT_GE(interimRow, 0);
    EXPECT_EQ(host.cell(interimRow, 15), Multilingua::kDone());
    EXPECT_EQ(host.rows[interimRow].picture, "IconAlert");
    EXPECT_TRUE(host.cell(interimRow, 4).startsWith("[" + GenericStrings::kError())) << host.cell(interimRow, 4).toStdString();
    EXPECT_TRUE(saved(QStringLiteral("interim.txt")).isEmpty());
    const qint64 missing = rowOf(QStringLiteral("/missing.html"));
    ASSERT_GE(missing, 0);
    EXPECT_EQ(host.cell(missing, 3), QStringLiteral("Not Found"));
    EXPECT_EQ(host.cell(rowOf(QStringLiteral("/moved.html")), 3), Multilingua::kHasMoved());
    EXPECT_FALSE(saved(QStringLiteral("target.txt")).isEmpty()) << "the redirect was followed";
    // The interim answers and the 404 count as errors; the redirect does not.
    EXPECT_EQ(host.errorCount, 2);
}

// Fifteen workers crawl a generated site of a few hundred pages on 127.0.0.1 through one queue, as a
// crawl document runs them: worker 0 on the start address, the dispatch timer bringing in the others.
// One page arrives slowly (longer than the time-out in all, but never silent for that long) and one
// connection breaks off in the middle of a body. Every page and resource is still fetched in full once,
// reported once and saved once, byte for byte.
#include "TransportTestSupport.h"

#include "common/Texts.h"
#include "support/SiteGenerator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QByteArray typeOf(const QString& file) {
    if (file.endsWith(QLatin1String(".html"))) return "text/html";
    if (file.endsWith(QLatin1String(".css"))) return "text/css";
    if (file.endsWith(QLatin1String(".png"))) return "image/png";
    return "application/javascript";
}

// Pages are parsed; style sheets, pictures and scripts are saved as they come.
void giveSiteTypeMap(HTTP_Socket& w) {
    const QList<QStringList> rows = {{"text/html", ".html", "html", "1"},
                                     {"text/css", ".css", "css", "0"},
                                     {"image/png", ".png", "png", "0"},
                                     {"application/javascript", ".js", "js", "0"}};
    editSettings(w, [&](CrawlSettings& prefs) {
        prefs.Prefs_etx_map.redim(int(rows.size()), 9);
        for (int r = 1; r <= rows.size(); ++r) {
            prefs.Prefs_etx_map.set(r, 2, rows[r - 1][0]);
            prefs.Prefs_etx_map.set(r, 3, rows[r - 1][1]);
            prefs.Prefs_etx_map.set(r, 4, rows[r - 1][2]);
            prefs.Prefs_etx_map.set(r, 7, "1");
            prefs.Prefs_etx_map.set(r, 8, rows[r - 1][3]);
        }
    });
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(EndToEndManyWorkers, FifteenWorkersSaveEveryFileOfAGeneratedSiteOnce) {
    constexpr int kWorkers = 15;
    QTemporaryDir siteDir;
    QTemporaryDir downloads;
    ASSERT_TRUE(siteDir.isValid() && downloads.isValid());
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), 300, 2, 4, 1024);
    ASSERT_EQ(site.files.size(), 900);

    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray slowPage = "/page_150.html";
    const QByteArray cutPage = "/page_77.html";
    for (const QString& file : site.files) {
        ScriptedHttpServer::Script script;
        script.headers = {{"Content-Type", typeOf(file)}};
        script.body = readAll(site.root + u'/' + file);
        const QByteArray path = '/' + file.toLatin1();
        if (path == slowPage) {
            // About four seconds in all, never more than 0.7 s without another kilobyte: slow, but no
            // trickle. The padding goes into the site's own file, which the saved copy is compared with.
            script.body += "<!--" + QByteArray(6 * 1100, 'p') + "-->\n";
            QFile padded(site.root + u'/' + file);
            ASSERT_TRUE(padded.open(QIODevice::WriteOnly | QIODevice::Truncate));
            padded.write(script.body);
            padded.close();
            script.pieces = 6;
            script.pieceDelayMs = 700;
        } else if (path == cutPage) {
            script.dropAfterBodyBytes = 100;
            script.dropFirst = 1;
        }
        server.route(path, script);
    }

    TestQueueHost host;
    const QString start = server.url("/index.html");
    std::vector<std::unique_ptr<HTTP_Socket>> pool;
    for (int i = 0; i < kWorkers; ++i) {
        pool.push_back(makeWorker(host, start, i, downloads.path()));
        HTTP_Socket& w = *pool.back();
        giveSiteTypeMap(w);
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_Relink = 0; }); // files as served
        editSettings(w, [&](CrawlSettings& prefs) { prefs.Prefs_TimeOut = 2; });
        w.Init();
        host.workers.append(&w);
    }
    host.highestWorkerNumber = kWorkers - 1;
    host.addStartRow(start, pool[0]->CurrentReferer);

    HTTP_Timer dispatch(&host, 20, 2);
    pool[0]->HTTP_SetSecurity();
    pool[0]->isLocked = true;
    pool[0]->Connect();
    ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 90000))
        << host.rows.size() << " rows, " << host.doneRows() << " done";
    // Nothing moves after the end: no late reply, retry or time-out adds or fetches anything.
    spin(300);

    // One row per file, each finished and reported once.
    EXPECT_EQ(host.rows.size(), site.files.size());
    QStringList addresses = host.addresses();
    EXPECT_EQ(addresses.removeDuplicates(), 0);
    EXPECT_EQ(host.doneRows(), host.rows.size());
    QList<qint64> reported = host.doneRowsReported;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end()) << "a row reported twice";
    EXPECT_EQ(reported.size(), host.rows.size());
    EXPECT_EQ(host.errorCount, 0);
    EXPECT_FALSE(host.progress.contains(QStringLiteral("Timeout")));

    // Each file went out in full exactly once; the cut page was asked for once more, the slow one not.
    for (const QString& file : site.files) {
        const QByteArray path = '/' + file.toLatin1();
        EXPECT_EQ(server.completed(path), 1) << path.constData();
        EXPECT_EQ(server.hits(path), path == cutPage ? 2 : 1) << path.constData();
    }

    // Every worker sent requests, and the dispatch timer switched itself off once all were busy.
    QSet<QString> waiting;
    for (const QString& write : std::as_const(host.cellWrites))
        if (write.endsWith(QStringLiteral("] ") + Multilingua::kWaiting()))
            waiting.insert(write.section(u'[', 1).section(u']', 0, 0));
    EXPECT_EQ(waiting.size(), kWorkers);
    EXPECT_EQ(dispatch.Mode(), 0);
    for (const auto& w : pool)
        EXPECT_FALSE(w->isLocked);

    // The saved tree is the site, file for file and byte for byte, with nothing left over.
    const QString saved = downloads.path() + QStringLiteral("/127.0.0.1_%1/").arg(server.port());
    qint64 files = 0;
    QDirIterator it(downloads.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    EXPECT_EQ(files, site.files.size());
    for (const QString& file : site.files)
        EXPECT_EQ(readAll(saved + file), readAll(site.root + u'/' + file)) << file.toStdString();
}

// temporary exploratory stress (removed before handing back)
#include "TransportTestSupport.h"
#include "common/Texts.h"
#include "support/SiteGenerator.h"
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray typeOf2(const QString& file) {
    if (file.endsWith(QLatin1String(".html"))) return "text/html";
    if (file.endsWith(QLatin1String(".css"))) return "text/css";
    if (file.endsWith(QLatin1String(".png"))) return "image/png";
    return "application/javascript";
}
// set() counts rows and columns from 1 while the list counts from 0, hence rows[r - 1]. Only the
// html row gets "1" in column 8.
void mapOf(HTTP_Socket& w) {
    const QList<QStringList> rows = {{"text/html", ".html", "html", "1"}, {"text/css", ".css", "css", "0"},
                                     {"image/png", ".png", "png", "0"}, {"application/javascript", ".js", "js", "0"}};
    w.Prefs_etx_map.redim(int(rows.size()), 9);
    for (int r = 1; r <= rows.size(); ++r) {
        w.Prefs_etx_map.set(r, 2, rows[r - 1][0]);
        w.Prefs_etx_map.set(r, 3, rows[r - 1][1]);
        w.Prefs_etx_map.set(r, 4, rows[r - 1][2]);
        w.Prefs_etx_map.set(r, 7, "1");
        w.Prefs_etx_map.set(r, 8, rows[r - 1][3]);
    }
}
// A file that cannot be opened reads as empty, so a missing download fails the comparison with any
// original that has content.
QByteArray rd(const QString& p) { QFile f(p); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }

// Serves a generated site with some misbehaving pages, crawls it with 15 workers, then compares
// requests and saved files with the originals. Paths in special are left out of both comparisons,
// as their scripts or redirects may change the count or the content.
void runStress(int headMode) {
    QTemporaryDir siteDir, downloads;
    const GeneratedSite site = SiteGenerator::write(siteDir.path(), 300, 2, 4, 1024);
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    QSet<QByteArray> special;
    for (const QString& file : site.files) {
        ScriptedHttpServer::Script s;
        s.headers = {{"Content-Type", typeOf2(file)}};
        s.body = rd(site.root + u'/' + file);
        const QByteArray path = '/' + file.toLatin1();
        // "page_12.html" gives 12. Other names give -1 and page_0 gives 0, so neither meets any
        // rule below. The divisors are different primes, the smallest product being 37 * 41 =
        // 1517, so no page below that number matches two of them.
        const int n = file.startsWith("page_") ? file.mid(5).section('.', 0, 0).toInt() : -1;
        if (n > 0 && n % 37 == 0) { s.dropAfterBodyBytes = 50; s.dropFirst = 2; special.insert(path); }
        // Not special: the page comes slowly, but its 200 ms gaps stay under the one-second
        // time-out, so it must arrive whole from a single GET.
        if (n > 0 && n % 41 == 0) { s.chunked = true; s.pieces = 5; s.pieceDelayMs = 200; }
        if (n > 0 && n % 43 == 0) { s.dropAtOnce = true; s.dropFirst = 1; special.insert(path); }
        if (n == 99) { s.silent = true; special.insert(path); }
        if (n > 0 && n % 53 == 0) { s.status = 404; special.insert(path); }
        // The page after each multiple of 59 is a redirect target: page_59 leads to page_60, which
        // may also be fetched through its own link. n > 1 keeps page_1 out, since 0 % 59 is 0 as
        // well.
        if (n > 1 && (n - 1) % 59 == 0) special.insert(path);
        if (n > 0 && n % 59 == 0) { s.status = 301; s.headers.append(qMakePair(QByteArray("Location"), "page_" + QByteArray::number(n + 1) + ".html")); s.body.clear(); special.insert(path); }
        if (n > 0 && n % 61 == 0) { s.status = 302; s.headers.append(qMakePair(QByteArray("Location"), QByteArray("/loop_a.html"))); s.body.clear(); special.insert(path); }
        server.route(path, s);
    }
    // The two addresses point at each other, so following them never reaches a page; the crawl can
    // end only if the workers give up.
    server.redirect("/loop_a.html", "/loop_b.html");
    server.redirect("/loop_b.html", "/loop_a.html");
    TestQueueHost host;
    const QString start = server.url("/index.html");
    // Declared after host, so the workers go before the host they use; the timer, declared later
    // still, goes before both.
    std::vector<std::unique_ptr<HTTP_Socket>> pool;
    for (int i = 0; i < 15; ++i) {
        pool.push_back(makeWorker(host, start, i, downloads.path()));
        HTTP_Socket& w = *pool.back();
        mapOf(w);
        w.Prefs_Relink = 0;
        w.Prefs_TimeOut = 1;
        w.Prefs_HeadBeforeGet = headMode;
        w.Prefs_FileHandling = headMode ? 3 : 0;
        w.Init();
        host.workers.append(&w);
    }
    host.highestWorkerNumber = 14;
    host.seenUrls.insert(start.mid(7));
    host.addRow(start, pool[0]->CurrentReferer);
    HTTP_Timer dispatch(&host, 20, 2);
    // The dispatch timer never starts worker 0, so it is locked and started here.
    pool[0]->isLocked = true;
    pool[0]->Connect();
    ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 120000)) << host.rows.size() << " " << host.doneRows();
    // Leaves time for late replies, so that a row reported twice or a stray file still shows in
    // the checks below.
    spin(1500);
    EXPECT_EQ(host.doneRows(), host.rows.size());
    QStringList a = host.addresses();
    { QHash<QString,int> c; for (const QString& x : a) ++c[x]; for (auto i = c.cbegin(); i != c.cend(); ++i) if (i.value() > 1) std::cerr << "DUP " << i.key().toStdString() << " " << i.value() << "\n"; }
    QList<qint64> rep = host.doneRowsReported;
    std::sort(rep.begin(), rep.end());
    // After sorting, equal rows are neighbours, so reaching the end means that no row was reported
    // done twice.
    EXPECT_EQ(std::adjacent_find(rep.begin(), rep.end()), rep.end());
    QHash<QByteArray, int> gets;
    // HEAD requests are not counted, so the same limit of one holds in both modes.
    for (const auto& r : server.requests()) if (r.method == "GET") ++gets[r.path];
    for (auto it = gets.cbegin(); it != gets.cend(); ++it)
        if (!special.contains(it.key())) EXPECT_EQ(it.value(), 1) << it.key().constData();
    for (const QString& file : site.files) {
        const QByteArray path = '/' + file.toLatin1();
        if (special.contains(path) || !gets.contains(path)) continue;
        EXPECT_EQ(rd(downloads.path() + "/127.0.0.1/" + file), rd(site.root + u'/' + file)) << file.toStdString();
    }
    qint64 files = 0;
    QDirIterator it(downloads.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Hidden files are listed on purpose: a name starting with a dot left in the download folder
    // fails the test.
    while (it.hasNext()) { it.next(); if (it.fileName().startsWith('.')) ADD_FAILURE() << it.filePath().toStdString(); ++files; }
    std::cerr << "rows " << host.rows.size() << " files " << files << " errors " << host.errorCount << " special " << special.size() << "\n";
    for (int r = 0; r < host.rows.size(); ++r)
        if (host.cell(r, 13) == GenericStrings::kError() || host.cell(r, 3) == "Timeout")
            std::cerr << host.cell(r, 1).toStdString() << " | " << host.cell(r, 3).toStdString() << " | " << host.cell(r, 4).toStdString() << "\n";
}
} // namespace

TEST(TmpStress, Get) { runStress(0); }
TEST(TmpStress, HeadFirst) { runStress(1); }

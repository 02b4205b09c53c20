// A small site on 127.0.0.1 crawled by three workers through the queue, as a crawl document runs them:
// worker 0 on the start address, the dispatch timer bringing in the others. Every file arrives once and
// unchanged.
#include "TransportTestSupport.h"

#include "common/Texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {
QByteArray gif(int seed) {
    QByteArray b("GIF89a");
    for (int i = 0; i < 3000; ++i)
        b += char((i * seed) % 256); // binary, CR, LF and NUL included
    return b;
}
} // namespace

TEST(EndToEndCrawl, ThreeWorkersFetchEveryFileOfASmallSiteOnce) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.start());
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());

    // path -> (type, body)
    QHash<QByteArray, QPair<QByteArray, QByteArray>> site;
    site["/index.html"] = {"text/html",
                           "<html><head><title>Home</title></head><body>\n<a href=\"a.html\">A</a>\n"
                           "<a href=\"b.html\">B</a>\n<a href=\"sub/c.html\">C</a>\n<img src=\"pic1.gif\">\n"
                           "<a href=\"notes.txt\">notes</a>\n<a href=\"old.html\">old</a>\n</body></html>\n"};
    site["/a.html"] = {"text/html", "<html><body>\n<a href=\"b.html\">B</a>\n<img src=\"pic2.gif\">\n"
                                    "<a href=\"index.html\">home</a>\n</body></html>\n"};
    site["/b.html"] = {
        "text/html", "<html><body>\n<a href=\"sub/c.html\">C</a>\n<img src=\"pic1.gif\">\n</body></html>\n"};
    site["/sub/c.html"] = {"text/html",
                           "<html><body>\n<a href=\"../a.html\">A</a>\n<img src=\"../pic3.gif\">\n"
                           "<a href=\"d.html\">D</a>\n</body></html>\n"};
    site["/moved.html"] = {"text/html", "<html><body>\nonly reached through a redirect\n</body></html>\n"};
    site["/sub/d.html"] = {"text/html", "<html><body>\nleaf\n</body></html>\n"};
    site["/notes.txt"] = {"text/plain", "line one\r\nline two\r\n"};
    site["/pic1.gif"] = {"image/gif", gif(7)};
    site["/pic2.gif"] = {"image/gif", gif(11)};
    site["/pic3.gif"] = {"image/gif", gif(13)};
    for (auto it = site.cbegin(); it != site.cend(); ++it) {
        ScriptedHttpServer::Script script;
        script.headers = {{"Content-Type", it.value().first}};
        script.body = it.value().second;
        script.pieceDelayMs = 30; // slow enough that the dispatch timer finds worker 0 busy
        server.route(it.key(), script);
    }
    server.redirect("/old.html", "/moved.html", 301);

    TestQueueHost host;
    const QString start = server.url("/index.html");
    std::vector<std::unique_ptr<HTTP_Socket>> pool;
    for (int i = 0; i < 3; ++i) {
        pool.push_back(makeWorker(host, start, i, downloads.path()));
        editSettings(*pool.back(), [](CrawlSettings& prefs) { prefs.Prefs_Relink = 0; }); // files as served
        pool.back()->Init();
        host.workers.append(pool.back().get());
    }
    host.highestWorkerNumber = 2;
    host.addStartRow(start, pool[0]->CurrentReferer);

    HTTP_Timer dispatch(&host, 20, 2);
    pool[0]->HTTP_SetSecurity();
    pool[0]->isLocked = true;
    pool[0]->Connect();
    ASSERT_TRUE(waitFor([&] { return host.crawlOver; }, 15000)) << host.addresses().join(' ').toStdString();

    // Every row done, each address once, each file requested once (the redirect's target included).
    EXPECT_EQ(host.doneRows(), host.rows.size());
    QStringList addresses = host.addresses();
    addresses.sort();
    EXPECT_EQ(addresses.removeDuplicates(), 0);
    for (auto it = site.cbegin(); it != site.cend(); ++it)
        EXPECT_EQ(server.hits(it.key()), 1) << it.key().constData();
    EXPECT_EQ(server.hits("/old.html"), 1);
    EXPECT_EQ(host.errorCount, 0);
    EXPECT_EQ(dispatch.Mode(), 0); // the other workers were brought in
    int workersUsed = 0;
    for (int i = 1; i < 3; ++i)
        if (!host.cellWrites.filter(QStringLiteral("=[%1] ").arg(i)).isEmpty()) ++workersUsed;
    EXPECT_EQ(workersUsed, 2);

    // The saved tree holds each file byte for byte.
    QHash<QString, QByteArray> saved;
    QDirIterator it(downloads.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        saved.insert(QDir(downloads.path()).relativeFilePath(path), f.readAll());
    }
    EXPECT_EQ(saved.size(), site.size()) << saved.keys().join(' ').toStdString();
    for (auto s = site.cbegin(); s != site.cend(); ++s) {
        QString match;
        for (const QString& k : saved.keys())
            if (k.endsWith(QString::fromLatin1(s.key()))) match = k;
        ASSERT_FALSE(match.isEmpty()) << s.key().constData();
        EXPECT_EQ(saved.value(match), s.value().second) << s.key().constData();
    }
}

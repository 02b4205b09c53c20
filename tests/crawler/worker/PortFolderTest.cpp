// Each server has its own folder: a port other than the scheme's own is part of the host folder's name,
// so two servers on one host never overwrite each other's files, and a host named like a folder with a
// port never takes another server's.
#include "TransportTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(PortFolder, APortOtherThanTheSchemesOwnNamesItsOwnFolder) {
    TestQueueHost host;
    HTTP_Socket w("http://h.test/", 1, &host.handler);
    const struct {
        const char* address;
        const char* saved;
    } cases[] = {
        {"http://h.test/a/b.html", "h.test/a/b.html"},
        {"http://h.test:80/x.html", "h.test/x.html"},
        {"https://h.test:443/x.html", "h.test/x.html"},
        {"http://h.test:8080/x.html", "h.test_8080/x.html"},
        {"https://h.test:80/x.html", "h.test_80/x.html"},
        {"http://u:p@h.test:81/", "h.test_81/"},
        // A host whose name ends as a port's suffix always names its port: no folder serves two servers.
        {"http://127.0.0.1_8080/x.html", "127.0.0.1_8080_80/x.html"},
        {"http://127.0.0.1:8080/x.html", "127.0.0.1_8080/x.html"},
        {"https://a_1:443/", "a_1_443/"},
        {"http://a_1:81/", "a_1_81/"},
        {"http://a_b/", "a_b/"},
        {"http://_80/", "_80/"},
    };
    for (const auto& c : cases) {
        Access::resolve(w, QString::fromLatin1(c.address));
        EXPECT_EQ(Access::saveAddress(w), QString::fromLatin1(c.saved)) << c.address;
    }
}

TEST(PortFolder, TwoServersOnOneHostKeepTheirFilesApart) {
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    ScriptedHttpServer first, second;
    ASSERT_TRUE(first.start() && second.start());
    first.page("/index.html", "<html><body>first server</body></html>");
    second.page("/index.html", "<html><body>second server</body></html>");

    for (ScriptedHttpServer* server : {&first, &second}) {
        TestQueueHost host;
        host.addRow(server->url("/index.html"));
        auto w = makeWorker(host, server->url("/index.html"), 1, downloads.path());
        editSettings(*w, [&](CrawlSettings& prefs) { prefs.Prefs_Relink = 0; });
        w->isLocked = true;
        w->Connect();
        ASSERT_TRUE(waitFor([&] { return !host.finishes.isEmpty(); }));
    }
    for (ScriptedHttpServer* server : {&first, &second}) {
        QFile saved(downloads.filePath(QStringLiteral("127.0.0.1_%1/index.html").arg(server->port())));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << saved.fileName().toStdString();
        EXPECT_EQ(saved.readAll(), server == &first ? QByteArray("<html><body>first server</body></html>")
                                                    : QByteArray("<html><body>second server</body></html>"));
    }
}

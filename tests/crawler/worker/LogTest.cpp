// The crawl logs: file names, line formats, owner-only files, and failures that never stop a crawl.
#include "LinkTestSupport.h"

#include <QFileInfo>

namespace {

class LogTest : public ContentTest {
protected:
    // The worker shares this environment object, so a clock set here counts for whatever it logs
    // next, although the worker was built earlier in SetUp. The year stays 2024.
    void at(int month, int day, int h, int m, int s) {
        const QDateTime when(QDate(2024, month, day), QTime(h, m, s));
        environment->clock = [when] { return when; };
    }
};

} // namespace

TEST_F(LogTest, ConnectionLogLines) {
    // The resolved address supplies the bracketed host of each log line: the port shows for 8080
    // and is left out for the plain http address below, and the user name and password never
    // appear.
    worker->Link_Resolve(QStringLiteral("http://joe:pw@h.test:8080/x"));
    at(1, 5, 9, 7, 2);
    worker->HTTP_Log(QStringLiteral("Ok - Continue..."));
    // An empty message writes a bare line end without time or host, hence the two line ends that
    // close the first file.
    worker->HTTP_Log(QString());
    at(12, 23, 23, 59, 59);
    // The id is padded to two digits: the worker starts with 0, logged as [00], and 12 gives [12].
    worker->id = 12;
    worker->Link_Resolve(QStringLiteral("http://h.test/"));
    worker->HTTP_Log(QStringLiteral("+++ Socket #12 has timed out."));
    EXPECT_EQ(readFile(path("Connection Logs/Connection Log 2024-01-05.log")),
              QByteArray("[00] 1/5 09:07:02 [h.test:8080] Ok - Continue...\n\n"));
    EXPECT_EQ(readFile(path("Connection Logs/Connection Log 2024-12-23.log")),
              QByteArray("[12] 12/23 23:59:59 [h.test] +++ Socket #12 has timed out.\n"));
}

TEST_F(LogTest, ContentsLinksAndCookies) {
    at(3, 4, 10, 0, 0);
    worker->HTTP_LogFullContents("HTTP/1.1 200\r\n\r\nA");
    // The explicit length keeps the zero byte, which would otherwise end the string. Contents are
    // appended with no separator, so 17 bytes and then 3 make the 20 expected below.
    worker->HTTP_LogFullContents(QByteArray("B\0C", 3));
    worker->HTTP_LogLinks(QStringLiteral("https://h.test/x.html"));
    worker->HTTP_LogLinks(QStringLiteral("http://joe:pw@h.test/y.html"));
    worker->HTTP_LogCookies(QStringLiteral("h.test\tid=1; path=/"));
    EXPECT_EQ(readFile(path("Contents/Contents 2024-03-04.log")),
              QByteArray("HTTP/1.1 200\r\n\r\nAB\0C", 20));
    EXPECT_EQ(readFile(path("Links/Links 2024-03-04.log")),
              QByteArray("https://h.test/x.html\nhttp://h.test/y.html\n"));
    EXPECT_EQ(readFile(path("Cookies/Cookies 2024-03-04.log")), QByteArray("h.test\tid=1; path=/\n"));
    // They may hold session cookies: only their owner can read them.
    const QFileInfo cookies(path("Cookies/Cookies 2024-03-04.log"));
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_TRUE(cookies.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(cookies.permissions() & others);
    // On a folder the execute bits let others enter it, so they are checked here as well.
    EXPECT_FALSE(QFileInfo(path("Cookies")).permissions() &
                 (others | QFileDevice::ExeGroup | QFileDevice::ExeOther));
}

TEST_F(LogTest, NoFolderNoLogAndFailuresCostOneErrorLine) {
    // An empty folder setting turns this log off silently, without an error line.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Folder_Links.clear(); });
    worker->HTTP_LogLinks(QStringLiteral("http://h.test/"));
    EXPECT_TRUE(errorLines().isEmpty());

    // A file where the folder should be: the entry is lost, the error log says so once, nothing throws.
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Folder_Contents = path("blocked"); });
    // A plain file at that path blocks the folder whatever rights the test runs with.
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    worker->HTTP_LogFullContents("data");
    const QStringList errors = errorLines();
    // errorLines reads the log of the whole test, so this count also relies on the first half
    // having left none.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("[HTTP_Socket] HTTP_LogFullContents (method) - ")));
    EXPECT_TRUE(errors[0].contains(path("blocked")));
}

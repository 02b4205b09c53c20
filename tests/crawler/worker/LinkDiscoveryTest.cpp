// Link discovery as the worker applies it: the links the content room finds on a page (PageLinksTest)
// become queue rows, with their address, tag address, security, referer and depth, each address once,
// logged when asked, and the user's cancel request ends the pass. The page is the worker's start page.
#include "LinkTestSupport.h"

#include <QDate>

namespace {

struct Queued {
    QString address;
    QString tag;
    QString secure;
    QString referer;
    QString depth;
};

class LinkTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        setWebMap(*worker);
    }

    // Parses page as the page of row 0 and answers the rows it queued.
    QList<Queued> parse(const QByteArray& page) {
        const qsizetype before = host.rows.size();
        worker->QueueIndex = 0;
        Content::admitPage(*worker, page);
        QList<Queued> out;
        for (qsizetype r = before; r < host.rows.size(); ++r)
            out.append(
                {host.cell(r, 1), host.rows[r].tag, host.cell(r, 9), host.cell(r, 10), host.cell(r, 11)});
        return out;
    }
    QStringList addresses(const QByteArray& page) {
        QStringList list;
        for (const Queued& q : parse(page))
            list.append(q.address);
        return list;
    }
    // A fresh crawl: only the start row, nothing seen.
    void forget() {
        host.rows.resize(1);
        host.seenUrls.clear();
    }
};

} // namespace

TEST_F(LinkTest, AFoundLinkBecomesARowOfThePage) {
    struct Case {
        const char* link;
        const char* hostPath;
        const char* tag;
        const char* address;
    } cases[] = {
        {"x.html", "h.test/a/b/x.html", "x.html", "http://h.test/a/b/x.html"},
        {"../x.html", "h.test/a/x.html", "/a/x.html", "http://h.test/a/x.html"},
        {"http://h.test/img/y.gif", "h.test/img/y.gif", "/img/y.gif", "http://h.test/img/y.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        forget();
        const QList<Queued> q = parse(QByteArrayLiteral("<a href=\"") + c.link + "\">x</a>");
        ASSERT_EQ(q.size(), 1);
        EXPECT_EQ(q[0].address, QString::fromLatin1(c.address));
        EXPECT_EQ(q[0].tag, QString::fromLatin1(c.tag));
        EXPECT_TRUE(host.seenUrls.contains(QString::fromLatin1(c.hostPath)));
        EXPECT_EQ(q[0].secure, QStringLiteral("0"));
        EXPECT_EQ(q[0].referer, QStringLiteral("http://h.test/a/b/p.html"));
        EXPECT_EQ(q[0].depth, QStringLiteral("1"));
    }
}

TEST_F(LinkTest, EachAddressIsQueuedOnceAndLoggedOnce) {
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_LogLinks = 1; });
    EXPECT_EQ(addresses("<a href=x.html>1</a><a href=./x.html>2</a><img src=\"x.html\">"
                        "<area href=http://h.test/a/b/x.html>"),
              QStringList({"http://h.test/a/b/x.html"}));
    const QString log = path("Links") + QStringLiteral("/Links ") +
                        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    EXPECT_EQ(readFile(log), QByteArray("http://h.test/a/b/x.html\n"));
}

TEST_F(LinkTest, DepthIsThePagesDepthPlusOne) {
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_DepthLevel = 1; });
    const QByteArray page = "<a href=x.html>x</a><img src=i.gif>";
    // The start page (depth 0): its links lie at depth 1.
    EXPECT_EQ(parse(page).size(), 2);
    EXPECT_EQ(host.cell(1, QueueColumn::Depth), QStringLiteral("1"));

    // A page at the limit queues its resources but no link, and records no link as seen ...
    forget();
    host.setCell(0, QueueColumn::Depth, QStringLiteral("1"));
    const QList<Queued> deep = parse(page);
    ASSERT_EQ(deep.size(), 1);
    EXPECT_EQ(deep[0].address, QStringLiteral("http://h.test/a/b/i.gif"));
    EXPECT_EQ(deep[0].depth, QStringLiteral("2"));
    EXPECT_FALSE(host.seenUrls.contains(QStringLiteral("h.test/a/b/x.html")));
    // ... so a shallower page that links to the same address still queues it.
    host.setCell(0, QueueColumn::Depth, QString());
    EXPECT_EQ(addresses(page), QStringList({"http://h.test/a/b/x.html"}));

    // Depth 0 follows no link, not even on the start page; 500 never limits.
    forget();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_DepthLevel = 0; });
    EXPECT_EQ(addresses(page), QStringList({"http://h.test/a/b/i.gif"}));
    forget();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_DepthLevel = 500; });
    host.setCell(0, QueueColumn::Depth, QStringLiteral("900"));
    EXPECT_EQ(addresses(page).size(), 2);
}

TEST_F(LinkTest, CancelRequestClosesTheWorkerAndEndsThePass) {
    environment->cancelChordPressed = [] { return true; };
    const QStringList found = addresses("<img src=1.gif><img src=2.gif><img src=3.gif>");
    EXPECT_EQ(found.first(), QStringLiteral("http://h.test/a/b/1.gif"));
    EXPECT_FALSE(found.contains(QStringLiteral("http://h.test/a/b/2.gif")));
    EXPECT_FALSE(host.finishes.isEmpty());
    EXPECT_FALSE(worker->isLocked);
}

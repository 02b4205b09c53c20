// Link discovery: what a page's tags yield, how links resolve, and the filters (type, scheme, skip rules,
// host, depth, folder, duplicates) that decide what is queued.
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
        Content::onPage(*worker, QStringLiteral("http://h.test/a/b/p.html"));
    }

    // Parses page as the page of row 0 and answers the rows it queued.
    QList<Queued> parse(const QByteArray& page) {
        const qsizetype before = host.rows.size();
        worker->QueueIndex = 0;
        worker->Link_Parse(page);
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

TEST_F(LinkTest, ResolutionAgainstThePage) {
    struct Case {
        const char* link;
        const char* hostPath;
        const char* tag;
        const char* address;
    } cases[] = {
        {"x.html", "h.test/a/b/x.html", "x.html", "http://h.test/a/b/x.html"},
        {"./x.html", "h.test/a/b/x.html", "x.html", "http://h.test/a/b/x.html"},
        {"../x.html", "h.test/a/x.html", "/a/x.html", "http://h.test/a/x.html"},
        {"../../x.html", "h.test/x.html", "/x.html", "http://h.test/x.html"},
        {"../../../../x.html", "h.test/x.html", "/x.html", "http://h.test/x.html"},
        {"img/../x.png", "h.test/a/img/x.png", "/a/img/x.png", "http://h.test/a/img/x.png"},
        {"img/./x.png", "h.test/a/b/img/./x.png", "img/./x.png", "http://h.test/a/b/img/./x.png"},
        {"/img/y.gif", "h.test/img/y.gif", "/img/y.gif", "http://h.test/img/y.gif"},
        {"http://h.test/img/y.gif", "h.test/img/y.gif", "/img/y.gif", "http://h.test/img/y.gif"},
        {"HTTP://H.TEST/img/y.gif", "H.TEST/img/y.gif", "/img/y.gif", "http://H.TEST/img/y.gif"},
        {"http://h.test//a//b.gif", "h.test/a/b.gif", "/a/b.gif", "http://h.test/a/b.gif"},
        {"a%20b.html", "h.test/a/b/a b.html", "a b.html", "http://h.test/a/b/a b.html"},
        {"about", "h.test/a/b/about/", "about/", "http://h.test/a/b/about/"},
        {"search?q=1", "h.test/a/b/search?q=1/", "search?q=1/", "http://h.test/a/b/search?q=1/"},
        {"page.html#part", "h.test/a/b/page.html", "page.html", "http://h.test/a/b/page.html"},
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

TEST_F(LinkTest, TagsAttributesAndQuoting) {
    struct Case {
        const char* page;
        QStringList found;
    } cases[] = {
        // The last attribute of the tag whose name ends in the row's attribute wins.
        {"<img src=\"b.png\" data-src=\"a.png\">", {"http://h.test/a/b/a.png"}},
        {"<IMG Src=y.gif LowSrc='x.gif'>", {"http://h.test/a/b/x.gif"}},
        {"<a href='#top'>t</a><a href=q.html#x>q</a>", {"http://h.test/a/b/q.html"}},
        {"<meta http-equiv=\"refresh\" content=\"0; URL=next.html\">", {"http://h.test/a/b/next.html"}},
        {"<map><area shape=rect href=\"m.html\"></map>", {"http://h.test/a/b/m.html"}},
        {"<frame src=f.html><iframe src='i.html'></iframe>",
         {"http://h.test/a/b/f.html", "http://h.test/a/b/i.html"}},
        {"<style>a{background:url(\"1.png\")} b{background:url('2.png')} c{background:url(3.png)} "
         "d{background:url( 4.png )}</style>",
         {"http://h.test/a/b/1.png", "http://h.test/a/b/2.png", "http://h.test/a/b/3.png",
          "http://h.test/a/b/4.png"}},
        {"<style>@import \"s.css\"; @import url(t.css);</style>",
         {"http://h.test/a/b/t.css", "http://h.test/a/b/s.css"}},
        {"<body background=bg.gif><script src=\"app.js\"></script>",
         {"http://h.test/a/b/bg.gif", "http://h.test/a/b/app.js"}},
        {"<link rel=stylesheet href=\"/s/site.css\">", {"http://h.test/s/site.css"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        forget();
        EXPECT_EQ(addresses(c.page), c.found);
    }
}

TEST_F(LinkTest, BaseElementAndSchemesNotFetched) {
    EXPECT_EQ(addresses("<base href=\"http://b.test/d/index.html\"><img src=x.gif><img src=../x.gif>"
                        "<img src=/x.gif><img src=../../y.gif><img src=\"http://c.test/z.gif\">"),
              QStringList({"http://b.test/d/x.gif", "http://b.test/d/../y.gif", "http://c.test/z.gif"}));
    forget();
    EXPECT_EQ(addresses("<a href=\"mailto:a@b.test\">m</a><a href=ftp://f.test/x.html>f</a>"
                        "<a href=\"file:///etc/x.html\">f</a><a href=\"x.html?u=mailto:a@b\">q</a>"),
              QStringList());
}

TEST_F(LinkTest, TypeTestUsesTheMapFlags) {
    setMap(*worker, {{"image/gif", ".gif", "gif", "0", "0"},
                     {"text/html", ".html", "html", "0", "1"},
                     {"image/png", ".png", "png", "0", "1"},
                     {"application/zip", ".zip", "zip", "1", "0"}});
    // Resources: only the download flag counts, and a folder has the empty extension.
    EXPECT_EQ(addresses("<img src=a.gif><img src=a.jpg><img src=dir/><img src=a.png><embed src=\"a.zip\">"),
              QStringList({"http://h.test/a/b/a.zip"}));
    // Navigation links: download or parse flag; folders need no row.
    forget();
    EXPECT_EQ(addresses("<a href=a.gif>1</a><a href=a.html>2</a><a href=a.jpg>3</a><a href=dir/>4</a>"),
              QStringList({"http://h.test/a/b/a.html", "http://h.test/a/b/dir/"}));
}

TEST_F(LinkTest, SkipRuleCodes) {
    struct Case {
        const char* code;
        const char* text;
        bool enabled;
        bool queued;
    } cases[] = {
        {"0", "h.test/a", true, false},
        {"0", "a/b", true, true},
        {"1", "X.HTML", true, false},
        {"1", "h.test", true, true},
        {"2", "/b/", true, false},
        {"2", "/c/", true, true},
        {"3", "zzz", true, false},
        {"3", "x.html", true, true},
        {"4", "h.test/a/b/x.html", true, false},
        {"4", "h.test/a/b/", true, true},
        {"5", "other", true, false},
        {"5", "H.TEST/a/b/x.html", true, true},
        {"9", "h.test", true, true},
        {"2", "h.test", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.code, c.text).toStdString());
        forget();
        editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_URL_Skip.redim(0, 3); });
        addSkipRule(*worker, QString::fromLatin1(c.code), QString::fromLatin1(c.text), c.enabled);
        EXPECT_EQ(addresses("<a href=x.html>x</a>").size(), c.queued ? 1 : 0);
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

TEST_F(LinkTest, ExternalLinksAndPorts) {
    const QByteArray page =
        "<a href=\"https://o.test/z.html\">o</a><a href=\"http://h.test:8080/x.html\">p</a>"
        "<a href=\"http://h.test:80/own.html\">80</a><img src=\"http://o.test/i.gif\">";
    // Resources are queued from any host; links to another host or port only when allowed.
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif", "http://h.test:80/own.html"}));
    forget();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 1; });
    const QList<Queued> q = parse(page);
    ASSERT_EQ(q.size(), 4);
    EXPECT_EQ(q[1].address, QStringLiteral("https://o.test/z.html"));
    EXPECT_EQ(q[1].tag, QStringLiteral("o.test/z.html"));
    EXPECT_EQ(q[1].secure, QStringLiteral("1"));
    EXPECT_EQ(q[2].tag, QStringLiteral("h.test:8080/x.html"));
    EXPECT_EQ(q[3].tag, QStringLiteral("/own.html"));

    // A page with a port: relative links keep it, and links to the same host and port are its own.
    forget();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 0; });
    Content::startingUrl(*worker) = QStringLiteral("http://h.test:8080/");
    Content::onPage(*worker, QStringLiteral("http://h.test:8080/d/p.html"));
    const QList<Queued> withPort = parse("<a href=x.html>1</a><a href=http://h.test:8080/y.html>2</a>"
                                         "<a href=\"http://joe:pw@h.test:8080/z.html\">3</a>");
    ASSERT_EQ(withPort.size(), 3);
    EXPECT_EQ(withPort[0].address, QStringLiteral("http://h.test:8080/d/x.html"));
    EXPECT_EQ(withPort[1].tag, QStringLiteral("/y.html"));
    // A user name and password in a link reach neither the queue nor the seen set.
    EXPECT_EQ(withPort[2].address, QStringLiteral("http://h.test:8080/z.html"));
}

TEST_F(LinkTest, SecurePagesKeepRelativeLinksSecure) {
    Content::onPage(*worker, QStringLiteral("https://h.test/a/b/p.html"));
    const QList<Queued> q =
        parse("<img src=i.gif><a href=x.html>x</a><a href=\"http://h.test/plain.html\">p</a>");
    ASSERT_EQ(q.size(), 3);
    EXPECT_EQ(q[0].address, QStringLiteral("https://h.test/a/b/i.gif"));
    EXPECT_EQ(q[1].address, QStringLiteral("https://h.test/a/b/x.html"));
    EXPECT_EQ(q[1].secure, QStringLiteral("1"));
    EXPECT_EQ(q[2].address, QStringLiteral("http://h.test/plain.html"));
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

TEST_F(LinkTest, DeeperOnlyMeansBelowTheStartFolder) {
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_OnlyDeeperURLs = 1; });
    Content::onPage(*worker, QStringLiteral("http://h.test/a/b/c/q.html"));
    // Start folder h.test/a/b/: a link beside the page is still below it; one above it is refused,
    // except a file of a type that is not parsed.
    EXPECT_EQ(addresses("<a href=../d.html>1</a><a href=/a/up.html>2</a><a href=/img/y.gif>3</a>"),
              QStringList({"http://h.test/a/b/d.html", "http://h.test/img/y.gif"}));
    EXPECT_FALSE(host.seenUrls.contains(QStringLiteral("h.test/a/up.html")));
    // With other hosts allowed the folder rule does not apply.
    forget();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 1; });
    EXPECT_EQ(addresses("<a href=/a/up.html>2</a>"), QStringList({"http://h.test/a/up.html"}));
}

TEST_F(LinkTest, PagesOfOtherHostsAndSinglePageCrawls) {
    const QByteArray page = "<a href=x.html>x</a><img src=i.gif>";
    Content::onPage(*worker, QStringLiteral("http://o.test/p.html"));
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 1; });
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif"}));
    forget();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 2; });
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif", "http://o.test/x.html"}));

    forget();
    Content::onPage(*worker, QStringLiteral("http://h.test/a/b/p.html"));
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_ExtractLinks = 0; });
    EXPECT_EQ(addresses(page), QStringList({"http://h.test/a/b/i.gif"}));
}

TEST_F(LinkTest, CancelRequestClosesTheWorkerAndEndsThePass) {
    environment->cancelChordPressed = [] { return true; };
    const QStringList found = addresses("<img src=1.gif><img src=2.gif><img src=3.gif>");
    EXPECT_EQ(found.first(), QStringLiteral("http://h.test/a/b/1.gif"));
    EXPECT_FALSE(found.contains(QStringLiteral("http://h.test/a/b/2.gif")));
    EXPECT_FALSE(host.finishes.isEmpty());
    EXPECT_FALSE(worker->isLocked);
}

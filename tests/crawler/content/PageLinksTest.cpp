// Link discovery on one page: what its tags yield, how links resolve against the page, and the rules
// (file types, schemes, the user's skip rules, host and port, security, depth, folder) that decide which
// of them the crawl takes. What the queue then does with them is the worker's (LinkDiscoveryTest).
#include "crawler/content/PageLinks.h"

#include <QSet>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// One row of a file-type map: extension, download and parse flags.
struct MapRow {
    const char* ext;
    const char* download;
    const char* parse;
};

class PageLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The small web map: pages parsed, pictures, style sheets and scripts saved.
        setMap({{".html", "1", "1"},
                {".htm", "1", "1"},
                {".php", "1", "1"},
                {".gif", "1", "0"},
                {".png", "1", "0"},
                {".css", "1", "0"},
                {".js", "1", "0"}});
        onPage(QStringLiteral("http://h.test/a/b/p.html"), QStringLiteral("http://h.test/a/b/p.html"));
    }

    void setMap(std::initializer_list<MapRow> rows) {
        TextGrid map(int(rows.size()), 9);
        int r = 1;
        for (const MapRow& row : rows) {
            map.set(r, 3, QString::fromLatin1(row.ext));
            map.set(r, 7, QString::fromLatin1(row.download));
            map.set(r, 8, QString::fromLatin1(row.parse));
            ++r;
        }
        PageLinks::Rules::typesFromMap(map, rules.dataTypes, rules.linkTypes);
    }

    // The page at url, of a crawl that started at start.
    void onPage(const QString& url, const QString& start) {
        const PageLinks::AddressParts p = PageLinks::splitAddress(url);
        where.protocol = p.protocol;
        where.host = p.host;
        where.port = p.port;
        where.folder = p.folder;
        where.file = p.file;
        where.secure = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        const PageLinks::AddressParts s = PageLinks::splitAddress(start);
        where.startAuthority = s.port > 0 ? s.host + u':' + QString::number(s.port) : s.host;
        where.startFolder = where.startAuthority + s.folder;
        where.startSecure = s.protocol == QLatin1String("https://");
    }

    void addSkipRule(const char* code, const char* text, bool enabled = true) {
        const int r = rules.skip.appendRow();
        rules.skip.set(r, 1, QString::fromLatin1(code));
        rules.skip.set(r, 2, QString::fromLatin1(text));
        rules.skip.set(r, 3, enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The links the crawl takes from page, in the order they are queued (resources first, navigation
    // links only when followed), each address once.
    QList<PageLinks::Link> taken(const QByteArray& page) const {
        const PageLinks::Result found = PageLinks::discover(page, where, rules);
        QList<PageLinks::Link> out;
        QSet<QString> seen;
        for (const PageLinks::Link& link : found.links) {
            if (link.navigation && !found.follow) continue;
            if (!link.accepted || seen.contains(link.hostPath)) continue;
            seen.insert(link.hostPath);
            out.append(link);
        }
        return out;
    }
    static QString address(const PageLinks::Link& link) {
        return (link.secure == 1 ? QStringLiteral("https://") : QStringLiteral("http://")) + link.hostPath;
    }
    QStringList addresses(const QByteArray& page) const {
        QStringList list;
        for (const PageLinks::Link& link : taken(page))
            list.append(address(link));
        return list;
    }

    PageLinks::Page where;
    PageLinks::Rules rules;
};

} // namespace

TEST_F(PageLinksTest, ResolutionAgainstThePage) {
    struct Case {
        const char* link;
        const char* hostPath;
        const char* tag;
    } cases[] = {
        {"x.html", "h.test/a/b/x.html", "x.html"},
        {"./x.html", "h.test/a/b/x.html", "x.html"},
        {"../x.html", "h.test/a/x.html", "/a/x.html"},
        {"../../x.html", "h.test/x.html", "/x.html"},
        {"../../../../x.html", "h.test/x.html", "/x.html"},
        {"img/../x.png", "h.test/a/b/x.png", "x.png"},
        {"img/./x.png", "h.test/a/b/img/x.png", "img/x.png"},
        {"/img/y.gif", "h.test/img/y.gif", "/img/y.gif"},
        {"http://h.test/img/y.gif", "h.test/img/y.gif", "/img/y.gif"},
        {"HTTP://H.TEST/img/y.gif", "H.TEST/img/y.gif", "/img/y.gif"},
        {"http://h.test//a//b.gif", "h.test/a/b.gif", "/a/b.gif"},
        {"a%20b.html", "h.test/a/b/a b.html", "a b.html"},
        {"about", "h.test/a/b/about/", "about/"},
        {"search?q=1", "h.test/a/b/search?q=1", "search?q=1"},
        {"page.html#part", "h.test/a/b/page.html", "page.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const QList<PageLinks::Link> q = taken(QByteArrayLiteral("<a href=\"") + c.link + "\">x</a>");
        ASSERT_EQ(q.size(), 1);
        EXPECT_EQ(q[0].hostPath, QString::fromLatin1(c.hostPath));
        EXPECT_EQ(q[0].pathArg, QString::fromLatin1(c.tag));
        EXPECT_EQ(q[0].secure, 0);
    }
}

TEST_F(PageLinksTest, ALinkWithAQueryIsNoFolder) {
    struct Case {
        const char* page; // the page the link stands on
        const char* link;
        const char* address; // queued; "" for none
    } cases[] = {
        {"http://h.test/a/b/p.html", "search?q=1", "http://h.test/a/b/search?q=1"},
        {"http://h.test/a/b/p.html", "/?q=1", "http://h.test/?q=1"},
        {"http://h.test/a/b/p.html", "http://h.test/?q=1", "http://h.test/?q=1"},
        {"http://h.test/a/b/p.html", "http://h.test?q=1", "http://h.test/?q=1"},
        {"http://h.test/a/b/p.html", "list?from=a/b", "http://h.test/a/b/list?from=a/b"},
        {"http://h.test/a/b/p.html", "p.html?page=2", "http://h.test/a/b/p.html?page=2"},
        {"http://h.test/a/b/p.html", "d/?sort=up", "http://h.test/a/b/d/?sort=up"},
        // The type is that of the path's last segment: a "/" in the query changes nothing.
        {"http://h.test/a/b/p.html", "page.html?next=/home", "http://h.test/a/b/page.html?next=/home"},
        {"http://h.test/a/b/p.html", "view.php?file=docs/readme",
         "http://h.test/a/b/view.php?file=docs/readme"},
        // A type the map does not want stays unwanted with a query.
        {"http://h.test/a/b/p.html", "run.cgi?x=1", ""},
        {"http://h.test/a/b/p.html", "run.cgi?x=/p.html", ""},
        // The page a query link gave: its relative links resolve against its folder, the query's
        // "/" included, and no deeper.
        {"http://h.test/?q=1", "x.html", "http://h.test/x.html"},
        {"http://h.test/?q=1", "next?q=2", "http://h.test/next?q=2"},
        {"http://h.test/a/search?q=1/", "x.html", "http://h.test/a/x.html"},
        {"http://h.test/a/list?from=c/d", "../x.html", "http://h.test/x.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.link);
        onPage(QString::fromLatin1(c.page), QStringLiteral("http://h.test/"));
        const QStringList found = addresses(QByteArrayLiteral("<a href=\"") + c.link + "\">x</a>");
        EXPECT_EQ(found, *c.address ? QStringList{QString::fromLatin1(c.address)} : QStringList());
    }
}

TEST_F(PageLinksTest, NetworkPathReferencesTakeThePagesScheme) {
    const QByteArray page = "<a href=\"//h.test/a/x.html\">1</a><a href=\"//o.test/y.html\">2</a>"
                            "<img src=\"//o.test/i.gif\"><a href=\"//h.test\">3</a>";
    // On a page of h.test: its own links are its own, another host's are external.
    const QList<PageLinks::Link> plain = taken(page);
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(address(plain[0]), QStringLiteral("http://o.test/i.gif"));
    EXPECT_EQ(address(plain[1]), QStringLiteral("http://h.test/a/x.html"));
    EXPECT_EQ(plain[1].pathArg, QStringLiteral("/a/x.html"));
    EXPECT_EQ(address(plain[2]), QStringLiteral("http://h.test/"));
    rules.allowExternal = 1;
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif", "http://h.test/a/x.html",
                                            "http://o.test/y.html", "http://h.test/"}));

    // A secure page's network-path links are secure; under a base element they take the base's scheme.
    rules.allowExternal = 0;
    onPage(QStringLiteral("https://h.test/a/b/p.html"), QStringLiteral("https://h.test/"));
    const QList<PageLinks::Link> secure = taken("<a href=\"//h.test/y.html\">y</a>");
    ASSERT_EQ(secure.size(), 1);
    EXPECT_EQ(address(secure[0]), QStringLiteral("https://h.test/y.html"));
    EXPECT_EQ(secure[0].secure, 1);
    const QList<PageLinks::Link> based =
        taken("<base href=\"http://b.test/d/\"><a href=\"//h.test/z.html\">z</a>");
    ASSERT_EQ(based.size(), 1);
    EXPECT_EQ(address(based[0]), QStringLiteral("http://h.test/z.html"));
}

TEST(DotSegmentsTest, RemovedAsTheWebRemovesThem) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"h.test/a/./", "h.test/a/"},
        {"h.test/a/b/../", "h.test/a/"},
        {"h.test/./", "h.test/"},
        {"h.test/a/..", "h.test/"},
        {"h.test/a/.", "h.test/a/"},
        {"h.test/../../x.html", "h.test/x.html"},
        {"h.test/a/b/img/./x.png", "h.test/a/b/img/x.png"},
        {"h.test/a/./b/../c/x.html?u=/../y", "h.test/a/c/x.html?u=/../y"},
        {"h.test/a/.hidden/..x/x..html", "h.test/a/.hidden/..x/x..html"},
        {"h.test/a//b/", "h.test/a//b/"},
        {"h.test", "h.test"},
        {"h.test/", "h.test/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageLinks::withoutDotSegments(QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
            << c.in;
}

TEST_F(PageLinksTest, LinksResolveAsTheWebResolvesThem) {
    struct Case {
        const char* page;    // the page the link stands on
        const char* html;    // the page's text: a base element, then the link
        const char* address; // queued; "" for none
    } cases[] = {
        // Dot segments anywhere in a relative link, from "%2e" as well.
        {"http://h.test/dots/index.html", "<a href=sub/../w.html>", "http://h.test/dots/w.html"},
        {"http://h.test/dots/index.html", "<a href=deep/er/../../v.html>", "http://h.test/dots/v.html"},
        {"http://h.test/dots/index.html", "<a href=m/%2e%2e/n.html>", "http://h.test/dots/n.html"},
        {"http://h.test/dots/index.html", "<a href=m/%2E%2e/%2E/n.html>", "http://h.test/dots/n.html"},
        {"http://h.test/dots/index.html", "<a href=./a/./b.html>", "http://h.test/dots/a/b.html"},
        {"http://h.test/dots/index.html", "<a href=../../../../top.html>", "http://h.test/top.html"},
        {"http://h.test/dots/index.html", "<a href=sub/..>", "http://h.test/dots/"},
        {"http://h.test/dots/index.html", "<a href=sub/.>", "http://h.test/dots/sub/"},
        // Root-relative and absolute links.
        {"http://h.test/dots/index.html", "<a href=/dots/x/../y.html>", "http://h.test/dots/y.html"},
        {"http://h.test/dots/index.html", "<img src=/../../i.gif>", "http://h.test/i.gif"},
        {"http://h.test/dots/index.html", "<a href=http://h.test/a/../abs.html>", "http://h.test/abs.html"},
        {"http://h.test/dots/index.html", "<a href=\"//h.test/./b/../c.html\">", "http://h.test/c.html"},
        // A page that links to itself through its parent is the page itself, not a deeper one.
        {"http://h.test/selfref/", "<a href=/selfref/../selfref/>", "http://h.test/selfref/"},
        {"http://h.test/selfref/", "<a href=../selfref/>", "http://h.test/selfref/"},
        // Queries and fragments after dot segments: the query is kept as written, the fragment dropped.
        {"http://h.test/dots/index.html", "<a href=\"q/../r.html?x=/../y\">",
         "http://h.test/dots/r.html?x=/../y"},
        {"http://h.test/dots/index.html", "<a href=\"s/../t.html#f/../x\">", "http://h.test/dots/t.html"},
        {"http://h.test/dots/index.html", "<a href=\"?page=2\">", "http://h.test/dots/index.html?page=2"},
        // Against a base element, which resolves against the page first.
        {"http://h.test/dots/index.html", "<base href=\"http://b.test/d/index.html\"><img src=../../x.gif>",
         "http://b.test/x.gif"},
        {"http://h.test/dots/index.html", "<base href=\"http://b.test/a/../d/\"><img src=x/./y.gif>",
         "http://b.test/d/x/y.gif"},
        {"http://h.test/dots/index.html", "<base href=\"http://b.test/v1.2/list\"><img src=x.gif>",
         "http://b.test/v1.2/x.gif"},
        {"http://h.test/dots/index.html", "<base href=\"../base/\"><a href=../up.html>",
         "http://h.test/up.html"},
        {"http://h.test/dots/index.html", "<base href=\"sub/\"><a href=x.html?a=../b>",
         "http://h.test/dots/sub/x.html?a=../b"},
        {"http://h.test/dots/index.html", "<base href=\"/docs/\"><a href=/x.html>", "http://h.test/x.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.html);
        onPage(QString::fromLatin1(c.page), QStringLiteral("http://h.test/"));
        rules.allowExternal = 1;
        const QStringList found = addresses(c.html);
        EXPECT_EQ(found, *c.address ? QStringList{QString::fromLatin1(c.address)} : QStringList());
    }
}

TEST_F(PageLinksTest, CharacterReferencesAndBlanksInALinksValue) {
    struct Case {
        const char* html;
        const char* address; // queued; "" for none
    } cases[] = {
        {"<a href=\"git-web&#45;&#45;browse.html\">", "http://h.test/a/b/git-web--browse.html"},
        {"<a href=\"git-web&#x2D;&#X2d;browse.html\">", "http://h.test/a/b/git-web--browse.html"},
        {"<a href=\"a&amp;b.html\">", "http://h.test/a/b/a&b.html"},
        {"<a href=\"q.html?x=1&amp;y=2\">", "http://h.test/a/b/q.html?x=1&y=2"},
        {"<a href=\"it&apos;s&#39;.html\">", "http://h.test/a/b/it's'.html"},
        {"<a href=\"x&lt;y&gt;&quot;.html\">", "http://h.test/a/b/x<y>\".html"},
        {"<a href=\"a&nbsp;b.html\">", "http://h.test/a/b/a\u00a0b.html"},
        // A reference without its ";", and "&" that begins none, as a browser reads them.
        {"<a href=\"c&#45d.html\">", "http://h.test/a/b/c-d.html"},
        {"<a href=\"x.html?a=1&b=2&copy;\">", "http://h.test/a/b/x.html?a=1&b=2&copy;"},
        // What no character may be is the replacement character.
        {"<a href=\"r&#0;&#x110000;.html\">", "http://h.test/a/b/r\ufffd\ufffd.html"},
        // A "#" made by a reference begins the fragment; "/" and "." made by one resolve as written ones.
        {"<a href=\"p.html&#35;top\">", "http://h.test/a/b/p.html"},
        {"<img src=\"&#47;img&#x2f;y.gif\">", "http://h.test/img/y.gif"},
        {"<a href=\"sub/&#46;&#46;/w.html\">", "http://h.test/a/b/w.html"},
        // Blanks around the value, also made by references, are no part of the address.
        {"<a href=\" x.html \">", "http://h.test/a/b/x.html"},
        {"<a href=\"&#32;&#9;y.html&#10;\">", "http://h.test/a/b/y.html"},
        {"<a href=\"&#32;\">", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const QStringList found = addresses(c.html);
        EXPECT_EQ(found, *c.address ? QStringList{QString::fromUtf8(c.address)} : QStringList());
    }
}

TEST_F(PageLinksTest, AddressesReadAsABrowserReadsThem) {
    struct Case {
        const char* html;
        const char* address; // queued: the request encodes what the address holds decoded
    } cases[] = {
        // A quoted value holding a blank is one address; a tab or a line break in it is dropped.
        {"<a href=\"a b.html\">", "http://h.test/odd/a b.html"},
        {"<a href=\"li\nne\t.html\">", "http://h.test/odd/line.html"},
        {"<img src=' c d.gif '>", "http://h.test/odd/c d.gif"},
        {"<base href=\"/e f/\"><a href=g.html>", "http://h.test/e f/g.html"},
        // An escaped "/" is part of its segment's name, never a boundary, however it is written; an
        // escaped "%" that would begin another escape stays too. Other escapes are decoded.
        {"<a href=\"x%2Fy.html\">", "http://h.test/odd/x%2Fy.html"},
        {"<a href=\"x%2fy.html\">", "http://h.test/odd/x%2fy.html"},
        {"<a href=\"x%252Fy.html\">", "http://h.test/odd/x%252Fy.html"},
        {"<a href=\"%2e%2e%2Fx.html\">", "http://h.test/odd/..%2Fx.html"},
        {"<a href=\"search?p=a%2Fb\">", "http://h.test/odd/search?p=a%2Fb"},
        {"<a href=\"100%25.html\">", "http://h.test/odd/100%.html"},
        {"<a href=\"a%2541.html\">", "http://h.test/odd/a%2541.html"},
        // A "\" in the path is a "/", also when a character reference writes it; in the query it stays,
        // and an escaped one is a character of the name.
        {"<a href=\"sub\\c.html\">", "http://h.test/odd/sub/c.html"},
        {"<a href=\"..\\..\\up.html\">", "http://h.test/up.html"},
        {"<a href=\"sub&#92;c.html\">", "http://h.test/odd/sub/c.html"},
        {"<a href=\"q.html?a=\\b\">", "http://h.test/odd/q.html?a=\\b"},
        {"<a href=\"a%5Cb.html\">", "http://h.test/odd/a\\b.html"},
        {"<a href=\"\\\\o.test\\x.html\">", "http://o.test/x.html"},
        {"<a href=\"http:\\\\o.test\\y.html\">", "http://o.test/y.html"},
        {"<a href=\"/\\o.test/z.html\">", "http://o.test/z.html"},
    };
    onPage(QStringLiteral("http://h.test/odd/index.html"), QStringLiteral("http://h.test/"));
    rules.allowExternal = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(addresses(c.html), QStringList{QString::fromUtf8(c.address)});
    }
}

TEST_F(PageLinksTest, TagsAttributesAndQuoting) {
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
        EXPECT_EQ(addresses(c.page), c.found);
    }
}

TEST_F(PageLinksTest, BaseElementAndSchemesNotFetched) {
    EXPECT_EQ(addresses("<base href=\"http://b.test/d/index.html\"><img src=x.gif><img src=../x.gif>"
                        "<img src=/x.gif><img src=../../y.gif><img src=\"http://c.test/z.gif\">"),
              QStringList({"http://b.test/d/x.gif", "http://b.test/x.gif", "http://b.test/y.gif",
                           "http://c.test/z.gif"}));
    EXPECT_EQ(addresses("<a href=\"mailto:a@b.test\">m</a><a href=ftp://f.test/x.html>f</a>"
                        "<a href=\"file:///etc/x.html\">f</a><a href=\"x.html?u=mailto:a@b\">q</a>"),
              QStringList());
    // A link that begins with a scheme of its own is no path on this site, whatever follows it.
    EXPECT_EQ(addresses("<a href=\"news:comp.ai.genetic\">n</a><a href=\"tel:+1-555.html\">t</a>"
                        "<img src=\"data:image/gif;base64,R0lG.gif\"><a href=\"x-y.z+1:w.html\">s</a>"
                        "<a href=\"HTTP://h.test/up.html\">u</a>"),
              QStringList({"http://h.test/up.html"}));
}

TEST_F(PageLinksTest, TypeTestUsesTheMapFlags) {
    setMap({{".gif", "0", "0"}, {".html", "0", "1"}, {".png", "0", "1"}, {".zip", "1", "0"}});
    // Resources: only the download flag counts, and a folder has the empty extension.
    EXPECT_EQ(addresses("<img src=a.gif><img src=a.jpg><img src=dir/><img src=a.png><embed src=\"a.zip\">"),
              QStringList({"http://h.test/a/b/a.zip"}));
    // Navigation links: download or parse flag; folders need no row.
    EXPECT_EQ(addresses("<a href=a.gif>1</a><a href=a.html>2</a><a href=a.jpg>3</a><a href=dir/>4</a>"),
              QStringList({"http://h.test/a/b/a.html", "http://h.test/a/b/dir/"}));
}

TEST_F(PageLinksTest, SkipRuleCodes) {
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
        rules.skip.redim(0, 3);
        addSkipRule(c.code, c.text, c.enabled);
        EXPECT_EQ(addresses("<a href=x.html>x</a>").size(), c.queued ? 1 : 0);
    }
}

TEST_F(PageLinksTest, ExternalLinksAndPorts) {
    const QByteArray page =
        "<a href=\"https://o.test/z.html\">o</a><a href=\"http://h.test:8080/x.html\">p</a>"
        "<a href=\"http://h.test:80/own.html\">80</a><img src=\"http://o.test/i.gif\">";
    // Resources are taken from any host; links to another host or port only when allowed.
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif", "http://h.test:80/own.html"}));
    rules.allowExternal = 1;
    const QList<PageLinks::Link> q = taken(page);
    ASSERT_EQ(q.size(), 4);
    EXPECT_EQ(address(q[1]), QStringLiteral("https://o.test/z.html"));
    EXPECT_EQ(q[1].pathArg, QStringLiteral("o.test/z.html"));
    EXPECT_EQ(q[1].secure, 1);
    EXPECT_EQ(q[2].pathArg, QStringLiteral("h.test:8080/x.html"));
    EXPECT_EQ(q[3].pathArg, QStringLiteral("/own.html"));

    // A page with a port: relative links keep it, and links to the same host and port are its own.
    rules.allowExternal = 0;
    onPage(QStringLiteral("http://h.test:8080/d/p.html"), QStringLiteral("http://h.test:8080/"));
    const QList<PageLinks::Link> withPort =
        taken("<a href=x.html>1</a><a href=http://h.test:8080/y.html>2</a>"
              "<a href=\"http://joe:pw@h.test:8080/z.html\">3</a>");
    ASSERT_EQ(withPort.size(), 3);
    EXPECT_EQ(address(withPort[0]), QStringLiteral("http://h.test:8080/d/x.html"));
    EXPECT_EQ(withPort[1].pathArg, QStringLiteral("/y.html"));
    // A user name and password in a link never reach the address the crawl takes.
    EXPECT_EQ(address(withPort[2]), QStringLiteral("http://h.test:8080/z.html"));
}

TEST_F(PageLinksTest, SecurePagesKeepRelativeLinksSecure) {
    onPage(QStringLiteral("https://h.test/a/b/p.html"), QStringLiteral("http://h.test/a/b/p.html"));
    const QList<PageLinks::Link> q =
        taken("<img src=i.gif><a href=x.html>x</a><a href=\"http://h.test/plain.html\">p</a>");
    ASSERT_EQ(q.size(), 3);
    EXPECT_EQ(address(q[0]), QStringLiteral("https://h.test/a/b/i.gif"));
    EXPECT_EQ(address(q[1]), QStringLiteral("https://h.test/a/b/x.html"));
    EXPECT_EQ(q[1].secure, 1);
    EXPECT_EQ(address(q[2]), QStringLiteral("http://h.test/plain.html"));
}

TEST_F(PageLinksTest, DeeperOnlyMeansBelowTheStartFolder) {
    rules.onlyDeeper = 1;
    onPage(QStringLiteral("http://h.test/a/b/c/q.html"), QStringLiteral("http://h.test/a/b/p.html"));
    // Start folder h.test/a/b/: a link beside the page is still below it; one above it is refused,
    // except a file of a type that is not parsed.
    EXPECT_EQ(addresses("<a href=../d.html>1</a><a href=/a/up.html>2</a><a href=/img/y.gif>3</a>"),
              QStringList({"http://h.test/a/b/d.html", "http://h.test/img/y.gif"}));
    // With other hosts allowed the folder rule does not apply.
    rules.allowExternal = 1;
    EXPECT_EQ(addresses("<a href=/a/up.html>2</a>"), QStringList({"http://h.test/a/up.html"}));
}

TEST_F(PageLinksTest, PagesOfOtherHostsAndSinglePageCrawls) {
    const QByteArray page = "<a href=x.html>x</a><img src=i.gif>";
    onPage(QStringLiteral("http://o.test/p.html"), QStringLiteral("http://h.test/a/b/p.html"));
    rules.allowExternal = 1;
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif"}));
    rules.allowExternal = 2;
    EXPECT_EQ(addresses(page), QStringList({"http://o.test/i.gif", "http://o.test/x.html"}));

    onPage(QStringLiteral("http://h.test/a/b/p.html"), QStringLiteral("http://h.test/a/b/p.html"));
    rules.extractLinks = 0;
    EXPECT_EQ(addresses(page), QStringList({"http://h.test/a/b/i.gif"}));
}

// Link discovery over many generated pages and settings, compared with a record of what the crawl took
// from them when the record was taken: any change in what is queued (address, tag address, security,
// depth, order) shows up here, however small. The record is a digest; on a mismatch the whole listing is
// printed for a diff.
#include "crawler/content/PageLinks.h"

#include <QCryptographicHash>
#include <QSet>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>

namespace {

// Every form of link address the discovery treats differently.
constexpr const char* kLinks[] = {
    "x.html",
    "./y.htm",
    "././z.html",
    "../up.html",
    "../../top.html",
    "../../../../far.html",
    "/abs/z.html",
    "sub/",
    "folder",
    "sub/dir/page.HTML",
    "pic.gif",
    "PIC.GIF",
    "img/a.png?v=2",
    "s.css;jsessionid=1",
    "script.js",
    "http://h.test/own.html",
    "http://h.test:80/port80.html",
    "http://h.test:8080/other-port.html",
    "https://h.test/sec.html",
    "https://h.test:8443/s/deep/sec.gif",
    "http://user:pw@h.test/cred.html",
    "http://ext.test/e.html",
    "http://ext.test",
    "https://ext.test/dir/",
    "HTTP://EXT.TEST/Up.GIF",
    "mailto:a@b.test",
    "ftp://f.test/file.gif",
    "file:///etc/x.gif",
    "a%20b.gif",
    "caf%C3%A9.html",
    "%zz.gif",
    "dir//double.gif",
    "page.html#frag",
    "search?q=1",
    "odd.xyz",
    "noext",
    "x.html/",
    "img/../x.png",
    "h.test/a/b/in-path.html",
    "caf\xC3\xA9.gif",
    "\xE9t\xE9.gif",
    "http://h.test/a/b/c/deeper.html",
    "http://h.test/a/other.html",
    "back\\slash.gif",
    "q.gif?x=http://ext.test/y.gif",
};

// Every tag the discovery searches, in the quoting styles pages use; %1 is the link.
constexpr const char* kTags[] = {
    "<a href=\"%1\">t</a>",
    "<A HREF='%1'>t</A>",
    "<a class=x href=%1>t</a>",
    "<a href = \" %1 \" >t</a>",
    "<img src=\"%1\">",
    "<IMG alt=\"p\" SRC=%1 width=3>",
    "<img lowsrc=\"%1\">",
    "<img dynsrc=%1>",
    "<embed src=\"%1\">",
    "<input type=image src=\"%1\">",
    "<xml src=\"%1\">",
    "<body background=\"%1\">",
    "<table background=\"%1\">",
    "<td background='%1'>",
    "<script src=\"%1\"></script>",
    "<applet codebase=\"%1\">",
    "<bgsound src=\"%1\">",
    "<link rel=stylesheet href=\"%1\">",
    "<meta http-equiv=refresh content=\"0; url=%1\">",
    "<area shape=rect href=\"%1\">",
    "<frame src=\"%1\">",
    "<iframe src=\"%1\"></iframe>",
    "<p style=\"background: url(%1)\">",
    "<style>div { background: url('%1'); }</style>",
    "<style>@import \"%1\";</style>",
};

constexpr const char* kBases[] = {
    "",
    "<base href=\"http://h.test/base/dir/index.html\">",
    "<BASE HREF=\"http://ext.test/other/\">",
    "<base href=\"/rel/base/\">",
};

// A small deterministic generator, so that every run makes the same pages.
struct Lcg {
    quint32 state;
    quint32 next(quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

QByteArray makePage(quint32 seed) {
    Lcg rnd{seed};
    QByteArray page = "<html><head><title>p" + QByteArray::number(seed) + "</title>";
    page += kBases[rnd.next(std::size(kBases))];
    page += "</head><body>\r\n";
    const int count = 20 + int(rnd.next(30));
    for (int i = 0; i < count; ++i) {
        const QByteArray tag = kTags[rnd.next(std::size(kTags))];
        const QByteArray link = kLinks[rnd.next(std::size(kLinks))];
        QByteArray piece = tag;
        piece.replace("%1", link);
        page += piece;
        page += rnd.next(3) == 0 ? "\r\n" : " text ";
    }
    return page + "</body></html>";
}

// One setting of the crawl, applied to the worker before a round of pages.
struct Setting {
    const char* name;
    const char* pageUrl;
    const char* rowDepth; // the depth column of the page's row
    qint64 depthLevel;
    qint64 external;
    qint64 onlyDeeper;
    qint64 extractLinks;
    const char* skipCode; // nullptr: no rule
    const char* skipText;
    int map; // 0: common types; 1: upper-case and parse-only rows
};

constexpr Setting kSettings[] = {
    {"plain", "http://h.test/a/b/p.html", "", 500, 0, 0, 1, nullptr, nullptr, 0},
    {"depth-within", "http://h.test/a/b/p.html", "1", 3, 0, 0, 1, nullptr, nullptr, 0},
    {"depth-reached", "http://h.test/a/b/p.html", "3", 3, 0, 0, 1, nullptr, nullptr, 0},
    {"external-host", "http://h.test/a/b/p.html", "", 500, 1, 0, 1, nullptr, nullptr, 0},
    {"external-page", "http://ext.test/x/p.html", "", 500, 2, 0, 1, nullptr, nullptr, 0},
    {"deeper-only", "http://h.test/a/b/p.html", "", 500, 0, 1, 1, nullptr, nullptr, 0},
    {"secure-port", "https://h.test:8443/s/p.html", "2", 500, 0, 0, 1, nullptr, nullptr, 0},
    {"no-links", "http://h.test/a/b/p.html", "", 500, 0, 0, 0, nullptr, nullptr, 0},
    {"skip-contains", "http://h.test/a/b/p.html", "", 500, 1, 0, 1, "2", "sub", 0},
    {"skip-ends", "http://h.test/a/b/p.html", "", 500, 0, 0, 1, "1", ".GIF", 0},
    {"only-matching", "http://h.test/a/b/p.html", "", 500, 0, 0, 1, "3", "h.test/a", 0},
    {"map-variant", "http://h.test/a/b/p.html", "", 500, 1, 0, 1, nullptr, nullptr, 1},
};

// One row of a file-type map: extension, download and parse flags.
struct MapRow {
    const char* ext;
    const char* download;
    const char* parse;
};

PageLinks::Rules rulesOf(const Setting& s) {
    const std::initializer_list<MapRow> common = {{".html", "1", "1"}, {".htm", "1", "1"}, {".gif", "1", "0"},
                                                  {".png", "1", "0"},  {".css", "1", "0"}, {".js", "1", "0"}};
    const std::initializer_list<MapRow> odd = {{".HTML", "0", "1"}, {".html", "1", "0"}, {".GIF", "1", "0"},
                                               {".xyz", "0", "1"},  {".png", "0", "0"},  {".css", "1", "1"}};
    const std::initializer_list<MapRow>& rows = s.map == 0 ? common : odd;
    TextGrid map(int(rows.size()), 9);
    int r = 1;
    for (const MapRow& row : rows) {
        map.set(r, 3, QString::fromLatin1(row.ext));
        map.set(r, 7, QString::fromLatin1(row.download));
        map.set(r, 8, QString::fromLatin1(row.parse));
        ++r;
    }
    PageLinks::Rules rules;
    PageLinks::Rules::typesFromMap(map, rules.dataTypes, rules.linkTypes);
    if (s.skipCode) {
        const int k = rules.skip.appendRow();
        rules.skip.set(k, 1, QString::fromLatin1(s.skipCode));
        rules.skip.set(k, 2, QString::fromLatin1(s.skipText));
        rules.skip.set(k, 3, QStringLiteral("1"));
    }
    rules.depthLevel = s.depthLevel;
    rules.allowExternal = s.external;
    rules.onlyDeeper = s.onlyDeeper;
    rules.extractLinks = s.extractLinks;
    return rules;
}

// The page of a setting, in a crawl that started at the first setting's page.
PageLinks::Page pageOf(const Setting& s) {
    const PageLinks::AddressParts p = PageLinks::splitAddress(QString::fromLatin1(s.pageUrl));
    PageLinks::Page where;
    where.protocol = p.protocol;
    where.host = p.host;
    where.port = p.port;
    where.folder = p.folder;
    where.secure = p.protocol == QLatin1String("https://");
    where.depth = QByteArray(s.rowDepth).toLongLong();
    where.startAuthority = QStringLiteral("h.test");
    where.startFolder = QStringLiteral("h.test/a/b/");
    return where;
}

// Every link the crawl takes from one page, as its queue row shows it, one line each: resources first,
// navigation links when followed, each address once.
QString taken(const Setting& s, const QByteArray& page) {
    const PageLinks::Page where = pageOf(s);
    const PageLinks::Result found = PageLinks::discover(page, where, rulesOf(s));
    QSet<QString> seen;
    QString lines;
    for (const PageLinks::Link& link : found.links) {
        if (link.navigation && !found.follow) continue;
        if (!link.accepted || seen.contains(link.hostPath)) continue;
        seen.insert(link.hostPath);
        lines += (link.secure == 1 ? QStringLiteral("https://") : QStringLiteral("http://")) + link.hostPath +
                 u'|' + link.pathArg + u'|' + QString::number(link.secure) + u'|' +
                 QString::number(where.depth + 1) + u'\n';
    }
    return lines;
}

} // namespace

TEST(LinkRecordTest, GeneratedPagesGiveTheRecordedLinks) {
    QString listing;
    qsizetype rows = 0;
    for (const Setting& s : kSettings) {
        for (quint32 seed = 1; seed <= 40; ++seed) {
            QString lines;
            EXPECT_NO_THROW(lines = taken(s, makePage(seed))) << s.name << " " << seed;
            rows += lines.count(u'\n');
            listing += QStringLiteral("# %1 %2\n").arg(QString::fromLatin1(s.name)).arg(seed) + lines;
        }
    }
    // Enough rows that every filter has had its say.
    EXPECT_GT(rows, 3000);
    const std::string digest =
        QCryptographicHash::hash(listing.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_EQ(digest, "751950b5c630d92e5bc65ca670f5c7e536de54cf7eba8c810a0338dbc6656d5e")
        << listing.toStdString();
}

// Link discovery over many generated pages and settings, compared with a record of what it found when the
// record was taken: any change in what is queued (address, tag address, security, depth, order) shows up
// here, however small. The record is a digest; on a mismatch the whole listing is printed for a diff.
// Also: the worker's type tables follow a changed file-type map.
#include "LinkTestSupport.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <array>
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

class LinkRecordTest : public ContentTest {
protected:
    void apply(const Setting& s) {
        if (s.map == 0) {
            setWebMap(*worker);
        } else {
            setMap(*worker, {{"text/html", ".HTML", "html", "0", "1"},
                             {"text/html", ".html", "html", "1", "0"},
                             {"image/gif", ".GIF", "gif", "1", "0"},
                             {"application/x-odd", ".xyz", "xyz", "0", "1"},
                             {"image/png", ".png", "png", "0", "0"},
                             {"text/css", ".css", "css", "1", "1"}});
        }
        editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_URL_Skip.redim(0, 3); });
        if (s.skipCode)
            addSkipRule(*worker, QString::fromLatin1(s.skipCode), QString::fromLatin1(s.skipText));
        editSettings(*worker, [&](CrawlSettings& prefs) {
            prefs.Prefs_DepthLevel = s.depthLevel;
            prefs.Prefs_AllowExternalURL = s.external;
            prefs.Prefs_OnlyDeeperURLs = s.onlyDeeper;
            prefs.Prefs_ExtractLinks = s.extractLinks;
        });
        Content::onPage(*worker, QString::fromLatin1(s.pageUrl));
    }

    // Every row one page queued, one line each.
    QString discover(const Setting& s, const QByteArray& page) {
        host.rows.resize(1);
        host.seenUrls.clear();
        host.setCell(0, QueueColumn::Depth, QString::fromLatin1(s.rowDepth));
        worker->QueueIndex = 0;
        worker->Link_Parse(page);
        QString lines;
        for (qsizetype r = 1; r < host.rows.size(); ++r)
            lines += host.cell(r, 1) + u'|' + host.rows[r].tag + u'|' + host.cell(r, 9) + u'|' +
                     host.cell(r, QueueColumn::Depth) + u'\n';
        return lines;
    }
};

} // namespace

TEST_F(LinkRecordTest, GeneratedPagesGiveTheRecordedLinks) {
    QString listing;
    qsizetype rows = 0;
    for (const Setting& s : kSettings) {
        apply(s);
        for (quint32 seed = 1; seed <= 40; ++seed) {
            const QString lines = discover(s, makePage(seed));
            rows += lines.count(u'\n');
            listing += QStringLiteral("# %1 %2\n").arg(QString::fromLatin1(s.name)).arg(seed) + lines;
        }
    }
    EXPECT_TRUE(errorLines().isEmpty()) << errorLines().join(u'\n').toStdString();
    // Enough rows that every filter has had its say.
    EXPECT_GT(rows, 3000);
    const std::string digest =
        QCryptographicHash::hash(listing.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
    EXPECT_EQ(digest, "bf10a46064221a3e0d1c6b3603c58703a111f45e8945e5e7db9e9d1fcbc1abe4")
        << listing.toStdString();
}

TEST_F(LinkRecordTest, TypeTablesFollowTheMap) {
    const Setting& s = kSettings[0];
    apply(s);
    const QByteArray page = "<img src=\"a.gif\"><a href=\"b.html\">b</a>";
    EXPECT_EQ(discover(s, page), QStringLiteral("http://h.test/a/b/a.gif|a.gif|0|1\n"
                                                "http://h.test/a/b/b.html|b.html|0|1\n"));

    // A changed map given without Init: the next page already follows it.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_etx_map.set(3, 7, QStringLiteral("0")); });
    EXPECT_EQ(discover(s, page), QStringLiteral("http://h.test/a/b/b.html|b.html|0|1\n"));

    // A new settings copy taken in: the map of the copy counts, from its first page.
    setMap(*worker, {{"image/gif", ".gif", "gif", "1", "0"}});
    worker->Init();
    EXPECT_EQ(discover(s, page), QStringLiteral("http://h.test/a/b/a.gif|a.gif|0|1\n"));

    // A map too narrow to read is reported by the link pass, as before any table was kept.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_etx_map.redim(1, 5); });
    worker->Init();
    EXPECT_EQ(discover(s, page), QString());
    EXPECT_FALSE(errorLines().isEmpty());
}

TEST_F(LinkRecordTest, SavingFollowsTheMapAsItChanges) {
    setMap(*worker, {{"image/gif", ".gif", "gif", "1", "0"}, {"text/html", ".html", "html", "1", "1"}});
    worker->Init();
    // Whether the file landed where the worker says it saved it.
    const auto save = [&](const char* url, const char* type) {
        worker->LastSavedFile.clear();
        worker->Link_Save(QString::fromLatin1(url), "x", QString::fromLatin1(type), QString(), true);
        return !worker->LastSavedFile.isEmpty() && QFileInfo::exists(worker->LastSavedFile);
    };
    ASSERT_TRUE(save("h.test/a", "image/gif"));
    EXPECT_TRUE(worker->LastSavedFile.endsWith(QStringLiteral("/h.test/a.gif")));

    // The type's extension changed (a new value, without Init): the next file takes the new one.
    editSettings(*worker,
                 [](CrawlSettings& prefs) { prefs.Prefs_etx_map.set(1, 3, QStringLiteral(".giff")); });
    ASSERT_TRUE(save("h.test/b", "IMAGE/GIF"));
    EXPECT_TRUE(worker->LastSavedFile.endsWith(QStringLiteral("/h.test/b.giff")));

    // The type's row no longer saved, the other row still saved.
    editSettings(*worker, [](CrawlSettings& prefs) { prefs.Prefs_etx_map.set(1, 7, QStringLiteral("0")); });
    EXPECT_FALSE(save("h.test/c", "image/gif"));
    EXPECT_FALSE(QFileInfo::exists(path("dl") + QStringLiteral("/h.test/c.giff")));
    EXPECT_TRUE(save("h.test/d.html", "text/html"));
}

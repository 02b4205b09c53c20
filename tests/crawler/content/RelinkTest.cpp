// Re-linking in one pass: the same bytes as the reference, which rewrites the page in place.
#include "PageCorpus.h"

#include "crawler/content/PageWork.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"
#include "support/PageOfHost.h"
#include "support/RelinkReference.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

TEST(RelinkOnePassTest, SameBytesAsTheReferenceOverTheCorpus) {
    struct Setting {
        const char* directory;
        bool allowExternal;
        qint64 port;
        bool secure;
    } settings[] = {{"/docs/guide/", false, 0, false},
                    {"/", true, 0, false},
                    {"/src/", false, 8080, false},
                    {"", false, 0, false},
                    {"/docs/", true, 443, true}};
    int failures = 0;
    int changed = 0;
    for (const QByteArray& page : PageCorpus::pages()) {
        for (const Setting& s : settings) {
            Relink::Options options;
            options.allowExternal = s.allowExternal;
            options.host = "h.test";
            options.port = s.port;
            options.secure = s.secure;
            const QString dir = QString::fromLatin1(s.directory);
            const QByteArray fast = Relink::page(page, dir, options);
            const QByteArray reference = RelinkReference::page(page, dir, options);
            if (fast != reference && ++failures <= 5)
                ADD_FAILURE() << s.directory << "\n page: " << PageCorpus::shown(page)
                              << "\n fast: " << PageCorpus::shown(fast)
                              << "\n reference: " << PageCorpus::shown(reference);
            if (reference != page) ++changed;
        }
        // Each pass alone, on the page as it comes (the whole re-linking only sees pages that the plain
        // replacements before it have already changed).
        for (const char* quote : {"\"", "'", ""})
            for (const char* attribute : {"SRC", "BACKGROUND", "HREF"}) {
                const QString dir = QStringLiteral("/docs/guide/");
                if (Relink::pass(dir, page, attribute, quote) !=
                        RelinkReference::pass(dir, page, attribute, quote) &&
                    ++failures <= 5)
                    ADD_FAILURE() << attribute << quote << " " << PageCorpus::shown(page);
            }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(changed, 2000);
}

TEST(RelinkOnePassTest, WhetherAnAddressChangesIsToldWithoutACopyAsTheReLinkingFindsIt) {
    // The question a large page asks before its re-linking's room is found: the answer must be the
    // re-linking's own, or a changed page is saved as received (or a page waits for room it never uses).
    int failures = 0;
    int changes = 0;
    int keeps = 0;
    for (const QByteArray& page : PageCorpus::pages(1500)) {
        for (const char* directory : {"/docs/guide/", "/", ""})
            for (const bool hierarchy : {true, false}) {
                Relink::Options options;
                options.host = "h.test";
                options.hierarchy = hierarchy;
                const QString dir = QString::fromLatin1(directory);
                const Relink::Links links = Relink::linksOf(page, options, dir);
                QByteArray prepared = page;
                Relink::prepare(prepared, options);
                QByteArray relinked = prepared;
                Relink::addresses(relinked, dir, options, links);
                const bool changed = relinked != prepared;
                (changed ? changes : keeps)++;
                if (Relink::changesAddresses(prepared, dir, options, links) != changed && ++failures <= 5)
                    ADD_FAILURE() << directory << (hierarchy ? "" : " flat")
                                  << (changed ? " changes" : " keeps")
                                  << "\n page: " << PageCorpus::shown(page);
            }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(changes, 1000);
    EXPECT_GT(keeps, 1000);
}

TEST(RelinkOnePassTest, ManyLinksWithRepeatsAndEarlierOccurrences) {
    // A larger page where values repeat, stand in the text before their link, and hold "=" or an
    // attribute's name: the cases where the first occurrence is not the value in hand.
    QByteArray page;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i % 700);
        page += "<p>\"/docs/p" + n + ".html\"</p><a href=\"/docs/p" + n + ".html\">x</a><img src=/img/" + n +
                ".gif><a href=/img/" + n + ".gif>i</a><script src=\"/src/q?a=" + n + "\"></script>\n";
    }
    Relink::Options options;
    options.host = "h.test";
    EXPECT_EQ(Relink::page(page, QStringLiteral("/docs/guide/"), options),
              RelinkReference::page(page, QStringLiteral("/docs/guide/"), options));

    // Many distinct values without quotes, now and then one met before in the text: the fast re-linker
    // looks these up through an index of what it has built.
    QByteArray unquoted;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i % 150 == 7)
            unquoted += "<p>see /docs/p" + QByteArray::number(i + 3) + ".html and /DOCS/P" + n + ".HTML</p>";
        unquoted += "<a href=/docs/p" + n + ".html>" + n + "</a><img src=/img/i" + n + ".png>\n";
    }
    EXPECT_EQ(Relink::page(unquoted, QStringLiteral("/docs/guide/"), options),
              RelinkReference::page(unquoted, QStringLiteral("/docs/guide/"), options));
}

TEST(RelinkOnePassTest, SchemeAndOwnHostLeaveLinkValuesOnly) {
    // A crawl of 127.0.0.1:8000 (or of h.test without a port) saving a page of the folder /docs/.
    struct Case {
        const char* host;
        qint64 port;
        bool secure;
        bool allowExternal;
        const char* page;
        const char* saved;
    } cases[] = {
        // The own host with its port: the link is made relative, the same address in text stays.
        {"127.0.0.1", 8000, false, false,
         "<p>visit http://127.0.0.1:8000/ now</p><a href=\"http://127.0.0.1:8000/docs/index.html\">i</a>",
         "<p>visit http://127.0.0.1:8000/ now</p><a href=\"index.html\">i</a>"},
        {"127.0.0.1", 8000, false, false,
         "<a href=HTTPS://127.0.0.1:8000/>r</a><a href='http://127.0.0.1:8000'>",
         "<a href=../index.html>r</a><a href='../index.html'>"},
        // A longer host name that begins with the host, another port, a port that only begins alike.
        {"127.0.0.1", 8000, false, false,
         "<a href=\"http://127.0.0.1.example.com/x.html\"><img src=\"http://127.0.0.1:9000/i.gif\">"
         "<a href=\"http://127.0.0.1:80001/y.html\"><a href=\"http://127.0.0.1/z.html\">",
         "<a href=\"http://127.0.0.1.example.com/x.html\"><img src=\"http://127.0.0.1:9000/i.gif\">"
         "<a href=\"http://127.0.0.1:80001/y.html\"><a href=\"http://127.0.0.1/z.html\">"},
        // No port crawled: the scheme's own port, written or not, and an address of the other scheme that
        // names no port is the own site's too, as link discovery reads it; another port is another site.
        {"h.test", 0, false, false,
         "<a href=\"http://h.test/a.html\"><a href=\"http://h.test:80/b.html\"><a "
         "href=\"https://h.test/c.html\">"
         "<a href=\"http://h.test:8080/d.html\">",
         "<a href=\"../a.html\"><a href=\"../b.html\"><a href=\"../c.html\">"
         "<a href=\"http://h.test:8080/d.html\">"},
        {"h.test", 0, true, false,
         "<a href=\"https://h.test:443/a.html\"><a href=\"https://h.test/b.html\"><a "
         "href=\"http://h.test/c.html\">",
         "<a href=\"../a.html\"><a href=\"../b.html\"><a href=\"../c.html\">"},
        {"h.test", 80, false, false, "<a href=\"http://h.test/a.html\">", "<a href=\"../a.html\">"},
        // Style sheets: url() values are links, a "url(" inside a name is not.
        {"127.0.0.1", 8000, false, false,
         "<div style=\"background:url('http://127.0.0.1:8000/img/bg.png')\"></div>"
         "<pre>cs_parse_url('http://127.0.0.1:8000/x.png')</pre>",
         "<div "
         "style=\"background:url('../img/bg.png')\"></div><pre>cs_parse_url('http://127.0.0.1:8000/x.png')</"
         "pre>"},
        // Other hosts allowed: every link value of another host leads to the file saved from it (the host's
        // folder beside the own host's, its port after "_"); text keeps its addresses, and a path that
        // holds an address leads to where the saver puts it.
        {"127.0.0.1", 8000, false, true,
         "<p>see http://o.test/ and https://o.test/</p><a href=\"http://o.test/d/\">o</a>"
         "<img src=\"https://127.0.0.1:9000/i.gif\"><img src=\"http://127.0.0.1:8000/docs/j.gif\">"
         "<a href=\"/r/http://o.test/x.html\">r</a>",
         "<p>see http://o.test/ and https://o.test/</p><a href=\"../../o.test/d/index.html\">o</a>"
         "<img src=\"../../127.0.0.1_9000/i.gif\"><img src=\"j.gif\"><a "
         "href=\"../r/http/o.test/x.html\">r</a>"},
        // The base element that stays in force is a link value too; the one turned into a link is one anyway.
        {"h.test", 0, false, false,
         "<BASE HREF=\"http://h.test/docs/a/\"><base target=t href=\"http://h.test/\">",
         "<A HREF=\"a/index.html\"><base target=t href=\"../index.html\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Relink::Options options;
        options.host = c.host;
        options.port = c.port;
        options.secure = c.secure;
        options.allowExternal = c.allowExternal;
        EXPECT_EQ(Relink::page(c.page, QStringLiteral("/docs/"), options), QByteArray(c.saved));
        EXPECT_EQ(RelinkReference::page(c.page, QStringLiteral("/docs/"), options), QByteArray(c.saved));
    }
}

TEST(RelinkOnePassTest, LinksToOtherSitesKeepTheirForm) {
    // A page of h.test saved from the folder /docs/.
    struct Case {
        bool allowExternal;
        const char* page;
        const char* saved;
    } cases[] = {
        // Addresses of other sites, with a scheme or from "//", keep every byte.
        {false,
         "<a href=\"https://forum.example.org/\">f</a><a href='http://o.test/d/'>d</a>"
         "<a href=ftp://f.test/pub/>p</a><a href=\"//cdn.test/lib/\">c</a><img src=\"//cdn.test/i.gif\">",
         "<a href=\"https://forum.example.org/\">f</a><a href='http://o.test/d/'>d</a>"
         "<a href=ftp://f.test/pub/>p</a><a href=\"//cdn.test/lib/\">c</a><img src=\"//cdn.test/i.gif\">"},
        {false, "<a href=\"mailto:me@h.test\">m</a><a href=\"news:comp.lang/\">n</a>",
         "<a href=\"mailto:me@h.test\">m</a><a href=\"news:comp.lang/\">n</a>"},
        // What points into the saved copy still ends at an index page.
        {false, "<a href=\"sub/\">s</a><a href=\"../\">u</a><a href=\"/\">r</a><a href=\"x:y/z/\">h</a>",
         "<a href=\"sub/index.html\">s</a><a href=\"../index.html\">u</a><a href=\"../index.html\">r</a>"
         "<a href=\"x:y/z/\">h</a>"},
        // The own host from "//" is the own host: its links become relative as with a scheme.
        {false,
         "<a href=\"//h.test/docs/a/\">a</a><img src=\"//h.test/img/i.gif\"><a href=\"//h.test\">r</a>",
         "<a href=\"a/index.html\">a</a><img src=\"../img/i.gif\"><a href=\"../index.html\">r</a>"},
        // Other sites allowed: their links lead to the host's folder beside the own host's in the saved
        // copy, the port of a secure address that names the scheme's own left out.
        {true,
         "<a href=\"https://forum.example.org/\">f</a><a href=\"//cdn.test/lib/\">c</a>"
         "<a href=\"mailto:me@h.test\">m</a><img src=\"https://u:p@i.test:443/a/./../b.gif?v=1\">",
         "<a href=\"../../forum.example.org/index.html\">f</a><a href=\"../../cdn.test/lib/index.html\">c</a>"
         "<a href=\"mailto:me@h.test\">m</a><img src=\"../../i.test/b.gif\">"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Relink::Options options;
        options.host = "h.test";
        options.allowExternal = c.allowExternal;
        EXPECT_EQ(Relink::page(c.page, QStringLiteral("/docs/"), options), QByteArray(c.saved));
        EXPECT_EQ(RelinkReference::page(c.page, QStringLiteral("/docs/"), options), QByteArray(c.saved));
    }
}

TEST(RelinkOnePassTest, BlanksAroundValuesAndCharacterReferences) {
    // A page of h.test saved from the folder /docs/.
    struct Case {
        const char* page;
        const char* saved;
    } cases[] = {
        // Blanks around a value are no part of its address: another site's keeps its form, the own
        // site's is rewritten between its blanks.
        {"<a href=\" https://packaging.python.org/en/latest/specifications/pypirc/\">p</a>",
         "<a href=\" https://packaging.python.org/en/latest/specifications/pypirc/\">p</a>"},
        {"<a href=\"\thttp://o.test/d/ \">o</a><a href=\" //cdn.test/lib/\">c</a>",
         "<a href=\"\thttp://o.test/d/ \">o</a><a href=\" //cdn.test/lib/\">c</a>"},
        {"<a href=\" /docs/sub/ \">s</a><img src=' /img/x.gif'><a href=\" http://h.test/docs/y.html\">",
         "<a href=\" sub/index.html \">s</a><img src=' ../img/x.gif'><a href=\" y.html\">"},
        // Character references are read as link discovery reads them: a value that changes is written as
        // the saved file's address.
        {"<a href=\"/docs/git-web&#45;&#45;browse.html\">g</a><img src=\"/img/a&amp;b.gif\">",
         "<a href=\"git-web--browse.html\">g</a><img src=\"../img/a%26b.gif\">"},
        {"<a href=\"http://h.test/docs/q&#x2D;r/\">q</a>", "<a href=\"q-r/index.html\">q</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Relink::Options options;
        options.host = "h.test";
        EXPECT_EQ(Relink::page(c.page, QStringLiteral("/docs/"), options), QByteArray(c.saved));
        EXPECT_EQ(RelinkReference::page(c.page, QStringLiteral("/docs/"), options), QByteArray(c.saved));
    }

    // Other sites allowed: a link the crawl takes leads to the file saved from it; one it does not take
    // keeps its form.
    Relink::Options options;
    options.host = "h.test";
    options.allowExternal = true;
    const QByteArray page =
        "<a href=\" http://o.test:8080/ext/\">e</a><img src=\"http://o.test:8080/i.gif\">";
    const Relink::Links every = Relink::linksOf(page, options, QStringLiteral("/docs/"));
    Relink::Links onlyPictures = every;
    onlyPictures.resolve = [every](int row, QByteArrayView value) {
        PageLinks::Resolved resolved = every.resolve(row, value);
        resolved.taken = resolved.taken && value.endsWith(".gif");
        return resolved;
    };
    const QByteArray saved =
        "<a href=\" http://o.test:8080/ext/\">e</a><img src=\"../../o.test_8080/i.gif\">";
    EXPECT_EQ(Relink::page(page, QStringLiteral("/docs/"), options, onlyPictures), saved);
    EXPECT_EQ(RelinkReference::page(page, QStringLiteral("/docs/"), options, onlyPictures), saved);
}

TEST(RelinkOnePassTest, OnlyABaseElementItselfBecomesALink) {
    Relink::Options options;
    options.host = "h.test";
    // Text that names a base element, a comment, and the content of preformatted, script and style
    // elements stay as written; the first base tag outside them, with an address, becomes a link.
    const QByteArray page =
        "<p>Put &lt;base href=\"$base_url\"&gt; or BASE HREF in the head.</p>"
        "<!-- <base href=\"c.html\"> --><pre><base href=\"p.html\"></pre>"
        "<script>document.write('<base href=\"s.html\">')</script><style>/* <base href=x> */</style>"
        "<base target=\"_top\"><BASE HREF=\"/docs/a/\"><base href=\"/docs/b/\">";
    const QByteArray saved =
        "<p>Put &lt;base href=\"$base_url\"&gt; or BASE HREF in the head.</p>"
        "<!-- <base href=\"c.html\"> --><pre><base href=\"p.html\"></pre>"
        "<script>document.write('<base href=\"s.html\">')</script><style>/* <base href=x> */</style>"
        "<base target=\"_top\"><A HREF=\"a/index.html\"><base href=\"b/index.html\">";
    EXPECT_EQ(Relink::page(page, QStringLiteral("/docs/"), options), saved);
    EXPECT_EQ(RelinkReference::page(page, QStringLiteral("/docs/"), options), saved);
}

namespace {

// Where a relative link of a page saved at page (a path below the download folder) leads, as a browser
// resolves it against the page's file address: the path below the download folder, or nothing where it
// leaves the folder.
std::optional<QString> landing(const QString& page, const QByteArray& link) {
    const QUrl root = QUrl::fromLocalFile(QStringLiteral("/downloads/"));
    const QUrl at = root.resolved(QUrl(page)).resolved(QUrl::fromEncoded(link));
    const QString path = at.path();
    if (!path.startsWith(root.path())) return std::nullopt;
    return path.mid(root.path().size());
}

// Every link value of a saved page, as the scanner finds it.
QList<QByteArray> linkValues(const QByteArray& page) {
    QList<QByteArray> values;
    for (const LinkScan::Match& m : LinkScan::scan(page, LinkScan::All))
        values.append(page.mid(m.valueStart, m.valueEnd - m.valueStart));
    return values;
}

} // namespace

TEST(RelinkOnePassTest, LinksLeadWhereTheCrawlResolvedThemAndNeverOutOfTheFolder) {
    // A page of h.test saved from the folder /docs/ (h.test/docs/index.html in the download folder).
    struct Case {
        const char* value;
        const char* internal; // re-linked with other sites' links refused ("=": kept as written)
        const char* external; // and allowed
    } cases[] = {
        // Hosts no request can name are never fetched: their links keep every byte.
        {"http://../ext/page.html", "=", "="},
        {"//../x.html", "=", "="},
        {"http://%2e%2e/ext/page.html", "=", "="},
        {"http://&#46;&#46;/ext/page.html", "=", "="},
        // A backslash is a slash, as a browser reads it: the host is 127.0.0.1, the dot segments end at
        // its root.
        {"http://127.0.0.1\\..\\../ext/page.html", "=", "../../127.0.0.1/ext/page.html"},
        // Dot segments in any writing end at the site's root, as the crawl resolved them.
        {"%2e%2e/%2e%2e/%2e%2e/x.html", "../x.html", "../x.html"},
        {"&#46;&#46;/&#46;&#46;/&#46;&#46;/y.html", "../y.html", "../y.html"},
        {"/docs/../../../z.html", "../z.html", "../z.html"},
        // A scheme written with a character reference is the own site's address.
        {"http&#58;//h.test/docs/a.html", "a.html", "a.html"},
        {"HTTP://h.test:80/docs/sub/", "sub/index.html", "sub/index.html"},
        // Another site's address leads to its saved file only where other sites are taken.
        {"http://o.test/d/", "=", "../../o.test/d/index.html"},
        {"https://o.test:8443/%7Eu/a%20b.gif", "=", "../../o.test_8443/~u/a%20b.gif"},
        // A host whose name ends as a port's suffix keeps a folder of its own.
        {"http://o.test_8080/p.html", "=", "../../o.test_8080_80/p.html"},
        // What reads as the saved file already keeps its form; names are written as addresses.
        {"git-web&#45;&#45;browse.html", "=", "="},
        {"a%20b.html", "=", "="},
        {"/docs/a%25b.html", "a%25b.html", "a%25b.html"},
        {"mailto:me@h.test", "=", "="},
        {"javascript:go()", "=", "="},
    };
    for (const bool allowExternal : {false, true}) {
        Relink::Options options;
        options.host = "h.test";
        options.allowExternal = allowExternal;
        QByteArray page;
        for (const Case& c : cases)
            page += QByteArray("<a href=\"") + c.value + "\">x</a>\n";
        const QByteArray saved = Relink::page(page, QStringLiteral("/docs/"), options);
        EXPECT_EQ(RelinkReference::page(page, QStringLiteral("/docs/"), options), saved);
        const QList<QByteArray> values = linkValues(saved);
        ASSERT_EQ(values.size(), qsizetype(std::size(cases))) << saved.toStdString();
        for (qsizetype k = 0; k < values.size(); ++k) {
            const Case& c = cases[k];
            const QByteArray expected = allowExternal ? c.external : c.internal;
            SCOPED_TRACE(std::string(c.value) + (allowExternal ? " (other sites allowed)" : ""));
            EXPECT_EQ(values[k], expected == "=" ? QByteArray(c.value) : expected);
            // Whatever is relative leads somewhere inside the download folder.
            if (WebAddress::schemeLength(values[k]) == 0 && !values[k].startsWith("//")) {
                EXPECT_TRUE(landing(QStringLiteral("h.test/docs/index.html"), values[k]).has_value());
            }
        }
    }
}

TEST(RelinkOnePassTest, EveryPathToASavedFileIsToldWithItsWebAddress) {
    // A page of h.test saved from /docs/: each value that reads as the path to a saved file, written so
    // or kept as it was, is told with the address on the web that its file would come from ("@" the
    // page's scheme and server, "$" its scheme, "#" its server's folder); every other value is told
    // nothing.
    struct Case {
        const char* value;
        const char* fallback; // empty: not told
        const char* savedFrom;
    } cases[] = {
        {"pic.gif", "@/docs/pic.gif", "#/docs/pic.gif"},
        {"/img/a.gif", "@/img/a.gif", "#/img/a.gif"},
        {"../../img/b.gif", "@/img/b.gif", "#/img/b.gif"},
        {"sub/", "@/docs/sub/", "#/docs/sub/"},
        {"a%20b.html", "@/docs/a%20b.html", "#/docs/a b.html"},
        {"x%2Fy.html", "@/docs/x%2Fy.html", "#/docs/x%2Fy.html"},
        {"q.php?a=1&amp;b=%22c%22", "@/docs/q.php?a=1&amp;b=%22c%22", "#/docs/q.php?a=1&b=\"c\""},
        {"mailto:me@h.test", "", ""},
        {"javascript:go()", "", ""},
        // Another site's file, taken: its own address in full.
        {"//cdn.test/i.gif", "$//cdn.test/i.gif", "cdn.test/i.gif"},
        {"http://o.test/d/", "http://o.test/d/", "o.test/d/"},
    };
    for (const bool secure : {false, true}) {
        Relink::Options options;
        options.host = "h.test";
        options.port = secure ? 0 : 8080;
        options.secure = secure;
        options.allowExternal = true;
        const QString origin =
            secure ? QStringLiteral("https://h.test") : QStringLiteral("http://h.test:8080");
        const QString folder = secure ? QStringLiteral("h.test") : QStringLiteral("h.test_8080");
        QByteArray page;
        for (const Case& c : cases)
            page += QByteArray("<a href=\"") + c.value + "\">x</a>\n";
        Relink::UnsureList list;
        Relink::Links links = Relink::linksOf(page, options, QStringLiteral("/docs/"));
        links.unsure = &list;
        const QByteArray saved = Relink::page(page, QStringLiteral("/docs/"), options, links);
        const QList<Relink::Unsure> told = list.toList();
        const QList<QByteArray> values = linkValues(saved);
        ASSERT_EQ(values.size(), qsizetype(std::size(cases))) << saved.toStdString();
        for (qsizetype k = 0; k < values.size(); ++k) {
            const Case& c = cases[k];
            SCOPED_TRACE(std::string(c.value) + (secure ? " (https)" : ""));
            const auto it = std::find_if(told.cbegin(), told.cend(),
                                         [&](const Relink::Unsure& u) { return u.written == values[k]; });
            if (!*c.fallback) {
                EXPECT_EQ(it, told.cend());
                continue;
            }
            ASSERT_NE(it, told.cend()) << values[k].toStdString();
            const QString scheme = secure ? QStringLiteral("https:") : QStringLiteral("http:");
            EXPECT_EQ(
                it->fallback.toStdString(),
                QString::fromUtf8(c.fallback).replace(u'@', origin).replace(u'$', scheme).toStdString());
            EXPECT_EQ(it->savedFrom.toStdString(),
                      QString::fromUtf8(c.savedFrom).replace(u'#', folder).toStdString());
        }
    }
}

TEST(RelinkOnePassTest, APathThePageDoesNotAskForIsWrittenAsItsWebAddressForTheSaveToSettle) {
    // A page of h.test saved from /docs/ whose crawl takes pages, not pictures. Where the crawl's save
    // settles them, the paths to files the page does not ask for are written as their web addresses in
    // the tags (kept forms and re-linked ones alike) and told so; text keeps its bytes; without it they
    // are paths.
    PageWork::Snapshot s = pageOfHTest(QStringLiteral("/docs/"));
    s.rules.dataTypes.insert(QStringLiteral(".html"));
    s.rules.linkTypes.insert(QStringLiteral(".html"), false);
    s.relink.host = "h.test";
    s.directory = s.where.folder;
    const QByteArray page = "<a href=\"a.html\">a</a><img src=\"pic.gif\"><!-- <img src=\"pic.gif\"> -->"
                            "<img src=\"/img/b.gif\"><p>see pic.gif</p><img src=pic.gif>";
    struct Mode {
        bool toWeb;
        QByteArray saved;
    } modes[] = {
        {true, "<a href=\"a.html\">a</a><img src=\"http://h.test/docs/pic.gif\">"
               "<!-- <img src=\"pic.gif\"> --><img src=\"http://h.test/img/b.gif\"><p>see pic.gif</p>"
               "<img src=http://h.test/docs/pic.gif>"},
        {false, "<a href=\"a.html\">a</a><img src=\"pic.gif\"><!-- <img src=\"pic.gif\"> -->"
                "<img src=\"../img/b.gif\"><p>see pic.gif</p><img src=pic.gif>"},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.toWeb ? "to the web" : "paths");
        s.relink.unaskedToWeb = mode.toWeb;
        const PageWork::Result result = PageWork::run(page, s);
        EXPECT_EQ(result.page, mode.saved);
        for (const Relink::Unsure& u : result.unsure.toList()) {
            SCOPED_TRACE(u.written.toStdString());
            EXPECT_EQ(u.asked, u.written == "a.html");
            EXPECT_EQ(u.web, mode.toWeb && !u.asked);
        }
        EXPECT_EQ(result.unsure.size(), 3);
        // Told without a copy as well, with the links read by the crawl's rules: the picture's path is
        // the page's only change.
        const QByteArray kept = "<a href=\"a.html\">a</a><img src=\"pic.gif\">";
        const PageLinks::Reader reader(kept, s.where, s.rules);
        Relink::Links links;
        links.resolve = [&reader](int row, QByteArrayView value) { return reader.resolve(row, value); };
        links.relative = true;
        EXPECT_EQ(Relink::changesAddresses(kept, s.directory, s.relink, links), mode.toWeb);
    }
}

TEST(RelinkOnePassTest, APathToAFileWhoseRowEndedWithoutItIsWrittenAsItsWebAddressAtOnce) {
    // The crawl tells the page's work which files ended without coming (a.html, in a kept form and a
    // re-linked one): their links are written as their web addresses, asked or not, and told so.
    PageWork::Snapshot s = pageOfHTest(QStringLiteral("/docs/"));
    s.rules.dataTypes.insert(QStringLiteral(".html"));
    s.rules.linkTypes.insert(QStringLiteral(".html"), false);
    s.relink.host = "h.test";
    s.directory = s.where.folder;
    s.relink.ended = std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("h.test/docs/a.html")});
    const PageWork::Result result =
        PageWork::run("<a href=\"a.html\">a</a><a href=\"/docs/a.html\">a</a><a href=\"b.html\">b</a>", s);
    EXPECT_EQ(result.page, "<a href=\"http://h.test/docs/a.html\">a</a><a href=\"http://h.test/docs/a.html\">a</a>"
                           "<a href=\"b.html\">b</a>");
    for (const Relink::Unsure& u : result.unsure.toList())
        EXPECT_EQ(u.web, u.savedFrom.endsWith(u"a.html")) << u.written.toStdString();
}

TEST(RelinkOnePassTest, TheMarkupOfAPagesFirstBytesTellsOfThemAsTheWholePagesDoes) {
    // Re-linking reads only the top of a page where it asks only of a place there: the reading of its
    // first bytes, a margin past the place, tells of every place before as the whole page's reading.
    constexpr qsizetype kMargin = 256;
    int compared = 0;
    for (const QByteArray& page : PageCorpus::pages(1500)) {
        const Relink::Markup whole = Relink::markupOf(page);
        for (qsizetype cut = 1; cut + kMargin < page.size(); cut += 1 + cut / 2) {
            const Relink::Markup first = Relink::markupOf(QByteArrayView(page).first(cut + kMargin));
            for (qsizetype at = 0; at < cut; ++at)
                if (first.startsTag(at) != whole.startsTag(at) || first.inSheet(at) != whole.inSheet(at)) {
                    ADD_FAILURE() << "at " << at << " of the first " << cut + kMargin << " bytes\n"
                                  << PageCorpus::shown(page);
                    return;
                }
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

TEST(RelinkOnePassTest, BaseElementsFlatFoldersAndSavedNames) {
    Relink::Options options;
    options.host = "h.test";
    // A base element of the own site: its links lead to the files under its folder.
    EXPECT_EQ(
        Relink::page("<base href=\"http://h.test/lib/\"><a href=\"x.html\">x</a><img src=\"/i.gif\">",
                     QStringLiteral("/docs/"), options),
        QByteArray("<A href=\"../lib/index.html\"><a href=\"../lib/x.html\">x</a><img src=\"../i.gif\">"));
    // Of another site not taken: its relative links become that site's addresses.
    EXPECT_EQ(Relink::page("<base href=\"https://o.test/lib/\"><a href=\"x.html?a=1&amp;b=2\">x</a>",
                           QStringLiteral("/docs/"), options),
              QByteArray(
                  "<A href=\"https://o.test/lib/\"><a href=\"https://o.test/lib/x.html?a=1&amp;b=2\">x</a>"));

    // Without the site's folders every file lies in the host's folder: a link names the file alone.
    options.hierarchy = false;
    EXPECT_EQ(
        Relink::page("<a href=\"sub/s1.html\">s</a><img src=\"img/small.gif\"><a href=\"../../../\">i</a>"
                     "<a href=\"http://h.test/docs/\">d</a><a href=\"#top\">t</a>",
                     QStringLiteral("/docs/deep/"), options),
        QByteArray("<a href=\"s1.html\">s</a><img src=\"small.gif\"><a href=\"index.html\">i</a>"
                   "<a href=\"index.html\">d</a><a href=\"#top\">t</a>"));
    options.hierarchy = true;

    // A file is linked under the name its type gives it: a page without an extension takes a page's.
    options.map = TextGrid(3, 9);
    const char* rows[][3] = {
        {"text/html", ".htm", "html"}, {"text/html", ".html", "html"}, {"image/gif", ".gif", "gif"}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 2; c <= 4; ++c)
            options.map.set(r, c, QString::fromLatin1(rows[r - 1][c - 2]));
    EXPECT_EQ(
        Relink::page("<a href=\"/search?q=a/b\">s</a><a href=\"list.php\">l</a><a href=\"p.html\">p</a>"
                     "<img src=\"/i.gif\"><img src=\"/counter\">",
                     QStringLiteral("/docs/"), options),
        QByteArray("<a href=\"../search.htm\">s</a><a href=\"list.php.htm\">l</a><a href=\"p.html\">p</a>"
                   "<img src=\"../i.gif\"><img src=\"../counter\">"));
}

TEST(RelinkOnePassTest, TextKeepsItsBytesWhereNoBrowserReadsAnAddress) {
    // A page of h.test in /docs/ whose text holds what looks like a style sheet's address, in every kind
    // of text; its style sheets and attributes are re-linked. Saved through the crawl's page work (which
    // writes from what discovery read) and through the re-linking alone, with other sites refused and
    // taken: the text is the same as with re-linking off.
    const char* texts[] = {
        "new URL(`http://${req.url}`)",
        "a full url (--tags=https://foo.org/project/tags)",
        "url(img/a.png) URL ( '/root.png' ) url(\"../up.png\")",
        "url(http://o.test/o.png) url(//o.test/p.png)",
        "@import \"/css/text.css\"",
        "see http://h.test/docs/a.html and https://h.test/",
    };
    const char* containers[][2] = {
        {"<pre>", "</pre>"},
        {"<p>", "</p>"},
        {"<code>", "</code>"},
        {"<textarea>", "</textarea>"},
        {"<!-- ", " -->"},
        {"<script>var s = '", "';</script>"},
        {"<div title=\"", "\"></div>"},
        {"<xmp>", "</xmp>"},
    };
    const QByteArray head =
        "<style>@import \"http://h.test/css/s.css\"; body{background:url(/img/bg.png)}</style>"
        "<div style=\"background:url('http://h.test/img/x.png')\"><a href=\"/docs/a.html\">a</a>";
    const QByteArray savedHead =
        "<style>@import \"../css/s.css\"; body{background:url(../img/bg.png)}</style>"
        "<div style=\"background:url('../img/x.png')\"><a href=\"a.html\">a</a>";
    PageWork::Snapshot s = pageOfHTest(QStringLiteral("/docs/"));
    for (const char* ext : {".html", ".png", ".css"}) {
        s.rules.dataTypes.insert(QString::fromLatin1(ext));
        s.rules.linkTypes.insert(QString::fromLatin1(ext), false);
    }
    s.relink.host = "h.test";
    s.directory = s.where.folder;
    for (const bool external : {false, true}) {
        s.rules.allowExternal = external ? 1 : 0;
        s.relink.allowExternal = external;
        for (const char* text : texts)
            for (const auto& container : containers) {
                // After the text, a style attribute is read as one again.
                const QByteArray body =
                    QByteArray(container[0]) + text + container[1] + "<P STYLE=background:url(/img/t.png)>";
                SCOPED_TRACE(body.toStdString() + (external ? " (other sites taken)" : ""));
                QByteArray saved = savedHead + body;
                saved.replace("url(/img/t.png)", "url(../img/t.png)");
                EXPECT_EQ(PageWork::run(head + body, s).page, saved);
                EXPECT_EQ(Relink::page(head + body, s.directory, s.relink), saved);
                Relink::Options off = s.relink;
                off.relink = false;
                EXPECT_EQ(Relink::page(head + body, s.directory, off), head + body);
            }
    }
    // Attributes written where no browser reads a tag: in comments, in the elements whose content is
    // text (noscript as a browser that runs scripts reads it), in another attribute's value, and after
    // plaintext, which makes the rest of the page text. Prose that merely looks like an attribute stays
    // too, in any text. The same values in the tags after the text are re-linked: by the whole
    // re-linking, with folders and without, and by the passes of the folder hierarchy alone (no host).
    const char* tagTexts[] = {
        "<a href=\"/docs/x.html\">x</a> <img src=\"pic.gif\"> <table background=\"/img/b.gif\">",
        "<a href=\"http://h.test/docs/y.html\"> <img src=/img/u.gif> <a href=\"/docs/\">",
    };
    const char* prose[] = {
        "see href=\"/docs/a.html\" or src=/img/p.gif> and background='/img/q.gif'",
        "the page \"/docs/faq.html\" or SRC = \"/img/u.gif\"",
    };
    const char* textContainers[][2] = {
        {"<!-- ", " -->"},
        {"<script>// ", "\n</script>"},
        {"<textarea>", "</textarea>"},
        {"<title>", "</title>"},
        {"<xmp>", "</xmp>"},
        {"<noscript>", "</noscript>"},
        {"<iframe>", "</iframe>"},
        {"<noembed>", "</noembed>"},
        {"<noframes>", "</noframes>"},
        {"<style>/* ", " */</style>"},
        {"<img alt='", "'>"},
        {"<plaintext>", ""},
    };
    const QByteArray after =
        "<P STYLE=background:url(/img/t.png)><a href=\"/docs/x.html\">x</a> <img src=\"pic.gif\"> "
        "<table background=\"/img/b.gif\"><a href=\"http://h.test/docs/y.html\"> <img src=/img/u.gif> "
        "<a href=\"/docs/\"><a href=\"/docs/a.html\"><img src=/img/p.gif><td background='/img/q.gif'>"
        "<a href=\"/docs/faq.html\">";
    struct Mode {
        const char* name;
        bool hierarchy;
        const char* host;
        QByteArray saved; // after, as re-linked
    } modes[] = {
        {"folders", true, "h.test",
         "<P STYLE=background:url(../img/t.png)><a href=\"x.html\">x</a> <img src=\"pic.gif\"> "
         "<table background=\"../img/b.gif\"><a href=\"y.html\"> <img src=../img/u.gif> "
         "<a href=\"index.html\"><a href=\"a.html\"><img src=../img/p.gif><td background='../img/q.gif'>"
         "<a href=\"faq.html\">"},
        {"flat", false, "h.test",
         "<P STYLE=background:url(t.png)><a href=\"x.html\">x</a> <img src=\"pic.gif\"> "
         "<table background=\"b.gif\"><a href=\"y.html\"> <img src=u.gif> "
         "<a href=\"index.html\"><a href=\"a.html\"><img src=p.gif><td background='q.gif'>"
         "<a href=\"faq.html\">"},
        {"passes alone", true, "",
         "<P STYLE=background:url(/img/t.png)><a href=\"x.html\">x</a> <img src=\"pic.gif\"> "
         "<table background=\"../img/b.gif\"><a href=\"http://h.test/docs/y.html\"> <img src=../img/u.gif> "
         "<a href=\"\"><a href=\"a.html\"><img src=../img/p.gif><td background='../img/q.gif'>"
         "<a href=\"faq.html\">"},
    };
    s.rules.allowExternal = 0;
    for (const Mode& mode : modes) {
        Relink::Options options = s.relink;
        options.allowExternal = false;
        options.hierarchy = mode.hierarchy;
        options.host = mode.host;
        PageWork::Snapshot work = s;
        work.relink = options;
        const auto check = [&](const char* text, const char* open, const char* close) {
            const QByteArray body = QByteArray(open) + text + close + after;
            SCOPED_TRACE(body.toStdString() + " (" + mode.name + ")");
            // After plaintext nothing is a tag.
            const bool plaintext = QByteArray(open) == "<plaintext>";
            const QByteArray saved = plaintext ? body : QByteArray(open) + text + close + mode.saved;
            EXPECT_EQ(Relink::page(body, s.directory, options), saved);
            if (!options.host.isEmpty()) {
                EXPECT_EQ(PageWork::run(body, work).page, saved);
            }
            Relink::Options off = options;
            off.relink = false;
            EXPECT_EQ(Relink::page(body, s.directory, off), body);
        };
        for (const auto& container : textContainers) {
            for (const char* text : tagTexts)
                check(text, container[0], container[1]);
            if (QByteArray(container[0]) != "<img alt='")
                for (const char* text : prose)
                    check(text, container[0], container[1]);
        }
        for (const auto& [open, close] :
             {std::pair{"<p>", "</p>"}, {"<pre>", "</pre>"}, {"<code>", "</code>"}})
            for (const char* text : prose)
                check(text, open, close);
    }

    // An address of the own host in such text loses its scheme and host, and nothing else changes.
    Relink::Options options = s.relink;
    EXPECT_EQ(
        Relink::page("<pre>url(http://h.test/img/a.png) url(HTTP://h.test) url(http://h.test:81/b.png) "
                     "url(http://h.test.o/c.png)</pre>",
                     s.directory, options),
        QByteArray(
            "<pre>url(/img/a.png) url(/) url(http://h.test:81/b.png) url(http://h.test.o/c.png)</pre>"));
}

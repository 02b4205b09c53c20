// Re-linking writes only where a browser reads an address, in the form that place reads, and names the
// file the saver writes.
#include "crawler/content/PageWork.h"
#include "crawler/content/Relink.h"
#include "crawler/content/WebAddress.h"
#include "support/PageOfHost.h"
#include "support/RelinkReference.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The work of a page of h.test saved from /docs/, its own host re-linked.
PageWork::Snapshot docsPage() {
    PageWork::Snapshot s = pageOfHTest(QStringLiteral("/docs/"));
    s.relink.host = "h.test";
    s.directory = s.where.folder;
    return s;
}

// The file-type map's rows: type, extension, short extension (download and parse marks on).
TextGrid typeMap(std::initializer_list<std::array<const char*, 3>> rows) {
    TextGrid map(int(rows.size()), 9);
    int r = 1;
    for (const auto& row : rows) {
        for (int c = 0; c < 3; ++c)
            map.set(r, c + 2, QString::fromLatin1(row[size_t(c)]));
        map.set(r, 7, QStringLiteral("1"));
        map.set(r, 8, QStringLiteral("1"));
        ++r;
    }
    return map;
}

} // namespace

TEST(RelinkPlacesTest, TextInOtherAttributesAndCharacterDataKeepsItsBytes) {
    // Each page as saved from /docs/ with the folders and without ("=": as it came).
    struct Case {
        const char* page;
        const char* folders;
        const char* flat;
    } cases[] = {
        // What reads as an attribute inside another attribute's value is text.
        {"<img src=\"a.gif\" alt=\"see src=/img/b.gif\">", "=", "="},
        {"<a title=\"was href=/old/y.html\" href=\"/docs/x.html\">x</a>",
         "<a title=\"was href=/old/y.html\" href=\"x.html\">x</a>",
         "<a title=\"was href=/old/y.html\" href=\"x.html\">x</a>"},
        {"<img title=src=/img/v.gif src=/img/u.gif>", "<img title=src=/img/v.gif src=../img/u.gif>",
         "<img title=src=/img/v.gif src=u.gif>"},
        {"<td title='background=\"/img/t.gif\"' background=\"/img/t.gif\">",
         "<td title='background=\"/img/t.gif\"' background=\"../img/t.gif\">",
         "<td title='background=\"/img/t.gif\"' background=\"t.gif\">"},
        // Another attribute's value that is an address's text: the one read as an address is rewritten.
        {"<img alt=\"/img/b.gif\" src=\"/img/b.gif\">", "<img alt=\"/img/b.gif\" src=\"../img/b.gif\">",
         "<img alt=\"/img/b.gif\" src=\"b.gif\">"},
        // A refresh's address stands in the meta element's content.
        {"<meta http-equiv=\"refresh\" content=\"0; URL=/docs/next.html\">",
         "<meta http-equiv=\"refresh\" content=\"0; URL=next.html\">",
         "<meta http-equiv=\"refresh\" content=\"0; URL=next.html\">"},
        // Character data in svg and math is text to its "]]>", tags and all.
        {"<svg><![CDATA[ <p>see</p> <img src=\"/img/c.gif\"> ]]></svg><img src=\"/img/d.gif\">",
         "<svg><![CDATA[ <p>see</p> <img src=\"/img/c.gif\"> ]]></svg><img src=\"../img/d.gif\">",
         "<svg><![CDATA[ <p>see</p> <img src=\"/img/c.gif\"> ]]></svg><img src=\"d.gif\">"},
        {"<math><mi>x</mi><![CDATA[ <b>x</b><a href=\"/docs/m.html\">m</a> ]]></math><a "
         "href=\"/docs/n.html\">",
         "<math><mi>x</mi><![CDATA[ <b>x</b><a href=\"/docs/m.html\">m</a> ]]></math><a href=\"n.html\">",
         "<math><mi>x</mi><![CDATA[ <b>x</b><a href=\"/docs/m.html\">m</a> ]]></math><a href=\"n.html\">"},
        // Outside them it is a comment to its first ">": the tags after that are read.
        {"<![CDATA[ <p>x</p><img src=\"/img/e.gif\"> ]]>", "<![CDATA[ <p>x</p><img src=\"../img/e.gif\"> ]]>",
         "<![CDATA[ <p>x</p><img src=\"e.gif\"> ]]>"},
    };
    for (const bool hierarchy : {true, false}) {
        PageWork::Snapshot s = docsPage();
        s.relink.hierarchy = hierarchy;
        for (const Case& c : cases) {
            const QByteArray page = c.page;
            const QByteArray expected = hierarchy ? c.folders : c.flat;
            const QByteArray saved = expected == "=" ? page : expected;
            SCOPED_TRACE(page.toStdString() + (hierarchy ? "" : " (flat)"));
            EXPECT_EQ(Relink::page(page, s.directory, s.relink), saved);
            EXPECT_EQ(PageWork::run(page, s).page, saved);
            EXPECT_EQ(RelinkReference::page(page, s.directory, s.relink), saved);
        }
    }
    // The passes of the folder hierarchy alone: the first occurrence rewritten is an address's.
    const QByteArray page = "<img alt=\"/img/b.gif\" src=\"/img/b.gif\"><img alt=/img/c.gif src=/img/c.gif>";
    QByteArray saved = page;
    for (const char* quote : {"\"", ""}) {
        saved = Relink::pass(QStringLiteral("/docs/"), saved, "SRC", quote);
        EXPECT_EQ(RelinkReference::pass(QStringLiteral("/docs/"), page, "SRC", quote),
                  Relink::pass(QStringLiteral("/docs/"), page, "SRC", quote));
    }
    EXPECT_EQ(
        saved,
        QByteArray("<img alt=\"/img/b.gif\" src=\"../img/b.gif\"><img alt=/img/c.gif src=../img/c.gif>"));
}

TEST(RelinkPlacesTest, AnAddressIsWrittenInTheFormItsPlaceReads) {
    // A style element decodes no character reference, a style attribute and any other attribute do: the
    // same address is written "&" in the first and "&amp;" in the others, whatever it was read from.
    const QByteArray page =
        "<style>body{background:url(/bg.php?a=1&b=2)} @import \"/s.php?x=1&y=2\";</style>"
        "<div style=\"background:url(/bg.php?a=1&amp;b=2)\"></div><img src=\"/i.php?a=1&amp;b=2\">"
        "<style>p{background:url(http://h.test/p.php?a=1&amp;b=2)}</style>";
    // Where the crawl takes no such file, written as the address on the web until the save settles it.
    PageWork::Snapshot s = docsPage();
    s.rules.dataTypes.insert(QStringLiteral(".html"));
    s.rules.linkTypes.insert(QStringLiteral(".html"), false);
    s.relink.unaskedToWeb = true;
    const QByteArray web = "<style>body{background:url(http://h.test/bg.php?a=1&b=2)} @import "
                           "\"http://h.test/s.php?x=1&y=2\";</style>"
                           "<div style=\"background:url(http://h.test/bg.php?a=1&amp;b=2)\"></div>"
                           "<img src=\"http://h.test/i.php?a=1&amp;b=2\">"
                           "<style>p{background:url(http://h.test/p.php?a=1&amp;b=2)}</style>";
    const PageWork::Result result = PageWork::run(page, s);
    EXPECT_EQ(result.page, web);

    // The save leads each back to its path (told fallback -> written), and the fix-up to the web again
    // (written -> fallback): both read and write each place in its own form.
    QHash<QByteArray, QByteArray> toPaths;
    QHash<QByteArray, QByteArray> toWeb;
    for (const Relink::Unsure& u : result.unsure.toList()) {
        SCOPED_TRACE(u.written.toStdString());
        EXPECT_TRUE(u.web);
        toPaths.insert(u.fallback, u.written);
        toWeb.insert(u.written, u.fallback);
    }
    const QByteArray paths = "<style>body{background:url(../bg.php)} @import \"../s.php\";</style>"
                             "<div style=\"background:url(../bg.php)\"></div><img src=\"../i.php\">"
                             "<style>p{background:url(../p.php)}</style>";
    EXPECT_EQ(Relink::replaceValues(web, toPaths).value_or(web), paths);
    EXPECT_EQ(Relink::replaceValues(paths, toWeb).value_or(paths), web);

    // A base element of another site: a relative address becomes that site's, in each place's form.
    Relink::Options options;
    options.host = "h.test";
    EXPECT_EQ(
        Relink::page("<base href=\"https://o.test/lib/\"><style>b{background:url(q.php?a=1&b=2)}</style>"
                     "<p style=\"background:url(q.php?a=1&amp;b=2)\">",
                     QStringLiteral("/docs/"), options),
        QByteArray(
            "<A href=\"https://o.test/lib/\"><style>b{background:url(https://o.test/lib/q.php?a=1&b=2)}"
            "</style><p style=\"background:url(https://o.test/lib/q.php?a=1&amp;b=2)\">"));
}

TEST(RelinkPlacesTest, ALinkNamesTheFileTheSaverWrites) {
    // A page of h.test saved from /docs/ whose map types pages and pictures, every link taken.
    Relink::Options options;
    options.host = "h.test";
    options.map = typeMap(
        {{"text/html", ".htm", "html"}, {"text/html", ".html", "html"}, {"image/png", ".png", "png"}});
    const auto relinked = [&options](const QByteArray& page, QList<Relink::Unsure>& told) {
        Relink::UnsureList list;
        Relink::Links links = Relink::linksOf(page, options, QStringLiteral("/docs/"));
        links.unsure = &list;
        const QByteArray saved = Relink::page(page, QStringLiteral("/docs/"), options, links);
        told = list.toList();
        return saved;
    };
    // A name longer than a name on disk may be is cut, its extension kept; a folder's too.
    const QByteArray longName = QByteArray(300, 'n');
    const QByteArray longFolder = QByteArray(300, 'f');
    const QByteArray cutName = QByteArray(255 - 4, 'n') + ".png";
    const QByteArray cutFolder = QByteArray(255, 'f');
    struct Case {
        QByteArray value;
        QByteArray written;
        bool named; // written under its plain name, as the saver gives it where no type adds to it
    } cases[] = {
        {longName + ".png", cutName, true},
        {"/docs/" + longName + ".png", cutName, true},
        {longFolder + "/p.html", cutFolder + "/p.html", true},
        {"/" + longFolder + "/" + longName + ".png", "../" + cutFolder + "/" + cutName, true},
        // The type's name: a page whose extension the map does not type is saved as a page.
        {"list.php", "list.php.htm", false},
        {"deep.png", "deep.png", true},
    };
    QByteArray page;
    for (const Case& c : cases)
        page += "<a href=\"" + c.value + "\">x</a>\n";
    QList<Relink::Unsure> told;
    const QByteArray saved = relinked(page, told);
    EXPECT_EQ(RelinkReference::page(page, QStringLiteral("/docs/"), options), saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.left(40).toStdString());
        EXPECT_TRUE(saved.contains("<a href=\"" + c.written + "\">")) << saved.toStdString();
        const auto it = std::find_if(told.cbegin(), told.cend(),
                                     [&](const Relink::Unsure& u) { return u.written == c.written; });
        ASSERT_NE(it, told.cend());
        // The server's type decides the name: deep.png sent as a page is saved as deep.png.htm; the crawl
        // learns it with the file, and leads the link there.
        EXPECT_EQ(it->named, c.named);
        // The saver's name for the type the map expects.
        const QString type =
            c.written.endsWith(".png") ? QStringLiteral("image/png") : QStringLiteral("text/html");
        EXPECT_TRUE(c.written.endsWith(
            WebAddress::savedName(WebAddress::pathOf(it->savedFrom), type, options.map).toUtf8()));
    }
    // Without a map no type renames a file: its name is sure.
    options.map = TextGrid(0, 0);
    told.clear();
    relinked("<a href=\"deep.png\">d</a><img src=\"/img/b.gif\">", told);
    ASSERT_EQ(told.size(), 2);
    for (const Relink::Unsure& u : told)
        EXPECT_TRUE(u.named) << u.written.toStdString();
}

// Link scanning: the one-scan scanner against the rows' regular expressions, and the odd ways of the
// patterns that it must keep.
#include "PageCorpus.h"

#include "crawler/content/LinkScan.h"
#include "support/LinkScanReference.h"

#include <gtest/gtest.h>

namespace {

QStringList describe(QByteArrayView page, const QList<LinkScan::Match>& matches) {
    QStringList out;
    for (const LinkScan::Match& m : matches)
        out.append(QStringLiteral("%1@%2:%3[%4]")
                       .arg(m.row)
                       .arg(m.start)
                       .arg(m.valueStart)
                       .arg(QString::fromLatin1(page.sliced(m.valueStart, m.valueEnd - m.valueStart))));
    return out;
}

// The values one row finds on a page.
QStringList values(const QByteArray& page, const char* tag, const char* attribute) {
    QStringList out;
    const auto rows = LinkScan::rows();
    for (const LinkScan::Match& m : LinkScan::scan(page))
        if (qstrcmp(rows[size_t(m.row)].tag, tag) == 0 &&
            qstrcmp(rows[size_t(m.row)].attribute, attribute) == 0)
            out.append(QString::fromLatin1(page.mid(m.valueStart, m.valueEnd - m.valueStart)));
    return out;
}

} // namespace

TEST(LinkScanTest, SameMatchesAsThePatternsOverTheCorpus) {
    int failures = 0;
    int withLinks = 0;
    for (const QByteArray& page : PageCorpus::pages()) {
        const QList<LinkScan::Match> fast = LinkScan::scan(page);
        const QList<LinkScan::Match> reference = LinkScanReference::scan(page);
        if (!reference.isEmpty()) ++withLinks;
        if (fast != reference && ++failures <= 5)
            ADD_FAILURE() << PageCorpus::shown(page)
                          << "\n fast: " << describe(page, fast).join(' ').toStdString()
                          << "\n reference: " << describe(page, reference).join(' ').toStdString();
        const QList<LinkScan::Match> base = LinkScan::scan(page, LinkScan::Base);
        const QList<LinkScan::Match> baseReference = LinkScanReference::scan(page, LinkScan::Base);
        if (base != baseReference && ++failures <= 5) ADD_FAILURE() << "base: " << PageCorpus::shown(page);
    }
    EXPECT_EQ(failures, 0);
    // The corpus must exercise the scanner, not only pages without links.
    EXPECT_GT(withLinks, 2000);
}

TEST(LinkScanTest, OnlyTheChosenRowsAreApplied) {
    const QByteArray page = "<img src=a.gif><a href=b.html><style>x{y:url(c.png)}</style>";
    for (const int which : {int(LinkScan::Resources), int(LinkScan::Navigation), int(LinkScan::All)})
        EXPECT_EQ(LinkScan::scan(page, which), LinkScanReference::scan(page, which)) << which;
    EXPECT_EQ(LinkScan::scan(page, LinkScan::Navigation).size(), 1);
}

TEST(LinkScanTest, PatternQuirksKept) {
    struct Case {
        const char* page;
        const char* tag;
        const char* attribute;
        QStringList found;
    } cases[] = {
        // The greedy run before the attribute: the last attribute of the tag wins.
        {"<a title=x href=1.html href=2.html>", "A", "HREF", {"2.html"}},
        // "<A" is also the start of "<ABBR" and "<AREA".
        {"<abbr href=a.html><AREA href=b.html>", "A", "HREF", {"a.html", "b.html"}},
        // Several rows find values in one tag.
        {"<img src=a.gif lowsrc=b.gif>", "IMG", "LOWSRC", {"b.gif"}},
        {"<img lowsrc=b.gif src=a.gif>", "IMG", "SRC", {"a.gif"}},
        // Quotes of both kinds before the value; the value stops at any quote.
        {"<img src=\"'a.gif\"'>", "IMG", "SRC", {"a.gif"}},
        // An unclosed tag reaches to the next ">" of the page.
        {"<a href=x.html <img src=y.gif>", "A", "HREF", {"x.html"}},
        {"<a href=x.html <a href=y.html>", "A", "HREF", {"y.html"}},
        // url() takes its value up to the last ")" that a closing part can follow.
        {"url(a)b)c", "URL", "", {"a)b"}},
        {"url('a.png') url( b.png ) url( 'c.png' )", "URL", "", {"a.png", "b.png"}},
        // A numeric character reference is part of a value; a "#" that begins none begins a fragment.
        {"<a href=git-web&#45;&#45;browse.html>", "A", "HREF", {"git-web&#45;&#45;browse.html"}},
        {"<a href=\"a&#x2D;b.html#top\"><a href=c&#top><a href=d&#xg>",
         "A",
         "HREF",
         {"a&#x2D;b.html", "c&", "d&"}},
        // An import needs a double quote right after its address.
        {"@import \"s.css\"; @import url(t.css); @import 'u.css'", "@IMPORT", "", {"s.css"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(values(c.page, c.tag, c.attribute), c.found);
    }
}

TEST(LinkScanTest, AValueInQuotesHoldsItsBlanks) {
    struct Case {
        const char* page;
        const char* tag;
        const char* attribute;
        QStringList found;
    } cases[] = {
        // One value, as a browser reads it, without the blanks at its ends.
        {"<a href=\"a b.html\">", "A", "HREF", {"a b.html"}},
        {"<a href=' a  b.html '>", "A", "HREF", {"a  b.html"}},
        {"<a href=\"a\tb\nc.html\">", "A", "HREF", {"a\tb\nc.html"}},
        {"<a href=\"x.html\" title=\"t u\">", "A", "HREF", {"x.html"}},
        {"<img src=\"a b.gif\" alt=\"c d\">", "IMG", "SRC", {"a b.gif"}},
        {"<base href=\"/a b/\"><a href=x.html>", "A", "HREF", {"x.html"}},
        {"<meta http-equiv=refresh content=\"0; URL='next page.html'\">", "META", "URL", {"next page.html"}},
        // A fragment or the tag's end still ends it; a character reference does not.
        {"<a href=\"a b.html#c d\">", "A", "HREF", {"a b.html"}},
        {"<a href=\"a b&#35;c.html\">", "A", "HREF", {"a b&#35;c.html"}},
        {"<a href=\"a b>c d.html\">", "A", "HREF", {"a b"}},
        // Without quotes, the first blank ends the value; blanks alone are no value.
        {"<a href=a b.html>", "A", "HREF", {"a"}},
        {"<a href=\"   \"><a href=\" #top\">", "A", "HREF", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QByteArray page = c.page;
        EXPECT_EQ(values(page, c.tag, c.attribute), c.found);
        EXPECT_EQ(LinkScan::scan(page, LinkScan::All | LinkScan::Base),
                  LinkScanReference::scan(page, LinkScan::All | LinkScan::Base));
    }
}

TEST(LinkScanTest, StyleSheetUrlOnlyWhereTheWordStartsAToken) {
    struct Case {
        const char* page;
        bool found;
    } cases[] = {
        {"url(a.png)", true},   {" url(a.png)", true},  {":url(a.png)", true},
        {"(url(a.png)", true},  {"\"URL(a.png)", true}, {"cs_parse_url('http://f.test/a.png')", false},
        {"xurl(a.png)", false}, {"-url(a.png)", false}, {".url(a.png)", false},
        {"1url(a.png)", false}, {"XURL(a.png)", false}, {"_URL (a.png)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QByteArray page = c.page;
        EXPECT_EQ(values(page, "URL", "").size(), c.found ? 1 : 0);
        EXPECT_EQ(LinkScan::scan(page), LinkScanReference::scan(page));
    }
}

// Re-linking saved pages for offline browsing.
#include "LinkTestSupport.h"

#include "crawler/content/WorkerText.h"

#include <QRandomGenerator>

namespace wt = WorkerText;

namespace {

class RelinkTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        worker->Link_Resolve(QStringLiteral("http://h.test/docs/guide/index.html"));
    }
    QByteArray relink(const QByteArray& page, const QString& dir = QStringLiteral("/docs/guide/")) {
        return Content::relinked(*worker, dir, page);
    }
};

// The rewriting of one attribute as written down for users: field by field over the page as rewritten
// so far, each rewrite of a value read as an address in a start tag replacing the first occurrence of
// such a value in the whole page (text, and other attributes' values, keep their bytes).
QByteArray naiveRelinker(const QByteArray& dir, QByteArray page, const QByteArray& attr,
                         const QByteArray& quote) {
    auto blank = [](const QByteArray& t) { return t.trimmed().isEmpty(); };
    auto rewrite = [&](QByteArray v) {
        if (wt::startsWith(v, dir)) v = v.mid(dir.size());
        if (v.startsWith('/')) {
            QList<QByteArray> p{"/"};
            const qsizetype n = wt::countFields(dir, "/") - 2;
            for (qsizetype k = 1; k <= n; ++k)
                p.append(p.last() + wt::field(dir, "/", k + 1) + '/');
            QByteArray chain;
            for (qsizetype k = n; k >= 1; --k)
                if (!wt::startsWith(v, p[k])) chain += "../";
            for (qsizetype k = n - 1; k >= 0; --k)
                if (wt::startsWith(v, p[k])) {
                    v = wt::replaceFirst(v, p[k], chain);
                    break;
                }
        }
        if (v.endsWith('/')) v += "index.html";
        return v;
    };
    const qsizetype n = wt::countFields(page, attr);
    for (qsizetype i = 2; i <= n; ++i) {
        const Relink::Markup markup = Relink::markupOf(page);
        qsizetype fieldStart = -attr.size();
        for (qsizetype k = 1; k < i; ++k)
            fieldStart = wt::indexOf(page, attr, fieldStart + attr.size());
        fieldStart += attr.size();
        const QByteArray field = wt::field(page, attr, i);
        const QByteArray a = wt::field(field, "=", 1);
        const QByteArray b = wt::field(field, "=", 2);
        QByteArray old;
        bool take = false;
        qsizetype valueAt = fieldStart + a.size() + 1;
        if (!quote.isEmpty()) {
            const qsizetype qi = b.indexOf(quote);
            take = blank(a) && qi >= 0 && blank(b.left(qi));
            if (take) old = wt::field(b, quote, 2);
            valueAt += qi;
        } else {
            const qsizetype gt = b.indexOf('>');
            take = gt >= 0 && !blank(b.left(gt));
            if (take) old = b.left(gt);
        }
        if (!take || old.contains('"') || old.contains('\'') || !markup.readsAddressAt(valueAt + quote.size()))
            continue;
        const QByteArray fresh = rewrite(old);
        const QByteArray needle = quote + old + quote;
        qsizetype at = wt::indexOf(page, needle);
        while (at >= 0 && !markup.readsAddressAt(at + quote.size()))
            at = wt::indexOf(page, needle, at + 1);
        if (fresh != old && at >= 0) page.replace(at, needle.size(), quote + fresh + quote);
    }
    return page;
}

} // namespace

TEST_F(RelinkTest, WorkedExample) {
    const QByteArray page =
        "<a href=\"/docs/guide/step2.html\">s</a><img src=\"/docs/guide/pics/\"><a "
        "href=\"/docs/faq.html\">f</a>\r\n"
        "<img src=\"/img/logo.gif\"><a href=\"/\">home</a><img src=\"http://h.test/img/logo.gif\">\r\n"
        "<a href=\"notes.html\">n</a><a href=\"../up.html\">u</a><a href=\"#top\">t</a>"
        "<a href=\"mailto:me@h.test\">m</a><a href=\"javascript:go()\">j</a>";
    EXPECT_EQ(
        relink(page),
        QByteArray("<a href=\"step2.html\">s</a><img src=\"pics/index.html\"><a href=\"../faq.html\">f</a>\n"
                   "<img src=\"../../img/logo.gif\"><a href=\"../../index.html\">home</a>"
                   "<img src=\"../../img/logo.gif\">\n"
                   "<a href=\"notes.html\">n</a><a href=\"../up.html\">u</a><a href=\"#top\">t</a>"
                   "<a href=\"mailto:me@h.test\">m</a><a href=\"javascript:go()\">j</a>"));
}

TEST_F(RelinkTest, FolderDepthsQuotesAndPorts) {
    // A page of the root folder never climbs; a link to its own folder leads to the folder's page.
    EXPECT_EQ(relink("<a href='/x.html'>x</a><a href='/'>r</a><a href='/d/'>d</a>", QStringLiteral("/")),
              QByteArray("<a href='x.html'>x</a><a href='index.html'>r</a><a href='d/index.html'>d</a>"));
    EXPECT_EQ(relink("<a href=/img/a.gif>x</a><td background=/docs/bg.gif>", QStringLiteral("/docs/guide/")),
              QByteArray("<a href=../../img/a.gif>x</a><td background=../bg.gif>"));
    // A value the scanner reads only in part (it holds the other quote) stays as written; one with a query
    // leads to the file saved from it, which is named without the query.
    EXPECT_EQ(relink("<a href=\"/a'b.html\">x</a><a href=\"/q?a=1\">q</a><a href=../>p</a>"),
              QByteArray("<a href=\"/a'b.html\">x</a><a href=\"../../q\">q</a><a href=../index.html>p</a>"));
    worker->Link_Resolve(QStringLiteral("http://h.test:8080/docs/guide/"));
    EXPECT_EQ(relink("<a href=\"http://h.test:8080/docs/faq.html\">f</a>"),
              QByteArray("<a href=\"../faq.html\">f</a>"));
    // A secure page's own port is 443 when none is written; an address that names no port is the own
    // site's whatever its scheme, as link discovery reads it, and another port another site's.
    worker->Link_Resolve(QStringLiteral("https://h.test/docs/guide/"));
    EXPECT_EQ(
        relink("<a href=\"https://h.test/docs/faq.html\">f</a><a href=\"http://h.test/docs/faq.html\">"
               "<a href=\"https://h.test:8443/x.html\">"),
        QByteArray(
            "<a href=\"../faq.html\">f</a><a href=\"../faq.html\"><a href=\"https://h.test:8443/x.html\">"));
}

TEST_F(RelinkTest, BaseElementSchemesAndFirstOccurrences) {
    // Only the first base element turns into a link; an address in text, or of a longer host name, stays.
    EXPECT_EQ(
        relink("<BASE HREF=\"x\"><base href=\"y\"><base  href=\"z\"> http://h.test.example.com/", QString()),
        QByteArray("<A HREF=\"x\"><base href=\"y\"><base  href=\"z\"> http://h.test.example.com/"));
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 1; });
    // With other sites allowed, a link the crawl takes leads to the file saved from it; one it leaves (a
    // type the map does not want) keeps its form and still leads to the site.
    EXPECT_EQ(
        relink("<a href=\"http://o.test/d/\">o</a><a href=\"https://o.test/x.zip\">x</a>"),
        QByteArray("<a href=\"../../../o.test/d/index.html\">o</a><a href=\"https://o.test/x.zip\">x</a>"));
    // A link leads to its file; the same address in text stays as written.
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_AllowExternalURL = 0; });
    EXPECT_EQ(relink("<p>\"/docs/faq.html\"</p><a href=\"/docs/faq.html\">f</a>"),
              QByteArray("<p>\"/docs/faq.html\"</p><a href=\"../faq.html\">f</a>"));
}

TEST_F(RelinkTest, SwitchedOffOnlyLineEndsChange) {
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_Relink = 0; });
    EXPECT_EQ(relink("<a href=\"http://h.test/docs/faq.html\">\r\nx\ry\n"),
              QByteArray("<a href=\"http://h.test/docs/faq.html\">\nx\ry\n"));
}

TEST_F(RelinkTest, SamePagesAsFieldByFieldRewriting) {
    const char* values[] = {
        "/docs/guide/a.html", "/img/x.gif",   "/",         "/docs/", "x.html", "../up/", "/q?a=1",
        "/docs/guide/",       "/DOCS/b.html", "/img/x.gif"};
    const char* forms[] = {"<a href=\"%1\">",
                           "<img SRC='%1'>",
                           "<a HREF=%1>",
                           "\"%1\"",
                           " %1 ",
                           "<td background=\"%1\">",
                           "<a href = \"%1\">",
                           "<a title=x href=\"%1\">"};
    const QByteArray dir = "/docs/guide/";
    QRandomGenerator rng(7);
    for (int round = 0; round < 400; ++round) {
        QByteArray page;
        const int n = rng.bounded(1, 12);
        for (int i = 0; i < n; ++i)
            page += QString::fromLatin1(forms[rng.bounded(8)])
                        .arg(QString::fromLatin1(values[rng.bounded(10)]))
                        .toLatin1();
        for (const char* quote : {"\"", "'", ""})
            for (const char* attr : {"SRC", "BACKGROUND", "HREF"}) {
                const QByteArray mine = Relink::pass(QString::fromLatin1(dir), page, attr, quote);
                ASSERT_EQ(mine, naiveRelinker(dir, page, attr, quote))
                    << page.constData() << " " << attr << quote;
                page = mine;
            }
    }
}

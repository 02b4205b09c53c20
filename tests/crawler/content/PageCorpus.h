#pragma once
// The pages the fast scanner and re-linker are compared on with their references: the pages of a
// generated site, a table of odd pages, and seeded random mutations of realistic HTML and CSS.

#include "support/SiteGenerator.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace PageCorpus {

// Pages that take the patterns' odd ways: greedy attribute search, "<A" in "<ABBR", several values in
// one tag, quotes mixed, unclosed tags, blanks of every kind, style sheets, re-linking's first
// occurrences and values holding an attribute's name.
inline QList<QByteArray> oddPages() {
    QList<QByteArray> pages = {
        "<a href=\"x.html\">x</a>",
        "<a title=x href=1.html href=2.html>",
        "<abbr title=\"t\" href=\"a.html\">A</abbr><AREA href=b.html><address href=c.html>",
        "<img src=\"a.gif\" lowsrc='b.gif' dynsrc=c.gif>",
        "<img src=\"a.gif' ><img src='\"b.gif\"'><img src=\"'c.gif'\"><img src=\"\"d.gif\"\">",
        "<a href=\"x.html\"",
        "<a href=x.html <img src=y.gif> <a href=z.html",
        "<a href=#top><a href=\"\"><a href= ><a href=\"#\">",
        "<meta http-equiv=refresh content=\"0; URL=n.html\"><META CONTENT='5;url=m.html'>",
        "<style>a{background:url( \"a.png\" )} b{background:url(a.png)x)} c{x:url(a)b)c} d{x:url(a.png}"
        "</style>",
        "URL  (b.png) url(#x) url(\"#y\") url('z.png\") url(\"w.png') url()) url(()) url(a(b)c)",
        "cs_parse_url('http://h.test/a.png') x-url(b.png) a.url(c.png) 1url(d) _URL(e) "
        "(url(f.png)),url(g)Xurl(h)",
        "<p>http://h.test:8080/ http://h.test.example/ <a href=\"http://h.test:8080\">",
        "@import \"s.css\"; @import\"t.css\" @import url(u.css); @IMPORT \"v.css @import \"\"w.css\"",
        "<a\nhref\n=\n\"x.html\"><img\tsrc\t=\t'y.gif'><img\x0bsrc=\x0c\"z.gif\">",
        "<a href=\xa0x.html><a href=\x85y.html><img src=caf\xc3\xa9.gif><img src=\xe9t\xe9.gif>",
        "<A HREF=X.HTML><ImG SrC=x.gif>>> <SCRIPT SRC=s.js></script><scriptsrc=t.js>",
        "<frame src=f.html><iframe src=i.html><FRAMESET><frame src=g.html>",
        "<td background=bg.gif><table background=t.gif><tdx background=u.gif><tr background=v.gif>",
        "<body background=\"b.gif\"><bgsound src=s.wav><applet code=A codebase=c/><embed src=e.swf>"
        "<input type=image src=i.gif><xml src=d.xml><link rel=icon href=/f.ico>",
        "<base href=\"http://b.test/d/i.html\"><img src=x.gif><base href=other/>",
        "<a href=\"a.html\"><a href='b.html'><a href=c.html><a href=\"d.html' ><a href='e.html\">",
        "<img src=a.gif src=b.gif><img src= = c.gif><img src==d.gif><img src=\"e.gif\"src=\"f.gif\">",
        "<<a href=x.html><a <a href=y.html>< a href=z.html><a\x00href=n.html>",
        QByteArray("<a href=x.html>", 15) + QByteArray("\x00<img src=\x00.gif>", 15),
        // Re-linking: values met before in the text, repeated values, values without quotes, a "=" in a
        // value, attribute names inside values, folders, the own host.
        "<p>\"/docs/faq.html\"</p><a href=\"/docs/faq.html\">f</a><a href=\"/docs/faq.html\">g</a>",
        "<a href=/>h</a><a href=/img/x.gif>x</a><p>/img/x.gif</p><a href=/img/x.gif>y</a>",
        "<script src=\"/src/app.js\"></script><img src=\"/src/a.png\"><a href=\"/href/\">h</a>",
        "<a href=\"/q?a=1\">q</a><img src=\"/a=b\"><p>\"/a\"</p><img src='/x'>'/x'",
        "<a href=\"/docs/guide/a.html\"><a HREF = '/docs/'><img SRC=/docs/guide/><td background=/bg.gif>",
        "<a href=\"http://h.test/docs/faq.html\"><a href=\"https://h.test:8080/x/\"><BASE HREF=\"/\">",
        "<link href=\"/s.css\"><img src=\"/s.css\"><a href=/s.css>s</a><img src=/s.css>",
        "src=\"/x\" src='/y' src=/z> background=/w> href=\"/v\" HREF=/u>",
        "<a href=\"/a/\"><a href=\"/a/b/\"><a href=\"/docs/guide/x/\"><a href=\"//h.test/z\">",
        // Character references in values: a numeric one's "#" belongs to the value, any other ends it.
        "<a href=git-web&#45;&#45;browse.html><a href=\"a&#x2D;b.html#f\"><img src='c&#X2d;d.gif'>"
        "<a href=e&#top><a href=f&#><a href=g&#xz.html><a href=&#47;h.html><a href=\"/i&amp;j.html\">",
        "<base href=\"/d/\"><p>&lt;base href=\"$base_url\"&gt;</p><!-- <base href=x/> -->"
        "<a href=\"/d/&#35;/\">",
        // Quoted values holding blanks: one value each, without the blanks at its ends.
        "<a href=\"a b.html\"><a href=' c  d.html '><img src=\"e\tf.gif\" alt=\"g h\"><a href=\"i j#k l\">"
        "<a href=\"m&#35; n.html\"><a href=\"  \"><a href=o p.html><a href=\"q r>s\"><a href=\"'t u'\">"
        "<a href=\"v\nw.html\"><base href=\" /x y/ \"><meta content=\"0; URL='z 1.html'\">",
    };
    // Tags left open over long stretches, longer than the window the fast scanner searches directly.
    const QByteArray filler = QByteArray(3000, 'x');
    pages.append("<a " + filler + " href=z.html " + filler + "<img src=q.gif " + filler);
    pages.append("<a href=x.html " + filler + "<a " + filler + " title=t " + filler + " href=\"y.html\"");
    pages.append("<img " + filler + " src=a.gif lowsrc=b.gif " + filler + "<IMG src=c.gif " + filler + ">");
    return pages;
}

// A realistic page: a head with style sheets, a body with images, links, a map, frames and scripts.
inline QByteArray realisticPage(QRandomGenerator& rng) {
    static const char* const values[] = {
        "/docs/guide/a.html", "/docs/faq.html", "/img/logo.gif", "/", "/docs/", "x.html", "../up.html",
        "sub/", "/q?a=1", "http://h.test/docs/z.html", "https://o.test/x.png", "pics/p.png", "#top",
        "mailto:a@b.test", "/src/app.js", "/s.css", "folder", "a%20b.html", "/docs/guide/", "/DOCS/B.HTML",
        "my file.html", " /docs/a b/ "};
    static const char* const forms[] = {
        "<a href=\"%1\">link</a>\n", "<img src='%1' alt=\"x\">", "<a HREF=%1>u</a>", "<p>\"%1\"</p>",
        " %1 ", "<td background=\"%1\">", "<a href = \"%1\">", "<a title=x href=\"%1\" class=c>",
        "<link rel=stylesheet href=\"%1\">\n", "<script src=\"%1\"></script>", "<style>p{background:url(%1)}</style>",
        "<style>@import \"%1\";</style>", "<area shape=rect href=\"%1\">", "<iframe src=%1></iframe>",
        "<meta http-equiv=refresh content=\"0; URL=%1\">", "<body background='%1'>", "<img lowsrc=\"%1\" src=%1>",
        "<abbr title=\"%1\">t</abbr>", "<embed src=\"%1\">", "<applet codebase=%1>"};
    QByteArray page = "<!DOCTYPE html>\n<html><head><title>T</title>\n";
    const int n = rng.bounded(3, 30);
    for (int i = 0; i < n; ++i)
        page += QString::fromLatin1(forms[rng.bounded(int(std::size(forms)))])
                    .arg(QString::fromLatin1(values[rng.bounded(int(std::size(values)))]))
                    .toLatin1();
    return page + "</body></html>\n";
}

// Small edits that move a page towards the patterns' odd cases.
inline QByteArray mutate(QByteArray page, QRandomGenerator& rng) {
    static const char alphabet[] = "<>\"'= \t\n\r\x0b\x0c#()@/.:;?%xXaAsShHrRcCuUlLiI\xa0\x85\xe9";
    static const char* const snippets[] = {"<a ",    "href=", "HREF = \"", "src=",    "SRC='",   "url(",
                                           "URL (", "@import \"", "<img ", "<abbr ", "<area ", ">",
                                           "\"/",   "'/",    "=/",      "/src/",   "background=", "<base href=",
                                           "<td ",  "<meta content=\"0;url=", "codebase=", "lowsrc="};
    const int edits = rng.bounded(1, 6);
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = page.isEmpty() ? 0 : rng.bounded(int(page.size()) + 1);
        switch (rng.bounded(6)) {
        case 0:
            if (!page.isEmpty()) page.remove(qMin(at, page.size() - 1), rng.bounded(1, 8));
            break;
        case 1:
            page.insert(at, alphabet[rng.bounded(int(sizeof(alphabet) - 1))]);
            break;
        case 2:
            page.insert(at, snippets[rng.bounded(int(std::size(snippets)))]);
            break;
        case 3: {
            const qsizetype from = page.isEmpty() ? 0 : rng.bounded(int(page.size()));
            page.insert(at, page.mid(from, rng.bounded(1, 40)));
            break;
        }
        case 4:
            if (at < page.size()) {
                char& c = page[at];
                if (c >= 'a' && c <= 'z')
                    c = char(c - 32);
                else if (c >= 'A' && c <= 'Z')
                    c = char(c + 32);
            }
            break;
        default:
            page.truncate(qMax<qsizetype>(0, page.size() - rng.bounded(0, 12)));
            break;
        }
    }
    return page;
}

// The whole corpus: generated site, odd pages, and mutations (a fixed seed: the same pages each run).
inline QList<QByteArray> pages(int mutations = 3000) {
    QList<QByteArray> out;
    QTemporaryDir dir;
    const GeneratedSite site = SiteGenerator::write(dir.path(), 40, 3, 12);
    for (const QString& name : site.files) {
        if (!name.endsWith(QLatin1String(".html")) && !name.endsWith(QLatin1String(".css"))) continue;
        QFile f(site.root + u'/' + name);
        if (f.open(QIODevice::ReadOnly)) out.append(f.readAll());
    }
    const QList<QByteArray> odd = oddPages();
    out += odd;
    QRandomGenerator rng(20261216);
    for (int i = 0; i < mutations; ++i) {
        const QByteArray base = i % 3 == 0 ? odd[rng.bounded(int(odd.size()))] : realisticPage(rng);
        out.append(mutate(base, rng));
    }
    return out;
}

// A page written so that a failure message shows it exactly.
inline std::string shown(const QByteArray& page) {
    return QString::fromLatin1(page.left(600).toPercentEncoding(" <>\"'=/:;#()@!,.?&*+-_")).toStdString();
}

} // namespace PageCorpus

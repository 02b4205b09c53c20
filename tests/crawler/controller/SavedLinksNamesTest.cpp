// The crawl's end leads a re-linked page's paths to the files the crawl saved: under the name the
// server's type gave them, or back to the web in the form each place reads.
#include "crawler/content/Relink.h"
#include "crawler/controller/SavedLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

bool put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SavedLinksNames, APathIsLedToTheFileItsTypeNamedAndAMissingOneToTheWebInItsPlacesForm) {
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    const QString root = QFileInfo(downloads.path()).canonicalFilePath();
    // A page of h.test in /docs/ whose map types pages and pictures: deep.png is expected as a picture.
    Relink::Options options;
    options.host = "h.test";
    options.map = TextGrid(2, 9);
    options.map.set(1, 2, QStringLiteral("text/html"));
    options.map.set(1, 3, QStringLiteral(".htm"));
    options.map.set(1, 4, QStringLiteral("htm"));
    options.map.set(2, 2, QStringLiteral("image/png"));
    options.map.set(2, 3, QStringLiteral(".png"));
    options.map.set(2, 4, QStringLiteral("png"));
    const QByteArray page = "<a href=\"deep.png\">d</a><img src=\"/img/b.png\">"
                            "<style>b{background:url(/bg.png?a=1&b=2)}</style>"
                            "<p style=\"background:url(/bg.png?a=1&amp;b=2)\">";
    QList<Relink::Unsure> told;
    Relink::Links links = Relink::linksOf(page, options, QStringLiteral("/docs/"));
    links.unsure = [&told](Relink::Unsure u) { told.append(std::move(u)); };
    const QByteArray saved = Relink::page(page, QStringLiteral("/docs/"), options, links);
    EXPECT_EQ(saved, QByteArray("<a href=\"deep.png\">d</a><img src=\"../img/b.png\">"
                                "<style>b{background:url(../bg.png)}</style>"
                                "<p style=\"background:url(../bg.png)\">"));

    // deep.png came as a page, saved as deep.png.htm; the picture came as one; bg.png never came.
    const QString pagePath = root + QStringLiteral("/h.test/docs/index.html");
    ASSERT_TRUE(put(pagePath, saved));
    ASSERT_TRUE(put(root + QStringLiteral("/h.test/docs/deep.png.htm"), "<p>"));
    ASSERT_TRUE(put(root + QStringLiteral("/h.test/img/b.png"), "png"));
    // The page was saved before any of them came: every told value waits.
    SavedLinks::Ledger ledger;
    std::vector<UnsureLinks::Waiting> waiting;
    for (const Relink::Unsure& u : told)
        waiting.push_back({u.savedFrom, u.written, u.fallback, u.web});
    ledger.pageSaved(pagePath, waiting);
    ledger.saved(QStringLiteral("h.test/docs/deep.png"), root + QStringLiteral("/h.test/docs/deep.png.htm"));
    ledger.saved(QStringLiteral("h.test/img/b.png"), root + QStringLiteral("/h.test/img/b.png"));
    const SavedLinks::Work work = ledger.takeWork();
    EXPECT_EQ(SavedLinks::fixPages(work.pages, *work.changes), 1);
    const QByteArray fixed = contentOf(pagePath);
    EXPECT_TRUE(fixed.startsWith("<a href=\"deep.png.htm\">d</a><img src=\"../img/b.png\">"))
        << fixed.toStdString();
    // Both sheet values name one address: each is written in its place's form.
    EXPECT_TRUE(fixed.endsWith("<style>b{background:url(http://h.test/bg.png?a=1&b=2)}</style>"
                               "<p style=\"background:url(http://h.test/bg.png?a=1&amp;b=2)\">"))
        << fixed.toStdString();
}

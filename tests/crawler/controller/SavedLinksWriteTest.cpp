// The end of a crawl writes a saved page again only where the crawl saved it: never through a link that
// took the place of the page or of one of its folders, never into anything but a regular file, also past
// the length of path the system takes in one call; a path is led to the file its type named, or to the
// web in the form of its place.
#include "crawler/content/Relink.h"
#include "crawler/controller/SavedLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QByteArray kPage = "<html><a href=\"x.gif\">x</a></html>";

bool put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The end of a crawl for the page at path, whose x.gif never came: its links to it lead to the web.
int fixUp(const QStringList& paths) {
    std::vector<SavedLinks::Change> changes;
    std::vector<SavedLinks::PageFix> pages;
    for (const QString& path : paths) {
        changes.push_back({QFileInfo(path).path() + QStringLiteral("/x.gif"), "http://h.test/x.gif", {}, false});
        pages.push_back({path, {quint32(changes.size() - 1)}});
    }
    return SavedLinks::fixPages(pages, changes);
}

// Removes name in folder and all below it, each step relative to its folder.
void removeBelow(int folder, const QByteArray& name) {
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        ::unlinkat(fd, "index.html", 0);
        removeBelow(fd, name);
        ::close(fd);
    }
    ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
}

} // namespace

TEST(SavedLinksWrite, APageOrFolderSwappedForALinkIsNotWrittenThrough) {
    QTemporaryDir downloads;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(downloads.isValid() && elsewhere.isValid());
    const QString root = QFileInfo(downloads.path()).canonicalFilePath();
    const QString outside = QFileInfo(elsewhere.path()).canonicalFilePath();

    // The page where the crawl left it is fixed up, and keeps its permissions.
    const QString page = root + QStringLiteral("/h.test/a/index.html");
    ASSERT_TRUE(put(page, kPage));
    ASSERT_TRUE(QFile::setPermissions(page, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(fixUp({page}), 1);
    EXPECT_NE(contentOf(page), kPage);
    EXPECT_FALSE(QFile::permissions(page) & (QFileDevice::ReadGroup | QFileDevice::ReadOther));

    // The page's folder swapped for a link to a folder outside that holds a page of the same name.
    const QString folderPage = root + QStringLiteral("/h.test/b/index.html");
    ASSERT_TRUE(put(outside + QStringLiteral("/b/index.html"), kPage));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/b"), root + QStringLiteral("/h.test/b")));
    // The page itself swapped for a link to a page outside.
    const QString linkedPage = root + QStringLiteral("/h.test/index.html");
    ASSERT_TRUE(put(outside + QStringLiteral("/index.html"), kPage));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/index.html"), linkedPage));

    EXPECT_EQ(fixUp({folderPage, linkedPage}), 0);
    EXPECT_EQ(contentOf(outside + QStringLiteral("/b/index.html")), kPage);
    EXPECT_EQ(contentOf(outside + QStringLiteral("/index.html")), kPage);
    EXPECT_TRUE(QFileInfo(linkedPage).isSymLink());
    EXPECT_EQ(QDir(outside + QStringLiteral("/b"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("index.html")});
}

TEST(SavedLinksWrite, TheFixUpLeavesTextThatNamesTheSameFileAlone) {
    // x.gif never came: the link in a tag goes to the web, the same path in a comment, a text area or
    // another attribute's value stays as written.
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    const QString page =
        QFileInfo(downloads.path()).canonicalFilePath() + QStringLiteral("/h.test/index.html");
    const QByteArray text = "<!-- <a href=\"x.gif\"> --><textarea><img src=\"x.gif\"></textarea>"
                            "<img alt='<a href=\"x.gif\">'>";
    ASSERT_TRUE(put(page, text + kPage));
    EXPECT_EQ(fixUp({page}), 1);
    EXPECT_EQ(contentOf(page), text + "<html><a href=\"http://h.test/x.gif\">x</a></html>");
}

TEST(SavedLinksWrite, APageSwappedForAPipeIsPassedByAndAPageBeyondThePathLimitIsWritten) {
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    const QString root = QFileInfo(downloads.path()).canonicalFilePath();
    // Nothing writes into a pipe: reading it would wait for ever.
    const QString pipe = root + QStringLiteral("/h.test/pipe.html");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/h.test")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A page whose path is longer than the system takes in one call, made folder by folder as the crawl
    // makes them.
    QString deep = root + QStringLiteral("/h.test");
    int folder = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
    while (deep.size() < 5000) {
        const QByteArray part(200, 'd');
        deep += u'/' + QString::fromLatin1(part);
        ASSERT_EQ(::mkdirat(folder, part.constData(), 0700), 0);
        const int below = ::openat(folder, part.constData(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = below;
    }
    const auto pageText = [folder](const QByteArray* write) {
        const int fd = ::openat(folder, "index.html", write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0600);
        QByteArray text(4096, '\0');
        if (write) text = ::write(fd, write->constData(), size_t(write->size())) == write->size() ? *write : "";
        else text.resize(qsizetype(std::max<ssize_t>(0, ::read(fd, text.data(), size_t(text.size())))));
        ::close(fd);
        return text;
    };
    ASSERT_EQ(pageText(&kPage), kPage);
    EXPECT_EQ(fixUp({pipe, deep + QStringLiteral("/index.html")}), 1);
    EXPECT_EQ(pageText(nullptr), "<html><a href=\"http://h.test/x.gif\">x</a></html>");
    ::close(folder);
    // The temporary folder's own removal goes by paths: the deep folders go one by one.
    const int top = ::open(QFile::encodeName(root + QStringLiteral("/h.test")).constData(), O_RDONLY | O_DIRECTORY);
    removeBelow(top, QByteArray(200, 'd'));
    ::close(top);
}

// The crawl's end leads a re-linked page's paths to the files the crawl saved: under the name the
// server's type gave them, or back to the web in the form each place reads.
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
    Relink::UnsureList told;
    Relink::Links links = Relink::linksOf(page, options, QStringLiteral("/docs/"));
    links.unsure = &told;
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
    UnsureLinks::Waiting waiting;
    waiting.told = told;
    for (qsizetype i = 0; i < told.size(); ++i)
        waiting.values.push_back({i, told.web(i)});
    ledger.pageSaved(UnsureLinks::Account::kNoPage, pagePath, waiting);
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

// The fix-up of saved pages writes a page only where the crawl saved it: never through a link that took
// the place of the page or of one of its folders.
#include "crawler/controller/SavedLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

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

std::shared_ptr<SavedLinks::Page> pageAt(const QString& path) {
    return std::make_shared<SavedLinks::Page>(
        path, QList<Relink::Unsure>{{"x.gif", "http://h.test/x.gif", QStringLiteral("h.test/x.gif")}});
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
    SavedLinks::fixUp({pageAt(page)}, {}, {});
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

    SavedLinks::fixUp({pageAt(folderPage), pageAt(linkedPage)}, {}, {});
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
    SavedLinks::fixUp({pageAt(page)}, {}, {});
    EXPECT_EQ(contentOf(page), text + "<html><a href=\"http://h.test/x.gif\">x</a></html>");
}

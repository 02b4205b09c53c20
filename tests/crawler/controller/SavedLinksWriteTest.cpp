// The fix-up of saved pages writes a page only where the crawl saved it: never through a link that took
// the place of the page or of one of its folders.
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

/*
 * Checks how a file name leads to an icon and how a page's source leads to its title. The cache
 * tests put a counting provider behind File_GetIconFromDatabase and compare the number of requests
 * with the entries in Icon_DataBase, which tells a cached picture from a new one. Cache and
 * provider outlive a single test, so the fixture resets both. The title tests run
 * HTML_GetPageTitleFromCode on text and on bytes and hold the two results against each other.
 */
#include "common/desktop/qvToolboxDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qvToolbox;

namespace {

TEST(Extension, LowerCaseTextAfterTheLastDot) {
    // A leading dot counts like any other, so .profile has the extension profile, while a dot at
    // the very end gives the same empty result as no dot.
    const QList<std::pair<QString, QString>> cases = {{"index.HTML", "html"},  {"archive.tar.gz", "gz"},
                                                      {".profile", "profile"}, {"name.", ""},
                                                      {"noext", ""},           {"", ""},
                                                      {"A.PDF", "pdf"}};
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(File_GetExtension(name), ext) << name.toStdString();
}

class CountingIcons : public FileIconProvider {
public:
    QPixmap icon(const QString& path, int width, qint64 flags) override {
        // The path is noted before the refusal check, so a refused request counts as well.
        asked.append(path);
        lastFlags = flags;
        if (refuse) return {};
        QPixmap p(width, width);
        // The colour follows the request count (red 10, then 20), so pictures from neighbouring
        // requests differ.
        p.fill(QColor(asked.size() * 10 % 256, 0, 0));
        return p;
    }
    QStringList asked;
    qint64 lastFlags = -1;
    bool refuse = false;
};

class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Icon_DataBase().clear();
        setFileIconProvider(&icons);
    }
    void TearDown() override {
        // The provider is a member of the fixture and has to be unregistered before it is
        // destroyed.
        setFileIconProvider(nullptr);
        Icon_DataBase().clear();
    }
    CountingIcons icons;
};

TEST_F(IconCacheTest, OneEntryPerExtensionAndWidth) {
    const QPixmap upper = File_GetIconFromDatabase("/nowhere/A.PDF", 16, 7, false, {});
    // PDF and pdf share the key .pdf_16, so this call is served from the cache: the provider is
    // not asked and lastFlags keeps the 7 of the first call.
    const QPixmap lower = File_GetIconFromDatabase("/nowhere/b.pdf", 16, 0, false, {});
    EXPECT_FALSE(upper.isNull());
    // Equal cache keys mean that both pixmaps share the same picture data.
    EXPECT_EQ(upper.cacheKey(), lower.cacheKey());
    EXPECT_EQ(icons.asked.size(), 1);
    EXPECT_EQ(icons.lastFlags, 7);
    // The width is part of the key, so the same extension at 32 pixels needs a request of its own.
    File_GetIconFromDatabase("/nowhere/b.pdf", 32, 0, false, {});
    EXPECT_EQ(icons.asked.size(), 2);
    EXPECT_TRUE(Icon_DataBase().contains(".pdf_16"));
    EXPECT_TRUE(Icon_DataBase().contains(".pdf_32"));
    EXPECT_EQ(File_GetIconFromDatabase("/nowhere/b.pdf", 32, 0, false, {}).width(), 32);
}

TEST_F(IconCacheTest, NamesWithoutExtensionAreAskedEveryTime) {
    File_GetIconFromDatabase("/nowhere/Makefile", 16, 0, false, {});
    File_GetIconFromDatabase("/nowhere/Makefile", 16, 0, false, {});
    // Without an extension there is no key to store under, so even the same path goes to the
    // provider twice.
    EXPECT_EQ(icons.asked.size(), 2);
}

TEST_F(IconCacheTest, OddExtensionsShareOneEntryAndDoNotGrowTheCache) {
    for (const QString& name :
         QStringList{"page.php?id=1", "page.php?id=2", "x.averyveryverylongextension", "x.d\u00e9j\u00e0"})
        EXPECT_FALSE(File_GetIconFromDatabase("/site/" + name, 16, 0, false, {}).isNull());
    // A question mark, 26 letters and accented letters all make an extension odd. The first name
    // asks the provider and the other three reuse its entry.
    EXPECT_EQ(icons.asked.size(), 1);
    EXPECT_EQ(Icon_DataBase().size(), 1);
    // Extensions of up to 16 plain characters keep their own.
    File_GetIconFromDatabase("/site/a.c++", 16, 0, false, {});
    // This extension has exactly 16 characters, the longest that still gets its own entry.
    File_GetIconFromDatabase("/site/a.abcdefghijklmnop", 16, 0, false, {});
    // The shared entry, c++ and the 16-letter extension.
    EXPECT_EQ(Icon_DataBase().size(), 3);
}

TEST_F(IconCacheTest, NoIconNoEntryAndNoFileReference) {
    icons.refuse = true;
    EXPECT_TRUE(File_GetIconFromDatabase("/nowhere/x.zip", 16, 0, false, {}).isNull());
    // A null picture is not stored, so a later request for the same type reaches the provider
    // again.
    EXPECT_TRUE(Icon_DataBase().isEmpty());
    EXPECT_TRUE(File_GetIconFromDatabase("", 16, 0, false, {}).isNull());
    // The one request is for x.zip; the empty path is answered without asking the provider.
    EXPECT_EQ(icons.asked.size(), 1);
}

TEST_F(IconCacheTest, PngCopiesGoOnlyIntoTheGivenWorkFolder) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString missing = work.filePath("doc.rtf");
    File_GetIconFromDatabase(missing, 16, 0, true, work.path());
    // A picture taken from the cache is still written out, under this file's own name with .png
    // added.
    File_GetIconFromDatabase(work.filePath("other.rtf"), 16, 0, true, work.path()); // from the cache
    EXPECT_EQ(QImage(work.filePath("doc.rtf.png")).width(), 16);
    EXPECT_TRUE(QFile::exists(work.filePath("other.rtf.png")));
    // Nothing stands in for the missing file itself.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 2);
    // Without a work folder nothing is written anywhere.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList({"*.png"});
    File_GetIconFromDatabase("/nowhere/z.rtf", 16, 0, true, {});
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({"*.png"}), tempBefore);
}

TEST(DesktopIcons, EveryTypeGetsSomePicture) {
    // This test runs outside the fixture and uses the default provider, so it empties the cache
    // itself, here and at the end.
    Icon_DataBase().clear();
    EXPECT_FALSE(File_GetIconFromDatabase("/nowhere/index.html", 16, 0, false, {}).isNull());
    EXPECT_FALSE(File_GetIconFromDatabase("/nowhere/unknown.zzzq", 32, 0, false, {}).isNull());
    EXPECT_TRUE(Icon_DataBase().contains(".html_16"));
    Icon_DataBase().clear();
}

// The head tag must be written without attributes. A title element wins over a meta tag even when
// it is empty, and an unclosed one runs to the end of the page.
TEST(PageTitle, TitleElementThenMetaName) {
    // Title text keeps its blanks, while meta content is trimmed. A meta tag counts only with name
    // before content, single blanks between them and double quotes, though letter case is free.
    // The first tag with the name title decides: in the single-quoted case the result is empty and
    // the later tag is not used.
    const QList<std::pair<QString, QString>> cases = {
        {"<html><HEAD><title> My  Page\n</title></HEAD><body>x</body>", " My  Page\n"},
        {"<html><head><TITLE>Upper</TITLE></head>", "Upper"},
        {"<head><title>Unclosed", "Unclosed"},
        {"<head><title></title><META name=\"title\" content=\"Meta\"></head>", ""},
        {"<head><META name=\"title\" content=\" My Page \"></head>", "My Page"},
        {"<head><meta NAME=\"TITLE\" content=\"Case\"></head>", "Case"},
        {"<head><META name=\"title\" content='Single'><META name=\"title\" content=\"Later\"></head>", ""},
        {"<head><META content=\"First\" name=\"title\"></head>", ""},
        {"<head><META\nname=\"title\" content=\"Break\"></head>", ""},
        {"<head><META name=\"keywords\" content=\"k\"><META name=\"title\" content=\"Second\"></head>",
         "Second"},
        {"<head lang=\"en\"><title>Attr</title></head>", ""},
        {"<title>No head</title>", ""},
        {"", ""},
    };
    for (const auto& [page, title] : cases)
        EXPECT_EQ(HTML_GetPageTitleFromCode(page), title) << page.toStdString();
}

TEST(PageTitle, BytesGiveWhatTheirLatin1TextGives) {
    // High bytes beside the markers: none of them may count as a letter of a marker, and the meta
    // path trims as text does (0xA0 and 0x85 are blanks there).
    const QList<QByteArray> pages = {
        "<html><HEAD><title> My  Page\n</title></HEAD><body>x</body>",
        "<head><title>Unclosed",
        "<hEaD><TiTlE>Mixed</tItLe></HeAd>",
        "<HEAD\xc9><title>Not a head</title></HEAD>",
        "<HEAD><titl\xc9><title>After</title></HEAD>",
        "<head><title>Caf\xc3\xa9</title></head>",
        "<head><title>caf\xe9 latin</title></head>",
        "<head><META name=\"title\" content=\"\xa0Trim\xc2\xa0\"></head>",
        "<head><META name=\"title\" content=\" \xc3\xa0 \x85\"></head>",
        "<head><meta NAME=\"TITLE\" content=\"Case\"></head><head><title>Second head</title></head>",
        "<head><title>a</title></head></head><title>b</title>",
        "<head><title>One<HEAD>Two</title></head>",
        "<head><title>Cut</title></he",
        "<HEAD></HEAD>",
        "",
    };
    // Latin-1 maps each byte to one character and back, so the expected value is the title bytes
    // found by the text version, decoded as UTF-8. For the bytes C3 A9 the text version sees two
    // characters, toLatin1 restores the two bytes, and fromUtf8 makes them one é. The lone E9 is
    // not valid UTF-8 and becomes the replacement character on both sides.
    for (const QByteArray& page : pages)
        EXPECT_EQ(HTML_GetPageTitleFromCode(page),
                  QString::fromUtf8(HTML_GetPageTitleFromCode(QString::fromLatin1(page)).toLatin1()))
            << page.toPercentEncoding().toStdString();
}

TEST(PageTitle, BytesAreReadAsUtf8) {
    const QByteArray page = QString("<head><title>Caf\u00e9 \u65e5\u672c</title></head>").toUtf8();
    EXPECT_EQ(HTML_GetPageTitleFromCode(page), QString("Caf\u00e9 \u65e5\u672c"));
}

} // namespace

// File-type icons: which file a name stands for, and the pictures Map_SetIcon answers.

#include "support/SettingsFixture.h"

#include "core/desktop/Pictures.h"
#include "settings/desktop/FileTypeIcons.h"

namespace {

class FileTypeIconsTest : public SettingsTest {};

TEST_F(FileTypeIconsTest, NameChoosesTheSampleFile) {
    app->Map_Init();
    struct Case {
        const char* mime;
        const char* name;
        const char* sample;
    };
    const Case cases[] = {
        {"text/html", "http://h/dir/", "tempfile.htm"},
        {"", "http://h/dir/", "index.html"},
        {"application/unknown", "http://h/dir/", "index.html"},
        {"", "", "index.html"},
        {"", "http://h/a/B.JPG?x=1", "tempfile.jpg"},
        {"image/png", "http://h/readme", "tempfile.readme"},
        {"", "www.example.com", "tempfile.com"},
        {"", "http://h/p?q=a/b.gif", "tempfile.gif"},
        {"", "http://h/{FOLDER}", "{Folder}"},
        {"image/png", "http://h/file.", "tempfile.png"},
        {"IMAGE/PNG", "file.", "tempfile.png"},
        {"", "http://h/file.", "tempfile."},
        {"image/unknown", "http://h/file.", "tempfile."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypeIcons::sampleFileName(app->etx_map, c.mime, c.name), c.sample)
            << c.name << " " << c.mime;
}

TEST_F(FileTypeIconsTest, FinishedKindAnswersTheMarkWhateverTheName) {
    EXPECT_EQ(FileTypeIcons::Map_SetIcon(*app, "", "", 2, 0, 0).cacheKey(), IconOK().cacheKey());
    EXPECT_EQ(FileTypeIcons::Map_SetIcon(*app, "text/html", "http://h/a.png", 2, 16, 32).cacheKey(),
              IconOK().cacheKey());
}

TEST_F(FileTypeIconsTest, IconsComeFromTheNameAloneWithoutSampleFiles) {
    createFolders();
    app->Map_Init();
    const QString longSegment = "http://h/" + QString(300, u'x') + ".y";
    for (const QString& name :
         {QString("http://h/a.png"), QString("http://h/dir/"), QString("http://h/{Folder}"),
          QString("http://h/article/12345"), longSegment}) {
        const QIcon icon = FileTypeIcons::Map_SetIcon(*app, "", name, 1, 0, 16);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
        EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    }
    EXPECT_TRUE(
        QDir(app->Folder_Icons).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST_F(FileTypeIconsTest, WithoutIconsFolderNoPictureAndOneReport) {
    createFolders();
    app->Folder_Icons.clear();
    EXPECT_TRUE(FileTypeIcons::Map_SetIcon(*app, "", "http://h/a.png", 0, 0, 16).isNull());
    const QStringList log = errorLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith("[Main] Map_SetIcon (method) - Nil Object Exception"));
}

TEST_F(FileTypeIconsTest, BundledGenericIconIsThereWithoutATheme) {
    EXPECT_EQ(FileTypeIcons::genericPixmap(16).size(), QSize(16, 16));
    EXPECT_EQ(FileTypeIcons::genericPixmap(32).size(), QSize(32, 32));
    EXPECT_GT(FileTypeIcons::genericPixmap(32).toImage().pixelColor(16, 16).alpha(), 0);
}

} // namespace

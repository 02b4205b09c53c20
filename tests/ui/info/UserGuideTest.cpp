// Finding the user guide: the help pages per language, the manuals in the documentation folder and
// beside the application, names in either Unicode form, the executable's folder before an install's
// data folder, and the guide that the build puts beside the executable.
#include "ui/info/UserGuide.h"
#include "app/AppServices.h"
#include "app/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The temporary folder plays the application folder. Tests fill it with empty files, since the
// lookup goes by names and existence, and compare the path it returns relative to that folder.
class UserGuideTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(app.isValid()); }
    void make(const QString& relative) {
        // The parent folders come first, because opening a file for writing does not create them.
        const QString path = app.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << relative.toStdString();
    }
    // The guide found for a language code, relative to the application folder ("" for none).
    QString found(const QString& code) const {
        // The table supplies the manual's folder and file name for the language, while the code
        // itself goes to find() separately to select the help pages.
        const UserGuide::Manual m = UserGuide::manualFor(code);
        const QString path = UserGuide::find(app.path(), code, "Documentation", m.folder, m.file);
        return path.isEmpty() ? QString() : QDir(app.path()).relativeFilePath(path);
    }
    QTemporaryDir app;
};

// The two spellings look the same but differ as strings: here a plain c is followed by the
// combining cedilla U+0327, below it is the single character U+00E7. A direct comparison of names
// would miss one of them.
const QString kFrench = QString::fromUtf8("Franc\u0327ais");        // decomposed, as the table holds it
const QString kFrenchComposed = QString::fromUtf8("Fran\u00e7ais"); // as another system may store it

TEST_F(UserGuideTest, LookupOrder) {
    // Most cases hold several candidates, and the expected path shows which one wins: help pages
    // before manuals, the documentation folder before the application folder, and the language's
    // own manual before the English one at the same place. An FR help folder without
    // html/index.html also rules out the English pages, so that case goes on to the French manual.
    // In the last case "../x" would lead from Components/Help to the existing Components/x, yet
    // the English pages are expected.
    const struct {
        const char* what;
        QStringList files;
        const char* code;
        QString expected;
    } cases[] = {
        {"nothing anywhere", {}, "FR", ""},
        {"help pages of the language, whatever the documentation holds",
         {"Components/Help/FR/html/index.html", "Components/Help/us/html/index.html",
          "Documentation/" + kFrench + "/Manuel.rtfd"},
         "FR", "Components/Help/FR/html/index.html"},
        {"English help pages when the language has no folder",
         {"Components/Help/us/html/index.html"}, "FR", "Components/Help/us/html/index.html"},
        {"a language folder without pages ends the first step",
         {"Components/Help/FR/readme.txt", "Components/Help/us/html/index.html",
          "Documentation/" + kFrench + "/Manuel.rtfd"},
         "FR", "Documentation/" + kFrench + "/Manuel.rtfd"},
        {"the English manual at the top of the documentation folder",
         {"Documentation/" + kFrench + "/other.txt", "Documentation/User Guide.rtfd"}, "FR",
         "Documentation/User Guide.rtfd"},
        {"the language's manual at the top of the documentation folder",
         {"Documentation/Manuel.rtfd", "Documentation/User Guide.rtfd"}, "FR", "Documentation/Manuel.rtfd"},
        {"the manual beside the application", {"Manuel.rtfd", "User Guide.rtfd"}, "FR", "Manuel.rtfd"},
        {"the English manual beside the application", {"User Guide.rtfd"}, "FR", "User Guide.rtfd"},
        {"a name stored composed is found", {"Documentation/" + kFrenchComposed + "/Manuel.rtfd"}, "FR",
         "Documentation/" + kFrenchComposed + "/Manuel.rtfd"},
        {"Japanese manual", {QString::fromUtf8("Documentation/\u65e5\u672c\u8a9e/\u30e6\u30fc\u30b6\u30fc\u30ac\u30a4\u30c9.pdf")},
         "JP", QString::fromUtf8("Documentation/\u65e5\u672c\u8a9e/\u30e6\u30fc\u30b6\u30fc\u30ac\u30a4\u30c9.pdf")},
        {"a code without a row: its own help folder",
         {"Components/Help/XX/html/index.html", "Documentation/English/User Guide.rtfd"}, "XX",
         "Components/Help/XX/html/index.html"},
        {"a code without a row: the English manual", {"Documentation/English/User Guide.rtfd"}, "XX",
         "Documentation/English/User Guide.rtfd"},
        {"a code that is no plain code names no folder",
         {"Components/Help/us/html/index.html", "Components/x/html/index.html"}, "../x",
         "Components/Help/us/html/index.html"},
    };
    for (const auto& c : cases) {
        // Files of an earlier case could win the lookup, so each case starts from an empty folder.
        QDir(app.path()).removeRecursively();
        QDir().mkpath(app.path());
        for (const QString& f : c.files)
            make(f);
        EXPECT_EQ(found(c.code), c.expected) << c.what;
    }
}

TEST_F(UserGuideTest, TheExecutablesFolderComesFirstThenTheInstalledDataFolder) {
    const QString html = "Components/Help/us/html/index.html";
    const QString manual = "Documentation/English/User Guide.rtfd";
    // The root holds bin and share side by side, as in an install. The whole lookup runs on bin
    // before the data folder is considered, so even User Guide.rtfd, the last choice within a
    // folder, beats the help pages under share/harvelon.
    const struct {
        const char* what;
        QStringList files;
        QString expected;
    } cases[] = {
        {"nothing anywhere", {}, ""},
        {"an install: the data folder beside bin", {"share/harvelon/" + html}, "share/harvelon/" + html},
        {"a manual in the data folder", {"share/harvelon/" + manual}, "share/harvelon/" + manual},
        {"a build folder: beside the executable, before any data folder",
         {"bin/" + html, "share/harvelon/" + html},
         "bin/" + html},
        {"any guide beside the executable wins",
         {"bin/User Guide.rtfd", "share/harvelon/" + html},
         "bin/User Guide.rtfd"},
        {"another program's data folder is not ours", {"share/other/" + html}, ""},
    };
    for (const auto& c : cases) {
        QDir(app.path()).removeRecursively();
        // The executable's folder exists in every case, also when the guide lies only under share
        // or nowhere.
        QDir().mkpath(app.filePath("bin"));
        for (const QString& f : c.files)
            make(f);
        const UserGuide::Manual m = UserGuide::manualFor("US");
        const QString path =
            UserGuide::findForExecutable(app.filePath("bin"), "US", "Documentation", m.folder, m.file);
        // Relative to the root and not to bin, so the expected value tells which of the two places
        // supplied the guide.
        EXPECT_EQ(path.isEmpty() ? QString() : QDir(app.path()).relativeFilePath(path), c.expected) << c.what;
    }
}

TEST_F(UserGuideTest, TheBuildPutsTheGuideWhereHelpFindsIt) {
    // The test programs lie one folder below the application in the build.
    const QString appFolder = QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
    // Needs the finished build: the program must lie in the parent of the test's own folder, with
    // its help pages already copied beside it.
    ASSERT_TRUE(QFile::exists(appFolder + "/harvelon")) << "run from the build folder";
    const UserGuide::Manual m = UserGuide::manualFor("US");
    const QString guide = UserGuide::find(appFolder, "US", "Documentation", m.folder, m.file);
    EXPECT_EQ(guide, appFolder + "/Components/Help/us/html/index.html");
    QFile page(guide);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // Looks for the id attributes as plain text, so the page must write them exactly like this,
    // with double quotes.
    for (const char* section : {"id=\"start\"", "id=\"types\"", "id=\"prefs\"", "id=\"lists\"", "id=\"logs\"",
                                "id=\"trouble\""})
        EXPECT_TRUE(html.contains(section)) << section;

    // Nothing lies beside the test program itself: Help opens nothing and logs nothing.
    QList<QUrl> opened;
    // Records the address and reports success, so no browser starts and a wrongly found guide
    // would appear in the list.
    AppServices::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    App()->Help_Show();
    // The opener refers to the local list, so it has to be removed before the test returns.
    AppServices::setUrlOpener({});
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace

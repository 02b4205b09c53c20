// The preferences folder and the support tree, in a sandbox home.

#include "support/SettingsFixture.h"

#include <QFileInfo>

namespace {

const QStringList kSupportFolders = {"Connection Logs", "Cookies",          "Contents",
                                     "Links",           "E-mail addresses", "Temporary Files",
                                     "Icons",           "Error Logs",       "Old files"};

class PrefsFoldersTest : public SettingsTest {
protected:
    QString supportBase() const { return folders.appData + "/Quorvix/Harvelon"; }
    QStringList fields() const {
        return {app->Folder_ConnectionLogs, app->Folder_Cookies,   app->Folder_Contents,
                app->Folder_Links,          app->Folder_Emails,    app->Folder_TemporaryFiles,
                app->Folder_Icons,          app->Folder_ErrorLogs, app->Folder_Trash};
    }
};

TEST_F(PrefsFoldersTest, FirstAndSecondStart) {
    // A fresh account may not even have its special folders yet.
    QDir(folders.preferences).removeRecursively();
    QDir(folders.appData).removeRecursively();
    createFolders();

    EXPECT_EQ(app->Folder_Prefs, folders.preferences + "/Quorvix/Harvelon");
    EXPECT_TRUE(QFileInfo(app->Folder_Prefs).isDir());
    EXPECT_TRUE(QDir(app->Folder_Prefs).isEmpty()); // the settings file lies here, no subfolder
    QStringList expected;
    for (const QString& name : kSupportFolders)
        expected << supportBase() + '/' + name;
    EXPECT_EQ(fields(), expected);
    for (const QString& f : fields())
        EXPECT_TRUE(QFileInfo(f).isDir()) << f.toStdString();
    // The crawl's logs, the bodies on their way to them and the error logs are the user's alone.
    const QFileDevice::Permissions groupOrOthers(0x0077);
    for (const QString& f :
         {app->Folder_ConnectionLogs, app->Folder_Cookies, app->Folder_Contents, app->Folder_Links,
          app->Folder_Emails, app->Folder_TemporaryFiles, app->Folder_ErrorLogs}) {
        EXPECT_EQ(QFileInfo(f).permissions() & groupOrOthers, QFileDevice::Permissions()) << f.toStdString();
        EXPECT_TRUE(QFileInfo(f).permissions() & QFileDevice::WriteOwner) << f.toStdString();
    }

    // The next start finds everything in place, creates nothing and reports nothing.
    const QDateTime stamp = QFileInfo(supportBase()).lastModified();
    app = std::make_unique<AppSettings>();
    createFolders();
    EXPECT_EQ(fields(), expected);
    EXPECT_EQ(QFileInfo(supportBase()).lastModified(), stamp);
    EXPECT_TRUE(errorLog().isEmpty());

    // A log folder an earlier version left open to everyone is closed at the next start; the others keep
    // the user's usual access.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(app->Folder_ErrorLogs, open));
    ASSERT_TRUE(QFile::setPermissions(app->Folder_Icons, open));
    app = std::make_unique<AppSettings>();
    createFolders();
    EXPECT_EQ(QFileInfo(app->Folder_ErrorLogs).permissions() & groupOrOthers, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(app->Folder_Icons).permissions() & groupOrOthers, open & groupOrOthers);
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST_F(PrefsFoldersTest, OldTreeAmongTheDocumentsIsMovedOnce) {
    const QString oldTree = folders.documents + "/Quorvix/Harvelon";
    QDir().mkpath(oldTree + "/Error Logs");
    writeFile(oldTree + "/Error Logs/Error Log 2020-01-01.log", "old line\n");
    createFolders();

    EXPECT_FALSE(QFileInfo::exists(oldTree));
    EXPECT_TRUE(QFileInfo(folders.documents + "/Quorvix").isDir());
    EXPECT_EQ(readFile(app->Folder_ErrorLogs + "/Error Log 2020-01-01.log"), "old line\n");
    EXPECT_TRUE(QFileInfo(app->Folder_Icons).isDir());
}

TEST_F(PrefsFoldersTest, NothingIsMergedOrMovedWithoutAnOldTree) {
    // Both trees: the old one is left untouched.
    const QString oldTree = folders.documents + "/Quorvix/Harvelon";
    QDir().mkpath(oldTree + "/Links");
    QDir().mkpath(supportBase());
    createFolders();
    EXPECT_TRUE(QFileInfo(oldTree + "/Links").isDir());

    // The documents' maker folder alone: nothing to move.
    QDir(folders.documents + "/Quorvix").removeRecursively();
    QDir(folders.appData).removeRecursively();
    QDir().mkpath(folders.documents + "/Quorvix");
    app = std::make_unique<AppSettings>();
    createFolders();
    EXPECT_TRUE(QFileInfo(app->Folder_Links).isDir());
    EXPECT_TRUE(QDir(folders.documents + "/Quorvix").isEmpty());
}

TEST_F(PrefsFoldersTest, FileInPlaceOfAFolderIsReported) {
    QDir().mkpath(supportBase());
    writeFile(supportBase() + "/Icons", "not a folder");
    createFolders();
    EXPECT_EQ(app->Folder_Icons, supportBase() + "/Icons");
    EXPECT_TRUE(QFileInfo(app->Folder_Icons).isFile());
    const QStringList log = errorLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[Main] Prefs_CreateFolders (method) - I/O Exception: "));
    EXPECT_TRUE(log[0].contains("Icons is not a folder"));
}

TEST_F(PrefsFoldersTest, FolderThatCannotBeMadeIsReported) {
    // A file where the maker folder should be: nothing below it can be created.
    writeFile(folders.preferences + "/Quorvix", "");
    createFolders();
    EXPECT_EQ(app->Folder_Prefs, folders.preferences + "/Quorvix/Harvelon");
    EXPECT_TRUE(QFileInfo(app->Folder_ErrorLogs).isDir()); // the support tree is made all the same
    const QStringList log = errorLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains("Quorvix is not a folder"));
    EXPECT_TRUE(log[1].contains("cannot create folder " + folders.preferences + "/Quorvix/Harvelon"));
}

TEST_F(PrefsFoldersTest, MissingSpecialFolderIsANilObject) {
    SettingsStore::Folders none = folders;
    none.preferences.clear();
    SettingsStore::setFolders(none);
    createFolders();
    EXPECT_TRUE(app->Folder_Prefs.isEmpty());
    EXPECT_TRUE(app->Folder_ErrorLogs.isEmpty());
}

} // namespace

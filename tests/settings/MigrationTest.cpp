// Conversion of an older version's settings file and log folders.

#include "support/SettingsFixture.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Runs Prefs_CopyOldFiles over old settings and log folders laid out by each test, and checks
// where everything ends up. Contents are copied to the current places, and the old item is then
// moved into Folder_Trash. RecordingProgress takes the place of the progress window and turns each
// call into a line of text, so the order of calls can be compared as a list. The fixture must
// register it before the conversion runs, and keeps a share of it to read the events afterwards.
class RecordingProgress : public SettingsStore::ProgressReporter {
public:
    void show() override { events << "show"; }
    void setStatus(const QString& text) override { events << "status " + text; }
    void setMaximum(int maximum) override { events << QStringLiteral("max %1").arg(maximum); }
    // The number is written in its shortest form, so 3.0 becomes "value 3" and matches the texts
    // built by opened().
    void setValue(double value) override { events << QStringLiteral("value %1").arg(value); }
    void close() override {
        events << "close";
        // The hook runs after the event is noted, and is optional: calling an empty std::function
        // would throw.
        if (onClose) onClose();
    }
    QStringList events;
    std::function<void()> onClose;
};

class MigrationTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // A new recorder for each test, so no events carry over from the one before.
        progress = std::make_shared<RecordingProgress>();
        SettingsStore::setProgressReporter(progress);
        createFolders();
    }
    // The old file has its own name and place, apart from prefsFile(), so both can exist at once.
    QString oldPrefs() const { return folders.preferences + "/Harvelon Preferences"; }
    QString beside(const QString& name) const { return folders.applicationDir + '/' + name; }
    QString trash(const QString& name) const { return app->Folder_Trash + '/' + name; }
    // The events of one whole run. The bar has four places: 1 for settings, 2 for connection logs,
    // 3 for contents logs and 4 for error logs. For example, opened(3, {"4"}) gives show, the
    // status, value 3, max 4, value 4, close.
    QStringList opened(double start, QStringList values) const {
        QStringList e{"show", "status Updating Preferences...", QStringLiteral("value %1").arg(start),
                      "max 4"};
        for (const QString& v : values)
            e << "value " + v;
        return e << "close";
    }

    std::shared_ptr<RecordingProgress> progress;
};

// CR, CRLF and LF line ends are mixed and the last line has none, so a copy that tidied line ends
// would differ from this.
const QByteArray kOldSettings = "FileVersion=\t1\rConnections=\t3\r\nTimeOut=\t5\nUserAgent=\tOld agent";

TEST_F(MigrationTest, NothingToDoShowsNothing) {
    app->Prefs_CopyOldFiles();
    EXPECT_TRUE(progress->events.isEmpty());
    EXPECT_TRUE(QDir(app->Folder_Trash).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));
}

TEST_F(MigrationTest, OldSettingsFileIsConvertedAsItIsAndMovedAside) {
    writeFile(oldPrefs(), kOldSettings);
    app->Prefs_CopyOldFiles();
    EXPECT_EQ(readFile(prefsFile()), kOldSettings);
    // The mask 0x0077 picks the permission bits of the group and of others; none may be set.
    EXPECT_EQ(QFileInfo(prefsFile()).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(oldPrefs()));
    EXPECT_EQ(readFile(trash("Harvelon Preferences")), kOldSettings);
    EXPECT_EQ(progress->events, opened(0, {"1"}));

    // The reader then takes the converted file as its own.
    app->Prefs_Load();
    // The default is 6, so 3 shows that the value came from the converted file.
    EXPECT_EQ(app->Prefs_Connections, 3);
    EXPECT_EQ(app->Prefs_UserAgent, "Old agent");
}

// With a current file present, the old one is neither copied nor moved, and no window opens.
TEST_F(MigrationTest, BothSettingsFilesAreLeftAlone) {
    writeFile(oldPrefs(), kOldSettings);
    writeFile(prefsFile(), "Connections=\t9\n");
    app->Prefs_CopyOldFiles();
    EXPECT_EQ(readFile(prefsFile()), "Connections=\t9\n");
    EXPECT_TRUE(QFileInfo::exists(oldPrefs()));
    EXPECT_TRUE(progress->events.isEmpty());
}

// With error logs as the sole item, the three earlier places count as passed and the bar opens at
// 3.
TEST_F(MigrationTest, ErrorLogsAloneStartTheBarAtThree) {
    QDir().mkpath(beside("Error Logs"));
    writeFile(beside("Error Logs") + "/old.log", "line\r\n");
    app->Prefs_CopyOldFiles();
    EXPECT_EQ(readFile(app->Folder_ErrorLogs + "/old.log"), "line\r\n");
    EXPECT_TRUE(QFileInfo(trash("Error Logs") + "/old.log").isFile());
    EXPECT_FALSE(QFileInfo::exists(beside("Error Logs")));
    EXPECT_EQ(progress->events, opened(3, {"4"}));
}

TEST_F(MigrationTest, SettingsAndContentsLogsAdvanceTheBarPerStep) {
    writeFile(oldPrefs(), kOldSettings);
    QDir().mkpath(beside("Contents Logs")); // empty: still moved, and the bar advances
    app->Prefs_CopyOldFiles();
    // No connection logs exist, so the bar goes from 1 straight to 3.
    EXPECT_EQ(progress->events, opened(0, {"1", "3"}));
    EXPECT_TRUE(QFileInfo(trash("Contents Logs")).isDir());
}

TEST_F(MigrationTest, LogFolderKeepsExistingFilesAndTakesOnlyPlainVisibleOnes) {
    const QString old = beside("Connection Logs");
    QDir().mkpath(old + "/sub");
    writeFile(old + "/a.log", "new text");
    writeFile(old + "/kept.log", "old text");
    writeFile(old + "/.hidden", "hidden");
    // The link's target is an ordinary readable file, so being a link is the one reason for not
    // copying it.
    writeFile(folders.applicationDir + "/outside.txt", "outside");
    QFile::link(folders.applicationDir + "/outside.txt", old + "/link.log");
    writeFile(app->Folder_ConnectionLogs + "/kept.log", "current text");

    app->Prefs_CopyOldFiles();
    EXPECT_EQ(readFile(app->Folder_ConnectionLogs + "/a.log"), "new text");
    EXPECT_EQ(readFile(app->Folder_ConnectionLogs + "/kept.log"), "current text");
    // Hidden entries and folders are listed too, so a copied .hidden, sub or link.log would show
    // up here.
    EXPECT_EQ(
        QDir(app->Folder_ConnectionLogs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"a.log", "kept.log"}));
    // Everything moved with the folder, the link as a link.
    const QString moved = trash("Connection Logs");
    EXPECT_TRUE(QFileInfo(moved + "/sub").isDir());
    EXPECT_EQ(readFile(moved + "/.hidden"), "hidden");
    EXPECT_TRUE(QFileInfo(moved + "/link.log").isSymLink());
}

TEST_F(MigrationTest, NameTakenInOldFilesGetsAFreeName) {
    // The names are taken beforehand, so the moved items get " 2" added. The second log folder is
    // not merged into the first, and the earlier settings file is not overwritten.
    QDir().mkpath(trash("Error Logs"));
    writeFile(trash("Error Logs") + "/earlier.log", "earlier");
    writeFile(trash("Harvelon Preferences"), "earlier settings");
    writeFile(oldPrefs(), kOldSettings);
    QDir().mkpath(beside("Error Logs"));
    writeFile(beside("Error Logs") + "/b.log", "b");

    app->Prefs_CopyOldFiles();
    EXPECT_EQ(readFile(trash("Error Logs") + "/earlier.log"), "earlier");
    EXPECT_EQ(readFile(trash("Error Logs 2") + "/b.log"), "b");
    EXPECT_EQ(readFile(trash("Harvelon Preferences")), "earlier settings");
    EXPECT_EQ(readFile(trash("Harvelon Preferences 2")), kOldSettings);
    EXPECT_FALSE(QFileInfo::exists(beside("Error Logs")));
}

TEST_F(MigrationTest, FoldersOthersCanWriteOrLinksAreNotRead) {
    QDir().mkpath(beside("Contents Logs"));
    writeFile(beside("Contents Logs") + "/planted.log", "planted");
    // 0x7777 lets everyone write to the folder. Such a folder is skipped whole: its files are not
    // copied and it stays where it was.
    QFile::setPermissions(beside("Contents Logs"), QFileDevice::Permissions(0x7777));
    QDir().mkpath(folders.applicationDir + "/elsewhere");
    writeFile(folders.applicationDir + "/elsewhere/x.log", "x");
    QFile::link(folders.applicationDir + "/elsewhere", beside("Error Logs"));

    app->Prefs_CopyOldFiles();
    EXPECT_FALSE(QFileInfo::exists(app->Folder_Contents + "/planted.log"));
    EXPECT_TRUE(QFileInfo::exists(beside("Contents Logs") + "/planted.log"));
    EXPECT_FALSE(QFileInfo::exists(app->Folder_ErrorLogs + "/x.log"));
    EXPECT_TRUE(QFileInfo(beside("Error Logs")).isSymLink());
    // Skipped items do not count as work, so no window opens.
    EXPECT_TRUE(progress->events.isEmpty());
}

TEST_F(MigrationTest, MissingOldFilesFolderStopsAfterTheConversion) {
    writeFile(oldPrefs(), kOldSettings);
    app->Folder_Trash.clear();
    // Starts at -1 so that a close that never happened is not taken for one with an empty log.
    qsizetype logLinesAtClose = -1;
    progress->onClose = [&] { logLinesAtClose = errorLog().size(); };
    app->Prefs_CopyOldFiles();
    EXPECT_EQ(readFile(prefsFile()), kOldSettings);
    // The copy was made before the move failed, so both files now exist.
    EXPECT_TRUE(QFileInfo::exists(oldPrefs()));
    EXPECT_EQ(progress->events.last(), "close");
    EXPECT_EQ(logLinesAtClose, 0); // the window is gone before the report
    const QStringList log = errorLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith("[Main] Prefs_CopyOldFiles (method) - Nil Object Exception"));

    // The next start finds the converted file and leaves the old one.
    progress->events.clear();
    app->Prefs_CopyOldFiles();
    EXPECT_TRUE(progress->events.isEmpty());
}

// A file that cannot be written is reported and its old item stays for the next start; nothing
// half-written is left behind, and the other items are still converted.
TEST_F(MigrationTest, FailedWriteKeepsTheOldItemInPlace) {
    // 8192 bytes cannot be written under the limit of 4096, while "small" and the error log's
    // lines fit.
    const QByteArray big(8192, 'x');
    writeFile(oldPrefs(), big);
    QDir().mkpath(beside("Connection Logs"));
    writeFile(beside("Connection Logs") + "/big.log", big);
    QDir().mkpath(beside("Error Logs"));
    writeFile(beside("Error Logs") + "/small.log", "small");
    {
        // The limit lasts for this block, so it covers the conversion and nothing after it.
        const FileSizeLimit limit(4096);
        app->Prefs_CopyOldFiles();
    }
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));
    EXPECT_EQ(readFile(oldPrefs()), big);
    EXPECT_FALSE(QFileInfo::exists(app->Folder_ConnectionLogs + "/big.log"));
    EXPECT_EQ(readFile(beside("Connection Logs") + "/big.log"), big);
    // Hidden files are included, so a leftover temporary file would be found as well.
    EXPECT_TRUE(QDir(app->Folder_Prefs).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(app->Folder_ConnectionLogs).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(readFile(app->Folder_ErrorLogs + "/small.log"), "small");
    EXPECT_FALSE(QFileInfo::exists(beside("Error Logs")));
    // The bar advances for failed steps too: 1 and 2 failed, 3 had nothing to do, 4 succeeded.
    EXPECT_EQ(progress->events, opened(0, {"1", "2", "4"}));
    const QStringList log = errorLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains("[Main] Prefs_CopyOldFiles (method) - I/O Exception: cannot write"));
    EXPECT_TRUE(log[1].contains("big.log"));
}

} // namespace

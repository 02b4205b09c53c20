// The settings file: writing, the first run, the reading rules, the proxy password and failures.

#include "support/SettingsFixture.h"

#include "settings/PrefsFile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

namespace {

// Tests Prefs_Load and Prefs_Save through real files, with a test credential store, secrets,
// holding the proxy password. A test writes bytes or sets fields, loads or saves, and then checks
// the fields, the file's bytes and the error log. Folders have to be created before either call,
// and the password arrives or is stored when answerStore() lets the store reply, so checks of it
// come after that call. restart() swaps in a new settings object over the same folders and store,
// which shows what really survives from one run to the next.
QStringList linesOf(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    // A closing line break leaves one empty piece after it: "a\nb\n" splits into a, b and an empty
    // text. Dropping that piece makes the size the number of lines; a blank line elsewhere is
    // kept.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Every integer setting the file keeps, with the key that holds it.
struct IntField {
    // A pointer to a member, so one loop can set or compare the field on whichever AppSettings
    // object it is given.
    qint64 AppSettings::*field;
    // Used to name the setting when a comparison fails.
    const char* key;
};
// The order matters to the save and load test, which hands out values along this table and expects
// the first entry to get 4. A new integer setting needs a row here to be covered.
const IntField kIntFields[] = {
    {&AppSettings::Prefs_CheckForUpdatesAtLaunch, "CheckForUpdatesAtLaunch="},
    {&AppSettings::Prefs_LastUpdateCheckDate, "LastUpdateCheckDate="},
    {&AppSettings::Prefs_Window_Left, "WindowLeft="},
    {&AppSettings::Prefs_Window_Top, "WindowTop="},
    {&AppSettings::Prefs_Window_Height, "WindowHeight="},
    {&AppSettings::Prefs_Window_Width, "WindowWidth="},
    {&AppSettings::Prefs_KnowledgeBaseWindow_Top, "KnowledgeBaseWindow_Top="},
    {&AppSettings::Prefs_KnowledgeBaseWindow_Left, "KnowledgeBaseWindow_Left="},
    {&AppSettings::Prefs_KnowledgeBaseWindow_Width, "KnowledgeBaseWindow_Width="},
    {&AppSettings::Prefs_KnowledgeBaseWindow_Height, "KnowledgeBaseWindow_Height="},
    {&AppSettings::Prefs_KnowledgeBaseWindow_Splitter_Top, "KnowledgeBaseWindow_Splitter_Top="},
    {&AppSettings::Prefs_ListWindow_Left, "ListWindowLeft="},
    {&AppSettings::Prefs_ListWindow_Top, "ListWindowTop="},
    {&AppSettings::Prefs_ListWindow_Height, "ListWindowHeight="},
    {&AppSettings::Prefs_ListWindow_Width, "ListWindowWidth="},
    {&AppSettings::Prefs_ListWindow_ListSortColumn, "ListWindowListSortColumn="},
    {&AppSettings::Prefs_ListWindow_ListSortDirection, "ListWindowListSortDirection="},
    {&AppSettings::Prefs_DephLevel, "Deph_Level="},
    {&AppSettings::Prefs_ExtractLinks, "ExtractLinks="},
    {&AppSettings::Prefs_External_Links, "External_Links="},
    {&AppSettings::Prefs_Relink, "Re-link="},
    {&AppSettings::Prefs_Bandwidth, "Bandwidth="},
    {&AppSettings::Prefs_OnlyDeeperURLs, "Deeper_URLs_Only="},
    {&AppSettings::Prefs_Connections, "Connections="},
    {&AppSettings::Prefs_TimeOut, "TimeOut="},
    {&AppSettings::Prefs_UseProxy, "UseProxy="},
    {&AppSettings::Prefs_ProxyPort, "ProxyPort="},
    {&AppSettings::Prefs_FileSize1, "FileSize1="},
    {&AppSettings::Prefs_FileSize1Rule, "FileSize1Rule="},
    {&AppSettings::Prefs_FileSize1Size, "FileSize1Size="},
    {&AppSettings::Prefs_FileSize1Unit, "FileSize1Unit="},
    {&AppSettings::Prefs_FileSize2, "FileSize2="},
    {&AppSettings::Prefs_FileSize2Rule, "FileSize2Rule="},
    {&AppSettings::Prefs_FileSize2Size, "FileSize2Size="},
    {&AppSettings::Prefs_FileSize2Unit, "FileSize2Unit="},
    {&AppSettings::Prefs_RebuildHierarchy, "RebuildHierarchy="},
    {&AppSettings::Prefs_FileHandling, "FileHandling="},
    {&AppSettings::Prefs_LogTransactions, "LogTransactions="},
    {&AppSettings::Prefs_LogURLs, "LogURLs="},
    {&AppSettings::Prefs_LogCookies, "LogCookies="},
    {&AppSettings::Prefs_LogEmails, "LogEmails="},
    {&AppSettings::Prefs_LogAllContents, "LogAllContents="},
    {&AppSettings::Prefs_LogDebugInfo, "LogDebugInfo="},
};

// Adds the two ways most tests begin a run: restart() for a new settings object, and loadFrom()
// for a load from given bytes with the store's answer delivered. The folders and secrets outlive
// both, so a file or password from before is still there afterwards.
class PrefsFileTest : public SettingsTest {
protected:
    // A new application object over the same folders, as at the next start.
    void restart() {
        app = std::make_unique<AppSettings>();
        // These values live outside AppSettings, so a new object does not clear them. Without the
        // reset, a value left in memory would pass for one read from the file.
        qvReview::LaunchCount = 0;
        qvReview::Reviewed = false;
        qvReview::Review_Title.clear();
        qvReview::Review_Text.clear();
        // The new object needs its folders and icon numbers before Prefs_Load: with Folder_Prefs
        // empty, loading stops with a Nil Object Exception.
        createFolders();
        setIconNumbers();
    }
    // Starts with a settings file of exactly these bytes.
    void loadFrom(const QByteArray& bytes) {
        createFolders();
        writeFile(prefsFile(), bytes);
        // Prefs_Load just asks the store for the password; answerStore() delivers the reply. Tests
        // that look at the time in between do these steps themselves.
        app->Prefs_Load();
        answerStore();
    }
};

// With no settings file, Prefs_Load writes one and then reads it. This first file has 45 single
// lines, not the 54 of a later save: the four launch and review lines and the five
// KnowledgeBaseWindow lines are missing.
TEST_F(PrefsFileTest, FirstRunWritesDefaultsAndTheBuiltInMapThenReadsThemBack) {
    createFolders();
    setIconNumbers();
    app->Prefs_Load();

    // The default download folder depends on the account running the test, so it is built here and
    // not written out.
    const QString kHome = QDir::homePath();
    const QStringList expectedSingles = {"FileVersion=\t1",
                                         "CheckForUpdatesAtLaunch=\t-1",
                                         "LastUpdateCheckDate=\t0",
                                         "WindowLeft=\t0",
                                         "WindowTop=\t0",
                                         "WindowHeight=\t0",
                                         "WindowWidth=\t0",
                                         "ListWindowLeft=\t0",
                                         "ListWindowTop=\t0",
                                         "ListWindowHeight=\t0",
                                         "ListWindowWidth=\t0",
                                         "ListWindowListColumnWidths=\t",
                                         "ListWindowListSortColumn=\t0",
                                         "ListWindowListSortDirection=\t0",
                                         "Deph_Level=\t0",
                                         "Download_Path=\t" + kHome + "/Downloads",
                                         "ExtractLinks=\t0",
                                         "External_Links=\t0",
                                         "Re-link=\t1",
                                         "Bandwidth=\t250",
                                         "Deeper_URLs_Only=\t0",
                                         "Connections=\t6",
                                         "UserAgent=\tMozilla/3.0 (Macintosh; I; PPC)",
                                         "TimeOut=\t10",
                                         "UseProxy=\t0",
                                         "ProxyServer=\t",
                                         "ProxyPort=\t0",
                                         "ProxyUserID=\t",
                                         "ProxyPassword=\t",
                                         "FileSize1=\t0",
                                         "FileSize1Rule=\t3",
                                         "FileSize1Size=\t200",
                                         "FileSize1Unit=\t1",
                                         "FileSize2=\t0",
                                         "FileSize2Rule=\t1",
                                         "FileSize2Size=\t1",
                                         "FileSize2Unit=\t2",
                                         "RebuildHierarchy=\t1",
                                         "FileHandling=\t1",
                                         "LogTransactions=\t1",
                                         "LogURLs=\t0",
                                         "LogCookies=\t0",
                                         "LogEmails=\t0",
                                         "LogAllContents=\t0",
                                         "LogDebugInfo=\t0"};
    const QByteArray bytes = readFile(prefsFile());
    ASSERT_TRUE(bytes.endsWith('\n'));
    const QStringList lines = linesOf(bytes);
    // 45 single lines and 101 map rows make 146. The fixed indexes below rely on this.
    ASSERT_EQ(lines.size(), expectedSingles.size() + 101);
    EXPECT_EQ(lines.mid(0, expectedSingles.size()), expectedSingles);
    // Index 45 is the first line after the singles, so it holds row 1 of the map.
    EXPECT_EQ(lines.at(45),
              "/Etx_Map_entry=\tQuicktime Movie File\tvideo/quicktime\t.mov\tmov\tMooV\tTVOD\t1\t0\t630");
    EXPECT_EQ(lines.last(),
              "/Etx_Map_entry=\tDynamic Link Library\tapplication/octet-stream\t.dll\tdll\t\t\t1\t0\t640");
    // Nine tabs: one after the key and eight between the nine cells. Empty cells keep their tabs,
    // as in the .dll row.
    for (const QString& l : lines.mid(45))
        EXPECT_EQ(l.count(u'\t'), 9) << l.toStdString();

    // The map is read back from the new file exactly once; the file is private to the user.
    EXPECT_EQ(app->etx_map.rowBound(), 101);
    // Row 101 is still .dll: reading the file back did not add its rows to a map already built in
    // memory.
    EXPECT_EQ(app->etx_map.at(101, 3), ".dll");
    EXPECT_EQ(QFileInfo(prefsFile()).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(app->Prefs_Loaded);
    // No line of the file holds this limit; it comes from the defaults.
    EXPECT_EQ(app->Prefs_HistoryMaximun, 25);
}

TEST_F(PrefsFileTest, EverySettingAndListSurvivesSaveAndLoad) {
    // Loading comes first because a save before any load does not go through over an existing
    // file. The map is then emptied so that the file holds just the two rows added below.
    createFolders();
    app->Prefs_Load();
    app->etx_map.redim(0, 0);

    // Values rise by 7 from 4, giving 4, 11, 18 and so on, so two settings with swapped keys would
    // show. Bandwidth gets 151, which avoids 1, a value that reads back as 250.
    qint64 v = -3;
    for (const IntField& f : kIntFields)
        (*app).*f.field = (v += 7);
    app->Prefs_ListWindow_ListColumnWidths = "120,*,0";
    // The equals sign and blank show that a value ends at a tab and at nothing else in the line.
    app->Prefs_Download_Path = "/data/My Sites=new";
    // The text is written in two pieces because \x takes every hex digit that follows; joined, the
    // d and a of "data" would become part of the escape.
    app->Prefs_Download_Bookmark = "bookmark\x01"
                                   "data";
    app->Prefs_UserAgent = "Agent/1.0 (X; Ü)";
    app->Prefs_ProxyServer = "proxy.example";
    app->Prefs_ProxyUserID = "user name";
    app->Prefs_ProxyPassword = "s3cret=";
    qvReview::LaunchCount = 12;
    qvReview::Reviewed = true;
    qvReview::Review_Title = "Good";
    // A line break and a tab would split a plain line. They survive here because this field is
    // written as base64.
    qvReview::Review_Text = "Line one\nline two\ttabbed";
    app->Map_SetEntry("Page", "text/html", ".htm", "html", "", "", "1", "1", 610);
    app->Map_SetEntry("Odd", "", ".x", "", "A ", "B", "0", "0", -5);
    // Index 0 of the history is an unused blank; the addresses start at 1.
    app->Url_History = QStringList{QString(), "http://newest/", "http://older/", "http://oldest/"};
    for (const auto& rule : {QStringList{"0", "http://skip", "1"}, QStringList{"5", "", "0"}}) {
        const int r = app->Prefs_URL_Skip.appendRow();
        // Columns count from 1 and the list from 0, hence c - 1.
        for (int c = 1; c <= 3; ++c)
            app->Prefs_URL_Skip.set(r, c, rule[c - 1]);
    }
    const int r = app->Prefs_URL_List.appendRow();
    app->Prefs_URL_List.set(r, 1, "http://a/");
    app->Prefs_URL_List.set(r, 2, "List A");
    app->Prefs_URL_List.set(r, 3, "1");
    // The file keeps three columns of this list, so the fourth must come back empty.
    app->Prefs_URL_List.set(r, 4, "not kept");
    app->Prefs_URL_Skip.set(0, 1, "row zero is never written");
    app->Prefs_Save();
    // The store acts on the save's request now; before this call secrets->item would still be the
    // old one.
    answerStore();

    const QByteArray saved = readFile(prefsFile());
    // The password goes to the store, and its line in the file stays with an empty value.
    EXPECT_FALSE(saved.contains("s3cret"));
    EXPECT_FALSE(saved.contains("row zero"));
    EXPECT_TRUE(saved.contains("\nProxyPassword=\t\n"));
    EXPECT_TRUE(saved.contains("\nCheckForUpdatesAtLaunch=\t4\n"));
    EXPECT_EQ(secrets->item, QString("s3cret="));

    // The reference stays good after the move, since moving the unique_ptr hands over ownership
    // and leaves the object in place. Without old to hold it, restart() would destroy the object
    // being compared.
    const AppSettings& before = *app;
    std::unique_ptr<AppSettings> old = std::move(app);
    // Taken before restart() sets the count to 0.
    const qint64 launches = qvReview::LaunchCount;
    restart();
    app->Prefs_Load();
    answerStore();

    for (const IntField& f : kIntFields)
        EXPECT_EQ((*app).*f.field, before.*f.field) << f.key;
    EXPECT_EQ(app->Prefs_ListWindow_ListColumnWidths, before.Prefs_ListWindow_ListColumnWidths);
    EXPECT_EQ(app->Prefs_Download_Path, before.Prefs_Download_Path);
    EXPECT_EQ(app->Prefs_Download_Bookmark, before.Prefs_Download_Bookmark);
    EXPECT_EQ(app->Prefs_UserAgent, before.Prefs_UserAgent);
    EXPECT_EQ(app->Prefs_ProxyServer, before.Prefs_ProxyServer);
    EXPECT_EQ(app->Prefs_ProxyUserID, before.Prefs_ProxyUserID);
    EXPECT_EQ(app->Prefs_ProxyPassword, "s3cret=");
    EXPECT_EQ(qvReview::LaunchCount, launches);
    EXPECT_TRUE(qvReview::Reviewed);
    EXPECT_EQ(qvReview::Review_Title, "Good");
    EXPECT_EQ(qvReview::Review_Text, "Line one\nline two\ttabbed");
    EXPECT_EQ(app->etx_map, before.etx_map);
    EXPECT_EQ(app->etx_map.at(2, 9), "-5");
    EXPECT_EQ(app->Url_History, before.Url_History);
    EXPECT_EQ(app->Prefs_URL_Skip.rowBound(), 2);
    // Index 2 of a skip rule is its second column, filled from rule[1].
    EXPECT_EQ(app->Prefs_URL_Skip.at(1, 2), "http://skip");
    EXPECT_EQ(app->Prefs_URL_Skip.at(2, 1), "5");
    // Row 0 had text before the save, so a blank here confirms that it was left out.
    EXPECT_EQ(app->Prefs_URL_Skip.at(0, 1), "");
    EXPECT_EQ(app->Prefs_URL_List.rowBound(), 1);
    EXPECT_EQ(app->Prefs_URL_List.at(1, 2), "List A");
    EXPECT_EQ(app->Prefs_URL_List.at(1, 4), "");

    // Nothing changed, so a second save gives the same bytes.
    app->Prefs_Save();
    // Equal bytes mean that loading changed no value and no order. If it did, the file would drift
    // with each run.
    EXPECT_EQ(readFile(prefsFile()), saved);
}

TEST_F(PrefsFileTest, EmptyListsGiveTheFiftyFourLinesInOrder) {
    createFolders();
    app->Prefs_Load();
    // With no map, list or history rows left, what remains is the fixed part of the file that
    // other tests count as 54.
    app->etx_map.redim(0, 0);
    // An empty bookmark still gets its field, so the path's line ends in a tab. The first-run file
    // has no such tab.
    app->Prefs_Download_Bookmark.clear();
    qvReview::Review_Text = "two\nlines";
    const QString kHome = QDir::homePath();
    app->Prefs_Save();
    const QStringList lines = linesOf(readFile(prefsFile()));
    ASSERT_EQ(lines.size(), 54);
    EXPECT_EQ(lines[0], "FileVersion=\t1");
    EXPECT_EQ(lines[1], "LaunchCount=\t0");
    EXPECT_EQ(lines[2], "Reviewed=\t0");
    EXPECT_EQ(lines[3], "Review_Title=\t");
    // The base64 form of "two\nlines", which keeps the value on one line.
    EXPECT_EQ(lines[4], "Review_Text=\tdHdvCmxpbmVz");
    // The review lines and KnowledgeBaseWindow lines sit among the others, so the indexes differ
    // from those of the first-run list.
    EXPECT_EQ(lines[11], "KnowledgeBaseWindow_Top=\t0");
    EXPECT_EQ(lines[24], "Download_Path=\t" + kHome + "/Downloads\t");
    EXPECT_EQ(lines[37], "ProxyPassword=\t");
    EXPECT_EQ(lines[53], "LogDebugInfo=\t0");
}

// One settings file and what must hold after loading it. Checks on qvReview values ignore the
// argument, since those are not part of AppSettings.
struct ReadCase {
    const char* name;
    QByteArray file;
    std::function<void(const AppSettings&)> check;
};

TEST_F(PrefsFileTest, ReadingRules) {
    // A key with no tab or value reads as 0, but "Connections=9" has no tab after the key, so it
    // is not recognised and the default 6 stays. Fractions are cut towards zero: 12.9 gives 12 and
    // -1.9 gives -1. The default TimeOut is 10, so 0 for "abc" shows that a bad number replaces
    // the default.
    const ReadCase cases[] = {
        {"bandwidth 1 means 250", "Bandwidth=\t1\n",
         [](const AppSettings& m) { EXPECT_EQ(m.Prefs_Bandwidth, 250); }},
        {"bandwidth 0", "Bandwidth=\t0\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_Bandwidth, 0); }},
        {"bandwidth 2", "Bandwidth=\t2\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_Bandwidth, 2); }},
        {"key alone", "Connections=\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_Connections, 0); }},
        {"no TAB", "Connections=9\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_Connections, 6); }},
        {"any case", "connections=\t3\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_Connections, 3); }},
        {"fraction", "TimeOut=\t12.9\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_TimeOut, 12); }},
        {"negative fraction", "TimeOut=\t-1.9\n",
         [](const AppSettings& m) { EXPECT_EQ(m.Prefs_TimeOut, -1); }},
        {"not a number", "TimeOut=\tabc\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_TimeOut, 0); }},
        {"later line wins", "TimeOut=\t5\nTimeOut=\t9\n",
         [](const AppSettings& m) { EXPECT_EQ(m.Prefs_TimeOut, 9); }},
        {"extra field", "UserAgent=\tA b\tC\n",
         [](const AppSettings& m) { EXPECT_EQ(m.Prefs_UserAgent, "A b"); }},
        {"reviewed true", "Reviewed=\ttrue\n", [](const AppSettings&) { EXPECT_FALSE(qvReview::Reviewed); }},
        {"reviewed 1", "Reviewed=\t1\n", [](const AppSettings&) { EXPECT_TRUE(qvReview::Reviewed); }},
        {"file version", "FileVersion=\t7\n",
         [](const AppSettings& m) { EXPECT_EQ(m.Prefs_FileVersion, 1); }},
        {"download path and bookmark", "Download_Path=\t/x y\tYm0=\textra\n",
         [](const AppSettings& m) {
             // The second field is base64, and Ym0= decodes to "bm". The fourth field has no
             // meaning and is dropped.
             EXPECT_EQ(m.Prefs_Download_Path, "/x y");
             EXPECT_EQ(m.Prefs_Download_Bookmark, "bm");
         }},
        {"all line ends", "TimeOut=\t5\r\nConnections=\t3\rUseProxy=\t1",
         [](const AppSettings& m) {
             // CRLF, a lone CR and the end of the file each close a line. A reader that split at
             // LF alone would run the second and third settings together.
             EXPECT_EQ(m.Prefs_TimeOut, 5);
             EXPECT_EQ(m.Prefs_Connections, 3);
             EXPECT_EQ(m.Prefs_UseProxy, 1);
         }},
        {"unknown key", "OldSetting=\t9\n", [](const AppSettings& m) { EXPECT_EQ(m.Prefs_TimeOut, 10); }},
        {"map lines", "/Etx_Map_entry=\tA\ta/b\t.a\ta\t\t\t1\t0\tnone\n/ETX_MAP_ENTRY=\tB\n",
         [](const AppSettings& m) {
             // The second line has a key in capitals and one cell. It still makes a row: missing
             // cells are empty, and column 9, which must be a number, becomes 0, as "none" does in
             // the first row.
             ASSERT_EQ(m.etx_map.rowBound(), 2);
             EXPECT_EQ(m.etx_map.at(1, 9), "0");
             EXPECT_EQ(m.etx_map.at(2, 1), "B");
             EXPECT_EQ(m.etx_map.at(2, 9), "0");
         }},
        {"map extension that would leave its name",
         "/Etx_Map_entry=\tA\ta/b\t.bin/../../..\x01:x\tbin\t\t\t1\t0\t640\n"
         "/Etx_Map_entry=\tB\tb/c\t..\\..\\y\tb\t\t\t1\t0\t640\n",
         [](const AppSettings& m) {
             // The extension is added to file names, so slashes, backslashes, the colon and the
             // control character are dropped and a run of dots shrinks to one. Hence
             // ".bin/../../.." with the rest gives ".bin.x", and "..\..\y" gives ".y". The row
             // itself is kept.
             ASSERT_EQ(m.etx_map.rowBound(), 2);
             EXPECT_EQ(m.etx_map.at(1, 3), ".bin.x");
             EXPECT_EQ(m.etx_map.at(1, 4), "bin");
             EXPECT_EQ(m.etx_map.at(2, 3), ".y");
         }},
        {"list rows", "/URLList=\thttp://a/\tL\t1\n/URLList=\thttp://a/\tL\t1\n/URLSkip=\t2\n",
         [](const AppSettings& m) {
             // Two equal lines give two rows; the list does not merge repeats.
             ASSERT_EQ(m.Prefs_URL_List.rowBound(), 2);
             EXPECT_EQ(m.Prefs_URL_List.at(2, 1), "http://a/");
             EXPECT_EQ(m.Prefs_URL_List.at(2, 5), "");
             ASSERT_EQ(m.Prefs_URL_Skip.rowBound(), 1);
             // A skip line with one cell is kept, with its other two cells empty.
             EXPECT_EQ(m.Prefs_URL_Skip.at(1, 1), "2");
             EXPECT_EQ(m.Prefs_URL_Skip.at(1, 2), "");
             EXPECT_EQ(m.Prefs_URL_Skip.at(1, 3), "");
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults again, so a value from the case before cannot satisfy
        // a check. The password is not checked here, so the store is not asked to answer.
        restart();
        writeFile(prefsFile(), c.file);
        app->Prefs_Load();
        c.check(*app);
    }
}

// Of 30 lines the first 25 are kept, matching the history limit, and the rest are dropped. The
// blank at index 0 makes the size 26.
TEST_F(PrefsFileTest, HistoryKeepsTheFirstTwentyFiveLinesInFileOrder) {
    QByteArray file;
    for (int i = 1; i <= 30; ++i)
        file += "/URLHistory=\thttp://site" + QByteArray::number(i) + "/\n";
    loadFrom(file);
    ASSERT_EQ(app->Url_History.size(), 26);
    EXPECT_EQ(app->Url_History.at(0), "");
    EXPECT_EQ(app->Url_History.at(1), "http://site1/");
    EXPECT_EQ(app->Url_History.at(25), "http://site25/");
}

TEST_F(PrefsFileTest, EmptyFileKeepsDefaultsWithTheBuiltInMapAndIsNotRewritten) {
    // A file of no bytes exists, so this is not a first run: the built-in map is put in memory,
    // but the file is left at size 0.
    loadFrom(QByteArray());
    EXPECT_EQ(app->Prefs_Connections, 6);
    EXPECT_EQ(app->Prefs_UserAgent, "Mozilla/3.0 (Macintosh; I; PPC)");
    EXPECT_GT(app->etx_map.rowBound(), 50) << "without any row nothing would ever be saved";
    EXPECT_EQ(QFileInfo(prefsFile()).size(), 0);
}

TEST_F(PrefsFileTest, ADamagedFileIsKeptBesideBeforeItIsRewritten) {
    // A whole file of a real session, to cut short.
    createFolders();
    app->Prefs_Load();
    // Differs from the default 10, so the cut file can show that this line was read.
    app->Prefs_TimeOut = 33;
    for (int i = 1; i <= 5; ++i)
        app->Url_History.append(QStringLiteral("http://site%1.test/").arg(i));
    app->Prefs_Save();
    const QByteArray whole = readFile(prefsFile());
    // The cut is measured from the third history line, so the two before it stay whole.
    const qsizetype history = whole.indexOf("/URLHistory=\thttp://site3");
    // A text not found gives -1, and the cut would then fall near the start of the file.
    ASSERT_GT(history, 0);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"emptied", QByteArray("\n\n")},
        {"cut short", whole.left(history + 20)},
        {"binary junk", QByteArray("\x00\x01\xff\xfe junk", 10)},
        {"text junk", QByteArray("this is not a settings file\nat all\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files from the case before must go, or its damaged copy and log line would be counted
        // again. This comes before restart(), which makes the folders anew.
        QDir(app->Folder_Prefs).removeRecursively();
        QDir(folders.appData).removeRecursively();
        restart();
        writeFile(prefsFile(), c.bytes);
        app->Prefs_Load();

        // The damage is kept whole beside the file, said once in the error log.
        const QStringList copies =
            QDir(app->Folder_Prefs).entryList({QStringLiteral("Preferences.damaged-*")}, QDir::Files);
        // Checked first, as the lines below read copies[0].
        ASSERT_EQ(copies.size(), 1);
        // The name must end in eight digits, a dash and six digits, with nothing after them.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Preferences\\.damaged-\\d{8}-\\d{6}$")).match(copies[0]).hasMatch())
            << copies[0].toStdString();
        EXPECT_EQ(readFile(app->Folder_Prefs + u'/' + copies[0]), c.bytes);
        EXPECT_EQ(errorLog().filter(QStringLiteral("damaged")).size(), 1) << errorLog().join('|').toStdString();
        EXPECT_GT(app->etx_map.rowBound(), 50);

        // Everything before the damage was read; the next save rewrites the file, the copy stays.
        if (QByteArray(c.name) == "cut short") {
            // The history starts at index 1, so mid(1, 2) gives the first two addresses.
            EXPECT_EQ(app->Prefs_TimeOut, 33);
            EXPECT_EQ(app->Url_History.mid(1, 2), QStringList({"http://site1.test/", "http://site2.test/"}));
        }
        app->Prefs_Save();
        // PrefsFile::damage gives an empty text when it finds nothing wrong, so the rewritten file
        // counts as whole.
        EXPECT_EQ(PrefsFile::damage(readFile(prefsFile())), QString());
        // A second run over the rewritten file has to leave the list of copies as it was.
        restart();
        app->Prefs_Load();
        EXPECT_EQ(QDir(app->Folder_Prefs).entryList({QStringLiteral("Preferences.damaged-*")}, QDir::Files),
                  copies)
            << "a clean file is not copied";
    }
}

TEST_F(PrefsFileTest, AFileWithoutMapRowsGetsTheBuiltInMapWithoutBeingCalledDamaged) {
    // Both lines are well formed and one key is unknown. That differs from the text junk above,
    // which has no settings lines at all.
    loadFrom("TimeOut=\t5\nOldSetting=\t9\n");
    EXPECT_EQ(app->Prefs_TimeOut, 5);
    EXPECT_GT(app->etx_map.rowBound(), 50);
    EXPECT_TRUE(QDir(app->Folder_Prefs).entryList({QStringLiteral("Preferences.damaged-*")}).isEmpty());
    EXPECT_TRUE(errorLog().isEmpty());
}

TEST_F(PrefsFileTest, NumbersReadFromTheirStart) {
    // Reading takes an optional sign and digits after leading blanks and stops at the first other
    // character: "3abc" gives 3, "1e3" gives 1 and "-0.5" gives 0. With no digits the result is 0.
    // Numbers too large or too small stop at the limits of 64 bits and do not wrap round.
    const std::pair<const char*, qint64> cases[] = {
        {"", 0},
        {"42", 42},
        {"+7", 7},
        {"-0.5", 0},
        {"3abc", 3},
        {" 8", 8},
        {"1e3", 1},
        {".5", 0},
        {"-", 0},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(PrefsFile::leadingNumber(text), value) << text;
}

TEST_F(PrefsFileTest, LegacyPasswordMovesToTheStoreAndLeavesTheFile) {
    // An older file holds the password in a changed form. Loading turns it back into plain text,
    // hands it to the store and writes the file again with that line empty.
    loadFrom("UseProxy=\t1\nProxyPassword=\tbcra Frfnzr 42\n");
    EXPECT_EQ(app->Prefs_ProxyPassword, "open Sesame 42");
    EXPECT_EQ(secrets->item, QString("open Sesame 42"));
    const QByteArray file = readFile(prefsFile());
    EXPECT_TRUE(file.contains("\nProxyPassword=\t\n"));
    // Checks for the old form as well, since emptying the line must remove that too.
    EXPECT_FALSE(file.contains("Frfnzr"));
    // The settings and the built-in map, which a file without map rows gets.
    EXPECT_EQ(linesOf(file).size(), 54 + app->etx_map.rowBound());
}

TEST_F(PrefsFileTest, UnreachableStoreKeepsThePasswordInMemoryOnly) {
    // Set before loading, so the hand-over of the old password fails.
    secrets->reachable = false;
    loadFrom("UseProxy=\t1\nProxyPassword=\tZl0cnff\n");
    EXPECT_EQ(app->Prefs_ProxyPassword, "My0pass");
    // The file loses the password even though the store could not take it. It then lives in memory
    // until the program ends.
    const QByteArray file = readFile(prefsFile());
    EXPECT_FALSE(file.contains("Zl0cnff"));
    EXPECT_FALSE(file.contains("My0pass"));
    const QStringList log = errorLog();
    ASSERT_FALSE(log.isEmpty());
    // The failed hand-over is logged under SaveSettings, because the load saves the settings to
    // clear the line.
    EXPECT_TRUE(log.last().contains("[Main] SaveSettings (method) - Credential store unavailable"));
    for (const QString& line : log)
        EXPECT_FALSE(line.contains("My0pass") || line.contains("Zl0cnff"));
}

TEST_F(PrefsFileTest, PasswordComesFromTheStoreAndLeavesItWhenCleared) {
    // The empty line in the file must not be taken as a wish to have no password: the store's item
    // wins.
    secrets->item = "from store";
    loadFrom("ProxyPassword=\t\n");
    EXPECT_EQ(app->Prefs_ProxyPassword, "from store");
    app->Prefs_ProxyPassword.clear();
    app->Prefs_Save();
    answerStore();
    // Here the password was read first and then cleared, so the save removes the item and does not
    // store an empty one.
    EXPECT_FALSE(secrets->item.has_value());
}

TEST_F(PrefsFileTest, PasswordTheStoreCouldNotGiveIsNotRemoved) {
    secrets->item = "kept";
    // The read fails, so the empty password in memory means unknown and not cleared.
    secrets->reachable = false;
    loadFrom("UseProxy=\t1\n");
    EXPECT_EQ(app->Prefs_ProxyPassword, "");
    // The store is back before the save. Had the save asked for a removal, it would succeed and
    // the check below would fail.
    secrets->reachable = true;
    app->Prefs_Save();
    answerStore();
    EXPECT_EQ(secrets->item, QString("kept"));
    // A password the user gives later replaces it as usual.
    app->Prefs_ProxyPassword = "new one";
    app->Prefs_Save();
    answerStore();
    EXPECT_EQ(secrets->item, QString("new one"));
    // This run has now stored a password itself, so clearing it counts as a decision and the item
    // goes.
    app->Prefs_ProxyPassword.clear();
    app->Prefs_Save();
    answerStore();
    EXPECT_FALSE(secrets->item.has_value());
}

TEST_F(PrefsFileTest, LoadingGoesOnWhileTheStoreIsAskedAndWaitersHearItsAnswer) {
    secrets->item = "from store";
    // Written out step by step because loadFrom() would let the store answer, and the state before
    // the answer is what is checked here.
    createFolders();
    writeFile(prefsFile(), "UseProxy=\t1\n");
    app->Prefs_Load();
    // Loading is complete although the password is still on its way; code that needs the password
    // has to wait for it.
    EXPECT_TRUE(app->Prefs_Loaded);
    EXPECT_EQ(app->Prefs_ProxyPassword, "") << "the load waited for the store";

    QObject window;
    QStringList heard;
    app->Prefs_WhenProxyPasswordRead(&window, [&] { heard << app->Prefs_ProxyPassword; });
    {
        // This object is gone before the answer comes, so its callback must be dropped. A call
        // would add a second text to heard.
        QObject closed;
        app->Prefs_WhenProxyPasswordRead(&closed, [&] { heard << "a closed window"; });
    }
    EXPECT_TRUE(heard.isEmpty());
    answerStore();
    // By the time a waiter is called, the password is already in the settings.
    EXPECT_EQ(heard, QStringList{"from store"});
    // Once the answer is in, a waiter goes on at once.
    app->Prefs_WhenProxyPasswordRead(&window, [&] { heard << "at once"; });
    EXPECT_EQ(heard, (QStringList{"from store", "at once"}));
}

// What the user does before the store has answered the read of the start decides, not the late answer.
TEST_F(PrefsFileTest, ASaveBeforeTheStoreAnswersKeepsWhatTheUserGave) {
    // Each act happens between the load and the store's answer. An empty password alone does not
    // tell "not read yet" from "not wanted", so forgetting has its own method: in the first case
    // the stored item stays, in the third it is removed.
    const struct {
        const char* what;
        std::function<void(AppSettings&)> act;
        QString password;
        std::optional<QString> item;
    } cases[] = {
        {"nothing typed", [](AppSettings&) {}, "from store", "from store"},
        {"a password typed", [](AppSettings& m) { m.Prefs_ProxyPassword = "typed"; }, "typed", "typed"},
        {"the password forgotten", [](AppSettings& m) { m.Prefs_ForgetProxyPassword(); }, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Put back for each round, since the round before may have changed or removed it.
        secrets->item = "from store";
        createFolders();
        writeFile(prefsFile(), "UseProxy=\t1\n");
        app->Prefs_Load();
        c.act(*app);
        // Saves while the read is still waiting; answerStore() then lets both the read and
        // whatever the save asked for finish.
        app->Prefs_Save();
        answerStore();
        EXPECT_EQ(app->Prefs_ProxyPassword, c.password);
        EXPECT_EQ(secrets->item, c.item);
        // Gives the next round a new object, with no typed or forgotten password left from this
        // one.
        restart();
    }
}

TEST_F(PrefsFileTest, APasswordTheStoreCannotKeepIsToldOncePerRunAndKeptInMemory) {
    int told = 0;
    // Set once and still in force after restart(), as the count of 2 at the end shows.
    SettingsStore::setPasswordNotKeptNotice([&] { ++told; });
    secrets->reachable = false;
    loadFrom("UseProxy=\t1\n");
    // Nothing the user gave is lost by a read that fails, nor by an empty password left unremoved.
    app->Prefs_Save();
    answerStore();
    // Neither the failed read nor a save with an empty password counts as a loss.
    EXPECT_EQ(told, 0);

    app->Prefs_ProxyPassword = "typed";
    app->Prefs_Save();
    answerStore();
    EXPECT_EQ(told, 1);
    app->Prefs_ProxyPassword = "typed again";
    app->Prefs_Save();
    answerStore();
    // The second failure in the same run stays silent, but the newer password is still the one
    // kept in memory.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(app->Prefs_ProxyPassword, "typed again");

    // A new settings object counts as a new run, so the notice may come once more.
    restart();
    loadFrom("UseProxy=\t1\n");
    app->Prefs_ProxyPassword = "next run";
    app->Prefs_Save();
    answerStore();
    EXPECT_EQ(told, 2);
}

TEST_F(PrefsFileTest, FirstRunThatCannotWriteKeepsMapAndStoredPassword) {
    secrets->item = "from store";
    createFolders();
    setIconNumbers();
    {
        const FileSizeLimit limit(4096); // the first file with its map is larger
        app->Prefs_Load();
    }
    // The password is read from the store even though the settings file could not be written.
    answerStore();
    EXPECT_FALSE(QFileInfo::exists(prefsFile()));
    // The map is complete in memory, although it normally comes back from the file just written.
    EXPECT_EQ(app->etx_map.rowBound(), 101);
    EXPECT_EQ(app->Prefs_ProxyPassword, "from store");
    // One failed write gives one line, under LoadSettings because the load tried to write the
    // file.
    ASSERT_EQ(errorLog().size(), 1);
    EXPECT_TRUE(errorLog()[0].contains("[Main] LoadSettings (method) - I/O Exception: cannot write"));

    // The next save writes the whole file and leaves the password where it is.
    app->Prefs_Save();
    answerStore();
    // A normal save writes the full 54 lines, not the shorter first-run list, so the total is 155.
    EXPECT_EQ(linesOf(readFile(prefsFile())).size(), 54 + 101);
    EXPECT_EQ(secrets->item, QString("from store"));
}

TEST_F(PrefsFileTest, TabsAndLineBreaksInValuesCannotAddLinesOrFields) {
    createFolders();
    app->Prefs_Load();
    app->etx_map.redim(0, 0);
    // Written as it is, this would end the line early and add a skip rule of its own.
    app->Prefs_UserAgent = "Agent\n/URLSkip=\t0\thttp://x\t1";
    app->Prefs_ProxyServer = "host\r\nConnections=\t99";
    app->Url_History = QStringList{QString(), "http://a/\tb"};
    app->Prefs_Download_Path = "/folder\twith tab";
    app->Prefs_Save();

    const QStringList lines = linesOf(readFile(prefsFile()));
    // 54 fixed lines and one history line. A larger number would mean that a value had broken out
    // of its line.
    EXPECT_EQ(lines.size(), 55);
    app = std::make_unique<AppSettings>();
    createFolders();
    app->Prefs_Load();
    EXPECT_EQ(app->Prefs_URL_Skip.rowBound(), 0);
    // The default, not 99: the text in the proxy server's name did not become a setting.
    EXPECT_EQ(app->Prefs_Connections, 6);
    EXPECT_EQ(app->Prefs_UserAgent, "Agent /URLSkip= 0 http://x 1");
    // Each tab or line break becomes one blank, so CR and LF together give two.
    EXPECT_EQ(app->Prefs_ProxyServer, "host  Connections= 99");
    EXPECT_EQ(app->Prefs_Download_Path, "/folder with tab");
    EXPECT_EQ(app->Url_History.value(1), "http://a/ b");
}

TEST_F(PrefsFileTest, FailedWriteKeepsTheOldFileWhole) {
    createFolders();
    setIconNumbers();
    app->Prefs_Load();
    const QByteArray before = readFile(prefsFile());
    // The file has to be larger than the limit set below, or the save would succeed and nothing
    // would be tested.
    ASSERT_GT(before.size(), 4096);

    // Makes the new contents differ, so that a file replaced in spite of the failure would be
    // noticed.
    app->Prefs_UserAgent = "changed";
    // Writes past 4 KB fail in this process, as on a full disk; the error log's line still fits.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the limit. Ignoring it, before
    // the limit is set, makes the write return an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The soft limit alone is lowered, so an ordinary user may raise it again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    app->Prefs_Save();
    // Undone in reverse order: the limit is lifted before the signal gets its old handling back.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(prefsFile()), before);
    // Hidden files are listed too, so a half-written temporary file would appear beside the
    // settings file.
    EXPECT_EQ(QDir(app->Folder_Prefs).entryList(QDir::Files | QDir::Hidden), QStringList{"Preferences"});
    const QStringList log = errorLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("[Main] SaveSettings (method) - I/O Exception: cannot write"))
        << log[0].toStdString();
}

TEST_F(PrefsFileTest, MissingFolderIsANilObjectAndWritesNothing) {
    createFolders();
    // An empty path stands for a folder that could not be had.
    app->Folder_Prefs.clear();
    app->Prefs_Save();
    app->Prefs_Load();
    EXPECT_EQ(app->Prefs_Connections, 6); // the defaults are still assigned
    const QStringList log = errorLog();
    // One line for each call, in the order of the calls: the save, then the load.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith("[Main] SaveSettings (method) - Nil Object Exception"));
    EXPECT_TRUE(log[1].endsWith("[Main] LoadSettings (method) - Nil Object Exception"));
}

TEST_F(PrefsFileTest, SaveBeforeLoadLeavesAnExistingFileAlone) {
    createFolders();
    writeFile(prefsFile(), "Connections=\t9\n");
    // The object still holds defaults here, and writing them would replace the user's 9 with 6.
    // The save is therefore passed over until a load has taken in the file.
    app->Prefs_Save();
    EXPECT_EQ(readFile(prefsFile()), "Connections=\t9\n");
    app->Prefs_Load();
    app->Prefs_Save();
    // The line break in front matters: in the first file this line came first, so the match proves
    // that the file was written again in full, with the loaded value.
    EXPECT_TRUE(readFile(prefsFile()).contains("\nConnections=\t9\n"));
}

} // namespace

// Saving files: where an address lands in the download folder, the name rules of the file-type map, the
// rules for existing files, and paths that try to leave the download folder.
#include "LinkTestSupport.h"

#include "common/DateTools.h"

#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Each test edits the worker's settings, saves through Link_Save and compares the resulting folder
// tree with an exact list, so a file that lands in the wrong place and one that should not exist
// at all both fail. The test framework builds a new fixture for each test, so SetUp's map is the
// starting point each time.
class SaveTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        // The columns are the MIME type, the extension with its dot, the extension without it, the
        // flag that makes the row count for saving, and one more flag. Tests that call setMap
        // again replace these rows, so they must list every type they need.
        setMap(*worker, {{"text/html", ".htm", "html", "1", "1"},
                         {"image/jpeg", ".jpg", "jpg", "1", "0"},
                         {"image/gif", ".gif", "gif", "1", "0"}});
        // Only the path is set here. The folder itself appears with the first written file, which
        // lets tests check that nothing was created by expecting dl not to exist.
        dl = path("dl");
    }

    // Every file below the download folder, relative to it, sorted.
    QStringList saved() const {
        QStringList files;
        // Hidden and System bring in dot files and, on Unix, dangling links, so a leftover of that
        // kind cannot escape the comparison.
        QDirIterator it(dl, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(dl).relativeFilePath(it.next()));
        // The iterator promises no order. Sorting goes by character code, which the expected lists
        // must follow: capitals come before small letters, and "x #1.gif" before "x.gif" because a
        // space sorts before a dot.
        files.sort();
        return files;
    }
    // This removes the folder itself, so the next save has to build the whole path again. Calling
    // it when the folder does not exist does no harm.
    void clear() { QDir(dl).removeRecursively(); }
    // Passes no modification date, and true for writing to disk. ProbeAndSwitchedOffSaving calls
    // Link_Save directly because it needs the other values. The result is also true when settings
    // or map keep the file from being saved; false stands for a failure.
    bool save(const QString& url, const QString& type, const QByteArray& data = "data") {
        return worker->Link_Save(url, data, type, QString(), true);
    }

    QString dl;
};

} // namespace

TEST_F(SaveTest, WhereAddressesLandInBothHierarchyModes) {
    // Each address has one expected place per mode. In "h.test/cgi/list.php?id=3" the query is
    // dropped, and as .php is no extension of text/html here, .htm is appended to give
    // list.php.htm. A path that ends in a folder, or in ".." as in "h.test/..", gets the name
    // index.html. "%20" is decoded to a space and ":" is left out.
    struct Case {
        const char* url;
        const char* type;
        const char* withHierarchy;
        // Without the hierarchy only the folders between host and file go away; the host folder
        // stays.
        const char* withoutHierarchy;
    } cases[] = {
        {"h.test/", "text/html", "h.test/index.html", "h.test/index.html"},
        {"h.test/docs/guide/index.html", "text/html", "h.test/docs/guide/index.html", "h.test/index.html"},
        {"h.test/docs/page.htm", "text/html", "h.test/docs/page.htm", "h.test/page.htm"},
        {"h.test/cgi/list.php?id=3", "text/html", "h.test/cgi/list.php.htm", "h.test/list.php.htm"},
        // A "/" in the query makes no folder.
        {"h.test/d/page.html?next=/home", "text/html", "h.test/d/page.html", "h.test/page.html"},
        {"h.test/d/?u=a/b.gif", "text/html", "h.test/d/index.html", "h.test/index.html"},
        {"h.test/about", "text/html", "h.test/about.htm", "h.test/about.htm"},
        {"h.test/img/photo.jpeg", "image/jpeg", "h.test/img/photo.jpeg.jpg", "h.test/photo.jpeg.jpg"},
        {"h.test/img/a%20b.gif", "image/gif", "h.test/img/a b.gif", "h.test/a b.gif"},
        {"h.test/x/c:d.gif", "image/gif", "h.test/x/cd.gif", "h.test/cd.gif"},
        {"h.test//a///b.gif", "image/gif", "h.test/a/b.gif", "h.test/b.gif"},
        {"h.test/..", "text/html", "h.test/index.html", "h.test/index.html"},
    };
    for (const qint64 hierarchy : {1, 0}) {
        editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_RebuildHierarchy = hierarchy; });
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 hierarchy %2")
                             .arg(QString::fromLatin1(c.url))
                             .arg(hierarchy)
                             .toStdString());
            // Many cases share a target, such as h.test/index.html for the first two without the
            // hierarchy. A file left from the case before would make the rule for existing files
            // decide the result.
            clear();
            EXPECT_TRUE(save(QString::fromLatin1(c.url), QString::fromLatin1(c.type)));
            const QString expected =
                QString::fromLatin1(hierarchy == 1 ? c.withHierarchy : c.withoutHierarchy);
            EXPECT_EQ(saved(), QStringList(expected));
            // canonicalFilePath is empty for a file that does not exist, so this also needs the
            // file to be on disk.
            EXPECT_EQ(worker->LastSavedFile, QFileInfo(dl + u'/' + expected).canonicalFilePath());
        }
    }
}

TEST_F(SaveTest, PathsNeverLeaveTheDownloadFolder) {
    const QString outside = path("outside");
    QDir().mkpath(outside);
    // In "h.test/a/../../x.gif" the first ".." takes away a and the second finds just the host,
    // which it may not remove, so the file lands in h.test. "%2e%2e%00" decodes to two dots and a
    // NUL: that is no dot segment, and the NUL becomes "_", giving the folder ".._". An escaped
    // slash keeps its spelling, "%2f" or "%2F". An address with an empty host lands directly in
    // the download folder, and "joe:pw@" is dropped.
    struct Case {
        const char* url;
        const char* landsAt;
    } cases[] = {
        // Dot segments resolve as the web resolves them, and stop at the host.
        {"h.test/a/../../x.gif", "h.test/x.gif"},
        {"h.test/a/b/./../c/x.gif", "h.test/a/c/x.gif"},
        {"h.test/%2e%2e/%2E%2E/x.gif", "h.test/x.gif"},
        {"h.test/%2e%2e%00/x.gif", "h.test/.._/x.gif"},
        {"h.test/..%00/x%00.gif", "h.test/.._/x_.gif"},
        // An escaped "/" is part of a name: no boundary, and no dot segment either.
        {"h.test/a%2f..%2f..%2f..%2foutside/x.gif", "h.test/a%2f..%2f..%2f..%2foutside/x.gif"},
        {"h.test/%2e%2e%2F%2e%2e%2Fx.gif", "h.test/..%2F..%2Fx.gif"},
        {"/../outside/x.gif", "outside/x.gif"},
        {"h.test/\x01\x1f/x.gif", "h.test/__/x.gif"},
        {"joe:pw@h.test/x.gif", "h.test/x.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        clear();
        EXPECT_TRUE(save(QString::fromLatin1(c.url), QStringLiteral("image/gif")));
        EXPECT_EQ(saved(), QStringList(QString::fromLatin1(c.landsAt)));
    }
    // Several addresses above aim at this folder by name, so a dot segment that climbed too far
    // would leave a file here.
    EXPECT_TRUE(QDir(outside).isEmpty());

    // Over-long names are cut to what a file system takes, keeping their extension.
    clear();
    const QString longName = QString(300, u'n');
    EXPECT_TRUE(save(QStringLiteral("h.test/") + longName + u'/' + longName + QStringLiteral(".gif"),
                     QStringLiteral("image/gif")));
    const QStringList files = saved();
    ASSERT_EQ(files.size(), 1);
    const QStringList parts = files[0].split(u'/');
    EXPECT_EQ(parts[1], QString(255, u'n'));
    // 251 letters and the 4 characters of ".gif" make 255, the same limit that cuts the folder
    // name above. Cutting the whole name at 255 would lose the extension.
    EXPECT_EQ(parts[2], QString(251, u'n') + QStringLiteral(".gif"));
}

// The path text of both addresses stays inside the download folder; just the links on disk lead
// out, so checking the text alone would let them through.
TEST_F(SaveTest, LinksOutOfTheDownloadFolderAreRefused) {
    const QString outside = path("outside");
    QDir().mkpath(outside);
    QDir().mkpath(dl);
    ASSERT_TRUE(QFile::link(outside, dl + QStringLiteral("/h.test")));
    EXPECT_FALSE(save(QStringLiteral("h.test/x.gif"), QStringLiteral("image/gif")));
    // The target f.gif does not exist, so the link dangles and an ordinary existence check reports
    // no file, while opening it for writing would create the file outside.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/f.gif"), dl + QStringLiteral("/f.gif")));
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_RebuildHierarchy = 0; });
    // Rule 0 replaces what is there, so no renaming can keep the write away from the link.
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = 0; });
    EXPECT_FALSE(save(QStringLiteral("/f.gif"), QStringLiteral("image/gif")));
    EXPECT_TRUE(QDir(outside).isEmpty());
}

TEST_F(SaveTest, AFailedWriteIsLoggedAndReportedOnTheRow) {
    QDir().mkpath(dl);
    // A plain file where the host folder has to be makes creating h.test/img fail. Unlike missing
    // permissions, this also stops a superuser.
    QFile blocker(dl + QStringLiteral("/h.test"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure is reported on the row of this entry, which is why the cells below are read from
    // row 0.
    worker->QueueIndex = 0;
    EXPECT_FALSE(save(QStringLiteral("h.test/img/x.gif"), QStringLiteral("image/gif")));
    const QStringList errors = errorLines();
    // The failure on the entry's line, the path on a line of its own.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("[HTTP_Socket] Link_Save (method) - ")));
    EXPECT_TRUE(errors[1].startsWith(u'<') && errors[1].endsWith(u'>'));
    EXPECT_TRUE(errors[1].contains(dl + QStringLiteral("/h.test")));
    // The row is finished even though the write failed; the kind of failure is stored as a number
    // in text form in column 14.
    EXPECT_EQ(host.cell(0, 15), QStringLiteral("Done"));
    EXPECT_EQ(host.cell(0, 14), QString::number(HTTP_Socket::kWriteFailureKind));
    EXPECT_EQ(host.errorCount, 1) << "a write failure counts as an error of the crawl";
    // A failed save must not be counted among the saved rows nor leave a path that looks like a
    // saved file.
    EXPECT_TRUE(host.savedRows.isEmpty());
    EXPECT_TRUE(worker->LastSavedFile.isEmpty());
}

TEST_F(SaveTest, ExistingFileRules) {
    // Rule 2 keeps the existing file and numbers the new one: three saves of x.gif give x.gif, "x
    // #1.gif" and "x #2.gif".
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = 2; });
    ASSERT_TRUE(save(QStringLiteral("h.test/x.gif"), QStringLiteral("image/gif")));
    ASSERT_TRUE(save(QStringLiteral("h.test/x.gif"), QStringLiteral("image/gif")));
    ASSERT_TRUE(save(QStringLiteral("h.test/x.gif"), QStringLiteral("image/gif")));
    // The extension comes out in the map's spelling, so Photo.JPG is saved as Photo.jpg, and its
    // number goes before that extension.
    ASSERT_TRUE(save(QStringLiteral("h.test/Photo.JPG"), QStringLiteral("image/jpeg")));
    ASSERT_TRUE(save(QStringLiteral("h.test/Photo.JPG"), QStringLiteral("image/jpeg")));
    // A row with an empty extension adds nothing to the name, so README stays as it is and its
    // number goes at the very end.
    setMap(*worker, {{"text/plain", "", "", "1", "0"}});
    ASSERT_TRUE(save(QStringLiteral("h.test/README"), QStringLiteral("text/plain")));
    ASSERT_TRUE(save(QStringLiteral("h.test/README"), QStringLiteral("text/plain")));
    EXPECT_EQ(saved(),
              QStringList({"h.test/Photo #1.jpg", "h.test/Photo.jpg", "h.test/README", "h.test/README #1",
                           "h.test/x #1.gif", "h.test/x #2.gif", "h.test/x.gif"}));

    // Without the hierarchy two folders share one target: replaced under rule 0, renamed under rule 2.
    clear();
    // The map was replaced by a text/plain row above, so the row for GIF has to be put back.
    setMap(*worker, {{"image/gif", ".gif", "gif", "1", "0"}});
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_RebuildHierarchy = 0; });
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = 0; });
    save(QStringLiteral("h.test/a/x.gif"), QStringLiteral("image/gif"), "first");
    save(QStringLiteral("h.test/b/x.gif"), QStringLiteral("image/gif"), "second");
    EXPECT_EQ(saved(), QStringList({"h.test/x.gif"}));
    EXPECT_EQ(readFile(dl + QStringLiteral("/h.test/x.gif")), QByteArray("second"));
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = 2; });
    // The third save finds "second" under x.gif and moves aside to "x #1.gif".
    save(QStringLiteral("h.test/c/x.gif"), QStringLiteral("image/gif"), "third");
    EXPECT_EQ(saved(), QStringList({"h.test/x #1.gif", "h.test/x.gif"}));
}

TEST_F(SaveTest, TheMapDecidesNameAndWhetherToSave) {
    // The empty type has a row of its own, which names files that come without a type: page.html
    // becomes page.html.mod. The flag of image/png is 0, yet pic.png is saved, because the filter
    // looks for a wanted extension inside the name, and ".png" contains ".pn". In the same way
    // style.css passes through ".c", although text/css has no row.
    setMap(*worker, {{"", ".mod", "mod", "1", "0"},
                     {"application/octet-stream", ".exe", "exe", "1", "0"},
                     {"text/c", ".c", "c", "1", "0"},
                     {"image/png", ".png", "png", "0", "0"},
                     {"image/x-png", ".pn", "pn", "1", "0"}});
    EXPECT_TRUE(save(QStringLiteral("h.test/data"), QStringLiteral("application/octet-stream")));
    EXPECT_TRUE(save(QStringLiteral("h.test/style.css"), QStringLiteral("text/css")));
    EXPECT_TRUE(save(QStringLiteral("h.test/page.html"), QString()));
    EXPECT_TRUE(save(QStringLiteral("h.test/pic.png"), QStringLiteral("image/png")));
    EXPECT_EQ(saved(),
              QStringList({"h.test/data.exe", "h.test/page.html.mod", "h.test/pic.png", "h.test/style.css"}));
    // A name that holds no wanted extension is not saved, and no folder is made for it.
    clear();
    // The result is true because a file the map does not want is no failure. The filter has to
    // decide before any folder is made.
    EXPECT_TRUE(save(QStringLiteral("new.test/d/file.zip"), QStringLiteral("application/zip")));
    EXPECT_FALSE(QFileInfo::exists(dl + QStringLiteral("/new.test")));
}

TEST_F(SaveTest, ANameKeepsAnExtensionItsTypeAllows) {
    CrawlSettings prefs;
    prefs.Prefs_RebuildHierarchy = 1;
    prefs.Prefs_etx_map.redim(0, 9);
    // Fills just the columns the plan needs here: type, extension, short extension and the flag
    // for saving.
    const auto row = [&](const char* mime, const char* ext, const char* shortExt, const char* flag) {
        const int r = prefs.Prefs_etx_map.appendRow();
        prefs.Prefs_etx_map.set(r, 2, QString::fromLatin1(mime));
        prefs.Prefs_etx_map.set(r, 3, QString::fromLatin1(ext));
        prefs.Prefs_etx_map.set(r, 4, QString::fromLatin1(shortExt));
        prefs.Prefs_etx_map.set(r, 7, QString::fromLatin1(flag));
    };
    // The order of the rows matters: the first row of a type gives the extension for names that
    // need one, here .exe for application/octet-stream and .js for text/plain.
    row("application/octet-stream", ".exe", "exe", "1");
    row("application/octet-stream", ".dat", "dat", "1");
    row("application/octet-stream", ".iso", "iso", "0");
    row("text/plain", ".js", "js", "1");
    row("text/plain", ".txt", "txt", "1");
    row("text/plain", "", "", "0");
    row("text/xml", ".xml", "xml", "1");
    row("image/jpeg", ".jpg", "jpg", "1");
    row("image/jpeg", ".jpeg", "jpg", "1");
    // notes.md becomes notes.md.js since no text/plain row gives md, while opensearch.xml keeps
    // its name under application/octet-stream, whatever extension it has. page.html keeps its name
    // too, but no row wants html; disk.iso meets its own row, whose flag is 0. Types are compared
    // without regard to case.
    struct Case {
        const char* url;
        const char* type;
        const char* name; // empty: not saved
    } cases[] = {
        // Any row of the type, not only the first, names an extension the file keeps.
        {"h.test/d/data.dat", "application/octet-stream", "data.dat"},
        {"h.test/d/DATA.DAT", "application/octet-stream", "DATA.DAT"},
        {"h.test/notes.txt", "text/plain", "notes.txt"},
        {"h.test/photo.jpeg", "image/jpeg", "photo.jpeg"},
        // A name without one takes the first row's; so does one whose extension the type does not give
        // (a row with empty columns gives none).
        {"h.test/notes", "text/plain", "notes.js"},
        {"h.test/notes.md", "text/plain", "notes.md.js"},
        {"h.test/data", "application/octet-stream", "data.exe"},
        // A server that does not know the type leaves any extension as it is.
        {"h.test/_static/opensearch.xml", "application/octet-stream", "opensearch.xml"},
        {"h.test/feed.xml?v=1", "Application/Octet-Stream", "feed.xml"},
        // The save filter decides on the name as saved: the kept name may match no saved row.
        {"h.test/page.html", "application/octet-stream", ""},
        {"h.test/disk.iso", "application/octet-stream", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // PlanSave works from its arguments alone, so names can be checked without a worker's
        // settings or files on disk.
        const HTTP_Socket::SavePlan plan = HTTP_Socket::PlanSave(
            HTTP_Socket::SavePathText(QString::fromLatin1(c.url)), QString::fromLatin1(c.type), prefs);
        // A plan that does not save counts as an empty name, so one column checks both the
        // decision and the name.
        EXPECT_EQ(plan.saved ? plan.name : QString(), QString::fromLatin1(c.name));
    }

    // With the map the program comes with: the file lands under its own name.
    AppSettings& app = *RunSettings();
    // These settings are shared beyond this test and Map_Init overwrites their map, so the old one
    // is kept and put back once the worker has its copy.
    const TextGrid before = app.etx_map;
    app.Map_Init();
    editSettings(*worker, [&](CrawlSettings& s) {
        s.Prefs_etx_map = app.etx_map;
        s.Prefs_RebuildHierarchy = 1;
    });
    app.etx_map = before;
    EXPECT_TRUE(
        save(QStringLiteral("h.test/_static/opensearch.xml"), QStringLiteral("application/octet-stream")));
    EXPECT_TRUE(save(QStringLiteral("h.test/data.dat"), QStringLiteral("application/octet-stream")));
    EXPECT_TRUE(save(QStringLiteral("h.test/notes.txt"), QStringLiteral("text/plain")));
    EXPECT_EQ(saved(), QStringList({"h.test/_static/opensearch.xml", "h.test/data.dat", "h.test/notes.txt"}));
}

TEST_F(SaveTest, ThePlanNamesTheFoldersBelowTheDownloadFolder) {
    CrawlSettings prefs = worker->settings();
    // Captures prefs by reference, so each call sees the changes made to it in between. The "|"
    // shows where one folder name ends and the next begins.
    const auto folders = [&](const char* url) {
        return HTTP_Socket::PlanSave(HTTP_Socket::SavePathText(QString::fromLatin1(url)),
                                     QStringLiteral("image/gif"), prefs)
            .folders.join(u'|');
    };
    prefs.Prefs_RebuildHierarchy = 1;
    // The user part goes, "h.test:8080" loses its colon, "." vanishes, b is cancelled by "..", and
    // "c%3Ad" is decoded to "c:d" before its colon is dropped too.
    EXPECT_EQ(folders("joe:pw@h.test:8080/a/./b/../c%3Ad/x.gif"), QStringLiteral("h.test8080|a|cd"));
    prefs.Prefs_RebuildHierarchy = 0;
    EXPECT_EQ(folders("joe:pw@h.test:8080/a/./b/../c%3Ad/x.gif"), QStringLiteral("h.test8080"));
    prefs.Prefs_SaveFile = false;
    EXPECT_FALSE(
        HTTP_Socket::PlanSave(QStringLiteral("h.test/x.gif"), QStringLiteral("image/gif"), prefs).saved);
}

TEST_F(SaveTest, ProbeAndSwitchedOffSaving) {
    // A probe names the file and looks at nothing: no folder is made for it.
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_FileHandling = 1; });
    EXPECT_TRUE(worker->Link_Save(QStringLiteral("h.test/d/x.gif"), QByteArray(), QStringLiteral("image/gif"),
                                  QString(), false));
    // cleanPath is used because the file does not exist, and canonicalFilePath would give an empty
    // text for it.
    EXPECT_EQ(worker->LastSavedFile, QDir::cleanPath(dl) + QStringLiteral("/h.test/d/x.gif"));
    EXPECT_FALSE(QFileInfo::exists(dl));

    const QString stamp = QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(
        worker->Link_Save(QStringLiteral("h.test/d/x.gif"), "gif", QStringLiteral("image/gif"), stamp, true));
    // The saved file carries the date passed to Link_Save, not the time of writing.
    EXPECT_EQ(QFileInfo(dl + QStringLiteral("/h.test/d/x.gif")).lastModified(),
              DateTools::StringToDate(stamp));

    clear();
    editSettings(*worker, [&](CrawlSettings& prefs) { prefs.Prefs_SaveFile = false; });
    // Saving that is switched off reports success and leaves the disk alone, so callers do not
    // take it for a write error.
    EXPECT_TRUE(save(QStringLiteral("h.test/d/y.gif"), QStringLiteral("image/gif")));
    EXPECT_FALSE(QFileInfo::exists(dl));
}

TEST_F(SaveTest, BinaryContentReachesTheDiskUnchanged) {
    QByteArray bytes;
    // Every byte value occurs once, including NUL, CR and LF, so stopping at a NUL or converting
    // line ends would show.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // Blank lines and spaces at the end catch any trimming, and bring the length to 264 bytes.
    bytes += "\r\n\r\n  \r\n";
    ASSERT_TRUE(save(QStringLiteral("h.test/b.gif"), QStringLiteral("image/gif"), bytes));
    EXPECT_EQ(readFile(dl + QStringLiteral("/h.test/b.gif")), bytes);
}

TEST_F(SaveTest, FoldersThatGoAwayDuringTheCrawlAreMadeAgain) {
    // The saver remembers the folders it found; one deleted or replaced since must not lose a file.
    ASSERT_TRUE(save(QStringLiteral("h.test/a/b/x.gif"), QStringLiteral("image/gif")));
    // This takes b along with a but leaves h.test, so the path has to be rebuilt from the middle.
    ASSERT_TRUE(QDir(dl + QStringLiteral("/h.test/a")).removeRecursively());
    EXPECT_TRUE(save(QStringLiteral("h.test/a/b/y.gif"), QStringLiteral("image/gif")));
    EXPECT_EQ(saved(), QStringList{QStringLiteral("h.test/a/b/y.gif")});

    // A folder replaced by a file: the failure names it, as for any folder that cannot be made.
    ASSERT_TRUE(QDir(dl + QStringLiteral("/h.test/a")).removeRecursively());
    QFile blocker(dl + QStringLiteral("/h.test/a"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(save(QStringLiteral("h.test/a/b/z.gif"), QStringLiteral("image/gif")));
    // The blocking file is still there and is the only one: the failed save neither replaced it
    // nor left a partial file.
    EXPECT_EQ(saved(), QStringList{QStringLiteral("h.test/a")});
}

TEST_F(SaveTest, SavedFilesGetThePermissionsOfAPlainlyCreatedFile) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        // The mask belongs to the whole process, so the old value must come back before anything
        // else creates files.
        const mode_t before = ::umask(mask);
        clear();
        // The result is kept and asserted only after the mask is restored, because a failing
        // ASSERT_TRUE leaves the function at once.
        const bool ok = save(QStringLiteral("h.test/p.gif"), QStringLiteral("image/gif"));
        ::umask(before);
        ASSERT_TRUE(ok);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dl + QStringLiteral("/h.test/p.gif")).constData(), &info), 0);
        // The masks 022, 077 and 002 give 0644, 0600 and 0664. A file kept at the private 0600 of
        // a typical temporary file would pass only for 077.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
}

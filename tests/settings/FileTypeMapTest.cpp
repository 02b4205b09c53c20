// The built-in file-type map and the operations that build it.

#include "support/SettingsFixture.h"

#include <QSet>

namespace {

// Checks the file-type table that Map_SetEntry and Map_Init build in app->etx_map. Rows and
// columns count from 1, with row 0 and column 0 left blank, and rowBound and colBound give the
// highest index, so 101 means rows 1 to 101. The tests fill the table, then read it cell by cell,
// as whole rows through row(), or by MIME type through firstRowOf(). Row order is part of what
// they hold fixed, because a search by MIME type stops at its first match. Tests that compare
// column 9 of factory rows call setIconNumbers() before Map_Init().
class FileTypeMapTest : public SettingsTest {
protected:
    // The first row whose MIME type is mime, as every search of the map takes it; 0 for none.
    int firstRowOf(const QString& mime) const {
        // Row 0 is passed over because its cells are blank: a search for an empty type would
        // otherwise stop there, and not at the first real row without one. The bound itself is a
        // valid row, hence <=.
        for (int r = 1; r <= app->etx_map.rowBound(); ++r)
            if (app->etx_map.at(r, 2) == mime) return r;
        // A match is at least 1, so 0 is free to mean a miss.
        return 0;
    }
    QStringList row(int r) const {
        // The nine cells go in from index 0, so index i holds column i + 1: row(14).at(8) is
        // column 9 of row 14.
        QStringList cells;
        for (int c = 1; c <= 9; ++c)
            cells << app->etx_map.at(r, c);
        return cells;
    }
};

TEST_F(FileTypeMapTest, FactoryMapHasItsRowsInOrder) {
    setIconNumbers();
    // The extra row and the second Map_Init show that each build starts from an empty table. If
    // Map_Init appended, the bound would be 1 + 101 + 101 = 203.
    app->Map_SetEntry("left over", "", "", "", "", "", "", "", 0);
    app->Map_Init();
    app->Map_Init();
    // Stops the test on a wrong size, since the checks below use fixed row numbers up to 101.
    ASSERT_EQ(app->etx_map.rowBound(), 101);
    ASSERT_EQ(app->etx_map.colBound(), 9);

    EXPECT_EQ(row(1), QStringList({"Quicktime Movie File", "video/quicktime", ".mov", "mov", "MooV", "TVOD",
                                   "1", "0", "630"}));
    EXPECT_EQ(row(8), QStringList({"MPEG Movie File", "video/mpeg", ".mpeg", "mpeg", "MPG ", "TVOD", "1", "0",
                                   "630"}));
    EXPECT_EQ(row(14).at(8), "600");
    EXPECT_EQ(row(34),
              QStringList({"HTML File", "text/html", ".xml", "html", "TEXT", "ttxt", "1", "1", "610"}));
    EXPECT_EQ(row(48),
              QStringList({"Java Class", "text/plain", ".jar", "java", "ZIP ", "java", "1", "1", "620"}));
    EXPECT_EQ(row(49).at(8), "660");
    EXPECT_EQ(row(55),
              QStringList({"Rich Text File", "text/rtf", ".rtf", "rtf", "TEXT", "R*ch", "1", "0", "670"}));
    // The blank at the end belongs to the text and must not be trimmed.
    EXPECT_EQ(row(79).at(0), "Sibelius Music/Score File ");
    EXPECT_EQ(row(101), QStringList({"Dynamic Link Library", "application/octet-stream", ".dll", "dll", "",
                                     "", "1", "0", "640"}));

    QSet<QString> extensions;
    QMap<QString, int> perGroup;
    // Row numbers are gathered, not counts, so a failure shows which rows gained or lost the
    // property.
    QList<int> parsed, withoutMime, withoutCodes;
    for (int r = 1; r <= 101; ++r) {
        extensions.insert(app->etx_map.at(r, 3));
        ++perGroup[app->etx_map.at(r, 9)];
        EXPECT_EQ(app->etx_map.at(r, 7), "1") << r;
        EXPECT_TRUE(app->etx_map.at(r, 3).startsWith('.')) << r;
        if (app->etx_map.at(r, 8) == "1") parsed << r;
        if (app->etx_map.at(r, 2).isEmpty()) withoutMime << r;
        if (app->etx_map.at(r, 5).isEmpty() && app->etx_map.at(r, 6).isEmpty()) withoutCodes << r;
        EXPECT_EQ(app->etx_map.at(r, 0), "");
    }
    for (int c = 0; c <= 9; ++c)
        EXPECT_EQ(app->etx_map.at(0, c), "");
    // A set drops repeats, so 101 entries from 101 rows means no extension appears twice in the
    // same spelling.
    EXPECT_EQ(extensions.size(), 101);
    // The groups add up to the whole map: 13 + 16 + 13 + 26 + 25 + 3 + 1 + 2 + 2 = 101. A row
    // added, or moved to another icon, needs its count changed here.
    const QMap<QString, int> expectedGroups{{"600", 13}, {"610", 16}, {"620", 13}, {"630", 26}, {"640", 25},
                                            {"650", 3},  {"660", 1},  {"670", 2},  {"680", 2}};
    EXPECT_EQ(perGroup, expectedGroups);
    QList<int> expectedParsed;
    // Rows 28 (.htm) to 48 (.jar) are one unbroken block with 1 in column 8; row 76 (.ram) is the
    // one outside it. The lists are compared in order, which works because the rows were gathered
    // upwards.
    for (int r = 28; r <= 48; ++r)
        expectedParsed << r;
    expectedParsed << 76;
    EXPECT_EQ(parsed, expectedParsed);
    // These are .mod, .ram, .uu and .uue.
    EXPECT_EQ(withoutMime, QList<int>({66, 76, 92, 93}));
    // A row is listed when columns 5 and 6 are both empty, as for .3gp in row 12.
    EXPECT_EQ(withoutCodes, QList<int>({12, 13, 28, 29, 30, 31, 32, 33, 39, 40, 41,
                                        42, 43, 44, 45, 53, 58, 59, 60, 61, 62, 101}));
}

// The crawl takes a saved file's extension from the first row of its MIME type.
TEST_F(FileTypeMapTest, FirstMatchingRowDecides) {
    // Icon numbers are not set, since only columns 2 and 3 are read here.
    app->Map_Init();
    // Each of these types belongs to several rows. For application/zip, .epub in row 60 comes
    // before .zip in row 84; for text/plain, .js in row 46 comes before .txt in row 54. Reordering
    // rows of one type can therefore change the extension found.
    const std::pair<const char*, const char*> cases[] = {
        {"text/html", ".htm"},        {"text/plain", ".js"},  {"application/octet-stream", ".exe"},
        {"application/zip", ".epub"}, {"video/mpeg", ".mpg"}, {"image/jpeg", ".jpg"},
    };
    for (const auto& [mime, ext] : cases) {
        const int r = firstRowOf(mime);
        // Without this stop a miss would go on to compare the blank row 0.
        ASSERT_GT(r, 0) << mime;
        EXPECT_EQ(app->etx_map.at(r, 3), ext) << mime;
    }
}

TEST_F(FileTypeMapTest, SetEntryAppendsOneRowUnchanged) {
    // Outer blanks, a type without a slash, an empty extension, and "yes" and "2" where factory
    // rows hold 0 or 1 must all come back as given: Map_SetEntry neither trims nor checks.
    app->Map_SetEntry(" Desc ", "no-slash", "", "x", "", "", "yes", "2", 0);
    // The last argument is a number but is kept as text, so -5 is read back as the string "-5".
    app->Map_SetEntry("B", "", "", "", "", "", "", "", -5);
    ASSERT_EQ(app->etx_map.rowBound(), 2);
    EXPECT_EQ(row(1), QStringList({" Desc ", "no-slash", "", "x", "", "", "yes", "2", "0"}));
    EXPECT_EQ(app->etx_map.at(2, 9), "-5");
    // The first entry went to row 1 and left row 0 blank.
    EXPECT_EQ(app->etx_map.at(0, 1), "");
}

// Every factory row, cell for cell, with the start-up icon numbers: the crawl, the stored files and the
// preferences' list all depend on these exact texts (blanks in the codes included).
TEST_F(FileTypeMapTest, FactoryRowsLetterForLetter) {
    // One map row per line, its nine cells in column order with bars between them. Empty cells
    // leave bars side by side, and no cell may hold a bar itself. A line's place is its row
    // number, so a line put in the middle shifts the row numbers used by the first test.
    const QString kFactory = QString::fromUtf8(R"(
Quicktime Movie File|video/quicktime|.mov|mov|MooV|TVOD|1|0|630
Quicktime Movie File|video/quicktime|.moov|mov|MooV|TVOD|1|0|630
Quicktime Movie File|video/quicktime|.qt|mov|MooV|TVOD|1|0|630
Windows AVI File|video/x-msvideo|.avi|avi|VfW |TVOD|1|0|630
MPEG-4 Movie File|video/mp4v-es|.mp4|mp4|MPEG|TVOD|1|0|630
MPEG Movie File|video/mpeg|.mpg|mpg|MPEG|TVOD|1|0|630
MPEG Movie File|video/mpeg|.mpe|mpe|MPEG|TVOD|1|0|630
MPEG Movie File|video/mpeg|.mpeg|mpeg|MPG |TVOD|1|0|630
Flash Video File|application/x-shockwave-flash|.swf|swf|SWFL|TVOD|1|0|630
Flash Video File|video/x-flv|.flv|flv|SWFL|TVOD|1|0|630
Windows Media Video|video/x-ms-wmv|.wmv|wmv|ASF_|Ms01|1|0|630
Multimedia File|video/3gpp|.3gp|3gp|||1|0|630
DVD Video Movie File|video/mpeg|.vob|vob|||1|0|630
GIF Image|image/gif|.gif|gif|GIF |ogle|1|0|600
JPEG Image|image/jpeg|.jpg|jpg|JPEG|ogle|1|0|600
JPEG Image|image/jpeg|.jpe|jpg|JPEG|ogle|1|0|600
JPEG Image|image/jpeg|.jpeg|jpg|JPEG|ogle|1|0|600
Macintosh Picture File|image/pict|.pic|pict|PICT|ogle|1|0|600
Macintosh Picture File|image/pict|.pict|pict|PICT|ogle|1|0|600
Targa Graphics File|image/x-targa|.tga|tga|TPIC|ogle|1|0|600
Targa Graphics File|image/x-targa|.targa|tga|TPIC|ogle|1|0|600
TIFF Graphics File|image/tiff|.tif|tif|TIFF|ogle|1|0|600
TIFF Graphics File|image/tiff|.tiff|tif|TIFF|ogle|1|0|600
Windows Bitmap Image|image/bmp|.bmp|bmp|BMP |ogle|1|0|600
Windows Icon|image/ico|.ico|ico|ICO |ogle|1|0|600
Portable Network Graphics|image/png|.png|png|PNG |ogle|1|0|600
Windows Executable Program|application/octet-stream|.exe|exe|BINA|mdos|1|0|640
HTML File|text/html|.htm|html|||1|1|610
HTML File|text/html|.html|html|||1|1|610
HTML File|text/html|.shtml|html|||1|1|610
HTML File|text/html|.stm|html|||1|1|610
HTML File|text/html|.xhtml|html|||1|1|610
HTML File|text/html|.phtml|html|||1|1|610
HTML File|text/html|.xml|html|TEXT|ttxt|1|1|610
HTML File|text/html|.cfm|cfm|TEXT|ttxt|1|1|610
HTML Style sheet|text/html|.css|html|TEXT|ttxt|1|1|610
Dynamic HTML Page|text/html|.pl|html|TEXT|ttxt|1|1|620
Dynamic HTML Page|text/html|.cgi|html|TEXT|ttxt|1|1|620
Dynamic HTML Page|text/html|.asp|html|||1|1|610
Dynamic HTML Page|text/html|.aspx|html|||1|1|610
Dynamic HTML Page|text/html|.ashx|html|||1|1|610
Dynamic HTML Page|text/html|.jsp|html|||1|1|610
Dynamic HTML Page|text/html|.php|html|||1|1|610
Dynamic HTML Page|text/html|.php3|html|||1|1|610
Dynamic HTML Page|text/html|.lasso|html|||1|1|610
Javascript|text/plain|.js|js|TEXT|ttxt|1|1|620
Java Source File|text/plain|.java|java|TEXT|ttxt|1|1|620
Java Class|text/plain|.jar|java|ZIP |java|1|1|620
Acrobat PDF File|application/pdf|.pdf|pdf|PDF |CARO|1|0|660
Microsoft Word Document|application/msword|.doc|doc|WDBN|MSWD|1|0|670
Powerpoint ppt File|application/vnd.ms-powerpoint|.ppt|ppt|SLD3|PPT3|1|0|640
Powerpoint pps File|application/vnd.ms-powerpoint|.pps|pps|SLD3|PPS3|1|0|640
Torrent File|application/x-bittorrent|.torrent|torrent|||1|0|640
Plain Text File|text/plain|.txt|txt|TEXT|ttxt|1|0|620
Rich Text File|text/rtf|.rtf|rtf|TEXT|R*ch|1|0|670
Comma-Separated Variables|text/csv|.csv|csv|TEXT|XCEL|1|0|620
Excel Worksheet|application/msexcel|.xls|xls|XLS8|XCEL|1|0|640
Data File|application/octet-stream|.dat|dat|||1|0|640
eBook (Mobipocket)|application/octet-stream|.mobi|mobi|||1|0|640
eBook (Open)|application/zip|.epub|epub|||1|0|640
eBook (Palm)|application/vnd.palm|.pdb|pdb|||1|0|640
eBook (Microsoft)|application/x-ms-reader|.lit|lit|||1|0|640
AIFF Sound File|audio/x-aiff|.aif|aif|AIFF|TVOD|1|0|630
AIFF Sound File|audio/x-aiff|.aiff|aif|AIFF|TVOD|1|0|630
AIFF Sound File|audio/x-aiff|.aifc|aif|AIFC|TVOD|1|0|630
Amiga Soundtracker Music File||.mod|mod|STrk|SCPL|1|0|630
MIDI Music File|audio/midi|.mid|mid|Midi|TVOD|1|0|630
MIDI Music File|audio/midi|.midi|mid|Midi|TVOD|1|0|630
MIDI Music File|audio/midi|.kar|mid|Midi|TVOD|1|0|630
MPEG Audio File|audio/mpeg|.mp3|mp3|Mp3 |TVOD|1|0|630
MPEG-2 Audio File|audio/mpeg|.ac|ac|MPG |TVOD|1|0|630
MPEG-2 Audio File|audio/mpeg|.aac|aac|MPG |TVOD|1|0|630
MPEG-4 Audio File|audio/mpeg|.m4a|m4a|MPG |TVOD|1|0|630
Windows Wave Sound File|audio/x-wav|.wav|wav|WAVE|TVOD|1|0|630
AU Sound File|audio/basic|.au|au|ULAW|SCPL|1|0|630
RAM Link File||.ram|ram|TEXT|MOSS|1|1|640
Real Audio File|audio/x-pn-realaudio|.ra|ra|PNRA|PNst|1|0|640
Real Audio File|audio/x-pn-realaudio|.rm|rm|PNRM|PNst|1|0|640
Sibelius Music/Score File |application/x-sibelius-score|.sib|sib|SIBL|SIBE|1|0|640
Disk Image|application/x-apple-diskimage|.dmg|dmg|devi|ddsk|1|0|640
Stuffit Archive|application/x-stuffit|.sit|sit|SITD|SIT!|1|0|650
BinHex Encoded File|application/mac-binhex40|.hqx|hqx|TEXT|SITx|1|0|650
Binary File|application/octet-stream|.bin|bin|BINA|SITx|1|0|650
ZIP Archive|application/zip|.zip|zip|pZIP|SITx|1|0|680
GZip Archive|application/gzip|.gz|gz|Gzip|SITx|1|0|680
TAR Archive|application/x-tar|.tar|tar|TARF|SITx|1|0|640
RAR Archive|application/x-rar-compressed|.rar|rar|RARF|SITx|1|0|640
RAR Archive|application/x-rar-compressed|.rev|rev|RARF|SITx|1|0|640
RAR Archive|application/x-rar-compressed|.r00|r00|RARF|SITx|1|0|640
RAR Archive|application/x-rar-compressed|.r01|r01|RARF|SITx|1|0|640
Compact Pro Archive|application/mac-compactpro|.cpt|cpt|PACT|SITx|1|0|640
UU-Encoded Data File||.uu|uu|TEXT|SITx|1|0|640
UU-Encoded Data File||.uue|uu|TEXT|SITx|1|0|640
C Header File|text/plain|.h|h|TEXT|CWIE|1|0|620
C++ Header File|text/plain|.hh|hh|TEXT|CWIE|1|0|620
C Source File|text/plain|.c|c|TEXT|CWIE|1|0|620
C++ Source File|text/plain|.cc|cc|TEXT|CWIE|1|0|620
C++ Source File|text/plain|.cp|cp|TEXT|CWIE|1|0|620
C++ Source File|text/plain|.cpp|cpp|TEXT|CWIE|1|0|620
M3U Link File|audio/x-mpegurl|.m3u|m3u|TEXT|MOSS|1|0|640
Dynamic Link Library|application/octet-stream|.dll|dll|||1|0|640
)");
    setIconNumbers();
    app->Map_Init();
    // The raw text opens and closes with a line break, which would give an empty first and last
    // piece; SkipEmptyParts drops both. Empty cells are not affected, because this split is by
    // line and not by bar.
    const QStringList expected = kFactory.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), 101);
    ASSERT_EQ(app->etx_map.rowBound(), 101);
    // Table rows count from 1 and list lines from 0, so row 1 is compared with index 0.
    for (int r = 1; r <= 101; ++r)
        EXPECT_EQ(row(r).join(u'|'), expected.at(r - 1)) << "row " << r;
}

} // namespace

// The file-type map: the factory rows and the two operations that build the map row by row.

#include "settings/FileTypeMap.h"

#include "common/Failures.h"
#include "settings/AppSettings.h"

namespace {

// The rows below name the fields they fill.
using S = AppSettings;

// One built-in file type, held as string literals and filled by position, so a field that is added
// or moved here must be added or moved in each row of the table too. The fields follow the
// parameter order of Map_SetEntry, except that download has no field, because Map_Init passes "1"
// for all rows.
struct FactoryRow {
    const char* description;
    // May be empty, as for ".mod", ".ram" and ".uu"; sampleFileName does not search for an empty
    // MIME type, so it never lands on such a row. Rows may also share a type: "video/mpeg" stands
    // with ".mpg", ".mpe", ".mpeg" and ".vob", and the search gives ".mpg".
    const char* mime;
    // Written in lower case with its leading dot, because sampleFileName appends it as it stands:
    // "tempfile" and ".pdf" make "tempfile.pdf".
    const char* extension;
    // Has no dot and is not simply the extension without it, since related rows can share one
    // name: ".jpe" and ".jpeg" both carry "jpg", and ".htm" carries "html".
    const char* shortName;
    // Four characters, filled up with blanks where needed, or empty where the row has no code. A
    // row of this table has either both the type and the creator code or neither.
    const char* typeCode;
    const char* creatorCode;
    // Stays text, "0" or "1", because it goes into a grid cell and on to the settings file without
    // being used as a number here. It does not follow from the icon group: ".js" has "1" and
    // ".txt" has "0", though both use icon_txt.
    const char* parse;
    // Names a field of AppSettings instead of holding a number, so the constant table needs no
    // settings object. The number is read from the object when Map_Init runs, and rows of one
    // group share its field.
    qint64 S::*iconGroup;
};

// Order matters: every search of the map takes the first matching row, so "text/html" finds ".htm",
// "text/plain" ".js" and "application/zip" ".epub". The type and creator codes keep their blanks.
const FactoryRow kFactoryRows[] = {
    {"Quicktime Movie File", "video/quicktime", ".mov", "mov", "MooV", "TVOD", "0", &S::icon_mov},  // 1
    {"Quicktime Movie File", "video/quicktime", ".moov", "mov", "MooV", "TVOD", "0", &S::icon_mov}, // 2
    {"Quicktime Movie File", "video/quicktime", ".qt", "mov", "MooV", "TVOD", "0", &S::icon_mov},   // 3
    {"Windows AVI File", "video/x-msvideo", ".avi", "avi", "VfW ", "TVOD", "0", &S::icon_mov},      // 4
    {"MPEG-4 Movie File", "video/mp4v-es", ".mp4", "mp4", "MPEG", "TVOD", "0", &S::icon_mov},       // 5
    {"MPEG Movie File", "video/mpeg", ".mpg", "mpg", "MPEG", "TVOD", "0", &S::icon_mov},            // 6
    {"MPEG Movie File", "video/mpeg", ".mpe", "mpe", "MPEG", "TVOD", "0", &S::icon_mov},            // 7
    {"MPEG Movie File", "video/mpeg", ".mpeg", "mpeg", "MPG ", "TVOD", "0", &S::icon_mov},          // 8
    {"Flash Video File", "application/x-shockwave-flash", ".swf", "swf", "SWFL", "TVOD", "0",
     &S::icon_mov},                                                                               // 9
    {"Flash Video File", "video/x-flv", ".flv", "flv", "SWFL", "TVOD", "0", &S::icon_mov},        // 10
    {"Windows Media Video", "video/x-ms-wmv", ".wmv", "wmv", "ASF_", "Ms01", "0", &S::icon_mov},  // 11
    {"Multimedia File", "video/3gpp", ".3gp", "3gp", "", "", "0", &S::icon_mov},                  // 12
    {"DVD Video Movie File", "video/mpeg", ".vob", "vob", "", "", "0", &S::icon_mov},             // 13
    {"GIF Image", "image/gif", ".gif", "gif", "GIF ", "ogle", "0", &S::icon_Img},                 // 14
    {"JPEG Image", "image/jpeg", ".jpg", "jpg", "JPEG", "ogle", "0", &S::icon_Img},               // 15
    {"JPEG Image", "image/jpeg", ".jpe", "jpg", "JPEG", "ogle", "0", &S::icon_Img},               // 16
    {"JPEG Image", "image/jpeg", ".jpeg", "jpg", "JPEG", "ogle", "0", &S::icon_Img},              // 17
    {"Macintosh Picture File", "image/pict", ".pic", "pict", "PICT", "ogle", "0", &S::icon_Img},  // 18
    {"Macintosh Picture File", "image/pict", ".pict", "pict", "PICT", "ogle", "0", &S::icon_Img}, // 19
    {"Targa Graphics File", "image/x-targa", ".tga", "tga", "TPIC", "ogle", "0", &S::icon_Img},   // 20
    {"Targa Graphics File", "image/x-targa", ".targa", "tga", "TPIC", "ogle", "0", &S::icon_Img}, // 21
    {"TIFF Graphics File", "image/tiff", ".tif", "tif", "TIFF", "ogle", "0", &S::icon_Img},       // 22
    {"TIFF Graphics File", "image/tiff", ".tiff", "tif", "TIFF", "ogle", "0", &S::icon_Img},      // 23
    {"Windows Bitmap Image", "image/bmp", ".bmp", "bmp", "BMP ", "ogle", "0", &S::icon_Img},      // 24
    {"Windows Icon", "image/ico", ".ico", "ico", "ICO ", "ogle", "0", &S::icon_Img},              // 25
    {"Portable Network Graphics", "image/png", ".png", "png", "PNG ", "ogle", "0", &S::icon_Img}, // 26
    {"Windows Executable Program", "application/octet-stream", ".exe", "exe", "BINA", "mdos", "0",
     &S::icon_div},                                                                                      // 27
    {"HTML File", "text/html", ".htm", "html", "", "", "1", &S::icon_htm},                               // 28
    {"HTML File", "text/html", ".html", "html", "", "", "1", &S::icon_htm},                              // 29
    {"HTML File", "text/html", ".shtml", "html", "", "", "1", &S::icon_htm},                             // 30
    {"HTML File", "text/html", ".stm", "html", "", "", "1", &S::icon_htm},                               // 31
    {"HTML File", "text/html", ".xhtml", "html", "", "", "1", &S::icon_htm},                             // 32
    {"HTML File", "text/html", ".phtml", "html", "", "", "1", &S::icon_htm},                             // 33
    {"HTML File", "text/html", ".xml", "html", "TEXT", "ttxt", "1", &S::icon_htm},                       // 34
    {"HTML File", "text/html", ".cfm", "cfm", "TEXT", "ttxt", "1", &S::icon_htm},                        // 35
    {"HTML Style sheet", "text/html", ".css", "html", "TEXT", "ttxt", "1", &S::icon_htm},                // 36
    {"Dynamic HTML Page", "text/html", ".pl", "html", "TEXT", "ttxt", "1", &S::icon_txt},                // 37
    {"Dynamic HTML Page", "text/html", ".cgi", "html", "TEXT", "ttxt", "1", &S::icon_txt},               // 38
    {"Dynamic HTML Page", "text/html", ".asp", "html", "", "", "1", &S::icon_htm},                       // 39
    {"Dynamic HTML Page", "text/html", ".aspx", "html", "", "", "1", &S::icon_htm},                      // 40
    {"Dynamic HTML Page", "text/html", ".ashx", "html", "", "", "1", &S::icon_htm},                      // 41
    {"Dynamic HTML Page", "text/html", ".jsp", "html", "", "", "1", &S::icon_htm},                       // 42
    {"Dynamic HTML Page", "text/html", ".php", "html", "", "", "1", &S::icon_htm},                       // 43
    {"Dynamic HTML Page", "text/html", ".php3", "html", "", "", "1", &S::icon_htm},                      // 44
    {"Dynamic HTML Page", "text/html", ".lasso", "html", "", "", "1", &S::icon_htm},                     // 45
    {"Javascript", "text/plain", ".js", "js", "TEXT", "ttxt", "1", &S::icon_txt},                        // 46
    {"Java Source File", "text/plain", ".java", "java", "TEXT", "ttxt", "1", &S::icon_txt},              // 47
    {"Java Class", "text/plain", ".jar", "java", "ZIP ", "java", "1", &S::icon_txt},                     // 48
    {"Acrobat PDF File", "application/pdf", ".pdf", "pdf", "PDF ", "CARO", "0", &S::icon_pdf},           // 49
    {"Microsoft Word Document", "application/msword", ".doc", "doc", "WDBN", "MSWD", "0", &S::icon_doc}, // 50
    {"Powerpoint ppt File", "application/vnd.ms-powerpoint", ".ppt", "ppt", "SLD3", "PPT3", "0",
     &S::icon_div}, // 51
    {"Powerpoint pps File", "application/vnd.ms-powerpoint", ".pps", "pps", "SLD3", "PPS3", "0",
     &S::icon_div},                                                                                 // 52
    {"Torrent File", "application/x-bittorrent", ".torrent", "torrent", "", "", "0", &S::icon_div}, // 53
    {"Plain Text File", "text/plain", ".txt", "txt", "TEXT", "ttxt", "0", &S::icon_txt},            // 54
    {"Rich Text File", "text/rtf", ".rtf", "rtf", "TEXT", "R*ch", "0", &S::icon_doc},               // 55
    {"Comma-Separated Variables", "text/csv", ".csv", "csv", "TEXT", "XCEL", "0", &S::icon_txt},    // 56
    {"Excel Worksheet", "application/msexcel", ".xls", "xls", "XLS8", "XCEL", "0", &S::icon_div},   // 57
    {"Data File", "application/octet-stream", ".dat", "dat", "", "", "0", &S::icon_div},            // 58
    {"eBook (Mobipocket)", "application/octet-stream", ".mobi", "mobi", "", "", "0", &S::icon_div}, // 59
    {"eBook (Open)", "application/zip", ".epub", "epub", "", "", "0", &S::icon_div},                // 60
    {"eBook (Palm)", "application/vnd.palm", ".pdb", "pdb", "", "", "0", &S::icon_div},             // 61
    {"eBook (Microsoft)", "application/x-ms-reader", ".lit", "lit", "", "", "0", &S::icon_div},     // 62
    {"AIFF Sound File", "audio/x-aiff", ".aif", "aif", "AIFF", "TVOD", "0", &S::icon_mov},          // 63
    {"AIFF Sound File", "audio/x-aiff", ".aiff", "aif", "AIFF", "TVOD", "0", &S::icon_mov},         // 64
    {"AIFF Sound File", "audio/x-aiff", ".aifc", "aif", "AIFC", "TVOD", "0", &S::icon_mov},         // 65
    {"Amiga Soundtracker Music File", "", ".mod", "mod", "STrk", "SCPL", "0", &S::icon_mov},        // 66
    {"MIDI Music File", "audio/midi", ".mid", "mid", "Midi", "TVOD", "0", &S::icon_mov},            // 67
    {"MIDI Music File", "audio/midi", ".midi", "mid", "Midi", "TVOD", "0", &S::icon_mov},           // 68
    {"MIDI Music File", "audio/midi", ".kar", "mid", "Midi", "TVOD", "0", &S::icon_mov},            // 69
    {"MPEG Audio File", "audio/mpeg", ".mp3", "mp3", "Mp3 ", "TVOD", "0", &S::icon_mov},            // 70
    {"MPEG-2 Audio File", "audio/mpeg", ".ac", "ac", "MPG ", "TVOD", "0", &S::icon_mov},            // 71
    {"MPEG-2 Audio File", "audio/mpeg", ".aac", "aac", "MPG ", "TVOD", "0", &S::icon_mov},          // 72
    {"MPEG-4 Audio File", "audio/mpeg", ".m4a", "m4a", "MPG ", "TVOD", "0", &S::icon_mov},          // 73
    {"Windows Wave Sound File", "audio/x-wav", ".wav", "wav", "WAVE", "TVOD", "0", &S::icon_mov},   // 74
    {"AU Sound File", "audio/basic", ".au", "au", "ULAW", "SCPL", "0", &S::icon_mov},               // 75
    {"RAM Link File", "", ".ram", "ram", "TEXT", "MOSS", "1", &S::icon_div},                        // 76
    {"Real Audio File", "audio/x-pn-realaudio", ".ra", "ra", "PNRA", "PNst", "0", &S::icon_div},    // 77
    {"Real Audio File", "audio/x-pn-realaudio", ".rm", "rm", "PNRM", "PNst", "0", &S::icon_div},    // 78
    {"Sibelius Music/Score File ", "application/x-sibelius-score", ".sib", "sib", "SIBL", "SIBE", "0",
     &S::icon_div},                                                                                    // 79
    {"Disk Image", "application/x-apple-diskimage", ".dmg", "dmg", "devi", "ddsk", "0", &S::icon_div}, // 80
    {"Stuffit Archive", "application/x-stuffit", ".sit", "sit", "SITD", "SIT!", "0", &S::icon_sit},    // 81
    {"BinHex Encoded File", "application/mac-binhex40", ".hqx", "hqx", "TEXT", "SITx", "0",
     &S::icon_sit},                                                                                    // 82
    {"Binary File", "application/octet-stream", ".bin", "bin", "BINA", "SITx", "0", &S::icon_sit},     // 83
    {"ZIP Archive", "application/zip", ".zip", "zip", "pZIP", "SITx", "0", &S::icon_zip},              // 84
    {"GZip Archive", "application/gzip", ".gz", "gz", "Gzip", "SITx", "0", &S::icon_zip},              // 85
    {"TAR Archive", "application/x-tar", ".tar", "tar", "TARF", "SITx", "0", &S::icon_div},            // 86
    {"RAR Archive", "application/x-rar-compressed", ".rar", "rar", "RARF", "SITx", "0", &S::icon_div}, // 87
    {"RAR Archive", "application/x-rar-compressed", ".rev", "rev", "RARF", "SITx", "0", &S::icon_div}, // 88
    {"RAR Archive", "application/x-rar-compressed", ".r00", "r00", "RARF", "SITx", "0", &S::icon_div}, // 89
    {"RAR Archive", "application/x-rar-compressed", ".r01", "r01", "RARF", "SITx", "0", &S::icon_div}, // 90
    {"Compact Pro Archive", "application/mac-compactpro", ".cpt", "cpt", "PACT", "SITx", "0",
     &S::icon_div},                                                                                 // 91
    {"UU-Encoded Data File", "", ".uu", "uu", "TEXT", "SITx", "0", &S::icon_div},                   // 92
    {"UU-Encoded Data File", "", ".uue", "uu", "TEXT", "SITx", "0", &S::icon_div},                  // 93
    {"C Header File", "text/plain", ".h", "h", "TEXT", "CWIE", "0", &S::icon_txt},                  // 94
    {"C++ Header File", "text/plain", ".hh", "hh", "TEXT", "CWIE", "0", &S::icon_txt},              // 95
    {"C Source File", "text/plain", ".c", "c", "TEXT", "CWIE", "0", &S::icon_txt},                  // 96
    {"C++ Source File", "text/plain", ".cc", "cc", "TEXT", "CWIE", "0", &S::icon_txt},              // 97
    {"C++ Source File", "text/plain", ".cp", "cp", "TEXT", "CWIE", "0", &S::icon_txt},              // 98
    {"C++ Source File", "text/plain", ".cpp", "cpp", "TEXT", "CWIE", "0", &S::icon_txt},            // 99
    {"M3U Link File", "audio/x-mpegurl", ".m3u", "m3u", "TEXT", "MOSS", "0", &S::icon_div},         // 100
    {"Dynamic Link Library", "application/octet-stream", ".dll", "dll", "", "", "0", &S::icon_div}, // 101
};

// True for the characters an extension must lose: both slashes, the colon, the control codes below
// 32 (TAB and line ends among them) and 127. The dot is not listed, since a single one belongs in
// an extension; cleanExtension deals with runs of dots itself. Both halves of a surrogate pair lie
// far above 127, so a pair is never split.
bool unsafeInExtension(QChar c) {
    return c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32 || c.unicode() == 127;
}

} // namespace

// Works in two passes: the first only decides whether anything has to go, the second builds the
// filtered copy. The result passes the first pass unchanged, so an extension that is saved and
// read back is not altered again. Empty input comes back empty, and input made up of nothing but
// unsafe characters becomes empty too.
QString FileTypeMap::cleanExtension(const QString& ext) {
    // Looking for two adjacent dots is enough here. Dots that would only meet once a character
    // between them is dropped, as in "./.", are caught by the test of that character.
    bool clean = !ext.contains(QLatin1String(".."));
    for (const QChar c : ext)
        clean = clean && !unsafeInExtension(c);
    // The usual case ends here: returning the argument shares its text instead of building a new
    // string.
    if (clean) return ext;
    QString out;
    // Characters are only ever dropped, so the input's length is enough room for the result.
    out.reserve(ext.size());
    for (const QChar c : ext) {
        if (unsafeInExtension(c)) continue;
        // Compares with the end of the result, not with the previous input character, so dots that
        // meet after a removal also become one. For "/../.htm" the first slash is dropped, the
        // first dot kept, the second dot, the slash and the third dot dropped, and "htm" added,
        // which gives ".htm".
        if (c == u'.' && out.endsWith(u'.')) continue;
        out += c;
    }
    return out;
}

// Appends a row and never replaces one, whatever the name suggests: an extension that is already
// in the map gets a second row, and a search that takes the first match keeps finding the earlier
// one. Both Map_Init and PrefsFile::read build the map through here, so built-in and saved rows
// get the same width and the same cleaning. Only the extension is cleaned; the other texts go in
// as given.
void AppSettings::Map_SetEntry(const QString& description, const QString& mime, const QString& ext,
                               const QString& shortExt, const QString& macType, const QString& macCreator,
                               const QString& download, const QString& parse, qint64 icon) {
    guarded("[Main] Map_SetEntry (method)", [&] {
        // The grid needs its nine columns before the cells below are set. Map_Init and the first
        // run in Prefs_Load leave it at 0 by 0, so the first row added afterwards widens it, and
        // later rows find the width right. The row bound is passed on as it is.
        if (etx_map.colBound() != 9) etx_map.redim(etx_map.rowBound(), 9);
        const int row = etx_map.appendRow();
        // A row read from a settings file may come from anyone.
        const QString cleanExt = FileTypeMap::cleanExtension(ext);
        // The order here is the column order, and other code relies on it by number:
        // sampleFileName compares column 2 and takes column 3, and PrefsFile::build writes columns
        // 1 to 9 as the fields after the key, which PrefsFile::read hands back in the same order.
        // The icon number is stored as text and turned back into a number when the file is read.
        const QString cells[] = {description, mime,    cleanExt,
                                 shortExt,    macType, macCreator,
                                 download,    parse,   QString::number(icon)};
        // Grid columns count from 1 and the array from 0, so column 3 takes cells[2], the cleaned
        // extension.
        for (int c = 1; c <= 9; ++c)
            etx_map.set(row, c, cells[c - 1]);
    });
}

// Throws away whatever the map holds and fills it with the built-in rows. Prefs_Load uses it when
// there is no settings file yet and when the file gave no map row. The icon fields must have their
// values before this runs, because the numbers are copied into the rows; assignDefaults does not
// set them.
void AppSettings::Map_Init() {
    guarded("[Main] Map_Init (method)", [&] {
        // Map_SetEntry only appends, so without this a second call would leave each built-in row
        // in the map twice, and the next save would write both copies.
        etx_map.redim(0, 0);
        // Going through the table in order makes its row n the map's row n, which keeps the
        // first-match rule of the table valid for the map.
        for (const FactoryRow& r : kFactoryRows)
            Map_SetEntry(QString::fromUtf8(r.description), QString::fromUtf8(r.mime),
                         QString::fromUtf8(r.extension), QString::fromUtf8(r.shortName),
                         QString::fromUtf8(r.typeCode), QString::fromUtf8(r.creatorCode), QStringLiteral("1"),
                         QString::fromUtf8(r.parse), this->*r.iconGroup);
    });
}

#pragma once
// The rules of a web address that the crawl's reading, fetching, saving and re-linking share, each
// written once: a scheme's own port, whether an address is secure, where its authority begins and ends,
// its login, whether a text begins with a scheme, the blanks around an address, whether two authorities
// name one server, the folder a server's files are saved in and the name of a folder's page, and the
// parts of an address as a worker holds the one it fetches.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

class TextGrid;

namespace WebAddress {

// ---- The parts of an address ------------------------------------------------------------------------

// An address in its parts. The port is read only from the authority, and "user:password@" is split off.
struct AddressParts {
    QString protocol; // "http://" or "https://"
    QString userInfo;
    QString host;
    qint64 port = 0; // 0: none written
    QString folder;  // "/" or "/a/b/"
    QString file;    // after the last "/", query included

    bool secure() const;
    // The port written, or the scheme's own.
    qint64 effectivePort() const;
    // "host" or "host:port", as written.
    QString authority() const;
    bool operator==(const AddressParts&) const = default;
};

// Whether two addresses name one origin: one scheme, one host (any case) and one port, each port the
// written one or its scheme's.
bool sameOrigin(const AddressParts& a, const AddressParts& b);

// ---- Schemes and ports ------------------------------------------------------------------------------

// The port an address of the scheme has when it names none.
constexpr qint64 defaultPort(bool secure) {
    return secure ? 443 : 80;
}

// Whether an address (or a scheme written "https://") is fetched securely: it begins with "https://", in
// any case.
bool isSecure(QStringView address);

// The length of the web's scheme and its "//" that text begins with: 7 for "http://", 8 for "https://"
// (in any case), 0 for any other beginning.
qsizetype webSchemeLength(QStringView text);
qsizetype webSchemeLength(QByteArrayView text);
// What a web address of the scheme begins with: "https://" or "http://".
inline QLatin1StringView webScheme(bool secure) {
    return secure ? QLatin1StringView("https://") : QLatin1StringView("http://");
}

// The length of the scheme a text begins with, its ":" included, as an address parser reads one: a
// letter, then letters, digits, "+", "-" or "."; 0 when the text begins with none.
qsizetype schemeLength(QStringView text);
qsizetype schemeLength(QByteArrayView text);
// Whether a scheme's name (without its ":") is the web's: "http" or "https", in any case.
bool isWebScheme(QStringView name);
// Whether text begins with a scheme other than the web's ("news:", "ftp://", "data:").
bool hasOtherScheme(QStringView text);
// Whether an address typed as a crawl's start names a scheme other than the web's. A name and a ":"
// without "//" may begin a web address written without its scheme: a host with its port
// ("host:8080/page") or a login ("user:password@host/"); but never for the schemes whose addresses look
// like those ("tel:123", "mailto:a@b").
bool typedOtherScheme(QStringView text);

// ---- Authority ---------------------------------------------------------------------------------------

// Where the authority of text (an address after its "scheme://" or "//") ends: at its first "/", "?"
// or "#"; text's length when it holds none of them.
qsizetype authorityEnd(QStringView text);
qsizetype authorityEnd(QByteArrayView text);

// "host[:port]" into its host and port (0 when none is written, or it is not a number).
void splitAuthority(const QString& authority, QString& host, qint64& port);
// "host", or "host:port" for a port written (not 0).
QString authority(const QString& host, qint64 port);
// An authority without the "user:password@" it may begin with (up to its last "@").
QStringView withoutUserInfo(QStringView authority);
// Where the authority of an address begins: after the "scheme://" (any scheme) or the "//" it begins
// with; 0 where it begins with neither ("host/path", "user:password@host/", "/path").
qsizetype authorityStart(QStringView address);

// ---- Login -------------------------------------------------------------------------------------------

// A login ("user:password", an address's user information) in its user name, up to its first ":", and
// its password after it, each with its escapes decoded, as they are sent.
void splitLogin(QStringView userInfo, QString& user, QString& password);
// The address (or "host/path" text) without the login its authority may begin with: a password never
// appears in a status line or a log. Text without one comes back unchanged.
QString withoutLogin(const QString& address);
// The address without the password of its login; the user name stays ("http://user@host/"). An address
// without a password comes back unchanged.
QString withoutPassword(const QString& address);

// Whether host and port (0: the scheme's own) of an address whose scheme is secure or not name the
// server of the other triple: one host name (any case) and one port, each port being the written one
// or its scheme's.
bool sameServer(QStringView host, qint64 port, bool secure, QStringView otherHost, qint64 otherPort,
                bool otherSecure);

// ---- Blanks ------------------------------------------------------------------------------------------

// The blanks a browser drops around an address: space, tab, line feed, form feed, carriage return.
constexpr bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
// An address without the blanks around it.
QString trimmed(const QString& text);
QByteArrayView trimmed(QByteArrayView text);

// ---- Where an address is saved ----------------------------------------------------------------------

// The name a folder's address is saved under.
inline QLatin1StringView indexPage() {
    return QLatin1StringView("index.html");
}

// Whether host can name a server at all: not empty, not only dots, and none of the characters an
// address parser refuses in a host (blanks, controls, "#", "%", "/", ":", "<", ">", "?", "@", "[",
// "\", "]", "^", "|"). An address with another host is never fetched.
bool isHostName(QStringView host);

// The folder below the download folder that a server's files are saved in: the host alone for the
// scheme's own port, "host_port" for another. A host that itself ends with "_" and digits (after a name
// of its own) always takes its port as well, so that no two servers share a folder ("a_8080" on the
// scheme's port is "a_8080_80", never the folder of "a" on port 8080).
QString hostFolder(const QString& host, qint64 port, bool secure);

// The path text a saved address is read from: decoded, its dot segments removed, its slashes folded.
QString savePathText(const QString& hostPath);
// The path text without its query.
QStringView pathOf(const QString& pathText);
// The file name of a path (without its query): its last segment, ":" removed and trimmed; the folder's
// page where that is empty, "." or "..".
QString plainName(QStringView path);
// The folders below the download folder of a path text ("host/a/b/name"), each cleaned on its own: the
// host, then, with the hierarchy, each folder of the path. A part left empty, "." or ".." is no folder.
QStringList saveFolders(QStringView path, bool hierarchy);
// A name's control characters (NUL included), which no name on disk may hold, each made "_".
QString withoutControls(const QString& part);
// stem + tail cut (in stem, never inside a character) to the bytes a name on disk may have.
QString fitStem(const QString& stem, const QString& tail);
// A whole name cut to that length, a short extension kept.
QString fitName(const QString& name);
// The name a file of the given type is saved under: the file-type map's extension for the type added
// unless the name ends with one of the type's own (or, sent as "application/octet-stream", has any).
QString typedName(const QString& name, const QString& contentType, const TextGrid& map);
// The name on disk of the file saved from a path (without its query) sent with the given type: its
// plain name, typed, its controls made "_" and cut to the bytes a name may have. The saver's rule, which
// re-linking follows to name the same file.
QString savedName(QStringView path, const QString& contentType, const TextGrid& map);
// Whether some type of the map would give name another extension: the name its file is saved under is
// then known only once the server has told the type.
bool typeMayRename(const QString& name, const TextGrid& map);
// The file-type map's type for an extension written with its dot (any case): that of its first row that
// names the extension with a type; empty where none does.
QString typeOfExtension(QStringView ext, const TextGrid& map);

} // namespace WebAddress

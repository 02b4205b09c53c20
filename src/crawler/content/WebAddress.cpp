#include "crawler/content/WebAddress.h"

#include "common/TextGrid.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/WorkerText.h"
#include "settings/FileTypeMap.h"

#include <QFile>
#include <QHash>
#include <QUrl>

#include <deque>

namespace wt = WorkerText;

namespace WebAddress {

bool AddressParts::secure() const {
    return isSecure(protocol);
}

qint64 AddressParts::effectivePort() const {
    return port > 0 ? port : defaultPort(secure());
}

QString AddressParts::authority() const {
    return WebAddress::authority(host, port);
}

bool sameOrigin(const AddressParts& a, const AddressParts& b) {
    return a.secure() == b.secure() && sameServer(a.host, a.port, a.secure(), b.host, b.port, b.secure());
}

namespace {

constexpr bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Whether text begins with word, its letters in any case (word is lower-case ASCII).
bool beginsWithAsciiWord(QStringView text, QLatin1StringView word) {
    if (text.size() < word.size()) return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z') c += u'a' - u'A';
        if (c != word[i].unicode()) return false;
    }
    return true;
}

} // namespace

bool isSecure(QStringView address) {
    return webSchemeLength(address) == 8;
}

qsizetype webSchemeLength(QStringView text) {
    // Only ASCII letters fold: a "ſ" never stands for the scheme's "s".
    if (!beginsWithAsciiWord(text, QLatin1StringView("http"))) return 0;
    if (text.sliced(4).startsWith(u"://")) return 7;
    if (beginsWithAsciiWord(text.sliced(4), QLatin1StringView("s")) && text.sliced(5).startsWith(u"://"))
        return 8;
    return 0;
}

qsizetype webSchemeLength(QByteArrayView text) {
    // Read as Latin-1: a byte past ASCII is no letter of the scheme.
    char16_t head[8];
    const qsizetype n = qMin<qsizetype>(text.size(), 8);
    for (qsizetype i = 0; i < n; ++i)
        head[i] = char16_t(static_cast<unsigned char>(text[i]));
    return webSchemeLength(QStringView(head, n));
}

bool isWebScheme(QStringView name) {
    return (name.size() == 4 || name.size() == 5) &&
           beginsWithAsciiWord(name, QLatin1StringView("https").first(name.size()));
}

bool hasOtherScheme(QStringView text) {
    const qsizetype scheme = schemeLength(text);
    return scheme > 0 && !isWebScheme(text.first(scheme - 1));
}

bool typedOtherScheme(QStringView text) {
    const qsizetype scheme = schemeLength(text);
    if (scheme == 0 || isWebScheme(text.first(scheme - 1))) return false;
    const QStringView rest = text.sliced(scheme);
    if (rest.startsWith(u"//")) return true;
    // Schemes whose addresses can look like a host with a port ("tel:123") or a login ("mailto:a@b").
    static constexpr const char* kOpaque[] = {"mailto", "tel",  "sms",  "fax",  "file",       "ftp",   "ftps",
                                              "sftp",   "news", "nntp", "data", "javascript", "about", "urn",
                                              "xmpp",   "sip",  "sips", "geo",  "callto"};
    const QStringView name = text.first(scheme - 1);
    for (const char* opaque : kOpaque) {
        const QLatin1StringView word(opaque);
        if (name.size() == word.size() && beginsWithAsciiWord(name, word)) return true;
    }
    // "host:8080/page" and "user:password@host/" name a host; anything else after a ":" is a scheme's.
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits] >= u'0' && rest[digits] <= u'9')
        ++digits;
    if (authorityEnd(rest) == digits) return false;
    return !rest.first(authorityEnd(rest)).contains(u'@');
}

namespace {

inline char16_t unit(QChar c) {
    return c.unicode();
}
inline char16_t unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}

template <typename Text> qsizetype schemeLengthOf(const Text& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unit(text[i]);
        if (c == u':') return i > 0 ? i + 1 : 0;
        const bool letter = isAsciiLetter(c);
        if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')))
            return 0;
    }
    return 0;
}

template <typename Text> qsizetype authorityEndOf(const Text& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unit(text[i]);
        if (c == u'/' || c == u'?' || c == u'#') return i;
    }
    return text.size();
}

} // namespace

qsizetype schemeLength(QStringView text) {
    return schemeLengthOf(text);
}

qsizetype schemeLength(QByteArrayView text) {
    return schemeLengthOf(text);
}

qsizetype authorityEnd(QStringView text) {
    return authorityEndOf(text);
}

qsizetype authorityEnd(QByteArrayView text) {
    return authorityEndOf(text);
}

void splitAuthority(const QString& authority, QString& host, qint64& port) {
    const qsizetype colon = authority.indexOf(u':');
    port = colon < 0 ? 0 : wt::val(authority.mid(colon + 1));
    host = port > 0 ? authority.left(colon) : authority;
    if (port < 0) port = 0;
}

QString authority(const QString& host, qint64 port) {
    return port > 0 ? host + u':' + QString::number(port) : host;
}

QStringView withoutUserInfo(QStringView authority) {
    return authority.sliced(authority.lastIndexOf(u'@') + 1);
}

qsizetype authorityStart(QStringView address) {
    const qsizetype scheme = schemeLength(address);
    if (address.sliced(scheme).startsWith(u"//")) return scheme + 2;
    return 0;
}

namespace {
// Where the user name of a login ends: at its first ":", else at its end.
qsizetype userNameEnd(QStringView login) {
    const qsizetype colon = login.indexOf(u':');
    return colon < 0 ? login.size() : colon;
}

// Where the login of address lies: its start, and its length (without the "@" after it; -1: none).
std::pair<qsizetype, qsizetype> loginOf(QStringView address) {
    const qsizetype from = authorityStart(address);
    const QStringView authority = address.sliced(from).first(authorityEnd(address.sliced(from)));
    const qsizetype length = authority.size() - withoutUserInfo(authority).size() - 1;
    return {from, length};
}
} // namespace

void splitLogin(QStringView userInfo, QString& user, QString& password) {
    const qsizetype end = userNameEnd(userInfo);
    user = QUrl::fromPercentEncoding(userInfo.first(end).toUtf8());
    password =
        end == userInfo.size() ? QString() : QUrl::fromPercentEncoding(userInfo.sliced(end + 1).toUtf8());
}

QString withoutLogin(const QString& address) {
    const auto [from, length] = loginOf(address);
    if (length < 0) return address;
    return address.left(from) + address.mid(from + length + 1);
}

QString withoutPassword(const QString& address) {
    const auto [from, length] = loginOf(address);
    if (length < 0) return address;
    const QStringView login = QStringView(address).sliced(from, length);
    const qsizetype end = userNameEnd(login);
    if (end == login.size()) return address;
    // A login of a password alone leaves nothing, its "@" included.
    return address.left(from) + (end == 0 ? QString() : login.first(end).toString() + u'@') +
           address.mid(from + length + 1);
}

bool sameServer(QStringView host, qint64 port, bool secure, QStringView otherHost, qint64 otherPort,
                bool otherSecure) {
    if (host.compare(otherHost, Qt::CaseInsensitive) != 0) return false;
    // Neither names a port: one server, whatever the schemes.
    if (port == 0 && otherPort == 0) return true;
    return (port > 0 ? port : defaultPort(secure)) == (otherPort > 0 ? otherPort : defaultPort(otherSecure));
}

QString trimmed(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from].unicode()))
        ++from;
    while (to > from && isBlank(text[to - 1].unicode()))
        --to;
    return from == 0 && to == text.size() ? text : text.mid(from, to - from);
}

QByteArrayView trimmed(QByteArrayView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(char16_t(static_cast<unsigned char>(text[from]))))
        ++from;
    while (to > from && isBlank(char16_t(static_cast<unsigned char>(text[to - 1]))))
        --to;
    return text.sliced(from, to - from);
}

bool isHostName(QStringView host) {
    bool onlyDots = true;
    for (const QChar ch : host) {
        const char16_t c = ch.unicode();
        if (c <= 0x20 || c == 0x7F) return false;
        switch (c) {
        case u'#':
        case u'%':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'@':
        case u'[':
        case u'\\':
        case u']':
        case u'^':
        case u'|':
            return false;
        default:
            break;
        }
        onlyDots = onlyDots && c == u'.';
    }
    return !host.isEmpty() && !onlyDots;
}

QString hostFolder(const QString& host, qint64 port, bool secure) {
    // A name that ends as a port's suffix would stand for two servers: it always carries its port.
    qsizetype digits = host.size();
    while (digits > 0 && host[digits - 1].isDigit() && host[digits - 1].unicode() < 128)
        --digits;
    const bool endsLikePort = digits < host.size() && digits >= 2 && host[digits - 1] == u'_';
    const qint64 own = defaultPort(secure);
    const qint64 effective = port > 0 ? port : own;
    if (effective == own && !endsLikePort) return host;
    return host + u'_' + QString::number(effective);
}

// ---- Where an address is saved ----------------------------------------------------------------------

namespace {
constexpr qsizetype kMaxNameBytes = 255;
} // namespace

QString withoutControls(const QString& part) {
    QString out = part;
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127) c = u'_';
    return out;
}

QString fitStem(const QString& stem, const QString& tail) {
    // A character takes at most three bytes (a pair of surrogates four): a short name fits as it is.
    if ((stem.size() + tail.size()) * 3 <= kMaxNameBytes) return stem + tail;
    const qsizetype budget = kMaxNameBytes - QFile::encodeName(tail).size();
    if (QFile::encodeName(stem).size() <= budget) return stem + tail;
    QString cut = stem;
    while (!cut.isEmpty() && QFile::encodeName(cut).size() > budget) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    }
    return cut + tail;
}

QString fitName(const QString& name) {
    if (name.size() * 3 <= kMaxNameBytes || QFile::encodeName(name).size() <= kMaxNameBytes) return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && name.size() - dot <= 16) return fitStem(name.left(dot), name.mid(dot));
    return fitStem(name, QString());
}

QString savePathText(const QString& hostPath) {
    QString pathText = PageLinks::withoutDotSegments(PageLinks::decode(hostPath));
    if (!pathText.contains(u"//")) return pathText;
    pathText = wt::replaceAll(pathText, QStringLiteral("///"), QStringLiteral("/"));
    pathText = wt::replaceAll(pathText, QStringLiteral("//"), QStringLiteral("/"));
    return pathText;
}

QStringView pathOf(const QString& pathText) {
    const qsizetype query = pathText.indexOf(u'?');
    return QStringView(pathText).first(query < 0 ? pathText.size() : query);
}

QString plainName(QStringView path) {
    const qsizetype lastSlash = path.lastIndexOf(u'/');
    QString name = (lastSlash < 0 ? path : path.sliced(lastSlash + 1)).toString();
    name.remove(u':');
    name = name.trimmed();
    if (name.isEmpty() || name == u"." || name == u"..") name = indexPage();
    return name;
}

QStringList saveFolders(QStringView path, bool hierarchy) {
    QStringList parts = path.toString().split(u'/');
    parts.removeLast();
    if (!hierarchy) parts = parts.mid(0, 1);
    QStringList folders;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        // The host part may carry "user:password@": never a folder name.
        if (i == 0) part = part.mid(part.lastIndexOf(u'@') + 1);
        part = withoutControls(part);
        part.remove(u':');
        if (part.isEmpty() || part == u"." || part == u"..") continue;
        folders.append(fitName(part));
    }
    return folders;
}

namespace {
// Whether name has an extension of its own: a "." that neither begins nor ends it.
bool hasExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && dot < name.size() - 1;
}

// The file-type map read for the questions asked of it per file: each type's rows and each extension's
// type.
struct TypeIndex {
    struct Row {
        QString ext;      // cleaned, with its dot
        QString shortExt; // as written, with a dot before it (the dot alone: none)
    };
    TextGrid map; // the map read, kept so that its cells are not another map's while this is known
    QHash<QString, QList<Row>> rowsOfType;   // by the type case-folded, in the map's order
    QHash<QString, QString> typeOfExtension; // by the extension case-folded: the first row's type
};

// Each thread reads a map once: a crawl's workers each hold a copy of the settings' map, and the copies
// of one are known by the cells they share.
const TypeIndex& indexOf(const TextGrid& map) {
    thread_local std::deque<TypeIndex> known;
    for (const TypeIndex& index : known)
        if (index.map.sharesCells(map)) return index;
    if (known.size() >= 32) known.pop_back();
    TypeIndex& index = known.emplace_front();
    index.map = map;
    for (int r = 1; r <= map.rowBound() && map.colBound() >= 4; ++r) {
        const QString& type = map.at(r, 2);
        const QString ext = FileTypeMap::cleanExtension(map.at(r, 3));
        index.rowsOfType[type.toCaseFolded()].append({ext, u'.' + map.at(r, 4)});
        const QString key = ext.toCaseFolded();
        if (!type.isEmpty() && !index.typeOfExtension.contains(key)) index.typeOfExtension.insert(key, type);
    }
    return index;
}

// Whether a name sent as the type of rows (its rows in the map, in order) keeps its name: it ends with an
// extension some row of the type gives, or, sent as "application/octet-stream" (a server's word for a
// type it does not know), has any.
bool typeKeeps(const QString& name, const QString& contentType, const QList<TypeIndex::Row>& rows) {
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const TypeIndex::Row& row = rows[k];
        if (k == 0) {
            if (wt::endsWith(name, row.shortExt) || wt::endsWith(name, row.ext)) return true;
        } else if ((row.shortExt.size() > 1 && wt::endsWith(name, row.shortExt)) ||
                   (row.ext.size() > 1 && wt::endsWith(name, row.ext))) {
            // A later row with an empty column says nothing of the name.
            return true;
        }
    }
    return wt::equals(contentType, u"application/octet-stream") && hasExtension(name);
}
} // namespace

QString typedName(const QString& name, const QString& contentType, const TextGrid& map) {
    // Any other name takes the first row's extension.
    const TypeIndex& index = indexOf(map);
    const auto rows = index.rowsOfType.constFind(contentType.toCaseFolded());
    if (rows == index.rowsOfType.constEnd() || rows->isEmpty()) return name;
    return typeKeeps(name, contentType, *rows) ? name : name + rows->first().ext;
}

QString savedName(QStringView path, const QString& contentType, const TextGrid& map) {
    return fitName(withoutControls(typedName(plainName(path), contentType, map)));
}

bool typeMayRename(const QString& name, const TextGrid& map) {
    const TypeIndex& index = indexOf(map);
    for (auto rows = index.rowsOfType.cbegin(); rows != index.rowsOfType.cend(); ++rows)
        if (!rows->isEmpty() && !typeKeeps(name, rows.key(), *rows)) return true;
    return false;
}

QString typeOfExtension(QStringView ext, const TextGrid& map) {
    return indexOf(map).typeOfExtension.value(ext.toString().toCaseFolded());
}

} // namespace WebAddress

#include "crawler/content/SavedPlaces.h"

#include "common/TextGrid.h"
#include "crawler/content/LinkScan.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"

#include <QUrl>

#include <cstring>

namespace wt = WorkerText;

namespace Relink {

SavedPlaces::SavedPlaces(const Options& options, const QString& directory)
    : options(options), directory(directory) {
    const bool secure = options.secure;
    const QString host = QString::fromUtf8(options.host);
    ownFolder = WebAddress::hostFolder(host, options.port, secure);
    const QString pathText = WebAddress::savePathText(ownFolder + directory + u'x');
    pageFolders = WebAddress::saveFolders(WebAddress::pathOf(pathText), options.hierarchy);
    keptFrom = pathText.chopped(1);
}

SavedPlaces::Fresh SavedPlaces::relinked(QByteArrayView value, const PageLinks::Resolved& target,
                                         Where where) {
    Fresh fresh;
    fresh.text = relinkedText(value, target, fresh.unsure, where);
    // A value that reads as its file's path already is told as written.
    if (fresh.unsure && fresh.text) {
        fresh.unsure->written = *fresh.text;
    } else if (fresh.unsure) {
        const QByteArrayView bare = WebAddress::trimmed(value);
        fresh.unsure->written = where == Where::StyleElement ? attributeForm(bare) : bare.toByteArray();
    }
    return fresh;
}

void SavedPlaces::keptPath(QByteArrayView value, bool named, UnsureList& told) {
    if (keptWeb.isEmpty()) {
        QString authority = QString::fromUtf8(options.host);
        if (options.port > 0) authority += u':' + QString::number(options.port);
        keptWeb = fullAddress(authority + directory, options.secure);
    }
    told.appendKept(value, keptFrom, keptWeb, named);
}

std::optional<QByteArray> SavedPlaces::relinkedText(QByteArrayView value, const PageLinks::Resolved& target,
                                                    std::optional<Unsure>& unsure, Where where) {
    if (!target.web) return std::nullopt;
    // Each value is worked out once per page (see cutInto), and nearly every address has one value.
    const Place place = placeFor(target);
    if (place.kind == Place::Web) return absolute(value, target, where);
    if (place.kind == Place::Nowhere) return std::nullopt;
    // The file may never come (a failed or skipped row, a link past the depth, another site's file, a
    // crawl stopped), and a name given a type's extension may get another type's.
    unsure.emplace();
    unsure->savedFrom = place.savedFrom;
    unsure->fallback = webForm(value, target, where);
    unsure->named = place.named;
    // A value that reads as that path already keeps its form: read as a browser reads a path of the
    // disk, every escape decoded ("%2F" too), and its references where it stands in an attribute.
    const QByteArrayView bare = WebAddress::trimmed(value);
    if (!place.written.isEmpty() && WebAddress::schemeLength(bare) == 0 && !bare.startsWith('/') &&
        !bare.contains('?') && !bare.contains('\\')) {
        const QString text = LinkScan::valueText(bare);
        const QString read = where == Where::StyleElement ? text : PageLinks::decodeReferences(text);
        if (QString::fromUtf8(QByteArray::fromPercentEncoding(read.toUtf8())) == place.plain)
            return std::nullopt;
    }
    return place.written;
}

bool SavedPlaces::keepsItsForm(QByteArrayView value, int row, bool& named) {
    if (!options.hierarchy || value.isEmpty() || value.front() == '/' || value.back() == '/') return false;
    // A folder or name too long for the disk is saved cut.
    const auto fits = [value](qsizetype from, qsizetype to) {
        return to - from <= kShortName ||
               WebAddress::fitName(QString::fromLatin1(value.sliced(from, to - from))).size() == to - from;
    };
    qsizetype segment = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '/') {
            if (i == segment || (value[segment] == '.' && (i - segment == 1 || value[segment + 1] == '.')) ||
                !fits(segment, i))
                return false;
            segment = i + 1;
            continue;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (!plain) return false;
    }
    const QByteArrayView name = value.sliced(segment);
    const qsizetype dot = name.lastIndexOf('.');
    // Without an extension a navigation link names a folder, or takes a page's extension.
    if (dot <= 0 || dot == name.size() - 1 || name == ".." || !fits(segment, value.size())) return false;
    const auto rows = LinkScan::rows();
    const bool navigation = row < 0 || row >= int(rows.size()) || rows[size_t(row)].navigation;
    const QByteArrayView ext = name.sliced(dot);
    // A page names few extensions: they are looked through, not hashed.
    for (const KeptName& known : keptNames)
        if (known.navigation == navigation && wt::equals(known.ext, ext)) {
            named = known.named;
            return known.kept;
        }
    PageLinks::Resolved target;
    target.navigation = navigation;
    target.taken = true;
    const QString plainName = QString::fromLatin1(name);
    const bool kept = savedName(plainName, target) == plainName;
    named = kept;
    if (keptNames.size() < 64) keptNames.push_back({navigation, ext.toByteArray(), kept, named});
    return kept;
}

SavedPlaces::Place SavedPlaces::placeFor(const PageLinks::Resolved& target) const {
    Place place;
    // Another site's file the crawl does not take leads to the web: nothing else is asked of it.
    if (target.external && (!options.allowExternal || !target.taken)) {
        place.kind = Place::Web;
        return place;
    }
    const qsizetype slash = target.hostPath.indexOf(u'/');
    const QString authority = slash < 0 ? target.hostPath : target.hostPath.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/") : target.hostPath.mid(slash);
    QString host;
    qint64 port = 0;
    WebAddress::splitAuthority(authority, host, port);
    // Another site's file is there only where the crawl takes it; a host no request can name is
    // never fetched.
    if (target.external && !WebAddress::isHostName(host)) {
        place.kind = Place::Web;
        return place;
    }
    const QString pathText =
        WebAddress::savePathText(WebAddress::hostFolder(host, port, target.secure) + path);
    const QStringView filePath = WebAddress::pathOf(pathText);
    const QStringList folders = WebAddress::saveFolders(filePath, options.hierarchy);
    // Without its own folder a server's file is saved nowhere the copy can name.
    if (folders.isEmpty()) {
        place.kind = Place::Nowhere;
        return place;
    }
    const QString name = savedName(filePath, target);
    place.savedFrom = pathText;
    // Written under the plain name the saver gives where the type the server sends adds no extension:
    // the save's account of the file tells whether it did (see UnsureLinks.h).
    place.named = !target.external &&
                  name == WebAddress::fitName(WebAddress::withoutControls(WebAddress::plainName(filePath)));

    qsizetype shared = 0;
    while (shared < folders.size() && shared < pageFolders.size() && folders[shared] == pageFolders[shared])
        ++shared;
    for (qsizetype k = shared; k < pageFolders.size(); ++k) {
        place.plain += QLatin1String("../");
        place.written += "../";
    }
    for (qsizetype k = shared; k < folders.size(); ++k) {
        place.plain += folders[k] + u'/';
        place.written += component(folders[k]) + '/';
    }
    place.plain += name;
    place.written += component(name);
    return place;
}

std::optional<QByteArray> SavedPlaces::absolute(QByteArrayView value, const PageLinks::Resolved& target,
                                                Where where) {
    const QByteArrayView bare = WebAddress::trimmed(value);
    if (bare.startsWith("//") || WebAddress::schemeLength(bare) > 0) return std::nullopt;
    return fullAddress(hostPathRead(target, where), target.secure);
}

QByteArray SavedPlaces::webForm(QByteArrayView value, const PageLinks::Resolved& target, Where where) const {
    const QByteArrayView bare = WebAddress::trimmed(value);
    if (WebAddress::schemeLength(bare) > 0)
        return where == Where::StyleElement ? attributeForm(bare) : bare.toByteArray();
    return fullAddress(hostPathRead(target, where), target.secure || (!target.external && options.secure));
}

QString SavedPlaces::hostPathRead(const PageLinks::Resolved& target, Where where) {
    return where == Where::StyleAttribute ? PageLinks::decodeReferences(target.hostPath) : target.hostPath;
}

QByteArray SavedPlaces::fullAddress(const QString& hostPath, bool secure) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray full = secure ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://");
    const QByteArray bytes = hostPath.toUtf8();
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~!$()*+,;=@:/?", c) != nullptr;
        if (plain && c != '\0')
            full += c;
        else if (c == '&')
            full += "&amp;";
        else if (c == '%' && k + 2 < bytes.size() && wt::hexDigit(bytes[k + 1]) >= 0 &&
                 wt::hexDigit(bytes[k + 2]) >= 0)
            full += c;
        else
            full.append('%').append(kHex[(c >> 4) & 15]).append(kHex[c & 15]);
    }
    return full;
}

QByteArray SavedPlaces::component(const QString& part) {
    bool plain = true;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        plain = plain && ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'-' || u == u'.' || u == u'_' || u == u'~');
    }
    return plain ? part.toLatin1() : QUrl::toPercentEncoding(part, QByteArrayLiteral("!$()*+,;=@"));
}

QString SavedPlaces::savedName(QStringView filePath, const PageLinks::Resolved& target) const {
    // No type known: the saver's name for a type the map does not name.
    static const TextGrid kNoTypes{0, 0};
    const TextGrid& map = options.map;
    QString type;
    // A file the crawl does not take is named by its address alone.
    if (target.taken && map.rowBound() >= 1 && map.colBound() >= 3) {
        const QString name = WebAddress::plainName(filePath);
        if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0)
            type = WebAddress::typeOfExtension(QStringView(name).sliced(dot), map);
        if (type.isEmpty() && target.navigation) type = QStringLiteral("text/html");
    }
    return WebAddress::savedName(filePath, type, type.isEmpty() ? kNoTypes : map);
}

QByteArray pathLink(const QString& relative) {
    QByteArray written;
    const QStringList parts = relative.split(u'/');
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0) written += '/';
        written += parts[k] == u".." ? QByteArrayLiteral("..") : SavedPlaces::component(parts[k]);
    }
    return written;
}

} // namespace Relink

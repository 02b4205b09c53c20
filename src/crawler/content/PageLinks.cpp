#include "crawler/content/PageLinks.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/WorkerText.h"

namespace wt = WorkerText;

namespace PageLinks {

namespace {

const QString kDotSlash = QStringLiteral("./");

// The first place of needle in hay, case as written; -1 when none. Only the places of the needle's first
// character are compared (a link holds few of them), where the general search hashes every character.
qsizetype placeOf(QStringView hay, QStringView needle) {
    const qsizetype m = needle.size();
    for (qsizetype i = hay.indexOf(needle[0]); i >= 0 && i + m <= hay.size();
         i = hay.indexOf(needle[0], i + 1))
        if (hay.sliced(i, m) == needle) return i;
    return -1;
}
bool holds(QStringView hay, QStringView needle) {
    return placeOf(hay, needle) >= 0;
}

// Every leading "./" removed.
QString withoutLeadingDotSlash(const QString& text) {
    qsizetype from = 0;
    while (text.size() - from >= 2 && text[from] == u'.' && text[from + 1] == u'/')
        from += 2;
    return from == 0 ? text : text.mid(from);
}

// "host[:port]" into its host and its port (0 when none is written or it is not a number).
void splitAuthority(const QString& authority, QString& host, qint64& port) {
    const qsizetype colon = authority.indexOf(u':');
    port = colon < 0 ? 0 : wt::val(authority.mid(colon + 1));
    host = port > 0 ? authority.left(colon) : authority;
    if (port < 0) port = 0;
}

QString withoutUserInfo(const QString& authority) {
    const qsizetype at = authority.lastIndexOf(u'@');
    return at < 0 ? authority : authority.mid(at + 1);
}

QString pageAuthority(const Page& page) {
    return page.port > 0 ? page.host + u':' + QString::number(page.port) : page.host;
}

// Navigation links without a dot in their last segment, and bare hosts, are folders. A link with a
// query names what a program answers, never a folder: it keeps its form.
QString asFolder(QString link) {
    if (link.endsWith(u'/') || link.contains(u'?')) return link;
    const QStringView last = QStringView(link).sliced(link.lastIndexOf(u'/') + 1);
    bool folder = !last.contains(u'.');
    const qsizetype sep = folder ? -1 : placeOf(link, u"://");
    if (!folder && sep >= 0) {
        QString after = link.mid(sep + 3);
        const qsizetype second = placeOf(after, u"://");
        if (second >= 0) after.truncate(second);
        folder = !after.contains(u'/');
    }
    if (folder) link += u'/';
    return link;
}

// Whether a navigation link with a query names a page of the folder kind: its address before the query
// would be a folder by the folder rule. Such a link passes the type test as a folder does.
bool isFolderQuery(const QString& link) {
    const qsizetype q = link.indexOf(u'?');
    return q >= 0 && asFolder(link.left(q)).endsWith(u'/');
}

// An absolute link's text after its scheme, without leading "./" and without a user name and password.
// The authority ends at the first "/" or "?"; a query right after it follows the root folder's "/".
QString absoluteHostPath(const QString& afterScheme, QString& authority) {
    QString r = withoutLeadingDotSlash(afterScheme);
    // A user name and password in a link never reach the queue, a log or a folder.
    qsizetype end = r.indexOf(u'/');
    const qsizetype query = r.indexOf(u'?');
    const bool queryFirst = query >= 0 && (end < 0 || query < end);
    if (queryFirst) end = query;
    const QString rawAuthority = end < 0 ? r : r.left(end);
    authority = withoutUserInfo(rawAuthority);
    if (authority.size() != rawAuthority.size() || queryFirst)
        r = authority + (queryFirst ? QStringLiteral("/") : QString()) + r.mid(rawAuthority.size());
    return r;
}

// One value of the scanner, read as a link and put through the rules.
Link judge(const QString& value, bool navigation, const QString& base, const Page& where, const Rules& rules,
           const QString& authority) {
    Link out;
    out.navigation = navigation;
    bool reachedSkipRules = false;
    // A. The link as written, its escapes decoded. A network-path reference ("//host/path") takes the
    // page's scheme and is then an absolute link like any other.
    QString link = decode(value);
    if (link.startsWith(QLatin1String("//")))
        link.prepend(wt::startsWith(where.protocol, u"https") ? QStringLiteral("https:")
                                                              : QStringLiteral("http:"));

    // B. Navigation links without a dot in their last segment, and bare hosts, are folders.
    if (navigation) link = asFolder(link);

    // C. The page's base address.
    if (!base.isEmpty() && !holds(link, u"://")) {
        if (link.startsWith(QLatin1String("../"))) link.remove(0, 3);
        if (link.startsWith(kDotSlash)) link.remove(0, 2);
        if (link.startsWith(u'/')) link.remove(0, 1);
        link = base + link;
    }

    // D. Type test.
    bool accepted = false;
    bool notParsed = false;
    if (navigation && (link.endsWith(u'/') || isFolderQuery(link))) {
        accepted = true;
    } else {
        QStringView last = QStringView(link).sliced(link.lastIndexOf(u'/') + 1);
        const qsizetype q = last.indexOf(u'?');
        if (q >= 0) last.truncate(q);
        const qsizetype semi = last.indexOf(u';');
        if (semi >= 0) last.truncate(semi);
        const qsizetype dot = last.lastIndexOf(u'.');
        const QStringView name = dot < 0 ? last : last.sliced(dot + 1);
        QString ext;
        ext.reserve(name.size() + 1);
        ext += u'.';
        ext += name;
        ext = std::move(ext).toLower();
        if (navigation) {
            const auto it = rules.linkTypes.constFind(ext);
            if (it != rules.linkTypes.constEnd()) {
                accepted = true;
                notParsed = it.value();
            }
        } else {
            accepted = rules.dataTypes.contains(ext);
        }
    }

    // E. Schemes that are never fetched.
    if (accepted && link.contains(u':') &&
        (wt::contains(link, u"file://") || wt::contains(link, u"ftp://") || wt::contains(link, u"mailto:")))
        accepted = false;

    if (accepted) {
        // F. Resolution against the page's address.
        QString hostPath;
        QString pathArg;
        qint64 secure = 0;
        bool external = false;
        // Only "h" and "H" fold onto "h": a link that begins otherwise has neither scheme.
        const bool maybeHttp = !link.isEmpty() && (link[0] == u'h' || link[0] == u'H');
        const bool isHttp = maybeHttp && wt::startsWith(link, QStringLiteral("http://"));
        const bool isHttps = maybeHttp && !isHttp && wt::startsWith(link, QStringLiteral("https://"));
        if (isHttp || isHttps) {
            QString linkAuthority;
            const QString r = absoluteHostPath(link.mid(isHttp ? 7 : 8), linkAuthority);
            hostPath = r;
            secure = isHttps ? 1 : 0;
            if (isOwnAuthority(where, linkAuthority, isHttps)) {
                pathArg = r.mid(linkAuthority.size());
            } else {
                pathArg = r;
                external = true;
            }
        } else {
            const QString l = withoutLeadingDotSlash(link);
            if (holds(l, u"../")) {
                const qsizetype n = wt::countFields(where.folder, QStringLiteral("/")) -
                                    wt::countFields(l, QStringLiteral("../"));
                QString prefix;
                for (qsizetype k = 1; k <= n; ++k)
                    prefix += wt::field(where.folder, QStringLiteral("/"), k) + u'/';
                if (!prefix.endsWith(u'/')) prefix += u'/';
                pathArg = prefix + QString(l).remove(QLatin1String("../"));
                hostPath = authority + (authority.endsWith(u'/') ? QString() : QStringLiteral("/")) + pathArg;
            } else if (l.startsWith(u'/')) {
                hostPath = authority + l;
                pathArg = l;
            } else {
                hostPath = authority + where.folder + l;
                pathArg = l;
            }
            // A relative link of a secure page stays secure.
            if (navigation && where.secure) secure = 1;
        }

        // G. Double slashes, in one pass.
        if (holds(hostPath, u"//")) hostPath = wt::replaceAll(hostPath, u"//", u"/");
        if (holds(pathArg, u"//")) pathArg = wt::replaceAll(pathArg, u"//", u"/");

        // H. The user's skip rules, every enabled one.
        reachedSkipRules = true;
        for (int r = 1; r <= rules.skip.rowBound() && accepted; ++r) {
            if (wt::val(rules.skip.at(r, 3)) != 1) continue;
            const QString code = rules.skip.at(r, 1).trimmed();
            const QString t = rules.skip.at(r, 2);
            if (code == u"0")
                accepted = !wt::startsWith(hostPath, t);
            else if (code == u"1")
                accepted = !wt::endsWith(hostPath, t);
            else if (code == u"2")
                accepted = !wt::contains(hostPath, t);
            else if (code == u"3")
                accepted = wt::contains(hostPath, t);
            else if (code == u"4")
                accepted = !wt::equals(hostPath, t);
            else if (code == u"5")
                accepted = wt::equals(hostPath, t);
        }

        // I. Host and folder rules come before the duplicate question, so that a link refused here is
        // not recorded as seen and can still be queued from a page where it passes.
        if (accepted && navigation) {
            const bool unlimited = rules.depthLevel >= 500;
            const bool deeper = wt::startsWith(hostPath, where.startFolder) || notParsed;
            const bool depthOk = unlimited || where.depth < rules.depthLevel;
            const bool hostOk = rules.allowExternal >= 1 || !external;
            const bool folderOk = rules.onlyDeeper == 0 || deeper || rules.allowExternal >= 1;
            accepted = depthOk && hostOk && folderOk;
        }

        // Resources of a secure page are fetched securely.
        if (!navigation && where.secure) secure = 1;
        out.hostPath = hostPath;
        out.pathArg = pathArg;
        out.secure = secure;
    }
    out.accepted = accepted;
    // The cancel request is asked after every resource and after every navigation link that got as far
    // as the skip rules.
    out.askCancel = !navigation || reachedSkipRules;
    return out;
}

} // namespace

QString withoutDotSegments(const QString& hostPath) {
    const qsizetype slash = hostPath.indexOf(u'/');
    if (slash < 0) return hostPath;
    qsizetype query = hostPath.indexOf(u'?', slash);
    if (query < 0) query = hostPath.size();
    const QStringView path = QStringView(hostPath).sliced(slash, query - slash);
    // Every dot segment follows a "/".
    if (!path.contains(u"/.")) return hostPath;
    const QList<QStringView> segments = path.sliced(1).split(u'/');
    QList<QStringView> kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment == u"." || segment == u"..") {
            if (segment == u".." && !kept.isEmpty()) kept.removeLast();
            // A dot segment at the end leaves the folder it names: its "/" stays.
            if (last) kept.append(QStringView());
            continue;
        }
        kept.append(segment);
    }
    QString out = hostPath.left(slash);
    for (const QStringView segment : kept) {
        out += u'/';
        out += segment;
    }
    out += QStringView(hostPath).sliced(query);
    return out;
}

QString hostPathOf(const QString& address) {
    QString link = decode(address);
    const bool isHttps = wt::startsWith(link, QStringLiteral("https://"));
    // An address without a scheme is fetched over http.
    if (!isHttps && !wt::startsWith(link, QStringLiteral("http://"))) link.prepend(QStringLiteral("http://"));
    link = asFolder(link);
    QString authority;
    QString hostPath = absoluteHostPath(link.mid(isHttps ? 8 : 7), authority);
    if (hostPath.contains(QLatin1String("//"))) hostPath = wt::replaceAll(hostPath, u"//", u"/");
    return hostPath;
}

AddressParts splitAddress(const QString& url) {
    AddressParts parts;
    QString rest;
    if (wt::startsWith(url, QStringLiteral("http://"))) {
        parts.protocol = QStringLiteral("http://");
        rest = url.mid(7);
    } else if (wt::startsWith(url, QStringLiteral("https://"))) {
        parts.protocol = QStringLiteral("https://");
        rest = url.mid(8);
    } else {
        parts.protocol = QStringLiteral("http://");
        rest = url;
    }
    // The authority ends at the first "/": a ":" or "@" further on belongs to the path or the query.
    const qsizetype slash = rest.indexOf(u'/');
    QString authority = slash < 0 ? rest : rest.left(slash);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        parts.userInfo = authority.left(at);
        authority = authority.mid(at + 1);
    }
    const qsizetype colon = authority.indexOf(u':');
    if (colon >= 0) {
        const QString portText = wt::field(authority, QStringLiteral(":"), 2);
        const qint64 port = wt::val(portText);
        if (port > 0) {
            parts.port = port;
            authority = wt::replaceFirst(authority, QStringLiteral(":") + portText, QString());
        }
    }
    parts.host = authority;
    if (slash < 0) {
        parts.folder = QStringLiteral("/");
    } else {
        const qsizetype lastSlash = rest.lastIndexOf(u'/');
        parts.folder = rest.mid(slash, lastSlash - slash + 1);
        parts.file = rest.mid(lastSlash + 1);
    }
    return parts;
}

QString decode(const QString& text) {
    if (!text.contains(u'%')) return text;
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%' && i + 2 < in.size()) {
            const int hi = wt::hexDigit(in[i + 1]);
            const int lo = wt::hexDigit(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // A "%" without two hex digits is not an escape: it stays, so no stray byte enters an address.
        out.append(c);
    }
    return wt::bytesToText(out);
}

QString baseFolder(const QString& href) {
    QString scheme;
    QString rest = href;
    const qsizetype sep = href.indexOf(QLatin1String("://"));
    if (sep >= 0) {
        scheme = href.left(sep);
        rest = href.mid(sep + 3);
    }
    const qsizetype lastSlash = rest.lastIndexOf(u'/');
    const QString lastField = lastSlash < 0 ? rest : rest.mid(lastSlash + 1);
    if (lastSlash >= 0 && lastField.contains(u'.')) {
        QString result = rest.left(lastSlash + 1);
        if (!scheme.isEmpty()) result = scheme + QStringLiteral("://") + result;
        return result;
    }
    return href;
}

void Rules::typesFromMap(const TextGrid& map, QSet<QString>& dataTypes, QHash<QString, bool>& linkTypes) {
    dataTypes.clear();
    linkTypes.clear();
    for (int r = 1; r <= map.rowBound(); ++r) {
        const QString ext = map.at(r, 3).toLower();
        const bool download = wt::val(map.at(r, 7)) == 1;
        const bool parse = wt::val(map.at(r, 8)) == 1;
        if (download) dataTypes.insert(ext);
        if ((download || parse) && !linkTypes.contains(ext))
            linkTypes.insert(ext, wt::val(map.at(r, 8)) == 0);
    }
}

bool isOwnAuthority(const Page& page, const QString& authority, bool secureLink) {
    QString host;
    qint64 port = 0;
    splitAuthority(authority, host, port);
    if (!wt::equals(host, page.host)) return false;
    if (port == 0 && page.port == 0) return true;
    const qint64 linkPort = port > 0 ? port : (secureLink ? 443 : 80);
    const qint64 pagePort =
        page.port > 0 ? page.port : (wt::startsWith(page.protocol, QStringLiteral("https")) ? 443 : 80);
    return linkPort == pagePort;
}

Result discover(QByteArrayView page, const Page& where, const Rules& rules) {
    Result result;
    const bool unlimited = rules.depthLevel >= 500;
    const bool ownSite = isOwnAuthority(where, where.startAuthority, where.startSecure);
    result.follow = rules.extractLinks == 1 && (ownSite || rules.allowExternal == 2) &&
                    (unlimited || where.depth < rules.depthLevel) && rules.depthLevel > 0;

    // One scan finds the rows' values and, last, the page's first base element: only that one counts.
    QList<LinkScan::Match> matches = LinkScan::scan(
        page, LinkScan::Resources | (result.follow ? LinkScan::Navigation : 0) | LinkScan::Base);
    QString base;
    if (!matches.isEmpty() && matches.last().row < 0) {
        const LinkScan::Match b = matches.takeLast();
        base = baseFolder(decode(wt::bytesToText(page.sliced(b.valueStart, b.valueEnd - b.valueStart))));
    }

    const QString authority = pageAuthority(where);
    // Relative links resolve against the page's folder; a "/" in its query makes no folder of it.
    Page resolving = where;
    if (const qsizetype query = resolving.folder.indexOf(u'?'); query >= 0)
        resolving.folder.truncate(resolving.folder.lastIndexOf(u'/', query) + 1);
    result.links.reserve(matches.size());
    const auto rows = LinkScan::rows();
    for (const LinkScan::Match& m : matches) {
        const bool navigation = rows[size_t(m.row)].navigation;
        Link link = judge(LinkScan::valueText(page.sliced(m.valueStart, m.valueEnd - m.valueStart)),
                          navigation, base, resolving, rules, authority);
        link.row = m.row;
        result.links.append(std::move(link));
    }
    return result;
}

} // namespace PageLinks

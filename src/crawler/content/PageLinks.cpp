#include "crawler/content/PageLinks.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"

#include <optional>

namespace wt = WorkerText;

namespace PageLinks {

namespace {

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

QString pageAuthority(const Page& page) {
    return WebAddress::authority(page.host, page.port);
}

// The path of an address without its query.
QStringView pathPart(const QString& path) {
    const qsizetype q = path.indexOf(u'?');
    return q < 0 ? QStringView(path) : QStringView(path).first(q);
}

// An absolute link's text after its scheme, without leading "./" and without a user name and password.
// A query right after the authority follows the root folder's "/".
QString absoluteHostPath(const QString& afterScheme, QString& authority) {
    QString r = withoutLeadingDotSlash(afterScheme);
    // A user name and password in a link never reach the queue, a log or a folder.
    const qsizetype end = WebAddress::authorityEnd(r);
    const bool queryFirst = end < r.size() && r[end] == u'?';
    const QString rawAuthority = r.left(end);
    authority = WebAddress::withoutUserInfo(rawAuthority).toString();
    if (authority.size() != rawAuthority.size() || queryFirst)
        r = authority + (queryFirst ? QStringLiteral("/") : QString()) + r.mid(rawAuthority.size());
    return r;
}

// What a link resolves against: the page's address, or the address its base element names.
struct Base {
    QString authority;      // host[:port]
    QString path;           // from the root: "/a/b/" or "/a/b/p.html"
    bool hasScheme = false; // the base element named its scheme (or began with "//")
    bool secure = false;    // that scheme is https
};

// A link that names its scheme: "http://" or "https://" (any case); the length of that text.
using WebAddress::webSchemeLength;

// A network-path reference ("//host/path") takes the scheme of the address it stands on.
QString withScheme(const QString& link, bool secure) {
    if (!link.startsWith(QLatin1String("//"))) return link;
    return (secure ? QStringLiteral("https:") : QStringLiteral("http:")) + link;
}

// A reference merged with the base's path and its dot segments removed: the path (query included) it
// names on the base's host.
QString mergedPath(const QString& ref, const QString& basePath) {
    if (ref.startsWith(u'/')) return pathWithoutDotSegments(ref);
    // A "/" in the base's query makes no folder; a base without a path is the root.
    const QStringView base = pathPart(basePath);
    const QString root = base.startsWith(u'/') ? QString() : QStringLiteral("/");
    if (ref.startsWith(u'?')) return pathWithoutDotSegments(root + base.toString() + ref);
    return pathWithoutDotSegments(root + base.first(base.lastIndexOf(u'/') + 1).toString() + ref);
}

// The base element's href, read as a link of the page and resolved against the page's address.
Base baseOf(const QString& href, const Page& where, const QString& authority) {
    Base base;
    const QString link = withScheme(href, where.secure);
    if (const int scheme = webSchemeLength(link)) {
        base.hasScheme = true;
        base.secure = scheme == 8;
        QString linkAuthority;
        const QString r = absoluteHostPath(link.mid(scheme), linkAuthority);
        base.authority = linkAuthority;
        base.path = pathWithoutDotSegments(r.size() > linkAuthority.size() ? r.mid(linkAuthority.size())
                                                                           : QStringLiteral("/"));
        return base;
    }
    base.authority = authority;
    base.path = mergedPath(link, where.folder + where.file);
    return base;
}

// Whether a navigation link whose path (before its query) is path names a folder: it ends with "/", or,
// without a query, its last segment has no dot. A link with a query names what a program answers: it
// keeps its form, and passes the type test as a folder does when its path has the folder's form.
bool folderForm(QStringView path) {
    return path.endsWith(u'/') || !path.sliced(path.lastIndexOf(u'/') + 1).contains(u'.');
}

// A value of the scanner resolved as the web resolves it (steps A, E, F and B of the judgement).
struct Resolution {
    bool accepted = false; // an address the crawl may fetch: the rules are still to come
    QString hostPath;
    QString pathArg;
    qint64 secure = 0;
    bool external = false;
    bool appended = false; // B made a folder of it
};

Resolution resolveValue(const QString& value, bool attribute, bool navigation, const Base* element,
                        const Page& where, const QString& authority) {
    Resolution result;
    // A. The link as the browser reads it: an attribute's character references decoded, the blanks
    // around it and the line breaks in it dropped, a "\" of its path read as "/", its fragment (never
    // sent) cut, then its escapes decoded.
    QString link = webReading(trimmedUrl(attribute ? decodeReferences(value) : value));
    if (const qsizetype hash = link.indexOf(u'#'); hash >= 0) link.truncate(hash);
    const bool otherScheme = WebAddress::hasOtherScheme(link); // read before escapes decode into a ":"
    link = decode(link);

    bool accepted = !link.isEmpty();

    // E. Schemes that are never fetched: those named anywhere in the link, and a link that begins with a
    // scheme of its own other than the web's ("news:", "tel:", "data:"), which is no path on this site.
    if (accepted && link.contains(u':') &&
        (wt::contains(link, u"file://") || wt::contains(link, u"ftp://") || wt::contains(link, u"mailto:") ||
         otherScheme))
        accepted = false;

    // F. Resolution, as the web resolves a reference: against the base element when the page has one,
    // else against the page's address; the path merged and its dot segments removed.
    QString hostPath;
    QString pathArg;
    qint64 secure = 0;
    bool external = false;
    bool appended = false;
    if (accepted) {
        link = withScheme(link, element && element->hasScheme ? element->secure : where.secure);
        if (const int scheme = webSchemeLength(link)) {
            QString linkAuthority;
            const QString r = absoluteHostPath(link.mid(scheme), linkAuthority);
            const QString path = pathWithoutDotSegments(
                r.size() > linkAuthority.size() ? r.mid(linkAuthority.size()) : QStringLiteral("/"));
            hostPath = linkAuthority + path;
            secure = scheme == 8 ? 1 : 0;
            external = !isOwnAuthority(where, linkAuthority, scheme == 8);
            pathArg = external ? hostPath : path;
        } else if (element) {
            const QString path = mergedPath(link, element->path);
            hostPath = element->authority + path;
            if (element->hasScheme) {
                secure = element->secure ? 1 : 0;
                external = !isOwnAuthority(where, element->authority, element->secure);
            } else if (navigation && where.secure) {
                secure = 1;
            }
            pathArg = external ? hostPath : path;
        } else {
            const QString path = mergedPath(withoutLeadingDotSlash(link), where.folder + where.file);
            hostPath = authority + path;
            // A link written relative to the page that stays in its folder shows as written there.
            pathArg = !link.startsWith(u'/') && path.startsWith(where.folder) ? path.mid(where.folder.size())
                                                                              : path;
            // A relative link of a secure page stays secure.
            if (navigation && where.secure) secure = 1;
        }

        // B. Navigation links without a dot in their last segment, and bare hosts, are folders.
        if (navigation && !hostPath.contains(u'?') && !hostPath.endsWith(u'/') &&
            folderForm(QStringView(hostPath).sliced(hostPath.indexOf(u'/')))) {
            hostPath += u'/';
            pathArg += u'/';
            appended = true;
        }
    }

    result.accepted = accepted;
    result.hostPath = std::move(hostPath);
    result.pathArg = std::move(pathArg);
    result.secure = secure;
    result.external = external;
    result.appended = appended;
    return result;
}

// A value of the scanner, resolved, put through the rules.
Link judgeResolved(Resolution resolved, bool navigation, const Page& where, const Rules& rules) {
    Link out;
    out.navigation = navigation;
    bool reachedSkipRules = false;
    bool accepted = resolved.accepted;
    QString hostPath = std::move(resolved.hostPath);
    QString pathArg = std::move(resolved.pathArg);
    qint64 secure = resolved.secure;
    const bool external = resolved.external;
    const bool appended = resolved.appended;

    // D. Type test, on the last segment of the path before its query.
    bool notParsed = false;
    if (accepted) {
        const QStringView path = pathPart(hostPath).sliced(hostPath.indexOf(u'/'));
        if (navigation && (appended || folderForm(path))) {
            accepted = true;
        } else {
            QStringView last = path.sliced(path.lastIndexOf(u'/') + 1);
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
                accepted = it != rules.linkTypes.constEnd();
                if (accepted) notParsed = it.value();
            } else {
                accepted = rules.dataTypes.contains(ext);
            }
        }
    }

    if (accepted) {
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

QString pathWithoutDotSegments(const QString& path) {
    qsizetype query = path.indexOf(u'?');
    if (query < 0) query = path.size();
    const QStringView part = QStringView(path).first(query);
    // Every dot segment follows a "/" or begins the path.
    if (!part.contains(u"/.") && !part.startsWith(u'.')) return path;
    const bool rooted = part.startsWith(u'/');
    const QList<QStringView> segments = (rooted ? part.sliced(1) : part).split(u'/');
    QList<QStringView> kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment == u"." || segment == u"..") {
            // Leading ".." beyond the root stop at the root.
            if (segment == u".." && !kept.isEmpty()) kept.removeLast();
            // A dot segment at the end leaves the folder it names: its "/" stays.
            if (last) kept.append(QStringView());
            continue;
        }
        kept.append(segment);
    }
    QString out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (rooted || i > 0) out += u'/';
        out += kept[i];
    }
    if (out.isEmpty() && rooted) out = QStringLiteral("/");
    out += QStringView(path).sliced(query);
    return out;
}

QString withoutDotSegments(const QString& hostPath) {
    const qsizetype slash = hostPath.indexOf(u'/');
    if (slash < 0) return hostPath;
    // Every dot segment of the path follows a "/": nearly every address has none before its query.
    qsizetype query = hostPath.indexOf(u'?', slash);
    if (query < 0) query = hostPath.size();
    if (!QStringView(hostPath).sliced(slash, query - slash).contains(u"/.")) return hostPath;
    const QString path = hostPath.mid(slash);
    const QString clean = pathWithoutDotSegments(path);
    return clean.size() == path.size() && clean == path ? hostPath : hostPath.left(slash) + clean;
}

QByteArray addressKey(const QString& hostPath) {
    const QString address = withoutDotSegments(hostPath);
    // Nearly every address is plain ASCII, whose folding is lowering A to Z: the key is made in one pass.
    {
        QByteArray ascii(address.size(), Qt::Uninitialized);
        char* out = ascii.data();
        const QChar* in = address.constData();
        qsizetype i = 0;
        for (; i < address.size(); ++i) {
            const char16_t c = in[i].unicode();
            if (c >= 0x80) break;
            out[i] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
        if (i == address.size()) return ascii;
    }
    const QString folded = address.toCaseFolded();
    bool plain = true;
    for (qsizetype i = 0; plain && i < folded.size(); ++i) {
        const QChar c = folded.at(i);
        if (c.isHighSurrogate() && i + 1 < folded.size() && folded.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            plain = false;
    }
    if (plain) return folded.toUtf8();
    return QByteArray(1, '\xff') + QByteArray(reinterpret_cast<const char*>(folded.utf16()),
                                              folded.size() * qsizetype(sizeof(char16_t)));
}

QString trimmedUrl(const QString& text) {
    return WebAddress::trimmed(text);
}

QString webReading(const QString& text) {
    // Most addresses hold nothing to change: they are looked at once and kept.
    const auto changes = [](QChar c, bool inPath) {
        return c == u'\t' || c == u'\n' || c == u'\r' || (inPath && c == u'\\');
    };
    bool inPath = true;
    qsizetype first = 0;
    for (; first < text.size(); ++first) {
        const QChar c = text[first];
        if (c == u'?' || c == u'#') inPath = false;
        if (changes(c, inPath)) break;
    }
    if (first == text.size()) return text;
    QString out = text.first(first);
    out.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'?' || c == u'#') inPath = false;
        if (!changes(c, inPath))
            out += c;
        else if (c == u'\\')
            out += u'/';
    }
    return out;
}

namespace {

// The named references an address may hold, with the character each stands for.
struct NamedReference {
    QLatin1StringView name;
    char16_t character;
};
constexpr NamedReference kNamed[] = {
    {QLatin1StringView("amp"), u'&'},   {QLatin1StringView("lt"), u'<'},
    {QLatin1StringView("gt"), u'>'},    {QLatin1StringView("quot"), u'"'},
    {QLatin1StringView("apos"), u'\''}, {QLatin1StringView("nbsp"), char16_t(0xA0)},
};

// The numeric reference at text[at] ("&#" digits, or "&#x" hex digits, ";" optional): its character
// appended to out and its length; 0 when there is none there.
qsizetype numericReference(QStringView text, qsizetype at, QString& out) {
    qsizetype p = at + 2;
    const bool hex = p < text.size() && (text[p] == u'x' || text[p] == u'X');
    if (hex) ++p;
    const qsizetype digits = p;
    char32_t code = 0;
    bool tooLarge = false;
    while (p < text.size()) {
        const char16_t c = text[p].unicode();
        const int d = c < 128 ? (hex ? wt::hexDigit(char(c)) : (c >= '0' && c <= '9' ? c - '0' : -1)) : -1;
        if (d < 0) break;
        code = code * (hex ? 16 : 10) + char32_t(d);
        if (code > 0x10FFFF) {
            tooLarge = true;
            code = 0x110000;
        }
        ++p;
    }
    if (p == digits) return 0;
    if (p < text.size() && text[p] == u';') ++p;
    // What no character may be stands for the replacement character, as in a browser.
    if (tooLarge || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    const char32_t one[1] = {code};
    out += QString::fromUcs4(one, 1);
    return p - at;
}

} // namespace

QString decodeReferences(const QString& text) {
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0) return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    const QStringView view(text);
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        if (amp < copied) continue;
        QString decoded;
        qsizetype length = 0;
        if (amp + 1 < text.size() && text[amp + 1] == u'#') {
            length = numericReference(view, amp, decoded);
        } else {
            for (const NamedReference& named : kNamed) {
                const qsizetype end = amp + 1 + named.name.size();
                if (end < text.size() && text[end] == u';' &&
                    view.sliced(amp + 1, named.name.size()) == named.name) {
                    decoded = QChar(named.character);
                    length = named.name.size() + 2;
                    break;
                }
            }
        }
        if (length == 0) continue;
        out += view.sliced(copied, amp - copied);
        out += decoded;
        copied = amp + length;
    }
    if (copied == 0) return text;
    out += view.sliced(copied);
    return out;
}

QString hostPathOf(const QString& address) {
    // The fragment is never fetched: the page is the one a link without it names.
    QString link = webReading(address);
    link = decode(link.left(link.indexOf(u'#')));
    // An address without a scheme is fetched over http.
    if (webSchemeLength(link) == 0) link.prepend(WebAddress::webScheme(false));
    QString authority;
    QString hostPath = absoluteHostPath(link.mid(webSchemeLength(link)), authority);
    if (!hostPath.contains(u'/')) hostPath += u'/';
    // A start address without a dot in its last segment names a folder, as a link to it does.
    const qsizetype slash = hostPath.indexOf(u'/');
    if (!hostPath.contains(u'?') && folderForm(QStringView(hostPath).sliced(slash)) &&
        !hostPath.endsWith(u'/'))
        hostPath += u'/';
    if (hostPath.contains(QLatin1String("//"))) hostPath = wt::replaceAll(hostPath, u"//", u"/");
    return hostPath;
}

AddressParts splitAddress(const QString& url) {
    AddressParts parts;
    // An address without a scheme is fetched over http.
    const qsizetype scheme = webSchemeLength(url);
    parts.protocol = WebAddress::webScheme(scheme == 8);
    QString rest = url.mid(scheme);
    // The fragment is never part of what is fetched, nor of where it is saved; a ":" or "@" after the
    // authority belongs to the path or the query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest.truncate(hash);
    if (const qsizetype end = WebAddress::authorityEnd(rest); end < rest.size() && rest[end] == u'?')
        rest.insert(end, u'/');
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QStringView hostPort = WebAddress::withoutUserInfo(authority);
    if (hostPort.size() < authority.size())
        parts.userInfo = authority.first(authority.size() - hostPort.size() - 1);
    WebAddress::splitAuthority(hostPort.toString(), parts.host, parts.port);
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
                const char byte = char(hi * 16 + lo);
                const bool beginsEscape =
                    i + 4 < in.size() && wt::hexDigit(in[i + 3]) >= 0 && wt::hexDigit(in[i + 4]) >= 0;
                if (byte != '/' && !(byte == '%' && beginsEscape)) {
                    out.append(byte);
                    i += 2;
                    continue;
                }
            }
        }
        // A "%" without two hex digits is not an escape: it stays, so no stray byte enters an address.
        out.append(c);
    }
    return wt::bytesToText(out);
}

QString baseFolder(const QString& href) {
    // The slashes of "scheme://" end no folder.
    const qsizetype lastSlash = href.lastIndexOf(u'/');
    if (lastSlash < WebAddress::authorityStart(href) ||
        !QStringView(href).sliced(lastSlash + 1).contains(u'.'))
        return href;
    return href.left(lastSlash + 1);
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
    WebAddress::splitAuthority(authority, host, port);
    return WebAddress::sameServer(host, port, secureLink, page.host, page.port,
                                  WebAddress::isSecure(page.protocol));
}

namespace {

bool follows(const Page& where, const Rules& rules) {
    const bool unlimited = rules.depthLevel >= 500;
    const bool ownSite = isOwnAuthority(where, where.startAuthority, where.startSecure);
    return rules.extractLinks == 1 && (ownSite || rules.allowExternal == 2) &&
           (unlimited || where.depth < rules.depthLevel) && rules.depthLevel > 0;
}

// The page as its links resolve against it: a "/" in its query makes no folder of it.
Page resolvingPage(const Page& where) {
    Page resolving = where;
    if (const qsizetype query = resolving.folder.indexOf(u'?'); query >= 0) {
        const qsizetype cut = resolving.folder.lastIndexOf(u'/', query) + 1;
        resolving.file.prepend(resolving.folder.mid(cut));
        resolving.folder.truncate(cut);
    }
    return resolving;
}

// The base element the scanner found at b, read as a link of the page; nothing when its address is empty.
std::optional<Base> baseElement(QByteArrayView page, const LinkScan::Match& b, const Page& resolving,
                                const QString& authority) {
    QString href = webReading(
        trimmedUrl(decodeReferences(wt::bytesToText(page.sliced(b.valueStart, b.valueEnd - b.valueStart)))));
    if (const qsizetype hash = href.indexOf(u'#'); hash >= 0) href.truncate(hash);
    href = decode(href);
    if (href.isEmpty()) return std::nullopt;
    return baseOf(href, resolving, authority);
}

} // namespace

struct Reader::State {
    Page resolving;
    Rules rules;
    QString authority;
    std::optional<Base> element;
    bool follow = false;
};

Reader::Reader(QByteArrayView page, const Page& where, const Rules& rules) {
    auto state = std::make_shared<State>();
    state->resolving = resolvingPage(where);
    state->rules = rules;
    state->authority = pageAuthority(where);
    state->follow = follows(where, rules);
    // Nearly every page has none: it is looked for only where its tag's name stands.
    if (wt::holdsBaseTag(page)) {
        const QList<LinkScan::Match> base = LinkScan::scan(page, LinkScan::Base);
        if (!base.isEmpty() && base.last().row < 0)
            state->element = baseElement(page, base.last(), state->resolving, state->authority);
    }
    m_state = std::move(state);
}

bool Reader::hasBase() const {
    return m_state->element.has_value();
}

namespace {

// Where a resolved value leads, before the rules judge it; taken is left to the caller.
Resolved targetOf(const Resolution& r, bool navigation, const Page& resolving) {
    Resolved out;
    if (!r.accepted) return out;
    out.web = true;
    out.external = r.external;
    out.navigation = navigation;
    // Resources of a secure page are fetched securely.
    out.secure = r.secure == 1 || (!navigation && resolving.secure);
    out.hostPath = r.hostPath;
    if (out.hostPath.contains(QLatin1String("//"))) out.hostPath = wt::replaceAll(out.hostPath, u"//", u"/");
    return out;
}

} // namespace

Resolved Reader::resolve(int row, QByteArrayView value) const {
    const auto rows = LinkScan::rows();
    // The base element's own address is read as a link of the page.
    const bool navigation = row >= 0 && row < int(rows.size()) ? rows[size_t(row)].navigation : true;
    const bool attribute =
        row < 0 || row >= int(rows.size()) || rows[size_t(row)].pattern == LinkScan::Template::Html;
    const State& s = *m_state;
    const QString text = LinkScan::valueText(value);
    const Base* element = row >= 0 && s.element ? &*s.element : nullptr;
    Resolution r = resolveValue(text, attribute, navigation, element, s.resolving, s.authority);
    Resolved out = targetOf(r, navigation, s.resolving);
    if (!out.web) return out;
    out.taken = row >= 0 && (!navigation || s.follow) &&
                judgeResolved(std::move(r), navigation, s.resolving, s.rules).accepted;
    return out;
}

Redirect resolveRedirect(QByteArrayView location, const Page& where) {
    Redirect out;
    // Read as a navigation link, which keeps the scheme of the address it answers when it names none.
    const QString text = LinkScan::valueText(location);
    Resolution r = resolveValue(text, false, true, nullptr, resolvingPage(where), pageAuthority(where));
    if (!r.accepted) return out;
    // The server names what it serves: the folder a link's reading guesses is no part of it.
    if (r.appended) r.hostPath.chop(1);
    if (holds(r.hostPath, u"//")) r.hostPath = wt::replaceAll(r.hostPath, u"//", u"/");
    out.web = true;
    out.absolute = webSchemeLength(webReading(trimmedUrl(text))) > 0;
    out.external = r.external;
    out.secure = r.secure == 1;
    out.hostPath = std::move(r.hostPath);
    return out;
}

Result discover(QByteArrayView page, const Page& where, const Rules& rules) {
    return discover(page, where, rules, nullptr);
}

Result discover(QByteArrayView page, const Page& where, const Rules& rules, Reading* reading) {
    Result result;
    result.follow = follows(where, rules);

    // One scan finds the rows' values and, last, the page's first base element: only that one counts.
    // Re-linking reads the navigation links of a page whose links are not followed as well.
    const bool navigation = result.follow || reading;
    QList<LinkScan::Match> matches =
        LinkScan::scan(page, LinkScan::Resources | (navigation ? LinkScan::Navigation : 0) | LinkScan::Base);
    const QString authority = pageAuthority(where);
    const Page resolving = resolvingPage(where);
    std::optional<Base> element;
    std::optional<LinkScan::Match> base;
    if (!matches.isEmpty() && matches.last().row < 0) {
        base = matches.takeLast();
        element = baseElement(page, *base, resolving, authority);
    }

    result.links.reserve(matches.size());
    if (reading) {
        reading->values.clear();
        reading->targets.clear();
        reading->values.reserve(matches.size() + 1);
        reading->targets.reserve(matches.size() + 1);
    }
    const auto rows = LinkScan::rows();
    for (const LinkScan::Match& m : matches) {
        const LinkScan::Row& row = rows[size_t(m.row)];
        const QString value = LinkScan::valueText(page.sliced(m.valueStart, m.valueEnd - m.valueStart));
        const bool attribute = row.pattern == LinkScan::Template::Html;
        Resolution r = resolveValue(value, attribute, row.navigation, element ? &*element : nullptr,
                                    resolving, authority);
        const bool discovered = !row.navigation || result.follow;
        if (reading) {
            reading->values.append(m);
            reading->targets.append(targetOf(r, row.navigation, resolving));
        }
        if (!discovered) continue;
        Link link = judgeResolved(std::move(r), row.navigation, resolving, rules);
        link.row = m.row;
        if (reading) reading->targets.last().taken = reading->targets.last().web && link.accepted;
        result.links.append(std::move(link));
    }
    if (reading && base) {
        // The base element's own address, read as a link of the page against the page's address.
        const QString value =
            LinkScan::valueText(page.sliced(base->valueStart, base->valueEnd - base->valueStart));
        reading->values.append(*base);
        reading->targets.append(
            targetOf(resolveValue(value, true, true, nullptr, resolving, authority), true, resolving));
    }
    return result;
}

} // namespace PageLinks

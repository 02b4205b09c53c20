// Addresses and links: splitting the address a worker fetches, the small link-text helpers, and link
// discovery with its filters (type, scheme, skip rules, host, depth, folder, duplicates).
#include "crawler/worker/HTTP_Socket.h"

#include "app/core/Main.h"
#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/HTTP_InterfaceHandler.h"
#include "crawler/worker/WorkerText.h"
#include "crawler/worker/cURLExtractor.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace wt = WorkerText;

struct HTTP_Socket::ContentState {
    // The start address, split once (it never changes during a crawl).
    QString startSplitFrom;
    bool startSplit = false;
    QString startAuthority; // host[:port]
    QString startFolder;    // host[:port] + folder path: "deeper" means below this
    bool startSecure = false;
    // The page Link_Parse is scanning: its base address is searched once, not once per pass.
    const QString* basePage = nullptr;
    bool baseKnown = false;
    QString base;
    // The file-type map as the type tests use it, built once from the worker's copy of the map: every
    // pass of every page asks the same question. The copy it was built from tells whether the map has
    // changed since (a shared copy compares without looking at its rows).
    bool typesBuilt = false;
    TextGrid typesFrom;
    QSet<QString> dataTypes;        // extensions whose files are downloaded (resources)
    QHash<QString, bool> linkTypes; // extension -> not-parsed mark of the first row that wants it
    // For saving: the extensions of the rows whose files are saved, in map order, and the first row of
    // each content type met so far (0: none).
    QStringList savedExtensions;
    QHash<QString, int> typeRows;
};

HTTP_Socket::ContentState& HTTP_Socket::Content() {
    if (!m_content) m_content = std::make_shared<ContentState>();
    return *m_content;
}

void HTTP_Socket::RebuildFileTypes() {
    ContentState& cs = Content();
    // Read through a constant view: a writable access would unshare the map from the kept copy.
    const TextGrid& map = std::as_const(Prefs_etx_map);
    cs.typesBuilt = false;
    cs.dataTypes.clear();
    cs.linkTypes.clear();
    cs.savedExtensions.clear();
    cs.typeRows.clear();
    for (int r = 1; r <= map.rowBound(); ++r) {
        const QString ext = map.at(r, 3).toLower();
        const bool download = wt::val(map.at(r, 7)) == 1;
        const bool parse = wt::val(map.at(r, 8)) == 1;
        if (download) {
            cs.dataTypes.insert(ext);
            cs.savedExtensions.append(map.at(r, 3));
        }
        if ((download || parse) && !cs.linkTypes.contains(ext))
            cs.linkTypes.insert(ext, wt::val(map.at(r, 8)) == 0);
    }
    cs.typesFrom = map;
    cs.typesBuilt = true;
}

HTTP_Socket::ContentState& HTTP_Socket::FileTypes() {
    ContentState& cs = Content();
    if (!cs.typesBuilt || !(cs.typesFrom == std::as_const(Prefs_etx_map))) RebuildFileTypes();
    return cs;
}

int HTTP_Socket::FirstRowOfType(const QString& contentType) {
    ContentState& cs = FileTypes();
    const auto known = cs.typeRows.constFind(contentType);
    if (known != cs.typeRows.constEnd()) return known.value();
    const TextGrid& map = std::as_const(Prefs_etx_map);
    int row = 0;
    for (int r = 1; r <= map.rowBound() && row == 0; ++r)
        if (wt::equals(map.at(r, 2), contentType)) row = r;
    // Types come from servers: an odd one must not grow this without end.
    if (cs.typeRows.size() >= 256) cs.typeRows.clear();
    cs.typeRows.insert(contentType, row);
    return row;
}

const QStringList& HTTP_Socket::SavedExtensions() {
    return FileTypes().savedExtensions;
}

// ---- Link templates and the table of passes ------------------------------------------------------------

QString HTTP_Socket::LinkPattern_TagAttribute() {
    return QStringLiteral(R"((<{-Tag-}[^>]+{-Attribute-}\s*=\s*"*\'*\s*)([^\s#"\'>]+)(\s*"*\'*>*))");
}
QString HTTP_Socket::LinkPattern_CssUrl() {
    return QStringLiteral(R"(({-Tag-}\s*{-Attribute-}\s*\("*'*\s*)([^\s#"']+)(\s*"*'*\)))");
}
QString HTTP_Socket::LinkPattern_CssImport() {
    return QStringLiteral(R"(({-Tag-}\s*{-Attribute-}\s*"*)([^\s"\(\)]+)("))");
}

namespace {

enum class Template { Html, Css1, Css2 };

struct LinkTagRow {
    bool navigation; // false: Link_SeekData (resources), true: Link_SeekLinks
    const char* tag;
    const char* attribute;
    Template pattern;
};

// Resources first (every page), then navigation links (only while the page's links are followed).
constexpr LinkTagRow kLinkTagTable[] = {
    {false, "IMG", "SRC", Template::Html},
    {false, "IMG", "LOWSRC", Template::Html},
    {false, "IMG", "DYNSRC", Template::Html},
    {false, "EMBED", "SRC", Template::Html},
    {false, "INPUT", "SRC", Template::Html},
    {false, "XML", "SRC", Template::Html},
    {false, "BODY", "BACKGROUND", Template::Html},
    {false, "TABLE", "BACKGROUND", Template::Html},
    {false, "TD", "BACKGROUND", Template::Html},
    {false, "SCRIPT", "SRC", Template::Html},
    {false, "APPLET", "CODEBASE", Template::Html},
    {false, "BGSOUND", "SRC", Template::Html},
    {false, "URL", "", Template::Css1},
    {false, "@IMPORT", "", Template::Css2},
    {true, "A", "HREF", Template::Html},
    {true, "LINK", "HREF", Template::Html},
    {true, "META", "URL", Template::Html},
    {true, "AREA", "HREF", Template::Html},
    {true, "FRAME", "SRC", Template::Html},
    {true, "IFRAME", "SRC", Template::Html},
};

// The table as texts, made once: every page runs through all of it.
struct LinkTagTexts {
    bool navigation;
    QString tag;
    QString attribute;
    Template pattern;
};
const QList<LinkTagTexts>& linkTagTexts() {
    static const QList<LinkTagTexts> rows = [] {
        QList<LinkTagTexts> out;
        for (const LinkTagRow& row : kLinkTagTable)
            out.append({row.navigation, QString::fromLatin1(row.tag), QString::fromLatin1(row.attribute),
                        row.pattern});
        return out;
    }();
    return rows;
}

const QString kDotSlash = QStringLiteral("./");
const QString kBaseTag = QStringLiteral("BASE");
const QString kBaseAttribute = QStringLiteral("HREF");

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// Every leading "./" removed, as Link_RemoveStartingChars does with that prefix.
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

} // namespace

// ---- Address splitting -----------------------------------------------------------------------------------

HTTP_Socket::AddressParts HTTP_Socket::SplitAddress(const QString& url) {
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

void HTTP_Socket::Link_Resolve(const QString& url) {
    guarded(QStringLiteral("[HTTP_Socket] Link_Resolve (method)"), [&] {
        const AddressParts p = SplitAddress(url);
        CurrentProtocol = p.protocol;
        CurrentURL.clear();
        CurrentPath.clear();
        CurrentPort = p.port;
        CurrentUserInfo = p.userInfo;
        CurrentHost = p.host;
        CurrentURL = p.folder;
        CurrentPath = p.file;
        Session_URL = CurrentHost + CurrentURL + CurrentPath;
    });
}

QString HTTP_Socket::CurrentAuthority() const {
    return CurrentPort > 0 ? CurrentHost + u':' + QString::number(CurrentPort) : CurrentHost;
}

bool HTTP_Socket::IsOwnAuthority(const QString& authority, bool secureLink) const {
    QString host;
    qint64 port = 0;
    splitAuthority(authority, host, port);
    if (!wt::equals(host, CurrentHost)) return false;
    if (port == 0 && CurrentPort == 0) return true;
    const qint64 linkPort = port > 0 ? port : (secureLink ? 443 : 80);
    const qint64 pagePort =
        CurrentPort > 0 ? CurrentPort : (wt::startsWith(CurrentProtocol, QStringLiteral("https")) ? 443 : 80);
    return linkPort == pagePort;
}

void HTTP_Socket::EnsureStartParts() {
    ContentState& cs = Content();
    if (cs.startSplit && cs.startSplitFrom == StartingURL) return;
    const AddressParts p = SplitAddress(StartingURL);
    cs.startAuthority = p.port > 0 ? p.host + u':' + QString::number(p.port) : p.host;
    cs.startFolder = cs.startAuthority + p.folder;
    cs.startSecure = p.protocol == QLatin1String("https://");
    cs.startSplitFrom = StartingURL;
    cs.startSplit = true;
}

// ---- Link-text helpers -------------------------------------------------------------------------------

QString HTTP_Socket::Link_Decode(const QString& text) {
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

QString HTTP_Socket::Link_RemoveStartingChars(const QString& text, const QString& prefix) {
    QString result;
    guarded(QStringLiteral("[HTTP_Socket] Link_RemoveStartingChars (event)"), [&] {
        if (prefix.isEmpty() || !wt::contains(text, prefix)) {
            result = text;
            return;
        }
        qsizetype from = 0;
        while (text.size() - from >= prefix.size() &&
               QStringView(text).mid(from, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0) {
            from += prefix.size();
            BackgroundTask();
        }
        result = text.mid(from);
    });
    return result;
}

QString HTTP_Socket::Link_GetBaseHref(const QString& href) {
    QString result;
    guarded(QStringLiteral("[HTTP_Socket] Link_GetBaseHref (Method)"), [&] {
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
            result = rest.left(lastSlash + 1);
            if (!scheme.isEmpty()) result = scheme + QStringLiteral("://") + result;
        } else {
            result = href;
        }
    });
    return result;
}

bool HTTP_Socket::Link_isDuplicate(const QString& url) {
    return Handler().Send_isURLDuplicate(url);
}

QString HTTP_Socket::Link_Encode(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ')
            out += QStringLiteral("%20");
        else if (c >= 128)
            out += u'%' + QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QChar(c);
    }
    return out;
}

QString HTTP_Socket::Link_Wash(const QString& text) {
    QString result;
    guarded(QStringLiteral("[HTTP_Socket] Link_Wash (method)"), [&] {
        QString t = text;
        for (const QChar stop : {u'>', u')', u'#'}) {
            const qsizetype i = t.indexOf(stop);
            if (i >= 0) t.truncate(i);
        }
        t.replace(u'\\', u'/');
        for (const QChar gone : {u'\'', u'{', u'}', u'"', u'\n'})
            t.remove(gone);
        result = t;
    });
    return result;
}

// ---- Link discovery ----------------------------------------------------------------------------------

qint64 HTTP_Socket::PageDepth() {
    HTTP_InterfaceHandler& h = Handler();
    if (QueueIndex < 0 || QueueIndex >= h.Send_GetListCount()) return 0;
    const qint64 depth = wt::val(h.Send_GetListData(QueueIndex, kDepthColumn));
    return depth < 0 ? 0 : depth;
}

void HTTP_Socket::QueueNewURL(const QString& tagAddress, const QString& address, const QString& host,
                              qint64 secure, qint64 depth) {
    HTTP_InterfaceHandler& h = Handler();
    // The window may refuse a row (a redirect target it has admitted before): then no other row may
    // take the depth.
    const qint64 before = h.Send_GetListCount();
    h.Send_NewURL(tagAddress, address, host, LinkReferer, secure);
    const qint64 after = h.Send_GetListCount();
    if (after > before) h.Send_UpdateListRow(after - 1, kDepthColumn, QString::number(depth));
}

void HTTP_Socket::Link_Parse(const QByteArray& page) {
    ContentState& cs = Content();
    guarded(QStringLiteral("[HTTP_Socket] Link_Parse (method)"), [&] {
        Trace(QStringLiteral("Link_Parse"), QStringLiteral("IN"));
        if (!URLExtractor) {
            URLExtractor = std::make_shared<cURLExtractor>();
            URLExtractor->Constructor();
        }
        const QByteArray bytes = wt::convertsToUtf8(Version::kLanguageCode()) ? wt::pageToUtf8(page) : page;
        // One character per byte: match positions are byte positions of the page.
        const QString text = QString::fromLatin1(bytes);
        cs.basePage = &text;
        cs.baseKnown = false;

        // The depth of the page is that of its queue row; the links found on it lie one deeper.
        CurrentDepthLevel = PageDepth();
        EnsureStartParts();

        const QList<LinkTagTexts>& rows = linkTagTexts();
        for (const LinkTagTexts& row : rows) {
            if (row.navigation) continue;
            Link_SeekData(text, row.tag, row.attribute,
                          row.pattern == Template::Html   ? Regex_HTML
                          : row.pattern == Template::Css1 ? Regex_CSS1
                                                          : Regex_CSS2);
        }

        const bool ownSite = IsOwnAuthority(cs.startAuthority, cs.startSecure);
        const bool follow = Prefs_ExtractLinks == 1 && (ownSite || Prefs_AllowExternalURL == 2) &&
                            (DepthUnlimited() || CurrentDepthLevel < Prefs_DepthLevel) &&
                            Prefs_DepthLevel > 0;
        if (follow) {
            for (const LinkTagTexts& row : rows) {
                if (!row.navigation) continue;
                Link_SeekLinks(text, row.tag, row.attribute, Regex_HTML);
            }
        }

        if (Prefs_LogEmails == 1) Mail_Extract(bytes);
        Trace(QStringLiteral("Link_Parse"), QStringLiteral("OUT"));
    });
    cs.basePage = nullptr;
    cs.baseKnown = false;
}

void HTTP_Socket::Link_SeekData(const QString& page, const QString& tag, const QString& attribute,
                                const QString& pattern) {
    guarded(QStringLiteral("[HTTP_Socket] Link_SeekData (method)"),
            [&] { SeekPass(page, tag, attribute, pattern, false); });
}

void HTTP_Socket::Link_SeekLinks(const QString& page, const QString& tag, const QString& attribute,
                                 const QString& pattern) {
    guarded(QStringLiteral("[HTTP_Socket] Link_SeekLinks (method)"),
            [&] { SeekPass(page, tag, attribute, pattern, true); });
}

void HTTP_Socket::SeekPass(const QString& page, const QString& tag, const QString& attribute,
                           const QString& pattern, bool navigation) {
    const QString traceName = navigation ? QStringLiteral("Link_SeekLinks") : QStringLiteral("Link_SeekData");
    Trace(traceName, QStringLiteral("IN"));
    cURLExtractor& extractor = *checkedPtr(URLExtractor.get());
    (void)Handler(); // a worker without callback object fails here, before any search
    ContentState& cs = Content();
    EnsureStartParts();

    // The base address: only the first base element of the page counts.
    QString base;
    if (cs.basePage == &page && cs.baseKnown) {
        base = cs.base;
    } else {
        extractor.SetPattern(kBaseTag, kBaseAttribute, Regex_HTML);
        const QRegularExpressionMatch m = extractor.Search(page);
        if (m.hasMatch()) base = Link_GetBaseHref(Link_Decode(wt::bytesToText(m.captured(2).toLatin1())));
        if (cs.basePage == &page) {
            cs.base = base;
            cs.baseKnown = true;
        }
    }

    // A page at or beyond the depth limit queues no navigation link, and records none as seen.
    if (navigation && !DepthUnlimited() && CurrentDepthLevel >= Prefs_DepthLevel) {
        Trace(traceName, QStringLiteral("OUT"));
        return;
    }

    // The file-type map: extension -> wanted (resources) or -> not-parsed mark (navigation links).
    const ContentState& types = FileTypes();
    const QSet<QString>& dataTypes = types.dataTypes;
    const QHash<QString, bool>& linkTypes = types.linkTypes;
    const bool pageSecure = wt::startsWith(LinkReferer, QStringLiteral("https://"));
    const QString authority = CurrentAuthority();

    extractor.SetPattern(tag, attribute, pattern);
    QRegularExpressionMatch m = extractor.Search(page);
    while (m.hasMatch()) {
        bool reachedSkipRules = false;
        // A. The link as written, its escapes decoded.
        QString link = m.captured(2);
        if (!isAscii(link)) link = wt::bytesToText(link.toLatin1());
        link = Link_Decode(link);

        // B. Navigation links without a dot in their last segment, and bare hosts, are folders.
        if (navigation && !link.endsWith(u'/')) {
            const QString last = link.mid(link.lastIndexOf(u'/') + 1);
            bool folder = !last.contains(u'.');
            const qsizetype sep = link.indexOf(QLatin1String("://"));
            if (!folder && sep >= 0) {
                QString after = link.mid(sep + 3);
                const qsizetype second = after.indexOf(QLatin1String("://"));
                if (second >= 0) after.truncate(second);
                folder = !after.contains(u'/');
            }
            if (folder) link += u'/';
        }

        // C. The page's base address.
        if (!base.isEmpty() && !link.contains(QLatin1String("://"))) {
            if (link.startsWith(QLatin1String("../"))) link.remove(0, 3);
            if (link.startsWith(kDotSlash)) link.remove(0, 2);
            if (link.startsWith(u'/')) link.remove(0, 1);
            link = base + link;
        }

        // D. Type test.
        bool accepted = false;
        bool notParsed = false;
        if (navigation && link.endsWith(u'/')) {
            accepted = true;
        } else {
            QString last = link.mid(link.lastIndexOf(u'/') + 1);
            const qsizetype q = last.indexOf(u'?');
            if (q >= 0) last.truncate(q);
            const qsizetype semi = last.indexOf(u';');
            if (semi >= 0) last.truncate(semi);
            const qsizetype dot = last.lastIndexOf(u'.');
            const QString ext = (u'.' + (dot < 0 ? last : last.mid(dot + 1))).toLower();
            if (navigation) {
                const auto it = linkTypes.constFind(ext);
                if (it != linkTypes.constEnd()) {
                    accepted = true;
                    notParsed = it.value();
                }
            } else {
                accepted = dataTypes.contains(ext);
            }
        }

        // E. Schemes that are never fetched.
        if (accepted && link.contains(u':') &&
            (wt::contains(link, u"file://") || wt::contains(link, u"ftp://") ||
             wt::contains(link, u"mailto:")))
            accepted = false;

        if (accepted) {
            // F. Resolution against the page's address.
            QString hostPath;
            QString pathArg;
            qint64 secure = 0;
            bool external = false;
            const bool isHttp = wt::startsWith(link, QStringLiteral("http://"));
            const bool isHttps = !isHttp && wt::startsWith(link, QStringLiteral("https://"));
            if (isHttp || isHttps) {
                QString r = withoutLeadingDotSlash(link.mid(isHttp ? 7 : 8));
                // A user name and password in a link never reach the queue, a log or a folder.
                const qsizetype slash = r.indexOf(u'/');
                const QString rawAuthority = slash < 0 ? r : r.left(slash);
                const QString linkAuthority = withoutUserInfo(rawAuthority);
                if (linkAuthority.size() != rawAuthority.size())
                    r = linkAuthority + r.mid(rawAuthority.size());
                hostPath = r;
                secure = isHttps ? 1 : 0;
                if (IsOwnAuthority(linkAuthority, isHttps)) {
                    pathArg = r.mid(linkAuthority.size());
                } else {
                    pathArg = r;
                    external = true;
                }
            } else {
                const QString l = withoutLeadingDotSlash(link);
                if (l.contains(QLatin1String("../"))) {
                    const qsizetype n = wt::countFields(CurrentURL, QStringLiteral("/")) -
                                        wt::countFields(l, QStringLiteral("../"));
                    QString prefix;
                    for (qsizetype k = 1; k <= n; ++k) {
                        prefix += wt::field(CurrentURL, QStringLiteral("/"), k) + u'/';
                        BackgroundTask();
                    }
                    if (!prefix.endsWith(u'/')) prefix += u'/';
                    pathArg = prefix + QString(l).remove(QLatin1String("../"));
                    hostPath =
                        authority + (authority.endsWith(u'/') ? QString() : QStringLiteral("/")) + pathArg;
                } else if (l.startsWith(u'/')) {
                    hostPath = authority + l;
                    pathArg = l;
                } else {
                    hostPath = authority + CurrentURL + l;
                    pathArg = l;
                }
                // A relative link of a secure page stays secure.
                if (navigation && pageSecure) secure = 1;
            }

            // G. Double slashes, in one pass.
            if (hostPath.contains(QLatin1String("//"))) hostPath = wt::replaceAll(hostPath, u"//", u"/");
            if (pathArg.contains(QLatin1String("//"))) pathArg = wt::replaceAll(pathArg, u"//", u"/");

            // H. The user's skip rules, every enabled one.
            reachedSkipRules = true;
            for (int r = 1; r <= Prefs_URL_Skip.rowBound() && accepted; ++r) {
                if (wt::val(Prefs_URL_Skip.at(r, 3)) != 1) continue;
                const QString code = Prefs_URL_Skip.at(r, 1).trimmed();
                const QString t = Prefs_URL_Skip.at(r, 2);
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

            // I, J2. Host and folder rules come before the duplicate question, so that a link refused
            // here is not recorded as seen and can still be queued from a page where it passes.
            if (accepted && navigation) {
                const bool deeper = wt::startsWith(hostPath, cs.startFolder) || notParsed;
                const bool depthOk = DepthUnlimited() || CurrentDepthLevel < Prefs_DepthLevel;
                const bool hostOk = Prefs_AllowExternalURL >= 1 || !external;
                const bool folderOk = Prefs_OnlyDeeperURLs == 0 || deeper || Prefs_AllowExternalURL >= 1;
                accepted = depthOk && hostOk && folderOk;
            }

            // J. Queue what is new.
            if (accepted && !Link_isDuplicate(hostPath)) {
                if (!navigation && pageSecure) secure = 1;
                const QString address =
                    (secure == 1 ? QStringLiteral("https://") : QStringLiteral("http://")) + hostPath;
                QueueNewURL(pathArg, address, CurrentHost, secure, CurrentDepthLevel + 1);
                if (Prefs_LogLinks == 1) HTTP_LogLinks(address);
            }
        }

        // K. The user's cancel request ends the pass and closes the worker.
        if ((!navigation || reachedSkipRules) && UserPressedCancelChord()) {
            HTTP_Close();
            Trace(traceName, QStringLiteral("OUT"));
            return;
        }
        extractor.SearchStart = m.capturedStart(2) + m.capturedLength(2);
        m = extractor.SearchAgain();
        BackgroundTask();
    }
    Trace(traceName, QStringLiteral("OUT"));
}

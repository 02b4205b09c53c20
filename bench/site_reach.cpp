/*
 * Compares a crawl's copy with the folder the site was served from and with the server's access
 * log. The path starts in analyse, which finds where in the copy the start page lies and splits
 * the files below it into those the site has and those it lacks. It then reads the links of the
 * saved pages and style sheets from the served folder and maps them back to site files. The
 * differences between these sets and the request counts per file fill a Report, which print writes
 * out. linksOf reads a page with a small HTML scanner that gathers values first and resolves them
 * at the end.
 */
#include "site_reach.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace SiteReach {

namespace {

// The whitespace of HTML, narrower than QChar::isSpace: a no-break space or a vertical tab is no
// separator here and stays part of a name or value.
bool isAsciiSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// ASCII only, unlike QChar::isLetterOrNumber: an accented letter after a legacy reference does not
// keep it from being decoded.
bool isAsciiAlnum(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The named references a link is likely to hold; those of the legacy set also stand without their ";".
struct Named {
    const char* name;
    char16_t value;
    bool legacy;
};
// A reference whose name is not in this table stays in the text as written, its "&" included.
constexpr Named kNamed[] = {{"amp", u'&', true},     {"lt", u'<', true},       {"gt", u'>', true},
                            {"quot", u'"', true},    {"nbsp", 0xA0, true},     {"apos", u'\'', false},
                            {"sol", u'/', false},    {"colon", u':', false},   {"num", u'#', false},
                            {"quest", u'?', false},  {"equals", u'=', false},  {"period", u'.', false},
                            {"lowbar", u'_', false}, {"hyphen", u'-', false},  {"percnt", u'%', false},
                            {"Tab", u'\t', false},   {"NewLine", u'\n', false}};

// Gives -1 for whatever is no digit of the base, which is what ends a numeric reference: "f" is 15
// with hex and -1 without.
int digitOf(QChar c, bool hex) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (hex && u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// An attribute value with its character references decoded as in an attribute: a legacy reference
// without ";" followed by "=" or a letter or digit stays as written.
QString decodeReferences(const QString& raw) {
    if (!raw.contains(u'&')) return raw;
    QString out;
    out.reserve(raw.size());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (raw.at(i) != u'&') {
            out += raw.at(i);
            continue;
        }
        // A numeric reference, decimal or hexadecimal: "&#x2F;" gives 2, then 2 * 16 + 15 = 47,
        // which is "/".
        if (i + 1 < n && raw.at(i + 1) == u'#') {
            qsizetype j = i + 2;
            const bool hex = j < n && (raw.at(j) == u'x' || raw.at(j) == u'X');
            if (hex) ++j;
            const qsizetype digits = j;
            // Held at 0x110000, one past the last code point, after each digit, so a long run of
            // digits cannot wrap around to a valid character; the range check below then replaces
            // it.
            char32_t code = 0;
            for (int d; j < n && (d = digitOf(raw.at(j), hex)) >= 0; ++j)
                code = qMin<char32_t>(code * (hex ? 16 : 10) + char32_t(d), 0x110000);
            // No digit followed, as in "&#;" or "&#x": only the "&" is put out here, and the next
            // turns copy the rest as ordinary text.
            if (j == digits) {
                out += raw.at(i);
                continue;
            }
            // Zero, surrogates and values past the end of Unicode stand for no character, so
            // U+FFFD takes their place.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
            out += QString::fromUcs4(&code, 1);
            // The loop's own ++i comes on top: i is left on the ";" when there is one, else on the
            // last digit, so the next character read is the first after the reference.
            i = (j < n && raw.at(j) == u';') ? j : j - 1;
            continue;
        }
        bool decoded = false;
        for (const Named& named : kNamed) {
            const QLatin1StringView name(named.name);
            // Only a prefix is compared, so what follows the name decides: "&lt;" is decoded,
            // while "&ltx" is left alone because a letter follows a legacy name without its ";".
            if (raw.mid(i + 1, name.size()) != name) continue;
            const qsizetype after = i + 1 + name.size();
            if (after < n && raw.at(after) == u';') {
                out += QChar(named.value);
                i = after;
                decoded = true;
                break;
            }
            // At the end of the value, or before a character such as a space, the bare legacy form
            // counts: "a&amp" gives "a&". "?a=1&lt=2" keeps its "&lt=2", which is a query
            // parameter and no "<".
            if (named.legacy && !(after < n && (raw.at(after) == u'=' || isAsciiAlnum(raw.at(after))))) {
                out += QChar(named.value);
                i = after - 1;
                decoded = true;
                break;
            }
        }
        if (!decoded) out += raw.at(i);
    }
    return out;
}

// The address text a browser parses from an attribute's value: leading and trailing ASCII whitespace
// stripped, and tabs and line breaks inside removed, as the address parser does.
QString linkText(const QString& raw) {
    // Decoding comes first, so whitespace written as a reference is stripped as well:
    // "&#10;a.html" ends up as "a.html".
    QString text = decodeReferences(raw);
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isAsciiSpace(text.at(from)))
        ++from;
    while (to > from && isAsciiSpace(text.at(to - 1)))
        --to;
    text = text.mid(from, to - from);
    text.remove(u'\t').remove(u'\n').remove(u'\r');
    return text;
}

// An empty or unparsable text gives an empty QUrl, which the callers then drop. Without the
// fragment, "p.html#a" and "p.html#b" become the same address.
QUrl resolve(const QUrl& base, const QString& text) {
    const QUrl relative(text, QUrl::TolerantMode);
    if (!relative.isValid()) return {};
    return base.resolved(relative).adjusted(QUrl::RemoveFragment);
}

// url(...) and @import "..." in style text.
QStringList sheetReferences(const QString& css) {
    // Groups 1 to 3 are the double-quoted, single-quoted and bare forms of url(...), 4 and 5 the
    // two quoted forms of @import; a match fills one of them. An @import with url(...) needs no
    // case of its own, as its url(...) part matches.
    static const QRegularExpression reference(
        QStringLiteral(
            R"re(url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s]*))\s*\)|@import\s+(?:"([^"]*)"|'([^']*)'))re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = reference.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // hasCaptured tells a group that matched an empty text from one that took no part, so the
        // search stops at the form that was really written.
        for (int k = 1; k <= 5; ++k)
            if (m.hasCaptured(k)) {
                out << m.captured(k);
                break;
            }
    }
    return out;
}

// The elements whose text is no markup: their content runs to their end tag.
bool isRawText(const QString& tag) {
    // What looks like markup inside these elements must not be read as tags: an "<a href=...>" in
    // a script's string is no link.
    static const QSet<QString> raw{QStringLiteral("script"),   QStringLiteral("style"),
                                   QStringLiteral("textarea"), QStringLiteral("title"),
                                   QStringLiteral("xmp"),      QStringLiteral("iframe"),
                                   QStringLiteral("noembed"),  QStringLiteral("noframes")};
    return raw.contains(tag);
}

// The attribute of each element that the crawl follows in Web Site mode.
QStringList followedAttributes(const QString& tag) {
    // Keys are in lower case, as readTag delivers tag names; a tag not listed gets an empty list.
    // Object elements, meta refresh and style text are handled by linksOf itself.
    static const QMap<QString, QStringList> table{
        {QStringLiteral("a"), {QStringLiteral("href")}},
        {QStringLiteral("area"), {QStringLiteral("href")}},
        {QStringLiteral("link"), {QStringLiteral("href")}},
        {QStringLiteral("img"), {QStringLiteral("src"), QStringLiteral("lowsrc"), QStringLiteral("dynsrc")}},
        {QStringLiteral("embed"), {QStringLiteral("src")}},
        {QStringLiteral("input"), {QStringLiteral("src")}},
        {QStringLiteral("xml"), {QStringLiteral("src")}},
        {QStringLiteral("script"), {QStringLiteral("src")}},
        {QStringLiteral("frame"), {QStringLiteral("src")}},
        {QStringLiteral("iframe"), {QStringLiteral("src")}},
        {QStringLiteral("bgsound"), {QStringLiteral("src")}},
        {QStringLiteral("body"), {QStringLiteral("background")}},
        {QStringLiteral("table"), {QStringLiteral("background")}},
        {QStringLiteral("td"), {QStringLiteral("background")}},
    };
    return table.value(tag);
}

// One start tag as readTag fills it, with names in lower case. value gives an empty string both
// for an absent attribute and for one without a value, so a caller that must tell them apart asks
// has first.
struct Tag {
    QString name;
    QList<std::pair<QString, QString>> attributes; // the first of a name only, values undecoded
    QString value(const QString& name) const {
        for (const auto& [n, v] : attributes)
            if (n == name) return v;
        return {};
    }
    bool has(const QString& name) const {
        for (const auto& a : attributes)
            if (a.first == name) return true;
        return false;
    }
};

// Reads the start tag whose name begins at i (just after "<"); returns the position after its ">".
qsizetype readTag(const QString& s, qsizetype i, Tag& tag) {
    // Text that ends inside the tag is no failure: what was read so far stays in tag, and the end
    // of the text is returned.
    const qsizetype n = s.size();
    const qsizetype nameStart = i;
    while (i < n && !isAsciiSpace(s.at(i)) && s.at(i) != u'/' && s.at(i) != u'>')
        ++i;
    tag.name = s.mid(nameStart, i - nameStart).toLower();
    while (i < n) {
        // A "/" between attributes is skipped like whitespace, so "<img/src=a>" reads the same as
        // with a space.
        while (i < n && (isAsciiSpace(s.at(i)) || s.at(i) == u'/'))
            ++i;
        if (i >= n || s.at(i) == u'>') break;
        const qsizetype a = i;
        ++i; // a name may start with "="
        while (i < n && !isAsciiSpace(s.at(i)) && s.at(i) != u'/' && s.at(i) != u'>' && s.at(i) != u'=')
            ++i;
        const QString name = s.mid(a, i - a).toLower();
        while (i < n && isAsciiSpace(s.at(i)))
            ++i;
        QString value;
        if (i < n && s.at(i) == u'=') {
            ++i;
            while (i < n && isAsciiSpace(s.at(i)))
                ++i;
            if (i < n && (s.at(i) == u'"' || s.at(i) == u'\'')) {
                const QChar quote = s.at(i);
                const qsizetype close = s.indexOf(quote, i + 1);
                // Without a closing quote the value runs to the end of the text. i then becomes n
                // + 1, which ends the loops, and the qMin at the end brings the result back to n.
                const qsizetype end = close < 0 ? n : close;
                value = s.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                // An unquoted value ends at whitespace or ">" only, so a "/" belongs to it: "<a
                // href=sub/>" names "sub/".
                const qsizetype v = i;
                while (i < n && !isAsciiSpace(s.at(i)) && s.at(i) != u'>')
                    ++i;
                value = s.mid(v, i - v);
            }
        }
        // A name without "=" is recorded too, with an empty value, so has finds it.
        if (!tag.has(name)) tag.attributes.append({name, value});
    }
    return qMin(n, i + 1);
}

// The refresh address of a meta element's content ("5; url=next.html").
QString refreshAddress(const QString& content) {
    // The delay, its separator and "url=" are each optional in the pattern, and the rest is
    // captured: "5; url=next.html" gives "next.html". A plain "5" gives an empty address, from
    // which no link comes.
    static const QRegularExpression url(QStringLiteral(R"(^\s*[0-9.]*\s*[;,]?\s*(?:url\s*=\s*)?(.*)$)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
    // Quotes go only as a matching pair around the whole address: "'a.html'" becomes "a.html".
    QString address = url.match(content).captured(1).trimmed();
    if (address.size() >= 2 && (address.front() == u'"' || address.front() == u'\'') &&
        address.back() == address.front())
        address = address.mid(1, address.size() - 2);
    return address;
}

} // namespace

// Walks from one "<" to the next without building a tree; i moves past the "<" it found in every
// turn, so the walk ends on any input. Bytes that are no valid UTF-8 become replacement characters
// and do not stop the reading. The same address may occur several times in the result.
PageLinks linksOf(const QByteArray& bytes, const QUrl& pageUrl) {
    const QString s = QString::fromUtf8(bytes);
    const qsizetype n = s.size();
    QList<std::pair<bool, QString>> found; // (object element, raw value), in page order
    QStringList styles;                    // style text of elements and attributes
    QString baseHref;
    bool haveBase = false;
    for (qsizetype i = 0; i < n;) {
        const qsizetype lt = s.indexOf(u'<', i);
        if (lt < 0 || lt + 1 >= n) break;
        const QChar next = s.at(lt + 1);
        // Must come before the test for "!" below: a comment runs to "-->", and a ">" or a link
        // inside it does not count. An unclosed one swallows the rest of the page.
        if (s.mid(lt + 1, 3) == QLatin1String("!--")) {
            const qsizetype end = s.indexOf(QLatin1String("-->"), lt + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (next == u'!' || next == u'?' || next == u'/') {
            const qsizetype end = s.indexOf(u'>', lt + 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        // Only an ASCII letter after "<" opens a tag; in "1 < 2" the sign is text, and the scan
        // resumes right behind it.
        if (!next.isLetter() || next.unicode() >= 128) {
            i = lt + 1;
            continue;
        }
        Tag tag;
        i = readTag(s, lt + 1, tag);
        for (const QString& attribute : followedAttributes(tag.name))
            if (tag.has(attribute)) found.append({false, tag.value(attribute)});
        if (tag.name == u"object" && tag.has(QStringLiteral("data")))
            found.append({true, tag.value(QStringLiteral("data"))});
        if (tag.name == u"meta" &&
            tag.value(QStringLiteral("http-equiv")).compare(u"refresh", Qt::CaseInsensitive) == 0)
            found.append({false, refreshAddress(decodeReferences(tag.value(QStringLiteral("content"))))});
        // The first base element that has an href counts; one without an href is passed over and
        // leaves the place to a later one.
        if (tag.name == u"base" && !haveBase && tag.has(QStringLiteral("href"))) {
            haveBase = true;
            baseHref = tag.value(QStringLiteral("href"));
        }
        if (tag.has(QStringLiteral("style"))) styles << decodeReferences(tag.value(QStringLiteral("style")));
        if (isRawText(tag.name)) {
            static const QString closing = QStringLiteral("</");
            qsizetype end = i;
            // The end tag needs a boundary after its name: "</scripts>" does not end a script, and
            // the search goes on behind it. end stays on the "</", which the main loop then skips
            // like other end tags. Without an end tag the rest of the page is content.
            for (;;) {
                end = s.indexOf(closing + tag.name, end, Qt::CaseInsensitive);
                if (end < 0) break;
                const qsizetype after = end + 2 + tag.name.size();
                if (after >= n || isAsciiSpace(s.at(after)) || s.at(after) == u'>' || s.at(after) == u'/')
                    break;
                end = after;
            }
            if (tag.name == u"style") styles << s.mid(i, (end < 0 ? n : end) - i);
            i = end < 0 ? n : end;
        }
    }
    // The base applies to links that stand before it in the page too, which is why nothing is
    // resolved until here. On the page /a/p.html a base of "/b/" turns "x.html" into /b/x.html. A
    // base that cannot be resolved leaves the page's own address in force.
    QUrl base = pageUrl;
    if (haveBase) {
        const QUrl declared = resolve(pageUrl, linkText(baseHref));
        if (declared.isValid() && !declared.isEmpty()) base = declared;
    }
    PageLinks links;
    // The scheme is tested after resolving, since a relative text has none of its own before.
    // Addresses such as mailto: and javascript: drop out here.
    auto add = [&](QList<QUrl>& to, const QString& text) {
        const QUrl url = resolve(base, text);
        const QString scheme = url.scheme();
        if (url.isValid() && (scheme == u"http" || scheme == u"https")) to.append(url);
    };
    for (const auto& [object, raw] : found)
        add(object ? links.objects : links.followed, linkText(raw));
    // These follow the element links in the list, so its order is not the page's order throughout.
    for (const QString& style : styles)
        for (const QString& reference : sheetReferences(style))
            add(links.followed, linkText(reference));
    return links;
}

namespace {

// Goes by the ending of the name alone; a page served under another ending is not read for links.
bool isPage(const QString& relative) {
    return relative.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
           relative.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

// The file of the served folder that an address of the site names, relative to root ("" when none): a
// folder's address names its index page, as the server has it.
QString siteFileOf(const QString& root, const QString& decodedPath) {
    // An empty path, as an address of a bare host has, becomes "/" and so the root's index page.
    QString path = decodedPath;
    if (path.isEmpty() || !path.startsWith(u'/')) path.prepend(u'/');
    if (path.endsWith(u'/')) path += QStringLiteral("index.html");
    QFileInfo info(root + path);
    // A folder named without its final slash: "/sub" becomes "/sub/index.html" when sub is a
    // folder of the site.
    if (info.isDir()) info.setFile(root + path + QStringLiteral("/index.html"));
    if (!info.isFile()) return {};
    // A path that climbs above root with ".." can still name an existing file; its relative form
    // starts with "../", and it counts as no file of the site.
    const QString relative = QDir(root).relativeFilePath(info.absoluteFilePath());
    return relative.startsWith(QLatin1String("../")) ? QString() : relative;
}

// The scheme's default port is filled in before comparing, so under http an address with an
// explicit port 80 equals one without a port.
bool sameSite(const QUrl& url, const QUrl& start) {
    return url.scheme() == start.scheme() && url.host().compare(start.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == u"https" ? 443 : 80) == start.port(start.scheme() == u"https" ? 443 : 80);
}

// With a count of 2, a list of a, b and c reads "a, b, ...".
QString firstOf(const QStringList& list, int count) {
    QStringList shown = list.mid(0, count);
    if (list.size() > count) shown << QStringLiteral("...");
    return shown.join(QStringLiteral(", "));
}

// Methods with a count of zero are left out: 2, 0 and 1 give "2 GET, 1 other".
QString methodsText(int gets, int heads, int others) {
    QStringList parts;
    if (gets) parts << QStringLiteral("%1 GET").arg(gets);
    if (heads) parts << QStringLiteral("%1 HEAD").arg(heads);
    if (others) parts << QStringLiteral("%1 other").arg(others);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// When the start page is not in the copy, this returns early with located false and the counts
// still at zero, so a caller must look at located before it uses the numbers.
Report analyse(const QString& copy, const QString& siteRoot, const QUrl& start, const QStringList& requests) {
    Report report;
    // Empty when the start address names no file of the site. No saved path matches then, as none
    // is empty or ends with "/".
    const QString startFile = siteFileOf(siteRoot, start.path(QUrl::FullyDecoded));
    // The copy's folder of the site: where the start page is, with the fewest folders above it.
    QStringList savedPaths;
    for (QDirIterator it(copy, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        savedPaths << QDir(copy).relativeFilePath(it.next());
    // An empty prefix is a valid result, for a start page at the top of the copy, hence the
    // separate flag.
    QString prefix;
    bool located = false;
    for (const QString& path : savedPaths)
        if (path == startFile || path.endsWith(u'/' + startFile)) {
            // With index.html as the start file, "host/index.html" gives "host/" and
            // "host/sub/index.html" gives "host/sub/". The shorter one wins, whatever order the
            // directory listing has.
            const QString candidate = path.left(path.size() - startFile.size());
            if (!located || candidate.size() < prefix.size()) prefix = candidate;
            located = true;
        }
    report.located = located;
    if (!located) return report;

    // From here on names are relative to the site's root, for the copy and the served folder
    // alike, so sets and maps can compare them as plain strings. Files of the copy outside the
    // prefix are ignored.
    QSet<QString> saved;
    for (const QString& path : savedPaths) {
        if (!path.startsWith(prefix)) continue;
        const QString relative = path.mid(prefix.size());
        if (QFileInfo(siteRoot + u'/' + relative).isFile())
            saved.insert(relative);
        else
            report.foreign << relative;
    }
    report.savedFiles = int(saved.size());

    // The links of every saved page, as the server sent it.
    QMap<QString, QString> linked;     // site file -> a page that links to it
    QMap<QString, QString> objectOnly; // the same, for object elements
    QMap<QString, QString> sheetNamed;
    // Empty for an address of another site as well as for one that names no file, so one test
    // covers both.
    auto fileOf = [&](const QUrl& url) {
        return sameSite(url, start) ? siteFileOf(siteRoot, url.path(QUrl::FullyDecoded)) : QString();
    };
    QUrl site = start;
    site.setPath(QString());
    site.setQuery(QString());
    // setPath takes the name as decoded text and encodes it: a file "a%20b.html" gets the path
    // /a%2520b.html, and the decoded path that fileOf uses leads back to the same file.
    auto addressOf = [&](const QString& relative) {
        QUrl url = site;
        url.setPath(u'/' + relative);
        return url;
    };
    for (const QString& relative : std::as_const(saved)) {
        const bool sheet = relative.endsWith(QLatin1String(".css"), Qt::CaseInsensitive);
        if (!isPage(relative) && !sheet) continue;
        QFile file(siteRoot + u'/' + relative);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (sheet) {
            // References in a sheet are relative to the sheet, not to a page that uses it: "i.png"
            // in css/a.css is css/i.png. They get a map of their own, whereas url() in a page's
            // style elements and attributes arrives among the followed links of linksOf.
            for (const QString& reference : sheetReferences(QString::fromUtf8(bytes))) {
                const QString target = fileOf(resolve(addressOf(relative), linkText(reference)));
                if (!target.isEmpty() && !sheetNamed.contains(target)) sheetNamed.insert(target, relative);
            }
            continue;
        }
        ++report.pagesRead;
        const PageLinks links = linksOf(bytes, addressOf(relative));
        for (const QUrl& url : links.followed) {
            const QString target = fileOf(url);
            if (!target.isEmpty() && !linked.contains(target)) linked.insert(target, relative);
        }
        for (const QUrl& url : links.objects) {
            const QString target = fileOf(url);
            if (!target.isEmpty() && !objectOnly.contains(target)) objectOnly.insert(target, relative);
        }
    }
    report.linkedFiles = int(linked.size());
    // The map is walked in key order, so missed comes out sorted without a sort of its own.
    for (auto it = linked.cbegin(); it != linked.cend(); ++it)
        if (!saved.contains(it.key()))
            report.missed << QStringLiteral("%1 (from %2)").arg(it.key(), it.value());
    // A file named by a style sheet or an object element is linked too, though not followed.
    for (const QString& relative : std::as_const(saved))
        if (!linked.contains(relative) && !sheetNamed.contains(relative) && !objectOnly.contains(relative) &&
            relative != startFile)
            report.unlinked << relative;
    // A file that a page links to as well is in missed already and is not repeated here.
    for (auto it = sheetNamed.cbegin(); it != sheetNamed.cend(); ++it)
        if (!linked.contains(it.key()) && !saved.contains(it.key())) report.sheetOnly << it.key();
    for (auto it = objectOnly.cbegin(); it != objectOnly.cend(); ++it)
        if (!linked.contains(it.key()) && !saved.contains(it.key())) report.objectOnly << it.key();
    // These two were filled from an unordered set and from a directory listing; the other lists
    // come from maps and are in order already.
    report.unlinked.sort();
    report.foreign.sort();

    // The access log: "METHOD /path?query" per request. A request is counted against the saved file
    // it names (a folder's address against its index page), or else as the path the server was asked.
    struct Asked {
        int gets = 0, heads = 0, others = 0;
    };
    QMap<QString, Asked> ofSaved;
    QMap<QString, Asked> ofOthers;
    for (const QString& line : requests) {
        const QString method = line.section(u' ', 0, 0);
        // "GET /a%3Fb.html?x=1" gives the path "/a?b.html". The query is cut off before decoding,
        // since afterwards the encoded "?" of the file name would look like the start of a query.
        const QString path = QUrl::fromPercentEncoding(line.section(u' ', 1).section(u'?', 0, 0).toUtf8());
        QString file = path.mid(path.startsWith(u'/') ? 1 : 0);
        if (file.isEmpty() || file.endsWith(u'/')) file += QStringLiteral("index.html");
        // Indexing the map creates an entry with zero counts at the first request. The reference
        // stays good for this turn, as nothing more is inserted before its last use.
        Asked& a = saved.contains(file) ? ofSaved[file] : ofOthers[path];
        int& count = method == u"GET" ? a.gets : method == u"HEAD" ? a.heads : a.others;
        ++count;
        // The totals take in every request, saved file or not, so the three together equal the
        // number of log lines.
        ++(method == u"GET" ? report.gets : method == u"HEAD" ? report.heads : report.otherMethods);
    }
    auto text = [](const QString& path, const Asked& a) {
        return QStringLiteral("%1: %2").arg(path, methodsText(a.gets, a.heads, a.others));
    };
    for (auto it = ofSaved.cbegin(); it != ofSaved.cend(); ++it) {
        // Methods are added up: one HEAD and one GET make 2, and the file is listed as "a.html: 1
        // GET, 1 HEAD".
        const int total = it.value().gets + it.value().heads + it.value().others;
        report.requestsOfSaved += total;
        if (total > 1) report.askedAgain << text(it.key(), it.value());
    }
    for (auto it = ofOthers.cbegin(); it != ofOthers.cend(); ++it)
        report.unsavedAsked << text(it.key(), it.value());
    return report;
}

void print(const char* name, const Report& r) {
    // analyse stopped early in this case, so the other fields hold nothing worth printing.
    if (!r.located) {
        std::printf("%-10s reach: the start page is not in the copy, nothing to compare\n", name);
        return;
    }
    // The number is that of the whole list, while firstOf names only a few of its entries. The
    // casts fit qsizetype to %lld, and the temporaries behind qPrintable live until printf has
    // returned.
    std::printf("%-10s reach: %d saved pages read, %d files of the site linked from them; %lld linked but "
                "not saved (goal 0)%s%s\n",
                name, r.pagesRead, r.linkedFiles, static_cast<long long>(r.missed.size()),
                r.missed.isEmpty() ? "" : ": ", qPrintable(firstOf(r.missed, 5)));
    std::printf("%-10s        %lld saved but linked from no saved page%s%s; %lld saved that are no file of "
                "the site%s%s\n",
                name, static_cast<long long>(r.unlinked.size()), r.unlinked.isEmpty() ? "" : ": ",
                qPrintable(firstOf(r.unlinked, 5)), static_cast<long long>(r.foreign.size()),
                r.foreign.isEmpty() ? "" : ": ", qPrintable(firstOf(r.foreign, 5)));
    std::printf(
        "%-10s        not saved, named only by style sheets %lld%s%s, only by object elements %lld%s%s "
        "(neither is followed)\n",
        name, static_cast<long long>(r.sheetOnly.size()), r.sheetOnly.isEmpty() ? "" : ": ",
        qPrintable(firstOf(r.sheetOnly, 3)), static_cast<long long>(r.objectOnly.size()),
        r.objectOnly.isEmpty() ? "" : ": ", qPrintable(firstOf(r.objectOnly, 3)));
    const int total = r.gets + r.heads + r.otherMethods;
    // A copy without saved files gives 0 instead of a division by zero. With 30 requests, 24 of
    // them for 20 saved files, the line below shows 1.50 and 1.20.
    const auto perSaved = [&r](int requests) { return r.savedFiles ? double(requests) / r.savedFiles : 0.0; };
    std::printf(
        "%-10s requests: %d (%d GET, %d HEAD, %d other), %.2f per saved file; %d of them for the %d saved "
        "files, %.2f per file; %lld files asked more than once%s%s; %lld paths asked and not saved%s%s\n",
        name, total, r.gets, r.heads, r.otherMethods, perSaved(total), r.requestsOfSaved, r.savedFiles,
        perSaved(r.requestsOfSaved), static_cast<long long>(r.askedAgain.size()),
        r.askedAgain.isEmpty() ? "" : ": ", qPrintable(firstOf(r.askedAgain, 3)),
        static_cast<long long>(r.unsavedAsked.size()), r.unsavedAsked.isEmpty() ? "" : ": ",
        qPrintable(firstOf(r.unsavedAsked, 3)));
}

} // namespace SiteReach

#include "crawler/content/LinkScan.h"

#include "crawler/content/WorkerText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace LinkScan {

namespace {

constexpr Row kRows[] = {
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
constexpr int kRowCount = int(std::size(kRows));
constexpr Row kBaseRow{false, "BASE", "HREF", Template::Html};

// ---- Character classes of the patterns ---------------------------------------------------------------

// "\s" of the patterns: the ASCII blanks, vertical tab and form feed included.
struct Classes {
    std::array<bool, 256> space{};
    std::array<bool, 256> value{};  // [^\s#"'>]: an attribute's value
    std::array<bool, 256> quoted{}; // [^#"'>]: the inside of a quoted attribute value, blanks included
    std::array<bool, 256> url{};    // [^\s#"']: the inside of url()
    std::array<bool, 256> import{}; // [^\s"()]: an import's address
    std::array<bool, 256> word{};   // [A-Za-z0-9_.-]: a "url(" after one of these is inside a name
    Classes() {
        for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
            space[static_cast<unsigned char>(c)] = true;
        for (int c = 0; c < 256; ++c) {
            word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '.' || c == '-';
            quoted[c] = c != '#' && c != '"' && c != '\'' && c != '>';
            value[c] = !space[c] && quoted[c];
            url[c] = !space[c] && c != '#' && c != '"' && c != '\'';
            import[c] = !space[c] && c != '"' && c != '(' && c != ')';
        }
    }
};
const Classes& classes() {
    static const Classes c;
    return c;
}

inline unsigned char u8(char c) {
    return static_cast<unsigned char>(c);
}

// Whether the page holds name (upper case) at at, in any case.
inline bool namedAt(const char* b, qsizetype n, qsizetype at, const char* name, qsizetype len) {
    if (at < 0 || at + len > n) return false;
    for (qsizetype k = 0; k < len; ++k)
        if (WorkerText::fold(b[at + k]) != WorkerText::fold(name[k])) return false;
    return true;
}

// The distinct start-tag names of the table (the base element's included), each row's index into them.
struct TagTable {
    std::vector<const char*> tags; // "<" names
    std::vector<qsizetype> tagLen;
    std::array<int, kRowCount> rowTag; // -1: a style-sheet row
    int baseTag = -1;
    // The tags whose first letter is a byte's letter in any case: the only ones a "<" before it can start.
    std::array<std::vector<int>, 256> byFirst;
    TagTable() {
        auto indexOf = [&](const char* name) {
            for (size_t k = 0; k < tags.size(); ++k)
                if (std::strcmp(tags[k], name) == 0) return int(k);
            tags.push_back(name);
            return int(tags.size() - 1);
        };
        for (int r = 0; r < kRowCount; ++r)
            rowTag[r] = kRows[r].pattern == Template::Html ? indexOf(kRows[r].tag) : -1;
        baseTag = indexOf(kBaseRow.tag);
        for (size_t k = 0; k < tags.size(); ++k) {
            tagLen.push_back(qsizetype(std::strlen(tags[k])));
            for (int c = 0; c < 256; ++c)
                if (WorkerText::fold(char(c)) == WorkerText::fold(tags[k][0]))
                    byFirst[size_t(c)].push_back(int(k));
        }
    }
};
const TagTable& tagTable() {
    static const TagTable t;
    return t;
}

// Larger windows of one tag (an unclosed tag runs to the next ">" of the page) are not searched
// backwards character by character: the attribute's places are listed once for the whole page.
constexpr qsizetype kWindowLimit = 2048;

class Scanner {
public:
    explicit Scanner(QByteArrayView page) : b(page.data()), n(page.size()), cls(classes()) {}

    // Candidate positions of every tag of the table, of "url" and of "@import": each kind found by its
    // own search (most of a page holds none of their first bytes).
    void collect(bool withTags, bool withCss) {
        const TagTable& tt = tagTable();
        tagCands.assign(tt.tags.size(), {});
        if (n <= 0) return;
        const char* const end = b + n;
        if (withTags) {
            for (const char* at = static_cast<const char*>(std::memchr(b, '<', size_t(n))); at;
                 at = static_cast<const char*>(std::memchr(at + 1, '<', size_t(end - at - 1)))) {
                const qsizetype i = at - b;
                if (i + 1 >= n) break;
                for (const int k : tt.byFirst[u8(b[i + 1])])
                    if (namedAt(b, n, i + 1, tt.tags[size_t(k)], tt.tagLen[size_t(k)]))
                        tagCands[size_t(k)].push_back(i);
            }
        }
        if (!withCss) return;
        const auto urlAt = [&](qsizetype i) {
            if (namedAt(b, n, i, "URL", 3) && (i == 0 || !cls.word[u8(b[i - 1])])) urlCands.push_back(i);
        };
        qsizetype i = 0;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            // Eight places at a time: those where "url" begins in any case (a letter is the lower-case one
            // once 0x20 is set in it). Text is full of "u"s, hardly ever followed by "rl".
            constexpr quint64 kFold = 0x2020202020202020ull;
            const auto at = [&](qsizetype k, char c) {
                return WorkerText::bytesEqual(WorkerText::load8(b + k) | kFold, c);
            };
            for (; i + 10 <= n; i += 8)
                for (quint64 us = at(i, 'u') & at(i + 1, 'r') & at(i + 2, 'l'); us != 0; us &= us - 1)
                    urlAt(i + std::countr_zero(us) / 8);
        }
        for (; i < n; ++i)
            if ((b[i] | 0x20) == 'u') urlAt(i);
        for (const char* at = static_cast<const char*>(std::memchr(b, '@', size_t(n))); at;
             at = static_cast<const char*>(std::memchr(at + 1, '@', size_t(end - at - 1))))
            if (namedAt(b, n, at - b, "@IMPORT", 7)) importCands.push_back(at - b);
    }

    void apply(const Row& row, int rowIndex, int tag, QList<Match>& out, bool firstOnly = false) {
        const std::vector<qsizetype>& cands = row.pattern == Template::Css1   ? urlCands
                                              : row.pattern == Template::Css2 ? importCands
                                                                              : tagCands[size_t(tag)];
        qsizetype searchStart = 0;
        for (const qsizetype s : cands) {
            if (s < searchStart) continue;
            Match m;
            const bool found = row.pattern == Template::Html   ? matchTag(row, s, m)
                               : row.pattern == Template::Css1 ? matchUrl(s, m)
                                                               : matchImport(s, m);
            if (!found) continue;
            m.row = rowIndex;
            out.append(m);
            if (firstOnly) return;
            // The next search of the row resumes right after the value.
            searchStart = m.valueEnd;
        }
    }

    std::vector<std::vector<qsizetype>> tagCands;

private:
    qsizetype skip(qsizetype p, const std::array<bool, 256>& set) const {
        while (p < n && set[u8(b[p])])
            ++p;
        return p;
    }
    qsizetype skipChar(qsizetype p, char c) const {
        while (p < n && b[p] == c)
            ++p;
        return p;
    }

    // After an attribute's name: blanks, "=", blanks, double quotes, single quotes, blanks, then the
    // value. Unquoted, the value is a run of value characters; after a quote, blanks inside it belong to
    // it too, but it neither begins nor ends with one. Each step takes all it can, and no step can give
    // back a character the next one would take, so the pattern has no other way to match here.
    bool valueAfter(qsizetype p, qsizetype& g, qsizetype& u) const {
        p = skip(p, cls.space);
        if (p >= n || b[p] != '=') return false;
        p = skip(p + 1, cls.space);
        const qsizetype quotes = p;
        p = skipChar(p, '"');
        p = skipChar(p, '\'');
        const bool quoted = p > quotes;
        p = skip(p, cls.space);
        if (p >= n || !cls.value[u8(b[p])]) return false;
        g = p;
        u = valueEnd(p, cls.value);
        if (quoted && u < n && cls.space[u8(b[u])]) {
            u = valueEnd(u, cls.quoted);
            while (cls.space[u8(b[u - 1])])
                --u;
        }
        return true;
    }

    // The end of an attribute's value that begins at p, a run of the characters of set. A numeric
    // character reference ("&#45;", "&#x2D;") is part of the value: its "#" begins no fragment.
    qsizetype valueEnd(qsizetype p, const std::array<bool, 256>& set) const {
        for (;;) {
            p = skip(p, set);
            if (p + 1 >= n || b[p] != '#' || b[p - 1] != '&') return p;
            const char next = b[p + 1];
            const bool decimal = next >= '0' && next <= '9';
            const bool hex = (next | 0x20) == 'x' && p + 2 < n && WorkerText::hexDigit(b[p + 2]) >= 0;
            if (!decimal && !hex) return p;
            ++p;
        }
    }

    qsizetype nextGt(qsizetype from) {
        if (gtFrom >= 0 && from >= gtFrom && from <= gtAt) return gtAt;
        const void* hit = from < n ? std::memchr(b + from, '>', size_t(n - from)) : nullptr;
        gtFrom = from;
        gtAt = hit ? qsizetype(static_cast<const char*>(hit) - b) : n;
        return gtAt;
    }

    // Every place of attribute followed by a value, in page order.
    const std::vector<qsizetype>& sitesOf(const char* attribute) {
        for (const auto& [name, list] : sites)
            if (std::strcmp(name, attribute) == 0) return list;
        std::vector<qsizetype> list;
        const qsizetype len = qsizetype(std::strlen(attribute));
        const QByteArrayView page(b, n);
        for (qsizetype j = WorkerText::indexOf(page, attribute); j >= 0;
             j = WorkerText::indexOf(page, attribute, j + 1)) {
            qsizetype g = 0;
            qsizetype u = 0;
            if (valueAfter(j + len, g, u)) list.push_back(j);
        }
        sites.emplace_back(attribute, std::move(list));
        return sites.back().second;
    }

    // <TAG[^>]+ATTR\s*=\s*"*'*\s*(value): the greedy run before the attribute takes everything up
    // to the first ">" after the tag name and gives back one character at a time, so the attribute is
    // the last one in that stretch that is followed by a value.
    bool matchTag(const Row& row, qsizetype s, Match& m) {
        const qsizetype tagLen = qsizetype(std::strlen(row.tag));
        const qsizetype attrLen = qsizetype(std::strlen(row.attribute));
        const qsizetype r = s + 1 + tagLen;
        if (r >= n) return false;
        const qsizetype e = nextGt(r);
        const qsizetype lo = r + 1;
        qsizetype g = 0;
        qsizetype u = 0;
        if (e - lo <= kWindowLimit) {
            // The attribute stands right before blanks and an "=": each "=" of the stretch, the last
            // first, names the one place it can begin.
            for (qsizetype k = e; k > lo;) {
                const void* hit = memrchr(b + lo, '=', size_t(k - lo));
                if (!hit) break;
                k = static_cast<const char*>(hit) - b;
                qsizetype t = k;
                while (t > lo && cls.space[u8(b[t - 1])])
                    --t;
                const qsizetype j = t - attrLen;
                if (j >= lo && namedAt(b, n, j, row.attribute, attrLen) && valueAfter(t, g, u)) {
                    m = {-1, s, g, u};
                    return true;
                }
            }
            return false;
        }
        const std::vector<qsizetype>& list = sitesOf(row.attribute);
        auto it = std::lower_bound(list.begin(), list.end(), e);
        if (it == list.begin()) return false;
        const qsizetype j = *--it;
        if (j < lo) return false;
        valueAfter(j + attrLen, g, u);
        m = {-1, s, g, u};
        return true;
    }

    // The end of the run of characters of set that begins at p (cached: one run serves every
    // candidate inside it).
    qsizetype runEnd(qsizetype p, const std::array<bool, 256>& set, qsizetype& from, qsizetype& end) const {
        if (from >= 0 && p >= from && p <= end) return end;
        from = p;
        end = skip(p, set);
        return end;
    }

    // URL\s*\("*'*\s*([^\s#"']+)\s*"*'*\) : the value is the longest stretch of its run after which
    // the closing part matches; inside the run that can only be at a ")".
    bool matchUrl(qsizetype s, Match& m) {
        qsizetype p = skip(s + 3, cls.space);
        if (p >= n || b[p] != '(') return false;
        p = skipChar(p + 1, '"');
        p = skipChar(p, '\'');
        p = skip(p, cls.space);
        if (p >= n || !cls.url[u8(b[p])]) return false;
        const qsizetype g = p;
        const qsizetype u = runEnd(g, cls.url, urlRunFrom, urlRunEnd);
        qsizetype t = skip(u, cls.space);
        t = skipChar(t, '"');
        t = skipChar(t, '\'');
        if (t < n && b[t] == ')') {
            m = {-1, s, g, u};
            return true;
        }
        if (parenFor != u) {
            parenFor = u;
            parenAt = -1;
            for (qsizetype k = u - 1; k >= urlRunFrom && parenAt < 0; --k)
                if (b[k] == ')') parenAt = k;
        }
        if (parenAt < g + 1) return false;
        m = {-1, s, g, parenAt};
        return true;
    }

    // @IMPORT\s*"*([^\s"()]+)" : the whole run, and a double quote right after it.
    bool matchImport(qsizetype s, Match& m) {
        qsizetype p = skip(s + 7, cls.space);
        p = skipChar(p, '"');
        if (p >= n || !cls.import[u8(b[p])]) return false;
        const qsizetype u = runEnd(p, cls.import, importRunFrom, importRunEnd);
        if (u >= n || b[u] != '"') return false;
        m = {-1, s, p, u};
        return true;
    }

    const char* b;
    qsizetype n;
    const Classes& cls;
    std::vector<qsizetype> urlCands;
    std::vector<qsizetype> importCands;
    qsizetype gtFrom = -1;
    qsizetype gtAt = -1;
    qsizetype urlRunFrom = -1;
    qsizetype urlRunEnd = -1;
    qsizetype parenFor = -1;
    qsizetype parenAt = -1;
    qsizetype importRunFrom = -1;
    qsizetype importRunEnd = -1;
    std::vector<std::pair<const char*, std::vector<qsizetype>>> sites;
};

bool wanted(const Row& row, int which) {
    return (row.navigation ? (which & Navigation) : (which & Resources)) != 0;
}

} // namespace

std::span<const Row> rows() {
    return kRows;
}

QString templateText(Template pattern) {
    switch (pattern) {
    case Template::Html:
        // The "#" of a numeric character reference belongs to the value; any other begins a fragment.
        // A value after quotes may hold blanks, not at its ends; one without quotes ends at the first.
        // Both forms of the value are the second group, and at most one of them can match at a place.
        return QStringLiteral(
            R"((<{-Tag-}[^>]+{-Attribute-}\s*=\s*)(?|(?:"++\'*+|\'++)\s*+()"
            R"((?:[^\s#"\'>]|(?<=&)#(?=[0-9]|x[0-9a-f]))(?:(?:[^#"\'>]|(?<=&)#(?=[0-9]|x[0-9a-f]))*)"
            R"((?:[^\s#"\'>]|(?<=&)#(?=[0-9]|x[0-9a-f])))?)|((?:[^\s#"\'>]|(?<=&)#(?=[0-9]|x[0-9a-f]))+)))"
            R"((\s*"*\'*>*))");
    case Template::Css1:
        // Only where the word starts a token: "cs_parse_url(" or "x.url(" in a script is no style sheet.
        return QStringLiteral(
            R"((?<![A-Za-z0-9_.\-])({-Tag-}\s*{-Attribute-}\s*\("*'*\s*)([^\s#"']+)(\s*"*'*\)))");
    case Template::Css2:
        return QStringLiteral(R"(({-Tag-}\s*{-Attribute-}\s*"*)([^\s"\(\)]+)("))");
    }
    return QString();
}

QList<Match> scan(QByteArrayView page, int which) {
    QList<Match> out;
    Scanner scanner(page);
    scanner.collect(true, (which & Resources) != 0);
    const TagTable& tt = tagTable();
    for (int r = 0; r < kRowCount; ++r)
        if (wanted(kRows[r], which)) scanner.apply(kRows[r], r, tt.rowTag[size_t(r)], out);
    if (which & Base) scanner.apply(kBaseRow, -1, tt.baseTag, out, true);
    return out;
}

QString valueText(QByteArrayView value) {
    for (const char c : value)
        if (u8(c) >= 0x80) return WorkerText::bytesToText(value);
    return QString::fromLatin1(value);
}

} // namespace LinkScan

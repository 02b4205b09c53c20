#include "crawler/content/WorkerText.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

namespace WorkerText {

namespace {

// Field k (from 1) of text at sep, for bytes and for text alike; a view into text.
template <typename View> View fieldOf(View text, View sep, qsizetype k) {
    if (k < 1) return {};
    if (sep.isEmpty()) return k == 1 ? text : View();
    qsizetype start = 0;
    for (qsizetype n = 1; n < k; ++n) {
        const qsizetype hit = indexOf(text, sep, start);
        if (hit < 0) return {};
        start = hit + sep.size();
    }
    const qsizetype end = indexOf(text, sep, start);
    return text.sliced(start, (end < 0 ? text.size() : end) - start);
}

template <typename View> qsizetype countFieldsOf(View text, View sep) {
    if (text.isEmpty()) return 0;
    if (sep.isEmpty()) return 1;
    qsizetype n = 1;
    for (qsizetype hit = indexOf(text, sep); hit >= 0; hit = indexOf(text, sep, hit + sep.size()))
        ++n;
    return n;
}

inline int unitOf(char c) {
    return static_cast<unsigned char>(c);
}
inline int unitOf(QChar c) {
    return c.unicode();
}

// The leading number of a text: blanks and tabs skipped, an optional sign, the digits that follow;
// digits that would overflow are dropped, keeping the leading ones.
template <typename View> qint64 leadingNumber(View text) {
    qsizetype i = 0;
    while (i < text.size() && (unitOf(text[i]) == ' ' || unitOf(text[i]) == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (unitOf(text[i]) == '-' || unitOf(text[i]) == '+'))
        negative = unitOf(text[i++]) == '-';
    qint64 value = 0;
    for (; i < text.size() && unitOf(text[i]) >= '0' && unitOf(text[i]) <= '9'; ++i) {
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10) break;
        value = value * 10 + (unitOf(text[i]) - '0');
    }
    return negative ? -value : value;
}

} // namespace

namespace {

// Short needles: scan for the first byte in both cases with memchr, then compare.
qsizetype shortSearch(QByteArrayView hay, QByteArrayView needle, qsizetype from) {
    const char lo = fold(needle[0]);
    const char up = (lo >= 'a' && lo <= 'z') ? char(lo - ('a' - 'A')) : lo;
    const char* base = hay.data();
    const qsizetype last = hay.size() - needle.size();
    qsizetype i = from;
    while (i <= last) {
        const char* p = static_cast<const char*>(std::memchr(base + i, lo, size_t(last - i + 1)));
        qsizetype cand = p ? qsizetype(p - base) : -1;
        if (up != lo) {
            const char* q =
                static_cast<const char*>(std::memchr(base + i, up, size_t((cand < 0 ? last : cand) - i + 1)));
            if (q) cand = qsizetype(q - base);
        }
        if (cand < 0) return -1;
        qsizetype k = 1;
        while (k < needle.size() && fold(base[cand + k]) == fold(needle[k]))
            ++k;
        if (k == needle.size()) return cand;
        i = cand + 1;
    }
    return -1;
}

// Longer needles: Boyer-Moore-Horspool over folded bytes.
qsizetype horspool(QByteArrayView hay, QByteArrayView needle, qsizetype from) {
    const qsizetype m = needle.size();
    std::array<qsizetype, 256> shift;
    shift.fill(m);
    for (qsizetype k = 0; k < m - 1; ++k) {
        const unsigned char c = static_cast<unsigned char>(fold(needle[k]));
        shift[c] = m - 1 - k;
        if (c >= 'a' && c <= 'z') shift[c - ('a' - 'A')] = m - 1 - k;
    }
    const char* h = hay.data();
    const char* n = needle.data();
    const char lastFolded = fold(n[m - 1]);
    qsizetype i = from;
    const qsizetype end = hay.size() - m;
    while (i <= end) {
        const char c = h[i + m - 1];
        if (fold(c) == lastFolded) {
            qsizetype k = 0;
            while (k < m - 1 && fold(h[i + k]) == fold(n[k]))
                ++k;
            if (k == m - 1) return i;
        }
        i += shift[static_cast<unsigned char>(c)];
    }
    return -1;
}

} // namespace

qsizetype indexOf(QByteArrayView hay, QByteArrayView needle, qsizetype from) {
    if (from < 0) from = 0;
    if (needle.isEmpty()) return from <= hay.size() ? from : -1;
    if (from > hay.size() - needle.size()) return -1;
    if (needle.size() < 4 || hay.size() - from < 64) return shortSearch(hay, needle, from);
    return horspool(hay, needle, from);
}

bool contains(QByteArrayView hay, QByteArrayView needle) {
    return indexOf(hay, needle) >= 0;
}

bool startsWith(QByteArrayView text, QByteArrayView prefix) {
    if (prefix.size() > text.size()) return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (fold(text[i]) != fold(prefix[i])) return false;
    return true;
}

bool endsWith(QByteArrayView text, QByteArrayView suffix) {
    if (suffix.size() > text.size()) return false;
    return startsWith(text.sliced(text.size() - suffix.size()), suffix);
}

bool equals(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && startsWith(a, b);
}

QByteArray replaceAll(QByteArrayView text, QByteArrayView find, QByteArrayView with) {
    if (find.isEmpty()) return text.toByteArray();
    qsizetype hit = indexOf(text, find);
    if (hit < 0) return text.toByteArray();
    QByteArray out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (hit >= 0) {
        out.append(text.sliced(pos, hit - pos));
        out.append(with);
        pos = hit + find.size();
        hit = indexOf(text, find, pos);
    }
    out.append(text.sliced(pos));
    return out;
}

QByteArray replaceFirst(QByteArrayView text, QByteArrayView find, QByteArrayView with) {
    const qsizetype hit = find.isEmpty() ? -1 : indexOf(text, find);
    if (hit < 0) return text.toByteArray();
    QByteArray out;
    out.reserve(text.size() - find.size() + with.size());
    out.append(text.first(hit));
    out.append(with);
    out.append(text.sliced(hit + find.size()));
    return out;
}

QByteArray field(QByteArrayView text, QByteArrayView sep, qsizetype k) {
    return fieldOf(text, sep, k).toByteArray();
}

qsizetype countFields(QByteArrayView text, QByteArrayView sep) {
    return countFieldsOf(text, sep);
}

qint64 val(QByteArrayView text) {
    return leadingNumber(text);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QString bytesToText(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

// ---- Text ---------------------------------------------------------------------------------------------

namespace {

// A needle that begins with an ASCII character no other character folds onto (a digit, a sign, a
// "." or "/", not a letter) can only be found where that very character stands: those places are looked
// for as they are, and only the rest is compared in any case. It gives what Qt's search in any case
// gives, which folds character by character.
qsizetype indexOfAnyCase(QStringView hay, QStringView needle, qsizetype from) {
    const qsizetype m = needle.size();
    const char16_t first = m > 0 ? needle[0].unicode() : u'a';
    const bool letter = (first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z');
    if (first >= 0x80 || letter) return hay.indexOf(needle, from, Qt::CaseInsensitive);
    const QStringView rest = needle.sliced(1);
    for (qsizetype i = hay.indexOf(QChar(first), from); i >= 0 && i + m <= hay.size();
         i = hay.indexOf(QChar(first), i + 1))
        if (hay.sliced(i + 1, m - 1).compare(rest, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

} // namespace

qsizetype indexOf(QStringView hay, QStringView needle, qsizetype from) {
    if (from < 0) from = 0;
    if (from > hay.size()) return -1;
    return indexOfAnyCase(hay, needle, from);
}

bool contains(QStringView hay, QStringView needle) {
    return indexOfAnyCase(hay, needle, 0) >= 0;
}
bool startsWith(QStringView text, QStringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}
bool endsWith(QStringView text, QStringView suffix) {
    return text.endsWith(suffix, Qt::CaseInsensitive);
}
bool equals(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString replaceAll(const QString& text, QStringView find, QStringView with) {
    if (find.isEmpty() || !text.contains(find, Qt::CaseInsensitive)) return text;
    QString out = text;
    return out.replace(find.toString(), with.toString(), Qt::CaseInsensitive);
}

QString replaceFirst(const QString& text, QStringView find, QStringView with) {
    const qsizetype hit = find.isEmpty() ? -1 : indexOf(text, find);
    if (hit < 0) return text;
    QString out = text;
    return out.replace(hit, find.size(), with.toString());
}

QString field(QStringView text, QStringView sep, qsizetype k) {
    return fieldOf(text, sep, k).toString();
}

qsizetype countFields(QStringView text, QStringView sep) {
    return countFieldsOf(text, sep);
}

qint64 val(QStringView text) {
    // The same reading as the bytes' one without making them: a character beyond Latin-1 would become
    // "?" there, which is neither a blank, a sign nor a digit, so it ends the number the same way.
    return leadingNumber(text);
}

bool convertsToUtf8(QStringView languageCode) {
    for (const char16_t* code : {u"SCH", u"TCH", u"JP", u"KR"})
        if (equals(languageCode, QStringView(code))) return true;
    return false;
}

QByteArray pageToUtf8(const QByteArray& page) {
    // Bytes that are valid UTF-8 are taken as UTF-8 already; so the conversion can run on the same page
    // at clean-up, link discovery and re-linking without converting anything twice.
    // Checked in place: reading the page into a text only to see that it reads would take twice its size.
    if (page.isValidUtf8()) return page;
    QStringDecoder decoder = QStringDecoder::decoderForHtml(page);
    const bool named =
        decoder.isValid() &&
        QString::fromLatin1(decoder.name()).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0;
    if (!named) decoder = QStringDecoder(QStringDecoder::Latin1);
    const QString text = decoder(page);
    return text.toUtf8();
}

namespace {

// The clean-up's passes over page, written to base (room for page.size() bytes); the length written.
// base may be the page's own start: nothing is written past what has been read.
qsizetype collapseInto(QByteArrayView page, char* const base) {
    // Stage one: runs of CR LF and runs of blanks. Neither collapse can create the other's pattern,
    // so both run in the same pass.
    char* w = base;
    const char* r = page.data();
    const char* const end = r + page.size();
    bool sawCr = false;
    while (r < end) {
        // Bytes without a CR and without two blanks in a row (counting the blank written last) are
        // copied as they are, up to the first byte that needs a look: most of a page is such text.
#if defined(__SSE2__)
        if (end - r >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
            const unsigned blanks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
            unsigned look = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')))) |
                            (blanks & (blanks << 1));
            if ((blanks & 1) && w > base && w[-1] == ' ') look |= 1;
            const int plain = look == 0 ? 16 : std::countr_zero(look);
            std::memmove(w, r, size_t(plain));
            w += plain;
            r += plain;
            if (plain == 16) continue;
        }
#endif
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            if (end - r >= 8) {
                const quint64 x = load8(r);
                const quint64 blanks = bytesEqual(x, ' ');
                quint64 look = bytesEqual(x, '\r') | (blanks & (blanks << 8));
                if ((blanks & 0x80) && w > base && w[-1] == ' ') look |= 0x80;
                const int plain = look == 0 ? 8 : std::countr_zero(look) / 8;
                std::memmove(w, r, size_t(plain));
                w += plain;
                r += plain;
                if (plain == 8) continue;
            }
        }
        const char c = *r;
        if (c == '\r') sawCr = true;
        if (c == '\r' && r + 1 < end && r[1] == '\n') {
            if (!(w - base >= 2 && w[-2] == '\r' && w[-1] == '\n')) {
                *w++ = '\r';
                *w++ = '\n';
            }
            r += 2;
        } else if (c == ' ') {
            if (!(w > base && w[-1] == ' ')) *w++ = ' ';
            // The rest of the run goes after it.
            for (++r; r < end && *r == ' '; ++r) {
            }
        } else {
            *w++ = c;
            ++r;
        }
    }
    const qsizetype n1 = w - base;
    // Stage two, in place: after a CR LF, drop every following (blank or tab) + CR LF. Dropping them can
    // never make a new run of either kind, so the two later replacements also fold into one pass. A page
    // without a CR LF has nothing to drop.
    if (!sawCr) return n1;
    char* d = base;
    const char* s = d;
    qsizetype wi = 0;
    qsizetype ri = 0;
    while (ri < n1) {
        if (s[ri] == '\r' && ri + 1 < n1 && s[ri + 1] == '\n') {
            d[wi++] = '\r';
            d[wi++] = '\n';
            ri += 2;
            while (ri + 2 < n1 && (s[ri] == ' ' || s[ri] == '\t') && s[ri + 1] == '\r' && s[ri + 2] == '\n')
                ri += 3;
        } else {
            d[wi++] = s[ri++];
        }
    }
    return wi;
}

} // namespace

QByteArray collapsePage(QByteArrayView page) {
    QByteArray out;
    out.resize(page.size());
    out.truncate(collapseInto(page, out.data()));
    return out;
}

namespace {

inline bool isTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The elements whose content is kept as received. Those marked raw end only at their own end tag
// (nothing inside them is markup); pre and listing hold markup, so a comment inside them hides an end
// tag and a nested one of the same name is counted.
// Plaintext has no end tag: it runs to the end of the page.
struct KeptElement {
    QByteArrayView name;
    bool raw;
    bool toPageEnd = false;
};
constexpr KeptElement kKept[] = {{"pre", false},           {"listing", false}, {"textarea", true},
                                 {"script", true},         {"style", true},    {"xmp", true},
                                 {"plaintext", true, true}};

// The index into kKept of the tag name name; -1 for any other.
int keptIndex(QByteArrayView name) {
    for (int k = 0; k < int(std::size(kKept)); ++k)
        if (name.size() == kKept[k].name.size() && startsWith(name, kKept[k].name)) return k;
    return -1;
}

// The end of a tag's name that begins at p: the first blank, "/" or ">".
qsizetype nameEnd(QByteArrayView page, qsizetype p) {
    while (p < page.size() && !isTagSpace(page[p]) && page[p] != '/' && page[p] != '>')
        ++p;
    return p;
}

// Just after the ">" that closes the tag whose name ends at p; a quoted attribute value may hold ">".
// The page's size when the tag is never closed.
qsizetype tagEnd(QByteArrayView page, qsizetype p) {
    const qsizetype n = page.size();
    char last = 0; // the last byte that was not a blank
    while (p < n) {
        const char c = page[p];
        if (c == '>') return p + 1;
        if ((c == '"' || c == '\'') && last == '=') {
            const qsizetype close = page.indexOf(c, p + 1);
            if (close < 0) return n;
            p = close + 1;
            last = c;
            continue;
        }
        if (!isTagSpace(c)) last = c;
        ++p;
    }
    return n;
}

// Just after the comment that begins at p ("<!--"); the page's size when it is never closed.
qsizetype commentEnd(QByteArrayView page, qsizetype p) {
    const qsizetype close = page.indexOf("-->", p + 2);
    return close < 0 ? page.size() : close + 3;
}

// Whether a tag named name (any case) opens (closing false) or closes at p, which holds a "<".
bool tagAt(QByteArrayView page, qsizetype p, QByteArrayView name, bool closing) {
    qsizetype at = p + 1;
    if (closing) {
        if (at >= page.size() || page[at] != '/') return false;
        ++at;
    }
    if (at + name.size() > page.size() || !startsWith(page.sliced(at), name)) return false;
    at += name.size();
    return at == page.size() || isTagSpace(page[at]) || page[at] == '/' || page[at] == '>';
}

// Where the content of kept element k that begins at from ends: at the "<" of its end tag, or at the
// end of the page.
qsizetype keptContentEnd(QByteArrayView page, qsizetype from, int k) {
    const KeptElement& e = kKept[k];
    if (e.toPageEnd) return page.size();
    int depth = 1;
    qsizetype p = from;
    while ((p = page.indexOf('<', p)) >= 0) {
        if (tagAt(page, p, e.name, true)) {
            if (--depth == 0) return p;
            p = tagEnd(page, p + 2 + e.name.size());
        } else if (e.raw) {
            ++p;
        } else if (startsWith(page.sliced(p), "<!--")) {
            p = commentEnd(page, p);
        } else if (tagAt(page, p, e.name, false)) {
            ++depth;
            p = tagEnd(page, p + 1 + e.name.size());
        } else {
            ++p;
        }
    }
    return page.size();
}

} // namespace

// Whether the page holds "<base" in any case. Found where "<" stands before a "b" (sixteen places at a
// time where the machine allows): the page's many other tags cost no comparison of the rest.
bool holdsBaseTag(QByteArrayView page) {
    const char* const b = page.constData();
    const qsizetype n = page.size();
    const auto baseAt = [&](qsizetype i) { return startsWith(QByteArrayView(b + i, n - i), "<base"); };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i letter = _mm_set1_epi8('b');
    const __m128i fold = _mm_set1_epi8(0x20);
    for (; i + 17 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1)), fold);
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(y, letter));
        for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1)
            if (baseAt(i + std::countr_zero(mask))) return true;
    }
#endif
    for (; i + 1 < n; ++i)
        if (b[i] == '<' && baseAt(i)) return true;
    return false;
}

qsizetype firstBaseTag(QByteArrayView page) {
    const qsizetype n = page.size();
    for (qsizetype p = 0; (p = page.indexOf('<', p)) >= 0 && p + 1 < n;) {
        if (page[p + 1] == '!' && startsWith(page.sliced(p), "<!--")) {
            p = commentEnd(page, p);
            continue;
        }
        const qsizetype end = nameEnd(page, p + 1);
        const QByteArrayView name = page.sliced(p + 1, end - p - 1);
        if (name.size() == 4 && startsWith(name, "base")) {
            // Only one that names an address changes the page's links.
            const qsizetype close = tagEnd(page, end);
            if (indexOf(page.sliced(end, close - end), "href") >= 0) return p;
            p = close;
            continue;
        }
        const int k = keptIndex(name);
        if (k < 0) {
            p = end > p + 1 ? end : p + 1;
            continue;
        }
        p = tagEnd(page, end);
        if (p >= n) break;
        p = keptContentEnd(page, p, k);
    }
    return -1;
}

namespace {

// The clean-up into base, which may be the page's own start (the page is read ahead of what is written);
// the size written.
qsizetype cleanInto(QByteArrayView page, char* const base) {
    // The stretches kept as received, in page order: [start, end).
    QList<std::pair<qsizetype, qsizetype>> kept;
    const qsizetype n = page.size();
    qsizetype p = 0;
    for (;;) {
        const void* at = p < n ? std::memchr(page.data() + p, '<', size_t(n - p)) : nullptr;
        if (!at) break;
        p = static_cast<const char*>(at) - page.data();
        if (p + 1 >= n) break;
        const char next = fold(page[p + 1]);
        if (next == '!' && startsWith(page.sliced(p), "<!--")) {
            p = commentEnd(page, p);
            continue;
        }
        // Other tags are passed over, their attributes unread: a kept name written inside an attribute's
        // value at worst keeps more of the page as received.
        if (next != 'p' && next != 'l' && next != 't' && next != 's' && next != 'x') {
            ++p;
            continue;
        }
        const qsizetype end = nameEnd(page, p + 1);
        const int k = keptIndex(page.sliced(p + 1, end - p - 1));
        if (k < 0) {
            p = end;
            continue;
        }
        p = tagEnd(page, end);
        if (p >= n) break;
        const qsizetype contentEnd = keptContentEnd(page, p, k);
        if (contentEnd > p) kept.append({p, contentEnd});
        p = contentEnd;
    }
    // Every kept stretch follows a ">" and is followed by a "<" or the page's end, characters no pattern
    // of the clean-up holds: the text around them is cleaned piece by piece with the same result.
    qsizetype written = 0;
    qsizetype from = 0;
    for (const auto& [start, end] : kept) {
        written += collapseInto(page.sliced(from, start - from), base + written);
        std::memmove(base + written, page.data() + start, size_t(end - start));
        written += end - start;
        from = end;
    }
    written += collapseInto(page.sliced(from), base + written);
    return written;
}

} // namespace

QByteArray cleanPage(QByteArrayView page) {
    QByteArray out;
    out.resize(page.size());
    out.truncate(cleanInto(page, out.data()));
    return out;
}

void cleanPageInPlace(QByteArray& page) {
    // Shared, the page is cleaned into a copy of its own, as cleanPage does it.
    if (!page.isDetached()) {
        page = cleanPage(page);
        return;
    }
    char* const base = page.data();
    page.truncate(cleanInto(QByteArrayView(base, page.size()), base));
}

} // namespace WorkerText

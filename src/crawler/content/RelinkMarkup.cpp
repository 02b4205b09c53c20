/*
 * Walks a page from left to right by the rules a browser splits it into tags, text and comments,
 * and notes the byte offsets where start tags begin, where an attribute's address may be read and
 * where style text stands. The walk marks nothing inside comments, CDATA text or elements whose
 * content is plain text, so an offset there answers no to every question. The Markup methods then
 * only look offsets up, one bit for each byte or a binary search over ranges. Offsets belong to
 * the bytes that were read: once the page's bytes shift, the markup has to be built anew.
 */
#include "crawler/content/RelinkMarkup.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/WorkerText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace wt = WorkerText;

namespace Relink {

namespace {

// What each byte is to a tag's reading.
enum TagByte : unsigned char { Space = 1, EndsName = 2, EndsValue = 4 };
// A "/" or "=" ends a name but not an unquoted value, so href=/a/b?c=d is read as one value up to
// a blank or ">".
constexpr std::array<unsigned char, 256> tagBytes() {
    std::array<unsigned char, 256> table{};
    for (const char c : {' ', '\t', '\n', '\r', '\f'})
        table[static_cast<unsigned char>(c)] = Space | EndsName | EndsValue;
    table['/'] |= EndsName;
    table['>'] |= EndsName | EndsValue;
    table['='] |= EndsName;
    return table;
}
constexpr std::array<unsigned char, 256> kTagBytes = tagBytes();

// Sets (or clears) the bits of [from, to).
void fill(std::vector<quint64>& bits, qsizetype from, qsizetype to, bool on) {
    while (from < to) {
        const int bit = int(from & 63);
        // Works a word at a time: [60, 70) sets bits 60 to 63 of the first word, then bits 0 to 5
        // of the next. A full word has its own mask below because shifting a 64-bit number by 64
        // is undefined.
        const qsizetype span = std::min<qsizetype>(64 - bit, to - from);
        const quint64 mask = (span == 64 ? ~quint64(0) : (quint64(1) << span) - 1) << bit;
        quint64& word = bits[size_t(from >> 6)];
        word = on ? word | mask : word & ~mask;
        from += span;
    }
}

// An offset before the page or past the last word reads as unset, so callers may ask about any
// offset.
bool bitAt(const std::vector<quint64>& bits, qsizetype at) {
    return at >= 0 && size_t(at >> 6) < bits.size() && (bits[size_t(at >> 6)] >> (at & 63) & 1) != 0;
}

// Whether at lies in one of places (sorted, apart).
bool inPlaces(const std::vector<std::pair<qsizetype, qsizetype>>& places, qsizetype at) {
    // Finds the first place that starts after the offset; only the one before it can hold it. Ends
    // are exclusive: with (10,20) and (30,40), 19 is inside and 20 is not.
    const auto after = std::upper_bound(places.begin(), places.end(), at,
                                        [](qsizetype v, const auto& place) { return v < place.first; });
    return after != places.begin() && at < std::prev(after)->second;
}

} // namespace

Markup markupOf(QByteArrayView page) {
    Markup markup;
    const char* const b = page.data();
    const qsizetype n = page.size();
    // One bit for each byte, rounded up to whole words: 65 bytes take two words, an empty page
    // none.
    markup.tagStarts.assign(size_t((n + 63) / 64), 0);
    markup.addresses.assign(size_t((n + 63) / 64), 0);
    const auto is = [b](qsizetype at, unsigned char kind) {
        return (kTagBytes[static_cast<unsigned char>(b[at])] & kind) != 0;
    };
    const auto space = [](char c) { return (kTagBytes[static_cast<unsigned char>(c)] & Space) != 0; };
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto named = [](QByteArrayView name, QByteArrayView what) {
        return name.size() == what.size() && wt::startsWith(name, what);
    };
    // An attribute a browser reads an address from: its name ends so.
    const auto addressName = [](QByteArrayView name) {
        // Comparing only the end of the name lets data-src and xlink:href count too, while srcset
        // does not.
        for (const QByteArrayView end : {QByteArrayView("src"), QByteArrayView("href"),
                                         QByteArrayView("background"), QByteArrayView("codebase")})
            if (name.size() >= end.size() && wt::startsWith(name.sliced(name.size() - end.size()), end))
                return true;
        return false;
    };
    // Where the content of an element read as text ends: at its end tag, whose name is followed by a
    // blank, "/" or ">".
    const auto contentEnd = [&](qsizetype from, QByteArrayView name) {
        const QByteArray close = "</" + name.toByteArray();
        for (qsizetype at = wt::indexOf(page, close, from); at >= 0;
             at = wt::indexOf(page, close, at + close.size())) {
            // The byte after the name is checked so that "</styles>" does not close a style
            // element.
            const qsizetype after = at + close.size();
            if (after >= n || space(b[after]) || b[after] == '/' || b[after] == '>') return at;
        }
        // Without an end tag, the rest of the page is content.
        return n;
    };
    // Past a tag's end, its attributes read from p: in a start tag, a style attribute's value noted as a
    // sheet, and where an address is read.
    const auto tagEnd = [&](qsizetype p, bool start, bool meta) {
        while (p < n) {
            while (p < n && (space(b[p]) || b[p] == '/'))
                ++p;
            if (p >= n) break;
            if (b[p] == '>') return p + 1;
            // The first byte is taken unchecked, so an "=" standing where a name should begin
            // becomes part of that name.
            const qsizetype nameAt = p++;
            while (p < n && !is(p, EndsName))
                ++p;
            const QByteArrayView name = page.sliced(nameAt, p - nameAt);
            qsizetype q = p;
            while (q < n && space(b[q]))
                ++q;
            // Blanks may stand before the "=". Without one, the attribute has no value, and
            // reading goes on from the end of its name.
            if (q >= n || b[q] != '=') continue;
            const qsizetype eq = q;
            p = q + 1;
            while (p < n && space(b[p]))
                ++p;
            qsizetype from = p;
            qsizetype to = p;
            const bool quoted = p < n && (b[p] == '"' || b[p] == '\'');
            if (quoted) {
                from = p + 1;
                const void* close = std::memchr(b + from, b[p], size_t(n - from));
                // A quote left open takes the rest of the page as its value, and a ">" within
                // quotes does not end the tag.
                to = close ? static_cast<const char*>(close) - b : n;
                p = std::min(n, to + 1);
            } else {
                while (p < n && !is(p, EndsValue))
                    ++p;
                to = p;
            }
            if (!start) continue;
            if (named(name, "style")) markup.sheets.emplace_back(from, to);
            if (meta && named(name, "content")) {
                // The whole value is marked, because a refresh puts its address after the delay,
                // as in "0; url=a.html".
                fill(markup.addresses, from, to, true);
            } else if (addressName(name)) {
                // From the "=" or the quote on, its blanks and its first other byte.
                qsizetype first = from;
                while (first < to && space(b[first]))
                    ++first;
                // In <a href=" x">, offsets 9 and 10 are marked, so a value start counts with or
                // without its leading blank. The limit n matters when an open quote ends the page:
                // there first equals n, and one bit more could fall past the last word.
                fill(markup.addresses, quoted ? from : eq + 1, std::min(n, first + 1), true);
            }
        }
        return n;
    };
    static constexpr const char* kTextElements[] = {"script",  "textarea", "title",    "xmp",      "iframe",
                                                    "noembed", "noframes", "noscript", "plaintext"};
    // How deep the reading is in svg and math, where "<![CDATA[" begins text that runs to "]]>".
    qsizetype foreign = 0;
    const auto foreignName = [&](QByteArrayView name) { return named(name, "svg") || named(name, "math"); };
    qsizetype i = 0;
    while (i < n) {
        const void* lt = std::memchr(b + i, '<', size_t(n - i));
        if (!lt) break;
        i = static_cast<const char*>(lt) - b;
        if (i + 1 >= n) break;
        const char next = b[i + 1];
        if (next == '!' && i + 3 < n && b[i + 2] == '-' && b[i + 3] == '-') {
            // A comment ends at "-->" or "--!>"; "<!-->" and "<!--->" are whole ones.
            qsizetype k = i + 4;
            if (k < n && b[k] == '>') {
                i = k + 1;
                continue;
            }
            if (k + 1 < n && b[k] == '-' && b[k + 1] == '>') {
                i = k + 2;
                continue;
            }
            // Holds if no end is found below: an unclosed comment takes the rest of the page.
            i = n;
            // Stepping by one byte lets pairs overlap, so "--->" is closed by its second and third
            // dash.
            for (qsizetype dash = wt::indexOf(page, "--", k); dash >= 0;
                 dash = wt::indexOf(page, "--", dash + 1)) {
                if (dash + 2 < n && b[dash + 2] == '>') {
                    i = dash + 3;
                    break;
                }
                if (dash + 3 < n && b[dash + 2] == '!' && b[dash + 3] == '>') {
                    i = dash + 4;
                    break;
                }
            }
            continue;
        }
        if (foreign > 0 && page.sliced(i).startsWith("<![CDATA[")) {
            const qsizetype close = page.indexOf("]]>", i + 9);
            i = close < 0 ? n : close + 3;
            continue;
        }
        if (next == '/' && i + 2 < n && letter(b[i + 2])) {
            // An end tag: its attributes, which nothing reads, are read past as a start tag's.
            qsizetype p = i + 2;
            while (p < n && !space(b[p]) && b[p] != '/' && b[p] != '>')
                ++p;
            // The depth stays at zero for a stray end tag, which would otherwise cancel a later
            // svg or math.
            if (foreign > 0 && foreignName(page.sliced(i + 2, p - i - 2))) --foreign;
            i = tagEnd(p, false, false);
            continue;
        }
        if (next == '!' || next == '?' || next == '/') {
            // A declaration or what a browser reads as a comment: up to its ">".
            const void* gt = std::memchr(b + i + 1, '>', size_t(n - i - 1));
            i = gt ? static_cast<const char*>(gt) - b + 1 : n;
            continue;
        }
        // A "<" before anything else is text, as in "a < b".
        if (!letter(next)) {
            ++i;
            continue;
        }
        qsizetype p = i + 1;
        while (p < n && !space(b[p]) && b[p] != '/' && b[p] != '>')
            ++p;
        const QByteArrayView name = page.sliced(i + 1, p - i - 1);
        const qsizetype end = tagEnd(p, true, named(name, "meta"));
        markup.tagStarts[size_t(i >> 6)] |= quint64(1) << (i & 63);
        i = end;
        // A tag that closes itself opens nothing.
        if (foreignName(name) && !(end >= 2 && b[end - 1] == '>' && b[end - 2] == '/')) ++foreign;
        // The names compared below have 3 (xmp) to 9 (plaintext) letters; a longer or shorter one
        // added there needs this range widened.
        if (name.size() < 3 || name.size() > 9) continue;
        if (named(name, "style")) {
            const qsizetype close = contentEnd(end, name);
            // Kept in both lists: sheets also holds style attributes, so only styleElements tells
            // the two apart. Both are filled in page order, which their binary search relies on.
            markup.sheets.emplace_back(end, close);
            markup.styleElements.emplace_back(end, close);
            i = close;
            continue;
        }
        for (const char* text : kTextElements)
            if (named(name, text)) {
                // No end tag closes plaintext. For the others the walk resumes at the end tag
                // itself, which the next round reads.
                i = named(name, "plaintext") ? n : contentEnd(end, name);
                break;
            }
    }
    return markup;
}

bool Markup::startsTag(qsizetype at) const {
    return bitAt(tagStarts, at);
}

bool Markup::inSheet(qsizetype at) const {
    return inPlaces(sheets, at);
}

bool Markup::inStyleElement(qsizetype at) const {
    return inPlaces(styleElements, at);
}

bool Markup::readsAddressAt(qsizetype at) const {
    return bitAt(addresses, at);
}

bool Markup::readsAddress(const LinkScan::Match& value) const {
    const auto rows = LinkScan::rows();
    const bool sheet = value.row >= 0 && rows[size_t(value.row)].pattern != LinkScan::Template::Html;
    // A style row's value only has to lie in a sheet. An Html row's match must begin at a real
    // start tag and its value at a marked byte, so in <a title="href=x" href=y> y passes and x
    // does not.
    return sheet ? inSheet(value.valueStart) : startsTag(value.start) && readsAddressAt(value.valueStart);
}

} // namespace Relink

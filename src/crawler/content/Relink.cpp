#include "crawler/content/Relink.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/RelinkInternal.h"
#include "crawler/content/RelinkMarkup.h"
#include "crawler/content/SavedPlaces.h"
#include "crawler/content/WebAddress.h"
#include "crawler/content/WorkerText.h"

#include <QHash>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wt = WorkerText;

namespace Relink {

namespace {

inline bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The blanks a browser drops around an address.
inline bool isUrlBlank(char c) {
    return WebAddress::isBlank(char16_t(static_cast<unsigned char>(c)));
}

QByteArray foldKey(QByteArrayView text) {
    QByteArray key(text.data(), text.size());
    for (char& c : key)
        c = wt::fold(c);
    return key;
}

// Whether a value (after the own host's scheme and host are gone) points out of the saved copy: it names
// a scheme ("https:", "mailto:") or begins with "//" and a host. Such a value keeps its exact form.
bool leavesTheCopy(QByteArrayView value) {
    return value.startsWith("//") || WebAddress::schemeLength(value) > 0;
}

// The rewriting of one value for a page in folder dir (/f1/.../fn/): a value below the folder loses the
// folder; a value from the root climbs out of the folder, one "../" for each folder of the page that it
// does not share, in place of the deepest shared ancestor; a folder points at its index page.
class Rewriter {
public:
    explicit Rewriter(const QByteArray& folder) : dir(folder) {
        ancestors.append(QByteArrayLiteral("/")); // P0 .. Pn
        for (qsizetype i = 1; i < dir.size(); ++i)
            if (dir[i] == '/') ancestors.append(dir.left(i + 1));
    }

    // The blanks around a value are no part of the address a browser reads: the address between them is
    // rewritten, and they stay.
    QByteArray rewrite(const QByteArray& old) const {
        qsizetype from = 0;
        qsizetype to = old.size();
        while (from < to && isUrlBlank(old[from]))
            ++from;
        while (to > from && isUrlBlank(old[to - 1]))
            --to;
        if (from == 0 && to == old.size()) return rewriteAddress(old);
        const QByteArray address = old.mid(from, to - from);
        const QByteArray fresh = rewriteAddress(address);
        return fresh == address ? old : old.left(from) + fresh + old.mid(to);
    }

private:
    QByteArray rewriteAddress(const QByteArray& old) const {
        if (leavesTheCopy(old)) return old;
        QByteArray v = old;
        if (wt::startsWith(v, dir)) v.remove(0, dir.size());
        if (v.startsWith('/')) v = climb(v);
        if (v.endsWith('/')) v += QByteArrayView(WebAddress::indexPage());
        return v;
    }

    QByteArray climb(const QByteArray& v) const {
        const qsizetype n = ancestors.size() - 1;
        QByteArray chain;
        for (qsizetype k = n; k >= 1; --k)
            if (!wt::startsWith(v, ancestors[k])) chain += "../";
        qsizetype shared = 0;
        for (qsizetype k = n - 1; k >= 0; --k) {
            if (wt::startsWith(v, ancestors[k])) {
                shared = k;
                break;
            }
        }
        return chain + v.mid(ancestors[shared].size());
    }

    QByteArray dir;
    QList<QByteArray> ancestors;
};

// A case-insensitive search for one needle, its table made once (a pass searches for its attribute
// once per field).
class Finder {
public:
    explicit Finder(QByteArrayView needle) : n(needle.toByteArray()), m(needle.size()) {
        shift.fill(m);
        for (qsizetype k = 0; k + 1 < m; ++k) {
            const unsigned char c = static_cast<unsigned char>(wt::fold(n[k]));
            shift[c] = m - 1 - k;
            if (c >= 'a' && c <= 'z') shift[c - ('a' - 'A')] = m - 1 - k;
        }
    }
    qsizetype size() const { return m; }
    QByteArrayView needle() const { return n; }
    // First occurrence in [from, size) of h; -1 when none.
    qsizetype find(const char* h, qsizetype size, qsizetype from) const {
        if (from < 0) from = 0;
        const char last = wt::fold(n[m - 1]);
        for (qsizetype i = from; i + m <= size; i += shift[static_cast<unsigned char>(h[i + m - 1])]) {
            if (wt::fold(h[i + m - 1]) != last) continue;
            qsizetype k = 0;
            while (k < m - 1 && wt::fold(h[i + k]) == wt::fold(n[k]))
                ++k;
            if (k == m - 1) return i;
        }
        return -1;
    }
    // Non-overlapping occurrences in the whole text.
    qsizetype count(QByteArrayView text) const {
        qsizetype found = 0;
        for (qsizetype at = find(text.data(), text.size(), 0); at >= 0;
             at = find(text.data(), text.size(), at + m))
            ++found;
        return found;
    }

private:
    QByteArray n;
    qsizetype m;
    std::array<qsizetype, 256> shift{};
};

// Counts by a 64-bit key, open addressing: the counts of quoted texts are asked for once per value.
class FlatCount {
public:
    // Room for about n keys without growing.
    void reserve(qsizetype n) {
        size_t size = 1024;
        while (size < size_t(n) * 2 + 2)
            size *= 2;
        if (size > keys.size()) {
            keys.assign(size, 0);
            counts.assign(size, 0);
            used = 0;
        }
    }
    qint64& operator[](quint64 key) {
        if (key == 0) key = 1; // 0 marks a free slot; merging two keys only makes a count too high
        if ((used + 1) * 2 > keys.size()) grow();
        size_t i = slot(key);
        if (keys[i] == 0) {
            keys[i] = key;
            ++used;
        }
        return counts[i];
    }
    qint64 value(quint64 key) const {
        if (key == 0) key = 1;
        if (keys.empty()) return 0;
        const size_t i = slot(key);
        return keys[i] == key ? counts[i] : 0;
    }

private:
    size_t slot(quint64 key) const {
        const size_t mask = keys.size() - 1;
        size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (keys[i] != 0 && keys[i] != key)
            i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<quint64> oldKeys = std::move(keys);
        std::vector<qint64> oldCounts = std::move(counts);
        const size_t size = oldKeys.empty() ? 1024 : oldKeys.size() * 2;
        keys.assign(size, 0);
        counts.assign(size, 0);
        used = 0;
        for (size_t k = 0; k < oldKeys.size(); ++k)
            if (oldKeys[k] != 0) {
                const size_t i = slot(oldKeys[k]);
                keys[i] = oldKeys[k];
                counts[i] = oldCounts[k];
                ++used;
            }
    }
    std::vector<quint64> keys;
    std::vector<qint64> counts;
    size_t used = 0;
};

inline quint64 feedHash(quint64 h, const char* p, qsizetype len) {
    for (qsizetype k = 0; k < len; ++k) {
        h ^= static_cast<unsigned char>(wt::fold(p[k]));
        h *= 1099511628211ull;
    }
    return h;
}
constexpr quint64 kHashSeed = 1469598103934665603ull;

quint64 foldHashOf(QByteArrayView text) {
    return feedHash(kHashSeed, text.data(), text.size()) ^ quint64(text.size());
}

// The page being rewritten: the part already built (out) followed by the input from pos on. The
// input is only ever copied forward; a replacement behind the front changes what was built.
class Spliced {
public:
    // out is the buffer to build into (its room is reused from pass to pass).
    Spliced(const QByteArray& input, QByteArray& buffer) : src(input), out(buffer) { out.truncate(0); }

    qsizetype size() const { return out.size() + (src.size() - pos); }
    qsizetype built() const { return out.size(); }
    char at(qsizetype g) const { return g < out.size() ? out[g] : src[pos + g - out.size()]; }
    QByteArrayView builtView() const { return QByteArrayView(out.constData(), out.size()); }
    bool edited() const { return changed; }
    // Replacements behind the front so far: what was built has changed where it was searched before.
    quint64 patches = 0;

    // First c in [from, to); -1 when none.
    qsizetype indexOfChar(char c, qsizetype from, qsizetype to) const {
        const qsizetype o = out.size();
        if (from < o) {
            const qsizetype end = std::min(to, o);
            if (from < end) {
                const void* hit = std::memchr(out.constData() + from, c, size_t(end - from));
                if (hit) return qsizetype(static_cast<const char*>(hit) - out.constData());
            }
            from = o;
        }
        if (from >= to) return -1;
        const char* base = src.constData() + pos - o;
        const void* hit = std::memchr(base + from, c, size_t(to - from));
        return hit ? qsizetype(static_cast<const char*>(hit) - base) : -1;
    }

    bool startsWithCI(qsizetype g, QByteArrayView needle) const {
        if (g < 0 || g + needle.size() > size()) return false;
        for (qsizetype k = 0; k < needle.size(); ++k)
            if (wt::fold(at(g + k)) != wt::fold(needle[k])) return false;
        return true;
    }

    // First occurrence of the finder's needle (any case) at or after from; -1 when none.
    qsizetype indexOfCI(const Finder& f, qsizetype from) const {
        const qsizetype o = out.size();
        if (from < o) {
            const qsizetype hit = f.find(out.constData(), o, from);
            if (hit >= 0) return hit;
            for (qsizetype k = std::max(from, o - f.size() + 1); k < o; ++k)
                if (startsWithCI(k, f.needle())) return k;
            from = o;
        }
        const qsizetype hit = f.find(src.constData() + pos, src.size() - pos, from - o);
        return hit < 0 ? -1 : hit + o;
    }
    qsizetype indexOfCI(QByteArrayView needle, qsizetype from) const {
        return indexOfCI(Finder(needle), from);
    }

    // The first byte in [from, to) that is no blank; to when none is.
    qsizetype skipBlanks(qsizetype from, qsizetype to) const {
        while (from < to && isBlankChar(at(from)))
            ++from;
        return from;
    }

    bool isBlankRange(qsizetype from, qsizetype to) const {
        for (qsizetype g = from; g < to; ++g)
            if (!isBlankChar(at(g))) return false;
        return true;
    }

    QByteArray slice(qsizetype g, qsizetype len) const {
        const qsizetype o = out.size();
        if (g + len <= o) return out.mid(g, len);
        if (g >= o) return src.mid(pos + g - o, len);
        return out.mid(g) + src.mid(pos, g + len - o);
    }

    // A hash of the bytes of [from, to) in any case (equal texts, any case, hash equally).
    quint64 foldHash(qsizetype from, qsizetype to) const {
        const qsizetype o = out.size();
        const qsizetype len = to - from;
        quint64 h = kHashSeed;
        if (from < o) {
            const qsizetype end = std::min(to, o);
            h = feedHash(h, out.constData() + from, end - from);
            from = end;
        }
        if (from < to) h = feedHash(h, src.constData() + pos + from - o, to - from);
        return h ^ quint64(len);
    }

    // Moves the input before g into what is built.
    void flushTo(qsizetype g) {
        const qsizetype o = out.size();
        if (g <= o) return;
        if (!roomMade) makeRoom();
        out.append(src.constData() + pos, g - o);
        pos += g - o;
    }

    // Whether a replacement begins at g.
    bool startsEdit(qsizetype g) const {
        const auto at = std::lower_bound(edits.begin(), edits.end(), g,
                                         [](const Edit& e, qsizetype v) { return e.at < v; });
        return at != edits.end() && at->at == g;
    }

    // The input's place of what stands at g, or -1 where g lies in a replacement.
    qsizetype inputOf(qsizetype g) const {
        const auto after = std::upper_bound(edits.begin(), edits.end(), g,
                                            [](qsizetype v, const Edit& e) { return v < e.at; });
        if (after == edits.begin()) return g;
        const Edit& e = *std::prev(after);
        return g < e.end ? -1 : e.to + (g - e.end);
    }

    void replace(qsizetype at, qsizetype len, QByteArrayView with) {
        note(at, len, with.size());
        changed = true;
        if (!roomMade) makeRoom();
        const qsizetype o = out.size();
        if (at >= o) {
            flushTo(at);
            out.append(with);
            pos += len;
        } else if (at + len <= o) {
            out.replace(at, len, with);
            ++patches;
        } else {
            pos += at + len - o;
            out.truncate(at);
            out.append(with);
            ++patches;
        }
    }

    // The rest of the input after what is built.
    void finish() {
        out.append(src.constData() + pos, src.size() - pos);
        pos = src.size();
    }

private:
    // A replacement: [at, end) of the page as built so far stood at [.., to) in the input.
    struct Edit {
        qsizetype at;
        qsizetype end;
        qsizetype to;
    };
    // Notes the replacement of [at, at + len) by newLen bytes; replacements it overlaps become one with it.
    void note(qsizetype at, qsizetype len, qsizetype newLen) {
        const qsizetype delta = newLen - len;
        const auto first = std::lower_bound(edits.begin(), edits.end(), at,
                                            [](const Edit& e, qsizetype v) { return e.end <= v; });
        auto last = first;
        while (last != edits.end() && last->at < at + len)
            ++last;
        Edit merged;
        if (first == last) {
            const qsizetype from =
                first == edits.begin() ? at : at - (std::prev(first)->end - std::prev(first)->to);
            merged = {at, at + newLen, from + len};
        } else {
            const Edit& back = *std::prev(last);
            const qsizetype lo = std::min(at, first->at);
            const qsizetype hi = std::max(at + len, back.end);
            merged = {lo, hi + delta, back.to + (hi - back.end)};
        }
        const auto placed = edits.erase(first, last);
        for (auto e = edits.insert(placed, merged) + 1; e != edits.end(); ++e) {
            e->at += delta;
            e->end += delta;
        }
    }

    // Room for the whole page, made when the first byte is built: a pass that changes nothing makes
    // none. A buffer too small is let go rather than grown: growing would copy what it held.
    void makeRoom() {
        roomMade = true;
        const qsizetype room = src.size() + src.size() / 4 + 64;
        if (out.capacity() < room || !out.isDetached()) out = QByteArray();
        out.truncate(0);
        out.reserve(room);
    }

    const QByteArray& src;
    QByteArray& out;
    qsizetype pos = 0;
    bool changed = false;
    bool roomMade = false;
    std::vector<Edit> edits; // in page order, apart
};

// Where each four-byte group of the built text stands, by group, in page order: a value without
// quotes looked for in the built text is then found by walking the places of its rarest group, not by
// reading everything built. Made only for pages with many such values, and made again after a
// replacement behind the front has moved what was built.
class GramIndex {
public:
    static constexpr qsizetype kMaxBuilt = qsizetype(48) << 20;

    qsizetype first(const Spliced& p, QByteArrayView needle) {
        sync(p);
        const qsizetype m = needle.size();
        qsizetype best = 0;
        qint32 bestCount = std::numeric_limits<qint32>::max();
        for (qsizetype k = 0; k + 4 <= m; ++k) {
            const qint32 c = counts[bucket(needle.data() + k)];
            if (c < bestCount) {
                bestCount = c;
                best = k;
            }
        }
        const QByteArrayView built = p.builtView();
        for (qint32 at = heads[bucket(needle.data() + best)]; at >= 0; at = next[size_t(at)]) {
            const qsizetype start = at - best;
            if (start < 0 || start + m > built.size()) continue;
            if (wt::startsWith(built.sliced(start), needle)) return start;
        }
        return -1;
    }

private:
    static constexpr int kBits = 20;
    static size_t bucket(const char* b) {
        quint32 g = 0;
        for (int k = 0; k < 4; ++k)
            g = (g << 8) | static_cast<unsigned char>(wt::fold(b[k]));
        return size_t((g * 2654435761u) >> (32 - kBits));
    }
    void sync(const Spliced& p) {
        if (heads.empty() || patches != p.patches) {
            heads.assign(size_t(1) << kBits, -1);
            tails.assign(size_t(1) << kBits, -1);
            counts.assign(size_t(1) << kBits, 0);
            next.clear();
            indexed = 0;
            patches = p.patches;
        }
        const QByteArrayView built = p.builtView();
        // Room for the page as it will be, made at once; grown only if the page outgrows it.
        if (next.size() < size_t(built.size()))
            next.resize(std::max(size_t(built.size()) * 2, size_t(p.size())), -1);
        for (; indexed + 4 <= built.size(); ++indexed) {
            const size_t b = bucket(built.data() + indexed);
            if (tails[b] >= 0)
                next[size_t(tails[b])] = qint32(indexed);
            else
                heads[b] = qint32(indexed);
            tails[b] = qint32(indexed);
            ++counts[b];
        }
    }
    std::vector<qint32> heads;
    std::vector<qint32> tails;
    std::vector<qint32> counts;
    std::vector<qint32> next;
    qsizetype indexed = 0;
    quint64 patches = 0;
};

// The first occurrence of a value without quotes among the bytes already built. Remembered per value
// until something built changes: a value met again needs no new search, and a search that found
// nothing goes on from where it stopped. Pages with many such values are searched through an index.
struct BuiltOccurrences {
    struct Entry {
        qsizetype at = -1;
        qsizetype searchedTo = 0;
        quint64 patches = 0;
    };
    QHash<QByteArray, Entry> entries;
    // Whole searches since what was built last changed behind the front: the index pays for itself
    // only where many of them come without such a change in between.
    qsizetype fullSearches = 0;
    quint64 searchedAt = 0;
    std::unique_ptr<GramIndex> index;

    qsizetype first(const Spliced& p, const QByteArray& needle) {
        Entry& e = entries[foldKey(needle)];
        if (e.patches != p.patches) e = Entry{-1, 0, p.patches};
        if (e.at < 0) {
            const qsizetype from = std::max<qsizetype>(0, e.searchedTo - needle.size() + 1);
            if (from == 0 && searchedAt != p.patches) {
                searchedAt = p.patches;
                fullSearches = 0;
            }
            if (from == 0 && needle.size() >= 4 && p.built() <= GramIndex::kMaxBuilt && ++fullSearches > 64) {
                if (!index) index = std::make_unique<GramIndex>();
                e.at = index->first(p, needle);
            } else {
                e.at = wt::indexOf(p.builtView(), needle, from);
            }
            e.searchedTo = p.built();
        }
        return e.at;
    }
};

// The places of SRC, BACKGROUND and HREF in a page, any case, found in one reading: where one of their
// first letters is followed by their second. None of the three can overlap itself, so these are the
// places a search from the end of the one before finds, one after the other.
std::array<std::vector<qsizetype>, 3> attributePlaces(const QByteArray& page) {
    std::array<std::vector<qsizetype>, 3> places;
    const char* const b = page.constData();
    const qsizetype n = page.size();
    const auto lower = [b](qsizetype i) { return char(b[i] | 0x20); }; // a letter in lower case
    const auto at = [&](qsizetype i) {
        switch (lower(i)) {
        case 's':
            if (i + 3 <= n && lower(i + 1) == 'r' && lower(i + 2) == 'c') places[0].push_back(i);
            break;
        case 'b': {
            static constexpr char kRest[] = "ackground";
            qsizetype k = 0;
            while (k < 9 && i + 1 + k < n && lower(i + 1 + k) == kRest[k])
                ++k;
            if (k == 9) places[1].push_back(i);
            break;
        }
        case 'h':
            if (i + 4 <= n && lower(i + 1) == 'r' && lower(i + 2) == 'e' && lower(i + 3) == 'f')
                places[2].push_back(i);
            break;
        default:
            break;
        }
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen places at a time: those where s or h stands before r, or b before a (any case; setting
    // 0x20 folds a letter to lower case and leaves no other byte on one).
    const __m128i fold = _mm_set1_epi8(0x20);
    for (; i + 17 <= n; i += 16) {
        const __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), fold);
        const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1)), fold);
        const __m128i sh =
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('s')), _mm_cmpeq_epi8(x, _mm_set1_epi8('h')));
        const __m128i ba =
            _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('b')), _mm_cmpeq_epi8(y, _mm_set1_epi8('a')));
        const __m128i hit = _mm_or_si128(_mm_and_si128(sh, _mm_cmpeq_epi8(y, _mm_set1_epi8('r'))), ba);
        for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1)
            at(i + std::countr_zero(mask));
    }
#endif
    for (; i < n; ++i)
        at(i);
    return places;
}

// One pass into buffer; false (buffer unused) when the pass changes nothing; with onlyAsk, true at the
// first change, buffer unused. occurrences, when given,
// are the attribute's places in page, each found from the end of the one before (attributePlaces), so
// that the passes of the three quotes share one search.
class LazyMarkup;

// markup is page's: a value is rewritten only in a start tag, and where its first occurrence lies
// elsewhere (in text, a comment, a script), in the first one that lies in a start tag.
bool passInto(const QString& directory, const QByteArray& page, const QByteArray& attribute,
              const QByteArray& quote, QByteArray& buffer, LazyMarkup& markup,
              const std::vector<qsizetype>* occurrences = nullptr, bool onlyAsk = false);

// Whether the scanner's value at [start, end) is the whole address a browser reads there, not the
// front of one that holds a quote of the other kind or a blank: only a whole one is rewritten.
bool wholeValue(const QByteArray& page, qsizetype start, qsizetype end) {
    const auto blank = [](char c) { return WebAddress::isBlank(char16_t(static_cast<unsigned char>(c))); };
    qsizetype before = start - 1;
    while (before >= 0 && blank(page[before]))
        --before;
    const char opener = before >= 0 ? page[before] : '\0';
    if (opener == '"' || opener == '\'') {
        if (end < page.size() && page[end] == '#') return true;
        qsizetype after = end;
        while (after < page.size() && blank(page[after]))
            ++after;
        return after < page.size() && page[after] == opener;
    }
    if (end == page.size()) return true;
    const char next = page[end];
    if (blank(next) || next == '>' || next == ')' || next == '#') return true;
    // A quote after a value without its own: the one that closes the attribute the value stands in
    // (as in a refresh's "URL=..."), followed by what may follow an attribute.
    if (next != '"' && next != '\'') return false;
    return end + 1 == page.size() || blank(page[end + 1]) || page[end + 1] == '>' || page[end + 1] == '/';
}

// A page's markup read once, the first time it is asked for.
class LazyMarkup {
public:
    explicit LazyMarkup(const QByteArray* page) : page(page) {}
    const Markup& get() {
        if (!made) made = markupOf(*page);
        return *made;
    }
    // A markup that tells of every place before end as the whole page's does: where only a place near
    // the top is asked for (a page's head), the page's first bytes are read alone. The reading goes
    // forward, and what reaches past the bytes read runs to their end; a construct that ends within a
    // few bytes of that end may be taken as ended there, which changes nothing before it. Read again
    // at twice the length when asked further, and whole from half the page.
    const Markup& upTo(qsizetype end) {
        if (made) return *made;
        end += kMargin;
        if (end >= page->size() / 2) return get();
        if (!first || firstEnd < end) {
            firstEnd = std::max(end, 2 * firstEnd);
            first = markupOf(QByteArrayView(*page).first(firstEnd));
        }
        return *first;
    }
    // The page is now another (or the same changed): it is read again when asked.
    void reset(const QByteArray* changed) {
        page = changed;
        made.reset();
        first.reset();
        firstEnd = 0;
    }

private:
    static constexpr qsizetype kMargin = 256;
    const QByteArray* page;
    std::optional<Markup> made;
    std::optional<Markup> first; // of the page's first firstEnd bytes
    qsizetype firstEnd = 0;
};

// What an address of the own host loses where the scanner reads it outside an address a browser reads
// (a url() of a text, a comment or a script): its scheme and host, as the page's own host loses them
// wherever it is written, and nothing else. length 0: the value is no such address; root: a "/" takes
// their place, where no path follows them.
struct Cut {
    qsizetype length = 0;
    bool root = false;
};
Cut ownHostCut(QByteArrayView value, const Options& options) {
    qsizetype schemeEnd = WebAddress::webSchemeLength(value);
    bool secure = schemeEnd == 8;
    if (schemeEnd == 0) {
        // A network-path reference takes the page's own scheme.
        if (!value.startsWith("//")) return {};
        schemeEnd = 2;
        secure = options.secure;
    }
    if (options.host.isEmpty() || !wt::startsWith(value.sliced(schemeEnd), options.host)) return {};
    qsizetype end = schemeEnd + options.host.size();
    qint64 port = WebAddress::defaultPort(secure);
    if (end < value.size() && value[end] == ':') {
        // At most six digits: a longer run is no port of ours, and the test below sees a digit.
        port = 0;
        const qsizetype digits = ++end;
        while (end < value.size() && end - digits < 6 && value[end] >= '0' && value[end] <= '9')
            port = port * 10 + (value[end++] - '0');
    }
    const qint64 ownPort = options.port > 0 ? options.port : WebAddress::defaultPort(options.secure);
    const bool wholeName = end == value.size() || value[end] == '/' || value[end] == '?';
    if (!wholeName || port != ownPort) return {};
    return {end, end == value.size() || value[end] != '/'};
}

// A value's bytes in the page and the scanner's row that found it: what a page's values are worked out
// once for.
struct RowValue {
    QByteArrayView value;
    int row = -1;
    bool styleElement = false; // a style sheet's value read as written, not as an attribute's
    friend bool operator==(const RowValue& a, const RowValue& b) {
        return a.row == b.row && a.styleElement == b.styleElement && a.value == b.value;
    }
    friend size_t qHash(const RowValue& k, size_t seed = 0) {
        return qHashMulti(seed, k.value, k.row, k.styleElement);
    }
};

// Whether the page's links ask for what the value leads to (see Unsure::asked), and whether it is written
// as its address on the web (see Options::unaskedToWeb and Options::ended).
void tellAsked(Unsure& told, const PageLinks::Resolved& target, const Options& options) {
    told.asked = target.taken;
    if (!told.asked) told.addressKey = PageLinks::addressKey(target.hostPath);
    told.web = !told.fallback.isEmpty() &&
               ((options.unaskedToWeb && !told.asked) || (options.ended && options.ended->contains(told.savedFrom)));
}

void tellAsked(UnsureList& told, qsizetype at, const PageLinks::Resolved& target, const Options& options) {
    const bool asked = target.taken;
    told.setAsked(at, asked, asked ? QByteArray() : PageLinks::addressKey(target.hostPath));
    told.setWeb(at, !told.fallback(at).isEmpty() &&
                        ((options.unaskedToWeb && !asked) ||
                         (options.ended && options.ended->contains(told.savedFromText(at)))));
}

// With changes, nothing is built: it tells whether a value would change, and the walk stops at the first.
// targets, when given, are where each of values leads (links.resolve is then not asked).
// markup, when given, is the page's (made once for it and the passes after); otherwise it is read here
// when first asked.
QByteArray cutInto(const QByteArray& page, const QList<LinkScan::Match>& values, const Options& options,
                   const QString& directory, const Links& links, bool* changes = nullptr,
                   const QList<PageLinks::Resolved>* targets = nullptr, LazyMarkup* markup = nullptr) {
    // The values in page order; of those found at one place by several rows, the first row's.
    std::vector<qsizetype> order(size_t(values.size()));
    for (qsizetype k = 0; k < values.size(); ++k)
        order[size_t(k)] = k;
    std::sort(order.begin(), order.end(), [&values](qsizetype x, qsizetype y) {
        const LinkScan::Match& a = values[x];
        const LinkScan::Match& b = values[y];
        if (a.valueStart != b.valueStart) return a.valueStart < b.valueStart;
        return a.valueEnd != b.valueEnd ? a.valueEnd < b.valueEnd : x < y;
    });
    const auto rows = LinkScan::rows();
    // Where a browser reads tags and style sheets: read only on a page where a value would change.
    LazyMarkup ownMarkup(&page);
    LazyMarkup& read = markup ? *markup : ownMarkup;
    SavedPlaces places(options, directory);
    QHash<RowValue, SavedPlaces::Fresh> relinked;
    // The values kept as written that are told: to each, its address on the web where it is written so.
    QHash<QByteArrayView, QByteArray> keptTold;
    UnsureList untold; // where a kept value is worked out without being told
    QByteArray out;
    bool changed = false;
    qsizetype copied = 0;
    qsizetype last = -1;
    const auto replace = [&](qsizetype from, qsizetype length, QByteArrayView with) {
        if (!changed) out.reserve(page.size());
        changed = true;
        out.append(page.constData() + copied, from - copied);
        out.append(with);
        copied = from + length;
    };
    for (const qsizetype k : order) {
        const LinkScan::Match& m = values[k];
        if (m.valueStart == last || m.valueStart < copied) continue;
        last = m.valueStart;
        const QByteArrayView value = QByteArrayView(page).sliced(m.valueStart, m.valueEnd - m.valueStart);
        // A style sheet's address is one only where a browser reads a style sheet; elsewhere the page's
        // text keeps its bytes, but for the own host's scheme and host.
        const bool sheetValue = m.row >= 0 && rows[size_t(m.row)].pattern != LinkScan::Template::Html;
        if (sheetValue && !read.upTo(m.valueEnd).inSheet(m.valueStart)) {
            const Cut cut = ownHostCut(value, options);
            if (cut.length == 0) continue;
            if (changes) {
                *changes = true;
                return page;
            }
            replace(m.valueStart, cut.length, cut.root ? QByteArrayView("/") : QByteArrayView());
            continue;
        }
        if (!wholeValue(page, m.valueStart, m.valueEnd)) continue;
        // What is written in a style element is read as it is: no character reference is decoded there.
        const Where where = !sheetValue                                          ? Where::Attribute
                            : read.upTo(m.valueEnd).inStyleElement(m.valueStart) ? Where::StyleElement
                                                                                 : Where::StyleAttribute;
        const auto inPlace = [where](const QByteArray& form) {
            return where == Where::StyleElement ? styleElementForm(form) : form;
        };
        bool named = false;
        if (links.relative && places.keepsItsForm(value, m.row, named)) {
            // Its file may still never come: it is told as written. Only where the page does not ask for
            // it does the value change, to its address on the web.
            const bool tell = links.unsure && !changes;
            if (!tell && !options.unaskedToWeb && !options.ended) continue;
            auto told = keptTold.constFind(value);
            if (told == keptTold.constEnd()) {
                const PageLinks::Resolved target = targets ? (*targets)[k] : links.resolve(m.row, value);
                QByteArray web;
                if (tell || (options.unaskedToWeb && !target.taken) || options.ended) {
                    UnsureList& told = tell ? *links.unsure : untold;
                    places.keptPath(value, named, told);
                    const qsizetype at = told.size() - 1;
                    tellAsked(told, at, target, options);
                    if (told.web(at)) web = told.fallback(at).toByteArray();
                    if (!tell) untold.clear();
                }
                told = keptTold.insert(value, web);
            }
            if (told->isEmpty() || (!sheetValue && !read.upTo(m.valueEnd).readsAddress(m))) continue;
            if (changes) {
                *changes = true;
                return page;
            }
            replace(m.valueStart, m.valueEnd - m.valueStart, inPlace(*told));
            continue;
        }
        // A page names many addresses more than once (menus, pictures): each is worked out once per row.
        const RowValue key{value, m.row, where == Where::StyleElement};
        auto known = relinked.constFind(key);
        if (known == relinked.constEnd()) {
            const PageLinks::Resolved target = targets ? (*targets)[k] : links.resolve(m.row, value);
            SavedPlaces::Fresh fresh = places.relinked(value, target, where);
            if (fresh.unsure) {
                tellAsked(*fresh.unsure, target, options);
                if (fresh.unsure->web) fresh.text = fresh.unsure->fallback;
                if (links.unsure && !changes) links.unsure->append(*fresh.unsure);
            }
            known = relinked.insert(key, std::move(fresh));
        }
        const std::optional<QByteArray>& fresh = known->text;
        if (!fresh) continue;
        // An address is read only from an attribute of a start tag named so: elsewhere (a comment, a
        // script, a text area, text, or another attribute's value) the text keeps its bytes.
        if (!sheetValue && !read.upTo(m.valueEnd).readsAddress(m)) continue;
        // The blanks around the value stay where they are.
        const QByteArrayView bare = WebAddress::trimmed(value);
        const qsizetype from = m.valueStart + (bare.data() - value.data());
        if (changes) {
            *changes = true;
            return page;
        }
        replace(from, bare.size(), inPlace(*fresh));
    }
    if (!changed) return page;
    out.append(page.constData() + copied, page.size() - copied);
    return out;
}

// The links of a page read without the crawl's rules, as a copy of every file they name: the page of
// host (and port) in folder directory.
Links everyLinkTaken(QByteArrayView page, const Options& options, const QString& directory) {
    PageLinks::Page where;
    where.protocol = options.secure ? QStringLiteral("https://") : QStringLiteral("http://");
    where.host = QString::fromUtf8(options.host);
    where.port = options.port;
    where.folder = directory.isEmpty() ? QStringLiteral("/") : directory;
    where.secure = options.secure;
    where.startAuthority = where.host;
    const PageLinks::Reader reader(page, where, PageLinks::Rules{});
    Links links;
    links.resolve = [reader](int row, QByteArrayView value) {
        PageLinks::Resolved resolved = reader.resolve(row, value);
        resolved.taken = resolved.web;
        return resolved;
    };
    links.relative = !reader.hasBase();
    return links;
}

} // namespace

QByteArray cutSchemes(const QByteArray& page, QList<LinkScan::Match> values, const Options& options,
                      const QString& directory, const Links& links) {
    return cutInto(page, values, options, directory,
                   links ? links : everyLinkTaken(page, options, directory));
}

Links linksOf(QByteArrayView page, const Options& options, const QString& directory) {
    return everyLinkTaken(page, options, directory);
}

namespace {

constexpr int kLinkValues = LinkScan::All | LinkScan::Base;

QByteArray withoutSchemes(const QByteArray& page, const Options& options, const QString& directory,
                          const Links& links, LazyMarkup& markup, bool* changes = nullptr) {
    // The values link discovery read are the page's: it is not read again.
    if (links.reading)
        return cutInto(page, links.reading->values, options, directory, links, changes,
                       &links.reading->targets, &markup);
    return cutInto(page, LinkScan::scan(page, kLinkValues), options, directory,
                   links ? links : everyLinkTaken(page, options, directory), changes, nullptr, &markup);
}

} // namespace

QByteArray withoutBaseElement(const QByteArray& page) {
    // In place: a page without one (nearly every one) is not copied, nor walked.
    if (!wt::holdsBaseTag(page)) return page;
    const qsizetype base = wt::firstBaseTag(page);
    if (base < 0) return page;
    QByteArray result = page;
    result.replace(base + 1, 4, "A");
    return result;
}

void prepare(QByteArray& page, const Options& options) {
    if (options.toUtf8) page = wt::pageToUtf8(page);
    // The native line end is a line feed: only CR LF pairs change.
    if (page.contains('\r')) page.replace("\r\n", "\n");
    if (!options.relink || !wt::holdsBaseTag(page)) return;
    if (const qsizetype base = wt::firstBaseTag(page); base >= 0) page.replace(base + 1, 4, "A");
}

void addresses(QByteArray& page, const QString& directory, const Options& options, const Links& links) {
    if (!options.relink) return;
    // Where the page's tags are, read once where a value would change, and again only after a step
    // has changed the page.
    LazyMarkup markup(&page);
    if (!directory.isEmpty() && !options.host.isEmpty()) {
        QByteArray cut = withoutSchemes(page, options, directory, links, markup);
        if (!cut.isSharedWith(page)) {
            page = std::move(cut);
            markup.reset(&page);
        }
    }
    // The passes below make paths for the site's own folders: without them, the values above are all.
    if (directory.isEmpty() || !options.hierarchy) return;
    // The fast passes build into one spare buffer and trade it with the result, so that the page's room
    // is made once rather than once per pass.
    QByteArray spare;
    // The attributes' places in the page, searched for once while no pass has changed it.
    const std::array<QByteArray, 3> attributes{QByteArrayLiteral("SRC"), QByteArrayLiteral("BACKGROUND"),
                                               QByteArrayLiteral("HREF")};
    std::optional<std::array<std::vector<qsizetype>, 3>> places;
    for (const char* quote : {"\"", "'", ""})
        for (size_t a = 0; a < attributes.size(); ++a) {
            if (!places) places = attributePlaces(page);
            if (passInto(directory, page, attributes[a], quote, spare, markup, &(*places)[a])) {
                std::swap(page, spare);
                places.reset();
                markup.reset(&page);
            }
        }
}

bool changesAddresses(const QByteArray& page, const QString& directory, const Options& options,
                      const Links& links) {
    // The steps of addresses(), each on the page as given: until one changes it, the next reads it as is.
    if (!options.relink) return false;
    LazyMarkup markup(&page);
    if (!directory.isEmpty() && !options.host.isEmpty()) {
        bool changes = false;
        withoutSchemes(page, options, directory, links, markup, &changes);
        if (changes) return true;
    }
    if (directory.isEmpty() || !options.hierarchy) return false;
    const std::array<QByteArray, 3> attributes{QByteArrayLiteral("SRC"), QByteArrayLiteral("BACKGROUND"),
                                               QByteArrayLiteral("HREF")};
    const std::array<std::vector<qsizetype>, 3> places = attributePlaces(page);
    QByteArray unused;
    for (const char* quote : {"\"", "'", ""})
        for (size_t a = 0; a < attributes.size(); ++a)
            if (passInto(directory, page, attributes[a], quote, unused, markup, &places[a], true))
                return true;
    return false;
}

QByteArray page(QByteArray page, const QString& directory, const Options& options, const Links& links) {
    // The links are read before the base element turns into a link.
    const bool ownLinks = !links && options.relink;
    if (options.toUtf8 && ownLinks) page = wt::pageToUtf8(page);
    const Links read = ownLinks ? everyLinkTaken(page, options, directory) : links;
    Options prepared = options;
    prepared.toUtf8 = options.toUtf8 && !ownLinks;
    prepare(page, prepared);
    addresses(page, directory, options, read);
    return page;
}

QByteArray rewriteValue(const QByteArray& value, const QByteArray& directory) {
    return Rewriter(directory).rewrite(value);
}

QByteArray pass(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                const QByteArray& quote) {
    QByteArray buffer;
    LazyMarkup markup(&page);
    return passInto(directory, page, attribute, quote, buffer, markup) ? buffer : page;
}

namespace {

bool passInto(const QString& directory, const QByteArray& page, const QByteArray& attribute,
              const QByteArray& quote, QByteArray& buffer, LazyMarkup& markup,
              const std::vector<qsizetype>* occurrences, bool onlyAsk) {
    if (page.isEmpty() || attribute.isEmpty()) return false;
    const Finder attr(attribute);
    const qsizetype fields = (occurrences ? qsizetype(occurrences->size()) : attr.count(page)) + 1;
    if (fields < 2) return false;
    const QByteArray dir = directory.toUtf8();
    const Rewriter rewriter(dir);
    // Whether the value at [from, from + length) can change: one that neither begins with the page's
    // folder nor begins or ends with "/" is its own rewriting.
    const auto mayChange = [&](const Spliced& p, qsizetype from, qsizetype length) {
        // The blanks around a value are not part of its address.
        while (length > 0 && isUrlBlank(p.at(from))) {
            ++from;
            --length;
        }
        while (length > 0 && isUrlBlank(p.at(from + length - 1)))
            --length;
        if (length <= 0) return dir.isEmpty();
        return p.at(from) == '/' || p.at(from + length - 1) == '/' ||
               (length >= dir.size() && p.startsWithCI(from, dir));
    };
    const bool quoted = !quote.isEmpty();
    const char q = quoted ? quote[0] : '\0';
    Spliced p(page, buffer);
    // Whether the value of quote + value + quote (or the value) at g is one a browser reads as an address
    // in a start tag: every replacement is, from its start.
    const auto readsAddress = [&](qsizetype g) {
        const qsizetype input = p.inputOf(g + quote.size());
        return input < 0 ? p.startsEdit(g) : markup.get().readsAddressAt(input);
    };

    // For the quoted kinds an occurrence of quote + value + quote is a text between two neighbouring
    // quotes. Counts of those texts (by a hash of their letters in one case, so a count may be too high
    // but never too low) tell when no earlier occurrence exists: then the value in hand, or one after
    // it, is the first.
    FlatCount all;
    FlatCount before;
    bool allCounted = false;
    bool beforeSized = false;
    qsizetype scan = quoted ? p.indexOfChar(q, 0, p.size()) : -1; // next text not counted in "before"
    BuiltOccurrences builtOccurrences;

    // Until the first change the page is as given, and its next field starts at the next known place.
    qsizetype known = 0;
    qsizetype occurrence = occurrences ? occurrences->front() : attr.find(page.constData(), page.size(), 0);
    for (qsizetype i = 2; i <= fields && occurrence >= 0; ++i) {
        const qsizetype fieldStart = occurrence + attribute.size();
        qsizetype next;
        if (occurrences && !p.edited())
            next = ++known < qsizetype(occurrences->size()) ? (*occurrences)[size_t(known)] : -1;
        else
            next = p.indexOfCI(attr, fieldStart);
        const qsizetype fieldEnd = next < 0 ? p.size() : next;

        // The value's room in the field ends at the field's second "=", which matters only where it comes
        // before what ends the value: the field is read no further than that end.
        QByteArray old;
        qsizetype valueAt = -1;
        if (quoted) {
            // The "=" and the opening quote follow the attribute with nothing but blanks before each.
            const qsizetype eq1 = p.skipBlanks(fieldStart, fieldEnd);
            const qsizetype qi =
                eq1 < fieldEnd && p.at(eq1) == '=' ? p.skipBlanks(eq1 + 1, fieldEnd) : fieldEnd;
            if (qi < fieldEnd && p.at(qi) == q) {
                const qsizetype close = p.indexOfChar(q, qi + 1, fieldEnd);
                const qsizetype stop = close < 0 ? fieldEnd : close;
                const qsizetype eq2 = p.indexOfChar('=', qi + 1, stop);
                const qsizetype length = (eq2 < 0 ? stop : eq2) - qi - 1;
                if (mayChange(p, qi + 1, length)) {
                    old = p.slice(qi + 1, length);
                    valueAt = qi;
                }
            }
        } else if (const qsizetype eq1 = p.indexOfChar('=', fieldStart, fieldEnd); eq1 >= 0) {
            const qsizetype bStart = eq1 + 1;
            qsizetype gt = p.indexOfChar('>', bStart, fieldEnd);
            if (gt >= 0 && p.indexOfChar('=', bStart, gt) >= 0) gt = -1;
            if (gt >= 0 && !p.isBlankRange(bStart, gt) && mayChange(p, bStart, gt - bStart)) {
                old = p.slice(bStart, gt - bStart);
                valueAt = bStart;
            }
        }

        qsizetype resume = fieldStart;
        bool edited = false;
        if (valueAt >= 0 && !old.contains('"') && !old.contains('\'')) {
            QByteArray fresh = rewriter.rewrite(old);
            // A value outside a start tag, or of an attribute that holds text, is text: it stays.
            if (fresh != old && !readsAddress(valueAt)) fresh = old;
            // A value without quotes is found at its own place if nowhere before it: it changes.
            if (fresh != old && onlyAsk && !quoted) return true;
            if (fresh != old) {
                const QByteArray needle = quote + old + quote;
                qsizetype at = -1;
                if (quoted) {
                    if (!beforeSized) {
                        before.reserve(page.count(q));
                        beforeSized = true;
                    }
                    while (scan >= 0 && scan < valueAt) {
                        const qsizetype close = p.indexOfChar(q, scan + 1, p.size());
                        if (close < 0) break;
                        ++before[p.foldHash(scan + 1, close)];
                        scan = close;
                    }
                    const quint64 key = foldHashOf(old);
                    if (before.value(key) > 0) {
                        at = p.indexOfCI(needle, 0);
                    } else if (p.startsWithCI(valueAt, needle)) {
                        at = valueAt;
                    } else {
                        if (!allCounted) {
                            all.reserve(page.count(q));
                            for (qsizetype open = p.indexOfChar(q, 0, p.size()); open >= 0;) {
                                const qsizetype close = p.indexOfChar(q, open + 1, p.size());
                                if (close < 0) break;
                                ++all[p.foldHash(open + 1, close)];
                                open = close;
                            }
                            allCounted = true;
                        }
                        if (all.value(key) > 0) at = p.indexOfCI(needle, valueAt);
                    }
                } else if (valueAt >= p.built()) {
                    // The value stands right after a "=", which no value holds: an earlier occurrence
                    // lies wholly before it.
                    p.flushTo(valueAt);
                    at = builtOccurrences.first(p, needle);
                    if (at < 0)
                        at = p.startsWithCI(valueAt, needle)
                                 ? valueAt
                                 : p.indexOfCI(needle, std::max<qsizetype>(0, p.built() - needle.size() + 1));
                } else {
                    at = p.indexOfCI(needle, 0);
                }
                // An occurrence in text is passed over for the next one.
                while (at >= 0 && !readsAddress(at))
                    at = p.indexOfCI(needle, at + 1);
                if (at >= 0 && onlyAsk) return true;
                if (at >= 0) {
                    const QByteArray replacement = quote + fresh + quote;
                    const qsizetype delta = replacement.size() - needle.size();
                    p.replace(at, needle.size(), replacement);
                    if (quoted) {
                        const quint64 key = foldHashOf(old);
                        const quint64 freshKey = foldHashOf(fresh);
                        if (allCounted) {
                            --all[key];
                            ++all[freshKey];
                        }
                        if (at < valueAt) {
                            --before[key];
                            ++before[freshKey];
                        }
                        if (scan > at) scan += delta;
                    }
                    if (at < fieldStart) resume += delta;
                    edited = true;
                }
            }
        }
        occurrence = edited ? p.indexOfCI(attr, resume) : next;
    }
    if (!p.edited()) return false;
    p.finish();
    return true;
}

} // namespace

} // namespace Relink

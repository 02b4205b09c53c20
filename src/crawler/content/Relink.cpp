#include "crawler/content/Relink.h"

#include "crawler/content/WorkerText.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace wt = WorkerText;

namespace Relink {

namespace {

bool isBlank(QByteArrayView text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

inline bool isBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray foldKey(QByteArrayView text) {
    QByteArray key(text.data(), text.size());
    for (char& c : key)
        c = wt::fold(c);
    return key;
}

// The climb rule for a root-relative value V outside the page's folder dir (/f1/.../fn/): one "../" for
// each folder of the page that V does not share, in place of the deepest shared ancestor.
QByteArray climb(const QByteArray& v, const QByteArray& dir) {
    QList<QByteArray> ancestors{QByteArrayLiteral("/")}; // P0 .. Pn
    for (qsizetype i = 1; i < dir.size(); ++i)
        if (dir[i] == '/') ancestors.append(dir.left(i + 1));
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

QByteArray rewriteValue(const QByteArray& old, const QByteArray& dir) {
    QByteArray v = old;
    if (wt::startsWith(v, dir)) v.remove(0, dir.size());
    if (v.startsWith('/')) v = climb(v, dir);
    if (v.endsWith('/')) v += "index.html";
    return v;
}

// The page being rewritten: the part already built (out) followed by the input from pos on. The
// input is only ever copied forward; a replacement behind the front changes what was built.
class Spliced {
public:
    explicit Spliced(const QByteArray& input) : src(input) { out.reserve(input.size() + input.size() / 4 + 64); }

    qsizetype size() const { return out.size() + (src.size() - pos); }
    qsizetype built() const { return out.size(); }
    char at(qsizetype g) const { return g < out.size() ? out[g] : src[pos + g - out.size()]; }
    QByteArrayView builtView() const { return QByteArrayView(out.constData(), out.size()); }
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

    // First occurrence of needle (any case) at or after from; -1 when none.
    qsizetype indexOfCI(QByteArrayView needle, qsizetype from) const {
        const qsizetype o = out.size();
        if (from < o) {
            const qsizetype hit = wt::indexOf(builtView(), needle, from);
            if (hit >= 0) return hit;
            for (qsizetype k = std::max(from, o - needle.size() + 1); k < o; ++k)
                if (startsWithCI(k, needle)) return k;
            from = o;
        }
        const qsizetype hit = wt::indexOf(QByteArrayView(src).sliced(pos), needle, from - o);
        return hit < 0 ? -1 : hit + o;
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
        quint64 h = 1469598103934665603ull;
        for (qsizetype g = from; g < to; ++g) {
            h ^= static_cast<unsigned char>(wt::fold(at(g)));
            h *= 1099511628211ull;
        }
        return h ^ quint64(to - from);
    }

    // Moves the input before g into what is built.
    void flushTo(qsizetype g) {
        const qsizetype o = out.size();
        if (g <= o) return;
        out.append(src.constData() + pos, g - o);
        pos += g - o;
    }

    void replace(qsizetype at, qsizetype len, QByteArrayView with) {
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

    QByteArray finish() {
        out.append(src.constData() + pos, src.size() - pos);
        pos = src.size();
        return std::move(out);
    }

private:
    const QByteArray& src;
    qsizetype pos = 0;
    QByteArray out;
};

quint64 foldHashOf(QByteArrayView text) {
    quint64 h = 1469598103934665603ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(wt::fold(c));
        h *= 1099511628211ull;
    }
    return h ^ quint64(text.size());
}

// The first occurrence of a value without quotes, among the bytes already built. Remembered per value
// until something built changes: a value met again needs no new search, and a search that found
// nothing goes on from where it stopped.
struct BuiltOccurrences {
    struct Entry {
        qsizetype at = -1;
        qsizetype searchedTo = 0;
        quint64 patches = 0;
    };
    QHash<QByteArray, Entry> entries;

    qsizetype first(const Spliced& p, const QByteArray& needle) {
        Entry& e = entries[foldKey(needle)];
        if (e.patches != p.patches) e = Entry{-1, 0, p.patches};
        if (e.at < 0) {
            const qsizetype from = std::max<qsizetype>(0, e.searchedTo - needle.size() + 1);
            e.at = wt::indexOf(p.builtView(), needle, from);
            e.searchedTo = p.built();
        }
        return e.at;
    }
};

using PassFunction = QByteArray (*)(const QString&, const QByteArray&, const QByteArray&, const QByteArray&);

QByteArray wholePage(const QByteArray& page, const QString& directory, const Options& options,
                     PassFunction passOf) {
    QByteArray result = page;
    if (options.toUtf8) result = wt::pageToUtf8(result);
    // The native line end is a line feed: only CR LF pairs change.
    if (result.contains('\r')) result.replace("\r\n", "\n");
    if (!options.relink) return result;
    result = wt::replaceFirst(result, "BASE HREF", "A HREF");
    if (options.port > 0) {
        // The page's own host with its port first, so that no ":port" stays behind.
        const QByteArray authority = options.host + ':' + QByteArray::number(options.port);
        result = wt::replaceAll(result, "http://" + authority, "");
        result = wt::replaceAll(result, "https://" + authority, "");
    }
    result = wt::replaceAll(result, "http://" + options.host, "");
    result = wt::replaceAll(result, "https://" + options.host, "");
    if (options.allowExternal) {
        result = wt::replaceAll(result, "http://", "");
        result = wt::replaceAll(result, "https://", "");
    }
    if (!directory.isEmpty()) {
        for (const char* quote : {"\"", "'", ""})
            for (const char* attribute : {"SRC", "BACKGROUND", "HREF"})
                result = passOf(directory, result, attribute, quote);
    }
    return result;
}

} // namespace

QByteArray page(const QByteArray& page, const QString& directory, const Options& options) {
    return wholePage(page, directory, options, &pass);
}

QByteArray pageReference(const QByteArray& page, const QString& directory, const Options& options) {
    return wholePage(page, directory, options, &passReference);
}

QByteArray pass(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                const QByteArray& quote) {
    const qsizetype fields = wt::countFields(page, attribute);
    if (fields < 2) return page;
    const QByteArray dir = directory.toUtf8();
    const bool quoted = !quote.isEmpty();
    const char q = quoted ? quote[0] : '\0';
    Spliced p(page);

    // For the quoted kinds an occurrence of quote + value + quote is a text between two neighbouring
    // quotes. Counts of those texts (by a hash of their letters in one case, so a count may be too high
    // but never too low) tell when no earlier occurrence exists: then the value in hand, or one after
    // it, is the first.
    QHash<quint64, qint64> all;
    QHash<quint64, qint64> before;
    bool allCounted = false;
    qsizetype scan = quoted ? p.indexOfChar(q, 0, p.size()) : -1; // next text not counted in "before"
    BuiltOccurrences builtOccurrences;

    qsizetype occurrence = wt::indexOf(page, attribute);
    for (qsizetype i = 2; i <= fields && occurrence >= 0; ++i) {
        const qsizetype fieldStart = occurrence + attribute.size();
        const qsizetype next = p.indexOfCI(attribute, fieldStart);
        const qsizetype fieldEnd = next < 0 ? p.size() : next;
        const qsizetype eq1 = p.indexOfChar('=', fieldStart, fieldEnd);

        QByteArray old;
        qsizetype valueAt = -1;
        if (eq1 >= 0) {
            const qsizetype bStart = eq1 + 1;
            const qsizetype eq2 = p.indexOfChar('=', bStart, fieldEnd);
            const qsizetype bEnd = eq2 < 0 ? fieldEnd : eq2;
            if (quoted) {
                const qsizetype qi = p.indexOfChar(q, bStart, bEnd);
                if (qi >= 0 && p.isBlankRange(fieldStart, eq1) && p.isBlankRange(bStart, qi)) {
                    const qsizetype close = p.indexOfChar(q, qi + 1, bEnd);
                    old = p.slice(qi + 1, (close < 0 ? bEnd : close) - qi - 1);
                    valueAt = qi;
                }
            } else {
                const qsizetype gt = p.indexOfChar('>', bStart, bEnd);
                if (gt >= 0 && !p.isBlankRange(bStart, gt)) {
                    old = p.slice(bStart, gt - bStart);
                    valueAt = bStart;
                }
            }
        }

        qsizetype resume = fieldStart;
        bool edited = false;
        if (valueAt >= 0 && !old.contains('"') && !old.contains('\'')) {
            const QByteArray fresh = rewriteValue(old, dir);
            if (fresh != old) {
                const QByteArray needle = quote + old + quote;
                qsizetype at = -1;
                if (quoted) {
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
                    if (at < 0) at = p.indexOfCI(needle, std::max<qsizetype>(0, p.built() - needle.size() + 1));
                } else {
                    at = p.indexOfCI(needle, 0);
                }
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
        occurrence = edited ? p.indexOfCI(attribute, resume) : next;
    }
    return p.finish();
}

QByteArray passReference(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                         const QByteArray& quote) {
    QByteArray p = page;
    const QByteArray dir = directory.toUtf8();
    const bool quoted = !quote.isEmpty();
    const char q = quoted ? quote[0] : '\0';

    // Each rewrite replaces the first occurrence of quote + old value + quote in the whole page. For
    // the quoted kinds such an occurrence is exactly a text between two neighbouring quotes, so two
    // counts of those texts (whole page, and before the value in hand) tell where the first one is
    // without searching the page from its start for every link.
    QHash<QByteArray, qint64> all;
    QHash<QByteArray, qint64> before;
    qsizetype scan = -1; // opening quote of the next text not yet counted in "before"
    if (quoted) {
        qsizetype open = p.indexOf(q);
        scan = open;
        while (open >= 0) {
            const qsizetype close = p.indexOf(q, open + 1);
            if (close < 0) break;
            ++all[foldKey(QByteArrayView(p).sliced(open + 1, close - open - 1))];
            open = close;
        }
    }

    const qsizetype fields = wt::countFields(p, attribute);
    qsizetype occurrence = wt::indexOf(p, attribute);
    for (qsizetype i = 2; i <= fields && occurrence >= 0; ++i) {
        const qsizetype fieldStart = occurrence + attribute.size();
        const qsizetype next = wt::indexOf(p, attribute, fieldStart);
        const QByteArrayView field =
            QByteArrayView(p).sliced(fieldStart, (next < 0 ? p.size() : next) - fieldStart);
        const qsizetype eq1 = field.indexOf('=');
        const QByteArrayView a = eq1 < 0 ? field : field.first(eq1);
        QByteArrayView b;
        if (eq1 >= 0) {
            const qsizetype eq2 = field.sliced(eq1 + 1).indexOf('=');
            b = eq2 < 0 ? field.sliced(eq1 + 1) : field.sliced(eq1 + 1, eq2);
        }
        const qsizetype bStart = fieldStart + eq1 + 1;

        QByteArray old;
        qsizetype valueAt = -1; // where quote + old + quote (or old) stands in this field
        if (quoted) {
            const qsizetype qi = b.indexOf(q);
            if (isBlank(a) && qi >= 0 && isBlank(b.first(qi))) {
                const QByteArrayView rest = b.sliced(qi + 1);
                const qsizetype close = rest.indexOf(q);
                old = (close < 0 ? rest : rest.first(close)).toByteArray();
                valueAt = bStart + qi;
            }
        } else {
            const qsizetype gt = b.indexOf('>');
            if (gt >= 0 && !isBlank(b.first(gt))) {
                old = b.first(gt).toByteArray();
                valueAt = bStart;
            }
        }

        qsizetype resume = fieldStart;
        if (valueAt >= 0 && !old.contains('"') && !old.contains('\'')) {
            const QByteArray fresh = rewriteValue(old, dir);
            if (fresh != old) {
                const QByteArray needle = quote + old + quote;
                qsizetype at = -1;
                if (quoted) {
                    while (scan >= 0 && scan < valueAt) {
                        const qsizetype close = p.indexOf(q, scan + 1);
                        if (close < 0) break;
                        ++before[foldKey(QByteArrayView(p).sliced(scan + 1, close - scan - 1))];
                        scan = close;
                    }
                    const QByteArray key = foldKey(old);
                    if (before.value(key) > 0)
                        at = wt::indexOf(p, needle);
                    else if (wt::startsWith(QByteArrayView(p).sliced(valueAt), needle))
                        at = valueAt;
                    else if (all.value(key) > 0)
                        at = wt::indexOf(p, needle, valueAt);
                } else {
                    at = wt::indexOf(p, needle);
                }
                if (at >= 0) {
                    const QByteArray replacement = quote + fresh + quote;
                    p.replace(at, needle.size(), replacement);
                    const qsizetype delta = replacement.size() - needle.size();
                    if (quoted) {
                        const QByteArray key = foldKey(old);
                        const QByteArray freshKey = foldKey(fresh);
                        --all[key];
                        ++all[freshKey];
                        if (at < valueAt) {
                            --before[key];
                            ++before[freshKey];
                        }
                        if (scan > at) scan += delta;
                    }
                    if (at < fieldStart) resume += delta;
                }
            }
        }
        occurrence = wt::indexOf(p, attribute, resume);
    }
    return p;
}

} // namespace Relink

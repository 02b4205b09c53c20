// Re-linking saved pages: links to the own host lose scheme and host, links from the site root become
// relative paths that climb out of the page's folder, and links to folders point at their index page, so
// that the saved copy can be browsed from the download folder.
#include "crawler/worker/HTTP_Socket.h"

#include "common/Failures.h"
#include "common/Texts.h"
#include "crawler/worker/WorkerText.h"

#include <QHash>

namespace wt = WorkerText;

namespace {

bool isBlank(QByteArrayView text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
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

} // namespace

QByteArray HTTP_Socket::Link_Relink(const QString& directory, const QByteArray& page) {
    // Whatever goes wrong, the page goes to disk as far as it was rewritten, never empty.
    QByteArray result = page;
    guarded(QStringLiteral("[HTTP_Socket] Link_Relink (method)"), [&] {
        Trace(QStringLiteral("Link_Relink"), QStringLiteral("IN"));
        if (wt::convertsToUtf8(Version::kLanguageCode())) result = wt::pageToUtf8(result);
        // The native line end is a line feed: only CR LF pairs change.
        if (result.contains('\r')) result.replace("\r\n", "\n");
        if (Prefs_Relink != 1) {
            Trace(QStringLiteral("Link_Relink"), QStringLiteral("OUT"));
            return;
        }
        result = wt::replaceFirst(result, "BASE HREF", "A HREF");
        const QByteArray host = CurrentHost.toUtf8();
        if (CurrentPort > 0) {
            // The page's own host with its port first, so that no ":port" stays behind.
            const QByteArray authority = host + ':' + QByteArray::number(CurrentPort);
            result = wt::replaceAll(result, "http://" + authority, "");
            result = wt::replaceAll(result, "https://" + authority, "");
        }
        result = wt::replaceAll(result, "http://" + host, "");
        result = wt::replaceAll(result, "https://" + host, "");
        if (Prefs_AllowExternalURL >= 1) {
            result = wt::replaceAll(result, "http://", "");
            result = wt::replaceAll(result, "https://", "");
        }
        if (!directory.isEmpty()) {
            for (const char* quote : {"\"", "'", ""})
                for (const char* attribute : {"SRC", "BACKGROUND", "HREF"})
                    result = Link_Relinker(directory, result, attribute, quote);
        }
        Trace(QStringLiteral("Link_Relink"), QStringLiteral("OUT"));
    });
    return result;
}

QByteArray HTTP_Socket::Link_Relinker(const QString& directory, const QByteArray& page,
                                      const QByteArray& attribute, const QByteArray& quote) {
    QByteArray p = page;
    guarded(QStringLiteral("[HTTP_Socket] Link_Relinker (Method)"), [&] {
        Trace(QStringLiteral("Link_Relinker"), QStringLiteral("IN"));
        // The page arrives in UTF-8 already where the localization wants it (Link_Relink converted it).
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
            BackgroundTask();
        }
        Trace(QStringLiteral("Link_Relinker"), QStringLiteral("OUT"));
    });
    return p;
}

#include "support/RelinkReference.h"

#include "crawler/content/WorkerText.h"
#include "support/LinkScanReference.h"

#include <QHash>

namespace wt = WorkerText;

namespace RelinkReference {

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

} // namespace

QByteArray page(const QByteArray& page, const QString& directory, const Relink::Options& options,
                const Relink::Links& links) {
    QByteArray result = options.toUtf8 ? wt::pageToUtf8(page) : page;
    result.replace("\r\n", "\n");
    if (!options.relink) return result;
    // The links are read as the page comes, its base element in force.
    const Relink::Links read = links ? links : Relink::linksOf(result, options, directory);
    result = Relink::withoutBaseElement(result);
    if (directory.isEmpty()) return result;
    if (!options.host.isEmpty())
        result = Relink::cutSchemes(result, LinkScanReference::scan(result, LinkScan::All | LinkScan::Base),
                                    options, directory, read);
    if (!options.hierarchy) return result;
    for (const char* quote : {"\"", "'", ""})
        for (const char* attribute : {"SRC", "BACKGROUND", "HREF"})
            result = pass(directory, result, attribute, quote);
    return result;
}

QByteArray pass(const QString& directory, const QByteArray& page, const QByteArray& attribute,
                const QByteArray& quote) {
    QByteArray p = page;
    const QByteArray dir = directory.toUtf8();
    // One byte for each of the page's: 1 where the value of an attribute read as an address begins in a
    // start tag, where alone a value is rewritten (a replacement is one, and is marked so).
    QByteArray inTag(p.size(), '\0');
    const Relink::Markup markup = Relink::markupOf(p);
    for (qsizetype k = 0; k < p.size(); ++k)
        inTag[k] = markup.readsAddressAt(k) ? 1 : 0;
    // Whether quote + value + quote at g holds such a value.
    const auto readsAddress = [&](qsizetype g) {
        const qsizetype value = g + quote.size();
        return value < inTag.size() && inTag[value] != 0;
    };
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
        if (valueAt >= 0 && !old.contains('"') && !old.contains('\'') && readsAddress(valueAt)) {
            const QByteArray fresh = Relink::rewriteValue(old, dir);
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
                // The first occurrence in a start tag.
                while (at >= 0 && !readsAddress(at))
                    at = wt::indexOf(p, needle, at + 1);
                if (at >= 0) {
                    const QByteArray replacement = quote + fresh + quote;
                    p.replace(at, needle.size(), replacement);
                    QByteArray marks(replacement.size(), '\0');
                    if (quote.size() < marks.size()) marks[quote.size()] = 1;
                    inTag.replace(at, needle.size(), marks);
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

} // namespace RelinkReference

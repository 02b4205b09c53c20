/*
 * Resolves a written link value to a path on disk, and splices new link values into a page's bytes
 * in one forward pass. The table overload hands its lookup to the callback overload, which scans
 * the page, asks for each value's new text and copies the untouched bytes between replacements.
 * The markup is read at most once, when a first value may change, so a page without candidates
 * skips that reading.
 */
#include "crawler/content/RelinkValues.h"

#include "crawler/content/LinkScan.h"
#include "crawler/content/PageLinks.h"
#include "crawler/content/RelinkInternal.h"
#include "crawler/content/RelinkMarkup.h"
#include "crawler/content/WebAddress.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace Relink {

QString fileNamed(const QString& folder, QByteArrayView written) {
    // References are decoded before escapes: "a%26amp;b" holds no "&" yet, so it names "a&amp;b"
    // and is not decoded twice.
    const QString text = written.contains('&') ? PageLinks::decodeReferences(LinkScan::valueText(written))
                                               : QString::fromUtf8(written);
    return QDir::cleanPath(QDir(folder).filePath(QUrl::fromPercentEncoding(text.toUtf8())));
}

std::optional<QByteArray> replaceValues(QByteArrayView page, const QHash<QByteArray, QByteArray>& fresh) {
    if (fresh.isEmpty()) return std::nullopt;
    return replaceValues(page, [&fresh](QByteArrayView bare) -> std::optional<QByteArray> {
        const auto to = fresh.constFind(bare.toByteArray());
        if (to == fresh.constEnd()) return std::nullopt;
        return *to;
    });
}

std::optional<QByteArray>
replaceValues(QByteArrayView page, const std::function<std::optional<QByteArray>(QByteArrayView)>& fresh) {
    QList<LinkScan::Match> values = LinkScan::scan(page, LinkScan::All | LinkScan::Base);
    // The copying below only moves forward, so values must come in page order; one that starts
    // inside a replaced value is skipped.
    std::sort(values.begin(), values.end(),
              [](const LinkScan::Match& a, const LinkScan::Match& b) { return a.valueStart < b.valueStart; });
    std::optional<Markup> markup;
    QByteArray out;
    qsizetype copied = 0;
    const auto rows = LinkScan::rows();
    for (const LinkScan::Match& m : values) {
        if (m.valueStart < copied) continue;
        const QByteArrayView bare = WebAddress::trimmed(page.sliced(m.valueStart, m.valueEnd - m.valueStart));
        // A style element holds an address as it is: its attribute's form is the one looked up and
        // written.
        const bool sheetValue = m.row >= 0 && rows[size_t(m.row)].pattern != LinkScan::Template::Html;
        const bool mayBeStyleElement = sheetValue && bare.contains('&');
        std::optional<QByteArray> to = fresh(bare);
        // A value without an answer may still get one in a style element, where "a?x=1&y=2" is
        // asked again as "a?x=1&amp;y=2".
        if (!to && !mayBeStyleElement) continue;
        if (!markup) markup = markupOf(page);
        if (!markup->readsAddress(m)) continue;
        const bool styleElement = sheetValue && markup->inStyleElement(m.valueStart);
        if (styleElement && mayBeStyleElement) to = fresh(attributeForm(bare));
        if (!to) continue;
        // bare is a view into page, so the difference is its offset, and the blanks around it are
        // copied unchanged.
        const qsizetype from = bare.data() - page.data();
        if (copied == 0) out.reserve(page.size() + 256);
        out.append(page.data() + copied, from - copied);
        out.append(styleElement ? styleElementForm(*to) : *to);
        copied = from + bare.size();
    }
    if (copied == 0) return std::nullopt;
    out.append(page.data() + copied, page.size() - copied);
    return out;
}

} // namespace Relink

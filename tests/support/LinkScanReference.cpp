#include "support/LinkScanReference.h"

#include "support/cURLExtractor.h"

namespace LinkScanReference {

namespace {

constexpr LinkScan::Row kBaseRow{false, "BASE", "HREF", LinkScan::Template::Html};

// One row by its regular expression, from the start of the page.
void apply(cURLExtractor& extractor, const QString& text, const LinkScan::Row& row, int rowIndex,
           QList<LinkScan::Match>& out, bool firstOnly) {
    extractor.SetPattern(QString::fromLatin1(row.tag), QString::fromLatin1(row.attribute),
                         LinkScan::templateText(row.pattern));
    QRegularExpressionMatch m = extractor.Search(text);
    while (m.hasMatch()) {
        out.append({rowIndex, m.capturedStart(0), m.capturedStart(2), m.capturedEnd(2)});
        if (firstOnly) return;
        extractor.SearchStart = m.capturedStart(2) + m.capturedLength(2);
        m = extractor.SearchAgain();
    }
}

} // namespace

QList<LinkScan::Match> scan(QByteArrayView page, int which) {
    QList<LinkScan::Match> out;
    // One character per byte: match positions are byte positions of the page.
    const QString text = QString::fromLatin1(page);
    cURLExtractor extractor;
    extractor.Constructor();
    const auto rows = LinkScan::rows();
    for (int r = 0; r < int(rows.size()); ++r) {
        const LinkScan::Row& row = rows[size_t(r)];
        if ((row.navigation ? (which & LinkScan::Navigation) : (which & LinkScan::Resources)) != 0)
            apply(extractor, text, row, r, out, false);
    }
    if (which & LinkScan::Base) apply(extractor, text, kBaseRow, -1, out, true);
    return out;
}

} // namespace LinkScanReference

#include "support/cURLExtractor.h"

#include <QHash>

cURLExtractor::cURLExtractor() = default;

void cURLExtractor::Constructor() {
    // Quantifiers of QRegularExpression are greedy unless InvertedGreedinessOption is set; nothing to
    // switch. Kept as the place where the extractor's matching rules are settled.
    m_current.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
}

QString cURLExtractor::FillTemplate(const QString& tag, const QString& attribute, const QString& pattern) {
    QString filled = pattern;
    const qsizetype t = filled.indexOf(QLatin1String("{-Tag-}"));
    if (t >= 0) filled.replace(t, 7, tag);
    const qsizetype a = filled.indexOf(QLatin1String("{-Attribute-}"));
    if (a >= 0) filled.replace(a, 13, attribute);
    return filled;
}

namespace {
// Every worker of a crawl searches with the same patterns: each is compiled once for all of them (a
// compiled expression is shared, and matching does not change it).
QRegularExpression compiled(const QString& filled) {
    thread_local QHash<QString, QRegularExpression> kept;
    const auto it = kept.constFind(filled);
    if (it != kept.constEnd()) return it.value();
    // Patterns come from the worker's templates; a caller with endless new ones must not grow this.
    if (kept.size() >= 256) kept.clear();
    QRegularExpression re(filled, QRegularExpression::CaseInsensitiveOption);
    re.optimize();
    kept.insert(filled, re);
    return re;
}

// Equal texts; the common case of the very same text (a template held by the worker) needs no compare.
bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
} // namespace

const cURLExtractor::Prepared* cURLExtractor::FindPrepared(const QString& tag, const QString& attribute,
                                                           const QString& pattern) const {
    for (const Prepared& p : m_prepared)
        if (sameText(p.tag, tag) && sameText(p.attribute, attribute) && sameText(p.pattern, pattern))
            return &p;
    return nullptr;
}

void cURLExtractor::SetPattern(const QString& tag, const QString& attribute, const QString& pattern) {
    const Prepared* prepared = FindPrepared(tag, attribute, pattern);
    if (!prepared) {
        const QString filled = FillTemplate(tag, attribute, pattern);
        m_prepared.append(Prepared{tag, attribute, pattern, filled, compiled(filled)});
        prepared = &m_prepared.constLast();
    }
    m_pattern = prepared->filled;
    m_current = prepared->compiled;
    SearchStart = 0;
}

QRegularExpressionMatch cURLExtractor::Search(const QString& text) {
    return Search(text, 0);
}

QRegularExpressionMatch cURLExtractor::Search(const QString& text, qsizetype start) {
    m_lastText = text;
    SearchStart = start;
    return SearchAgain();
}

QRegularExpressionMatch cURLExtractor::SearchAgain() {
    // A text made by QString::fromLatin1 is always valid UTF-16; checking it again on every search of
    // a page would make a page with many links cost the square of its size.
    QRegularExpressionMatch m = m_current.match(m_lastText, SearchStart, QRegularExpression::NormalMatch,
                                                QRegularExpression::DontCheckSubjectStringMatchOption);
    if (m.hasMatch()) SearchStart = m.capturedEnd(0);
    return m;
}

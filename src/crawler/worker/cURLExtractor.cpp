#include "crawler/worker/cURLExtractor.h"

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

void cURLExtractor::SetPattern(const QString& tag, const QString& attribute, const QString& pattern) {
    m_pattern = FillTemplate(tag, attribute, pattern);
    auto it = m_compiled.find(m_pattern);
    if (it == m_compiled.end()) {
        QRegularExpression re(m_pattern, QRegularExpression::CaseInsensitiveOption);
        re.optimize();
        it = m_compiled.insert(m_pattern, re);
    }
    m_current = it.value();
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

#pragma once
// The link extractor of a worker: a case-insensitive, greedy Perl-compatible regular expression whose
// pattern is one of the link templates filled with a tag and an attribute. Every pattern is compiled
// once per extractor and kept, so the twenty passes over each page compile nothing after the first page.
//
// Texts are searched as QString::fromLatin1(page bytes): one character per byte, so a match's positions
// are the positions of the same bytes in the page. Texts given to the searches must be valid UTF-16 (as
// every text made that way is): they are not checked again.

#include <QHash>
#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QString>

class cURLExtractor {
public:
    cURLExtractor();
    virtual ~cURLExtractor() = default;

    // Matching is greedy and ignores letter case.
    virtual void Constructor();
    // The pattern becomes template with its first "{-Tag-}" replaced by tag, then its first
    // "{-Attribute-}" by attribute.
    virtual void SetPattern(const QString& tag, const QString& attribute, const QString& pattern);

    // A search from the start of text; a search from start (0-based); and a search that continues in the
    // last text from SearchStart.
    QRegularExpressionMatch Search(const QString& text);
    QRegularExpressionMatch Search(const QString& text, qsizetype start);
    QRegularExpressionMatch SearchAgain();

    QString Pattern() const { return m_pattern; }
    // Where SearchAgain begins: right after the last match.
    qsizetype SearchStart = 0;

    // The filled-in pattern of a template, as SetPattern makes it.
    static QString FillTemplate(const QString& tag, const QString& attribute, const QString& pattern);

private:
    QString m_pattern;
    QRegularExpression m_current;
    QHash<QString, QRegularExpression> m_compiled;
    QString m_lastText;
};

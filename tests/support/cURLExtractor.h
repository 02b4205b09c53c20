#pragma once
// The link extractor of the reference scanner: a case-insensitive, greedy Perl-compatible regular expression
// whose pattern is one of the link templates filled with a tag and an attribute. Every pattern is compiled
// once and kept (for all extractors of the thread), so the twenty passes over each page compile nothing
// after the first page, and a pass that asks again for a pattern it had before does not even fill the
// template again.
//
// Texts are searched as QString::fromLatin1(page bytes): one character per byte, so a match's positions
// are the positions of the same bytes in the page. Texts given to the searches must be valid UTF-16 (as
// every text made that way is): they are not checked again.

#include <QList>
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
    // One pattern as it was asked for (tag, attribute, template) and as it was compiled.
    struct Prepared {
        QString tag;
        QString attribute;
        QString pattern; // the template
        QString filled;
        QRegularExpression compiled;
    };
    const Prepared* FindPrepared(const QString& tag, const QString& attribute, const QString& pattern) const;

    QString m_pattern;
    QRegularExpression m_current;
    // A handful of entries (one per tag and attribute a page is searched for): a scan of short texts is
    // cheaper than hashing the long templates on every pass.
    QList<Prepared> m_prepared;
    QString m_lastText;
};

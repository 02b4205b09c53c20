#pragma once
// Link scanning: where the links of a page stand. A table of twenty rows (a tag and one of its
// attributes, or a style-sheet form) is applied to the page; each row finds its values left to right,
// a search resuming right after the value it found last. The rows' results are given in table order:
// resources first, then navigation links.
//
// Each row's pattern is a case-insensitive greedy regular expression (templateText). The scanner does
// not run them: it finds every candidate position in one scan ("<" followed by a tag name of the table,
// "url" where it starts a word, "@import", in any case) and works out at each one what the pattern would
// match there, quirks included: a greedy attribute search that takes the last attribute of a tag, "<A"
// matching "<ABBR" and "<AREA", unclosed tags reaching to the next ">" of the page.
//
// Positions are byte positions of the page; values are the page's own bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <span>

namespace LinkScan {

enum class Template { Html, Css1, Css2 };

struct Row {
    bool navigation; // false: a resource (every page); true: a navigation link
    const char* tag;
    const char* attribute;
    Template pattern;
};

// The twenty rows, resources first.
std::span<const Row> rows();

// The three templates: an attribute of a start tag, a style-sheet url(), a style-sheet import. The
// first "{-Tag-}" is replaced by the row's tag, the first "{-Attribute-}" by its attribute.
QString templateText(Template pattern);

struct Match {
    int row = -1;            // index into rows()
    qsizetype start = -1;    // where the pattern's match begins
    qsizetype valueStart = -1;
    qsizetype valueEnd = -1; // the link's value is [valueStart, valueEnd)
    bool operator==(const Match&) const = default;
};

// Which rows a scan applies; Base adds the page's first base element (see firstBase) after them.
enum Rows { Resources = 1, Navigation = 2, All = 3, Base = 4 };

// Every match of the chosen rows, in table order and, within a row, in page order; with Base, the first
// element <BASE ... HREF=...> of the page last (row -1), when there is one.
QList<Match> scan(QByteArrayView page, int which = All);

// A value's bytes as the text a link is read from: ASCII as it is, other bytes as UTF-8 when they are
// valid UTF-8 and one character per byte otherwise.
QString valueText(QByteArrayView value);

} // namespace LinkScan

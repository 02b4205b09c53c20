#pragma once
// The worker's text rules, in one place: every search, comparison, split and replacement ignores letter
// case; field k of a text at a separator is the text between the (k-1)-th and the k-th separator, so m
// separators give m+1 fields and two separators in a row give an empty field; a number read from a text
// is its leading numeric part (0 when there is none) without fraction. Replacement texts are inserted
// exactly as written.
//
// Page bodies are bytes and are folded as ASCII, so a byte of a multi-byte character never matches a
// letter. Addresses and short texts are QString and fold as Qt does.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>

namespace WorkerText {

// ---- Bytes ------------------------------------------------------------------------------------------

inline char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// Eight bytes at p as one word, the first byte lowest on little-endian machines.
inline quint64 load8(const char* p) {
    quint64 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 0x80 in each byte of x that equals c, nothing elsewhere.
inline quint64 bytesEqual(quint64 x, unsigned char c) {
    constexpr quint64 low7 = 0x7f7f7f7f7f7f7f7full;
    const quint64 t = x ^ (0x0101010101010101ull * c);
    return ~(((t & low7) + low7) | t | low7);
}

// 0-based position of needle in hay at or after from; -1 when absent. An empty needle is found at from.
qsizetype indexOf(QByteArrayView hay, QByteArrayView needle, qsizetype from = 0);
bool contains(QByteArrayView hay, QByteArrayView needle);
bool startsWith(QByteArrayView text, QByteArrayView prefix);
bool endsWith(QByteArrayView text, QByteArrayView suffix);
bool equals(QByteArrayView a, QByteArrayView b);

// Every occurrence, left to right, without overlaps, in one pass (a replacement is never searched again).
QByteArray replaceAll(QByteArrayView text, QByteArrayView find, QByteArrayView with);
QByteArray replaceFirst(QByteArrayView text, QByteArrayView find, QByteArrayView with);

// Field k (from 1) of text at sep; "" for k < 1 or beyond the last field.
QByteArray field(QByteArrayView text, QByteArrayView sep, qsizetype k);
// Number of fields: separators + 1, and 0 for an empty text.
qsizetype countFields(QByteArrayView text, QByteArrayView sep);

// Leading number: blanks, an optional sign, digits; a fraction is dropped; 0 when there are no digits.
qint64 val(QByteArrayView text);
// The value of one hexadecimal digit, -1 for any other character.
int hexDigit(char c);

// Bytes as text: UTF-8 when they are valid UTF-8, otherwise one character per byte (ISO Latin-1).
QString bytesToText(QByteArrayView bytes);

// ---- Text ---------------------------------------------------------------------------------------------

qsizetype indexOf(QStringView hay, QStringView needle, qsizetype from = 0);
bool contains(QStringView hay, QStringView needle);
bool startsWith(QStringView text, QStringView prefix);
bool endsWith(QStringView text, QStringView suffix);
bool equals(QStringView a, QStringView b);
QString replaceAll(const QString& text, QStringView find, QStringView with);
QString replaceFirst(const QString& text, QStringView find, QStringView with);
QString field(QStringView text, QStringView sep, qsizetype k);
qsizetype countFields(QStringView text, QStringView sep);
qint64 val(QStringView text);

// Whether the running localization converts page text to UTF-8 ("SCH", "TCH", "JP", "KR").
bool convertsToUtf8(QStringView languageCode);
// Page bytes as UTF-8. Bytes that are valid UTF-8 come back unchanged; others are read in the charset
// the page names (byte-order mark or meta tag), or as ISO Latin-1 when it names none.
QByteArray pageToUtf8(const QByteArray& page);

// The clean-up of a page: runs of CR LF become one CR LF, runs of blanks one blank, then a CR LF followed
// by any number of (blank CR LF) or (tab CR LF) becomes one CR LF. One linear pass gives what repeating
// each replacement until its pattern is gone, one after the other, gives.
QByteArray collapsePage(QByteArrayView page);

// The clean-up of a page as it is saved: collapsePage everywhere except the content of the elements
// whose text is shown as written (pre, textarea, script, style, xmp, listing, plaintext), which stays as
// received. Such an element begins at its start tag (any case, attributes with quoted values; not inside
// a comment or inside another such element) and ends at its end tag or, without one, at the end of the
// page.
QByteArray cleanPage(QByteArrayView page);
// The same clean-up written over the page itself, when nothing else shares it.
void cleanPageInPlace(QByteArray& page);

// Where the page's first base element begins (its "<"): a start tag named base, in any case, with an
// href attribute, that stands neither inside a comment nor inside an element whose text is shown as
// written; -1 when none.
qsizetype firstBaseTag(QByteArrayView page);
// Whether the page holds "<base" in any case: nearly every page does not, and says so at little cost.
bool holdsBaseTag(QByteArrayView page);

} // namespace WorkerText

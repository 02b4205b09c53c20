#pragma once
// The worker's text rules over response bytes, as the transport files use them. QByteArray arguments
// would be ambiguous between the byte and the text forms of WorkerText, so these take bytes only.

#include "crawler/worker/WorkerText.h"

namespace TransportText {

inline qsizetype ciIndexOf(QByteArrayView hay, QByteArrayView needle, qsizetype from = 0) {
    return WorkerText::indexOf(hay, needle, from);
}
inline bool ciStartsWith(QByteArrayView text, QByteArrayView prefix) {
    return WorkerText::startsWith(text, prefix);
}
inline bool ciEndsWith(QByteArrayView text, QByteArrayView suffix) {
    return WorkerText::endsWith(text, suffix);
}
inline bool ciEquals(QByteArrayView a, QByteArrayView b) {
    return WorkerText::equals(a, b);
}
inline QByteArray ciField(QByteArrayView text, QByteArrayView sep, qsizetype k) {
    return WorkerText::field(text, sep, k);
}
inline qint64 leadingNumber(QByteArrayView text) {
    return WorkerText::val(text);
}
inline qint64 leadingNumber(const QByteArray& text) {
    return WorkerText::val(QByteArrayView(text));
}
inline qint64 leadingNumber(const QString& text) {
    return WorkerText::val(text);
}

// The text up to, not including, the first line break (the whole text without one).
inline QByteArray firstLine(const QByteArray& text, const QByteArray& lineBreak) {
    const qsizetype at = text.indexOf(lineBreak);
    return at < 0 ? text : text.left(at);
}

} // namespace TransportText

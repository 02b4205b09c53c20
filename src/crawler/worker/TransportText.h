#pragma once
// The worker's text rules over response bytes, as the transport files use them. QByteArray arguments
// would be ambiguous between the byte and the text forms of WorkerText, so these take bytes only.

#include "crawler/content/WorkerText.h"

#include <QList>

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

// The values of the headers named name in a head (a status line, then one header a line): the name
// matches whole, case-insensitively, at the start of a line, and the value is trimmed.
inline QList<QByteArray> headerValues(QByteArrayView head, QByteArrayView name) {
    QList<QByteArray> values;
    // Lines end at CR, LF or both; the first is the status line.
    bool first = true;
    qsizetype start = 0;
    while (start < head.size()) {
        qsizetype end = start;
        while (end < head.size() && head[end] != '\r' && head[end] != '\n')
            ++end;
        const QByteArrayView line = head.sliced(start, end - start);
        if (!first && line.size() > name.size() && line[name.size()] == ':' &&
            ciEquals(line.first(name.size()), name))
            values.append(line.sliced(name.size() + 1).trimmed().toByteArray());
        first = false;
        start = end + 1;
    }
    return values;
}

// The value of the first header named name (see headerValues); null when there is none.
inline QByteArray headerValue(QByteArrayView head, QByteArrayView name) {
    const QList<QByteArray> values = headerValues(head, name);
    return values.isEmpty() ? QByteArray() : values.first();
}

} // namespace TransportText

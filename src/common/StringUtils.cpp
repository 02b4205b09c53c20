/*
 * Trims and splits texts by index scans that keep no state; NthField and CountFields both step
 * over whole separators, so their field numbers agree.
 */
#include "common/StringUtils.h"

namespace StringUtils {

QString Trim(const QString& text, const QString& set) {
    if (set.isEmpty()) return text;
    auto inSet = [&set](QChar c) { return set.contains(c, Qt::CaseInsensitive); };
    qsizetype first = 0;
    while (first < text.size() && inSet(text.at(first)))
        ++first;
    // Only set characters were found; past this point the character at first is kept, which stops
    // the backward scan there.
    if (first == text.size()) return QString();
    qsizetype last = text.size() - 1;
    while (last > first && inSet(text.at(last)))
        --last;
    return text.mid(first, last - first + 1);
}

QString NthField(const QString& text, const QString& separator, qsizetype n) {
    if (n < 1) return QString();
    if (separator.isEmpty()) return n == 1 ? text : QString();
    qsizetype start = 0;
    for (qsizetype field = 1; field < n; ++field) {
        const qsizetype at = text.indexOf(separator, start, Qt::CaseInsensitive);
        if (at < 0) return QString();
        // For "aXbxc", separator "x" and n = 3, start goes 0, 2, 4 and the rest, "c", is the
        // field.
        start = at + separator.size();
    }
    const qsizetype end = text.indexOf(separator, start, Qt::CaseInsensitive);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

qsizetype CountFields(const QString& text, const QString& separator) {
    if (text.isEmpty() || separator.isEmpty()) return text.isEmpty() ? 0 : 1;
    qsizetype count = 1;
    // Separators never overlap: "aaa" split at "aa" counts 2.
    for (qsizetype at = text.indexOf(separator, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(separator, at + separator.size(), Qt::CaseInsensitive))
        ++count;
    return count;
}

} // namespace StringUtils

#include "common/StringUtils.h"

namespace StringUtils {

QString Trim(const QString& text, const QString& set) {
    if (set.isEmpty()) return text;
    auto inSet = [&set](QChar c) { return set.contains(c, Qt::CaseInsensitive); };
    qsizetype first = 0;
    while (first < text.size() && inSet(text.at(first)))
        ++first;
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
        start = at + separator.size();
    }
    const qsizetype end = text.indexOf(separator, start, Qt::CaseInsensitive);
    return end < 0 ? text.mid(start) : text.mid(start, end - start);
}

qsizetype CountFields(const QString& text, const QString& separator) {
    if (text.isEmpty() || separator.isEmpty()) return text.isEmpty() ? 0 : 1;
    qsizetype count = 1;
    for (qsizetype at = text.indexOf(separator, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(separator, at + separator.size(), Qt::CaseInsensitive))
        ++count;
    return count;
}

QString WithoutPassword(const QString& address) {
    const QString bare = WithoutUserInfo(address);
    if (bare.size() == address.size()) return address;
    // The user information runs from the authority's start to the '@' that WithoutUserInfo cut at.
    qsizetype authority = address.indexOf(QLatin1String("://"));
    authority = authority < 0 ? 0 : authority + 3;
    const qsizetype infoLength = address.size() - bare.size() - 1;
    const QString info = address.mid(authority, infoLength);
    const qsizetype colon = info.indexOf(QLatin1Char(':'));
    if (colon < 0) return address;
    const QString user = info.left(colon);
    return address.left(authority) + (user.isEmpty() ? QString() : user + QLatin1Char('@')) +
           address.mid(authority + infoLength + 1);
}

QString WithoutUserInfo(const QString& address) {
    qsizetype authority = address.indexOf(QLatin1String("://"));
    authority = authority < 0 ? 0 : authority + 3;
    qsizetype end = address.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(c, authority);
        if (at >= 0 && at < end) end = at;
    }
    if (end <= authority) return address;
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < authority) return address;
    return address.left(authority) + address.mid(at + 1);
}

} // namespace StringUtils

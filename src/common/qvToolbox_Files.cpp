#include "common/qvToolbox.h"

#include "common/StringUtils.h"

#include <cstring>

namespace qvToolbox {

QString File_GetExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

namespace {

// The title found in a page's head: the <title> element, or else the first META tag named "title".
QString titleFromHead(const QString& head) {
    using StringUtils::CountFields;
    using StringUtils::NthField;
    if (head.contains(QLatin1String("<title>"), Qt::CaseInsensitive))
        return NthField(NthField(head, QStringLiteral("<title>"), 2), QStringLiteral("</title>"), 1);

    const QString marker = QStringLiteral("name=\"title\"");
    const QString metaOpen = QStringLiteral("<META ");
    const qsizetype fields = CountFields(head, metaOpen);
    for (qsizetype i = 2; i <= fields; ++i) {
        const QString tag = NthField(NthField(head, metaOpen, i), QStringLiteral(">"), 1).trimmed();
        if (!QString(tag).remove(QLatin1Char(' ')).startsWith(marker, Qt::CaseInsensitive)) continue;
        const QString afterName = NthField(tag, marker, 2).trimmed();
        const QString value =
            NthField(NthField(NthField(afterName, QStringLiteral("content"), 2), QStringLiteral("="), 2),
                     QStringLiteral("\""), 2);
        return value.trimmed();
    }
    return QString();
}

inline char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

// The first place of an ASCII needle in bytes at or after from, any case; -1 when none.
qsizetype indexOfAscii(QByteArrayView hay, QByteArrayView needle, qsizetype from) {
    const qsizetype m = needle.size();
    const char first = foldAscii(needle[0]);
    const bool letter = first >= 'a' && first <= 'z';
    for (qsizetype i = from; i + m <= hay.size(); ++i) {
        if (!letter) {
            // A first byte that is no letter is looked for as itself.
            const void* hit = std::memchr(hay.data() + i, first, size_t(hay.size() - m + 1 - i));
            if (!hit) return -1;
            i = static_cast<const char*>(hit) - hay.data();
        } else if (foldAscii(hay[i]) != first) {
            continue;
        }
        qsizetype k = 1;
        while (k < m && foldAscii(hay[i + k]) == foldAscii(needle[k]))
            ++k;
        if (k == m) return i;
    }
    return -1;
}

// Field n (from 1) of bytes at an ASCII separator, any case, as StringUtils::NthField takes a text's.
QByteArrayView fieldOfBytes(QByteArrayView text, QByteArrayView separator, qsizetype n) {
    qsizetype start = 0;
    for (qsizetype field = 1; field < n; ++field) {
        const qsizetype at = indexOfAscii(text, separator, start);
        if (at < 0) return {};
        start = at + separator.size();
    }
    const qsizetype end = indexOfAscii(text, separator, start);
    return text.sliced(start, (end < 0 ? text.size() : end) - start);
}

// Field 1 at "</HEAD>" of field 2 at "<HEAD>", any case, in one pass that stops where the head ends: the
// bytes after the first "<HEAD>" up to the first "</HEAD>" or "<HEAD>" after it.
QByteArrayView headOfBytes(QByteArrayView page) {
    const qsizetype open = indexOfAscii(page, "<HEAD>", 0);
    if (open < 0) return {};
    const qsizetype start = open + 6;
    const auto opens = [&page](qsizetype at, QByteArrayView tag) {
        return indexOfAscii(page.sliced(at).first(qMin(tag.size(), page.size() - at)), tag, 0) == 0;
    };
    for (qsizetype at = indexOfAscii(page, "<", start); at >= 0; at = indexOfAscii(page, "<", at + 1))
        if (opens(at, "</HEAD>") || opens(at, "<HEAD>")) return page.sliced(start, at - start);
    return page.sliced(start);
}

} // namespace

QString HTML_GetPageTitleFromCode(const QString& page) {
    using StringUtils::NthField;
    return titleFromHead(NthField(NthField(page, QStringLiteral("<HEAD>"), 2), QStringLiteral("</HEAD>"), 1));
}

QString HTML_GetPageTitleFromCode(const QByteArray& page) {
    // Read as Latin-1 text, no character of a page's bytes but an ASCII letter folds onto an ASCII letter,
    // so the head is found in the bytes themselves and only it becomes text. Latin-1 keeps one character
    // per byte, so the title's bytes come back intact for the UTF-8 reading.
    const QByteArrayView head = headOfBytes(page);
    if (indexOfAscii(head, "<title>", 0) >= 0)
        return QString::fromUtf8(fieldOfBytes(fieldOfBytes(head, "<title>", 2), "</title>", 1));
    return QString::fromUtf8(titleFromHead(QString::fromLatin1(head)).toLatin1());
}

} // namespace qvToolbox

#include "common/qvToolbox.h"

#include "common/StringUtils.h"

namespace qvToolbox {

QString File_GetExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString HTML_GetPageTitleFromCode(const QString& page) {
    using StringUtils::CountFields;
    using StringUtils::NthField;
    const QString head = NthField(NthField(page, QStringLiteral("<HEAD>"), 2), QStringLiteral("</HEAD>"), 1);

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

QString HTML_GetPageTitleFromCode(const QByteArray& page) {
    // Latin-1 keeps one character per byte, so the title's bytes come back intact for the UTF-8 reading.
    return QString::fromUtf8(HTML_GetPageTitleFromCode(QString::fromLatin1(page)).toLatin1());
}

} // namespace qvToolbox
